// Choosing a component in the component list on the demo batch, to the end of the
// broadcast to the other views (the views themselves are stand-ins that only count the
// hint): the current component, its editable copy, the raw file check, the current peak.
//
//   bench_frame [benchmark flags]
//
// The demo batch is written into a temporary folder first.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "support/DemoDocument.h"

namespace {

class CountingView : public CView {
public:
    void OnUpdate(CView*, long, CTalloGlobalData*) override { ++hints; }
    long hints = 0;
};

struct Demo {
    QTemporaryDir dir;
    std::unique_ptr<CMerovanDoc> doc;
    QStringList names;
    CountingView views[3];
    CountingView list;
    bool ok = false;

    Demo() {
        platform::SetProfileRoot(dir.filePath("profile"));
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        QString error;
        ok = testsupport::LoadDemoBatch(*doc, dir.filePath("demo"), &error);
        if (!ok) {
            fprintf(stderr, "demo batch: %s\n", qPrintable(error));
            return;
        }
        names = doc->ComponentNamesByRT(-1);
        for (CountingView& v : views)
            doc->AddView(&v);
        doc->AddView(&list);
    }
};

Demo& TheDemo() {
    static Demo demo;
    return demo;
}

void BM_ChooseComponent(benchmark::State& state) {
    Demo& demo = TheDemo();
    if (!demo.ok || demo.names.isEmpty()) {
        state.SkipWithError("demo batch not loaded");
        return;
    }
    // With the current sample's raw file open (the list then reloads it, which keeps the
    // open file) or without one.
    if (state.range(0) == 0)
        demo.doc->LoadRawFile(QString());
    else
        demo.doc->LoadRawFile(demo.doc->GetCurrentRawFilePath());
    qsizetype i = 0;
    for (auto _ : state) {
        demo.doc->ChooseListComponent(demo.names.at(i), &demo.list);
        i = (i + 1) % demo.names.size();
    }
    state.counters["rawfile"] = demo.doc->GetRawfile() ? 1 : 0;
    state.counters["components"] = double(demo.names.size());
}
BENCHMARK(BM_ChooseComponent)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
