// What an analyst does with a large batch once it is open, in the main window on the
// offscreen platform with the audit trail written to the bench session's store:
//   outputs: the peak integration report printed as PDF (time, pages, memory), the short
//   and long spreadsheet summaries, and the sample and summary reports of every sample
//   of the current bracket with their data sample list;
//   moving about: a component chosen in the component list (results grid, calibration
//   curve and chromatogram follow), a click on a results-grid row (the chromatogram of
//   that sample drawn), each timed from the gesture to the repainted window;
//   actions that reach every sample: a baseline drawn with the mouse on a standard's
//   peak (the curve fitted again and every unknown quantitated again, with its records),
//   a calibration point excluded, a peak marked not found, one setting applied to all
//   samples, each followed by File Save;
//   the audit trail window opened on the records these wrote.

#include "bench/session/BenchSession.h"
#include "bench/scale/Scale.h"

#include "bench/GridClicks.h"
#include "app/MainFrame.h"
#include "app/StaticSplitters.h"
#include "app/core/MerovanApp.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "document/ProcessingEngine.h"
#include "platform/PromptService.h"
#include "reports/ReportThreads.h"
#include "resources/CommandIds.h"
#include "resources/ShippedTemplates.h"
#include "suite/ambrel/gui/TrailWindow.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/morlen/ReportDocument.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "views/TalloChroSpecView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace scale {

namespace {

// Each printed copy as a PDF in the folder.
class PdfTarget : public morlen::CPrintTarget {
public:
    explicit PdfTarget(QString folder) : m_folder(std::move(folder)) {}
    bool Print(const CReportDocument& doc, const QVariantMap&, QString* error) override {
        const int n = ++m_n;
        return morlen::WriteReportPdf(doc, QStringLiteral("%1/printed_%2.pdf").arg(m_folder).arg(n), error);
    }
    std::atomic<int> m_n{0};
    QString m_folder;
};

// Answers as the program's defaults do (OK, Yes), the page setup with OK, every other
// dialog with Cancel; each question is kept to be printed.
class BenchPrompts : public platform::PromptService {
public:
    int MessageBox(const QString& text, const QString&, unsigned flags) override {
        m_asked << text.left(120);
        const unsigned buttons = flags & platform::kMB_BUTTONMASK;
        return buttons == platform::kMB_YESNO || buttons == platform::kMB_YESNOCANCEL ? platform::IDYES : platform::IDOK;
    }
    int RunDialog(platform::DialogRequest& request) override {
        m_asked << QStringLiteral("dialog ") + request.id;
        return request.id == u"PageSetup" ? platform::IDOK : platform::IDCANCEL;
    }
    QStringList m_asked;
};

// The pages of the PDF files in a folder (pdfinfo), -1 where it cannot tell.
int Pages(const QString& folder, const QString& filter) {
    int pages = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList({filter}, QDir::Files)) {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {f.filePath()});
        if (!p.waitForFinished(120000))
            return -1;
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const qsizetype at = out.indexOf(QStringLiteral("Pages:"));
        if (at < 0)
            return -1;
        pages += out.mid(at + 6).section(u'\n', 0, 0).trimmed().toInt();
    }
    return pages;
}

double FolderMB(const QString& folder, const QStringList& filters, int* count) {
    double bytes = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(filters, QDir::Files);
    for (const QFileInfo& f : files)
        bytes += double(f.size());
    *count = int(files.size());
    return bytes / 1e6;
}

struct Window {
    CMerovanDoc* doc = nullptr;
    std::unique_ptr<CMainFrame> frame;
    CResultsView* results = nullptr;
    CTalloChroSpecView* chro = nullptr;

    void Paint() {
        QApplication::processEvents();
        QApplication::processEvents();
        frame->repaint();
    }
    // A click on the results-grid row that shows the sample.
    bool ClickRowOf(int nSeqRow) { return benchsupport::ClickGridRowOf(results, doc, nSeqRow); }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(p), QPointF(chro->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(chro, &event);
    }
    // A baseline drawn in add-peak mode from (t1, share x signal) to (t2, share x signal),
    // the times and signals converted to pixels by the plot.
    void DrawBaseline(double t1, double t2, double share) {
        const CcursorRegion region(chro->DisplaySet());
        CpeaksTrace* trace = chro->DisplaySet()->GetCurrentDisplayTrace(0);
        auto at = [&](double t) {
            return QPointF(region.XAtValue(t), region.YAtValue(share * trace->FindPeak(t)->intensity)).toPoint();
        };
        const QPoint a = at(t1), b = at(t2);
        chro->OnCommand(ID_ADD_PEAK_MODE);
        Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 8; ++i)
            Mouse(QEvent::MouseMove, a + (b - a) * i / 8, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    }
};

// Times a gesture to the repainted window (ms).
template <class Gesture>
double Timed(Window& w, Gesture&& gesture) {
    const auto t0 = std::chrono::steady_clock::now();
    gesture();
    w.Paint();
    return Seconds(t0) * 1000.0;
}

bool Save(CMerovanDoc& doc, const char* label) {
    doc.SetModifiedFlag(true);
    const auto t0 = std::chrono::steady_clock::now();
    doc.OnFileSave();
    if (doc.IsModified()) {
        std::fprintf(stderr, "bench_scale: the save after %s failed\n", label);
        return false;
    }
    const QByteArray what = QStringLiteral("  File Save after it").toUtf8();
    Figure(what.constData(), Seconds(t0), "s");
    return true;
}

// The report job of the generator with one of its sections; the job's own thread, this
// thread handling events until it ends.
double RunGenerator(CMerovanDoc& doc, int section) {
    auto* job = new COstrelReportThread(*doc.GetTalloFile(), 0);
    if (!job->m_bConstructed) {
        delete job;
        return -1;
    }
    job->m_hAbortEvent = doc.GetAbortEvent();
    job->m_bComponentReport = section == 0;
    job->m_bShortExcelSummary = section == 1;
    job->m_bFullExcelSummary = section == 2;
    const auto t0 = std::chrono::steady_clock::now();
    if (!job->StartThread())
        return -1;
    if (!QTest::qWaitFor([] { return RunningReportJobs() == 0; }, 3600000) || !WaitForReportJobs(600000))
        return -1;
    return Seconds(t0);
}

}  // namespace

int ReviewStage(const QString& sequence)
{
    QTemporaryDir dir;
    if (!StartScaleSession(dir.path()))
        return 1;
    BenchPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    // The report jobs' temporary files in a folder of the bench's own.
    qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toLocal8Bit());
    QDir().mkpath(dir.filePath(QStringLiteral("tmp")));

    CBemrinEngine engine;
    auto doc = std::make_unique<CMerovanDoc>(&theApp);
    theApp.SetDocument(doc.get());
    doc->OnNewDocument();
    doc->SetEngine(&engine);
    auto t0 = std::chrono::steady_clock::now();
    if (!OpenBatch(*doc, sequence))
        return 1;
    CKVRFile* kvr = doc->GetKVRFile();
    std::printf("review: %d brackets, %d samples in the current bracket x %d components\n", kvr->NumBrackets(),
                doc->GetTalloFile()->NumSeqRows(), doc->GetTalloFile()->NumComponents());
    Figure("open the sequence", Seconds(t0), "s");
    // Saved as a document beside the bench's session, so that every File Save below
    // writes the whole batch.
    doc->SetPathName(dir.filePath(QStringLiteral("Scale.KVR")));
    doc->m_nSource = 3;
    if (!Save(*doc, "the open"))
        return 1;

    Window w;
    w.doc = doc.get();
    doc->m_nViewAllSamples = 1;
    w.frame = std::make_unique<CMainFrame>(doc.get());
    w.frame->resize(1600, 1000);
    w.frame->show();
    if (!QTest::qWaitForWindowExposed(w.frame.get())) {
        std::fprintf(stderr, "bench_scale: the main window was not shown\n");
        return 1;
    }
    t0 = std::chrono::steady_clock::now();
    w.frame->OnBuildViews();
    w.Paint();
    Figure("main window built and painted", Seconds(t0), "s");
    w.results = dynamic_cast<CResultsView*>(w.frame->Splitters()->FindView(QStringLiteral("CResultsView")));
    w.chro = dynamic_cast<CTalloChroSpecView*>(w.frame->Splitters()->FindView(QStringLiteral("CTalloChroSpecView")));
    if (!w.results || !w.chro) {
        std::fprintf(stderr, "bench_scale: the main window has no results or chromatogram pane\n");
        return 1;
    }
    w.results->SwitchTab(0);
    w.Paint();

    // Moving about.
    CTalloFile* file = doc->GetTalloFile();
    {
        double slowest = 0, sum = 0;
        const int n = 8;
        for (int i = 0; i < n; ++i) {
            const QString name = file->GetComponentAt((i * 41) % file->NumComponents())->Name();
            const double ms = Timed(w, [&] { doc->ChooseListComponent(name, nullptr); });
            if (doc->GetCurrentComponentName() != name) {
                std::fprintf(stderr, "bench_scale: %s was not made current\n", qPrintable(name));
                return 1;
            }
            slowest = std::max(slowest, ms);
            sum += ms;
        }
        Figure("component chosen: grid, curve, chromatogram drawn (mean)", sum / n, "ms");
        Figure("  slowest", slowest, "ms");
    }
    int standardRow = -1, unknownRow = -1;
    for (int r = 0; r < file->NumSeqRows(); ++r) {
        const int type = file->SeqRow(r)->SampleType();
        if (standardRow < 0 && IsStandardSampleType(type))
            standardRow = r;
        if (type == kSampleUnknown)
            unknownRow = r;
    }
    {
        double slowest = 0, sum = 0;
        const int n = 8;
        for (int i = 0; i < n; ++i) {
            const int row = (i * 97 + 5) % file->NumSeqRows();
            bool ok = true;
            const double ms = Timed(w, [&] { ok = w.ClickRowOf(row); });
            if (!ok) {
                std::fprintf(stderr, "bench_scale: a click did not make row %d current\n", row);
                return 1;
            }
            slowest = std::max(slowest, ms);
            sum += ms;
        }
        Figure("sample clicked in the grid: chromatogram drawn (mean)", sum / n, "ms");
        Figure("  slowest", slowest, "ms");
    }

    // Actions that reach every sample.
    if (standardRow >= 0) {
        if (!w.ClickRowOf(standardRow)) {
            std::fprintf(stderr, "bench_scale: the standard could not be made current\n");
            return 1;
        }
        w.Paint();
        const CPeak* peak = doc->GetCurrentPeak();
        if (!peak) {
            std::fprintf(stderr, "bench_scale: the standard has no peak\n");
            return 1;
        }
        const double t1 = peak->ApexRT() - 0.6 * (peak->ApexRT() - peak->LeftRT());
        const double t2 = peak->ApexRT() + 0.6 * (peak->RightRT() - peak->ApexRT());
        const double ms = Timed(w, [&] { w.DrawBaseline(t1, t2, 0.3); });
        Figure("manual integration of a standard (refit, requantitate)", ms, "ms");
        if (!Save(*doc, "the manual integration"))
            return 1;
        // The standard's point excluded from the curve, then included again.
        const CTalloResultsRow* r = doc->GetCurrentComponent()->GetTalloResultsRow(standardRow);
        const double amount = r->SpecifiedAmount(), response = r->ResponseRatio();
        const double ex = Timed(w, [&] { doc->ToggleReplicateExclusion(amount, response, nullptr, standardRow); });
        Figure("calibration point excluded", ex, "ms");
        if (!Save(*doc, "the exclusion"))
            return 1;
    } else {
        std::printf("  (no standard in the current bracket: no manual integration of a standard, no exclusion)\n");
    }
    if (unknownRow >= 0 && w.ClickRowOf(unknownRow)) {
        w.Paint();
        const double ms = Timed(w, [&] { w.chro->OnCommand(ID_SET_PEAK_NOT_FOUND); });
        Figure("peak marked not found", ms, "ms");
        if (!Save(*doc, "the peak not found"))
            return 1;
    }
    {
        CComponentIO settings = doc->GetCurrentComponent()->MethodSettings();
        settings.RTWindow(settings.RTWindow() * 0.9);
        const double ms = Timed(w, [&] { doc->ApplyComponentSettings(&settings); });
        Figure("one component's settings applied to all samples", ms, "ms");
        if (!Save(*doc, "the apply to all"))
            return 1;
    }

    // Outputs of the whole batch.
    {
        PdfTarget printer(dir.filePath(QStringLiteral("printed")));
        QDir().mkpath(printer.m_folder);
        morlen::SetPrintTarget(&printer);
        static const char* const names[] = {"peak integration report, printed as PDF", "short spreadsheet summary",
                                            "long spreadsheet summary"};
        for (int section = 0; section < 3; ++section) {
            const double s = RunGenerator(*doc, section);
            if (s < 0) {
                std::fprintf(stderr, "bench_scale: the report job did not run to its end\n");
                return 1;
            }
            Figure(names[section], s, "s");
            if (section == 0) {
                int n = 0;
                Figure("  pages", Pages(printer.m_folder, QStringLiteral("*.pdf")), "");
                Figure("  PDF size", FolderMB(printer.m_folder, {QStringLiteral("*.pdf")}, &n), "MB");
                Figure("  peak memory of the process", PeakResidentMB(), "MB");
            }
        }
        morlen::SetPrintTarget(nullptr);
        int n = 0;
        Figure("  spreadsheets' size", FolderMB(dir.path(), {QStringLiteral("*.xlsx")}, &n), "MB");
    }
    {
        CBracket* bracket = kvr->CurrentBracket();
        const QString folder = QFileInfo(sequence).path();
        WriteShippedTemplate(QStringLiteral("SampleReport.mrt"), folder);
        WriteShippedTemplate(QStringLiteral("SummaryReport.mrt"), folder);
        CProcMethod method(*bracket->ProcMethod());
        while (method.NumReports() > 0)
            method.DeleteReport(0);
        while (method.NumSummaryReports() > 0)
            method.DeleteSummaryReport(0);
        CReport report;
        report.Name(QStringLiteral("SampleReport.mrt"));
        report.SaveAs(kSaveAsPDF);
        report.Unknowns(true);
        report.Standards(true);
        method.AddReport(report);
        CSummaryReport summary;
        summary.Name(QStringLiteral("SummaryReport.mrt"));
        summary.SaveAs(kSaveAsPDF);
        method.AddSummaryReport(summary);
        bracket->ProcMethod(&method);
        bracket->RemoveAllSelectedSamples();
        for (int r = 0; r < bracket->GetTalloFile()->NumSeqRows(); ++r)
            bracket->AppendSelectedSample(r);
        auto* job = new CMerovanReportThread(*bracket);
        job->m_bSampleReports = true;
        job->m_bSummaryReports = true;
        job->m_hAbortEvent = doc->GetAbortEvent();
        t0 = std::chrono::steady_clock::now();
        if (!job->StartThread() || !QTest::qWaitFor([] { return RunningReportJobs() == 0; }, 3600000)
            || !WaitForReportJobs(600000)) {
            std::fprintf(stderr, "bench_scale: the sample report job did not run to its end\n");
            return 1;
        }
        const double s = Seconds(t0);
        int n = 0;
        const double mb = FolderMB(QFileInfo(sequence).path(), {QStringLiteral("*SampleReport.pdf")}, &n);
        const QByteArray label = QStringLiteral("sample reports of %1 samples + summary, PDF").arg(bracket->NumSelectedSamples()).toUtf8();
        Figure(label.constData(), s, "s");
        Figure("  sample report files", n, "");
        Figure("  their pages", Pages(QFileInfo(sequence).path(), QStringLiteral("*SampleReport.pdf")), "");
        Figure("  their size", mb, "MB");
        Figure("  peak memory of the process", PeakResidentMB(), "MB");
    }

    // The audit trail window on the records written.
    {
        const AmbrelTrailPlace place = theApp.GetComplianceSession().GetTrailPlace();
        t0 = std::chrono::steady_clock::now();
        ambrel::CTrailWindow window(place, theApp.GetDataSetName(), QStringLiteral("Jane Doe (jdoe)"));
        window.resize(1400, 900);
        window.show();
        QApplication::processEvents();
        window.repaint();
        const double s = Seconds(t0);
        if (!window.IsRead()) {
            std::fprintf(stderr, "bench_scale: the audit trail window read no records\n");
            return 1;
        }
        Figure("audit trail window opened and painted", s, "s");
        Figure("  records shown", window.Model().rowCount(), "");
    }
    if (!prompts.m_asked.isEmpty())
        std::printf("  questions asked: %s\n", qPrintable(prompts.m_asked.join(QStringLiteral(" | "))));
    Figure("peak memory of the process", PeakResidentMB(), "MB");
    w.frame.reset();
    theApp.SetDocument(nullptr);
    doc.reset();
    benchsupport::EndBenchSession();
    return 0;
}

}  // namespace scale
