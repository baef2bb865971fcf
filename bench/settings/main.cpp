// The identification sheet on the engine benchmark's batch (96 samples x 20 components,
// 3,000-point traces already decoded): a new minimum peak height on the Detection page,
// from the click on "Apply To All" to re-processed results (the component detected in
// every sample, every component recalibrated) and the sheet reloaded from the document.
//
//   bench_settings [benchmark flags]     (offscreen unless QT_QPA_PLATFORM is set)

#include "bench/document/ApplyBatch.h"
#include "settings/CompPage.h"
#include "settings/IdentCompSheet.h"
#include "suite/kandor2/EditCtrls.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

// The batch with the sheet open on its current sample, on the Detection page.
struct SheetBatch {
    applybench::ApplyBatch batch;
    CIdentCompSheet* sheet = nullptr;

    SheetBatch() {
        batch.doc->SetCurrentRowPeakType(1, nullptr);
        sheet = new CIdentCompSheet(10124, nullptr, 2, batch.doc.get());
        sheet->Create(nullptr);
        sheet->SetActivePage(sheet->Page(2));
    }
};

void BM_ApplyToAllMinPeakHeight(benchmark::State& state) {
    static SheetBatch b;
    auto* edit = b.sheet->findChild<CKW_DoubleEditCtrl*>(QStringLiteral("edit10491"));
    QPushButton* applyToAll = b.sheet->GetButton(CIdentCompSheet::IDC_APPLY_TO_ALL);
    bool high = false;
    for (auto _ : state) {
        state.PauseTiming();
        high = !high;
        edit->setText(high ? QStringLiteral("4.0") : QStringLiteral("3.0"));
        b.sheet->Page(2)->SetModified(true);
        state.ResumeTiming();
        QTest::mouseClick(applyToAll, Qt::LeftButton);
        b.sheet->LoadComponent(true);
    }
    state.counters["samples"] = b.batch.doc->GetTalloFile()->NumSeqRows();
    const CComponentIO* pUser = b.batch.doc->GetCurrentComponent()->GetComponent(kPeakTypeUser, 50);
    state.counters["applied"] = pUser && (pUser->MinPeakHeightSN() == 3.0 || pUser->MinPeakHeightSN() == 4.0);
}
BENCHMARK(BM_ApplyToAllMinPeakHeight)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
