// Fused neighbours and degenerate peaks, the last steps of every detection: neighbours
// whose valley stands clear of the baseline under both are one run split by a
// perpendicular drop (a small peak high on a larger one's tail is skimmed off the
// tail's exponential decay), and what is not a peak is dropped.
//
// Settings read: none (valley detection, which asks for valley-to-valley baselines,
// keeps the pipeline from calling JoinFusedNeighbours; see PeakDetector::Detect).

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>

namespace bemrin {

using steps::KeepBaselineUnderSignal;
using steps::LineAt;
using steps::WindowCentroid;

namespace {

// A tail taken as an exponential decay over a straight baseline (times in minutes).
struct DecayingTail {
    double t0 = 0, b0 = 0, t1 = 0, b1 = 0;  // the baseline under it
    double tv = 0, amp = 0, rate = 0;       // amp * exp(rate * (t - tv)) above it
    double At(double t) const { return LineAt(t0, b0, t1, b1, t) + amp * std::exp(rate * (t - tv)); }
};

}  // namespace

void PeakDetector::JoinFusedNeighbours(const double* t, const double* y, const double* yb, int n)
{
    const double* sm = m_smooth.data();
    const double clear = 3.0 * m_sigmaS;
    size_t i = 0;
    while (i + 1 < m_peaks.size()) {
        // The longest run i..j of positive neighbours fused at their valleys.
        size_t j = i;
        std::vector<int> valleys;
        while (j + 1 < m_peaks.size()) {
            const PeakResult& p = m_peaks[j];
            const PeakResult& q = m_peaks[j + 1];
            if (p.negative || q.negative || p.fixedBaseline || q.fixedBaseline || q.apex <= p.apex)
                break;
            const PeakResult& first = m_peaks[i];
            // Neighbours that touch, or nearly: the gap between them no wider than the
            // narrower of the two.
            const int narrower = std::min(p.right - p.left, q.right - q.left);
            const int gap = q.left - p.right;
            if (gap > narrower)
                break;
            // The valley: the lowest mean of a few points between the apexes, so that
            // the noise does not choose it.
            const int hw = std::clamp(narrower / 20, 0, std::max(0, (q.apex - p.apex) / 4));
            int v = p.apex;
            double vMean = 1e300;
            for (int k = p.apex + hw; k <= q.apex - hw; ++k) {
                double sum = 0;
                for (int d = -hw; d <= hw; ++d)
                    sum += sm[k + d];
                if (sum / (2 * hw + 1) < vMean) {
                    vMean = sum / (2 * hw + 1);
                    v = k;
                }
            }
            // Against the lower of the outer baseline points: an outer edge on the tail
            // of a small peak stands too high.
            const double chord = std::min(first.leftBase, q.rightBase);
            const bool shared = p.rightEdge == 1 && q.leftEdge == 1 && p.right == q.left;
            if (!shared && !(vMean - chord > clear / std::sqrt(2.0 * hw + 1)))
                break;
            if (v <= p.apex || v >= q.apex)
                break;
            valleys.push_back(v);
            ++j;
        }
        if (j == i) {
            ++i;
            continue;
        }
        // The outer edges were found for peaks on their own (a walk that took the high
        // valley for baseline stops short): out to where the signal stops falling, not
        // into a neighbour, the baseline there the mean of the points outward.
        int L = m_peaks[i].left, R = m_peaks[j].right;
        double bL = m_peaks[i].leftBase, bR = m_peaks[j].rightBase;
        {
            const int lo = i > 0 ? m_peaks[i - 1].right : 0;
            const int hi = j + 1 < m_peaks.size() ? m_peaks[j + 1].left : n - 1;
            // Steps of a third of each outer peak's half width: long enough that their
            // means see through the noise.
            const int ml = std::max(3, (m_peaks[i].apex - L) / 3);
            const int mr = std::max(3, (R - m_peaks[j].apex) / 3);
            int L2 = std::max(lo, ExtendToFlat(sm, n, L, -1, ml, m_sigmaS, true));
            int R2 = std::min(hi, ExtendToFlat(sm, n, R, +1, mr, m_sigmaS, true));
            // The slowing descent is hard to see in the noise on the tail of a small
            // peak: on while the next window still stands clear of the level further out.
            auto mean = [&](int a, int b) {
                double sum = 0;
                for (int k = a; k <= b; ++k)
                    sum += sm[k];
                return sum / double(b - a + 1);
            };
            // The baseline's own slope (per point) is taken off, and the walk goes no
            // further than twice the peak's half width.
            const double slope = R > L ? (bR - bL) / double(R - L) : 0.0;
            const int farR = std::min(hi, R + 2 * (R - m_peaks[j].apex));
            const int farL = std::max(lo, L - 2 * (m_peaks[i].apex - L));
            while (R2 + 3 * mr <= farR
                   && mean(R2 + 1, R2 + mr) - mean(R2 + 2 * mr + 1, R2 + 3 * mr) + slope * 2 * mr
                          > 1.5 * m_sigmaS / std::sqrt(double(mr)))
                R2 += mr;
            while (L2 - 3 * ml >= farL
                   && mean(L2 - ml, L2 - 1) - mean(L2 - 3 * ml, L2 - 2 * ml - 1) - slope * 2 * ml
                          > 1.5 * m_sigmaS / std::sqrt(double(ml)))
                L2 -= ml;
            double tc, yc;
            if (L2 < L && m_peaks[i].leftEdge == 0) {
                WindowCentroid(t, yb, std::max(lo, L2 - 2 * ml), L2, tc, yc);
                L = L2;
                bL = yc;
            }
            if (R2 > R && m_peaks[j].rightEdge == 0) {
                WindowCentroid(t, yb, R2, std::min(hi, R2 + 2 * mr), tc, yc);
                R = R2;
                bR = yc;
            }
            m_peaks[i].left = L;
            m_peaks[j].right = R;
        }
        for (size_t k = i; k <= j; ++k) {
            PeakResult& p = m_peaks[k];
            if (k > i) {
                p.left = valleys[k - i - 1];
                p.leftEdge = 1;
            }
            if (k < j) {
                p.right = valleys[k - i];
                p.rightEdge = 1;
            }
            p.leftBase = LineAt(t[L], bL, t[R], bR, t[p.left]);
            p.rightBase = LineAt(t[L], bL, t[R], bR, t[p.right]);
        }
        // A straight line across a curved baseline (the tail of a larger peak) may run
        // above the signal: there it is brought down onto the signal.
        int budget = 4 * (R - L + 1);
        KeepBaselineUnderSignal(t, sm, m_peaks, i, j, L, bL, R, bR, 4.0 * m_sigmaS, budget, true);
        // A small peak that rides high on the tail of a larger one before it (less than a
        // fifth of its height, its valley more than three times its own rise above the
        // run's baseline) is skimmed off the tail. The tail is taken as an exponential
        // decay over the run's baseline, fitted to the tail before the small peak: the
        // small peak is the raw signal above that curve, from where the signal leaves it
        // to where the signal comes back down to it, its baseline points (edges and apex)
        // on the curve; the larger peak keeps its tail, out to the run's end, less the
        // skimmed peak. (A straight skim line from the valley cuts off the part of the
        // small peak that lies under the line and above the curved tail, a third of it
        // and more.) Where the tail before the peak fits no decay, a line from the valley
        // to where it touches the signal after the apex is the skim.
        bool skim = false, onCurve = false;
        DecayingTail tail;
        {
            PeakResult& big = m_peaks[j - 1];
            PeakResult& small = m_peaks[j];
            const int v = small.left;
            const double rise = sm[small.apex] - sm[v];
            const double baseAtSmall = LineAt(t[big.left], big.leftBase, t[small.right], small.rightBase, t[small.apex]);
            const double baseAtBig = LineAt(t[big.left], big.leftBase, t[small.right], small.rightBase, t[big.apex]);
            if (rise > 0 && sm[small.apex] - baseAtSmall < 0.2 * (sm[big.apex] - baseAtBig)
                && sm[v] - small.leftBase > 3.0 * rise) {
                tail.t0 = t[big.left];
                tail.b0 = big.leftBase;
                tail.t1 = t[small.right];
                tail.b1 = small.rightBase;
                tail.tv = t[v];
                // The decay: a straight line through the logarithm of the tail above the
                // run's baseline, over the stretch of the tail that ends before the small
                // peak's foot (as far before the valley as the valley lies before the small
                // apex) and is three times as long (within the larger peak's half of the
                // gap). The small peak runs from where the signal leaves that curve to
                // where it comes back down to it.
                const int h = std::max(1, small.apex - v);
                const int to = v - h;
                const int from = std::max(big.apex + (v - big.apex) / 2, to - 3 * h);
                if (to - from >= 4) {
                    steps::LineSums line;
                    for (int k = from; k <= to; ++k) {
                        const double hk = sm[k] - LineAt(tail.t0, tail.b0, tail.t1, tail.b1, t[k]);
                        if (!(hk > 0))
                            break;
                        line.Add(t[k] - t[v], std::log(hk));
                    }
                    if (line.m == to - from + 1 && line.Slope(tail.rate)) {
                        tail.amp = std::exp(line.sy / line.m - tail.rate * line.sx / line.m);
                    }
                }
                auto curve = [&](int k) { return tail.At(t[k]); };
                // Only a tail that the decay describes: every point of the stretch within a
                // tenth of the small peak's rise of the curve (or within the noise). A tail
                // of bumps, or one that falls steeply and then levels off, keeps the line.
                bool decays = tail.rate < 0 && tail.amp > 0 && sm[v] > curve(v);
                for (int k = from; decays && k <= to; ++k)
                    decays = std::fabs(sm[k] - curve(k)) <= std::max(0.1 * rise, 3.0 * m_sigmaS);
                int meet = -1, leave = v;
                if (decays) {
                    while (leave > to && sm[leave] > curve(leave))
                        --leave;
                    for (int k = small.apex + 1; k <= small.right; ++k)
                        if (sm[k] <= curve(k)) {
                            meet = k;
                            break;
                        }
                    if (meet < 0)
                        meet = small.right;
                } else {
                    double least = 0;
                    for (int k = small.apex + 1; k <= small.right; ++k) {
                        const double slope = (sm[k] - sm[v]) / (t[k] - t[v]);
                        if (meet < 0 || slope < least) {
                            least = slope;
                            meet = k;
                        }
                    }
                }
                if (meet > small.apex) {
                    skim = true;
                    big.right = small.right;
                    big.rightBase = small.rightBase;
                    big.rightEdge = small.rightEdge;
                    small.right = meet;
                    small.leftBase = sm[v];
                    small.rightBase = sm[meet];
                    small.rightEdge = 0;
                    small.fixedBaseline = true;
                    if (decays) {
                        onCurve = true;
                        small.left = leave;
                        small.leftBase = curve(leave);
                        small.rightBase = curve(meet);
                    }
                }
            }
        }
        for (size_t k = i; k <= j; ++k)
            CompletePeak(t, sm, y, n, m_peaks[k], m_snNoise);
        if (onCurve) {
            // The skimmed peak's area is the raw signal above the decay curve.
            PeakResult& small = m_peaks[j];
            double area = 0;
            for (int k = small.left + 1; k <= small.right; ++k)
                area += 0.5 * ((y[k] - tail.At(t[k])) + (y[k - 1] - tail.At(t[k - 1]))) * (t[k] - t[k - 1]);
            small.area = area * steps::kSecondsPerMinute;
            // Its height (and so its S/N) over the curve under its apex.
            small.apexBase = tail.At(small.apexRT);
            small.height = small.apexY - small.apexBase;
            small.sn = m_snNoise > 0 ? std::fabs(small.height) / m_snNoise : -1.0;
        }
        if (skim)
            m_peaks[j - 1].area -= m_peaks[j].area;
        i = j + 1;
    }
}

void PeakDetector::DropDegenerate()
{
    size_t w = 0;
    for (size_t k = 0; k < m_peaks.size(); ++k) {
        const PeakResult& p = m_peaks[k];
        // A peak cut by the end of the trace may have its apex on the last point.
        const bool wide = p.right - p.left >= ((p.leftCut || p.rightCut) ? 1 : 2);
        const bool area = p.negative ? p.area < 0 : p.area > 0;
        if (wide && area)
            m_peaks[w++] = p;
    }
    m_peaks.resize(w);
}

}  // namespace bemrin
