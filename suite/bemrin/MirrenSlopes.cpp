// Slopes: the slope of the bunched trace at each point, the slope noise, and the walk
// along the slope that finds the peaks.
//
// The slope at a point is the difference of the means of the points after and before it
// over the distance between the two windows' centres, a window a quarter of the peak width
// in effect. The baseline's slope is the trace's median slope, bounded by its slope from
// end to end; the slope noise is the robust spread of the slopes about it (or what the
// trace's noise gives, where a peak fills the trace). The walk starts a peak where two
// slopes in a row rise over the threshold, follows it over its top, splits it where it
// rises again before the baseline (a valley) and ends it where the slope comes back
// within the end threshold; negative excursions are followed too. Timed events apply as
// the walk passes their times (forced baselines, splits, integration off, baseline holds,
// and any parameter). A cluster that the trace starts inside is split where its first
// peak reaches the trace's floor. Valleys between two tops of about one height that lie no
// deeper than a few noise units are then joined: the notches of a noisy top.
//
// Settings read: peak width, threshold and end threshold, bunch factor, negative peaks,
// tangent skim, integration, baseline hold, forced baselines and splits (events).

#include "suite/bemrin/MirrenSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bemrin {

using namespace mirren;

namespace mirren {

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

}  // namespace mirren

// The slope of each bunched point, and the running sums of the bunched signal (m_work).
// Reads: the peak width (initial, and timed events of it).
void PeakDetector::MirrenSlopes(MirrenRun& run)
{
    const MirrenParams& par = run.par;
    const std::vector<TimedEvent>& timed = run.timed;
    const int nb = run.nb;
    const double* bt = m_bt.data();
    const double* by = m_by.data();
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
    run.dtb = (bt[nb - 1] - bt[0]) / double(nb - 1);
    const double dtb = run.dtb;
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
}

// The baseline's own slope, whether the trace starts on its peak's front, and the slope
// noise; the two end points take the baseline's slope.
// Reads: the peak width, the threshold and the bunch factor at the trace's start.
void PeakDetector::MirrenSlopeNoise(MirrenRun& run)
{
    const MirrenParams& par = run.par;
    const int nb = run.nb;
    const double dtb = run.dtb;
    const double* bt = m_bt.data();
    const double* by = m_by.data();
    const double* prefix = m_work.data();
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
    run.startsOnRise = startsOnRise;
    run.baseSlope = baseSlope;
    run.riseFrom = riseFrom;
    run.sigmaD = sigmaD;
}

namespace {

// The walk's state as it goes along the slope: where it stands (on the baseline, rising,
// falling, in a dip and out of it), the peak under way, a baseline hold under way, and the
// peaks and holds it has found.
struct Walk {
    enum State { Base, Up, Down, NegDown, NegUp };
    const double* bt;
    const double* by;
    const double* slope;
    int nb;
    double dtb;
    bool startsOnRise;
    double riseFrom;
    double sigmaD;
    double sigmaS;  // the noise of the smoothed signal
    MirrenParams& par;
    std::vector<Raw>& raws;
    std::vector<Hold>& holds;
    State st = Base;
    int start = 0, cluster = 0;
    int leftEdge = 0;
    bool atValley = false;
    bool skimAtStart = false;
    bool reportNeg = false;
    // A peak ends where its slope comes back within the end threshold once it has fallen:
    // steeper than that threshold, or to under half its height over its start. At the top
    // the slope passes zero too, and on a broad or noisy top it stays near zero a while.
    bool fell = false;
    double top = 0.0;
    int holdFrom = -1;
    double holdLevel = 0.0;

    void Close(int end, int redge, bool forced = false)
    {
        const bool neg = st == NegDown || st == NegUp;
        raws.push_back({start, std::max(start, end), leftEdge, redge, cluster, neg, skimAtStart, !neg || reportNeg,
                        forced, atValley});
    }
    // Points in each of the slope's two means at the peak width in effect.
    int WidthPoints() const { return std::max(1, dtb > 0 ? int(std::lround(par.peakWidth / dtb / 4.0)) : 1); }
};

// A timed event the walk passes at bunched point k: a forced baseline or integration off
// ends the peak under way, a split starts a new one there, a baseline hold starts or ends;
// any other event sets its parameter.
void WalkEvent(Walk& w, const TimedEvent& e, int k)
{
    switch (e.opcode) {
    case kPestraForceBaseline:
        if (w.st != Walk::Base) {
            w.Close(k, 0, true);
            w.st = Walk::Base;
            ++w.cluster;
        }
        break;
    case kPestraSplitPeak:
        if (w.st == Walk::Up || w.st == Walk::Down) {
            w.Close(k, 1);
            w.start = k;
            w.leftEdge = 1;
            w.atValley = false;
            w.skimAtStart = w.par.tangentSkim;
        }
        break;
    case kPestraIntegration:
        ApplyValue(w.par, e.opcode, e.value, e.value2);
        if (!w.par.integration && w.st != Walk::Base) {
            w.Close(k, 0, true);
            w.st = Walk::Base;
            ++w.cluster;
        }
        break;
    case kPestraBaselineHold: {
        const bool was = w.par.hold;
        ApplyValue(w.par, e.opcode, e.value, e.value2);
        if (w.par.hold && !was) {
            w.holdFrom = k;
            w.holdLevel = w.by[k];
        } else if (!w.par.hold && was && w.holdFrom >= 0) {
            w.holds.push_back({w.holdFrom, k, w.holdLevel});
            w.holdFrom = -1;
        }
        break;
    }
    default:
        ApplyValue(w.par, e.opcode, e.value, e.value2);
        break;
    }
}

// A rise from the baseline at bunched point k: a peak starts where the rise began, or
// continues the cluster of a peak that ended in a trough just before.
void WalkRise(Walk& w, int k)
{
    const double* slope = w.slope;
    const std::vector<Raw>& raws = w.raws;
    w.st = Walk::Up;
    w.fell = false;
    w.start = k;
    // Back to where the rise began.
    while (w.start > 0 && slope[w.start - 1] - w.riseFrom > 0.5 * w.sigmaD
           && (raws.empty() || w.start - 1 > raws.back().right))
        --w.start;
    if (w.start == 1 && w.startsOnRise)
        w.start = 0;
    w.leftEdge = 0;
    w.atValley = false;
    w.skimAtStart = false;
    // A rise right after a peak ended in a trough (the slope only touched zero there)
    // continues that peak's cluster from a valley.
    if (!raws.empty() && !raws.back().negative && raws.back().rightEdge == 0
        && w.start - raws.back().right <= w.WidthPoints() && raws.back().cluster == w.cluster) {
        w.raws.back().rightEdge = 1;
        w.start = raws.back().right;
        w.leftEdge = 1;
        w.atValley = true;
        w.skimAtStart = w.par.tangentSkim;
    } else {
        ++w.cluster;
    }
    w.top = *std::max_element(w.by + w.start, w.by + k + 1);
}

// A fall from the baseline at bunched point k: the fall of a peak that ended a little
// before (taken up again), the fall of a peak that the trace starts inside, or a dip.
void WalkFall(Walk& w, int k)
{
    const double* bt = w.bt;
    const double* by = w.by;
    const double* slope = w.slope;
    std::vector<Raw>& raws = w.raws;
    const double riseFrom = w.riseFrom;
    int from = k;
    while (from > 0 && slope[from - 1] - riseFrom < -0.5 * w.sigmaD && (raws.empty() || from - 1 > raws.back().right))
        --from;
    const int wNow = w.WidthPoints();
    const double sigB = w.sigmaS / std::sqrt(double(std::max(1, w.par.bunch)));
    Raw* last = raws.empty() ? nullptr : &raws.back();
    // The foot of the last peak's cluster (its first peak's start).
    size_t first = raws.size();
    while (first > 0 && raws[first - 1].cluster == w.cluster && !raws[first - 1].negative)
        --first;
    const int foot = first < raws.size() ? raws[first].left : 0;
    // The level the cluster rose from: its first peak's start, or the trace's first point
    // where that peak starts on the second one (the first point has no slope of its own, so
    // a rise from it is found from the second point, already up the front).
    const double footLevel = foot == 1 ? std::min(by[0], by[1]) : by[foot];
    if (last && !last->negative && !last->forced && last->rightEdge == 0 && last->cluster == w.cluster
        && from - last->right <= 4 * wNow
        && std::max(by[last->right] - riseFrom * (bt[last->right] - bt[foot]),
                    by[from] - riseFrom * (bt[from] - bt[foot]))
                - footLevel
            > 5.0 * sigB) {
        // A fall soon after a peak ended (within its width), where the peak's end or the
        // fall's start stands clearly above its cluster's foot: the slope only came back
        // near zero on a notch, a one-point dropout or a shoulder of its fall, and the fall
        // goes on. The peak is taken up again.
        w.start = last->left;
        w.leftEdge = last->leftEdge;
        w.atValley = last->atValley;
        w.skimAtStart = last->skim;
        raws.pop_back();
        w.top = *std::max_element(by + w.start, by + k + 1);
        w.fell = true;
        w.st = Walk::Down;
    } else if (from <= wNow + 1 && raws.empty()) {
        // A fall from the trace's first points (their slope takes a window it does not
        // have), where the walk has found nothing before it: the trace starts inside a
        // peak. (After a peak found in those points, the fall starts past that peak.)
        w.st = Walk::Down;
        w.start = 0;
        w.leftEdge = 0;
        w.atValley = false;
        w.skimAtStart = false;
        w.top = *std::max_element(by, by + k + 1);
        w.fell = true;
        ++w.cluster;
    } else {
        w.st = Walk::NegDown;
        w.reportNeg = w.par.negative;
        w.start = from;
        w.leftEdge = 0;
        w.atValley = false;
        w.skimAtStart = false;
        ++w.cluster;
    }
}

// Falling from a top at bunched point k: a rise again before the baseline is a valley
// between two peaks; the peak ends where the slope comes back within the end threshold.
void WalkDown(Walk& w, int k, double s0, double s1, double up, double down)
{
    const double* by = w.by;
    w.top = std::max(w.top, by[k]);
    if (s0 < -down)
        w.fell = true;
    if (s0 > up && s1 > up) {
        // Rising again before the baseline: a valley between two peaks.
        int apex = w.start;
        for (int q = w.start; q <= k; ++q)
            if (by[q] > by[apex])
                apex = q;
        int v = apex;
        for (int q = apex; q <= k; ++q)
            if (by[q] < by[v])
                v = q;
        w.Close(v, 1);
        w.start = v;
        w.leftEdge = 1;
        w.atValley = true;
        w.skimAtStart = w.par.tangentSkim;
        w.st = Walk::Up;
        w.fell = false;
        w.top = *std::max_element(by + v, by + k + 1);
    } else if (std::fabs(s0) < down && std::fabs(s1) < down
               && (w.fell || by[k] - by[w.start] < 0.5 * (w.top - by[w.start]))) {
        w.Close(k, 0);
        w.st = Walk::Base;
    }
}

}  // namespace

// The walk along the slope: the peaks of the trace (raws) and the held baselines.
// Reads: the threshold and end threshold, the peak width, the bunch factor, negative
// peaks, tangent skim, integration and baseline hold, as the timed events set them on the
// way; forced baselines and splits.
void PeakDetector::MirrenWalk(MirrenRun& run)
{
    Walk w{m_bt.data(), m_by.data(), m_slope.data(), run.nb, run.dtb, run.startsOnRise, run.riseFrom, run.sigmaD,
           m_sigmaS, run.par, run.raws, run.holds};
    const std::vector<TimedEvent>& timed = run.timed;
    const int nb = run.nb;
    size_t ev = 0;
    for (int k = 0; k < nb; ++k) {
        while (ev < timed.size() && timed[ev].time <= w.bt[k])
            WalkEvent(w, timed[ev++], k);
        const double up = w.par.threshold * w.sigmaD;
        const double down = (w.par.endThreshold > 0 ? w.par.endThreshold : w.par.threshold) * w.sigmaD;
        // Slopes over the baseline's own: a steep baseline is no rise.
        const double s0 = w.slope[k] - w.riseFrom;
        const double s1 = k + 1 < nb ? w.slope[k + 1] - w.riseFrom : s0;
        switch (w.st) {
        case Walk::Base:
            if (!w.par.integration)
                break;
            if (s0 > up && s1 > up)
                WalkRise(w, k);
            else if (s0 < -up && s1 < -up)
                WalkFall(w, k);
            break;
        case Walk::Up:
            w.top = std::max(w.top, w.by[k]);
            if (s0 <= 0)
                w.st = Walk::Down;
            break;
        case Walk::Down:
            WalkDown(w, k, s0, s1, up, down);
            break;
        case Walk::NegDown:
            if (s0 >= 0)
                w.st = Walk::NegUp;
            break;
        case Walk::NegUp:
            if (std::fabs(s0) < down && std::fabs(s1) < down) {
                w.Close(k, 0);
                w.st = Walk::Base;
            }
            break;
        }
    }
    if (w.st != Walk::Base)
        w.Close(nb - 1, 0);
    if (w.holdFrom >= 0)
        w.holds.push_back({w.holdFrom, nb - 1, w.holdLevel});
}

namespace mirren {

// A cluster that the trace starts inside (on the fall of a peak before it), whose first
// peak falls from there to the trace's floor (within three noise units of its low level,
// the tenth percentile of the bunched trace) before the next rises: the first one came all
// the way down to the baseline, and the next is a peak of its own on the baseline at its
// feet, not the second of a pair whose common baseline runs from the trace's first point,
// which is on a flank. The clusters after it are numbered on.
void SplitAtFloor(std::vector<Raw>& raws, const double* by, int nb, double sigma, std::vector<double>& scratch)
{
    if (raws.size() < 2 || nb < 3 || raws[0].left != 0 || raws[0].negative)
        return;
    Raw& a = raws[0];
    Raw& b = raws[1];
    if (b.cluster != a.cluster || b.leftEdge != 1 || a.right != b.left || b.negative || b.skim || a.forced)
        return;
    if (scratch.size() < size_t(nb))
        scratch.resize(size_t(nb));
    std::copy(by, by + nb, scratch.begin());
    std::nth_element(scratch.begin(), scratch.begin() + nb / 10, scratch.begin() + nb);
    const double floor = scratch[size_t(nb / 10)] + 3.0 * sigma;
    if (by[b.left] > floor || by[0] <= floor)
        return;
    a.rightEdge = 0;
    b.leftEdge = 0;
    b.atValley = false;
    for (size_t k = 1; k < raws.size(); ++k)
        ++raws[k].cluster;
}

}  // namespace mirren

// Valleys that are the notches of one peak's top joined.
// Reads: the bunch factor.
void PeakDetector::MirrenJoinNotches(MirrenRun& run)
{
    const MirrenParams& par = run.par;
    std::vector<Raw>& raws = run.raws;
    const double* bt = m_bt.data();
    const double* by = m_by.data();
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
}

}  // namespace bemrin
