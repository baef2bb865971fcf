// Candidates: the apexes of the detection signal that stand out of their surroundings.
//
// Every local maximum of the detection signal has a prominence: how far it stands above
// the higher of the two lowest points (cols) between it and the next higher signal on
// either side (or the end of the trace). A maximum is a peak's apex when its prominence
// is at least the S/N threshold times the trace's noise (the peak stands out of the
// baseline), and, when its col lies towards a higher neighbour, at least
//   - (valley S/N + 2) times the noise of the detection signal where it stands (a notch
//     in a noisy top, whose noise is far above the baseline's, does not split a peak; on
//     a trace of counts that noise is at least the counting noise of apex and col),
//   - the rise percentage of its height above the lower col (a valley that is not
//     significantly below the smaller apex joins the two),
// and that valley is more than a notch (one or two raw points, a dropout of the signal).
// A spike (one or two raw points standing far above the points around them, far narrower
// than the expected width) is no apex; the peak it sits on, if any, takes it in.
//
// Settings read: snThreshold, valleySN, riseFactor, expectedWidthSec.

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bemrin {

namespace {

// Counts a point from which a valley is weighed against the counting noise too.
constexpr double kManyCounts = 10.0;

// The lowest point of a run: its value and index; `separating` when it lies between the
// maximum and a higher one (not merely back to the trace's end).
struct Low {
    double v = std::numeric_limits<double>::infinity();
    int i = -1;
    bool separating = false;
    void Take(const Low& o)
    {
        if (o.v < v)
            *this = o;
    }
    void Take(double x, int k)
    {
        if (x < v) {
            v = x;
            i = k;
        }
    }
};

// The col on one side of every maximum: the lowest point between it and the nearest
// maximum behind it (in walking order) whose signal is higher, or, when none is, the
// lowest point back to the trace's end (none at all for a maximum on the end point). A
// stack holds the maxima whose signal falls, each with the lowest point between it and
// the maximum above it on the stack. `strict` decides ties between equal maxima, so that
// of two equal maxima only one counts the other as higher. runs[q] is the lowest point
// strictly between maxima q - 1 and q (runs[0] before the first, runs[m] after the last).
void ColsOneSide(const double* ds, const std::vector<int>& maxima, const std::vector<Low>& runs, bool forward,
                 bool strict, std::vector<Low>& out, std::vector<std::pair<int, Low>>& stack)
{
    const int m = int(maxima.size());
    out.assign(size_t(m), Low{});
    stack.clear();
    Low behind;  // lowest point from the walk's start
    for (int r = 0; r < m; ++r) {
        const int q = forward ? r : m - 1 - r;
        const int c = maxima[size_t(q)];
        const Low& run = runs[size_t(forward ? q : q + 1)];
        behind.Take(run);
        if (!stack.empty())
            stack.back().second.Take(run);
        Low passed;
        const double h = ds[c];
        while (!stack.empty()) {
            const double top = ds[maxima[size_t(stack.back().first)]];
            if (strict ? !(top < h) : !(top <= h))
                break;
            passed.Take(stack.back().second);
            stack.pop_back();
        }
        if (stack.empty()) {
            out[size_t(q)] = behind;
        } else {
            stack.back().second.Take(passed);
            out[size_t(q)] = stack.back().second;
            out[size_t(q)].separating = true;
        }
        stack.push_back({q, Low{}});
    }
}

// Blockwise prefix minima g and suffix minima h over blocks of 2 half + 1 points: the
// minimum over the centred window at i is min(h[max(0, i - half)], g[min(n - 1, i + half)])
// (exact inside the trace, that of a slightly larger window near its ends). The caller
// reads it only where it needs it, for screening.
void WindowMinBound(const double* in, int n, int half, std::vector<double>& g, std::vector<double>& h)
{
    const int w = 2 * half + 1;
    if (g.size() < size_t(n))
        g.resize(size_t(n));
    if (h.size() < size_t(n))
        h.resize(size_t(n));
    // The running minima depend each on the one before; the forward and the backward
    // chains of two blocks at a time are walked together so that they overlap in the
    // processor.
    double* gp = g.data();
    double* hp = h.data();
    int b = 0;
    for (; b + 2 * w <= n; b += 2 * w) {
        const int c = b + w, e = c + w;
        double gm = in[b], hm = in[c - 1], gm2 = in[c], hm2 = in[e - 1];
        gp[b] = gm;
        hp[c - 1] = hm;
        gp[c] = gm2;
        hp[e - 1] = hm2;
        for (int k = 1; k < w; ++k) {
            gm = std::min(gm, in[b + k]);
            hm = std::min(hm, in[c - 1 - k]);
            gm2 = std::min(gm2, in[c + k]);
            hm2 = std::min(hm2, in[e - 1 - k]);
            gp[b + k] = gm;
            hp[c - 1 - k] = hm;
            gp[c + k] = gm2;
            hp[e - 1 - k] = hm2;
        }
    }
    for (; b < n; b += w) {
        const int e = std::min(n, b + w);
        double gm = in[b], hm = in[e - 1];
        gp[b] = gm;
        hp[e - 1] = hm;
        for (int i = b + 1, j = e - 2; i < e; ++i, --j) {
            gm = std::min(gm, in[i]);
            hm = std::min(hm, in[j]);
            gp[i] = gm;
            hp[j] = hm;
        }
    }
}

// The lowest point of ds[a, e): the first of equal lowest values (none below +inf: an
// empty Low). The lowest value first, on four running minima so that the walk does not
// wait on one, then the first point that equals it.
Low LowestIn(const double* ds, int a, int e)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double m0 = inf, m1 = inf, m2 = inf, m3 = inf;
    auto down = [](double& m, double x) { m = x < m ? x : m; };
    int i = a;
    for (; i + 4 <= e; i += 4) {
        down(m0, ds[i]);
        down(m1, ds[i + 1]);
        down(m2, ds[i + 2]);
        down(m3, ds[i + 3]);
    }
    for (; i < e; ++i)
        down(m0, ds[i]);
    down(m0, m1);
    down(m2, m3);
    down(m0, m2);
    Low l;
    if (!(m0 < inf))
        return l;
    for (i = a; !(ds[i] == m0); ++i) {
    }
    l.v = ds[i];
    l.i = i;
    return l;
}

// A notch: a valley of one or two raw points (a dropout of the signal) below half the way
// from the apex down to the valley's bottom, far narrower than the peak it cuts into: a
// quarter of the apex's own width at half its height above `base` (and of the expected
// width).
bool IsNotch(const double* t, const double* y, int n, int col, int apex, double base, double widthMin)
{
    if (!(widthMin > 0))
        return false;
    int b = col;
    for (int i = std::max(0, col - 2); i <= std::min(n - 1, col + 2); ++i)
        if (y[i] < y[b])
            b = i;
    const double level = 0.5 * (y[apex] + y[b]);
    int l = b, r = b;
    while (l > 0 && y[l - 1] < level)
        --l;
    while (r + 1 < n && y[r + 1] < level)
        ++r;
    if (l == 0 || r == n - 1 || r - l + 1 > 2)
        return false;
    const double dip = t[r + 1] - t[l - 1];
    // The apex's width at half its height, across the notch.
    const double half = 0.5 * (y[apex] + base);
    int a = apex, e = apex;
    while (a > 0 && (y[a - 1] > half || (a - 1 >= l && a - 1 <= r)))
        --a;
    while (e + 1 < n && (y[e + 1] > half || (e + 1 >= l && e + 1 <= r)))
        ++e;
    const double width = t[e] - t[a];
    return dip < 0.25 * std::min(width, widthMin);
}

}  // namespace

void PeakDetector::FindCandidates(const double* t, const double* y, int n, const DetectSettings& s)
{
    const double* ds = m_detect.data();
    m_kept.clear();
    m_candidates.clear();
    // Local maxima (a plateau counts once, at its right end), the two end points too:
    // a peak cut by the end of the acquisition still has its apex there.
    // A maximum that does not stand above the lowest signal within a few expected widths
    // by the least prominence cannot be an apex (its bases lie no lower): the many maxima
    // of the noise are dismissed here.
    const double minProminence = std::max(0.0, s.snThreshold) * m_noise - 2.0 * m_sigmaD;
    const double widthMin = s.expectedWidthSec / steps::kSecondsPerMinute;
    const double reach = widthMin > 0 ? 3.0 * widthMin : t[n - 1] - t[0];
    const double dt = (t[n - 1] - t[0]) / double(n - 1);
    const int reachPts = dt > 0 ? std::clamp(int(std::ceil(reach / dt)), 1, n) : n;
    WindowMinBound(ds, n, reachPts, m_base, m_slope);
    const double* blockMinFwd = m_base.data();
    const double* blockMinBack = m_slope.data();
    auto stands = [&](int i) {
        const double lowest = std::min(blockMinBack[std::max(0, i - reachPts)], blockMinFwd[std::min(n - 1, i + reachPts)]);
        return ds[i] - lowest >= minProminence;
    };
    if (n >= 2 && ds[0] > ds[1] && stands(0))
        m_candidates.push_back(0);
    for (int i = 1; i + 1 < n; ++i)
        if (ds[i] >= ds[i - 1] && ds[i] > ds[i + 1] && stands(i))
            m_candidates.push_back(i);
    if (n >= 2 && ds[n - 1] >= ds[n - 2] && ds[n - 1] > ds[0] && stands(n - 1))
        m_candidates.push_back(n - 1);
    if (m_candidates.empty())
        return;

    // The lowest point of every run between two maxima.
    thread_local std::vector<Low> runs, left, right;
    thread_local std::vector<std::pair<int, Low>> stack;
    runs.assign(m_candidates.size() + 1, Low{});
    {
        int from = 0;
        for (size_t q = 0; q < m_candidates.size(); ++q) {
            runs[q] = LowestIn(ds, from, m_candidates[q]);
            from = m_candidates[q] + 1;
        }
        runs[m_candidates.size()] = LowestIn(ds, from, n);
    }
    ColsOneSide(ds, m_candidates, runs, true, false, left, stack);
    ColsOneSide(ds, m_candidates, runs, false, true, right, stack);

    const double valleyNoise = (std::max(0.0, s.valleySN) + 2.0) / std::sqrt(std::max(1.0, m_detectPoints));
    const double rise = std::max(1.0, s.riseFactor) - 1.0;
    // Without a higher neighbour a side's base is its lowest point within a few expected
    // widths: a slow drift of the baseline across the whole trace is no prominence.
    // The raw apex near a maximum of the detection signal.
    const int reachApex = int(std::ceil(0.5 * m_detectPoints)) + 1;
    auto RawApex = [&](int c) {
        int a = c;
        for (int i = std::max(0, c - reachApex); i <= std::min(n - 1, c + reachApex); ++i)
            if (y[i] > y[a])
                a = i;
        return a;
    };
    auto lowWithin = [&](int c, int dir) {
        double v = ds[c];
        for (int i = c + dir; i >= 0 && i < n && std::fabs(t[i] - t[c]) <= reach; i += dir)
            v = std::min(v, ds[i]);
        return v;
    };
    for (size_t q = 0; q < m_candidates.size(); ++q) {
        const int c = m_candidates[q];
        const Low& l = left[q];
        const Low& r = right[q];
        // Each side's base: the col towards a higher neighbour, else the lowest point near.
        const bool sepL = l.i >= 0 && l.separating, sepR = r.i >= 0 && r.separating;
        // A side that falls all the way into the end of the trace (a peak cut by it) has
        // no base of its own.
        auto cutInto = [&](const Low& side, int end, const Low& other) {
            if (side.i != end || side.separating || other.i < 0)
                return false;
            return side.v - other.v > 0.05 * (ds[c] - other.v);
        };
        const bool hasL = l.i >= 0 && !cutInto(l, 0, r), hasR = r.i >= 0 && !cutInto(r, n - 1, l);
        if (!hasL && !hasR)
            continue;
        // The cols bound the bases from below: most maxima of the noise end here.
        if (ds[c] - (hasL && hasR ? std::max(l.v, r.v) : hasL ? l.v : r.v) < minProminence)
            continue;
        const double baseL = !hasL ? 0 : sepL ? l.v : std::max(l.v, lowWithin(c, -1));
        const double baseR = !hasR ? 0 : sepR ? r.v : std::max(r.v, lowWithin(c, +1));
        double base, lower;
        if (!hasL || !hasR) {
            base = lower = !hasL ? baseR : baseL;
        } else {
            base = std::max(baseL, baseR);
            lower = std::min(baseL, baseR);
        }
        double prominence = ds[c] - base;
        // An apex on the end point of the trace: a peak cut by the end rises much faster in
        // the last expected width than in the one before it; a sloped baseline does not.
        if ((c == 0 || c == n - 1) && widthMin > 0 && std::fabs(t[n - 1] - t[0]) > 2.0 * widthMin) {
            const int dir = c == 0 ? 1 : -1;
            int a = c, b = c;
            while (a + dir >= 0 && a + dir < n && std::fabs(t[a + dir] - t[c]) <= widthMin)
                a += dir;
            b = a;
            while (b + dir >= 0 && b + dir < n && std::fabs(t[b + dir] - t[c]) <= 2.0 * widthMin)
                b += dir;
            prominence = std::min(prominence, (ds[c] - ds[a]) - std::max(0.0, ds[a] - ds[b]));
        }
        // A peak cut by an end of the trace has only one side to show its shape. Where
        // that side (the longer one from the apex, to its col or to the trace's end) runs
        // over many expected widths, it must rise faster in its half next to the apex than
        // in its outer half, as a peak's flank or tail does; a straight ramp (a sloped
        // baseline running into the end, the shoulder of a dip on a sloped trace) rises by
        // the same in both halves.
        const int endL = l.i >= 0 ? l.i : 0, endR = r.i >= 0 ? r.i : n - 1;
        const bool useLeft = t[c] - t[endL] >= t[endR] - t[c];
        const int far = useLeft ? endL : endR;
        if ((!hasL || !hasR) && widthMin > 0 && std::fabs(t[c] - t[far]) > 6.0 * widthMin) {
            const double tMid = 0.5 * (t[c] + t[far]);
            int mid = c;
            while (mid != far && (useLeft ? t[mid] > tMid : t[mid] < tMid))
                mid += useLeft ? -1 : 1;
            const double inner = ds[c] - ds[mid], outer = ds[mid] - ds[far];
            prominence = std::min(prominence, inner - std::max(0.0, outer));
        }
        if (!(prominence > 0) || prominence < minProminence)
            continue;
        // A valley towards a higher neighbour separates only when it is significantly
        // below this apex and more than a notch.
        const bool separated = (sepL && baseL >= baseR) || (sepR && baseR >= baseL) || (sepL && r.i < 0)
                               || (sepR && l.i < 0);
        const int keyCol = baseL >= baseR ? l.i : r.i;
        if (separated && keyCol >= 0) {
            // On a trace of counts the noise where the valley lies is at least that of
            // counting: the prominence is the difference of two levels, each as uncertain
            // as its counts (a noisy top of a few dozen ions a point, whose third
            // differences over a block of points can read less). Where the valley holds
            // only a few counts a point, the significance of counts judges the peaks.
            const double quantum = TraceQuantum(y, n);
            const double counting = quantum > 0 && ds[keyCol] >= kManyCounts * quantum
                                        ? std::sqrt(quantum * (ds[c] + ds[keyCol]))
                                        : 0.0;
            const double noiseHere =
                valleyNoise * std::max({LocalNoise(y, n, c), LocalNoise(y, n, keyCol), counting});
            // Deep enough against the noise, and against the smaller apex's height unless
            // the noise is far below the valley (a small peak on a smooth tail).
            if (prominence < noiseHere || (prominence < rise * (ds[c] - lower) && prominence < 10.0 * noiseHere)
                || IsNotch(t, y, n, keyCol, RawApex(c), lower, widthMin))
                continue;
        }
        Candidate k;
        k.apex = c;
        k.leftCol = l.i;
        k.rightCol = r.i;
        m_kept.push_back(k);
    }
}

void PeakDetector::RejectSpikes(const double* t, const double* y, int n, const DetectSettings& s)
{
    // A trace shorter than twice the expected width cannot tell a spike from a peak.
    const double widthMin = s.expectedWidthSec / steps::kSecondsPerMinute;
    if (!(widthMin > 0) || t[n - 1] - t[0] < 2.0 * widthMin || m_kept.empty())
        return;
    const double* ds = m_detect.data();
    const int reach = int(std::ceil(0.5 * m_detectPoints)) + 1;
    size_t w = 0;
    for (const Candidate& k : m_kept) {
        // The raw apex near the detection signal's, and the raw points above half its
        // height over the key col.
        int a = k.apex;
        for (int i = std::max(0, k.apex - reach); i <= std::min(n - 1, k.apex + reach); ++i)
            if (y[i] > y[a])
                a = i;
        const int col = k.leftCol < 0 ? k.rightCol
                        : k.rightCol < 0 ? k.leftCol
                                         : (ds[k.leftCol] >= ds[k.rightCol] ? k.leftCol : k.rightCol);
        const double level = ds[col];
        // The top: the apex and its higher neighbour when that one is above half the
        // apex's height; the rest: the highest raw point near it outside the top.
        int other = a;
        if (a > 0 && (a + 1 >= n || y[a - 1] >= y[a + 1]))
            other = a - 1;
        else if (a + 1 < n)
            other = a + 1;
        if (y[other] - level <= 0.5 * (y[a] - level))
            other = a;
        const int l = std::min(a, other), r = std::max(a, other);
        double rest = level;
        for (int i = std::max(0, l - 3); i <= std::min(n - 1, r + 3); ++i)
            if (i < l || i > r)
                rest = std::max(rest, y[i]);
        const double span = t[std::min(n - 1, r + 1)] - t[std::max(0, l - 1)];
        // The points around the top lie close to the level: within a small part of its
        // height, or, within an expected width of the trace's start (where the level is
        // that of the few noisy points before it), within twice the noise: the shoulder
        // of a two-point spike below half its height there is noise, not a flank. A top
        // in the trace's first three points may be a peak cut by the start: not there.
        const bool nearStart = t[a] - t[0] < widthMin && l >= 3;
        const double near = nearStart ? std::max(0.15 * (y[a] - level), 2.0 * m_noise) : 0.15 * (y[a] - level);
        const bool spike = rest - level < near && y[a] - level > 2.0 * (rest - level) && span < 0.25 * widthMin;
        if (!spike)
            m_kept[w++] = k;
    }
    m_kept.resize(w);
}

}  // namespace bemrin
