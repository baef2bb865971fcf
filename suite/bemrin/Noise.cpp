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
    double mx = 0.0;
    for (int i = 0; i < n; ++i)
        mx = std::max(mx, std::fabs(y[i]));
    return std::max(mx * 1e-12, std::numeric_limits<double>::min() * 1e6);
}

}  // namespace steps

NoiseInfo EstimateNoise(const double* y, int n, std::vector<double>& scratch, bool withP2P)
{
    NoiseInfo r;
    if (n < 4)
        return r;
    // RMS from the median absolute deviation of first differences.
    // Baselines drift slowly against the scan spacing, so the differences are centred on
    // zero and their median absolute value is the spread. Long traces use an even sample
    // of about 600 differences, which estimates it to a few per cent.
    const int stride = std::max(1, n / 600);
    const size_t m = size_t((n - 2) / stride + 1);
    if (scratch.size() < size_t(n))
        scratch.resize(size_t(n));
    size_t c = 0;
    for (int i = 0; i + 1 < n && c < m; i += stride)
        scratch[c++] = std::fabs(y[i + 1] - y[i]);
    const double mad = MedianInPlace(scratch, c);
    r.rms = 1.482602218505602 * mad / std::sqrt(2.0);
    if (!withP2P)
        return r;
    // Peak to peak: median over short segments of the range of the detrended signal.
    const int len = std::clamp(n / 20, 8, 64);
    size_t segs = 0;
    for (int a = 0; a + len <= n; a += len) {
        // Straight-line fit over the segment.
        double st = 0, sy = 0, stt = 0, sty = 0;
        for (int i = 0; i < len; ++i) {
            const double x = double(i);
            st += x;
            sy += y[a + i];
            stt += x * x;
            sty += x * y[a + i];
        }
        const double den = len * stt - st * st;
        const double b = den != 0 ? (len * sty - st * sy) / den : 0.0;
        const double c = (sy - b * st) / len;
        double lo = std::numeric_limits<double>::max(), hi = -lo;
        for (int i = 0; i < len; ++i) {
            const double res = y[a + i] - (c + b * i);
            lo = std::min(lo, res);
            hi = std::max(hi, res);
        }
        scratch[segs++] = hi - lo;
    }
    r.p2p = segs ? MedianInPlace(scratch, segs) : 0.0;
    return r;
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
