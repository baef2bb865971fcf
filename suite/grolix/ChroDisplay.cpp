/*
 * Keeps the settings of one chromatogram trace and works out its points, peak labels and axis
 * limits only when they are asked for. The setters store values, and those that change what is
 * read also raise a dirty flag. Trace() then compares that flag, the raw data source and the mass
 * tolerance with what the last read used, and rebuilds when one differs. Labels(), GetTrace() and
 * the scaling overrides get their points through Trace(), so they share one cached result, and the
 * label and point caches are tied to that trace's address.
 */
#include "suite/grolix/ChroDisplay.h"

#include "suite/bemrin/OstrelPeakDetection.h"
#include "suite/dorvex/raw/DataObj.h"
#include "suite/dorvex/raw/RawData.h"

#include <algorithm>
#include <cmath>

ChroDisplayOptions DefaultChroDisplayOptions()
{
    ChroDisplayOptions o;
    o.m_nLabelTime = 1;
    o.m_nRTLabelDecimals = 2;
    o.m_strXAxisName = QStringLiteral("Time (min)");
    o.m_strYAxisName = QStringLiteral("Intensity");
    o.m_nXNamed = o.m_nYNamed = 1;
    return o;
}

void CchroDisplay::GetDisplayOptions(ChroDisplayOptions& out) const
{
    out = m_look;
    // The mode comes from GetNormMode, so the caller gets the one in force even if m_look holds
    // another.
    out.m_nNormalMode = GetNormMode();
}

void CchroDisplay::SetDisplayOptions(const ChroDisplayOptions& in)
{
    m_look = in;
    SetNormMode(in.m_nNormalMode);
}

const CdataPoint* CpeaksTrace::FindPeak(double time)
{
    if (!m_data || m_data->t.empty() || std::isnan(time))
        return nullptr;
    const std::vector<double>& t = m_data->t;
    const size_t n = t.size();
    // Half the average spacing: 11 points over 0 to 10 min give 0.5, so 10.4 still finds the last
    // point and 10.6 finds none. With a single point it is 0 and only its exact time matches.
    const double halfStep = n > 1 ? 0.5 * (t.back() - t.front()) / double(n - 1) : 0.0;
    if (time < t.front() - halfStep || time > t.back() + halfStep)
        return nullptr;
    // The binary search needs the times in ascending order.
    auto it = std::lower_bound(t.begin(), t.end(), time);
    size_t i = size_t(it - t.begin());
    // Past the last time the search ends at n, which must not be indexed. Otherwise the closer
    // neighbour wins and a tie goes to the earlier point: 1.5 between 1.0 and 2.0 answers 1.0.
    if (i == n)
        i = n - 1;
    else if (i > 0 && time - t[i - 1] <= t[i] - time)
        --i;
    m_found = {m_data->y[i], t[i]};
    return &m_found;
}

void CchroData::AddPeak(CPeak* peak)
{
    if (peak)
        m_peaks.push_back({std::unique_ptr<CPeak>(peak), true});
}

void CchroData::AddAutoPeak(CPeak* peak)
{
    if (peak)
        m_peaks.push_back({std::unique_ptr<CPeak>(peak), false});
}

void CchroData::ManualPeakPurity(const CPeak& peak)
{
    // A copy is kept, so the caller's peak need not outlive the call. Automatic purity peaks join
    // the same list, which does not record where a peak came from.
    m_purityPeaks.push_back(peak);
}

void CchroData::AutomaticPeakPurity(const CPeak& peak)
{
    m_purityPeaks.push_back(peak);
}

void CchroData::ClearPeaks()
{
    // This destroys the owned peaks, so references obtained from Peak() end here. The purity
    // settings stay.
    m_peaks.clear();
    m_purityPeaks.clear();
}

// m_data keeps a reference to m_markers, so m_markers has to stay declared before it.
CchroDisplay::CchroDisplay() : m_data(m_markers) {}

CchroDisplay::~CchroDisplay() = default;

void CchroDisplay::SetDataObj(const CDataObj* data)
{
    m_pData = data;
    m_bTraceDirty = true;
}

void CchroDisplay::SetChroTraceParms(const CChroTrace& trace, int traceIndex, int detector)
{
    if (traceIndex != 0)
        return;  // one trace is drawn
    m_trace = trace;
    m_nDetector = detector;
    m_bTraceDirty = true;
}

void CchroDisplay::SetMassRange(double lo, double hi)
{
    m_trace.TraceType(0);
    // Replaces the earlier ranges with a single one and accepts the bounds in either order.
    m_trace.MassRanges1() = {CMassRange(std::min(lo, hi), std::max(lo, hi))};
    m_trace.Operator(0);
    m_trace.SecondTrace(0);
    m_bTraceDirty = true;
}

void CchroDisplay::SetPeakDetectionAlgorithmThisTrace(int trace, int algorithm)
{
    if (trace == 0)
        m_nAlgorithm = algorithm;
}

CRawTraceRequest CchroDisplay::Request() const
{
    // A negative detector defers to the data object, or to 0 when there is none.
    const int detector = m_nDetector >= 0 ? m_nDetector : (m_pData ? m_pData->DetectorType() : 0);
    return bemrin::TraceRequestOf(m_trace, detector, m_data.MassTolerance(), m_data.ToleranceUnit());
}

void CchroDisplay::ReadDataSetupDraw()
{
    Trace();
}

std::shared_ptr<const grolix::CTraceData> CchroDisplay::Trace() const
{
    const CRawfile* raw = m_pData ? m_pData->Rawfile() : nullptr;
    const std::shared_ptr<const mvraw::RawData> source = raw ? raw->Data() : nullptr;
    // An expired weak pointer locks to null, so data freed since the last read never passes for
    // the current source. Without a source the flag decides, because null alone cannot tell "had
    // none" from "had one that is gone".
    const bool sameSource = source ? m_traceSource.lock() == source : !m_bTraceHadSource;
    if (!m_pTrace || m_bTraceDirty || !sameSource || m_dTraceTolerance != m_data.MassTolerance()
        || m_nTraceToleranceUnit != m_data.ToleranceUnit()) {
        static const CDataObj kNoData;
        const int points = m_nSmoothing > 0 ? m_nSmoothingPoints : 0;
        m_pTrace = grolix::BuildChroTrace(m_pData ? *m_pData : kNoData, Request(), points);
        m_bTraceDirty = false;
        // Records what this read used; a key added to the test above must be stored here too, or
        // the trace is rebuilt on each call.
        m_traceSource = source;
        m_bTraceHadSource = bool(source);
        m_dTraceTolerance = m_data.MassTolerance();
        m_nTraceToleranceUnit = m_data.ToleranceUnit();
    }
    return m_pTrace;
}

const std::vector<grolix::CPeakLabel>& CchroDisplay::Labels() const
{
    const auto trace = Trace();
    if (trace.get() != m_pLabelTrace || m_nAlgorithm != m_nLabelAlgorithm
        || m_look.m_dLabelThreshold != m_dLabelThreshold) {
        m_labels = grolix::DetectLabels(*trace, m_nAlgorithm);
        if (m_look.m_dLabelThreshold > 0.0 && !m_labels.empty()) {
            double top = 0.0;
            for (const auto& l : m_labels)
                top = std::max(top, std::fabs(l.height));
            // The threshold is a percentage of the tallest label by absolute height: at 5 with a
            // top of 2000 the cut is 100, so 99 goes and 100 stays.
            const double cut = top * m_look.m_dLabelThreshold / 100.0;
            std::erase_if(m_labels, [cut](const grolix::CPeakLabel& l) { return std::fabs(l.height) < cut; });
        }
        m_pLabelTrace = trace.get();
        m_nLabelAlgorithm = m_nAlgorithm;
        m_dLabelThreshold = m_look.m_dLabelThreshold;
    }
    return m_labels;
}

CpeaksTrace* CchroDisplay::GetTrace(int index)
{
    if (index != 0)
        return nullptr;
    const auto trace = Trace();
    if (trace->Empty())
        return nullptr;
    // The held object shares ownership of its trace, so a new trace cannot reuse that address
    // while it is compared. A rebuilt trace replaces the object and ends pointers handed out
    // earlier.
    if (!m_pPeaksTrace || m_pPeaksTrace->Data() != trace.get())
        m_pPeaksTrace = std::make_unique<CpeaksTrace>(trace);
    return m_pPeaksTrace.get();
}

void CchroDisplay::GetXLimits(double& lo, double& hi) const
{
    lo = hi = 0.0;
    if (m_pData && m_pData->HasData()) {
        const CRawRunHeader h = m_pData->GetRunHeader();
        if (h.endTime > h.startTime) {
            lo = h.startTime;
            hi = h.endTime;
            return;
        }
    }
    const auto trace = Trace();
    if (trace->t.size() > 1) {
        lo = trace->t.front();
        hi = trace->t.back();
    }
}

bool CchroDisplay::DataExtremes(double& minY, double& maxY) const
{
    const auto trace = Trace();
    if (trace->Empty())
        return false;
    minY = trace->minY;
    maxY = trace->maxY;
    return true;
}

bool CchroDisplay::MaximumIn(double x0, double x1, double& maxY) const
{
    const auto trace = Trace();
    const std::vector<double>& t = trace->t;
    // Both ends count: 2 to 4 over times 1, 2, 3, 4, 5 covers three points. A range falling
    // between two points, or a reversed one, leaves nothing and answers false.
    auto a = std::lower_bound(t.begin(), t.end(), x0);
    auto b = std::upper_bound(t.begin(), t.end(), x1);
    if (a >= b)
        return false;
    const auto& y = trace->y;
    maxY = *std::max_element(y.begin() + (a - t.begin()), y.begin() + (b - t.begin()));
    return true;
}

double CchroDisplay::MinXWidth() const
{
    // Two point spacings, at least a ten-thousandth of the run.
    const auto trace = Trace();
    double lo = 0.0, hi = 0.0;
    GetXLimits(lo, hi);
    // For 3001 points over 30 min the run gives 0.003 and two spacings give 0.02, so 0.02 wins.
    // The 1e-9 floor keeps the width positive without limits.
    double w = std::max(1e-9, (hi - lo) * 1e-4);
    if (trace->t.size() > 1)
        w = std::max(w, 2.0 * (trace->t.back() - trace->t.front()) / double(trace->t.size() - 1));
    return w;
}
