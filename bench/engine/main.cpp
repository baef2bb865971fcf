// Engine speed on a synthetic batch of 96 samples x 20 components with 3,000-point
// traces that are already decoded: re-detect and recalibrate one component in every
// sample (the "apply to all" road), and detect, calibrate and quantitate the whole batch,
// by component on one thread and by sample on 1 or every core; the whole batch of 1,000
// samples as well (about 480 MB of decoded traces).
//
//   bench_engine [benchmark flags] [file.mzML]
//
// With an mzML path, the extraction of a trace from that (cached, decoded) file is timed
// as well.

#include "SyntheticBatch.h"
#include "bench/ResidentMemory.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QThread>

#include <unistd.h>

using benchsupport::ResidentBytes;

namespace {

constexpr int kSamples = 96;
constexpr int kComponents = 20;
constexpr int kPoints = 3000;

synth::Batch& TheBatch()
{
    static synth::Batch b(kSamples, kComponents, kPoints);
    return b;
}

synth::Batch& BigBatch()
{
    static synth::Batch b(1000, kComponents, kPoints);
    return b;
}

void CalibrateAll(CTalloFile& f)
{
    COstrelQuantitation q(&f);
    for (const int pass : {0, 1}) {
        POSITION pos = f.GetStartComponentPos();
        for (int c = 0; c < f.NumComponents(); ++c) {
            CTalloComponent* tc = f.GetNextComponent(pos);
            if ((tc->MethodSettings().ComponentType() == kComponentISTD) == (pass == 0))
                q.CalibrateThisComponent(tc, 0, 0, nullptr);
        }
    }
    q.CalcPercentRSDsAllComponents();
}

void BM_DetectOneTrace(benchmark::State& state)
{
    synth::Batch& b = TheBatch();
    bemrin::PeakDetector det;
    const bemrin::DetectSettings s = bemrin::ToDetectSettings(b.file.GetComponentAt(5)->MethodSettings(),
                                                               &b.file.GetOptions());
    const std::vector<double>& y = b.values[5];
    for (auto _ : state) {
        const auto& peaks = det.Detect(b.time.data(), y.data(), kPoints, s);
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectOneTrace);

void BM_RedetectOneComponentAllSamples(benchmark::State& state)
{
    synth::Batch& b = TheBatch();
    CTalloComponent* comp = b.file.GetComponentAt(7);
    COstrelPeakDetection det;
    det.SetTallofile(&b.file);
    det.SetTraceProvider(b.Provider());
    for (auto _ : state) {
        det.DetectThisComponentAllSamples(comp, 0, 0, 1);
        COstrelQuantitation q(&b.file);
        q.CalibrateThisComponent(comp, 0, 0, nullptr);
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints) * kSamples * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RedetectOneComponentAllSamples)->Unit(benchmark::kMillisecond);

// The per-component road, one thread: every component in every sample, then the curves.
void BM_FullBatchByComponent(benchmark::State& state)
{
    synth::Batch& b = TheBatch();
    COstrelPeakDetection det;
    det.SetTallofile(&b.file);
    det.SetTraceProvider(b.Provider());
    for (auto _ : state) {
        POSITION pos = b.file.GetStartComponentPos();
        for (int c = 0; c < b.file.NumComponents(); ++c)
            det.DetectThisComponentAllSamples(b.file.GetNextComponent(pos), 0, 0, 1);
        CalibrateAll(b.file);
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints) * kSamples * kComponents
                                                        * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullBatchByComponent)->Unit(benchmark::kMillisecond);

// The whole batch: detection of the samples on N threads (0 = one per core), then the
// curves and amounts. The argument is the thread count; "big" is the 1,000-sample batch.
void WholeBatch(benchmark::State& state, synth::Batch& b)
{
    const double rssBefore = ResidentBytes();
    COstrelPeakDetection det;
    det.SetTallofile(&b.file);
    det.SetTraceProvider(b.Provider());
    const int threads = int(state.range(0));
    for (auto _ : state)
        det.ProcessWholeBatch(0, threads);
    state.counters["threads"] = threads > 0 ? threads : QThread::idealThreadCount();
    state.counters["samples"] = b.samples;
    state.counters["decoded_MB"] = double(b.DecodedBytes()) / 1e6;
    // Resident memory while the batch is held, against its decoded arrays.
    state.counters["rss/decoded"] = ResidentBytes() / double(b.DecodedBytes());
    (void)rssBefore;
}

void BM_WholeBatch96(benchmark::State& state)
{
    WholeBatch(state, TheBatch());
}
BENCHMARK(BM_WholeBatch96)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeBatch1000(benchmark::State& state)
{
    WholeBatch(state, BigBatch());
}
BENCHMARK(BM_WholeBatch1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

QString g_mzml;

void BM_ExtractTraceFromMzml(benchmark::State& state)
{
    CRawfile raw(g_mzml);
    if (raw.IsError()) {
        state.SkipWithError("cannot read the mzML file");
        return;
    }
    CComponentIO s;
    s.ChroTraceTypes(kTraceTIC);
    bemrin::TraceBuffer buf;
    size_t points = 0;
    for (auto _ : state) {
        bemrin::ExtractTrace(raw, s, buf, nullptr);
        points += buf.t.size();
    }
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc > 1 && !QString::fromLocal8Bit(argv[1]).startsWith(QLatin1String("--"))) {
        g_mzml = QString::fromLocal8Bit(argv[1]);
        benchmark::RegisterBenchmark("BM_ExtractTraceFromMzml", BM_ExtractTraceFromMzml);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
