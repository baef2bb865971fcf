// The Kelvo detector: a baseline from the morphological opening of the smoothed signal,
// peaks where the residual passes the peak noise level, edges out to the area noise
// level and the tails, apexes of one run split at valleys by the multiplet resolution.
//
// Settings read: kvNoiseMethod, kvMinPeakWidth, kvPeakNoise, kvBaselineWindow,
// kvAreaNoise, kvMultiplet, kvTailExtension, kvScanWindow, kvConstrain, kvPeakHeightPct,
// kvTailing.

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>

namespace bemrin {

namespace {

// The least depth of a valley that separates two apexes, as a part of the lower apex's
// height over the baseline.
constexpr double kValleyFraction = 0.2;

// The most points of a dropout (points under the area noise level) in a peak's top.
constexpr int kDropoutPoints = 2;

}  // namespace

using steps::KeepBaselineUnderSignal;
using steps::LineAt;
using steps::RunningExtreme;
using steps::WindowCentroid;

namespace steps {

// Running minimum (or maximum) over a centred window of `w` points: a monotone queue kept
// in a plain index array (q must hold n entries).
void RunningExtreme(const double* in, double* out, int n, int w, bool isMin, std::vector<int>& q)
{
    const int half = std::max(0, w / 2);
    if (q.size() < size_t(n))
        q.resize(size_t(n));
    int head = 0, tail = 0;  // queue is q[head..tail)
    int next = 0;
    for (int i = 0; i < n; ++i) {
        const int hi = std::min(n - 1, i + half);
        while (next <= hi) {
            const double v = in[next];
            if (isMin) {
                while (tail > head && in[q[size_t(tail - 1)]] >= v)
                    --tail;
            } else {
                while (tail > head && in[q[size_t(tail - 1)]] <= v)
                    --tail;
            }
            q[size_t(tail++)] = next++;
        }
        while (q[size_t(head)] < i - half)
            ++head;
        out[i] = in[q[size_t(head)]];
    }
}

}  // namespace steps

void PeakDetector::DetectKelvo(const double* t, const double* y, int n, const DetectSettings& s)
{
    const double* sm = m_smooth.data();
    if (m_base.size() < size_t(n))
        m_base.resize(size_t(n));
    if (m_work.size() < size_t(n))
        m_work.resize(size_t(n));
    // Baseline: the morphological opening of the smoothed signal over the baseline window
    // (local minima; a straight baseline is kept as it is), lifted by the median residual.
    // A flat window cannot pass under a peak on a steep baseline (it climbs the peak's
    // flank), so a second opening is taken of the signal less the straight-line fit of the
    // first, and the lower of the two is the baseline (both lie under the signal), but
    // for a dip (see below).
    const int W = std::clamp(s.kvBaselineWindow, 1, n);
    if (m_scratch.size() < size_t(n))
        m_scratch.resize(size_t(n));
    if (m_slope.size() < size_t(n))
        m_slope.resize(size_t(n));
    double* base = m_base.data();
    RunningExtreme(sm, m_work.data(), n, W, true, m_queue);
    RunningExtreme(m_work.data(), base, n, W, false, m_queue);
    {
        // The line through the flat opening; then again without its points that lie far
        // under that line (a dip, which would tilt the line towards it).
        const double y0 = base[0], xm = 0.5 * double(n - 1);
        const double dipLag = 0.5 * std::max(0.0, s.kvPeakNoise) * m_sigmaS;
        double slope = 0.0, level = y0;
        for (int pass = 0; pass < 2; ++pass) {
            steps::LineSums line;
            for (int i = 0; i < n; ++i) {
                const double x = double(i) - xm;
                if (pass > 0 && base[i] < level + slope * x - 4.0 * dipLag)
                    continue;
                line.Add(x, base[i] - y0);
            }
            if (line.m < 2)
                break;
            if (!line.Slope(slope))
                slope = 0.0;
            level = y0 + line.sy / line.m - slope * line.sx / line.m;
        }
        double* tilted = m_slope.data();
        for (int i = 0; i < n; ++i)
            m_scratch[size_t(i)] = sm[i] - (level + slope * (double(i) - xm));
        RunningExtreme(m_scratch.data(), m_work.data(), n, W, true, m_queue);
        RunningExtreme(m_work.data(), tilted, n, W, false, m_queue);
        // A dip on a sloped baseline holds the flat opening, for a window before it (or
        // after it, on a falling slope), at the level the signal had a window away: the
        // rising signal up to the dip then stands clear above it, a run of "peaks" that
        // is only the baseline's own slope. The tilted opening follows the slope there;
        // the flat one may lie under it by no more than half the peak noise level.
        for (int i = 0; i < n; ++i) {
            const double t2 = tilted[i] + level + slope * (double(i) - xm);
            base[i] = std::max(std::min(base[i], t2), t2 - dipLag);
        }
    }
    // Residual noise: single pass (robust) or repeated clipping at 3 sigma.
    for (int i = 0; i < n; ++i)
        m_scratch[size_t(i)] = sm[i] - base[i];
    double mu = 0.0, sigma = m_sigmaS;
    if (s.kvNoiseMethod == 1) {
        double sum = 0, sum2 = 0;
        for (int i = 0; i < n; ++i) {
            sum += m_scratch[size_t(i)];
            sum2 += m_scratch[size_t(i)] * m_scratch[size_t(i)];
        }
        mu = sum / n;
        sigma = std::sqrt(std::max(0.0, sum2 / n - mu * mu));
        for (int pass = 0; pass < 20; ++pass) {
            double s1 = 0, s2 = 0;
            int m = 0;
            for (int i = 0; i < n; ++i) {
                const double r = m_scratch[size_t(i)];
                if (std::fabs(r - mu) <= 3.0 * sigma) {
                    s1 += r;
                    s2 += r * r;
                    ++m;
                }
            }
            if (m < 3)
                break;
            const double nm = s1 / m;
            const double ns = std::sqrt(std::max(0.0, s2 / m - nm * nm));
            const bool done = std::fabs(ns - sigma) <= 0.01 * sigma;
            mu = nm;
            sigma = ns;
            if (done)
                break;
        }
        // Clipping a one-sided residual can keep shrinking it; the robust estimate of the
        // trace's noise bounds it from below.
        sigma = std::max(sigma, 0.5 * m_sigmaS);
    } else {
        std::vector<double>& v = m_scratch;
        std::nth_element(v.begin(), v.begin() + n / 2, v.begin() + n);
        mu = v[size_t(n / 2)];
    }
    for (int i = 0; i < n; ++i)
        base[i] += mu;
    const double peakThr = std::max(0.0, s.kvPeakNoise) * sigma;
    // A trace shorter than the baseline window holds no window of the full width: near its
    // ends the opening takes windows cut short by the end, and where a peak fills such a
    // trace (a short scheduled trace that starts or ends on the peak) those windows hold
    // only the peak and its tail, so the opening climbs onto the tail and the tail's edge
    // is found where it falls to the area noise level above that. Under a peak there the
    // baseline comes from the trace's points outside it: no higher than the trace's
    // lowest level, lifted as the opening is.
    const bool shortTrace = s.kvBaselineWindow >= n;
    if (shortTrace) {
        double lowest = sm[0];
        bool peak = false;
        for (int i = 0; i < n; ++i) {
            lowest = std::min(lowest, sm[i]);
            peak = peak || sm[i] - base[i] > peakThr;
        }
        if (peak)
            for (int i = 0; i < n; ++i)
                base[i] = std::min(base[i], lowest + mu);
    }
    const double edgeThr = std::max(0.0, s.kvAreaNoise) * sigma;
    const int ext = std::max(0, s.kvTailExtension);

    // A dropout of one or two points in a peak's top (under the area noise level, the
    // points on either side of it above the peak noise level) is no level of the signal:
    // the signal the edges, tails, apexes and baselines are found on bridges it at the
    // lower of its two sides, so that it neither ends the peak nor stands as a baseline
    // point under it. Heights and areas stay those of the trace.
    double* sb = m_scratch.data();
    std::copy(sm, sm + n, sb);
    for (int k = 1; k < n - 1; ++k) {
        if (sm[k] - base[k] > edgeThr || sm[k - 1] - base[k - 1] <= peakThr)
            continue;
        int j = k;
        while (j < n && j - k <= kDropoutPoints && sm[j] - base[j] <= edgeThr)
            ++j;
        if (j < n && j - k <= kDropoutPoints && sm[j] - base[j] > peakThr)
            std::fill(sb + k, sb + j, std::min(sm[k - 1], sm[j]));
        k = j - 1;
    }
    auto resid = [&](int i) { return sb[i] - base[i]; };
    std::vector<PeakResult> raw;
    int i = 0;
    while (i < n) {
        if (resid(i) <= peakThr) {
            ++i;
            continue;
        }
        int a = i;
        while (i < n && resid(i) > peakThr)
            ++i;
        int b = i - 1;
        // Edges: outward until the signal is within the area noise level of the baseline.
        int l = a, r = b;
        while (l > 0 && resid(l - 1) > edgeThr)
            --l;
        if (l > 0)
            --l;
        while (r < n - 1 && resid(r + 1) > edgeThr)
            ++r;
        if (r < n - 1)
            ++r;
        // Tails: on while the signal still falls by more than the noise.
        const int flatScans = std::max(5, ext);
        const double bslope = r > l ? (base[r] - base[l]) / double(r - l) : 0.0;
        l = ExtendToFlat(sb, n, l, -1, flatScans, m_sigmaS, true, bslope);
        r = ExtendToFlat(sb, n, r, +1, flatScans, m_sigmaS, true, bslope);
        // The baseline under a peak on such a short trace is level: a tail that falls
        // straight on to the trace's low end does not slow down, and is the peak's while the
        // next scans stand clearly under the last ones (two spreads of the difference of
        // two such means of noise).
        if (shortTrace) {
            const int m = flatScans;
            auto mean = [&](int a, int b) {
                double sum = 0;
                for (int k = a; k <= b; ++k)
                    sum += sb[k];
                return sum / double(b - a + 1);
            };
            const double clear = 2.0 * m_sigmaS * std::sqrt(2.0 / double(m));
            while (r + 3 <= n - 1 && r - m + 1 >= 0
                   && mean(r - m + 1, r) - mean(r + 1, std::min(n - 1, r + m)) > clear)
                r = std::min(n - 1, r + m);
        }
        // Apexes of the run, split at valleys when the maxima are far enough apart.
        m_candidates.clear();
        for (int k = std::max(l, 1); k <= std::min(r, n - 2); ++k)
            if (sb[k] >= sb[k - 1] && sb[k] > sb[k + 1] && resid(k) > peakThr)
                m_candidates.push_back(k);
        if (m_candidates.empty()) {
            int k = a;
            for (int q = a; q <= b; ++q)
                if (sb[q] > sb[k])
                    k = q;
            m_candidates.push_back(k);
        }
        // A valley separates two apexes when it lies deeper under the lower one than the
        // area noise level and than a fifth of that apex's height over the baseline, and is
        // more than a notch (one or two points, a dropout of the signal): the notches of a
        // noisy top, whose noise is far above the baseline's, split no peak.
        auto isNotch = [&](int v, double top) {
            const double level = 0.5 * (top + sb[v]);
            int lo = v, hi = v;
            while (lo > l && sb[lo - 1] < level)
                --lo;
            while (hi < r && sb[hi + 1] < level)
                ++hi;
            return hi - lo + 1 <= 2;
        };
        std::vector<int> apexes;
        for (int c : m_candidates) {
            if (apexes.empty()) {
                apexes.push_back(c);
                continue;
            }
            const int prev = apexes.back();
            int v = prev;
            for (int q = prev; q <= c; ++q)
                if (sb[q] < sb[v])
                    v = q;
            const double lower = std::min(sb[prev], sb[c]);
            const double depth = lower - sb[v];
            const bool separate = c - prev >= std::max(1, s.kvMultiplet) && depth > edgeThr
                                  && depth > kValleyFraction * (lower - base[v]) && !isNotch(v, lower);
            if (separate)
                apexes.push_back(c);
            else if (sb[c] > sb[prev])
                apexes.back() = c;
        }
        // Baseline points at the outer edges: the mean over the tail extension scans.
        double tl = t[l], yl = base[l], tr = t[r], yr = base[r];
        if (ext > 0) {
            WindowCentroid(t, y, std::max(0, l - ext + 1), l, tl, yl);
            WindowCentroid(t, y, r, std::min(n - 1, r + ext - 1), tr, yr);
        }
        // A trace that starts (or ends) inside a peak whose top it holds, its first (last)
        // point still on the peak, clearly above the baseline, and the signal falling from
        // the top to it by more than the area noise level: that point is no foot, and the
        // baseline is level from the other edge's point. Where the end is the run's top, or
        // stands as high, the trace holds no top there: a flank of something that elutes
        // outside it, or a baseline rising into the end, keeps its own point.
        double top = 0.0;
        for (int k : apexes)
            top = std::max(top, resid(k));
        auto cut = [&](int end) { return resid(end) > peakThr && top - resid(end) > edgeThr; };
        const bool cutLeft = l == 0 && cut(0);
        const bool cutRight = r == n - 1 && cut(n - 1);
        if (cutLeft && !cutRight)
            yl = yr;
        else if (cutRight && !cutLeft)
            yr = yl;
        int left = l;
        const size_t firstOfRun = raw.size();
        for (size_t k = 0; k < apexes.size(); ++k) {
            int right = r;
            int redge = 0;
            if (k + 1 < apexes.size()) {
                right = apexes[k];
                for (int q = apexes[k]; q <= apexes[k + 1]; ++q)
                    if (sb[q] < sb[right])
                        right = q;
                redge = 1;
            }
            PeakResult p;
            p.left = left;
            p.right = right;
            p.apex = apexes[k];
            p.leftEdge = k > 0 ? 1 : 0;
            p.rightEdge = redge;
            p.leftBase = LineAt(tl, yl, tr, yr, t[left]);
            p.rightBase = LineAt(tl, yl, tr, yr, t[right]);
            raw.push_back(p);
            left = right;
        }
        // The straight baseline through the outer points can run above a curved baseline
        // (a peak on the tail of a larger one): bring it down onto the signal.
        int budget = 4 * (r - l + 1);
        KeepBaselineUnderSignal(t, sb, raw, firstOfRun, raw.size() - 1, l, LineAt(tl, yl, tr, yr, t[l]), r,
                                LineAt(tl, yl, tr, yr, t[r]), 4.0 * m_sigmaS, budget);
        i = r + 1;
    }
    for (PeakResult& p : raw) {
        p.leftRT = t[p.left];
        p.rightRT = t[p.right];
        if (s.kvScanWindow > 0) {
            const double bl = p.leftBase, br = p.rightBase, tl = p.leftRT, tr = p.rightRT;
            p.left = std::max(p.left, p.apex - s.kvScanWindow);
            p.right = std::min(p.right, p.apex + s.kvScanWindow);
            p.leftBase = LineAt(tl, bl, tr, br, t[p.left]);
            p.rightBase = LineAt(tl, bl, tr, br, t[p.right]);
            p.leftRT = t[p.left];
            p.rightRT = t[p.right];
        }
        p.height = sm[p.apex] - LineAt(p.leftRT, p.leftBase, p.rightRT, p.rightBase, t[p.apex]);
        if (s.kvConstrain)
            Constrain(t, n, p, s.kvPeakHeightPct, s.kvTailing);
        if (p.right - p.left + 1 < std::max(0, s.kvMinPeakWidth))
            continue;
        CompletePeak(t, sm, y, n, p, m_snNoise);
        if (!(p.height > peakThr) || !(p.area > 0))
            continue;
        m_peaks.push_back(p);
    }
}

}  // namespace bemrin
