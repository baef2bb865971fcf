// The identification sheet on the engine benchmark's batch (96 samples x 20 components,
// 3,000-point traces already decoded): a new minimum peak height on the Detection page,
// from the click on "Apply To All" to re-processed results (the component detected in
// every sample, every component recalibrated) and the sheet reloaded from the document.
//
//   bench_settings [benchmark flags]     (offscreen unless QT_QPA_PLATFORM is set)

#include "SyntheticBatch.h"
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "document/ProcessingEngine.h"
#include "platform/Profile.h"
#include "settings/CompPage.h"
#include "settings/IdentCompSheet.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/kandor2/EditCtrls.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kComponent = QStringLiteral("C7");

struct SheetBatch {
    QTemporaryDir profile;
    synth::Batch batch;
    CBemrinEngine engine;
    CMerovanApp app;
    std::unique_ptr<CMerovanDoc> doc;
    CIdentCompSheet* sheet = nullptr;

    SheetBatch() {
        platform::SetProfileRoot(profile.path());
        doc = std::make_unique<CMerovanDoc>(&app);
        app.SetDocument(doc.get());
        doc->OnNewDocument();
        engine.SetTraceProvider(batch.Provider());
        doc->SetEngine(&engine);
        CKVRFile& kvr = *doc->GetKVRFile();
        CTalloFile& file = *kvr.Bracket(0)->GetTalloFile();
        file = batch.file;
        for (int r = 0; r < file.NumSeqRows(); ++r)
            kvr.Bracket(0)->AppendBracketSample(CBracketSample(r + 1, r + 1, 0));
        POSITION pos = file.GetStartComponentPos();
        for (int c = 0; c < file.NumComponents(); ++c)
            engine.DetectThisComponentAllSamples(&file, file.GetNextComponent(pos), 0, 0, 1);
        doc->SelectBracket(0);
        doc->CalibrateAllComponents(0);
        doc->m_strCurrentComponent = kComponent;
        doc->SetCurrentSampleIndex(3);
        doc->SelectBracket(0);
        // Every row has user settings of its own, as a loaded batch gives them.
        file.GetTalloInfo().SetWord(CTalloInfo::kResultsType, kResultsAll);
        POSITION p = file.GetStartComponentPos();
        for (int c = 0; c < file.NumComponents(); ++c) {
            CTalloComponent* pComponent = file.GetNextComponent(p);
            for (int r = 0; r < file.NumSeqRows(); ++r)
                if (CTalloResultsRow* pRow = pComponent->GetTalloResultsRow(r))
                    pRow->Component(&pComponent->MethodSettings(), kPeakTypeUser);
        }
        doc->SetCurrentRowPeakType(1, nullptr);
        sheet = new CIdentCompSheet(10124, nullptr, 2, doc.get());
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
    state.counters["samples"] = b.doc->GetTalloFile()->NumSeqRows();
    const CComponentIO* pUser = b.doc->GetCurrentComponent()->GetComponent(kPeakTypeUser, 50);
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
