// The snapshot commands' road: the views' commands, the print authorization, a generator
// job on the bracket in use, the plots drawn by the views' drawings on the GUI thread
// (chromatogram, calibration curve), the printed pages with the plots.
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
#include "resources/CommandIds.h"
#include "views/CaliCurveView.h"
#include "views/ResultsView.h"
#include "views/TalloChroSpecView.h"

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

// The calibration snapshot prints the curve as the calibration pane draws it; the peak
// and calibration snapshot carries the chromatogram and the curve.
TEST_F(SnapshotReports, CalibrationSnapshotsPrintTheCurve) {
    struct Case {
        const char* name;
        int kind;
        const char* title;
        int images;
    } cases[] = {
        {"calibration", CMerovanDoc::kSnapshotCalibration, "Calibration: ", 1},
        {"peakcal", CMerovanDoc::kSnapshotPeakAndCalibration, "Peak and Calibration: ", 2},
    };
    // A target with a fitted curve (the demo's internal standard has none).
    doc->ChooseListComponent(QStringLiteral("Caffeine"), nullptr);
    const QString component = doc->GetCurrentComponentName();
    ASSERT_EQ(component, "Caffeine");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = Path(QStringLiteral("%1.pdf").arg(c.name));
        PdfPrintTarget printed(QString(), pdf);
        morlen::SetPrintTarget(&printed);
        doc->SetCurrentSampleIndex(10);
        prompts.ExpectDialog("PageSetup", platform::IDOK);
        ASSERT_TRUE(doc->OnSnapshotReport(c.kind));
        WaitWithEvents();
        morlen::SetPrintTarget(target.get());
        ASSERT_EQ(printed.Count(), 1);
        const QString text =
            QString::fromUtf8(platform::RunProcess("pdftotext", {pdf, "-"}, 60000, QString(), true).output);
        EXPECT_TRUE(text.contains(c.title + component)) << text.toStdString();
        EXPECT_TRUE(text.contains("Calibration curve of " + component)) << text.toStdString();
        // pdfimages: two heading lines, then a line per image (soft masks are listed as "smask").
        const QStringList lines =
            QString::fromUtf8(platform::RunProcess("pdfimages", {"-list", pdf}, 60000, QString(), true).output)
                .split('\n', Qt::SkipEmptyParts);
        int images = 0;
        for (const QString& line : lines.mid(2))
            images += line.simplified().section(' ', 2, 2) == "image";
        EXPECT_EQ(images, c.images) << lines.join('\n').toStdString();
        if (qEnvironmentVariableIsSet("MEROVAN_REPORT_PAGES"))
            platform::RunProcess("pdftoppm", {"-r", "60", "-png", pdf, qEnvironmentVariable("MEROVAN_REPORT_PAGES") + "/" + c.name});
    }
}

// Records the generator jobs the commands start, without running them.
class RecordingStarter : public CReportJobStarter {
public:
    bool StartGeneratorJob(const CTalloFile& file, int nSignatureLineFlag, const CGeneratorJobFlags& f) override {
        files << file.FileName();
        signatureFlags << nSignatureLineFlag;
        flags.push_back(f);
        return true;
    }
    bool StartSampleJob(const CBracket&, bool, bool) override { return false; }
    QStringList files;
    QList<int> signatureFlags;
    std::vector<CGeneratorJobFlags> flags;
};

// The views' snapshot commands: 10592, the peak and calibration snapshot, in the results
// grid, the chromatogram and the calibration curve; 10611 the peak in the chromatogram
// and the curve in the calibration view; the results grid has no 10611. Each starts one
// job on the bracket in use with signature-line flag 0, which is to write "Print all
// views" once it has its printer.
TEST_F(SnapshotReports, TheViewsCommandsStartTheirSnapshots) {
    RecordingStarter starter;
    SetReportJobStarter(&starter);
    std::unique_ptr<CResultsView> results(static_cast<CResultsView*>(CResultsView::CreateObject(doc.get(), nullptr)));
    CTalloChroSpecView chro(doc.get());
    CCaliCurveView curve(doc.get());
    enum Kind { kNone, kPeakAndCalibration, kCalibration, kPeak };
    struct Case {
        const char* name;
        platform::CommandTarget* view;
        unsigned command;
        Kind kind;
    } cases[] = {
        {"results 10592", results.get(), ID_PEAK_AND_CALIBRATION_REPORT, kPeakAndCalibration},
        {"results 10611", results.get(), ID_SNAPSHOT_REPORT, kNone},
        {"chromatogram 10592", &chro, ID_PEAK_AND_CALIBRATION_REPORT, kPeakAndCalibration},
        {"chromatogram 10611", &chro, ID_SNAPSHOT_REPORT, kPeak},
        {"calibration 10592", &curve, ID_PEAK_AND_CALIBRATION_REPORT, kPeakAndCalibration},
        {"calibration 10611", &curve, ID_SNAPSHOT_REPORT, kCalibration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        starter.flags.clear();
        starter.files.clear();
        starter.signatureFlags.clear();
        const int events = Count("events");
        EXPECT_EQ(c.view->OnCommand(c.command), c.kind != kNone);
        if (c.kind == kNone) {
            EXPECT_TRUE(starter.flags.empty());
            continue;
        }
        ASSERT_EQ(starter.flags.size(), 1u);
        const CGeneratorJobFlags& f = starter.flags.front();
        EXPECT_EQ(f.bPeakAndCalibrationReport, c.kind == kPeakAndCalibration);
        EXPECT_EQ(f.bCalibrationReport, c.kind == kCalibration);
        EXPECT_EQ(f.bPeakReport, c.kind == kPeak);
        EXPECT_FALSE(f.bComponentReport || f.bQCReport || f.bShortExcelSummary || f.bFullExcelSummary ||
                     f.bAuditReport || f.bCoverPage);
        EXPECT_EQ(starter.files, QStringList{doc->GetTalloFile()->FileName()});
        EXPECT_EQ(starter.signatureFlags, QList<int>{0});
        EXPECT_EQ(f.strStartedEvent, QStringLiteral("Print all views"));
        EXPECT_EQ(f.strStartedDetail, QuoteString(doc->GetTalloFile()->FileName()));
        EXPECT_EQ(Count("events"), events) << "recorded by the job, not at its start";
    }
}

// "Print all views" is recorded when the snapshot is printed, not when its Page Setup is
// cancelled (then nothing is printed).
TEST_F(SnapshotReports, PrintAllViewsIsRecordedOnlyWhenThePageSetupIsConfirmed) {
    doc->SetCurrentSampleIndex(10);
    for (const int answer : {int(platform::IDCANCEL), int(platform::IDOK)}) {
        SCOPED_TRACE(answer == platform::IDOK ? "confirmed" : "cancelled");
        const int printed = target->Count();
        prompts.ExpectDialog("PageSetup", answer);
        ASSERT_TRUE(doc->OnSnapshotReport(CMerovanDoc::kSnapshotPeak));
        WaitWithEvents();
        const bool confirmed = answer == platform::IDOK;
        EXPECT_EQ(target->Count(), printed + (confirmed ? 1 : 0));
        EXPECT_EQ(Count("events", "event = 'Print all views'"), confirmed ? 1 : 0);
    }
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
