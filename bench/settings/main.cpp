// The identification sheet on the engine benchmark's batch (96 samples x 20 components,
// 3,000-point traces already decoded): a new minimum peak height on the Detection page,
// or a new S/N threshold on the Sorvane integration page, from the click on "Apply To
// All" to re-processed results (the component detected in every sample, every component
// recalibrated) and the sheet reloaded from the document.
//
//   bench_settings [benchmark flags]     (offscreen unless QT_QPA_PLATFORM is set)

#include "bench/WidgetBenchMain.h"
#include "bench/document/ApplyBatch.h"
#include "settings/CompPage.h"
#include "settings/IdentCompSheet.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/kandor2/EditCtrls.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

// The batch with the sheet open on its current sample, on one page.
struct SheetBatch {
    applybench::ApplyBatch batch;
    CIdentCompSheet* sheet = nullptr;

    explicit SheetBatch(int nPage) {
        batch.doc->SetCurrentRowPeakType(1, nullptr);
        sheet = new CIdentCompSheet(10124, nullptr, 2, batch.doc.get());
        sheet->Create(nullptr);
        sheet->SetActivePage(sheet->Page(nPage));
    }
};

// Apply To All of an entry on a page, alternating between two values; the counters say
// how many samples the batch has and whether the last value reached a sample's settings.
void ApplyToAllOf(benchmark::State& state, SheetBatch& b, int nPage, const char* edit,
                  double (*pfnStored)(const CComponentIO&)) {
    auto* pEdit = b.sheet->findChild<CKW_DoubleEditCtrl*>(QString::fromLatin1(edit));
    QPushButton* applyToAll = b.sheet->GetButton(CIdentCompSheet::IDC_APPLY_TO_ALL);
    bool high = false;
    for (auto _ : state) {
        state.PauseTiming();
        high = !high;
        pEdit->setText(high ? QStringLiteral("4.0") : QStringLiteral("3.0"));
        b.sheet->Page(nPage)->SetModified(true);
        state.ResumeTiming();
        QTest::mouseClick(applyToAll, Qt::LeftButton);
        b.sheet->LoadComponent(true);
    }
    state.counters["samples"] = b.batch.doc->GetTalloFile()->NumSeqRows();
    const CComponentIO* pUser = b.batch.doc->GetCurrentComponent()->GetComponent(kPeakTypeUser, 50);
    state.counters["applied"] = pUser && pfnStored(*pUser) == (high ? 4.0 : 3.0);
}

void BM_ApplyToAllMinPeakHeight(benchmark::State& state) {
    static SheetBatch b(2);
    ApplyToAllOf(state, b, 2, "edit10491", [](const CComponentIO& c) { return c.MinPeakHeightSN(); });
}
BENCHMARK(BM_ApplyToAllMinPeakHeight)->Unit(benchmark::kMillisecond);

void BM_ApplyToAllSorvaneSNThreshold(benchmark::State& state) {
    static SheetBatch b(3);
    ApplyToAllOf(state, b, 3, "edit10487", [](const CComponentIO& c) { return c.SorvaneSNThreshold(); });
}
BENCHMARK(BM_ApplyToAllSorvaneSNThreshold)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::RunWidgetBenchmarks(argc, argv);
}
