// Batches of a thousand samples, measured whole:
//
//   bench_scale makebatch N [--threads T] [--keep DIR]
//       makebatch's build and processing of N copies of the real SRM runs
//       (/work/shared/data/srm; skipped where absent): wall time, time per sample, peak
//       memory. --keep writes the batch into DIR (DIR/batch/Batch.SLD) for the next stage.
//   bench_scale app SEQUENCE.SLD [--threads T]
//       the application's document, headless: opening the sequence with its result
//       files, sorting by every key, whole-batch re-processing (the mass settings pushed
//       into every sample; one component's settings applied to all samples), File Save,
//       and the memory of the opened batch.
//
// Each stage is one process so that its memory is its own; run them one after the other.

#include "bench/scale/Scale.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int threads = 0;
    QString keep;
    for (int i = 0; i + 1 < args.size();) {
        if (args[i] == QLatin1String("--threads")) {
            threads = args[i + 1].toInt();
            args.remove(i, 2);
        } else if (args[i] == QLatin1String("--keep")) {
            keep = args[i + 1];
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    if (args.size() == 2 && args[0] == QLatin1String("makebatch") && args[1].toInt() > 0)
        return scale::MakeBatchStage(args[1].toInt(), threads, keep);
    if (args.size() == 2 && args[0] == QLatin1String("app"))
        return scale::AppStage(args[1], threads);
    std::fprintf(stderr,
                 "usage: bench_scale makebatch N [--threads T] [--keep DIR]\n"
                 "       bench_scale app SEQUENCE.SLD [--threads T]\n");
    return 2;
}
