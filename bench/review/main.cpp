// The review road in the main window, offscreen, on a batch of 96 samples x 20
// components (3,000-scan mzML files, each decoded once and then held by the raw data
// cache), with the audit trail written to a database of its own:
//   BM_ReviewRowClick          a click on a results-grid row (a standard and an unknown
//                              in turn): its sample becomes current and the chromatogram,
//                              calibration curve and other panes follow;
//   BM_ReviewBaselineStandard  a baseline drawn with the mouse on a standard that both
//                              brackets hold: the manual peak in both brackets, each
//                              recalibrated and re-quantitated, the audit records written;
//   BM_ReviewBaselineUnknown   the same on an unknown of one bracket.
// Every step ends with the main window repainted. The counters split an iteration into
// the gesture itself (the document's work and the views' updates on its hints,
// "update_ms") and the painting after it (the plots' queued redrawing and the repaint
// of the whole window, "paint_ms"). Target: under 100 ms.
//
//   bench_review [--batch=FOLDER] [benchmark flags]
//
// The batch is written into FOLDER (default /tmp/merovan-review-batch-2) when it is not
// there yet.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include "ReviewBatch.h"
#include "bench/GridClicks.h"
#include "app/MainFrame.h"
#include "app/StaticSplitters.h"
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "support/DemoDocument.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "views/TalloChroSpecView.h"

namespace {

QString g_batchFolder = QStringLiteral("/tmp/merovan-review-batch-2");
const QString kComponent = QStringLiteral("C07");

struct Review;
Review* s_pReview = nullptr;

struct Review {
    QTemporaryDir dir;
    platform::ScriptedPrompts prompts;
    std::unique_ptr<platform::ScopedPrompts> scope;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    CResultsView* results = nullptr;
    CTalloChroSpecView* chro = nullptr;
    int standardRow = -1;  // of bracket 0, held by bracket 1 too
    int unknownRow = -1;   // of bracket 0 only
    QString error;

    Review() {
        platform::SetProfileRoot(dir.filePath(QStringLiteral("profile")));
        const QString ini = dir.filePath(QStringLiteral("merovan.ini"));
        testhooks::SetTestSystemProfile(ini);
        testhooks::SystemProfileValues values;
        values.auditDatabase = dir.filePath(QStringLiteral("audit.db"));
        if (!testhooks::WriteSystemProfile(ini, values)) {
            error = QStringLiteral("cannot write the system profile");
            return;
        }
        theApp.m_strComputerName = QStringLiteral("LAB-PC");
        theApp.m_strUserName = QStringLiteral("anna");
        theApp.m_strFullName = QStringLiteral("Anna Berg");
        theApp.m_strAppTitle = QStringLiteral("Merovan");
        if (theApp.m_complianceSession.Init() != 0
            || theApp.m_complianceSession.RegisterAppSession(QStringLiteral("LAB-PC"), QStringLiteral("anna"),
                                                             QStringLiteral("Anna Berg"), QStringLiteral("Merovan"),
                                                             "NA", "NA", "NA", "NA", "Device Name")
                   != 0) {
            error = QStringLiteral("the audit session did not start");
            return;
        }
        scope = std::make_unique<platform::ScopedPrompts>(prompts);
        if (!reviewbench::EnsureReviewBatch(g_batchFolder, &error))
            return;
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        if (!testsupport::LoadBatch(*doc, reviewbench::SequencePath(g_batchFolder),
                                    reviewbench::MethodPath(g_batchFolder), &error))
            return;
        // As the loader leaves them: every bracket's rows and results in their order.
        CKVRFile* kvr = doc->GetKVRFile();
        for (int b = kvr->NumBrackets() - 1; b >= 0; --b) {
            doc->SelectBracket(b);
            doc->SortSampleList(true, true);
        }
        CTalloFile& file = *doc->GetTalloFile();
        for (int r = 0; r < file.NumSeqRows(); ++r) {
            const bool shared = kvr->OccursInMultipleBrackets(kvr->GetSampleListNum(r, 0));
            const int type = file.SeqRow(r)->SampleType();
            if (standardRow < 0 && shared && IsStandardSampleType(type))
                standardRow = r;
            if (unknownRow < 0 && !shared && type == kSampleUnknown)
                unknownRow = r;
            // The raw data decoded once: the cache holds it from now on.
            CRawfile raw(QDir(g_batchFolder).filePath(file.SeqRow(r)->RawFile() + QStringLiteral(".mzML")));
        }
        if (standardRow < 0 || unknownRow < 0) {
            error = QStringLiteral("the batch has no shared standard or no unknown of one bracket");
            return;
        }
        doc->m_nViewAllSamples = 1;
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->resize(1600, 1000);
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get())) {
            error = QStringLiteral("the main window was not shown");
            return;
        }
        frame->OnBuildViews();
        Settle();
        results = dynamic_cast<CResultsView*>(frame->Splitters()->FindView(QStringLiteral("CResultsView")));
        chro = dynamic_cast<CTalloChroSpecView*>(frame->Splitters()->FindView(QStringLiteral("CTalloChroSpecView")));
        if (!results || !chro) {
            error = QStringLiteral("the main window has no results or chromatogram pane");
            return;
        }
        // A target chosen in the component list; the tab of every sample, so that one
        // grid holds both rows clicked.
        doc->ChooseListComponent(kComponent, nullptr);
        results->SwitchTab(0);
        Paint();
        if (doc->GetCurrentComponentName() != kComponent)
            error = QStringLiteral("the component list did not make %1 current").arg(kComponent);
    }
    ~Review() {
        frame.reset();
        doc.reset();
        scope.reset();
        (void)theApp.m_complianceSession.DiscardAllRecords();
        testhooks::SetTestSystemProfile(QString());
        platform::SetProfileRoot(QString());
    }

    // Posted work done (queued replots among it), then the whole window painted.
    void Settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    void Paint() {
        Settle();
        frame->repaint();
    }

    // A click on the grid row that shows the sample (bracket 0 in use).
    bool ClickRowOf(int nSeqRow) { return benchsupport::ClickGridRowOf(results, doc.get(), nSeqRow); }

    // A baseline drawn in add-peak mode from (t1, share1 x signal) to (t2, share2 x
    // signal), pressed, moved in eight steps and released with the left button.
    void DrawBaseline(double t1, double share1, double t2, double share2) {
        const CcursorRegion region(chro->DisplaySet());
        CpeaksTrace* trace = chro->DisplaySet()->GetCurrentDisplayTrace(0);
        auto at = [&](double t, double share) {
            return QPointF(region.XAtValue(t), region.YAtValue(share * trace->FindPeak(t)->intensity)).toPoint();
        };
        const QPoint a = at(t1, share1), b = at(t2, share2);
        chro->OnCommand(ID_ADD_PEAK_MODE);
        Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 8; ++i)
            Mouse(QEvent::MouseMove, a + (b - a) * i / 8, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(p), QPointF(chro->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(chro, &event);
    }
    // The result row of the current component for a sample row of bracket b.
    const CTalloResultsRow* Row(int b, int nSeqRow) const {
        CKVRFile* kvr = doc->GetKVRFile();
        const int r = b == 0 ? nSeqRow : kvr->GetSeqRowGivenSampleListNum(kvr->GetSampleListNum(nSeqRow, 0), b);
        CTalloComponent* c = kvr->Bracket(b)->GetTalloFile()->GetComponent(kComponent);
        return c && r >= 0 ? c->GetTalloResultsRow(r) : nullptr;
    }
};

Review* TheReview(benchmark::State& state) {
    if (!s_pReview)
        s_pReview = new Review;
    if (!s_pReview->error.isEmpty()) {
        state.SkipWithError(s_pReview->error.toUtf8().constData());
        return nullptr;
    }
    return s_pReview;
}

// Times one step: the gesture, then the repaint.
template <class Gesture>
void Step(Review& r, Gesture&& gesture, double& updateMs, double& paintMs) {
    QElapsedTimer timer;
    timer.start();
    gesture();
    const qint64 afterGesture = timer.nsecsElapsed();
    r.Paint();
    updateMs += double(afterGesture) / 1e6;
    paintMs += double(timer.nsecsElapsed() - afterGesture) / 1e6;
}

void Report(benchmark::State& state, double updateMs, double paintMs) {
    state.counters["update_ms"] = benchmark::Counter(updateMs, benchmark::Counter::kAvgIterations);
    state.counters["paint_ms"] = benchmark::Counter(paintMs, benchmark::Counter::kAvgIterations);
}

void BM_ReviewRowClick(benchmark::State& state) {
    Review* r = TheReview(state);
    if (!r)
        return;
    double updateMs = 0, paintMs = 0;
    int i = 0;
    bool ok = true;
    for (auto _ : state) {
        const int row = i++ % 2 ? r->unknownRow : r->standardRow;
        Step(*r, [&] { ok = r->ClickRowOf(row) && ok; }, updateMs, paintMs);
    }
    // The chromatogram followed: its heading names the last sample clicked.
    const QString raw = r->doc->GetCurrentSeqRow() ? r->doc->GetCurrentSeqRow()->RawFile() : QString();
    if (r->chro->Heading().Pieces().empty() || raw.isEmpty()
        || !r->chro->Heading().Pieces()[0].text.contains(raw))
        ok = false;
    if (!ok)
        state.SkipWithError("a click did not make its sample current in every pane");
    Report(state, updateMs, paintMs);
}
BENCHMARK(BM_ReviewRowClick)->Unit(benchmark::kMillisecond);

void RunBaseline(benchmark::State& state, bool bStandard) {
    Review* r = TheReview(state);
    if (!r)
        return;
    const int row = bStandard ? r->standardRow : r->unknownRow;
    if (!r->ClickRowOf(row)) {
        state.SkipWithError("the sample could not be made current");
        return;
    }
    r->Paint();
    const CPeak* peak = r->doc->GetCurrentPeak();
    if (!peak) {
        state.SkipWithError("the sample has no peak");
        return;
    }
    const double t1 = peak->ApexRT() - 0.6 * (peak->ApexRT() - peak->LeftRT());
    const double t2 = peak->ApexRT() + 0.6 * (peak->RightRT() - peak->ApexRT());
    double updateMs = 0, paintMs = 0;
    int i = 0;
    for (auto _ : state) {
        // Two baselines in turn, so that every step changes the peak.
        const double share = i++ % 2 ? 0.35 : 0.3;
        Step(*r, [&] { r->DrawBaseline(t1, share, t2, share + 0.1); }, updateMs, paintMs);
    }
    Report(state, updateMs, paintMs);
    int manual = 0;
    for (int b = 0; b < (bStandard ? 2 : 1); ++b)
        if (const CTalloResultsRow* result = r->Row(b, row); result && result->PeakType() == kPeakTypeManual)
            ++manual;
    state.counters["manual_rows"] = manual;
    if (manual != (bStandard ? 2 : 1))
        state.SkipWithError("the drawn baseline did not reach every bracket holding the sample");
    if (!r->prompts.Failures().isEmpty())
        state.SkipWithError(r->prompts.Failures().join(u'\n').toUtf8().constData());
}

void BM_ReviewBaselineStandard(benchmark::State& state) { RunBaseline(state, true); }
void BM_ReviewBaselineUnknown(benchmark::State& state) { RunBaseline(state, false); }
BENCHMARK(BM_ReviewBaselineStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewBaselineUnknown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Our own flag first; the rest goes to the benchmark library.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--batch=", 8) == 0)
            g_batchFolder = QString::fromLocal8Bit(argv[i] + 8);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete s_pReview;
    return 0;
}
