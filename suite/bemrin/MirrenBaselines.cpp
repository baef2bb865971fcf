// Baselines: from the peaks of the slope walk to the reported peaks.
//
// A cluster's outer ends run out to where the signal stops changing by more than its
// noise (along the baseline's slope), and a tail whose slope is lost in its noise runs on
// while it clearly falls. Under each cluster the baseline is a straight line between the
// means of the points just outside it, bent towards each inner valley by (1 - tension), or
// through the valleys with valley detection; held baselines keep their level; a small
// peak on the falling side of the one before gets the tangent skim. A cluster that the
// trace starts (ends) on the flank of is levelled from its other side. Areas follow (a
// rider's taken off its parent), and peaks under the area or height reject are dropped.
//
// Settings read: peak width, bunch factor, tension, valley detection, tangent skim,
// baseline hold, area reject and height reject (events).

#include "suite/bemrin/MirrenSteps.h"

#include <algorithm>
#include <cmath>

namespace bemrin {

using namespace mirren;

// The outer ends of each cluster.
// Reads: the peak width and the bunch factor.
void PeakDetector::MirrenExtendEnds(MirrenRun& run)
{
    const MirrenParams& par = run.par;
    std::vector<Raw>& raws = run.raws;
    const int nb = run.nb;
    const double dtb = run.dtb;
    const double baseSlope = run.baseSlope;
    const double riseFrom = run.riseFrom;
    const double* by = m_by.data();
    const double* prefix = m_work.data();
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
}

// The baseline under each cluster, and the peaks to report with their apexes and heights.
// Reads: the peak width, the bunch factor, tension, valley detection and the holds.
void PeakDetector::MirrenBaselines(const double* t, MirrenRun& run)
{
    const MirrenParams& par = run.par;
    const std::vector<Raw>& raws = run.raws;
    const std::vector<Hold>& holds = run.holds;
    const int nb = run.nb;
    const double dtb = run.dtb;
    const bool startsOnRise = run.startsOnRise;
    const double* bt = m_bt.data();
    const double* by = m_by.data();
    auto origFirst = [&](int k) { return m_candidates[size_t(k)]; };
    auto origLast = [&](int k) { return m_candidates[size_t(k + 1)] - 1; };
    // Baselines per cluster: a straight line under the cluster, bent towards each inner
    // valley by (1 - tension), or through the valleys with valley detection.
    std::vector<PeakResult>& out = run.out;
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
            // A cluster that the trace starts (ends) in, its first (last) point clearly
            // above the other side's level (a tenth of the way up to the top, and five
            // noise units): that point is on the peak's flank, not on a baseline, and the
            // baseline is level from the other side. At the trace's start the top is inside
            // the trace (a trace that starts on a fall from its first point holds the tail
            // of a peak before it). At its end the top may be the last point (a peak that
            // the end of its scheduled trace cuts before its apex), and a last point over
            // half the way up to the top is on the flank whatever the noise of a trace of a
            // few points says.
            const int topAt = int(std::max_element(by + c0, by + c1 + 1) - by);
            const double sigB = m_sigmaS / std::sqrt(double(std::max(1, par.bunch)));
            auto onFlank = [&](double end, double other) {
                return end - other > std::max(0.1 * (by[topAt] - other), 5.0 * sigB);
            };
            // Before a peak that stands on a floor of one exact value (a run of zeros
            // between scheduled bursts), the noise read elsewhere on the trace says nothing
            // of that floor: a last point a tenth of the way up is on the flank there.
            auto onExactFloor = [&] {
                const int from = std::max(i == 0 ? 0 : raws[i - 1].right, c0 - 2 * wOut + 1);
                for (int q = from; q <= c0; ++q)
                    if (by[q] != by[c0])
                        return false;
                return c0 - from >= 3;
            };
            const double riseR = by[topAt] - yl;
            if (c0 == 0 && topAt > 0 && raws[i].leftEdge == 0 && (startsOnRise || onFlank(by[0], yr)))
                yl = yr;
            else if (c1 == nb - 1 && raws[j].rightEdge == 0
                     && (onFlank(by[nb - 1], yl) || by[nb - 1] - yl > 0.5 * riseR
                         || (by[nb - 1] - yl > 0.1 * riseR && onExactFloor())))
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
}

// Areas, and the rejects.
// Reads: area reject and height reject.
void PeakDetector::MirrenReport(const double* t, const double* y, int n, MirrenRun& run)
{
    const MirrenParams& par = run.par;
    std::vector<PeakResult>& out = run.out;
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

}  // namespace bemrin
