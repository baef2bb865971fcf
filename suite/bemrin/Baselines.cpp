// Baselines of the walked peaks: the baseline points (valleys on the signal, baseline
// edges the mean of the background scans outward, no higher than a floor of exact zeros
// there, a knee no higher than the signal at it;
// a side cut by the end of the trace, or open on a lone peak's flank there, the other
// edge's level), overlaps between neighbours, valleys shared by neighbours (valley to
// valley or a perpendicular to the common baseline), the edge cutoff and the peak-width
// constraint.
//
// Settings read: snThreshold (the least height), backgroundScans, valley, valleySN,
// snCutoffRecip, constrain, peakHeightPct, tailing.
// Reads the detection signal (Smoothing.cpp) for knees and the edge cutoff.

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>

namespace bemrin {

using steps::KeepBaselineUnderSignal;
using steps::LineAt;
using steps::WindowCentroid;

void PeakDetector::DrawBaselines(const double* t, const double* y, const double* yb, int n, const DetectSettings& s,
                                 bool plain)
{
    const double* sm = m_smooth.data();
    const double sig = m_sigmaS;
    const int bg = std::max(1, s.backgroundScans);
    const double dt = (t[n - 1] - t[0]) / double(n - 1);
    const bool limitWidth = !plain && s.valley && s.expectedWidthSec > 0 && dt > 0;
    const double minHeight = std::max(0.0, s.snThreshold) * m_noise;

    // The background scans a..b stand on a floor of exact zeros: at least half of them
    // read nothing (the trace's dropouts mended), on a trace that is no trace of counts
    // (where a zero is a count of none, and the baseline is the mean of the counts).
    auto onZeroFloor = [&](int a, int b) {
        int zeros = 0;
        for (int i = a; i <= b; ++i)
            zeros += yb[i] == 0.0;
        return 2 * zeros >= b - a + 1 && !(TraceQuantum(y, n) > 0);
    };

    // The outer baseline points of a run of peaks from `first` to `last`: valleys take the
    // signal there, baseline edges the centroid of the background scans outward of the
    // edge; a run cut by the end of the trace has its baseline level from the other edge.
    // With `floor`, a baseline edge over a floor of exact zeros is no higher than the
    // floor, however high the few readings among the zeros (or the peak's own first
    // point, which the scans take in). Returns whether the floor lowered either point.
    auto outerPoints = [&](const PeakResult& first, const PeakResult& last, bool leftValley, bool rightValley,
                           bool floor, double& tl, double& yl, double& tr, double& yr) {
        bool floored = false;
        if (leftValley) {
            tl = t[first.left];
            yl = sm[first.left];
        } else {
            const int a = std::max(0, first.left - bg + 1);
            WindowCentroid(t, yb, a, first.left, tl, yl);
            if (floor && yl > 0 && onZeroFloor(a, first.left)) {
                yl = 0.0;
                floored = true;
            }
        }
        if (rightValley) {
            tr = t[last.right];
            yr = sm[last.right];
        } else {
            const int b = std::min(n - 1, last.right + bg - 1);
            WindowCentroid(t, yb, last.right, b, tr, yr);
            if (floor && yr > 0 && onZeroFloor(last.right, b)) {
                yr = 0.0;
                floored = true;
            }
        }
        // A knee: the tail met a raised background there, and the signal at it is the
        // background's level; a bump of the background's noise just beyond it raises the
        // mean of the scans outward, above the knee (and the edge cutoff would then
        // take the tail's end for baseline).
        const double* ds = m_detect.data();
        if (!leftValley && first.leftKnee && ds[first.left] < yl) {
            tl = t[first.left];
            yl = ds[first.left];
        }
        if (!rightValley && last.rightKnee && ds[last.right] < yr) {
            tr = t[last.right];
            yr = ds[last.right];
        }
        if (first.leftCut && !last.rightCut)
            yl = yr;
        else if (last.rightCut && !first.leftCut)
            yr = yl;
        // A lone peak whose trace starts (ends) on its flank, falling steeply into the end
        // but too low on it to count as cut: the flank's last point is not the baseline's
        // level; where it stands above the other edge's level, a baseline edge's, the
        // baseline is level from there. (In a run of fused peaks the open side is another
        // peak's, most often a background rising into the end, and the common baseline
        // stays; a valley's level is no foot.)
        else if (&first == &last && !leftValley && !rightValley) {
            if (first.leftOpen && yl > yr)
                yl = yr;
            else if (last.rightOpen && yr > yl)
                yr = yl;
        }
        return floored;
    };

    // Buffers the detector keeps from trace to trace.
    std::vector<PeakResult>& found = m_found;
    found.clear();
    found.reserve(m_peaks.size());
    for (PeakResult p : m_peaks) {
        const int apex = p.apex;
        const bool leftValley = p.leftEdge == 1, rightValley = p.rightEdge == 1;
        double tl, yl, tr, yr;
        outerPoints(p, p, leftValley, rightValley, false, tl, yl, tr, yr);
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
    std::vector<PeakResult>& kept = m_keptPeaks;
    kept.clear();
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
    m_cutBases.assign(2 * kept.size(), 0.0);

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
        // Cluster i..j. Outer baseline points: the baseline drawn, and where a floor of
        // zeros lowered it, the one without the floor, which the edge cutoff below still
        // judges the edges by (a lone count on the floor beyond a tail is no more the
        // peak's than it was).
        PeakResult& first = kept[i];
        PeakResult& last = kept[j];
        double line[4], cutLine[4];
        const bool floored = outerPoints(first, last, first.leftEdge == 1, last.rightEdge == 1, true, line[0],
                                         line[1], line[2], line[3]);
        if (floored)
            outerPoints(first, last, first.leftEdge == 1, last.rightEdge == 1, false, cutLine[0], cutLine[1],
                        cutLine[2], cutLine[3]);
        else
            std::copy(line, line + 4, cutLine);
        for (size_t k = i; k <= j; ++k) {
            PeakResult& p = kept[k];
            const bool innerLeft = k > i;
            const bool innerRight = k < j;
            auto bases = [&](const double* c, double& left, double& right) {
                auto baseAt = [&](int idx, bool isValley) {
                    const double common = LineAt(c[0], c[1], c[2], c[3], t[idx]);
                    if (!isValley)
                        return common;
                    const bool valleyMode = !plain && s.valley;
                    if (valleyMode && sm[idx] - common > s.valleySN * sig)
                        return sm[idx];
                    return common;
                };
                left = innerLeft ? baseAt(p.left, true) : (p.leftEdge == 1 ? sm[p.left] : baseAt(p.left, false));
                right = innerRight ? baseAt(p.right, true) : (p.rightEdge == 1 ? sm[p.right] : baseAt(p.right, false));
            };
            bases(line, p.leftBase, p.rightBase);
            bases(cutLine, m_cutBases[2 * k], m_cutBases[2 * k + 1]);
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
    for (size_t k = 0; k < kept.size(); ++k) {
        PeakResult& p = kept[k];
        p.leftRT = t[p.left];
        p.rightRT = t[p.right];
        const double cl = m_cutBases[2 * k], cr = m_cutBases[2 * k + 1];
        p.height = sm[p.apex] - LineAt(p.leftRT, p.leftBase, p.rightRT, p.rightBase, t[p.apex]);
        // Edge cutoff: edges whose signal is below 1/cutoff of the apex height move in
        // (the detection signal's, so that one low point of a noisy tail does not end it).
        // A knee stays: the walk put it where the tail met the background.
        if (!plain && s.snCutoffRecip > 0) {
            const double bl = p.leftBase, br = p.rightBase, tl = p.leftRT, tr = p.rightRT;
            const double lim = s.snCutoffRecip * (sm[p.apex] - LineAt(tl, cl, tr, cr, t[p.apex]));
            const double* ds = m_detect.data();
            // Never onto the apex: a peak keeps a point of its flank on either side.
            while (p.left + 1 < p.apex && ds[p.left] - LineAt(tl, cl, tr, cr, t[p.left]) < lim && p.leftEdge == 0
                   && !p.leftCut && !p.leftKnee)
                ++p.left;
            while (p.right - 1 > p.apex && ds[p.right] - LineAt(tl, cl, tr, cr, t[p.right]) < lim && p.rightEdge == 0
                   && !p.rightCut && !p.rightKnee)
                --p.right;
            p.leftBase = LineAt(tl, bl, tr, br, t[p.left]);
            p.rightBase = LineAt(tl, bl, tr, br, t[p.right]);
            p.leftRT = t[p.left];
            p.rightRT = t[p.right];
        }
        if (!plain && s.constrain)
            Constrain(t, n, p, s.peakHeightPct, s.tailing);
        CompletePeak(t, sm, y, n, p, m_snNoise);
        if (p.height < minHeight || p.height <= 0)
            continue;
        m_peaks.push_back(p);
    }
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

}  // namespace bemrin
