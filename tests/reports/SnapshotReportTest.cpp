// The snapshot commands' road: the print authorization, a generator job on the bracket in
// use, the plot drawn by the views' chromatogram drawing on the GUI thread, the printed
// page with the plot; the calibration snapshot, whose curve has no drawing yet, says so.
#include "ReportFixture.h"

#include <QFile>
#include <QTest>
#include <mutex>

#include "app/ReportSnapshots.h"
#include "document/ReportJobs.h"
#include "platform/System.h"
#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/morlen/ReportDocument.h"

namespace {


class SnapshotReports : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        target = std::make_unique<PdfPrintTarget>(QString(), Path("printed.pdf"));
        morlen::SetPrintTarget(target.get());
        RegisterReportJobStarter();
        RegisterReportSnapshotRenderer();
    }
    void TearDown() override {
        ReportFixture::TearDown();
        SetSnapshotRenderer(nullptr);
        SetReportJobStarter(nullptr);
        morlen::SetPrintTarget(nullptr);
    }
    // Runs the GUI thread's events until the jobs end (the plot is drawn there).
    void WaitWithEvents() {
        ASSERT_TRUE(QTest::qWaitFor([] { return RunningReportJobs() == 0; }, 120000));
        ASSERT_TRUE(WaitForReportJobs(60000));
    }
    std::unique_ptr<PdfPrintTarget> target;
};

TEST_F(SnapshotReports, PeakSnapshotPrintsThePlotOfTheCurrentComponent) {
    const QString component = doc->GetCurrentComponentName();
    ASSERT_FALSE(component.isEmpty());
    doc->SetCurrentSampleIndex(10);
    prompts.ExpectDialog("PageSetup", platform::IDOK);
    ASSERT_TRUE(doc->OnSnapshotReport(CMerovanDoc::kSnapshotPeak));
    WaitWithEvents();
    ASSERT_EQ(target->Count(), 1);
    const platform::ProcessResult text = platform::RunProcess("pdftotext", {Path("printed.pdf"), "-"}, 60000, QString(), true);
    EXPECT_TRUE(QString::fromUtf8(text.output).contains("Peak: " + component)) << text.output.toStdString();
    EXPECT_TRUE(QString::fromUtf8(text.output).contains(RawName(10)));
    const platform::ProcessResult images = platform::RunProcess("pdfimages", {"-list", Path("printed.pdf")}, 60000, QString(), true);
    EXPECT_GE(QString::fromUtf8(images.output).split('\n', Qt::SkipEmptyParts).size(), 3) << images.output.toStdString();
    if (qEnvironmentVariableIsSet("MEROVAN_REPORT_PAGES"))
        platform::RunProcess("pdftoppm", {"-r", "60", "-png", Path("printed.pdf"),
                                          qEnvironmentVariable("MEROVAN_REPORT_PAGES") + "/snapshot"});
}

TEST_F(SnapshotReports, CalibrationSnapshotWithoutACurveDrawingSaysThePlotFailed) {
    prompts.ExpectDialog("PageSetup", platform::IDOK);
    prompts.ExpectMessage(platform::IDOK, "Failed to plot the calibration curve at QC's report.");
    ASSERT_TRUE(doc->OnSnapshotReport(CMerovanDoc::kSnapshotCalibration));
    WaitWithEvents();
    EXPECT_EQ(target->Count(), 0);
}

class ForbiddenSnapshot : public SnapshotReports {
protected:
    QList<QPair<unsigned, QString>> ExtraRights() const override { return {{10780, "forbidden"}}; }
};

TEST_F(ForbiddenSnapshot, GoesThroughThePrintAuthorization) {
    prompts.ExpectMessage(platform::IDOK, "This operation is not allowed.");
    EXPECT_FALSE(doc->OnSnapshotReport(CMerovanDoc::kSnapshotPeak));
    EXPECT_EQ(RunningReportJobs(), 0);
}

} // namespace
