// The event-driven integrator: a slope detector whose parameters come from the event
// list (initial values, then timed events in time order).

#include "suite/bemrin/PeakCore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bemrin {

namespace {

struct MirrenParams {
    double peakWidth = 0.1;
    double threshold = 5.0;
    double endThreshold = 0.0;  // 0 = as the start threshold
    double areaReject = 0.0;
    double heightReject = 0.0;
    int bunch = 1;
    double tension = 0.5;
    bool tensionSet = false;  // only an event bends the baseline towards the valleys
    bool negative = false;
    bool valley = false;
    bool integration = true;
    bool tangentSkim = false;
    bool hold = false;
};

struct TimedEvent {
    double time;
    int opcode;
    double value;
    double value2;
};

double LineAt(double t0, double y0, double t1, double y1, double t)
{
    if (t1 == t0)
        return 0.5 * (y0 + y1);
    return y0 + (y1 - y0) * (t - t0) / (t1 - t0);
}

constexpr double kTailSpreads = 2.0;
constexpr double kPeakSlopeSpread = 3.0;

// Points in each of the two means that give the slope: a quarter of the peak width.
int SlopePoints(double peakWidth, double dtb, int nb)
{
    const int w = dtb > 0 ? int(std::lround(peakWidth / dtb / 4.0)) : 1;
    return std::clamp(w, 1, std::max(1, nb / 4));
}

// The spread of that slope on a trace of noise sigma alone (bunched points average bunch
// of them): two means of w points, (w + 1) intervals apart.
double SlopeNoise(double sigma, int bunch, int w, double dtb)
{
    if (dtb <= 0)
        return 0.0;
    return sigma / std::sqrt(double(std::max(1, bunch))) * std::sqrt(2.0 / w) / ((w + 1) * dtb);
}

// Slope noise: the robust spread of the slopes about the baseline's (riseFrom, their
// median), where that is about what the trace's noise (measured away from its peaks) gives
// (fromNoise): most slopes are the baseline's, and rises are measured from its slope.
// Where the spread stands far above that, a peak fills much of a short scheduled trace and
// most slopes are the peak's own (no rise would pass the threshold, and their median is no
// baseline's slope): the noise gives the slope noise, and rises are measured from level.
double SlopeSpread(const double* slope, int nb, double fromNoise, std::vector<double>& scratch, double& riseFrom)
{
    for (int k = 0; k < nb; ++k)
        scratch[size_t(k)] = std::fabs(slope[k] - riseFrom);
    std::nth_element(scratch.begin(), scratch.begin() + nb / 2, scratch.begin() + nb);
    const double spread = 1.4826 * scratch[size_t(nb / 2)];
    if (spread <= kPeakSlopeSpread * fromNoise)
        return spread;
    riseFrom = 0.0;
    return fromNoise;
}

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

void PeakDetector::DetectMirren(const double* t, const double* y, int n, const DetectSettings& s)
{
    const CPestraEventDefinitions defs;
    MirrenParams par = InitialParams(s.events);
    // Where the peak width is left at its default (a few seconds, which every new component's
    // initial events carry), it stands far under the peaks of many traces, and slopes over a
    // few points follow the noise of their tops: the trace's own main peak gives the width
    // then, where it is the wider. A width set to any other value is kept as set.
    if (par.peakWidth == defs.EventDefault(kPestraInitPeakWidth))
        par.peakWidth = std::clamp(TraceWidth(t, m_smooth.data(), n, m_sigmaS, m_scratch), par.peakWidth,
                                   defs.EventMaxVal(kPestraInitPeakWidth));
    // Timed events in time order; equal times keep list order.
    std::vector<TimedEvent> timed;
    for (int i = 0; i < s.events.NumEvents(); ++i) {
        const CPestraEvent& e = s.events[i];
        if (defs.IsOPCodeTimedEvent(e.OPCode()) && defs.IsKnownOPCode(e.OPCode()) && e.OPCode() > 0)
            timed.push_back({e.Time(), e.OPCode(), e.Value(), e.Value2()});
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });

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
    const int nb = int(m_bt.size());
    if (nb < 3)
        return;
    const double* bt = m_bt.data();
    const double* by = m_by.data();
    auto origFirst = [&](int k) { return m_candidates[size_t(k)]; };
    auto origLast = [&](int k) { return m_candidates[size_t(k + 1)] - 1; };

    // Slope: difference of the means of w points after and before each point, over the
    // distance between the two windows' centres. w follows the peak width in effect.
    if (m_slope.size() < size_t(nb))
        m_slope.resize(size_t(nb));
    if (m_work.size() < size_t(nb + 1))
        m_work.resize(size_t(nb + 1));
    double* prefix = m_work.data();
    prefix[0] = 0.0;
    for (int k = 0; k < nb; ++k)
        prefix[k + 1] = prefix[k] + by[k];
    const double dtb = (bt[nb - 1] - bt[0]) / double(nb - 1);
    {
        MirrenParams wp = par;
        size_t ev = 0;
        for (int k = 0; k < nb; ++k) {
            while (ev < timed.size() && timed[ev].time <= bt[k]) {
                if (timed[ev].opcode == kPestraPeakWidth)
                    ApplyValue(wp, kPestraPeakWidth, timed[ev].value, 0.0);
                ++ev;
            }
            const int w = SlopePoints(wp.peakWidth, dtb, nb);
            const int wl = std::min(w, k), wr = std::min(w, nb - 1 - k);
            const int ww = std::min(wl, wr);
            if (ww <= 0) {
                m_slope[size_t(k)] = 0.0;
                continue;
            }
            const double after = (prefix[k + 1 + ww] - prefix[k + 1]) / ww;
            const double before = (prefix[k] - prefix[k - ww]) / ww;
            const double dist = 0.5 * (bt[k + 1] + bt[k + ww]) - 0.5 * (bt[k - 1] + bt[k - ww]);
            m_slope[size_t(k)] = dist > 0 ? (after - before) / dist : 0.0;
        }
    }
    const double* slope = m_slope.data();
    // The baseline's own slope: the median slope of the trace.
    if (m_scratch.size() < size_t(nb))
        m_scratch.resize(size_t(nb));
    std::copy(slope, slope + nb, m_scratch.begin());
    std::nth_element(m_scratch.begin(), m_scratch.begin() + nb / 2, m_scratch.begin() + nb);
    // The baseline's slope is no steeper than the trace's from its first points to its
    // last, nor of the other sign: on a short trace that a peak fills, most slopes are the
    // peak's fall, and their median is its tail's, not a baseline's. A short trace may start
    // on its main peak's front: steep from its first point, its top within a peak width,
    // its first point clearly above its last, which is down near the floor (under a
    // twentieth of the top). Its slope from end to end is then that of the peak's front
    // and tail, not a baseline's, and with it a long tail falling straight to the floor
    // would be taken for baseline and cut at its knee: the baseline is level there, and the
    // peak starts at the first point. (A tail that ends high, on a raised background, keeps
    // the slope from end to end, which stops it at its knee.)
    const double slopeNoise = SlopeNoise(m_sigmaS, par.bunch, SlopePoints(par.peakWidth, dtb, nb), dtb);
    const bool startsOnRise = [&] {
        const int apex = int(std::max_element(by, by + nb) - by);
        const double top = by[apex];
        const double sigB = m_sigmaS / std::sqrt(double(std::max(1, par.bunch)));
        return slope[1] > par.threshold * slopeNoise && bt[apex] - bt[0] <= par.peakWidth
               && by[0] - by[nb - 1] > std::max(0.05 * (top - by[nb - 1]), 3.0 * sigB) && by[nb - 1] < 0.05 * top;
    }();
    const double baseSlope = [&] {
        if (startsOnRise)
            return 0.0;
        const double median = m_scratch[size_t(nb / 2)];
        const int e = std::min(SlopePoints(par.peakWidth, dtb, nb), nb / 2);
        const double first = prefix[e] / e, last = (prefix[nb] - prefix[nb - e]) / e;
        const double span = 0.5 * (bt[nb - 1] + bt[nb - e]) - 0.5 * (bt[0] + bt[e - 1]);
        const double overall = span > 0 ? (last - first) / span : 0.0;
        if (median * overall <= 0)
            return 0.0;
        return std::fabs(median) < std::fabs(overall) ? median : overall;
    }();
    double riseFrom = baseSlope;
    double sigmaD = SlopeSpread(slope, nb, slopeNoise, m_scratch, riseFrom);
    {
        double mx = 0;
        for (int k = 0; k < nb; ++k)
            mx = std::max(mx, std::fabs(slope[k]));
        sigmaD = std::max(sigmaD, mx * 1e-9 + std::numeric_limits<double>::min() * 1e6);
    }
    // The two end points have no slope of their own: the baseline's.
    m_slope[0] = baseSlope;
    m_slope[size_t(nb - 1)] = baseSlope;

    // The state machine.
    struct Raw {
        int left, right;   // bunched indices
        int leftEdge, rightEdge;
        int cluster;
        bool negative;
        bool skim;
        bool report;  // negative peaks are followed always (so that the recovery from a
                      // dip is not taken for a peak) but reported only when switched on
        bool forced;  // ended by a forced baseline or integration off
        bool atValley;  // began where the slope rose again before the baseline (no event)
    };
    std::vector<Raw> raws;
    struct Hold {
        int from, to;
        double level;
    };
    std::vector<Hold> holds;
    enum State { Base, Up, Down, NegDown, NegUp };
    State st = Base;
    int start = 0, cluster = 0;
    int leftEdge = 0;
    bool atValley = false;
    size_t ev = 0;
    int holdFrom = -1;
    double holdLevel = 0.0;
    bool skimAtStart = false;
    bool reportNeg = false;
    // A peak ends where its slope comes back within the end threshold once it has fallen:
    // steeper than that threshold, or to under half its height over its start. At the top
    // the slope passes zero too, and on a broad or noisy top it stays near zero a while.
    bool fell = false;
    double top = 0.0;
    auto close = [&](int end, int redge, bool forced = false) {
        const bool neg = st == NegDown || st == NegUp;
        raws.push_back({start, std::max(start, end), leftEdge, redge, cluster, neg, skimAtStart,
                        !neg || reportNeg, forced, atValley});
    };
    for (int k = 0; k < nb; ++k) {
        while (ev < timed.size() && timed[ev].time <= bt[k]) {
            const TimedEvent& e = timed[ev++];
            switch (e.opcode) {
            case kPestraForceBaseline:
                if (st != Base) {
                    close(k, 0, true);
                    st = Base;
                    ++cluster;
                }
                break;
            case kPestraSplitPeak:
                if (st == Up || st == Down) {
                    close(k, 1);
                    start = k;
                    leftEdge = 1;
                    atValley = false;
                    skimAtStart = par.tangentSkim;
                }
                break;
            case kPestraIntegration:
                ApplyValue(par, e.opcode, e.value, e.value2);
                if (!par.integration && st != Base) {
                    close(k, 0, true);
                    st = Base;
                    ++cluster;
                }
                break;
            case kPestraBaselineHold: {
                const bool was = par.hold;
                ApplyValue(par, e.opcode, e.value, e.value2);
                if (par.hold && !was) {
                    holdFrom = k;
                    holdLevel = by[k];
                } else if (!par.hold && was && holdFrom >= 0) {
                    holds.push_back({holdFrom, k, holdLevel});
                    holdFrom = -1;
                }
                break;
            }
            default:
                ApplyValue(par, e.opcode, e.value, e.value2);
                break;
            }
        }
        const double up = par.threshold * sigmaD;
        const double down = (par.endThreshold > 0 ? par.endThreshold : par.threshold) * sigmaD;
        // Slopes over the baseline's own: a steep baseline is no rise.
        const double s0 = slope[k] - riseFrom;
        const double s1 = k + 1 < nb ? slope[k + 1] - riseFrom : s0;
        switch (st) {
        case Base:
            if (!par.integration)
                break;
            if (s0 > up && s1 > up) {
                st = Up;
                fell = false;
                start = k;
                // Back to where the rise began.
                while (start > 0 && slope[start - 1] - riseFrom > 0.5 * sigmaD
                       && (raws.empty() || start - 1 > raws.back().right))
                    --start;
                if (start == 1 && startsOnRise)
                    start = 0;
                leftEdge = 0;
                atValley = false;
                skimAtStart = false;
                // A rise right after a peak ended in a trough (the slope only touched zero
                // there) continues that peak's cluster from a valley.
                const int wNow = std::max(1, dtb > 0 ? int(std::lround(par.peakWidth / dtb / 4.0)) : 1);
                if (!raws.empty() && !raws.back().negative && raws.back().rightEdge == 0
                    && start - raws.back().right <= wNow && raws.back().cluster == cluster) {
                    raws.back().rightEdge = 1;
                    start = raws.back().right;
                    leftEdge = 1;
                    atValley = true;
                    skimAtStart = par.tangentSkim;
                } else {
                    ++cluster;
                }
                top = *std::max_element(by + start, by + k + 1);
            } else if (s0 < -up && s1 < -up) {
                int from = k;
                while (from > 0 && slope[from - 1] - riseFrom < -0.5 * sigmaD
                       && (raws.empty() || from - 1 > raws.back().right))
                    --from;
                const int wNow = std::max(1, dtb > 0 ? int(std::lround(par.peakWidth / dtb / 4.0)) : 1);
                Raw* last = raws.empty() ? nullptr : &raws.back();
                const double sigB = m_sigmaS / std::sqrt(double(std::max(1, par.bunch)));
                // The foot of the last peak's cluster (its first peak's start).
                size_t first = raws.size();
                while (first > 0 && raws[first - 1].cluster == cluster && !raws[first - 1].negative)
                    --first;
                const int foot = first < raws.size() ? raws[first].left : 0;
                if (last && !last->negative && !last->forced && last->rightEdge == 0
                    && last->cluster == cluster && from - last->right <= 4 * wNow
                    && std::max(by[last->right] - riseFrom * (bt[last->right] - bt[foot]),
                                by[from] - riseFrom * (bt[from] - bt[foot])) - by[foot] > 5.0 * sigB) {
                    // A fall soon after a peak ended (within its width), where the peak's end
                    // or the fall's start stands clearly above its cluster's foot: the slope
                    // only came back near zero on a notch, a one-point dropout or a shoulder
                    // of its fall, and the fall goes on. The peak is taken up again.
                    start = last->left;
                    leftEdge = last->leftEdge;
                    atValley = last->atValley;
                    skimAtStart = last->skim;
                    raws.pop_back();
                    top = *std::max_element(by + start, by + k + 1);
                    fell = true;
                    st = Down;
                } else if (from <= wNow + 1) {
                    // A fall from the trace's first points (their slope takes a window it
                    // does not have): the trace starts inside a peak.
                    st = Down;
                    start = 0;
                    leftEdge = 0;
                    atValley = false;
                    skimAtStart = false;
                    top = *std::max_element(by, by + k + 1);
                    fell = true;
                    ++cluster;
                } else {
                    st = NegDown;
                    reportNeg = par.negative;
                    start = from;
                    leftEdge = 0;
                    atValley = false;
                    skimAtStart = false;
                    ++cluster;
                }
            }
            break;
        case Up:
            top = std::max(top, by[k]);
            if (s0 <= 0)
                st = Down;
            break;
        case Down:
            top = std::max(top, by[k]);
            if (s0 < -down)
                fell = true;
            if (s0 > up && s1 > up) {
                // Rising again before the baseline: a valley between two peaks.
                int apex = start;
                for (int q = start; q <= k; ++q)
                    if (by[q] > by[apex])
                        apex = q;
                int v = apex;
                for (int q = apex; q <= k; ++q)
                    if (by[q] < by[v])
                        v = q;
                close(v, 1);
                start = v;
                leftEdge = 1;
                atValley = true;
                skimAtStart = par.tangentSkim;
                st = Up;
                fell = false;
                top = *std::max_element(by + v, by + k + 1);
            } else if (std::fabs(s0) < down && std::fabs(s1) < down
                       && (fell || by[k] - by[start] < 0.5 * (top - by[start]))) {
                close(k, 0);
                st = Base;
            }
            break;
        case NegDown:
            if (s0 >= 0)
                st = NegUp;
            break;
        case NegUp:
            if (std::fabs(s0) < down && std::fabs(s1) < down) {
                close(k, 0);
                st = Base;
            }
            break;
        }
    }
    if (st != Base)
        close(nb - 1, 0);
    // A valley that the slope found between two tops of about one height (the lower over
    // half the higher's height above the pair's feet) is one peak's notch, not two peaks,
    // where it lies no deeper under the lower top than five noise units, or is only a notch
    // (one or two points under half the way down): the notches and dropouts of a noisy top,
    // whose slopes pass the threshold, split no peak. A lower bump beside a peak stays apart.
    {
        const double sigV = m_sigmaS / std::sqrt(double(std::max(1, par.bunch)));
        for (size_t k = raws.size(); k-- > 1;) {
            Raw& a = raws[k - 1];
            const Raw& b = raws[k];
            if (!b.atValley || b.cluster != a.cluster || a.negative || b.negative || b.skim || a.right != b.left)
                continue;
            const int apexA = int(std::max_element(by + a.left, by + a.right + 1) - by);
            const int apexB = int(std::max_element(by + b.left, by + b.right + 1) - by);
            const double topA = by[apexA], topB = by[apexB];
            // The valley: the lowest point between the two tops (a peak may have ended a
            // little after it, where its slope came back).
            const int v = int(std::min_element(by + apexA, by + apexB + 1) - by);
            const double lower = std::min(topA, topB);
            const double depth = lower - by[v];
            const double level = 0.5 * (lower + by[v]);
            int lo = v, hi = v;
            while (lo > a.left && by[lo - 1] < level)
                --lo;
            while (hi < b.right && by[hi + 1] < level)
                ++hi;
            const double feet = LineAt(bt[a.left], by[a.left], bt[b.right], by[b.right], bt[v]);
            const bool nearTop = lower - feet > 0.5 * (std::max(topA, topB) - feet);
            const bool separate = !nearTop || (depth > 5.0 * sigV && hi - lo + 1 > 2);
            if (separate)
                continue;
            a.right = b.right;
            a.rightEdge = b.rightEdge;
            raws.erase(raws.begin() + long(k));
        }
    }
    // Cluster ends: out to where the signal stops changing by more than its noise.
    {
        double sigB = 0.0;
        for (int k = 1; k < nb; ++k)
            sigB += (by[k] - by[k - 1]) * (by[k] - by[k - 1]);
        sigB = m_sigmaS / std::sqrt(double(std::max(1, par.bunch)));
        const int wEdge = std::max(3, dtb > 0 ? int(std::lround(par.peakWidth / dtb)) : 3);
        for (size_t k = 0; k < raws.size(); ++k) {
            Raw& r = raws[k];
            const bool firstOfCluster = k == 0 || raws[k - 1].cluster != r.cluster;
            const bool lastOfCluster = k + 1 == raws.size() || raws[k + 1].cluster != r.cluster;
            const int lo = k == 0 ? 0 : raws[k - 1].right;
            const int hi = k + 1 == raws.size() ? nb - 1 : raws[k + 1].left;
            if (firstOfCluster && r.leftEdge == 0)
                r.left = std::max(lo, ExtendToFlat(by, nb, r.left, -1, wEdge, sigB, !r.negative, baseSlope * dtb));
            if (lastOfCluster && r.rightEdge == 0 && !r.forced) {
                r.right = std::min(hi, ExtendToFlat(by, nb, r.right, +1, wEdge, sigB, !r.negative, baseSlope * dtb));
                // A tail whose slope is lost in its noise goes on falling: on while the
                // mean of the next few points stands clearly under that of the ones before
                // (two spreads of the difference of two such means of noise).
                if (!r.negative) {
                    // Near the trace's end the means are shortened to the points left
                    // (three at least): a tail that the end of a short trace leaves fewer
                    // points than two full means is walked on as far as it clearly falls.
                    const int full = std::max(3, 2 * SlopePoints(par.peakWidth, dtb, nb));
                    while (true) {
                        const int m = hi == nb - 1 ? std::min(full, (nb - r.right) / 2) : full;
                        if (m < 3 || r.right + 2 * m > hi + 1 || r.right + 2 * m > nb)
                            break;
                        const double clear = kTailSpreads * sigB * std::sqrt(2.0 / m);
                        auto mean = [&](int a) {
                            return (prefix[a + m] - prefix[a]) / m;
                        };
                        if (!(mean(r.right) - mean(r.right + m) + riseFrom * dtb * m > clear))
                            break;
                        r.right += m;
                    }
                }
            }
        }
    }
    if (holdFrom >= 0)
        holds.push_back({holdFrom, nb - 1, holdLevel});

    // Baselines per cluster: a straight line under the cluster, bent towards each inner
    // valley by (1 - tension), or through the valleys with valley detection.
    std::vector<PeakResult> out;
    size_t i = 0;
    while (i < raws.size()) {
        size_t j = i;
        while (j + 1 < raws.size() && raws[j + 1].cluster == raws[i].cluster)
            ++j;
        const int c0 = raws[i].left, c1 = raws[j].right;
        double y0 = by[c0], y1 = by[c1];
        // Outer baseline levels: the mean of the points just outside the cluster, which
        // keeps the noise and the last of a tail out of the baseline. The means are taken
        // at their mean times, so that a sloped baseline is not lifted at one end and
        // lowered at the other.
        {
            const int wOut = std::max(3, dtb > 0 ? int(std::lround(par.peakWidth / dtb / 2.0)) : 3);
            const int lo = i == 0 ? 0 : raws[i - 1].right;
            const int hi = j + 1 == raws.size() ? nb - 1 : raws[j + 1].left;
            double tl = bt[c0], yl = y0, tr = bt[c1], yr = y1;
            if (raws[i].leftEdge == 0) {
                double st = 0, sum = 0;
                int c = 0;
                for (int q = c0; q >= std::max(lo, c0 - wOut + 1); --q, ++c) {
                    st += bt[q];
                    sum += by[q];
                }
                if (c > 0) {
                    tl = st / c;
                    yl = sum / c;
                }
            }
            if (raws[j].rightEdge == 0) {
                double st = 0, sum = 0;
                int c = 0;
                for (int q = c1; q <= std::min(hi, c1 + wOut - 1); ++q, ++c) {
                    st += bt[q];
                    sum += by[q];
                }
                if (c > 0) {
                    tr = st / c;
                    yr = sum / c;
                }
            }
            // A cluster that the trace starts (ends) in, its top inside the trace and its
            // first (last) point clearly above the other side's level (a tenth of the way
            // up to the top, and five noise units): that point is on the peak's flank, not
            // on a baseline, and the baseline is level from the other side. (A trace that
            // starts on a fall from its first point holds the tail of a peak before it.)
            const int topAt = int(std::max_element(by + c0, by + c1 + 1) - by);
            const double sigB = m_sigmaS / std::sqrt(double(std::max(1, par.bunch)));
            auto onFlank = [&](double end, double other) {
                return end - other > std::max(0.1 * (by[topAt] - other), 5.0 * sigB);
            };
            if (c0 == 0 && topAt > 0 && raws[i].leftEdge == 0 && (startsOnRise || onFlank(by[0], yr)))
                yl = yr;
            else if (c1 == nb - 1 && topAt < nb - 1 && raws[j].rightEdge == 0 && onFlank(by[nb - 1], yl))
                yr = yl;
            y0 = LineAt(tl, yl, tr, yr, bt[c0]);
            y1 = LineAt(tl, yl, tr, yr, bt[c1]);
        }
        for (const Hold& h : holds) {
            if (c0 >= h.from && c0 <= h.to)
                y0 = h.level;
            if (c1 >= h.from && c1 <= h.to)
                y1 = h.level;
        }
        const double t0 = bt[c0], t1 = bt[c1];
        // Valley detection is taken from its value at the cluster start (timed events
        // have already been applied while scanning).
        auto baseAt = [&](int k, bool inner) {
            const double line = LineAt(t0, y0, t1, y1, bt[k]);
            if (!inner)
                return line;
            double v = by[k];
            for (const Hold& h : holds)
                if (k >= h.from && k <= h.to)
                    v = h.level;
            if (par.valley)
                return v;
            const double ten = par.tensionSet ? std::clamp(par.tension, 0.0, 1.0) : 1.0;
            return ten * line + (1.0 - ten) * v;
        };
        for (size_t k = i; k <= j; ++k) {
            const Raw& r = raws[k];
            if (!r.report)
                continue;
            PeakResult p;
            p.left = origFirst(r.left);
            p.right = origLast(r.right);
            p.leftEdge = r.leftEdge;
            p.rightEdge = r.rightEdge;
            // Baselines the events drew stay as drawn.
            p.fixedBaseline = par.valley || r.forced || r.skim || (par.tensionSet && par.tension < 1.0);
            for (const Hold& h : holds)
                if (h.from <= c1 && h.to >= c0)
                    p.fixedBaseline = true;
            p.leftBase = baseAt(r.left, k > i);
            p.rightBase = baseAt(r.right, k < j);
            // Tangent skim: a small peak on the falling side of the previous one gets the
            // tangent from the valley to its end as baseline; the parent spans both.
            if (r.skim && k > i && !r.negative && !out.empty()) {
                PeakResult& parent = out.back();
                const double vy = by[r.left];
                const double ey = by[r.right];
                int pa = r.left;
                for (int q = r.left; q <= r.right; ++q)
                    if (by[q] > by[pa])
                        pa = q;
                const double riderHeight = by[pa] - LineAt(bt[r.left], vy, bt[r.right], ey, bt[pa]);
                if (riderHeight < 0.5 * std::fabs(parent.height) && by[r.left] > by[r.right]) {
                    p.leftBase = vy;
                    p.rightBase = ey;
                    p.leftEdge = 4;
                    p.rightEdge = 4;
                    parent.right = p.right;
                    parent.rightBase = LineAt(t0, y0, t1, y1, t[parent.right]);
                    parent.rightEdge = r.rightEdge;
                    parent.rightRT = t[parent.right];
                    parent.fixedBaseline = true;
                }
            }
            // Apex on the original (smoothed) signal.
            int a = p.left;
            for (int q = p.left; q <= p.right; ++q)
                if (r.negative ? m_smooth[size_t(q)] < m_smooth[size_t(a)] : m_smooth[size_t(q)] > m_smooth[size_t(a)])
                    a = q;
            p.apex = a;
            p.leftRT = t[p.left];
            p.rightRT = t[p.right];
            p.height = m_smooth[size_t(a)] - LineAt(p.leftRT, p.leftBase, p.rightRT, p.rightBase, t[a]);
            out.push_back(p);
        }
        i = j + 1;
    }
    // Areas, with the rider's area taken off its parent.
    for (size_t k = 0; k < out.size(); ++k) {
        PeakResult& p = out[k];
        CompletePeak(t, m_smooth.data(), y, n, p, m_snNoise);
    }
    for (size_t k = 1; k < out.size(); ++k)
        if (out[k].leftEdge == 4 && out[k - 1].right >= out[k].right)
            out[k - 1].area -= out[k].area;
    for (PeakResult& p : out) {
        if (std::fabs(p.area) < par.areaReject || std::fabs(p.height) < par.heightReject)
            continue;
        if (p.right <= p.left || p.height == 0)
            continue;
        m_peaks.push_back(p);
    }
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
