// Saving figures on a 96-sample x 20-component document with a result row per
// component and sample, against the real compliance store in a private folder:
//   - File Save in place: the write, its file-tracking record with the commit of what
//     waits, the committed "Save Tallo file" event and the history commit;
//   - "Save all Result files": 96 result files, each with its history commit,
//     file-tracking record and event.
//
// (bench_document, with the re-processing benchmarks)

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "app/core/MerovanApp.h"
#include "bench/session/BenchSession.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/MzmlWriter.h"

namespace {

constexpr int kSamples = 96;
constexpr int kComponents = 20;

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<CMerovanDoc> doc;

    Bench() {
        QString error;
        if (!benchsupport::StartBenchSession(dir.path(), {}, &error))
            qFatal("bench_document: %s", qPrintable(error));
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        CTalloFile& file = *doc->GetTalloFile();
        for (int c = 0; c < kComponents; ++c) {
            CComponentIO m;
            m.ComponentName(QStringLiteral("Component %1").arg(c));
            m.ExpectedRT(0.5 + 0.2 * c);
            for (int l = 1; l <= 8; ++l)
                m.AddCalLevel(CLevel(QStringLiteral("L%1").arg(l), l * 2.0));
            file.AddOrReplaceComponent(&m);
        }
        // One small raw file serves every sample (each row names its own copy).
        MzmlWriter w;
        w.options.numScans = 60;
        w.AddAnalyte({QStringLiteral("A"), {200.1}, {1.0}, 1.0, 1e5, 0.03, 0.0});
        w.Write(dir.filePath("raw0.mzML"));
        for (int r = 0; r < kSamples; ++r) {
            if (r > 0)
                QFile::copy(dir.filePath("raw0.mzML"), dir.filePath(QStringLiteral("raw%1.mzML").arg(r)));
            CSeqRow row;
            row.RowNumber(r);
            row.SampleType(r < 16 ? 5 : r < 24 ? 2 : 0);
            row.RawFile(QStringLiteral("raw%1").arg(r));
            row.Path(dir.path());
            row.SampleName(QStringLiteral("Sample %1").arg(r));
            file.AddSeqRow(row);
            POSITION pos = file.GetStartComponentPos();
            for (int c = 0; c < kComponents; ++c) {
                CPeak peak;
                peak.SetLeft(0.4 + 0.2 * c, 100, 100);
                peak.SetApex(0.5 + 0.2 * c, 5e4 + r, 100);
                peak.SetRight(0.6 + 0.2 * c, 100, 100);
                file.GetNextComponent(pos)->CreatePeak(&peak, row.SampleType(), r);
            }
        }
        doc->SetPathName(dir.filePath("Bench.KVR"));
        doc->m_nSource = 3;
    }
    ~Bench() {
        doc.reset();
        benchsupport::EndBenchSession();
    }
};

Bench& TheBench() {
    static Bench b;
    return b;
}

void EditOnce(int n) {
    QString old = QStringLiteral("%1").arg(n);
    LogHistoryChange(old, QStringLiteral("%1").arg(n + 1), QStringLiteral("Expected RT"), QStringLiteral("Edit"), true,
                     1, 1, QStringLiteral("raw1"), QStringLiteral("Component 1"), QString(), QString(), QString());
}

void BM_SaveDocument(benchmark::State& state) {
    Bench& b = TheBench();
    int n = 0;
    for (auto _ : state) {
        EditOnce(n++);
        b.doc->SetModifiedFlag(true);
        b.doc->OnFileSave();
        if (b.doc->IsModified())
            state.SkipWithError("the save failed");
    }
    state.counters["bytes"] = double(QFileInfo(b.doc->GetPathName()).size());
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveAllResultFiles(benchmark::State& state) {
    Bench& b = TheBench();
    b.doc->m_nSource = 1;   // result files only
    int n = 1000;
    for (auto _ : state) {
        EditOnce(n++);
        b.doc->OnSaveAllResultFiles();
    }
    b.doc->m_nSource = 3;
    state.counters["files"] = kSamples;
}
BENCHMARK(BM_SaveAllResultFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

namespace {
// The write alone (no audit records): the encoding and the file.
void BM_WriteOnly(benchmark::State& state) {
    Bench& b = TheBench();
    theApp.m_bComplianceLogging = false;
    for (auto _ : state)
        b.doc->OnSaveDocument(b.doc->GetPathName());
    theApp.m_bComplianceLogging = true;
}
BENCHMARK(BM_WriteOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
// One committed event through its short-lived session.
void BM_EventCommitted(benchmark::State& state) {
    TheBench();
    for (auto _ : state)
        LogEventCommitted(QStringLiteral("Save results file"), QStringLiteral("\"x\""), QString(), QString());
}
BENCHMARK(BM_EventCommitted)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

