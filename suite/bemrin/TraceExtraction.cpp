// The trace a component is detected in: its request to the raw data (trace type, ranges
// widened by the mass tolerance, the second trace with its operator, the scan filter)
// and the raw file of a sample row, kept open across the sample's components.
//
// Settings read: detector type, trace type and ranges, second trace and operator, scan
// filter, mass tolerance and its unit.

#include "suite/bemrin/OstrelPeakDetection.h"

#include "suite/dorvex/ChroTrace.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <algorithm>

namespace bemrin {

namespace {

CRawTraceSpec SpecOf(int traceType, const QList<CMassRange>& ranges)
{
    CRawTraceSpec spec;
    spec.traceType = traceType;
    for (const CMassRange& r : ranges)
        spec.ranges.push_back({std::min(r.Low(), r.High()), std::max(r.Low(), r.High())});
    return spec;
}

CRawTraceRequest RequestOf(const CComponentIO& c)
{
    CRawTraceRequest req;
    req.detector = c.VirtualDeviceType();
    req.trace = SpecOf(c.ChroTraceTypes(), c.MassRanges());
    req.traceOperator = c.TraceOperator();
    if (req.traceOperator == 1 || req.traceOperator == 2)
        req.trace2 = SpecOf(c.SecondTraceType(), c.MassRanges2());
    else
        req.traceOperator = 0;
    req.filter = c.ScanFilter();
    req.tolerance = c.MassTolerance();
    req.toleranceUnit = c.ToleranceUnit();
    return req;
}

}  // namespace

bool ExtractTrace(const CRawfile& raw, const CComponentIO& settings, TraceBuffer& out, QString* error)
{
    if (raw.IsError()) {
        if (error)
            *error = raw.GetErrorMessage();
        return false;
    }
    if (!raw.GetTrace(RequestOf(settings), out.t, out.y, error))
        return false;
    return !out.t.empty();
}

bool ExtractMassTrace(const CRawfile& raw, const CComponentIO& settings, double mass, TraceBuffer& out,
                      QString* error)
{
    CRawTraceRequest req = RequestOf(settings);
    req.trace.traceType = 0;
    req.trace.ranges = {{mass, mass}};
    req.traceOperator = 0;
    if (raw.IsError() || !raw.GetTrace(req, out.t, out.y, error))
        return false;
    return !out.t.empty();
}

CRawTraceRequest TraceRequestOf(const CChroTrace& trace, int detector, double tolerance, int toleranceUnit)
{
    CRawTraceRequest req;
    req.detector = detector;
    req.trace = SpecOf(trace.TraceType(), trace.MassRanges1());
    req.traceOperator = trace.Operator();
    if (req.traceOperator == 1 || req.traceOperator == 2)
        req.trace2 = SpecOf(trace.SecondTraceType(), trace.MassRanges2());
    else
        req.traceOperator = 0;
    req.filter = trace.Filter();
    req.tolerance = tolerance;
    req.toleranceUnit = toleranceUnit;
    return req;
}

bool ExtractTrace(const CRawfile& raw, const CRawTraceRequest& request, TraceBuffer& out, QString* error)
{
    out.Clear();
    if (raw.IsError()) {
        if (error)
            *error = raw.GetErrorMessage();
        return false;
    }
    if (!raw.GetTrace(request, out.t, out.y, error))
        return false;
    return !out.t.empty();
}

QString RawPathOfRow(const CSeqRow& row)
{
    QString folder = row.Path();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString name = row.RawFile();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty())
        return QString();
    const QString path = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    const QString resolved = CRawfile::ResolvePath(path);
    return resolved.isEmpty() ? path : resolved;
}

}  // namespace bemrin

using namespace bemrin;

bool COstrelPeakDetection::GetTrace(const CSeqRow* row, const CComponentIO& settings, TraceBuffer& out,
                                    QString* error)
{
    out.Clear();
    if (m_provider)
        return m_provider(row, settings, out, error);
    const CRawfile* raw = m_pRawfile;
    if (row) {
        raw = RowRaw(row);
        if (!raw) {
            if (error)
                *error = QStringLiteral("The sample has no raw file name");
            return false;
        }
    }
    if (!raw) {
        if (error)
            *error = QStringLiteral("No raw data");
        return false;
    }
    return ExtractTrace(*raw, settings, out, error);
}

const CRawfile* COstrelPeakDetection::RowRaw(const CSeqRow* row)
{
    const QString path = RawPathOfRow(*row);
    if (path.isEmpty())
        return nullptr;
    if (!m_ownRaw || m_ownRawPath != path) {
        m_ownRaw = std::make_unique<CRawfile>(path);
        m_ownRawPath = path;
    }
    return m_ownRaw.get();
}
