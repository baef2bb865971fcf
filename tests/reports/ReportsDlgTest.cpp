// The Reports dialog on the demo batch, driven through its widgets with mouse and keys:
// OK and Cancel with the audit store, the grids' edits, the template pick, Select
// Samples, the checks of Print Reports and the rights of its buttons.
#include "ReportFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>

#include "gravon/GridTestSupport.h"
#include "reports/ReportsDlg.h"
#include "suite/kandor2/DataExchange.h"

namespace {

using namespace gridtest;

// Puts a recording starter in place of the real job starter, so that Print Reports leaves a text
// to compare and starts no job. Both pending batches are emptied as well, so the records a test
// counts are its own.
class ReportsDlgTest : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        m_previous = SetReportJobStarter(&starter);
        theApp.m_pReportHistory->RemoveAll();
        theApp.m_pReportEvents->RemoveAll();
    }
    // The order matters: the dialog goes first, while the starter and the base fixture's data
    // still exist, then the former starter returns, and the base is torn down last.
    void TearDown() override {
        dlg.reset();
        SetReportJobStarter(m_previous);
        ReportFixture::TearDown();
    }

    // The dialog, shown and ready for input.
    CReportsDlg& Open() {
        dlg = std::make_unique<CReportsDlg>();
        dlg->show();
        // EXPECT and not ASSERT, because ASSERT needs a function returning void and this one
        // returns the dialog.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return *dlg;
    }
    // Null when the control is missing or is no push button, so callers check the result before
    // they use it.
    QPushButton* Button(unsigned id) const { return qobject_cast<QPushButton*>(FindCtrl(dlg.get(), id)); }
    void Click(unsigned id) {
        QWidget* w = FindCtrl(dlg.get(), id);
        ASSERT_NE(w, nullptr) << id;
        QTest::mouseClick(w, Qt::LeftButton);
    }

    // "item|old|new|action|first|last" of the store's history, after a commit.
    void Commit() { EXPECT_EQ(theApp.m_complianceSession.CommitAllRecords(QString(), QString()), 0); }
    // Commits first, so records still pending in the session are in the table when it is read.
    // Sorting by seq keeps the order of logging, which the expected lists check too. An empty old
    // value shows as two bars in a row, as in "Report Template Name||D.mrt".
    QStringList History() {
        Commit();
        QStringList out;
        for (const QStringList& r :
             Audit("SELECT item, old_value, new_value, action, first_row, last_row FROM history ORDER BY seq"))
            out << r.join(u'|');
        return out;
    }
    // Commits like History() and keeps just the first column of each event row, the name.
    QStringList EventNames() {
        Commit();
        QStringList out;
        for (const QStringList& r : Events())
            out << r.first();
        return out;
    }
    // Looks the method up through the bracket at each call, so a check after OK sees what OK
    // stored and not the dialog's working copy.
    const CProcMethod& Method() const { return *bracket->ProcMethod(); }

    RecordingStarter starter;
    std::unique_ptr<CReportsDlg> dlg;

private:
    CReportJobStarter* m_previous = nullptr;
};

TEST_F(ReportsDlgTest, OkLogsTheSwitchesThenTheEventThenTheGridRecords) {
    CReportsDlg& d = Open();
    EXPECT_EQ(d.windowTitle(), "Reports");
    ASSERT_TRUE(d.IncludeSampleReports()->isChecked());
    QTest::mouseClick(d.IncludeSampleReports(), Qt::LeftButton);
    ClickCell(d.m_gridReports, 0, 1);   // the demo report's Std box: on to off
    EXPECT_TRUE(Method().GetReport(0)->Standards()) << "the bracket's method changes only on OK";
    Click(1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Method().GetReport(0)->Standards(), 0);
    EXPECT_TRUE(doc->IsModified());
    // Each default is the opposite of the expected value, so an entry that was not written fails
    // the check instead of passing by its default.
    EXPECT_EQ(platform::GetProfileInt("Options", "PrintSampleReports", 1), 0);
    EXPECT_EQ(platform::GetProfileInt("Options", "PrintSummaryReports", 0), 1);
    // The switch comes before the grid edit. A switch has no row and logs NA twice; grid row 0 is
    // logged as row 1, since the store counts from one. "No " carries a trailing blank that
    // belongs to the logged text.
    EXPECT_EQ(History(), QStringList({"Include Sample reports|Enabled|Disabled|Modify|NA|NA",
                                      "Sample reports: Std|Yes|No |Edit|1|1"}));
    EXPECT_TRUE(EventNames().contains("Report parameters changed"));
    EXPECT_EQ(theApp.m_pReportHistory->GetSize(), 0);
}

TEST_F(ReportsDlgTest, OkWithoutChangesLogsOnlyTheEventAndKeepsTheTables) {
    // Copies and not references: OK may write to the method's tables, and the comparison needs
    // their state from before the dialog opened.
    const CReport report = *Method().GetReport(0);
    const CSummaryReport summary = *Method().GetSummaryReport(0);
    // Starts from a clear flag, so a set flag at the end could come only from the dialog.
    doc->SetModifiedFlag(false);
    CReportsDlg& d = Open();
    // One report plus the blank row for new entries. The blank row must not be stored, hence the
    // single report after OK.
    EXPECT_EQ(d.m_gridReports.model()->rowCount(), 2);
    EXPECT_EQ(Shown(d.m_gridSummaryReports, 0, 1), "XLS");
    Click(1);
    ASSERT_EQ(Method().NumReports(), 1);
    EXPECT_EQ(*Method().GetReport(0), report);
    ASSERT_EQ(Method().NumSummaryReports(), 1);
    EXPECT_EQ(*Method().GetSummaryReport(0), summary);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(History(), QStringList());
    EXPECT_EQ(EventNames().count("Report parameters changed"), 1);
}

TEST_F(ReportsDlgTest, CancelDropsTheEditsAndEmptiesBothBatchesButKeepsTheSelection) {
    const CReport report = *Method().GetReport(0);
    Select({});
    CReportsDlg& d = Open();
    ClickCell(d.m_gridReports, 0, 0);
    // Row 1 is the blank row of the summary grid, so this adds a second report to the working
    // copy. With the click before it that makes the two pending records checked next.
    TypeIntoCell(d.m_gridSummaryReports, 1, 2, "Extra.mrt");
    EXPECT_EQ(theApp.m_pReportHistory->GetSize(), 2);
    // An event is put in by hand, so that the check for an empty event batch after Cancel has
    // something to see removed.
    theApp.m_pReportEvents->Add(DBEventRecord());
    prompts.ExpectDialog("10738", platform::IDOK, {{"selected", QVariantList{3, 5}}});
    Click(CReportsDlg::IDC_SELECT_SAMPLES);
    EXPECT_EQ(d.SampleReportsGroup()->title(), "Sample Reports  -  2 selected samples");
    Click(2);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(*Method().GetReport(0), report);
    EXPECT_EQ(Method().NumSummaryReports(), 1);
    EXPECT_EQ(theApp.m_pReportHistory->GetSize(), 0);
    EXPECT_EQ(theApp.m_pReportEvents->GetSize(), 0);
    // The samples went into the bracket when the selection dialog returned OK, so Cancel here does
    // not take them back.
    EXPECT_EQ(bracket->NumSelectedSamples(), 2);
    EXPECT_EQ(History(), QStringList());
    EXPECT_FALSE(EventNames().contains("Report parameters changed"));
}

TEST_F(ReportsDlgTest, CaptionCountsTheSelectedSamples) {
    // The selection exists before the dialog is built, so the first check covers the caption at
    // opening, without a use of Select Samples.
    Select({2, 7});
    CReportsDlg& d = Open();
    EXPECT_EQ(d.SampleReportsGroup()->title(), "Sample Reports  -  2 selected samples");
    // A cancelled selection leaves the caption alone.
    prompts.ExpectDialog("10738", platform::IDCANCEL);
    Click(CReportsDlg::IDC_SELECT_SAMPLES);
    EXPECT_EQ(d.SampleReportsGroup()->title(), "Sample Reports  -  2 selected samples");
}

TEST_F(ReportsDlgTest, SaveAsChoiceTypedNameAndDeleteGoThroughTheGrid) {
    SetReports({Report("A.mrt", kSaveAsPDF, true), Report("B.mrt", kSaveAsNone, true), Report("C.mrt", kSaveAsNone, true)});
    CReportsDlg& d = Open();
    CReportGrid& grid = d.m_gridReports;
    // The save-as list: a click opens it, the next entry is stored at once.
    ClickCell(grid, 0, 5);
    auto* pCombo = qobject_cast<QComboBox*>(Editor(grid));
    ASSERT_NE(pCombo, nullptr);
    EXPECT_EQ(pCombo->count(), 7);
    // The entry moves from PDF to RTF, and the cell shows it without Enter or a change of focus.
    QTest::keyClick(pCombo, Qt::Key_Down);
    EXPECT_EQ(Shown(grid, 0, 5), "RTF");
    // A name typed into the blank row appends a report and a new blank row.
    TypeIntoCell(grid, 3, 6, "D.mrt");
    EXPECT_EQ(Shown(grid, 3, 6), "D.mrt");
    EXPECT_EQ(grid.model()->rowCount(), 5);
    // Delete on rows 0 and 2.
    SelectRows(grid, {0, 2});
    QTest::keyClick(&grid, Qt::Key_Delete);
    // 5 rows less the 2 deleted leave B, D and the blank row. The selection is given as 0 and 2,
    // and both must go although removing one row can shift the other.
    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_EQ(Shown(grid, 0, 6), "B.mrt");
    EXPECT_EQ(Shown(grid, 1, 6), "D.mrt");
    Click(1);
    ASSERT_EQ(Method().NumReports(), 2);
    EXPECT_EQ(Method().GetReport(0)->Name(), "B.mrt");
    EXPECT_EQ(Method().GetReport(1)->Name(), "D.mrt");
    // Deletions are logged from the bottom up, C as row 3 and then A as row 1, so each number is
    // still the row's position before the delete. The save-as edit of A stays in the history
    // although A is gone at the end.
    EXPECT_EQ(History(), QStringList({"Sample reports: Save As|PDF|RTF|Edit|1|1",
                                      "Sample Reports: Report Template Name||D.mrt|Edit|4|4",
                                      "Sample Report: Delete row|C.mrt||Delete|3|NA",
                                      "Sample Report: Delete row|A.mrt||Delete|1|NA"}));
}

// The text a grid's cell of one line shows in the given width: with word wrap, what the
// first line holds (a path breaks at its slashes), else the text cut as the grid says.
QString LineShown(const QTableView& view, const QString& text, int width) {
    if (view.wordWrap()) {
        QTextLayout layout(text, view.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        // QTextLayout needs this order: begin, create the line, give it a width, end. Only the
        // first line is laid out, since a cell of one line shows no more.
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width);
        layout.endLayout();
        // Fewer characters on the line than in the text means it was broken, and an ellipsis marks
        // the cut. A text that fits falls through to elidedText, which returns it unchanged.
        if (line.textLength() < text.size())
            return text.left(line.textLength()) + QChar(0x2026);
    }
    return view.fontMetrics().elidedText(text, view.textElideMode(), width);
}

// A template named with its whole path shows its file name in both grids: the cell, cut
// to its column's width, keeps the end of the path. It kept the folders and cut the
// name ("/work/wt/q8/resources/templates/..." for the shipped SummaryReport.mrt).
TEST_F(ReportsDlgTest, ATemplateCutToItsColumnKeepsItsFileName) {
    const QString folder = "/data/lab/methods/2017-08-08/yeast-srm/report-templates/";
    SetReports({Report(folder + "SampleReport.mrt", kSaveAsPDF, true)}, {Summary(folder + "SummaryReport.mrt", kSaveAsPDF)});
    CReportsDlg& d = Open();
    struct Cell {
        COcxGrid* grid;
        int col;
        QString name;
    };
    for (const Cell& c : {Cell{&d.m_gridReports, 6, "SampleReport.mrt"}, Cell{&d.m_gridSummaryReports, 2, "SummaryReport.mrt"}}) {
        const QString text = Shown(*c.grid, 0, c.col);
        ASSERT_EQ(text, folder + c.name);
        // The text on the cell's one line, the column's width less the item's margins.
        const int margin = c.grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, c.grid) + 1;
        // The margin is taken off twice, once for each side of the cell.
        const QString drawn = LineShown(*c.grid, text, c.grid->columnWidth(c.col) - 2 * margin);
        SCOPED_TRACE(drawn.toStdString());
        // Keeps the next check meaningful: in a column wide enough for the whole path, the file
        // name would be visible without any cutting.
        EXPECT_NE(drawn, text) << "the path is wider than its column";
        // The slash is part of the check, so a name that lost its first letters does not pass.
        EXPECT_TRUE(drawn.endsWith("/" + c.name));
    }
}

// The template pick on a double-click of the template cell, with and without the
// external report program.
struct PickCase {
    const char* name;
    // Whether a path to an external report program is set; with it the file filter follows the
    // configured extension instead of offering all files.
    bool program;
    // Chooses the grid, and with it the template column: 2 for summary reports, 6 for sample
    // reports.
    bool summary;
    const char* filter;
    const char* fileName;
};

class ReportsDlgPick : public ReportsDlgTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(ReportsDlgPick, DoubleClickOnTheTemplateCellPicksAFile) {
    const PickCase& c = GetParam();
    if (c.program) {
        // Machine-wide settings can be written only between these two calls; the extension below
        // is a user setting and is written after the permission is withdrawn.
        platform::AllowSystemProfileWrites(true);
        ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::MachineAdmin, "Suite Settings\\Dremsa", "Program Path", "/opt/rep/run"));
        platform::AllowSystemProfileWrites(false);
        ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::User, "Suite Settings\\Dremsa", "Template Extension", ".xrt"));
    }
    const QString picked = Template("other/Picked.mrt");
    const QString folder = QFileInfo(picked).absolutePath() + "/";
    // Read before the pick, because the pick replaces the template path with the folder of the
    // chosen file.
    const QString startFolder = doc->GetTemplatePath();
    CReportsDlg& d = Open();
    // The cast gives both branches the common base type, which the conditional needs to bind one
    // reference to either grid.
    COcxGrid& grid = c.summary ? static_cast<COcxGrid&>(d.m_gridSummaryReports) : d.m_gridReports;
    const int col = c.summary ? 2 : 6;
    QVariantMap asked;
    // Plays the file dialog: keeps what the grid asked for, to be checked afterwards, and returns
    // the picked path in the request's output.
    prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), [&](platform::DialogRequest& r) {
        asked = r.in;
        r.out.insert("path", picked);
        return int(platform::IDOK);
    });
    DoubleClickCell(grid, 0, col);
    EXPECT_EQ(asked.value("title").toString(), "Open Report Template");
    EXPECT_EQ(asked.value("filter").toString(), QString::fromLatin1(c.filter));
    EXPECT_EQ(asked.value("fileName").toString(), QString::fromLatin1(c.fileName));
    EXPECT_EQ(asked.value("folder").toString(), startFolder);
    EXPECT_TRUE(asked.value("open").toBool());
    EXPECT_EQ(asked.value("flags").toUInt(), 6u);
    EXPECT_EQ(Shown(grid, 0, col), picked);
    EXPECT_EQ(doc->GetTemplatePath(), folder);
    EXPECT_EQ(platform::GetProfileString("Options", "TemplatePath"), folder);
    // The double-click must end in the file dialog's result and leave no cell editor open over the
    // new text.
    EXPECT_FALSE(grid.IsEditing());
    // A cancelled pick in the blank row adds nothing.
    prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), platform::IDCANCEL);
    // Row 1 is the blank row, since each table holds one report; the count of 1 after OK shows
    // that nothing was appended.
    DoubleClickCell(grid, 1, col);
    Click(1);
    const QString item = c.summary ? "Summary Reports: Report Template Name" : "Sample Reports: Report Template Name";
    const QString old = c.summary ? "SummaryReport.mrt" : "SampleReport.mrt";
    // Exactly one record, with the old name and the full picked path: the cancelled pick logs
    // nothing.
    EXPECT_EQ(History(), QStringList({item + "|" + old + "|" + picked + "|Edit|1|1"}));
    EXPECT_EQ(c.summary ? Method().NumSummaryReports() : Method().NumReports(), 1);
    EXPECT_EQ(c.summary ? Method().GetSummaryReport(0)->Name() : Method().GetReport(0)->Name(), picked);
}

// The name of each case becomes part of the test's name, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportsDlgPick,
    ::testing::Values(PickCase{"sample_any_file", false, false, "All Files (*.*)|*.*||", "*.*"},
                      PickCase{"summary_any_file", false, true, "All Files (*.*)|*.*||", "*.*"},
                      PickCase{"sample_report_program", true, false, "Report Templates (*.xrt)|*.xrt||", ".xrt"}),
    [](const ::testing::TestParamInfo<PickCase>& i) { return std::string(i.param.name); });

TEST_F(ReportsDlgTest, DoubleClickOutsideTheTemplateColumnIsTheGridsOwn) {
    CReportsDlg& d = Open();
    DoubleClickCell(d.m_gridReports, 0, 1);   // a check box: switched twice, no file dialog
    EXPECT_EQ(Method().GetReport(0)->Standards(), 1);
    // A file dialog would have gone through the prompts, so an empty list of questions shows that
    // none was opened.
    EXPECT_TRUE(prompts.Questions().isEmpty());
}

// Print Reports: the switches, the selection and the tables to a refusal or the job.
struct PrintCase {
    const char* name;
    bool includeSamples, includeSummaries;
    // True selects samples 3 and 5, false selects none.
    bool selected;
    int sampleReports;    // -1 none, 0 one disabled, 1 one enabled
    int summaryReports;
    const char* message;  // "" when the job starts
    // What the recording starter notes: one digit for each switch, samples then summaries, and
    // after the colon the number of selected samples. "01:0" is summaries only with no selection,
    // "11:2" is both with two samples.
    const char* job;
};

class ReportsDlgPrint : public ReportsDlgTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(ReportsDlgPrint, ChecksThenStartsTheJobAndCloses) {
    const PrintCase& c = GetParam();
    QList<CReport> reports;
    QList<CSummaryReport> summaries;
    // With -1 nothing is added and the table stays empty, which is a different refusal from a
    // table whose one report is disabled.
    if (c.sampleReports >= 0) {
        reports << Report("A.mrt", kSaveAsPDF, true);
        reports.last().Enabled(c.sampleReports);
    }
    if (c.summaryReports >= 0) {
        summaries << Summary("S.mrt", kSaveAsPDF);
        summaries.last().Enabled(c.summaryReports);
    }
    SetReports(reports, summaries);
    Select(c.selected ? QList<int>{3, 5} : QList<int>{});
    doc->SetModifiedFlag(false);
    CReportsDlg& d = Open();
    // Both switches are set outright, so the case does not depend on the state in which the dialog
    // opens.
    d.IncludeSampleReports()->setChecked(c.includeSamples);
    d.IncludeSummaryReports()->setChecked(c.includeSummaries);
    // An edit of the working copy that the job's bracket must carry.
    if (!summaries.isEmpty())
        TypeIntoCell(d.m_gridSummaryReports, 0, 2, "Late.mrt");
    if (*c.message)
        prompts.ExpectMessage(platform::IDOK, QString::fromLatin1(c.message));
    Click(CReportsDlg::IDC_PRINT_REPORTS);
    // An empty job text stands for an empty list, so every refusal also proves that no job was
    // started.
    EXPECT_EQ(starter.jobs, *c.job ? QStringList{QString::fromLatin1(c.job)} : QStringList());
    // A refusal must leave everything as it was: the dialog stays open, the method keeps S.mrt
    // although the grid says Late.mrt, and the document is not marked.
    if (*c.message) {
        EXPECT_TRUE(d.isVisible());
        if (!summaries.isEmpty()) {
            EXPECT_EQ(Method().GetSummaryReport(0)->Name(), "S.mrt");
        }
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(prompts.Questions().last().flags, platform::kMB_OK | platform::kMB_ICONSTOP);
    } else {
        EXPECT_EQ(d.result(), QDialog::Accepted);
        if (!summaries.isEmpty()) {
            EXPECT_EQ(Method().GetSummaryReport(0)->Name(), "Late.mrt");
        }
        // Only the summary name is edited, so the samples_only case, which has no summary report,
        // must start its job and leave the document unmodified.
        EXPECT_EQ(doc->IsModified(), !summaries.isEmpty()) << "a changed table marks the document";
        EXPECT_TRUE(EventNames().contains("Report parameters changed"));
    }
}

// Each refusing row breaks one condition and meets the others, so its message has a single cause.
// In samples_only the summary table is empty but the job starts, because a kind that is switched
// off is not checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportsDlgPrint,
    ::testing::Values(
        PrintCase{"no_kind", false, false, true, 1, 1, "No report types selected for printing.", ""},
        PrintCase{"samples_none_selected", true, false, false, 1, 1, "No samples selected for sample report printing.", ""},
        PrintCase{"samples_no_report", true, false, true, -1, 1, "No sample reports selected for printing.", ""},
        PrintCase{"samples_all_disabled", true, true, true, 0, 1, "No sample reports are enabled for printing.", ""},
        PrintCase{"summaries_no_report", false, true, true, 1, -1, "No summary reports selected for printing.", ""},
        PrintCase{"summaries_all_disabled", true, true, true, 1, 0, "No summary reports are enabled for printing.", ""},
        PrintCase{"summaries_only_without_selection", false, true, false, 1, 1, "", "01:0"},
        PrintCase{"both", true, true, true, 1, 1, "", "11:2"},
        PrintCase{"samples_only", true, false, true, 1, -1, "", "10:2"}),
    [](const ::testing::TestParamInfo<PrintCase>& i) { return std::string(i.param.name); });

TEST_F(ReportsDlgTest, PrintReportsRefusesWhileASampleJobRuns) {
    Select({3});
    CReportsDlg& d = Open();
    // The test claims the name itself to play the running job. The claim is held in a local that
    // lives to the end of the test, so it still stands when the button is clicked.
    platform::NamedMutex job = platform::NamedMutex::TryClaim(QStringLiteral("MerovanReportThread37913"));
    ASSERT_TRUE(job.IsValid());
    prompts.ExpectMessage(platform::IDOK, "still running");
    Click(CReportsDlg::IDC_PRINT_REPORTS);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(starter.jobs.isEmpty());
}

TEST_F(ReportsDlgTest, HelpShowsTopic10008) {
    QList<unsigned> topics;
    // Packs kind and topic into one number: kind 1 with topic 10008 gives 1 * 100000 + 10008 =
    // 110008.
    CKW_Dialog::SetHelpHook([&](QWidget*, int kind, unsigned context, const QString&) { topics << kind * 100000 + context; });
    Open();
    Click(9);
    // The hook refers to the local list of topics, so it must be removed before the test returns.
    CKW_Dialog::SetHelpHook(nullptr);
    EXPECT_EQ(topics, QList<unsigned>({110008}));
}

// The rights of the OK and Print Reports buttons.
struct RightCase {
    unsigned id;
    const char* right;
    // The state expected of the button named by id once the right applies.
    bool visible, enabled;
};

class ReportsDlgRights : public ReportsDlgTest, public ::testing::WithParamInterface<RightCase> {
protected:
    // Feeds the case's right to the fixture; it has to be known before the dialog is opened.
    QList<QPair<unsigned, QString>> ExtraRights() const override {
        return {{GetParam().id, QString::fromLatin1(GetParam().right)}};
    }
};

TEST_P(ReportsDlgRights, ForbiddenButtonsAreHiddenOrDisabled) {
    const RightCase& c = GetParam();
    Open();
    QPushButton* b = Button(c.id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->isVisible(), c.visible);
    EXPECT_EQ(b->isEnabled(), c.enabled);
    // The other of the two buttons must stay visible and enabled, which shows that a right touches
    // only the id it names.
    QPushButton* other = Button(c.id == 1 ? unsigned(CReportsDlg::IDC_PRINT_REPORTS) : 1u);
    EXPECT_TRUE(other->isVisible() && other->isEnabled());
}

// "hidden" takes the button away but leaves it enabled, while "forbidden" and "greyed" leave it in
// view and disable it.
INSTANTIATE_TEST_SUITE_P(Cases, ReportsDlgRights,
                         ::testing::Values(RightCase{1, "hidden", false, true}, RightCase{1, "forbidden", true, false},
                                           RightCase{10780, "hidden", false, true},
                                           RightCase{10780, "greyed", true, false}));

class ReportsDlgForbidden : public ReportsDlgTest {
protected:
    QList<QPair<unsigned, QString>> ExtraRights() const override { return {{10780, "forbidden"}}; }
};

TEST_F(ReportsDlgForbidden, PrintReportsSaysNotAllowed) {
    Select({3});
    CReportsDlg& d = Open();
    prompts.ExpectMessage(platform::IDOK, "This operation is not allowed.");
    // Calls the handler directly, so the refusal comes from its own check of the right and does
    // not depend on whether the button accepts a click.
    d.OnPrintReports();
    EXPECT_TRUE(starter.jobs.isEmpty());
    EXPECT_TRUE(d.isVisible());
}

} // namespace
