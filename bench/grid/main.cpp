// The results pane's refills, offscreen through the real widgets:
//   BM_ComponentChange   a component change on a processed batch of 96 samples x 20
//                        components: the view's reload of every tab, per component
//                        (target: under 30 ms each)
//   BM_LargeTabRefill    a tab of 10,000 rows refilled (target: under 100 ms)
//   BM_ScrollStep        one page of that tab scrolled and repainted (target: 16 ms)
//
//   bench_grid [benchmark flags]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>

#include "SyntheticBatch.h"
#include "app/core/MerovanApp.h"
#include "bench/document/ApplyBatch.h"
#include "document/MerovanDoc.h"
#include "document/ProcessingEngine.h"
#include "platform/Profile.h"
#include "resources/Hints.h"
#include "suite/dorvex/KVRFile.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"

namespace {

// The fixtures are made on first use and freed by main before the application goes.
struct ProcessedBatch;
struct LargeTab;
ProcessedBatch* s_pBatch = nullptr;
LargeTab* s_pTab = nullptr;


// The engine benchmark's batch, detected and calibrated, in a document with its view.
struct ProcessedBatch {
    QTemporaryDir profile;
    synth::Batch batch;
    CBemrinEngine engine;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CResultsView> view;
    QList<CTalloComponent*> components;

    ProcessedBatch() {
        platform::SetProfileRoot(profile.path());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        applybench::DetectInFirstBracket(*doc, engine, batch);
        const CTalloFile& file = *doc->GetTalloFile();
        POSITION pos = file.GetStartComponentPos();
        for (int c = 0; c < file.NumComponents(); ++c)
            components << file.GetNextComponent(pos);
        doc->CalibrateAllComponents(0);
        doc->SortSampleList(true, true);
        doc->m_nViewAllSamples = 1;
        doc->m_strCurrentComponent = components.first()->Name();
        doc->SetCurrentSampleIndex(0);
        doc->SetCurrentComponent(components.first(), false);
        view.reset(static_cast<CResultsView*>(CResultsView::CreateObject(doc.get(), nullptr)));
        view->resize(1200, 500);
        view->show();
        QApplication::processEvents();
    }
};

ProcessedBatch& TheBatch() {
    if (!s_pBatch)
        s_pBatch = new ProcessedBatch;
    return *s_pBatch;
}

void BM_ComponentChange(benchmark::State& state) {
    ProcessedBatch& b = TheBatch();
    qsizetype i = 0;
    // The component list's choice: the component becomes current and every view, the
    // results view among them, reloads on the hint.
    for (auto _ : state) {
        b.doc->ChooseListComponent(b.components.at(i)->Name(), nullptr);
        i = (i + 1) % b.components.size();
    }
    state.counters["rows"] = double(b.view->Grid(0)->GetRowCount());
    state.counters["tabs"] = double(b.view->TabWnd()->GetTabCount());
}
BENCHMARK(BM_ComponentChange)->Unit(benchmark::kMillisecond);

// One component's results in 10,000 samples of every type, in a grid of its own.
struct LargeTab {
    QTemporaryDir profile;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CResultsGridTab> grid;
    CTalloComponent* component = nullptr;

    LargeTab() {
        platform::SetProfileRoot(profile.path());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        CTalloFile& file = *doc->GetTalloFile();
        CComponentIO m;
        m.ComponentName(QStringLiteral("Big"));
        for (int l = 1; l <= 8; ++l)
            m.AddCalLevel(CLevel(QStringLiteral("L%1").arg(l), l));
        m.AddQCLevel(CLevel(QStringLiteral("Q1"), 2.5));
        component = file.AddOrReplaceComponent(&m);
        static const int kTypes[] = {kSampleStdBracket, kSampleQC, kSampleBlank, kSampleUnknown};
        for (int r = 0; r < 10000; ++r) {
            CSeqRow row;
            row.RowNumber(r);
            row.SampleType(kTypes[r % 4]);
            row.RawFile(QStringLiteral("sample%1").arg(r));
            row.CalLevel(r % 4 == 1 ? QStringLiteral("Q1") : QStringLiteral("L%1").arg(r % 8 + 1));
            file.AddSeqRow(row);
            CPeak peak;
            peak.SetApex(1.0 + r * 1e-4, 1000.0 + r, 0.0);
            CTalloResultsRow* pResult = component->CreatePeak(&peak, row.SampleType(), r);
            pResult->RawfileName(row.RawFile());
            pResult->LevelName(row.CalLevel());
            pResult->Response(1000.0 + r);
            pResult->CalculatedAmount(r * 0.01);
        }
        doc->SortSampleList(true, true);
        doc->m_strCurrentComponent = m.ComponentName();
        doc->SetCurrentComponent(component, false);
        grid = std::make_unique<CResultsGridTab>();
        grid->SetTabIndex(0);
        grid->SetViewAllSamples(true);
        grid->resize(1200, 600);
        grid->show();
        grid->LoadComponent(component);
        QApplication::processEvents();
    }
};

LargeTab& TheLargeTab() {
    if (!s_pTab)
        s_pTab = new LargeTab;
    return *s_pTab;
}

void BM_LargeTabRefill(benchmark::State& state) {
    LargeTab& t = TheLargeTab();
    for (auto _ : state)
        t.grid->ReloadRows();
    state.counters["rows"] = double(t.grid->GetRowCount());
}
BENCHMARK(BM_LargeTabRefill)->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
    LargeTab& t = TheLargeTab();
    QScrollBar* bar = t.grid->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        t.grid->viewport()->repaint();
    }
    state.counters["pageRows"] = double(bar->pageStep());
    state.counters["maximum"] = double(bar->maximum());
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete s_pTab;
    delete s_pBatch;
    return 0;
}
