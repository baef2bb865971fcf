// Noise of a trace: the RMS and peak-to-peak figures that S/N and the detection
// thresholds are measured in.
//
// Settings read (by the caller, PeakDetector::PrepareCommon): noiseRMS (which figure is
// reported), noiseRegion, noiseStart, noiseEnd (a manual noise region).

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace bemrin {

using steps::MedianInPlace;

namespace {


// The k-th smallest (from 0) of up to 1024 values that are all >= +0 (noise measures):
// a radix selection on the bit patterns, which order like the values, then a short
// partial sort. Much cheaper than a comparison selection on such small sets, whose
// unpredictable branches dominate. False (nothing found) when a value has its sign bit set.
bool SelectNonNegative(const double* v, size_t count, size_t k, double& out)
{
    uint64_t a[1024];
    uint64_t anyBits = 0, allBits = ~uint64_t(0);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(&a[i], &v[i], sizeof(double));
        anyBits |= a[i];
        allBits &= a[i];
    }
    if (anyBits >> 63)
        return false;
    // The digits start at the highest bit in which the values differ.
    const uint64_t differ = anyBits ^ allBits;
    int top = 63;
    while (top > 0 && !((differ >> top) & 1u))
        --top;
    size_t m = count;
    for (int shift = std::max(0, top - 7); m > 16; shift -= 8) {
        uint32_t hist[256] = {};
        for (size_t i = 0; i < m; ++i)
            ++hist[(a[i] >> shift) & 255u];
        size_t below = 0;
        unsigned d = 0;
        while (below + hist[d] <= k)
            below += hist[d++];
        k -= below;
        size_t w = 0;
        for (size_t i = 0; i < m; ++i) {
            const uint64_t x = a[i];
            a[w] = x;
            w += ((x >> shift) & 255u) == d;
        }
        m = w;
        if (shift == 0)
            break;
        if (shift < 8)
            shift = 8;  // the next digit is the last bits
    }
    std::nth_element(a, a + k, a + m);
    std::memcpy(&out, &a[k], sizeof(double));
    return true;
}

}  // namespace

namespace steps {

// Median of v (reorders v). v must not be empty.
double MedianInPlace(std::vector<double>& v, size_t count)
{
    const size_t mid = count / 2;
    double m = 0;
    if (count >= 32 && count <= 1024 && SelectNonNegative(v.data(), count, mid, m)) {
        if ((count & 1) == 0) {
            // The value below the middle: the largest smaller value when exactly mid
            // values are smaller, the middle value itself when it is repeated there.
            size_t less = 0;
            double lower[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < count; ++i) {
                const double x = v[i];
                less += x < m;
                const double c = x < m ? x : 0.0;
                lower[i & 3] = lower[i & 3] < c ? c : lower[i & 3];
            }
            const double lo = std::max(std::max(lower[0], lower[1]), std::max(lower[2], lower[3]));
            m = 0.5 * (m + (less == mid ? lo : m));
        }
        return m;
    }
    std::nth_element(v.begin(), v.begin() + long(mid), v.begin() + long(count));
    m = v[mid];
    if ((count & 1) == 0 && count > 1) {
        const double lower = *std::max_element(v.begin(), v.begin() + long(mid));
        m = 0.5 * (m + lower);
    }
    return m;
}

// A noise floor so that ratios stay finite on noise-free (synthetic) data.
double NoiseFloor(const double* y, int n)
{
    // Eight running maxima, two to a register, so that the loop does not wait on one.
    using steps::Pair;
    using steps::PairBits;
    const PairBits magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    Pair m0 = {0, 0}, m1 = m0, m2 = m0, m3 = m0;
    auto up = [&](Pair& m, const double* p) {
        const Pair a = Pair(PairBits(steps::LoadPair(p)) & magnitude);
        m = a > m ? a : m;
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        up(m0, y + i);
        up(m1, y + i + 2);
        up(m2, y + i + 4);
        up(m3, y + i + 6);
    }
    double mx = std::max(std::max(std::max(m0[0], m0[1]), std::max(m1[0], m1[1])),
                         std::max(std::max(m2[0], m2[1]), std::max(m3[0], m3[1])));
    for (; i < n; ++i)
        mx = std::max(mx, std::fabs(y[i]));
    return std::max(mx * 1e-12, std::numeric_limits<double>::min() * 1e6);
}

}  // namespace steps

NoiseInfo EstimateNoise(const double* y, int n, std::vector<double>& scratch, bool withP2P)
{
    return EstimateNoise(y, n, scratch, withP2P, steps::NoiseFloor(y, n));
}

NoiseInfo EstimateNoise(const double* y, int n, std::vector<double>& scratch, bool withP2P, double tiny)
{
    NoiseInfo r;
    if (n < 4)
        return r;
    // RMS: the spread of the first differences in short blocks (each block's mean
    // difference, the local slope, taken off), a low quantile over the blocks. A peak
    // lifts only the blocks it covers, so the quantile is the noise away from the peaks
    // even where peaks fill most of a short trace; blocks without any change (stretches
    // of zeros between sparse counts) say nothing about the noise and are left out. On a
    // short trace the median absolute difference bounds it where it is the lower (and
    // stands alone on a trace too short for blocks).
    const int len = std::clamp(n / 12, 4, 16);  // differences per block
    const int diffs = n - 1;
    const int blocks = std::max(1, diffs / len);
    if (scratch.size() < size_t(std::max(n, blocks)))
        scratch.resize(size_t(std::max(n, blocks)));
    // On a short trace (a few blocks) the median absolute difference as well, robust
    // where fewer than half the differences carry a peak.
    double mad = 0;
    if (n < 64) {
        size_t m = 0;
        for (int i = 0; i + 1 < n; ++i)
            scratch[m++] = std::fabs(y[i + 1] - y[i]);
        mad = 1.482602218505602 * MedianInPlace(scratch, m) / std::sqrt(2.0);
    }
    // Changes below the rounding of the trace's largest value (tiny) are no noise.
    size_t c = 0;
    auto keep = [&](double s1, double s2, int k_) {
        const double k = double(k_);
        const double var = std::max(0.0, s2 / k - (s1 / k) * (s1 / k));
        if (var > tiny * tiny)
            scratch[c++] = var;
    };
    // Four blocks at a time (never the last, which takes the rest): each block's sums run
    // in the order of its points, and the four chains of additions overlap in the processor.
    int b = 0;
    for (; b + 4 < blocks; b += 4) {
        // Two blocks to a register: the same operations lane by lane.
        using steps::Pair;
        const double* p = y + b * len;
        const double* q = p + len;
        const double* r = q + len;
        const double* u = r + len;
        Pair s1a = {0, 0}, s2a = {0, 0}, s1b = {0, 0}, s2b = {0, 0};
        Pair xa = {p[0], q[0]}, xb = {r[0], u[0]};
        for (int i = 0; i < len; ++i) {
            const Pair na = {p[i + 1], q[i + 1]}, nb = {r[i + 1], u[i + 1]};
            const Pair da = na - xa, db = nb - xb;
            s1a += da;
            s2a += da * da;
            s1b += db;
            s2b += db * db;
            xa = na;
            xb = nb;
        }
        keep(s1a[0], s2a[0], len);
        keep(s1a[1], s2a[1], len);
        keep(s1b[0], s2b[0], len);
        keep(s1b[1], s2b[1], len);
    }
    for (; b < blocks; ++b) {
        const int a = b * len;
        const int e = b + 1 == blocks ? diffs : a + len;  // the last block takes the rest
        double s1 = 0, s2 = 0;
        for (int i = a; i < e; ++i) {
            const double d = y[i + 1] - y[i];
            s1 += d;
            s2 += d * d;
        }
        keep(s1, s2, e - a);
    }
    if (blocks < 3) {
        // Too short a trace for blocks: the median difference alone (zero for a trace of
        // zeros around a few counts: no measurable noise).
        r.rms = mad > tiny ? mad : 0.0;
        c = 0;
    }
    if (c > 0) {
        // The quarter quantile of the block variances; on pure noise it lies below the
        // variance by the chi-square's quantile (Wilson-Hilferty), and a difference
        // holds the noise twice.
        const size_t k = (c - 1) / 4;
        std::nth_element(scratch.begin(), scratch.begin() + long(k), scratch.begin() + long(c));
        const double dof = std::max(1.0, double(len - 1));
        const double a = 2.0 / (9.0 * dof);
        const double quantile = std::pow(std::max(0.05, 1.0 - a - 0.674 * std::sqrt(a)), 3.0);
        r.rms = std::sqrt(scratch[k] / (2.0 * quantile));
        // Of two robust measures the one a peak lifts less.
        if (mad > tiny)
            r.rms = std::min(r.rms, mad);
    }
    if (!withP2P)
        return r;
    // Peak to peak: median over short segments of the range of the detrended signal
    // (segments without any change left out, as above).
    const int seg = std::clamp(n / 20, 8, 64);
    size_t segs = 0;
    for (int a = 0; a + seg <= n; a += seg) {
        // Straight-line fit over the segment.
        double st = 0, sy = 0, stt = 0, sty = 0;
        for (int i = 0; i < seg; ++i) {
            const double x = double(i);
            st += x;
            sy += y[a + i];
            stt += x * x;
            sty += x * y[a + i];
        }
        const double den = seg * stt - st * st;
        const double b = den != 0 ? (seg * sty - st * sy) / den : 0.0;
        const double c = (sy - b * st) / seg;
        double lo = std::numeric_limits<double>::max(), hi = -lo;
        for (int i = 0; i < seg; ++i) {
            const double res = y[a + i] - (c + b * i);
            lo = std::min(lo, res);
            hi = std::max(hi, res);
        }
        if (hi > lo)
            scratch[segs++] = hi - lo;
    }
    r.p2p = segs ? MedianInPlace(scratch, segs) : 0.0;
    return r;
}

double PeakDetector::LocalNoise(const double* y, int n, int i)
{
    // Third differences take off a peak's slope and curve (on the scale of a few points
    // they are straight) and leave the noise: 20 times its variance.
    constexpr int kBlock = 16;
    const size_t blocks = size_t(n / kBlock + 1);
    if (m_localNoise.size() != blocks)
        m_localNoise.assign(blocks, -1.0);
    const int b = std::clamp(i, 0, n - 1) / kBlock;
    double& v = m_localNoise[size_t(b)];
    if (v < 0) {
        const int a = std::max(0, std::min(b * kBlock, n - 4));
        const int e = std::min(n - 3, a + kBlock);
        double s2 = 0;
        for (int k = a; k < e; ++k) {
            const double d3 = y[k + 3] - 3.0 * y[k + 2] + 3.0 * y[k + 1] - y[k];
            s2 += d3 * d3;
        }
        v = e > a ? std::sqrt(s2 / double(e - a) / 20.0) : 0.0;
    }
    return std::max(v, m_sigma);
}

NoiseInfo RegionNoise(const double* t, const double* y, int n, double t1, double t2,
                      std::vector<double>& scratch)
{
    if (t2 < t1)
        std::swap(t1, t2);
    const int a = int(std::lower_bound(t, t + n, t1) - t);
    const int b = int(std::upper_bound(t, t + n, t2) - t) - 1;
    const int m = b - a + 1;
    if (m < 3)
        return EstimateNoise(y, n, scratch);
    double st = 0, sy = 0, stt = 0, sty = 0;
    for (int i = a; i <= b; ++i) {
        const double x = t[i] - t[a];
        st += x;
        sy += y[i];
        stt += x * x;
        sty += x * y[i];
    }
    const double den = m * stt - st * st;
    const double slope = den != 0 ? (m * sty - st * sy) / den : 0.0;
    const double icpt = (sy - slope * st) / m;
    double ss = 0, lo = std::numeric_limits<double>::max(), hi = -lo;
    for (int i = a; i <= b; ++i) {
        const double res = y[i] - (icpt + slope * (t[i] - t[a]));
        ss += res * res;
        lo = std::min(lo, res);
        hi = std::max(hi, res);
    }
    NoiseInfo r;
    r.rms = std::sqrt(ss / m);
    r.p2p = hi - lo;
    return r;
}

}  // namespace bemrin
