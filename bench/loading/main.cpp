// Opening the 35-sample demo sequence with its raw and result files, the way File Open
// does it (the sequence loader, then the end of every open), with a cold and a warm
// cache. Cold: before each open the decoded raw data is dropped and the kernel is asked
// to drop every file of the batch from its page cache, so the open reads from disk.
//
//   bench_loading [benchmark flags] [FOLDER]     (FOLDER: a demo batch; default: one is
//                                                 written into a temporary folder)

#include "document/MerovanDoc.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "tools/demobatch/DemoBatch.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

QString g_folder;

// Asks the kernel to forget the cached pages of every file of the batch.
void DropPageCache(const QString& folder)
{
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void OpenOnce(CMerovanDoc& doc, benchmark::State& state)
{
    if (!doc.OpenSequenceFile(g_folder + "/Demo.SLD")) {
        state.SkipWithError("the demo sequence did not open");
        return;
    }
    doc.CompleteOpen();
    doc.ReleaseReplacedDocument();
    benchmark::DoNotOptimize(doc.GetKVRFile());
}

void BM_OpenDemoSequence(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    CMerovanDoc doc;
    doc.OnNewDocument();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            CRawfile::ClearCache();
            DropPageCache(g_folder);
            state.ResumeTiming();
        }
        OpenOnce(doc, state);
    }
    state.SetLabel(cold ? "cold cache" : "warm cache");
}
BENCHMARK(BM_OpenDemoSequence)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<QTemporaryDir> tmp;
    if (argc > 1) {
        g_folder = QString::fromLocal8Bit(argv[1]);
    } else {
        tmp = std::make_unique<QTemporaryDir>();
        g_folder = tmp->filePath("demo");
        const demobatch::Result r = demobatch::WriteDemoBatch(g_folder);
        if (!r.ok) {
            std::fprintf(stderr, "bench_loading: %s\n", qPrintable(r.error));
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
