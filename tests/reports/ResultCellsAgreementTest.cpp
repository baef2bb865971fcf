// The results grid, the report sections and the spreadsheet summaries state a result cell
// alike on the demo batch where the cell rules were once written twice and read apart: an
// amount of a component without a valid curve, a % difference that holds no value.
#include "ReportFixture.h"

#include <QDir>
#include <QTest>

#include "platform/System.h"
#include "resources/Hints.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/morlen/PrintTarget.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "views/core/ResultsGridRows.h"

namespace {

QString Tool(const QString& program, const QStringList& args) {
    const platform::ProcessResult r = platform::RunProcess(program, args, 120000, QString(), true);
    EXPECT_TRUE(r.started && r.exitCode == 0) << program.toStdString() << ": " << r.error.toStdString();
    return QString::fromUtf8(r.output);
}

class ResultCellsAgreement : public ReportFixture {
protected:
    // The peak integration report printed as PDF, the long and the short summary.
    void RunGenerator() {
        QDir().mkpath(Path("printed"));
        PdfPrintTarget printer(Path("printed"));
        morlen::SetPrintTarget(&printer);
        auto* job = new COstrelReportThread(*doc->GetTalloFile(), 0);
        ASSERT_TRUE(job->m_bConstructed);
        job->m_hAbortEvent = doc->GetAbortEvent();
        job->m_bComponentReport = true;
        job->m_bShortExcelSummary = true;
        job->m_bFullExcelSummary = true;
        prompts.ExpectDialog("PageSetup", platform::IDOK);
        ASSERT_TRUE(job->StartThread());
        ASSERT_TRUE(WaitForReportJobs(120000));
        morlen::SetPrintTarget(nullptr);
        ASSERT_EQ(printer.Count(), 1);
    }
    // A cell of the results grid for a component and a sample, on the tab of its type.
    QString GridText(CResultsView& view, const QString& component, int type, const QString& sample, ROWCOL col) {
        view.SwitchTab(ResultsTypeToTabIndex(type));
        doc->SelectComponentByName(component, true);
        doc->UpdateViews(nullptr, kHintComponentChanged);
        QCoreApplication::processEvents();
        CResultsGridTab* g = view.CurrentGrid();
        for (ROWCOL r = 1; r <= g->GetRowCount(); ++r)
            if (g->Model().GetText(r, kColSampleName) == sample)
                return g->Model().GetText(r, col);
        ADD_FAILURE() << sample.toStdString() << " is not in the grid";
        return QString();
    }
    // A cell of the long summary: the component's sheet, the sample's row.
    QString LongSummaryCell(const QString& component, int row, const QString& column) const {
        const QStringList lines = Tool("xlsx2csv", {"-n", component, Base() + "_Long_Summary.xlsx"})
                                      .split(u'\n', Qt::SkipEmptyParts);
        // The bracket's row, the titles, then a row per sample.
        return lines.value(row + 2).split(u',').value(int(lines.value(1).split(u',').indexOf(column)), "?");
    }
    QString ShortSummaryCell(const QString& component, int row) const {
        const QStringList lines = Tool("xlsx2csv", {"-n", "Short Summary", Base() + "_Short_Summary.xlsx"})
                                      .split(u'\n', Qt::SkipEmptyParts);
        return lines.value(row + 2).split(u',').value(int(lines.value(1).split(u',').indexOf(component)), "?");
    }
};

TEST_F(ResultCellsAgreement, GridSectionsAndSummariesShowTheSameNoValueCells) {
    CTalloFile* file = doc->GetTalloFile();
    CTalloComponent* caffeine = file->GetComponent("Caffeine");
    CTalloComponent* theobromine = file->GetComponent("Theobromine");
    ASSERT_TRUE(caffeine && theobromine);
    // Caffeine's curve loses its points while its rows keep the amounts calculated before:
    // the grid shows no amount without a valid curve ("NA").
    CComponentIO& settings = caffeine->MethodSettings();
    for (int l = 0; l < settings.NumCalLevels(); ++l)
        settings.GetCalLevel(l)->DeleteAllReplicates();
    const int unknown = 10;
    const double amount = caffeine->GetTalloResultsRow(unknown)->CalculatedAmount();
    ASSERT_FALSE(IsNoValue(amount));
    // A standard of Theobromine whose % difference could not be computed.
    const int standard = 3;
    CTalloResultsRow* pStandard = theobromine->GetTalloResultsRow(standard);
    ASSERT_EQ(pStandard->ResultsType(), kResultsStandard);
    pStandard->AmountPercentDiff(kNoValue);

    RunGenerator();
    doc->m_nViewAllSamples = 1;
    std::unique_ptr<CResultsView> view(static_cast<CResultsView*>(CResultsView::CreateObject(doc.get(), nullptr)));
    view->resize(1400, 600);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    const QString unknownName = file->SeqRow(unknown)->SampleName();
    const QString standardName = file->SeqRow(standard)->SampleName();
    EXPECT_EQ(GridText(*view, "Caffeine", kResultsUnknown, unknownName, kColCalculatedAmount), "NA");
    EXPECT_EQ(GridText(*view, "Theobromine", kResultsStandard, standardName, kColPercentDiff), "Undefined");
    // The other cells of the rows stay as they were.
    EXPECT_EQ(GridText(*view, "Theobromine", kResultsStandard, standardName, kColCalculatedAmount),
              QString::number(pStandard->CalculatedAmount(), 'f', 3));

    EXPECT_EQ(LongSummaryCell("Caffeine", unknown, "Calculated Amount"), "");
    EXPECT_EQ(ShortSummaryCell("Caffeine", unknown), "");
    EXPECT_EQ(LongSummaryCell("Theobromine", standard, "% Diff"), "");
    EXPECT_EQ(LongSummaryCell("Theobromine", standard, "Calculated Amount"),
              QString::number(pStandard->CalculatedAmount(), 'f', 3));
    const QString report = Tool("pdftotext", {"-layout", Path("printed/printed_1.pdf"), "-"});
    ASSERT_TRUE(report.contains(RawName(unknown)));
    EXPECT_FALSE(report.contains(QString::number(amount, 'f', 3))) << report.toStdString();
}

}  // namespace
