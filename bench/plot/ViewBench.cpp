// The chromatogram view on the demo batch, offscreen, each step with its redraw:
//   BM_ViewSampleSelected  OnUpdate of "sample selected" (0x10);
//   BM_ViewResultsChanged  OnUpdate of "results changed" (0x800);
//   BM_ViewZoomCommand     Zoom In X and Zoom Out X in turn, as the commands run them.
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "tests/support/DemoDocument.h"
#include "views/TalloChroSpecView.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// When the demo batch fails to load, the constructor returns early with view still null and the
// reason in error. Callers therefore test view before any other use.
struct ViewScene {
    QTemporaryDir dir;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CTalloChroSpecView> view;
    QString error;

    ViewScene()
    {
        platform::SetProfileRoot(dir.path());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        if (!testsupport::LoadDemoBatch(*doc, dir.filePath(QStringLiteral("demo")), &error))
            return;
        // The component is chosen before the view exists, so the view is built on a document that
        // already has its current component.
        doc->ChooseListComponent(QStringLiteral("Caffeine"), nullptr);
        view = std::make_unique<CTalloChroSpecView>(doc.get());
        view->resize(1100, 600);
        view->show();
        QApplication::processEvents();
    }
    // The view goes before the document it was built on, and the profile root is cleared while dir
    // still exists, because the folder is removed when dir is destroyed after this body.
    ~ViewScene()
    {
        view.reset();
        doc.reset();
        platform::SetProfileRoot(QString());
    }
    // The view painted now, heading and plot.
    void Redraw()
    {
        view->DisplaySet()->Draw();
        // repaint() paints at once. update() would merely queue the paint, and the timed loops
        // never process events, so the painting would go unmeasured.
        view->repaint();
    }
};

void RunHint(benchmark::State& state, long hint)
{
    ViewScene s;
    if (!s.view) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        s.view->OnUpdate(nullptr, hint, nullptr);
        s.Redraw();
    }
    state.counters["points"] = s.view->DisplaySet()->GetCurrentDisplayTrace(0)
                                   ? s.view->DisplaySet()->GetCurrentDisplayTrace(0)->NumPoints()
                                   : 0;
}

void BM_ViewSampleSelected(benchmark::State& state) { RunHint(state, kHintSampleSelected); }
void BM_ViewResultsChanged(benchmark::State& state) { RunHint(state, kHintResultsChanged); }

void BM_ViewZoomCommand(benchmark::State& state)
{
    ViewScene s;
    if (!s.view) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // Even steps zoom in and odd steps zoom out, so the range does not keep shrinking as
        // iterations add up.
        s.view->OnCommand(i++ % 2 ? ID_ZOOM_OUT_X : ID_ZOOM_IN_X);
        s.Redraw();
    }
}

}  // namespace

// Registration runs during static initialization, so main in bench/plot/main.cpp runs these
// without naming them.
BENCHMARK(BM_ViewSampleSelected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewResultsChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewZoomCommand)->Unit(benchmark::kMillisecond);
