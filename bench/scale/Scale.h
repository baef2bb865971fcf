#pragma once
// What the stages of bench_scale share: a clock, the process's memory, one printed line
// per figure, the session the program's stages run under and their opening of the batch.

#include <QString>

#include "bench/session/BenchSession.h"
#include "document/MerovanDoc.h"

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

namespace scale {

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The most memory the process has had resident so far (MB).
inline double PeakResidentMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

inline void Figure(const char* what, double value, const char* unit, const char* target = "")
{
    std::printf("  %-52s %10.3f %-4s %s\n", what, value, unit, target);
    std::fflush(stdout);
}

// The session the stages that open the batch in the program run under (its audit
// trail and policy in folder); false, said on stderr, when it cannot start.
inline bool StartScaleSession(const QString& folder)
{
    QString error;
    if (benchsupport::StartBenchSession(folder, {QStringLiteral("bench-scale"), QStringLiteral("jdoe"),
                                                 QStringLiteral("Jane Doe"), QStringLiteral("Scale")},
                                        &error))
        return true;
    std::fprintf(stderr, "bench_scale: %s\n", qPrintable(error));
    return false;
}

// Opens the sequence in the document as the program's File Open does (the open and its
// completion); false, said on stderr, when it does not open.
inline bool OpenBatch(CMerovanDoc& doc, const QString& sequence)
{
    if (!doc.OpenSequenceFile(sequence)) {
        std::fprintf(stderr, "bench_scale: %s did not open\n", qPrintable(sequence));
        return false;
    }
    doc.m_nSource = 1;
    doc.CompleteOpen();
    doc.ReleaseReplacedDocument();
    return true;
}

// Which samples are standards: none, every tenth, or five at each end.
enum class Standards { kNone, kTenth, kEnds };
int MakeBatchStage(int samples, int threads, const QString& keep, Standards standards);
// keep: the folder the saved document (Scale.KVR) is kept in, for the readback stage.
int AppStage(const QString& folder, int threads, const QString& keep);
int ReadBackStage(const QString& document);
int ReviewStage(const QString& sequence);

}  // namespace scale
