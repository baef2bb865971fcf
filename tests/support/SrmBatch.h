#pragma once
// The shared real SRM data (two runs, 324 transitions) made into a batch by the batch
// tool, once per test process and opened in a document, and the arithmetic a reviewer does by hand on a trace:
// the raw points of a component's transition and the area, height and apex above a
// straight baseline between two of them. Header only; the test links mv_makebatch.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "tools/makebatch/MakeBatch.h"

namespace testsupport {

inline QString SrmDataFolder() { return QStringLiteral(MV_SHARED_DATA_DIR "/srm"); }

// The batch the tool makes in folder of the shared data's samples.csv and the given
// components list: its Batch.SLD, or an empty text when the tool failed (said on stderr).
inline QString MakeSrmBatchIn(const QString& folder, const QString& components)
{
    makebatch::Request request;
    request.samplesCsv = SrmDataFolder() + QStringLiteral("/samples.csv");
    request.componentsCsv = components;
    request.outFolder = folder;
    const makebatch::Result made = makebatch::MakeBatch(request);
    if (!made.ok) {
        std::fprintf(stderr, "makebatch: %s\n", qPrintable(made.error));
        return QString();
    }
    return made.sequencePath;
}

// Batch.SLD of the batch made from the shared data's samples.csv and components.csv,
// or an empty text when the data is not here (the caller skips) or the tool failed.
inline QString SrmBatchSequence()
{
    static std::unique_ptr<QTemporaryDir> folder;
    static QString path;
    if (folder)
        return path;
    folder = std::make_unique<QTemporaryDir>();
    if (QFileInfo::exists(SrmDataFolder() + QStringLiteral("/samples.csv")) && folder->isValid())
        path = MakeSrmBatchIn(folder->path(), SrmDataFolder() + QStringLiteral("/components.csv"));
    return path;
}

// The same batch with each light transition tied to its heavy sibling (internal standard
// and retention-time reference) by tools/makebatch/tie-siblings.sh; empty as above.
inline QString TiedSrmBatchSequence()
{
    static std::unique_ptr<QTemporaryDir> folder;
    static QString path;
    if (folder)
        return path;
    folder = std::make_unique<QTemporaryDir>();
    if (!QFileInfo::exists(SrmDataFolder() + QStringLiteral("/samples.csv")) || !folder->isValid())
        return path;
    const QString tied = QDir(folder->path()).filePath(QStringLiteral("tied.csv"));
    QProcess script;
    script.setStandardOutputFile(tied);
    script.start(QStringLiteral("bash"), {QStringLiteral(MV_SOURCE_DIR "/tools/makebatch/tie-siblings.sh"),
                                          SrmDataFolder() + QStringLiteral("/components.csv")});
    if (!script.waitForFinished(60000) || script.exitCode() != 0) {
        std::fprintf(stderr, "tie-siblings.sh: %s\n", script.readAllStandardError().constData());
        return path;
    }
    path = MakeSrmBatchIn(QDir(folder->path()).filePath(QStringLiteral("batch")), tied);
    return path;
}

// Opens the batch in the document as File Open does, the sample-type notice of the open
// answered with OK through the given prompts (which must be the ones in use).
inline bool OpenSrmBatch(CMerovanDoc& doc, const QString& sequence, platform::ScriptedPrompts& prompts)
{
    prompts.ExpectDialog(QStringLiteral("10737"), platform::IDOK);
    if (!doc.OpenSequenceFile(sequence))
        return false;
    doc.CompleteOpen();
    doc.ReleaseReplacedDocument();
    return true;
}

struct RawTrace {
    std::vector<double> t, y;  // minutes, counts
};

// The raw points of the settings' transition (scan filter, product mass, tolerance).
inline RawTrace TraceOf(CRawfile& raw, const CComponentIO& settings)
{
    RawTrace out;
    CRawTraceRequest req;
    req.filter = settings.ScanFilter();
    req.trace.traceType = 0;
    for (int i = 0; i < settings.NumMassRanges(); ++i)
        req.trace.ranges.push_back(CRawRange{settings[i].Low(), settings[i].High()});
    req.tolerance = settings.MassTolerance();
    req.toleranceUnit = settings.ToleranceUnit();
    QString error;
    raw.GetTrace(req, out.t, out.y, &error);
    return out;
}

// The raw point at a time (the nearest one).
inline size_t NearestPoint(const RawTrace& tr, double t)
{
    size_t best = 0;
    for (size_t i = 1; i < tr.t.size(); ++i)
        if (std::fabs(tr.t[i] - t) < std::fabs(tr.t[best] - t))
            best = i;
    return best;
}

struct HandIntegration {
    double area = 0;    // counts x seconds above the baseline
    double height = 0;  // of the apex above the baseline
    double apexRT = 0;  // minutes
};

// Trapezoids of the raw points from t1 to t2 above the straight line from (t1, b1) to
// (t2, b2); the apex is the point farthest above the line.
inline HandIntegration IntegrateByHand(const RawTrace& tr, double t1, double b1, double t2, double b2)
{
    HandIntegration out;
    auto line = [&](double t) { return b1 + (b2 - b1) * (t - t1) / (t2 - t1); };
    bool first = true;
    double prevT = 0, prevD = 0;
    for (size_t i = 0; i < tr.t.size(); ++i) {
        if (tr.t[i] < t1 || tr.t[i] > t2)
            continue;
        const double d = tr.y[i] - line(tr.t[i]);
        if (!first)
            out.area += 0.5 * (d + prevD) * (tr.t[i] - prevT) * 60.0;
        if (first || d > out.height) {
            out.height = d;
            out.apexRT = tr.t[i];
        }
        first = false;
        prevT = tr.t[i];
        prevD = d;
    }
    return out;
}

} // namespace testsupport
