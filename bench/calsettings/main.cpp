// The calibration settings sheet on the engine benchmark's batch (96 samples x 20
// components, 3,000-point traces already decoded): a new weighting on the Curve page,
// from the click on Apply to recalibrated amounts (the component recalibrated and its
// samples quantitated) and the sheet reloaded from the document.
//
//   bench_calsettings [benchmark flags]     (offscreen unless QT_QPA_PLATFORM is set)

#include "bench/WidgetBenchMain.h"
#include "bench/document/ApplyBatch.h"
#include "settings/CalCompPages.h"
#include "settings/CalCompSheet.h"
#include "suite/kandor2/DataExchange.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

struct SheetBatch {
    applybench::ApplyBatch batch;
    CCalCompSheet* sheet = nullptr;

    SheetBatch() {
        sheet = new CCalCompSheet(CCalCompSheet::IDS_CAL_SETTINGS_CAPTION, nullptr, 1);
        sheet->Create(nullptr, unsigned(-1), 0);
        sheet->SetActivePage(sheet->m_pCurvePage);
    }
};

void BM_ApplyWeighting(benchmark::State& state) {
    static SheetBatch b;
    auto* equal = qobject_cast<QRadioButton*>(FindCtrl(b.sheet->m_pCurvePage, 10397));
    auto* invX = qobject_cast<QRadioButton*>(FindCtrl(b.sheet->m_pCurvePage, 10398));
    QPushButton* apply = b.sheet->GetButton(CKW_PropSheet::ID_APPLY_NOW);
    const CComponentIO* pMethod = b.batch.doc->GetCurrentComponent()->GetComponent(kPeakTypeMethod, 0);
    const CTalloResultsRow* pRow = b.batch.doc->GetCurrentComponent()->GetTalloResultsRow(10);
    double last = pRow ? pRow->CalculatedAmount() : 0.0;
    bool inv = false;
    int applied = 0, recalibrated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        inv = !inv;
        QTest::mouseClick(inv ? invX : equal, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        state.ResumeTiming();
        QTest::mouseClick(apply, Qt::LeftButton);
        b.sheet->LoadComponent(true);
        state.PauseTiming();
        applied += pMethod->weighting_index() == (inv ? 1 : 0);
        if (pRow && pRow->CalculatedAmount() != last)
            ++recalibrated;
        last = pRow ? pRow->CalculatedAmount() : 0.0;
        state.ResumeTiming();
    }
    state.counters["samples"] = b.batch.doc->GetTalloFile()->NumSeqRows();
    state.counters["applied"] = applied == int(state.iterations());
    state.counters["recalibrated"] = recalibrated == int(state.iterations());
}
BENCHMARK(BM_ApplyWeighting)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::RunWidgetBenchmarks(argc, argv);
}
