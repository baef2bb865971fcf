/*
 * Creates a repeatable batch of synthetic data on disk, and does nothing when the sequence file is
 * already there. The small helpers at the top derive each component's name, mass and retention
 * time from its index, and both the processing method and the simulated peaks use them, so the two
 * agree. Rows lists the samples in acquisition order, and its level names are the ones
 * MakeComponent puts into the method. EnsureReviewBatch saves the method first, then one raw file
 * per row, and the sequence last, since the sequence marks the batch as complete.
 */
#include "ReviewBatch.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

#include "suite/dorvex/Dorvex.h"
#include "tools/demobatch/DemoBatch.h"
#include "suite/dorvex/raw/MzmlWriter.h"

namespace reviewbench {
namespace {

constexpr double kRunEnd = 10.0;   // minutes
constexpr double kSigma = 0.035;   // minutes
const double kLevels[] = {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0};
const double kQCs[] = {3.0, 40.0, 150.0, 8.0};

// Gives 150 for C00 up to 435 for C19, which stays inside the scanned range of 100 to 500.
double Mass(int c) { return 150.0 + 15.0 * c; }
// Peaks lie 0.44 minutes apart, over 12 times kSigma, so neighbours do not overlap. The last one,
// C19, is at 0.8 + 8.36 = 9.16 minutes, before kRunEnd.
double RetentionTime(int c) { return 0.8 + 0.44 * c; }
bool IsIstd(int c) { return c < 2; }
QString Name(int c) { return QStringLiteral("C%1").arg(c, 2, 10, QLatin1Char('0')); }
QString LevelName(int l) { return QStringLiteral("L%1").arg(l + 1); }
QString QcName(int q) { return QStringLiteral("QC%1").arg(q + 1); }

CComponentIO MakeComponent(int c) {
    CComponentIO io = demobatch::FullScanComponent(Name(c), IsIstd(c), Mass(c), RetentionTime(c),
                                                   QStringLiteral("MS1 + Full [100.00-500.00]"));
    if (!IsIstd(c)) {
        // The remainder is 0 or 1, which are exactly the indexes IsIstd accepts: C06 refers to C00
        // and C07 to C01.
        io.ISTDReference(Name(c % 2));
        for (int l = 0; l < 8; ++l)
            io.AddCalLevel(CLevel(LevelName(l), kLevels[l]));
        for (int q = 0; q < 4; ++q) {
            CLevel level(QcName(q), kQCs[q]);
            level.AllowedPercentDiff(15.0);
            io.AddQCLevel(level);
        }
    }
    return io;
}

struct Row {
    int type;
    QString level;
    double amount;
};

// Row indexes come out as 0 to 7 opening standards, 8 to 43 QCs and unknowns, 44 to 51 middle
// standards, 52 to 87 QCs and unknowns, 88 to 95 closing standards. The total must stay equal to
// kSamples.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    auto standards = [&](int type) {
        for (int l = 0; l < 8; ++l)
            rows.push_back({type, LevelName(l), kLevels[l]});
    };
    auto others = [&](int first) {
        for (int q = 0; q < 4; ++q)
            rows.push_back({kSampleQC, QcName(q), kQCs[q]});
        for (int u = 0; u < 32; ++u)
            rows.push_back({kSampleUnknown, QString(), 1.0 + double((first + u * 7) % 180)});
    };
    standards(kSampleStdNewCalibration);
    others(0);
    standards(kSampleStdBracket);
    others(32);
    standards(kSampleStdBracketClose);
    return rows;
}

bool Fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

QString SequencePath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("Review.SLD")); }
QString MethodPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("Review.PMD")); }

bool EnsureReviewBatch(const QString& folder, QString* error) {
    // Only the existence of the sequence is tested. After a change to the constants here, a folder
    // written earlier keeps its old content until its sequence file is removed.
    if (QFileInfo::exists(SequencePath(folder)))
        return true;
    if (!QDir().mkpath(folder))
        return Fail(error, QStringLiteral("cannot create %1").arg(folder));
    const QDir dir(folder);

    CProcMethod method;
    method.GetOptions().BracketMode(kBracketMode);
    method.GetOptions().CalibrationMode(kInternalStandardCalibration);
    for (int c = 0; c < kComponents; ++c)
        method.AddComponent(MakeComponent(c));
    method.FileName(MethodPath(folder));
    method.SetSaveFlag(1);
    if (!method.SaveToDisk())
        return Fail(error, method.GetErrorMessage());
    method.ClearSaveFlag();

    CSequence sequence;
    sequence.GetOptions().BracketMode(kBracketMode);
    const QString native = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
    const std::vector<Row> rows = Rows();
    for (int r = 0; r < int(rows.size()); ++r) {
        const Row& row = rows[size_t(r)];
        const QString raw = QStringLiteral("S%1").arg(r + 1, 3, 10, QLatin1Char('0'));
        MzmlWriter w;
        w.options.rtEnd = kRunEnd;
        w.options.numScans = kScans;
        w.options.mzLow = 100.0;
        w.options.mzHigh = 500.0;
        // The number passed differs for each row, 7000 to 7095, and is the same whenever the batch
        // is written.
        demobatch::AddRawNoise(w.options, unsigned(7000 + r));
        w.options.sampleName = raw;
        w.options.sampleId = raw;
        w.options.runId = raw;
        for (int c = 0; c < kComponents; ++c) {
            MzmlAnalyte a;
            a.name = Name(c);
            a.mz = {Mass(c)};
            a.rt = RetentionTime(c);
            // Targets grow with the row's amount while internal standards stay level; both get a
            // repeatable spread of 0 to 8 percent. For r = 1 and c = 5 the amount is 2 and the
            // remainder 3, so the height is 8000 x 1.06 = 8480.
            a.height = (IsIstd(c) ? 2.0e5 : 4.0e3 * row.amount) * (1.0 + 0.02 * ((r * 13 + c) % 5));
            a.sigma = kSigma;
            w.AddAnalyte(a);
        }
        QString err;
        // A failed write leaves before the sequence is saved, so the next call builds the batch
        // again.
        if (!w.Write(dir.filePath(raw + QStringLiteral(".mzML")), &err))
            return Fail(error, err);
        sequence.Add(demobatch::SequenceRow(r, row.type, row.level, raw, native, raw));
    }
    sequence.FileName(SequencePath(folder));
    sequence.SetSaveFlag(1);
    if (!sequence.SaveToDisk())
        return Fail(error, sequence.GetErrorMessage());
    sequence.ClearSaveFlag();
    return true;
}

} // namespace reviewbench
