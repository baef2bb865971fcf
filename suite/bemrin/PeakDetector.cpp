// The detection pipeline: the steps a detection runs through, in order.

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bemrin {

using steps::KeepBaselineUnderSignal;
using steps::LineAt;
using steps::NoiseFloor;
using steps::WindowCentroid;

namespace {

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
    // chain of a block are walked together so that they overlap in the processor.
    for (int b = 0; b < n; b += w) {
        const int e = std::min(n, b + w);
        double* gp = g.data();
        double* hp = h.data();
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

}  // namespace

void PeakDetector::PrepareCommon(const double* t, const double* y, int n, const DetectSettings& s)
{
    m_peaks.clear();
    if (m_smooth.size() < size_t(n))
        m_smooth.resize(size_t(n));
    int pts = std::max(1, s.smoothingPoints);
    if (pts % 2 == 0)
        ++pts;
    MovingAverage(y, m_smooth.data(), n, pts);
    m_noiseInfo = (s.noiseRegion && s.noiseEnd > s.noiseStart)
        ? RegionNoise(t, y, n, s.noiseStart, s.noiseEnd, m_scratch)
        : EstimateNoise(y, n, m_scratch, !s.noiseRMS);
    const double floor = NoiseFloor(y, n);
    m_sigma = std::max(m_noiseInfo.rms, floor);
    m_sigmaS = std::max(m_sigma / std::sqrt(double(pts)), floor);
    m_noise = std::max(m_noiseInfo.Reported(s.noiseRMS), floor);
}

const std::vector<PeakResult>& PeakDetector::Detect(const double* t, const double* y, int n,
                                                    const DetectSettings& s)
{
    m_peaks.clear();
    if (n < 3 || !t || !y)
        return m_peaks;
    PrepareCommon(t, y, n, s);
    switch (s.algorithm) {
    case 1:
        DetectKelvo(t, y, n, s);
        break;
    case 2:
        DetectMirren(t, y, n, s);
        break;
    case 3:
        DetectSorvane(t, y, n, s, true);
        break;
    default:
        DetectSorvane(t, y, n, s, false);
        break;
    }
    std::sort(m_peaks.begin(), m_peaks.end(),
              [](const PeakResult& a, const PeakResult& b) { return a.apex < b.apex; });
    // Valley detection asks for valley-to-valley baselines.
    if (!(s.valley && (s.algorithm == 0)))
        JoinFusedNeighbours(t, y, n);
    DropDegenerate();
    return m_peaks;
}

void PeakDetector::Constrain(const double* t, int n, PeakResult& p, double pct, double tailing)
{
    (void)n;
    const double* s = m_smooth.data();
    const double frac = std::clamp(pct, 0.0, 100.0) / 100.0;
    const double h = p.height;
    if (h <= 0)
        return;
    auto aboveBase = [&](int i) {
        return s[i] - LineAt(p.leftRT, p.leftBase, p.rightRT, p.rightBase, t[i]);
    };
    // Edges no lower than the given fraction of the apex height.
    const double bl = p.leftBase, br = p.rightBase, tl = p.leftRT, tr = p.rightRT;
    int l = p.left, r = p.right;
    while (l < p.apex && aboveBase(l) < frac * h)
        ++l;
    while (r > p.apex && aboveBase(r) < frac * h)
        --r;
    // Trailing half no wider than tailing x the leading half.
    if (tailing > 0) {
        const double lead = t[p.apex] - t[l];
        while (r > p.apex && t[r] - t[p.apex] > tailing * lead)
            --r;
    }
    p.left = l;
    p.right = r;
    p.leftBase = LineAt(tl, bl, tr, br, t[l]);
    p.rightBase = LineAt(tl, bl, tr, br, t[r]);
}

void PeakDetector::DetectSorvane(const double* t, const double* y, int n, const DetectSettings& s,
                                 bool plain)
{
    const double* sm = m_smooth.data();
    const double sig = m_sigmaS;
    const int B = std::max(1, s.minScansBaseline);
    const int bg = std::max(1, s.backgroundScans);
    const double tol = sig * std::max(0.1, s.noiseRejection) * (1.0 + std::max(0.0, s.noiseTolerance));
    const double rise = std::max(1.0, s.riseFactor) - 1.0;
    const double riseNoise = (std::max(0.0, s.valleySN) + 2.0) * sig;
    const double dt = (t[n - 1] - t[0]) / double(n - 1);
    const bool limitWidth = !plain && s.valley && s.expectedWidthSec > 0 && dt > 0;
    const int maxWalk = limitWidth ? std::max(2, int(std::lround(s.expectedWidthSec / 60.0 / dt))) : n;
    const double minHeight = std::max(0.0, s.snThreshold) * m_noise;

    // A candidate must stand clear of the lowest signal in a wide neighbourhood (an
    // eighth of the trace each side) by the minimum height less the noise: its edges lie
    // in that neighbourhood, so no peak that can pass the threshold is lost, and the many
    // maxima of the noise are dismissed without walking their edges.
    if (m_work.size() < size_t(n))
        m_work.resize(size_t(n));
    const int reachMin = std::max(50, n / 8);
    WindowMinBound(sm, n, reachMin, m_base, m_slope);
    const double* blockMinFwd = m_base.data();
    const double* blockMinBack = m_slope.data();
    const double screen = minHeight - 4.0 * sig;
    // Apex candidates: points that are the largest of the smoothed signal within three
    // points on either side (plateaus count once, at their right end).
    m_candidates.clear();
    constexpr int kReach = 3;
    for (int i = 1; i + 1 < n; ++i) {
        const double lowest = std::min(blockMinBack[std::max(0, i - reachMin)], blockMinFwd[std::min(n - 1, i + reachMin)]);
        if (sm[i] - lowest < screen)
            continue;
        if (!(sm[i] >= sm[i - 1] && sm[i] > sm[i + 1]))
            continue;
        bool top = true;
        for (int k = 2; k <= kReach && top; ++k) {
            if (i - k >= 0 && sm[i - k] > sm[i])
                top = false;
            if (i + k < n && sm[i + k] >= sm[i])
                top = false;
        }
        if (top)
            m_candidates.push_back(i);
    }

    struct Walk {
        int edge;
        bool valley;
    };
    // The walk compares the signal less a straight baseline of `slope` per point through
    // the apex (0 on the first pass); a second pass with the slope of the first pass's
    // baseline keeps a steep baseline from being walked down as if it were the peak.
    auto walk = [&](int apex, int dir, double slope) -> Walk {
        auto v = [&](int x) { return sm[x] - slope * double(x - apex); };
        int j = apex, jm = apex;
        double m = v(apex);
        int lastDrop = apex;
        double dropRef = m;
        int steps = 0;
        while (j + dir >= 0 && j + dir < n) {
            j += dir;
            ++steps;
            const double vj = v(j);
            if (vj < m) {
                m = vj;
                jm = j;
            }
            if (vj < dropRef - tol) {
                dropRef = vj;
                lastDrop = j;
            }
            const double thr = std::max(rise * (v(apex) - m), riseNoise);
            if (vj - m > thr)
                return {jm, true};
            if ((j - lastDrop) * dir >= B)
                return {lastDrop, false};
            if (steps >= maxWalk)
                return {jm, true};
        }
        return {jm, false};
    };

    std::vector<PeakResult>& found = m_peaks;
    for (int apex : m_candidates) {
        Walk L = walk(apex, -1, 0.0);
        Walk R = walk(apex, +1, 0.0);
        // Baseline slope between the two edges (per point); when it moves the signal by
        // more than the noise tolerance over B points, walk again along it.
        if (!L.valley && !R.valley && R.edge > L.edge) {
            const double slope = (sm[R.edge] - sm[L.edge]) / double(R.edge - L.edge);
            if (std::fabs(slope) * B > tol) {
                const Walk L2 = walk(apex, -1, slope);
                const Walk R2 = walk(apex, +1, slope);
                if (!L2.valley && !R2.valley) {
                    L = L2;
                    R = R2;
                }
            }
        }
        // Quick rejection before the baseline is worked out: the apex must stand clear of
        // the lower of the two edge signals by the minimum height less the noise.
        if (sm[apex] - std::min(sm[L.edge], sm[R.edge]) < minHeight - 4.0 * sig && !L.valley && !R.valley)
            continue;
        PeakResult p;
        p.left = L.edge;
        p.right = R.edge;
        p.apex = apex;
        p.leftEdge = L.valley ? 1 : 0;
        p.rightEdge = R.valley ? 1 : 0;
        // Baseline points: valleys take the signal there, baseline edges the centroid of
        // the background scans outward of the edge.
        double tl, yl, tr, yr;
        if (L.valley) {
            tl = t[p.left];
            yl = sm[p.left];
        } else {
            WindowCentroid(t, y, std::max(0, p.left - bg + 1), p.left, tl, yl);
        }
        if (R.valley) {
            tr = t[p.right];
            yr = sm[p.right];
        } else {
            WindowCentroid(t, y, p.right, std::min(n - 1, p.right + bg - 1), tr, yr);
        }
        p.leftBase = LineAt(tl, yl, tr, yr, t[p.left]);
        p.rightBase = LineAt(tl, yl, tr, yr, t[p.right]);
        p.leftRT = t[p.left];
        p.rightRT = t[p.right];
        const double h = sm[apex] - LineAt(p.leftRT, p.leftBase, p.rightRT, p.rightBase, t[apex]);
        if (!(h > 0) || h < minHeight)
            continue;
        p.height = h;
        found.push_back(p);
    }

    // Overlaps: the higher peak keeps its extent; a lower peak inside it is dropped and a
    // lower peak overlapping it is cut at the valley between the two apexes.
    std::sort(found.begin(), found.end(),
              [](const PeakResult& a, const PeakResult& b) { return a.height > b.height; });
    std::vector<PeakResult> kept;
    kept.reserve(found.size());
    for (PeakResult& p : found) {
        bool drop = false;
        for (const PeakResult& q : kept) {
            if (p.apex >= q.left && p.apex <= q.right) {
                drop = true;
                break;
            }
        }
        if (drop)
            continue;
        for (const PeakResult& q : kept) {
            if (p.apex < q.apex && p.right > q.left) {
                p.right = q.left;
                p.rightEdge = 1;
            }
            if (p.apex > q.apex && p.left < q.right) {
                p.left = q.right;
                p.leftEdge = 1;
            }
        }
        if (p.right <= p.left)
            continue;
        kept.push_back(p);
    }
    std::sort(kept.begin(), kept.end(),
              [](const PeakResult& a, const PeakResult& b) { return a.apex < b.apex; });

    // Valleys shared by neighbours: one valley point; its baseline is the signal there
    // (valley to valley) when valley detection is on and the valley stands clear of the
    // common baseline, otherwise a perpendicular to the common baseline of the cluster.
    size_t i = 0;
    while (i < kept.size()) {
        size_t j = i;
        while (j + 1 < kept.size() && kept[j].rightEdge == 1 && kept[j + 1].leftEdge == 1
               && kept[j + 1].left <= kept[j].right + 1) {
            // Snap the two edges to the lowest point between the apexes.
            int v = kept[j].right;
            for (int k = std::min(kept[j].right, kept[j + 1].left); k <= std::max(kept[j].right, kept[j + 1].left); ++k)
                if (sm[k] < sm[v])
                    v = k;
            kept[j].right = v;
            kept[j + 1].left = v;
            ++j;
        }
        // Cluster i..j. Outer baseline points.
        PeakResult& first = kept[i];
        PeakResult& last = kept[j];
        double tl, yl, tr, yr;
        if (first.leftEdge == 1) {
            tl = t[first.left];
            yl = sm[first.left];
        } else {
            WindowCentroid(t, y, std::max(0, first.left - bg + 1), first.left, tl, yl);
        }
        if (last.rightEdge == 1) {
            tr = t[last.right];
            yr = sm[last.right];
        } else {
            WindowCentroid(t, y, last.right, std::min(n - 1, last.right + bg - 1), tr, yr);
        }
        for (size_t k = i; k <= j; ++k) {
            PeakResult& p = kept[k];
            auto baseAt = [&](int idx, bool isValley) {
                const double common = LineAt(tl, yl, tr, yr, t[idx]);
                if (!isValley)
                    return common;
                const bool valleyMode = !plain && s.valley;
                if (valleyMode && sm[idx] - common > s.valleySN * sig)
                    return sm[idx];
                return common;
            };
            const bool innerLeft = k > i;
            const bool innerRight = k < j;
            p.leftBase = innerLeft ? baseAt(p.left, true) : (p.leftEdge == 1 ? sm[p.left] : LineAt(tl, yl, tr, yr, t[p.left]));
            p.rightBase = innerRight ? baseAt(p.right, true) : (p.rightEdge == 1 ? sm[p.right] : LineAt(tl, yl, tr, yr, t[p.right]));
            // An outer valley without a detected neighbour is a baseline point.
            if (!innerLeft && p.leftEdge == 1 && !limitWidth)
                p.leftEdge = 0;
            if (!innerRight && p.rightEdge == 1 && !limitWidth)
                p.rightEdge = 0;
        }
        // A straight baseline across a curved one (the tail of a larger peak) can run
        // above the signal. The edge cutoff below moves the edges in to where the signal
        // stands clear of it; without the cutoff the baseline is brought down onto the
        // signal here.
        if (plain || !(s.snCutoffRecip > 0)) {
            int budget = 4 * (last.right - first.left + 1);
            KeepBaselineUnderSignal(t, sm, kept, i, j, first.left, first.leftBase, last.right, last.rightBase,
                                    4.0 * sig, budget);
        }
        i = j + 1;
    }

    m_peaks.clear();
    for (PeakResult& p : kept) {
        p.leftRT = t[p.left];
        p.rightRT = t[p.right];
        p.height = sm[p.apex] - LineAt(p.leftRT, p.leftBase, p.rightRT, p.rightBase, t[p.apex]);
        // Edge cutoff: edges whose signal is below 1/cutoff of the apex height move in.
        if (!plain && s.snCutoffRecip > 0) {
            const double lim = s.snCutoffRecip * p.height;
            const double bl = p.leftBase, br = p.rightBase, tl = p.leftRT, tr = p.rightRT;
            while (p.left < p.apex && sm[p.left] - LineAt(tl, bl, tr, br, t[p.left]) < lim && p.leftEdge == 0)
                ++p.left;
            while (p.right > p.apex && sm[p.right] - LineAt(tl, bl, tr, br, t[p.right]) < lim && p.rightEdge == 0)
                --p.right;
            p.leftBase = LineAt(tl, bl, tr, br, t[p.left]);
            p.rightBase = LineAt(tl, bl, tr, br, t[p.right]);
            p.leftRT = t[p.left];
            p.rightRT = t[p.right];
        }
        if (!plain && s.constrain)
            Constrain(t, n, p, s.peakHeightPct, s.tailing);
        CompletePeak(t, sm, y, n, p, m_noise);
        if (p.height < minHeight || p.height <= 0)
            continue;
        m_peaks.push_back(p);
    }
}

}  // namespace bemrin
