// Batches of a thousand samples, measured whole:
//
//   bench_scale makebatch N [--threads T] [--keep DIR] [--standards | --standards-at-ends]
//       makebatch's build and processing of N copies of the real SRM runs
//       (/work/shared/data/srm; skipped where absent): wall time, time per sample, peak
//       memory. --keep writes the batch into DIR (DIR/batch/Batch.SLD) for the next stage.
//       --standards makes every tenth sample a bracketing standard at one of five levels
//       (brackets of ten samples); --standards-at-ends puts the five levels first and
//       last (one bracket of every sample).
//   bench_scale app SEQUENCE.SLD [--threads T] [--keep DIR]
//       the application's document, headless: opening the sequence with its result
//       files, sorting by every key, whole-batch re-processing (the mass settings pushed
//       into every sample; one component's settings applied to all samples), File Save,
//       and the memory of the opened batch. --keep writes the saved document as
//       DIR/Scale.KVR.
//   bench_scale readback DOCUMENT.KVR
//       the saved document read as File Open reads it, alone in its process (so that
//       /usr/bin/time -v tells its peak): time, memory held and peak memory.
//   bench_scale review SEQUENCE.SLD
//       the main window on the offscreen platform: the outputs of the whole batch
//       (reports as PDF, spreadsheets, sample reports), moving about (component and
//       sample switches timed to the drawn window), the actions that reach every sample
//       (manual integration of a standard, a calibration point excluded, a peak not
//       found, settings applied to all) with File Save after each, and the audit trail
//       window on the records they wrote.
//
// Each stage is one process so that its memory is its own; run them one after the other.

#include "bench/scale/Scale.h"

#include <QApplication>

#include <cstring>
#include <memory>
#include <QStringList>

int main(int argc, char** argv)
{
    // The review stage drives the main window: a GUI application, offscreen unless
    // QT_QPA_PLATFORM says otherwise.
    const bool gui = argc > 1 && std::strcmp(argv[1], "review") == 0;
    if (gui && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(gui ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    QStringList args = app->arguments().mid(1);
    int threads = 0;
    QString keep;
    scale::Standards standards = scale::Standards::kNone;
    for (int i = 0; i < args.size();) {
        if (args[i] == QLatin1String("--threads") && i + 1 < args.size()) {
            threads = args[i + 1].toInt();
            args.remove(i, 2);
        } else if (args[i] == QLatin1String("--keep") && i + 1 < args.size()) {
            keep = args[i + 1];
            args.remove(i, 2);
        } else if (args[i] == QLatin1String("--standards")) {
            standards = scale::Standards::kTenth;
            args.remove(i);
        } else if (args[i] == QLatin1String("--standards-at-ends")) {
            standards = scale::Standards::kEnds;
            args.remove(i);
        } else {
            ++i;
        }
    }
    if (args.size() == 2 && args[0] == QLatin1String("makebatch") && args[1].toInt() > 0)
        return scale::MakeBatchStage(args[1].toInt(), threads, keep, standards);
    if (args.size() == 2 && args[0] == QLatin1String("app"))
        return scale::AppStage(args[1], threads, keep);
    if (args.size() == 2 && args[0] == QLatin1String("readback"))
        return scale::ReadBackStage(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("review"))
        return scale::ReviewStage(args[1]);
    std::fprintf(stderr,
                 "usage: bench_scale makebatch N [--threads T] [--keep DIR] [--standards | --standards-at-ends]\n"
                 "       bench_scale app SEQUENCE.SLD [--threads T] [--keep DIR]\n"
                 "       bench_scale readback DOCUMENT.KVR\n"
                 "       bench_scale review SEQUENCE.SLD\n");
    return 2;
}
