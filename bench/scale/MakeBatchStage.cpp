// makebatch's build and processing on N copies of the two real SRM runs (324
// transitions each): the copies are hard links of one private copy of each run in a
// temporary folder (each name is a file of its own to the reader, decoded once), so the
// repository and the shared data are never written.

#include "bench/scale/Scale.h"
#include "tools/makebatch/MakeBatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

namespace scale {

namespace {

const QString kSrmFolder = QStringLiteral("/work/shared/data/srm");
const QStringList kRuns = {QStringLiteral("170808_Jonathan_yeast_Sacc2_1x.mzML"),
                           QStringLiteral("170808_Jonathan_yeast_Sacc3_1x.mzML")};

// With standards (the components get five levels' amounts): kTenth makes every tenth
// sample a bracketing standard at one of the levels in turn, so that every bracket of ten
// samples has a curve; kEnds puts the five levels first and again last, one bracket of
// every sample.
const int kLevels = 5;
const double kLevelAmounts[kLevels] = {1, 2, 5, 10, 20};

bool WriteComponents(const QString& folder, QString& error)
{
    QFile in(kSrmFolder + QStringLiteral("/components.csv"));
    QFile out(folder + QStringLiteral("/components.csv"));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("cannot write %1").arg(out.fileName());
        return false;
    }
    const QList<QByteArray> lines = in.readAll().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        for (int l = 0; l < kLevels; ++l)
            line += i == 0 ? QByteArray(",cal:L") + QByteArray::number(l + 1)
                           : QByteArray(",") + QByteArray::number(kLevelAmounts[l]);
        out.write(line + '\n');
    }
    return out.flush();
}

bool WriteSamples(const QString& folder, int samples, Standards standards, QString& error)
{
    const QString raw = folder + QStringLiteral("/raw");
    QDir().mkpath(raw);
    for (int k = 0; k < kRuns.size(); ++k) {
        const QString base = folder + QStringLiteral("/base%1.mzML").arg(k);
        if (!QFile::exists(base) && !QFile::copy(kSrmFolder + u'/' + kRuns[k], base)) {
            error = QStringLiteral("cannot copy %1").arg(kRuns[k]);
            return false;
        }
    }
    QFile csv(folder + QStringLiteral("/samples.csv"));
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = csv.errorString();
        return false;
    }
    QTextStream s(&csv);
    s << "order,name,type,level,raw,folder,dilution\n";
    for (int i = 0; i < samples; ++i) {
        const QString name = QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString link = raw + u'/' + name + QStringLiteral(".mzML");
        const QString base = folder + QStringLiteral("/base%1.mzML").arg(i % kRuns.size());
        if (!QFileInfo::exists(link) && ::link(QFile::encodeName(base).constData(), QFile::encodeName(link).constData()) != 0
            && !QFile::copy(base, link)) {
            error = QStringLiteral("cannot place %1").arg(link);
            return false;
        }
        const int level = standards == Standards::kTenth ? (i % 10 == 0 ? (i / 10) % kLevels + 1 : 0)
                          : standards == Standards::kEnds ? (i < kLevels ? i + 1 : i >= samples - kLevels ? samples - i : 0)
                                                          : 0;
        if (level > 0)
            s << i + 1 << ',' << name << ",Std Bracket,L" << level << ',' << name << ",raw,1\n";
        else
            s << i + 1 << ',' << name << ",Unknown,," << name << ",raw,1\n";
    }
    return true;
}

}  // namespace

int MakeBatchStage(int samples, int threads, const QString& keep, Standards standards)
{
    if (!QFileInfo::exists(kSrmFolder + u'/' + kRuns[0])) {
        std::printf("bench_scale: %s is absent; the makebatch stage is skipped\n", qPrintable(kSrmFolder));
        return 0;
    }
    QTemporaryDir tmp;
    const QString folder = keep.isEmpty() ? tmp.path() : keep;
    QString error;
    if (!WriteSamples(folder, samples, standards, error) || (standards != Standards::kNone && !WriteComponents(folder, error))) {
        std::fprintf(stderr, "bench_scale: %s\n", qPrintable(error));
        return 1;
    }
    makebatch::Request req;
    req.samplesCsv = folder + QStringLiteral("/samples.csv");
    req.componentsCsv = standards != Standards::kNone ? folder + QStringLiteral("/components.csv") : kSrmFolder + QStringLiteral("/components.csv");
    req.outFolder = folder + QStringLiteral("/batch");
    req.threads = threads;
    const auto t0 = std::chrono::steady_clock::now();
    const makebatch::Result r = makebatch::MakeBatch(req);
    const double wall = Seconds(t0);
    if (!r.ok) {
        std::fprintf(stderr, "bench_scale: makebatch: %s\n", qPrintable(r.error));
        return 1;
    }
    std::printf("makebatch: %d samples%s x 324 SRM transitions, %d workers, %d cores\n", samples,
                standards == Standards::kTenth ? " (every tenth a standard)"
                : standards == Standards::kEnds ? " (five standards first and last)" : "",
                threads > 0 ? threads : QThread::idealThreadCount(), QThread::idealThreadCount());
    Figure("build + process, wall", wall, "s", "(1,000 samples: under 15 s)");
    Figure("per sample", wall / samples * 1000.0, "ms", "(at 1,000 within 1.2x of at 20)");
    Figure("peak memory", PeakResidentMB(), "MB", "(under 500 MB)");
    if (!keep.isEmpty())
        std::printf("  batch kept: %s\n", qPrintable(r.sequencePath));
    return 0;
}

}  // namespace scale
