// The event-driven integrator: a slope detector whose parameters come from the event
// list (initial values, then timed events in time order). A detection runs these steps,
// one pass each (MirrenSteps.h holds what they share):
//   Mirren.cpp           the parameters (the table's defaults, the initial events, the
//                        trace's own peak width where the width is left at its default),
//                        the timed events in time order, and the bunched trace
//   MirrenSlopes.cpp     the slope of each bunched point; the baseline's slope and the
//                        slope noise; the walk along the slope (peak starts, tops, valleys
//                        and ends, the timed events applied as it passes them); a cluster
//                        that the trace starts inside split where its first peak reaches
//                        the floor; the notches of a noisy top joined
//   MirrenBaselines.cpp  cluster ends out to a flat baseline and down a noisy tail; the
//                        baseline under each cluster (tension, valleys, holds, tangent
//                        skim); areas, and the area and height rejects
// This file also fills a trace's initial events (AutoInitialEvents).
//
// Settings read: events (the initial and the timed ones); the smoothed signal follows
// smoothingPoints.

#include "suite/bemrin/MirrenSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bemrin {

using namespace mirren;

namespace {

// The width at half height of the trace's strongest peak (minutes), over the trace's low
// level (its tenth percentile); 0 when the trace holds no peak clearly over its noise. The
// top is the mean of the five points about the highest (a spike on a noisy top is no
// height), and a side ends at the first three points in a row under half that height (a
// dropout on the top is no side). A side that runs into the trace's end counts as the
// other side's half width.
double TraceWidth(const double* t, const double* y, int n, double sigma, std::vector<double>& scratch)
{
    if (n < 8)
        return 0.0;
    if (scratch.size() < size_t(n))
        scratch.resize(size_t(n));
    std::copy(y, y + n, scratch.begin());
    std::nth_element(scratch.begin(), scratch.begin() + n / 10, scratch.begin() + n);
    const double low = scratch[size_t(n / 10)];
    const int apex = int(std::max_element(y, y + n) - y);
    double top = 0.0;
    int c = 0;
    for (int k = std::max(0, apex - 2); k <= std::min(n - 1, apex + 2); ++k, ++c)
        top += y[k];
    top /= c;
    if (top - low < 10.0 * sigma)
        return 0.0;
    const double half = low + 0.5 * (top - low);
    auto side = [&](int dir) {
        int last = apex, below = 0;
        for (int k = apex + dir; k >= 0 && k < n && below < 3; k += dir) {
            if (y[k] > half) {
                last = k;
                below = 0;
            } else {
                ++below;
            }
        }
        return last;
    };
    const int l = side(-1), r = side(+1);
    const bool openL = l == 0, openR = r == n - 1;
    if (openL && openR)
        return t[n - 1] - t[0];
    if (openL)
        return 2.0 * (t[r] - t[apex]);
    if (openR)
        return 2.0 * (t[apex] - t[l]);
    return t[r] - t[l];
}

// Initial values: the table's defaults, then the initial events of the list (a later
// event of the same kind wins).
MirrenParams InitialParams(const CPestraEventList& list)
{
    MirrenParams p;
    const CPestraEventDefinitions defs;
    for (int op = kLowestInitialOpcode; op <= kPestraInitValleyDetection; ++op)
        if (defs.IsKnownOPCode(op))
            ApplyValue(p, op, defs.EventDefault(op), 0.0);
    for (int i = 0; i < list.NumEvents(); ++i) {
        const CPestraEvent& e = list[i];
        if (defs.IsOPCodeInitialEvent(e.OPCode()) && defs.IsKnownOPCode(e.OPCode())) {
            ApplyValue(p, e.OPCode(), e.Value(), e.Value2());
            if (e.OPCode() == kPestraInitTension)
                p.tensionSet = true;
        }
    }
    return p;
}

}  // namespace

namespace mirren {

void ApplyValue(MirrenParams& p, int opcode, double v, double v2)
{
    const CPestraEventDefinitions defs;
    // Values outside the table's range are clamped into it.
    const int type = defs.EventType(opcode);
    if (type == 0 || type == 3)
        v = std::clamp(v, defs.EventMinVal(opcode), defs.EventMaxVal(opcode));
    switch (opcode) {
    case kPestraPeakWidth:
    case kPestraInitPeakWidth:
        p.peakWidth = v;
        break;
    case kPestraThreshold:
    case kPestraInitThreshold:
        p.threshold = v;
        p.endThreshold = v2 > 0 ? std::clamp(v2, defs.EventMinVal(opcode), defs.EventMaxVal(opcode)) : 0.0;
        break;
    case kPestraAreaReject:
    case kPestraInitAreaReject:
        p.areaReject = v;
        break;
    case kPestraHeightReject:
    case kPestraInitHeightReject:
        p.heightReject = v;
        break;
    case kPestraBunchFactor:
    case kPestraInitBunchFactor:
        p.bunch = std::clamp(int(std::lround(v)), 1, 64);
        break;
    case kPestraInitTension:
        p.tension = v;
        break;
    case kPestraNegativePeaks:
    case kPestraInitNegativePeaks:
        p.negative = v != 0.0;
        break;
    case kPestraValleyDetection:
    case kPestraInitValleyDetection:
        p.valley = v != 0.0;
        break;
    case kPestraIntegration:
        p.integration = v != 0.0;
        break;
    case kPestraTangentSkim:
        p.tangentSkim = v != 0.0;
        break;
    case kPestraBaselineHold:
        p.hold = v != 0.0;
        break;
    default:
        break;
    }
}

}  // namespace mirren

void PeakDetector::DetectMirren(const double* t, const double* y, int n, const DetectSettings& s)
{
    MirrenRun run;
    MirrenParameters(t, n, s, run);
    MirrenBunch(t, n, run);
    if (run.nb < 3)
        return;
    MirrenSlopes(run);
    MirrenSlopeNoise(run);
    MirrenWalk(run);
    SplitAtFloor(run.raws, m_by.data(), run.nb, m_sigmaS / std::sqrt(double(std::max(1, run.par.bunch))), m_scratch);
    MirrenJoinNotches(run);
    MirrenExtendEnds(run);
    MirrenBaselines(t, run);
    MirrenReport(t, y, n, run);
}

// The parameters at the trace's start, and the timed events in time order.
// Reads: the events; the smoothed signal and its noise (for the trace's own peak width).
void PeakDetector::MirrenParameters(const double* t, int n, const DetectSettings& s, MirrenRun& run)
{
    const CPestraEventDefinitions defs;
    MirrenParams& par = run.par;
    par = InitialParams(s.events);
    // Where the peak width is left at its default (a few seconds, which every new component's
    // initial events carry), it stands far under the peaks of many traces, and slopes over a
    // few points follow the noise of their tops: the trace's own main peak gives the width
    // then, where it is the wider. A width set to any other value is kept as set.
    if (par.peakWidth == defs.EventDefault(kPestraInitPeakWidth))
        par.peakWidth = std::clamp(TraceWidth(t, m_smooth.data(), n, m_sigmaS, m_scratch), par.peakWidth,
                                   defs.EventMaxVal(kPestraInitPeakWidth));
    // Timed events in time order; equal times keep list order.
    std::vector<TimedEvent>& timed = run.timed;
    for (int i = 0; i < s.events.NumEvents(); ++i) {
        const CPestraEvent& e = s.events[i];
        if (defs.IsOPCodeTimedEvent(e.OPCode()) && defs.IsKnownOPCode(e.OPCode()) && e.OPCode() > 0)
            timed.push_back({e.Time(), e.OPCode(), e.Value(), e.Value2()});
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });
}

// The bunched trace.
// Reads: the bunch factor (initial, and timed events of it at each point's time).
void PeakDetector::MirrenBunch(const double* t, int n, MirrenRun& run)
{
    const MirrenParams& par = run.par;
    const std::vector<TimedEvent>& timed = run.timed;
    // Bunching: consecutive points averaged into one, with the bunch factor in effect at
    // each point's time. m_candidates keeps the first original index of each group.
    m_bt.clear();
    m_by.clear();
    m_candidates.clear();
    {
        MirrenParams bp = par;
        size_t ev = 0;
        int i = 0;
        while (i < n) {
            while (ev < timed.size() && timed[ev].time <= t[i]) {
                if (timed[ev].opcode == kPestraBunchFactor)
                    ApplyValue(bp, kPestraBunchFactor, timed[ev].value, 0.0);
                ++ev;
            }
            const int b = std::min(bp.bunch, n - i);
            double st = 0, sy = 0;
            for (int k = 0; k < b; ++k) {
                st += t[i + k];
                sy += m_smooth[size_t(i + k)];
            }
            m_bt.push_back(st / b);
            m_by.push_back(sy / b);
            m_candidates.push_back(i);
            i += b;
        }
        m_candidates.push_back(n);
    }
    run.nb = int(m_bt.size());
}

void PeakDetector::AutoInitialEvents(const double* t, const double* y, int n,
                                     const DetectSettings& s, CPestraEventList& events)
{
    const CPestraEventDefinitions defs;
    double width = defs.EventDefault(kPestraInitPeakWidth);
    double threshold = defs.EventDefault(kPestraInitThreshold);
    double areaReject = 0.0, heightReject = 0.0;
    int bunch = 1;
    bool negative = false;
    if (n >= 8 && t && y) {
        // Peaks of a plain detection at S/N 10 give the shapes.
        DetectSettings plain = s;
        plain.algorithm = 3;
        plain.snThreshold = 10.0;
        plain.noiseRMS = true;
        Detect(t, y, n, plain);
        const double sigma = m_sigma;
        std::vector<double> widths;
        double minArea = std::numeric_limits<double>::max();
        // Shapes of the significant peaks: at least a tenth of the largest height (spikes
        // of single points on a noise-free trace would otherwise decide).
        double top = 0.0;
        for (const PeakResult& p : m_peaks)
            top = std::max(top, p.height);
        std::vector<PeakResult> significant;
        for (const PeakResult& p : m_peaks)
            if (p.height >= 0.1 * top && p.right - p.left >= 4)
                significant.push_back(p);
        m_peaks = significant;
        for (const PeakResult& p : m_peaks) {
            if (p.fwhm > 0)
                widths.push_back(p.fwhm);
            minArea = std::min(minArea, std::fabs(p.area));
        }
        const double dt = (t[n - 1] - t[0]) / double(n - 1);
        if (!widths.empty()) {
            std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
            width = widths[widths.size() / 2];
            if (dt > 0)
                bunch = std::clamp(int(width / dt / 20.0), 1, 64);
        }
        width = std::clamp(width, defs.EventMinVal(kPestraInitPeakWidth), defs.EventMaxVal(kPestraInitPeakWidth));
        heightReject = 3.0 * sigma;
        areaReject = m_peaks.empty() ? 0.0 : std::min(0.5 * minArea, heightReject * width * 60.0);  // width in minutes, areas in seconds
        // Threshold: half the weakest found peak's steepest slope over the slope noise.
        if (!m_peaks.empty() && dt > 0) {
            DetectSettings m;
            m.events.Add(CPestraEvent(kPestraInitPeakWidth, 0.0, width));
            m.events.Add(CPestraEvent(kPestraInitThreshold, 0.0, 1e3));
            m.events.Add(CPestraEvent(kPestraInitBunchFactor, 0.0, bunch));
            m.algorithm = 2;
            m.smoothingPoints = s.smoothingPoints;
            const std::vector<PeakResult> found = m_peaks;
            PrepareCommon(t, y, n, m);
            DetectMirren(t, y, n, m);  // fills the slope array
            const int nb = int(m_bt.size());
            // The slope noise as the detection measures it.
            double sd = 0.0;
            if (nb > 2) {
                const double dtb = (m_bt[size_t(nb - 1)] - m_bt[0]) / double(nb - 1);
                std::vector<double> a(m_slope.begin(), m_slope.begin() + nb);
                std::nth_element(a.begin(), a.begin() + nb / 2, a.end());
                double riseFrom = a[size_t(nb / 2)];
                sd = SlopeSpread(m_slope.data(), nb, SlopeNoise(m_sigmaS, bunch, SlopePoints(width, dtb, nb), dtb), a,
                                 riseFrom);
            }
            double weakest = std::numeric_limits<double>::max();
            for (const PeakResult& p : found) {
                double mx = 0.0;
                for (int k = 0; k < nb; ++k)
                    if (m_bt[size_t(k)] >= t[p.left] && m_bt[size_t(k)] <= t[p.apex])
                        mx = std::max(mx, m_slope[size_t(k)]);
                if (mx > 0)
                    weakest = std::min(weakest, mx);
            }
            if (sd > 0 && weakest < std::numeric_limits<double>::max())
                threshold = 0.5 * weakest / sd;
            m_peaks = found;
        }
        threshold = std::clamp(threshold, defs.EventMinVal(kPestraInitThreshold), defs.EventMaxVal(kPestraInitThreshold));
        // Negative peaks when the trace dips clearly below its baseline.
        std::vector<double> sm(static_cast<size_t>(n));
        MovingAverage(y, sm.data(), n, std::max(1, s.smoothingPoints));
        std::vector<double> sorted(sm);
        std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
        const double median = sorted[size_t(n / 2)];
        const double lowest = *std::min_element(sm.begin(), sm.end());
        negative = median - lowest > 10.0 * std::max(sigma, 1e-300);
    }
    CPestraEventList result;
    for (int i = 0; i < events.NumEvents(); ++i)
        if (!defs.IsOPCodeInitialEvent(events[i].OPCode()))
            result.Add(events[i]);
    auto add = [&](int op, double v) {
        CPestraEvent e(op, 0.0, v);
        e.Timed(0);
        result.Add(e);
    };
    // Initial events first, in the table's order.
    CPestraEventList ordered;
    add(kPestraInitPeakWidth, width);
    add(kPestraInitThreshold, threshold);
    add(kPestraInitAreaReject, std::clamp(areaReject, 0.0, 1e15));
    add(kPestraInitHeightReject, std::clamp(heightReject, 0.0, 1e15));
    add(kPestraInitBunchFactor, bunch);
    add(kPestraInitTension, defs.EventDefault(kPestraInitTension));
    add(kPestraInitNegativePeaks, negative ? 1.0 : 0.0);
    add(kPestraInitValleyDetection, defs.EventDefault(kPestraInitValleyDetection));
    // Put the initial events before the timed ones.
    const int timedCount = result.NumEvents() - 8;
    for (int i = timedCount; i < result.NumEvents(); ++i)
        ordered.Add(result[i]);
    for (int i = 0; i < timedCount; ++i)
        ordered.Add(result[i]);
    events = ordered;
}

}  // namespace bemrin
