// The sample and summary report grids on a method of their own: what the rows show,
// what a store changes and records in the pending reports batch, deleting rows, and
// the Reports dialog's copy of the tables.
#include "ReportFixture.h"

#include "compliance/AppServices.h"
#include "reports/ReportGrids.h"
#include "reports/ReportsDlg.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/ProcMethod.h"

namespace {

// Defaults give an enabled report with Save As at None, so a test spells out only what it varies.
// Switches not set here, such as QCs, keep the values CReport starts with.
CReport NamedReport(const QString& name, int enabled = 1, int saveAs = kSaveAsNone) {
    CReport r;
    r.Name(name);
    r.Enabled(enabled);
    r.SaveAs(saveAs);
    return r;
}

CSummaryReport NamedSummary(const QString& name, int enabled = 1, int saveAs = kSaveAsNone) {
    CSummaryReport r;
    r.Name(name);
    r.Enabled(enabled);
    r.SaveAs(saveAs);
    return r;
}

class ReportGridsTest : public ::testing::Test {
protected:
    // The report history belongs to the application services and outlives a test. Emptying it
    // before and after keeps records of one test out of the next one's Records().
    void SetUp() override { History().RemoveAll(); }
    void TearDown() override { History().RemoveAll(); }

    static CDBHistoryArray& History() { return *AppServices().GetReportHistory(); }
    // "item|old|new|action|first|last" of every pending record, in order.
    static QStringList Records() {
        QStringList out;
        for (int i = 0; i < History().GetSize(); ++i) {
            const DBHistoryRecord& r = History()[i];
            // Fields are joined as they stand, so an empty old value shows as two bars side by
            // side, as in "Enabled||Yes".
            out << QStringList{r.m_strItem,   r.m_strOldValue, r.m_strNewValue,
                               r.m_strAction, r.m_strFirstRow, r.m_strLastRow}
                       .join(u'|');
        }
        return out;
    }
    void AddReports(int n) {
        // Names count from 0 while the recorded rows count from 1: a change to R0.mrt is recorded
        // with row 1.
        for (int i = 0; i < n; ++i)
            method.AddReport(NamedReport(QStringLiteral("R%1.mrt").arg(i)));
    }
    void AddSummaries(int n) {
        for (int i = 0; i < n; ++i)
            method.AddSummaryReport(NamedSummary(QStringLiteral("S%1.mrt").arg(i)));
    }
    // The grids set up as the Reports dialog sets them up.
    void Bind() {
        // Replaces the dialog of an earlier call. The tests put their reports into the method
        // before calling this, and each grid gets the method before the columns are set up and the
        // rows filled.
        dlg = std::make_unique<CReportsDlg>();
        dlg->m_gridReports.SetProcMethod(&method);
        dlg->m_gridSummaryReports.SetProcMethod(&method);
        dlg->SetupGrids();
        dlg->m_gridReports.DDX_FillOcxControl();
        dlg->m_gridSummaryReports.DDX_FillOcxControl();
    }
    CReportGrid& Samples() { return dlg->m_gridReports; }
    CSummaryReportGrid& Summaries() { return dlg->m_gridSummaryReports; }

    CProcMethod method;
    // Declared after the method so that it is destroyed first: the grids are given the method's
    // address and must not outlive it.
    std::unique_ptr<CReportsDlg> dlg;
};

TEST_F(ReportGridsTest, RowsShowEveryReportAndOneBlankRowUpToSixteen) {
    struct Case {
        int reports;
        int rows;
    };
    // The blank row is added only while the total stays within 16: 15 reports give 16 rows, 16
    // reports still give 16 with no blank one, and 20 reports all show without one.
    for (const Case c : {Case{0, 1}, Case{3, 4}, Case{15, 16}, Case{16, 16}, Case{20, 20}}) {
        // Assigning replaces the contents but keeps the object's address, so the grids of the
        // previous dialog, which live until Bind replaces them, still point at a live method.
        method = CProcMethod();
        AddReports(c.reports);
        AddSummaries(c.reports);
        Bind();
        EXPECT_EQ(Samples().model()->rowCount(), c.rows) << c.reports;
        EXPECT_EQ(Summaries().model()->rowCount(), c.rows) << c.reports;
    }
}

TEST_F(ReportGridsTest, CellsReadTheReportAndTheBlankRowReadsEverySwitchOff) {
    CReport r = NamedReport("A.mrt", 1, kSaveAsPDF);
    r.QCs(1);
    method.AddReport(r);
    method.AddSummaryReport(NamedSummary("S.mrt", 0, kSaveAsXLS));
    Bind();
    QString text;
    QStringList row0, blank;
    // Columns 0 to 4 are the switches Enabled, Std, QC, Unk and Other; column 5 is the Save As
    // list. Row 1 is one past the only report, hence the blank row.
    for (int col = 0; col <= 5; ++col) {
        Samples().GetCellListboxValue(text, 0, col, 0);
        row0 << text;
        Samples().GetCellListboxValue(text, 1, col, 0);
        blank << text;
    }
    // A switch that is off reads as an empty cell here, although the sample grid's change records
    // write it as "No ".
    EXPECT_EQ(row0, QStringList({"Yes", "", "Yes", "", "", "PDF"}));
    EXPECT_EQ(blank, QStringList({"", "", "", "", "", "None"}));
    // The index is the stored value itself: the Save As constant for the list, 0 or 1 for a
    // switch.
    EXPECT_EQ(Samples().GetControlObjIndex(0, 5), kSaveAsPDF);
    EXPECT_EQ(Samples().GetControlObjIndex(0, 2), 1);
    Samples().GetCellStringValue(text, 0, 6, 0);
    EXPECT_EQ(text, "A.mrt");
    Summaries().GetCellListboxValue(text, 0, 1, 0);
    EXPECT_EQ(text, "XLS");
    EXPECT_EQ(Summaries().GetControlObjIndex(0, 0), 0);
    // Reading the blank row inserts nothing.
    EXPECT_EQ(method.NumReports(), 1);
    COcxListObject list;
    // The answer is the number of list entries. Their order must follow the Save As constants 0 to
    // 6, because the index of an entry is what gets stored.
    EXPECT_EQ(Samples().GetListboxObjData(5, list, 0), 7);
    EXPECT_EQ(list.Items(), QStringList({"None", "Text", "Doc", "HTML", "PDF", "RTF", "XLS"}));
    EXPECT_EQ(CReportGrid::GetSaveAsName(7), QString());
}

// One check box or list store: what the method holds afterwards and what is recorded.
struct StoreCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    bool summary;
    int reports;          // reports of the method before
    // Row and column count from 0. The row comes first here, while SetListboxObjData takes the
    // column first.
    int row, col, value;
    // 1 means the column takes a list value, even if nothing changed; 0 means it is no list column
    // of that grid.
    int answer;           // SetListboxObjData's
    int reportsAfter;
    const char* record;   // "" for none
};

class ReportGridStores : public ReportGridsTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(ReportGridStores, StoreAndRecord) {
    const StoreCase& c = GetParam();
    AddReports(c.reports);
    AddSummaries(c.reports);
    Bind();
    // The cast gives both branches a common type; without it the conditional expression could not
    // join two unrelated grid classes.
    COcxGrid& grid = c.summary ? static_cast<COcxGrid&>(Summaries()) : Samples();
    EXPECT_EQ(grid.SetListboxObjData(c.col, c.row, c.value), c.answer);
    EXPECT_EQ(c.summary ? method.NumSummaryReports() : method.NumReports(), c.reportsAfter);
    // An empty text expects no record at all, and any other text expects exactly one, so an extra
    // record fails the case too.
    EXPECT_EQ(Records(), *c.record ? QStringList{QString::fromLatin1(c.record)} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportGridStores,
    ::testing::Values(
        StoreCase{"enable_blank_row_appends", false, 3, 3, 0, 1, 1, 4, "Sample reports: Enabled|No |Yes|Edit|4|4"},
        StoreCase{"unticked_blank_row_adds_nothing", false, 3, 3, 1, 0, 1, 3, ""},
        StoreCase{"std_on", false, 1, 0, 1, 1, 1, 1, "Sample reports: Std|No |Yes|Edit|1|1"},
        StoreCase{"qc_on", false, 1, 0, 2, 1, 1, 1, "Sample reports: QC|No |Yes|Edit|1|1"},
        StoreCase{"unk_on", false, 1, 0, 3, 1, 1, 1, "Sample reports: Unk|No |Yes|Edit|1|1"},
        StoreCase{"other_on", false, 1, 0, 4, 1, 1, 1, "Sample reports: Other|No |Yes|Edit|1|1"},
        StoreCase{"enabled_off", false, 2, 1, 0, 0, 1, 2, "Sample reports: Enabled|Yes|No |Edit|2|2"},
        StoreCase{"same_value_no_record", false, 1, 0, 0, 1, 1, 1, ""},
        StoreCase{"save_as_pdf", false, 1, 0, 5, kSaveAsPDF, 1, 1, "Sample reports: Save As|None|PDF|Edit|1|1"},
        StoreCase{"template_column_not_a_list", false, 1, 0, 6, 1, 0, 1, ""},
        StoreCase{"summary_enabled_off", true, 1, 0, 0, 0, 1, 1, "Summary reports: Enabled|Yes||Edit|1|1"},
        StoreCase{"summary_blank_row_enabled", true, 0, 0, 0, 1, 1, 1, "Summary reports: Enabled||Yes|Edit|1|1"},
        StoreCase{"summary_save_as", true, 1, 0, 1, kSaveAsRTF, 1, 1, "Summary reports: Save As|None|RTF|Edit|1|1"},
        StoreCase{"summary_other_column", true, 1, 0, 2, 1, 0, 1, ""}),
    [](const ::testing::TestParamInfo<StoreCase>& i) { return std::string(i.param.name); });

TEST_F(ReportGridsTest, TickingTheBlankRowsEnabledLeavesANewBlankRowBelow) {
    AddReports(3);
    Bind();
    // Row 3 is the blank row below R0 to R2. The store makes it the fourth report, and a new blank
    // row brings the count to five.
    ASSERT_EQ(Samples().SetListboxObjData(0, 3, 1), 1);
    EXPECT_EQ(method.GetReport(3)->Enabled(), 1);
    EXPECT_EQ(Samples().model()->rowCount(), 5);
}

TEST_F(ReportGridsTest, SummaryTickAndUntickGiveTwoRecords) {
    method.AddSummaryReport(NamedSummary("S.mrt", 0));
    Bind();
    Summaries().SetListboxObjData(0, 0, 1);
    // The report ends as it began, yet both records stay: each change is recorded by itself, not
    // the net difference. The summary grid writes an off switch as empty, not as "No ".
    Summaries().SetListboxObjData(0, 0, 0);
    EXPECT_EQ(Records(), QStringList({"Summary reports: Enabled||Yes|Edit|1|1", "Summary reports: Enabled|Yes||Edit|1|1"}));
}

TEST_F(ReportGridsTest, TypedTemplateNamesAreRecordedOnceAndShownCut) {
    AddReports(1);
    AddSummaries(1);
    Bind();
    COcxCell cell(0, 6);
    EXPECT_EQ(Samples().SetCellValue("B.mrt", cell, 0, 6), 1);
    EXPECT_EQ(Samples().SetCellValue("B.mrt", cell, 0, 6), 1);   // the same again: no record
    // Longer than the 260 characters the cell shows. The method and the record must keep all 300,
    // so only the display is cut.
    const QString longName(300, u'x');
    COcxCell blank(1, 6);
    Samples().SetCellValue(longName, blank, 1, 6);
    EXPECT_EQ(method.GetReport(1)->Name(), longName);
    EXPECT_EQ(blank.GetValue(), longName.left(260));
    COcxCell summary(0, 2);
    Summaries().SetCellValue("T.mrt", summary, 0, 2);
    // A blank row that is given nothing new gains no report.
    COcxCell empty(1, 2);
    Summaries().SetCellValue(QString(), empty, 1, 2);
    EXPECT_EQ(method.NumSummaryReports(), 1);
    // The records are compared letter by letter: template changes say "Reports" with a capital,
    // while switch and list changes say "reports".
    EXPECT_EQ(Records(), QStringList({"Sample Reports: Report Template Name|R0.mrt|B.mrt|Edit|1|1",
                                      "Sample Reports: Report Template Name||" + longName + "|Edit|2|2",
                                      "Summary Reports: Report Template Name|S0.mrt|T.mrt|Edit|1|1"}));
}

TEST_F(ReportGridsTest, DeletingThreeRowsAtOnceGoesHighestFirst) {
    method.AddReport(NamedReport("A.mrt"));
    // A report without a template name is deleted like the others but leaves no record, so three
    // deletions give two records.
    method.AddReport(NamedReport(""));
    method.AddReport(NamedReport("C.mrt"));
    method.AddReport(NamedReport("D.mrt"));
    method.AddReport(NamedReport("E.mrt"));
    Bind();
    Samples().show();
    Samples().OcxSetActiveCell(4, 6);
    // Rows 1 (no template name), 3 and 4, and the blank row 5 marked with them.
    Samples().selectionModel()->clearSelection();
    // One marked cell is enough to delete its whole row. Row 5 has no report behind it and must
    // not disturb the rest.
    for (int row : {1, 3, 4, 5})
        Samples().selectionModel()->select(Samples().model()->index(row, 0), QItemSelectionModel::Select);
    ASSERT_TRUE(Samples().DeleteSelectedRows());
    ASSERT_EQ(method.NumReports(), 2);
    EXPECT_EQ(method.GetReport(0)->Name(), "A.mrt");
    EXPECT_EQ(method.GetReport(1)->Name(), "C.mrt");
    // Going downwards keeps the remaining row numbers valid: if row 1 went first, D.mrt would move
    // from row 3 to row 2. The records therefore carry the original rows, 5 and 4.
    EXPECT_EQ(Records(), QStringList({"Sample Report: Delete row|E.mrt||Delete|5|NA",
                                      "Sample Report: Delete row|D.mrt||Delete|4|NA"}));
    EXPECT_EQ(Samples().model()->rowCount(), 3);
    int row = -1, col = -1;
    Samples().OcxGetActiveCell(row, col);
    // The active row 4 no longer exists. The active cell moves to row 2, the new blank row below
    // the two remaining reports, and keeps its column.
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 6);
}

TEST_F(ReportGridsTest, SummaryDeleteAndAnEmptyTableDeleteNothing) {
    AddSummaries(2);
    Bind();
    Summaries().show();
    Summaries().selectionModel()->select(Summaries().model()->index(0, 2), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(Summaries().DeleteSelectedRows());
    ASSERT_EQ(method.NumSummaryReports(), 1);
    // S1.mrt has moved up to index 0, which shows that the marked row went and not the last one.
    EXPECT_EQ(method.GetSummaryReport(0)->Name(), "S1.mrt");
    EXPECT_EQ(Records(), QStringList({"Summary Report: Delete row|S0.mrt||Delete|1|NA"}));
    // No sample report: Delete in the blank row changes nothing.
    Samples().show();
    Samples().OcxSetActiveCell(0, 0);
    Samples().DeleteSelectedRows();
    EXPECT_EQ(method.NumReports(), 0);
    EXPECT_EQ(Samples().model()->rowCount(), 1);
}

TEST_F(ReportGridsTest, AnUnboundGridAnswersZeroAndStoresNothing) {
    CReportGrid samples;
    CSummaryReportGrid summaries;
    QString text = "x";
    double value = 1.0;
    COcxListObject list;
    COcxCell cell(0, 6);
    // The casts let the braced list deduce one element type. Calls through the base class also
    // show that both grids override these methods with the same answers when no method is set.
    for (COcxGrid* g : {static_cast<COcxGrid*>(&samples), static_cast<COcxGrid*>(&summaries)}) {
        EXPECT_EQ(g->GetCellListboxValue(text, 0, 0, 0), 0);
        EXPECT_EQ(g->GetCellStringValue(text, 0, 2, 0), 0);
        EXPECT_EQ(g->GetCellNumericValue(value, 0, 0, 0), 0);
        EXPECT_EQ(g->SetListboxObjData(0, 0, 1), 0);
        EXPECT_EQ(g->GetListboxObjData(1, list, 0), 0);
        EXPECT_EQ(g->GetControlObjIndex(0, 0), 0);
        EXPECT_EQ(g->SetCellValue("A", cell, 0, 6), 0);
        EXPECT_FALSE(g->OnDeleteRows());
    }
    EXPECT_EQ(samples.GetReportForRow(0), nullptr);
    EXPECT_TRUE(Records().isEmpty());
}

TEST_F(ReportGridsTest, CopyReportTablesRebuildsBothListsInOrder) {
    CProcMethod source, target;
    source.AddReport(NamedReport("A.mrt", 1, kSaveAsPDF));
    source.AddReport(NamedReport("B.mrt", 0, kSaveAsDoc));
    source.AddSummaryReport(NamedSummary("S.mrt", 1, kSaveAsXLS));
    // The target starts with more rows than the source, so old rows left behind by the copy would
    // show in the counts.
    target.AddReport(NamedReport("old1"));
    target.AddReport(NamedReport("old2"));
    target.AddReport(NamedReport("old3"));
    target.AddSummaryReport(NamedSummary("oldS"));
    CReportsDlg::CopyReportTables(&target, &source);
    ASSERT_EQ(target.NumReports(), 2);
    // Dereferencing compares the reports by value; comparing the pointers would only tell whether
    // they are the same object.
    EXPECT_EQ(*target.GetReport(0), *source.GetReport(0));
    EXPECT_EQ(*target.GetReport(1), *source.GetReport(1));
    ASSERT_EQ(target.NumSummaryReports(), 1);
    EXPECT_EQ(*target.GetSummaryReport(0), *source.GetSummaryReport(0));
    // And back: a round trip leaves the tables as they were.
    CProcMethod copy;
    CReportsDlg::CopyReportTables(&copy, &target);
    CReportsDlg::CopyReportTables(&target, &copy);
    EXPECT_EQ(target.NumReports(), 2);
    EXPECT_EQ(target.GetReport(1)->Name(), "B.mrt");
    CReportsDlg::CopyReportTables(nullptr, &source);
    // A null source must leave the target alone and not count as an empty one, which would clear
    // both lists.
    CReportsDlg::CopyReportTables(&target, nullptr);
    EXPECT_EQ(target.NumReports(), 2);
}

} // namespace
