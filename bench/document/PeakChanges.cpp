// Peak changes on a standard shared by two brackets of the engine benchmark's batch (96
// samples x 20 components, 3,000-point traces already decoded): a manual integration
// and a peak type switch, each made in both brackets and re-processed there.

#include "SyntheticBatch.h"
#include "document/MerovanDoc.h"
#include "document/ProcessingEngine.h"
#include "platform/Profile.h"
#include "suite/dorvex/KVRFile.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kStandardRow = 3;
const QString kComponent = QStringLiteral("C7");

// Two brackets holding the same rows: every sample, the standards among them, is shared.
struct SharedBatch {
    QTemporaryDir profile;
    synth::Batch batch;
    CBemrinEngine engine;
    std::unique_ptr<CMerovanDoc> doc;

    SharedBatch() {
        platform::SetProfileRoot(profile.path());
        doc = std::make_unique<CMerovanDoc>();
        doc->OnNewDocument();
        // A manual integration reads the trace of the document's current sample.
        const bemrin::TraceProvider traces = batch.Provider();
        engine.SetTraceProvider([this, traces](const CSeqRow* row, const CComponentIO& s, bemrin::TraceBuffer& out,
                                               QString* error) {
            return traces(row ? row : doc->GetCurrentSeqRow(), s, out, error);
        });
        doc->SetEngine(&engine);
        CKVRFile& kvr = *doc->GetKVRFile();
        kvr.AppendBracket(CBracket());
        for (int b = 0; b < 2; ++b) {
            CTalloFile& file = *kvr.Bracket(b)->GetTalloFile();
            file = batch.file;
            for (int r = 0; r < file.NumSeqRows(); ++r)
                kvr.Bracket(b)->AppendBracketSample(CBracketSample(r + 1, r + 1, 0));
            POSITION pos = file.GetStartComponentPos();
            for (int c = 0; c < file.NumComponents(); ++c)
                engine.DetectThisComponentAllSamples(&file, file.GetNextComponent(pos), 0, 0, 1);
            doc->SelectBracket(b);
            doc->CalibrateAllComponents(0);
        }
        doc->m_strCurrentComponent = kComponent;
        doc->SelectBracket(0);
        doc->SetCurrentSampleIndex(kStandardRow);
        doc->ReloadCurrentComponent();
    }
};

SharedBatch& TheBatch() {
    static SharedBatch b;
    return b;
}

// Brackets whose row of the standard is manual (both, after a change that reached both).
int ManualRows(SharedBatch& b) {
    int n = 0;
    CKVRFile& kvr = *b.doc->GetKVRFile();
    for (int k = 0; k < kvr.NumBrackets(); ++k) {
        const CTalloResultsRow* r = kvr.Bracket(k)->GetTalloFile()->GetComponent(kComponent)->GetTalloResultsRow(kStandardRow);
        n += r && r->PeakType() == kPeakTypeManual;
    }
    return n;
}

void BM_ManualIntegrateSharedStandard(benchmark::State& state) {
    SharedBatch& b = TheBatch();
    const CPeak start = *b.doc->GetCurrentPeak();
    for (auto _ : state) {
        b.doc->m_nBaselineMode = 3;
        b.doc->SetManualBaseline(start.LeftRT(), start.LeftBase(), start.RightRT(), start.RightBase());
        b.doc->ManualIntegrateCurrentPeak();
    }
    state.counters["manual rows"] = ManualRows(b);
}
BENCHMARK(BM_ManualIntegrateSharedStandard)->Unit(benchmark::kMillisecond);

// Each pass switches between the method's peak and the manual one.
void BM_SetCurrentRowPeakTypeSharedStandard(benchmark::State& state) {
    SharedBatch& b = TheBatch();
    int type = kPeakTypeMethod;
    for (auto _ : state) {
        type = type == kPeakTypeMethod ? kPeakTypeManual : kPeakTypeMethod;
        b.doc->SetCurrentRowPeakType(type, nullptr);
    }
    b.doc->SetCurrentRowPeakType(kPeakTypeManual, nullptr);
    state.counters["manual rows"] = ManualRows(b);
}
BENCHMARK(BM_SetCurrentRowPeakTypeSharedStandard)->Unit(benchmark::kMillisecond);

} // namespace
