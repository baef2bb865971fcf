// The document's re-processing and sorting on the engine benchmark's batch (96 samples
// x 20 components, 3,000-point traces already decoded):
//   - ReprocessAfterPeakChange after a peak of an unknown and of a standard changed;
//   - SortSampleList (remap, keep current) on that bracket and on 10,000 rows x 20
//     components of records alone;
//   - PeakChanges.cpp: manual integration and peak type switching on a standard shared
//     by two brackets;
//   - ApplyToAll.cpp: settings applied to all samples of a component, and the mass
//     settings pushed into every sample.
//
//   bench_document [benchmark flags]

#include "ApplyBatch.h"
#include "SyntheticBatch.h"
#include "document/MerovanDoc.h"
#include "document/ProcessingEngine.h"
#include "platform/Profile.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/SortKeys.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

// A document holding a copy of the batch in its bracket, on the batch's traces.
struct DocumentBatch {
    QTemporaryDir profile;
    synth::Batch batch;
    CBemrinEngine engine;
    std::unique_ptr<CMerovanDoc> doc;

    DocumentBatch() {
        platform::SetProfileRoot(profile.path());
        doc = std::make_unique<CMerovanDoc>();
        doc->OnNewDocument();
        applybench::DetectInFirstBracket(*doc, engine, batch);
        doc->CalibrateAllComponents(0);
    }
    void Select(const QString& name, int row) {
        doc->SetCurrentSampleIndex(row);
        doc->m_strCurrentComponent = name;
        doc->SetCurrentComponent(doc->GetTalloFile()->GetComponent(name), false);
        CTalloResultsRow* pRow = doc->GetCurrentComponent()->GetTalloResultsRow(row);
        doc->SetCurrentPeak(pRow ? pRow->Peak() : nullptr);
    }
};

DocumentBatch& TheBatch() {
    static DocumentBatch b;
    return b;
}

void Reprocess(benchmark::State& state, int row) {
    DocumentBatch& b = TheBatch();
    b.Select(QStringLiteral("C7"), row);
    for (auto _ : state)
        b.doc->ReprocessAfterPeakChange(nullptr);
}

void BM_ReprocessAfterPeakChangeUnknown(benchmark::State& state) { Reprocess(state, 50); }
BENCHMARK(BM_ReprocessAfterPeakChangeUnknown)->Unit(benchmark::kMillisecond);

void BM_ReprocessAfterPeakChangeStandard(benchmark::State& state) { Reprocess(state, 3); }
BENCHMARK(BM_ReprocessAfterPeakChangeStandard)->Unit(benchmark::kMillisecond);

// Each pass reverses the order (the first key's direction flips), so every sort moves
// every row.
void Sort(benchmark::State& state, CMerovanDoc& doc) {
    CTalloInfo& info = doc.GetTalloFile()->GetTalloInfo();
    int descending = 0;
    for (auto _ : state) {
        descending ^= 1;
        info.SetSeqRowSortKey(1, dorvex::kSeqSortRawFile, descending);
        info.SetResultsSortKey(1, dorvex::kResSortResponse, descending);
        info.SetResultsSortKey(2, dorvex::kResSortSampleId, 0);
        doc.SortSampleList(true, true);
    }
    state.counters["rows"] = doc.GetTalloFile()->NumSeqRows();
}

void BM_SortSampleList96x20(benchmark::State& state) { Sort(state, *TheBatch().doc); }
BENCHMARK(BM_SortSampleList96x20)->Unit(benchmark::kMillisecond);

void BM_SortSampleList10000x20(benchmark::State& state) {
    QTemporaryDir profile;
    platform::SetProfileRoot(profile.path());
    CMerovanDoc doc;
    doc.OnNewDocument();
    CTalloFile& file = *doc.GetTalloFile();
    CBracket& bracket = *doc.GetKVRFile()->CurrentBracket();
    constexpr int kRows = 10000, kComponents = 20;
    CComponentIO m;
    m.ComponentName(QStringLiteral("C0"));
    CTalloComponent first(m);
    for (int r = 0; r < kRows; ++r) {
        CSeqRow row;
        row.RowNumber(r);
        row.SampleType(r % 10 == 0 ? kSampleStdBracket : r % 10 == 1 ? kSampleQC : kSampleUnknown);
        row.RawFile(QStringLiteral("Run_%1").arg((r * 7919) % kRows, 5, 10, QLatin1Char('0')));
        row.SampleId(row.RawFile());
        file.AddSeqRow(row);
        bracket.AppendBracketSample(CBracketSample(r + 1, r + 1, 0));
        if (r % 3 == 0)
            bracket.AppendSelectedSample(r);
        CTalloResultsRow* pResult = first.CreatePeak(nullptr, row.SampleType(), r);
        pResult->Response(double((r * 31) % 977));
        pResult->SampleID(row.SampleId());
    }
    // The other components: copies with their own names and responses.
    for (int c = 0; c < kComponents; ++c) {
        CTalloComponent copy(first);
        m.ComponentName(QStringLiteral("C%1").arg(c));
        m.ExpectedRT(0.3 + 0.2 * c);
        copy.SetMethodSettings(m);
        for (int t = 0; t < copy.NumResults(); ++t)
            for (int i = 0; i < copy[t].NumResultRows(); ++i)
                copy[t][i]->Response(double((copy[t][i]->SampleRowIndex() * 31 + c * 17) % 977));
        file.AddOrReplaceComponent(&copy);
    }
    Sort(state, doc);
    platform::SetProfileRoot(QString());
}
BENCHMARK(BM_SortSampleList10000x20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
