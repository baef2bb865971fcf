// Raw-data load and trace extraction speed.
//
//   bench_rawload [--inflate=zlib|libdeflate] [--benchmark_filter=...]
//
// --inflate chooses the library that inflates the arrays (default libdeflate); run the
// two in separate processes to compare their peak memory (peak_rss_MB is the process's).
// process_cpu_ms is the CPU time of every thread of the process per load.
// Load: parse and decode (no cache) in bytes of file per second. Trace: extraction of
// a mass-range trace from the decoded data in trace points and scanned spectrum
// points per second. The large case is a generated full-scan file (3,000
// zlib-compressed spectra of 5,000 points, 64-bit m/z, 32-bit intensity), written to
// /tmp on first use; the shared mzML files are timed as well.

#include "bench/ResidentMemory.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "suite/dorvex/raw/RawData.h"
#include "suite/dorvex/raw/RawDecode.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using benchsupport::ResidentBytes;

namespace {

const char* const kBigFile = "/tmp/merovan-rawload-fullscan.mzML";

QString BigFile()
{
    const QString p = QString::fromLatin1(kBigFile);
    if (QFileInfo(p).size() > 0)
        return p;
    std::fprintf(stderr, "writing %s ...\n", kBigFile);
    MzmlWriter w;
    MzmlWriterOptions& o = w.options;
    o.numScans = 3000;
    o.rtStart = 0.0;
    o.rtEnd = 30.0;
    o.mzLow = 100.0;
    o.mzHigh = 1500.0;
    o.gridPoints = 4990;
    o.noiseLevel = 5000.0;
    o.baseline = 100.0;
    o.drift = 3.0;
    o.zlib = true;
    o.mz64 = true;
    o.intensity64 = false;
    o.writeTic = true;
    for (int i = 0; i < 10; ++i)
        w.AddAnalyte({QStringLiteral("A%1").arg(i), {150.0 + 120.0 * i + 0.0371}, {}, 2.0 + 2.7 * i, 1.0e6, 0.05, 0.02});
    QString err;
    if (!w.Write(p, &err)) {
        std::fprintf(stderr, "cannot write %s: %s\n", kBigFile, qPrintable(err));
        return {};
    }
    return p;
}

// CPU seconds of the whole process (every decoding thread), and its peak resident memory.
double ProcessCpuSeconds()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

double PeakResidentMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void Load(benchmark::State& state, const QString& path)
{
    if (path.isEmpty()) {
        state.SkipWithError("file not available");
        return;
    }
    const qint64 size = QFileInfo(path).size();
    qint64 decoded = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        int code = 0;
        QString err;
        auto d = mvraw::LoadMzml(path, code, err);
        if (!d) {
            state.SkipWithError(qPrintable(err));
            return;
        }
        decoded = d->decodedBytes;
        benchmark::DoNotOptimize(d.get());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["decoded_MB"] = double(decoded) / 1e6;
    state.counters["process_cpu_ms"] = 1e3 * (ProcessCpuSeconds() - cpu0) / double(std::max<qint64>(1, state.iterations()));
    state.counters["peak_rss_MB"] = PeakResidentMB();
}

void Trace(benchmark::State& state, const QString& path)
{
    if (path.isEmpty()) {
        state.SkipWithError("file not available");
        return;
    }
    CRawfile raw(path, 0);
    if (raw.IsError()) {
        state.SkipWithError(qPrintable(raw.GetErrorMessage()));
        return;
    }
    CRawTraceRequest r;
    r.trace.traceType = 0;
    r.trace.ranges = {{390.0371, 390.0371}, {630.0371, 630.0371}};
    r.tolerance = 10.0;
    std::vector<double> t, y;
    qint64 points = 0, scanned = 0;
    for (int s = 1; s <= raw.NumScans(); ++s) {
        CRawScanInfo si;
        raw.GetScanInfo(s, si);
        scanned += si.numPoints;
    }
    for (auto _ : state) {
        raw.GetTrace(r, t, y);
        points += qint64(t.size());
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["trace_points_per_s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    state.counters["spectrum_points_per_s"] =
        benchmark::Counter(double(scanned) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void TotalSignalTrace(benchmark::State& state, const QString& path)
{
    CRawfile raw(path, 0);
    if (path.isEmpty() || raw.IsError()) {
        state.SkipWithError("file not available");
        return;
    }
    // The whole-signal trace of the file's first detector (MS, else the first analog channel).
    CRawTraceRequest r;
    if (!raw.HasDetector(CRawfile::kDetectorMS) && raw.HasDetector(CRawfile::kDetectorAnalog)) {
        r.detector = CRawfile::kDetectorAnalog;
        r.trace.traceType = 11;
    }
    std::vector<double> t, y;
    qint64 points = 0;
    for (auto _ : state) {
        raw.GetTrace(r, t, y);
        points += qint64(t.size());
    }
    state.counters["trace_points_per_s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}

// A batch of 1,000 samples through the decoded-file cache: one file of 20 SRM
// chromatograms of 3,000 points, seen under 1,000 names (hard links: one cache entry per
// name). rss/decoded is the growth of resident memory while every file is held in the
// cache, over the bytes of their decoded arrays; with a limit below the batch the cache
// evicts least-recently-used files and its bytes stay under the limit.
void CacheBatch(benchmark::State& state)
{
    const int files = 1000;
    const QString dir = QStringLiteral("/tmp/merovan-rawload-batch");
    const QString first = dir + QStringLiteral("/s0000.mzML");
    if (!QFileInfo::exists(dir + QStringLiteral("/s0999.mzML"))) {
        QDir().mkpath(dir);
        MzmlWriter w;
        w.options.numScans = 0;
        w.options.srmPoints = 3000;
        w.options.rtEnd = 6.0;
        for (int c = 0; c < 20; ++c)
            w.AddSrm({300.0 + c, 100.0 + c, {0.3 + 0.27 * c, 1e5, 0.02, 0.0}});
        QString err;
        if (!w.Write(first, &err)) {
            state.SkipWithError(qPrintable(err));
            return;
        }
        for (int i = 1; i < files; ++i)
            ::link(QFile::encodeName(first).constData(),
                   QFile::encodeName(dir + QStringLiteral("/s%1.mzML").arg(i, 4, 10, QLatin1Char('0'))).constData());
    }
    const qint64 limit = state.range(0) << 20;
    const qint64 old = CRawfile::CacheLimit();
    double ratio = 0, held = 0;
    for (auto _ : state) {
        CRawfile::ClearCache();
        CRawfile::SetCacheLimit(limit);
        const double before = ResidentBytes();
        for (int i = 0; i < files; ++i) {
            CRawfile raw(dir + QStringLiteral("/s%1.mzML").arg(i, 4, 10, QLatin1Char('0')), 0);
            if (raw.IsError()) {
                state.SkipWithError(qPrintable(raw.GetErrorMessage()));
                return;
            }
        }
        held = double(CRawfile::CacheBytes());
        ratio = (ResidentBytes() - before) / held;
    }
    state.counters["cache_MB"] = held / 1e6;
    state.counters["limit_MB"] = double(limit) / 1e6;
    state.counters["rss/decoded"] = ratio;
    CRawfile::ClearCache();
    CRawfile::SetCacheLimit(old);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--inflate=")) {
            mvraw::Inflater::UseLibdeflate(a.mid(10) != "zlib");
            for (int k = i; k + 1 < argc; ++k)
                argv[k] = argv[k + 1];
            --argc;
            --i;
        }
    }
    std::fprintf(stderr, "inflating with %s\n", mvraw::Inflater::UsingLibdeflate() ? "libdeflate" : "zlib");
    const QString big = BigFile();
    benchmark::RegisterBenchmark("Load/fullscan", [big](benchmark::State& s) { Load(s, big); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("Trace/fullscan/xic", [big](benchmark::State& s) { Trace(s, big); })
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Trace/fullscan/total", [big](benchmark::State& s) { TotalSignalTrace(s, big); })
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("CacheBatch/1000", CacheBatch)
        ->Arg(4096)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    const QDir shared(QStringLiteral(MV_SHARED_DATA_DIR "/mzml"));
    for (const QString& f : shared.entryList({QStringLiteral("*.mzML"), QStringLiteral("*.mzML.gz")}, QDir::Files)) {
        const QString p = shared.filePath(f);
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("Load/shared/") + f), [p](benchmark::State& s) { Load(s, p); })
            ->Unit(benchmark::kMicrosecond)->UseRealTime();
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("Trace/shared/") + f),
                                     [p](benchmark::State& s) { TotalSignalTrace(s, p); })
            ->Unit(benchmark::kMicrosecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
