#include "suite/bemrin/PeakCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace bemrin {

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

// Baseline point from a window of points outward of an edge: the mean time and mean
// signal of the window, so that a sloped baseline is not biased by the window's width.
void WindowCentroid(const double* t, const double* y, int a, int b, double& tc, double& yc)
{
    if (a > b)
        std::swap(a, b);
    double st = 0, sy = 0;
    for (int i = a; i <= b; ++i) {
        st += t[i];
        sy += y[i];
    }
    const double m = double(b - a + 1);
    tc = st / m;
    yc = sy / m;
}

double LineAt(double t0, double y0, double t1, double y1, double t)
{
    if (t1 == t0)
        return 0.5 * (y0 + y1);
    return y0 + (y1 - y0) * (t - t0) / (t1 - t0);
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

// Lowers the common baseline of a run of peaks (peaks[first..last], neighbours sharing
// their valley points) wherever it runs above the smoothed signal by more than tol: the
// point where the line stands highest above the signal becomes a baseline point on the
// signal. Before the first apex or after the last one the outer edge moves in to it;
// between two apexes the run is split at their valley, which is then drawn valley to
// valley, and each part is treated alike. Every step moves an edge inwards or puts it on
// the signal, so the walk ends; budget bounds the work of pathological traces. Where the
// line nowhere stands above the signal the peaks are left as they are (unless `assign`).
void KeepBaselineUnderSignal(const double* t, const double* sm, std::vector<PeakResult>& peaks, size_t first,
                             size_t last, int L, double bL, int R, double bR, double tol, int& budget,
                             bool assign = false)
{
    while (budget-- > 0 && R > L) {
        int k = -1;
        double worst = tol;
        for (int i = L; i <= R; ++i) {
            const double e = LineAt(t[L], bL, t[R], bR, t[i]) - sm[i];
            if (e > worst) {
                worst = e;
                k = i;
            }
        }
        if (k < 0)
            break;
        assign = true;
        if (k < peaks[first].apex) {
            L = k;
            bL = sm[k];
            continue;
        }
        if (k > peaks[last].apex) {
            R = k;
            bR = sm[k];
            continue;
        }
        if (first == last)
            break;  // the line passes above the apex itself: the peak's height tells
        size_t m = first;
        while (m + 1 < last && peaks[m + 1].apex <= k)
            ++m;
        const int v = peaks[m].right;
        KeepBaselineUnderSignal(t, sm, peaks, first, m, L, bL, v, sm[v], tol, budget, true);
        KeepBaselineUnderSignal(t, sm, peaks, m + 1, last, v, sm[v], R, bR, tol, budget, true);
        return;
    }
    if (!assign)
        return;
    peaks[first].left = L;
    peaks[last].right = R;
    for (size_t i = first; i <= last; ++i) {
        PeakResult& p = peaks[i];
        p.leftBase = p.left == L ? bL : LineAt(t[L], bL, t[R], bR, t[p.left]);
        p.rightBase = p.right == R ? bR : LineAt(t[L], bL, t[R], bR, t[p.right]);
    }
}

}  // namespace

int ExtendToFlat(const double* s, int n, int edge, int dir, int m, double tol, bool positive, double slope)
{
    m = std::max(1, m);
    // Values less the baseline slope (per point), so that a steep baseline is flat here.
    // The line is fixed at the starting edge: every window is measured against the same
    // line while the edge moves.
    const int ref = edge;
    auto windowMean = [&](int from) {
        double sum = 0;
        int c = 0;
        for (int k = 0; k < m; ++k) {
            const int i = from + dir * k;
            if (i < 0 || i >= n)
                break;
            sum += s[i] - slope * double(i - ref);
            ++c;
        }
        const int i0 = std::clamp(from, 0, n - 1);
        return c ? sum / c : s[i0] - slope * double(i0 - ref);
    };
    // The descent must still be slowing down: a straight (sloped) baseline falls by the
    // same amount in every window and stops the walk.
    const double sign = positive ? 1.0 : -1.0;
    double cur = windowMean(edge);
    while (true) {
        const int next = edge + dir * m;
        if (next < 0 || next >= n)
            break;
        const double nm = windowMean(next);
        const int after = next + dir * m;
        const double d1 = sign * (cur - nm);
        const bool hasAfter = after >= 0 && after < n;
        const double am = hasAfter ? windowMean(after) : nm;
        const double d2 = hasAfter ? sign * (nm - am) : 0.0;
        // Uphill (the flank of a neighbour) or no longer slowing down: stop.
        if (d1 < -tol || !(d1 - d2 > 0.75 * tol))
            break;
        // Another peak ahead (the signal bends upwards again): stay before it.
        const int after2 = after + dir * m;
        if (hasAfter && after2 >= 0 && after2 < n) {
            const double d3 = sign * (am - windowMean(after2));
            if (d2 - d3 < -0.75 * tol)
                break;
        }
        edge = next;
        cur = nm;
    }
    return edge;
}

void MovingAverage(const double* in, double* out, int n, int points)
{
    if (n <= 0)
        return;
    if (points % 2 == 0)
        ++points;
    const int half = points / 2;
    if (half <= 0 || n < 3) {
        std::copy(in, in + n, out);
        return;
    }
    // Ends: symmetric windows that shrink towards the first and last point.
    for (int i = 0; i < n && i < half; ++i) {
        const int h = std::min(i, n - 1 - i);
        double s = 0;
        for (int k = i - h; k <= i + h; ++k)
            s += in[k];
        out[i] = s / double(2 * h + 1);
    }
    for (int i = std::max(half, n - half); i < n; ++i) {
        const int h = std::min(i, n - 1 - i);
        double s = 0;
        for (int k = i - h; k <= i + h; ++k)
            s += in[k];
        out[i] = s / double(2 * h + 1);
    }
    if (n <= 2 * half)
        return;
    double s = 0;
    for (int k = 0; k < points; ++k)
        s += in[k];
    const double inv = 1.0 / double(points);
    for (int i = half; i < n - half; ++i) {
        out[i] = s * inv;
        if (i + half + 1 < n)
            s += in[i + half + 1] - in[i - half];
    }
}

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

double AreaAboveLine(const double* t, const double* y, int a, int b, double ba, double bb)
{
    if (b <= a)
        return 0.0;
    const double ta = t[a], tb = t[b];
    double area = 0.0;
    double prev = y[a] - ba;
    for (int i = a + 1; i <= b; ++i) {
        const double base = LineAt(ta, ba, tb, bb, t[i]);
        const double cur = y[i] - base;
        area += 0.5 * (prev + cur) * (t[i] - t[i - 1]);
        prev = cur;
    }
    return area;
}

void CompletePeak(const double* t, const double* s, const double* y, int n, PeakResult& p,
                  double noise)
{
    (void)n;
    p.left = std::clamp(p.left, 0, n - 1);
    p.right = std::clamp(p.right, p.left, n - 1);
    p.apex = std::clamp(p.apex, p.left, p.right);
    p.leftRT = t[p.left];
    p.rightRT = t[p.right];
    p.apexRT = t[p.apex];
    p.leftY = s[p.left];
    p.rightY = s[p.right];
    p.apexY = s[p.apex];
    p.apexBase = LineAt(p.leftRT, p.leftBase, p.rightRT, p.rightBase, p.apexRT);
    p.height = p.apexY - p.apexBase;
    p.negative = p.height < 0;
    p.area = AreaAboveLine(t, y, p.left, p.right, p.leftBase, p.rightBase);
    p.noise = noise;
    // No measurable noise (a noise-free trace): no S/N (-1).
    p.sn = noise > 0 ? std::fabs(p.height) / noise : -1.0;
    // Width at half height and tailing at 5 % height, by linear interpolation.
    const double h = p.height;
    auto above = [&](int i, double frac) {
        const double base = LineAt(p.leftRT, p.leftBase, p.rightRT, p.rightBase, t[i]);
        return h >= 0 ? (s[i] - base) - frac * h : frac * h - (s[i] - base);
    };
    auto crossing = [&](double frac, int dir) {
        int i = p.apex;
        while (i + dir >= p.left && i + dir <= p.right && above(i + dir, frac) > 0)
            i += dir;
        const int j = i + dir;
        if (j < p.left || j > p.right)
            return t[i];
        const double a = above(i, frac), b = above(j, frac);
        const double f = (a - b) != 0 ? a / (a - b) : 0.0;
        return t[i] + f * (t[j] - t[i]);
    };
    if (h != 0 && p.right > p.left) {
        p.fwhm = crossing(0.5, +1) - crossing(0.5, -1);
        const double lead = p.apexRT - crossing(0.05, -1);
        const double trail = crossing(0.05, +1) - p.apexRT;
        p.tailing = lead > 0 ? trail / lead : 0.0;
    } else {
        p.fwhm = 0;
        p.tailing = 0;
    }
}

bool ManualIntegrate(const double* t, const double* y, int n, double t1, double b1, double t2,
                     double b2, double noise, PeakResult& out, const double* s)
{
    if (n <= 0 || !t || !y || !std::isfinite(t1) || !std::isfinite(t2))
        return false;
    if (!s)
        s = y;
    if (t2 < t1) {
        std::swap(t1, t2);
        std::swap(b1, b2);
    }
    int a = int(std::lower_bound(t, t + n, t1) - t);
    int b = int(std::upper_bound(t, t + n, t2) - t) - 1;
    // Nearest points to the drawn ends.
    if (a > 0 && (a >= n || std::fabs(t[a - 1] - t1) < std::fabs(t[a] - t1)))
        --a;
    if (b < n - 1 && (b < 0 || std::fabs(t[b + 1] - t2) < std::fabs(t[b] - t2)))
        ++b;
    a = std::clamp(a, 0, n - 1);
    b = std::clamp(b, 0, n - 1);
    if (b < a)
        return false;
    out = PeakResult();
    out.left = a;
    out.right = b;
    // Baseline values at the two edge points follow the drawn line.
    out.leftBase = LineAt(t1, b1, t2, b2, t[a]);
    out.rightBase = LineAt(t1, b1, t2, b2, t[b]);
    int apex = a;
    double best = -1.0;
    for (int i = a; i <= b; ++i) {
        const double d = std::fabs(s[i] - LineAt(t[a], out.leftBase, t[b], out.rightBase, t[i]));
        if (d > best) {
            best = d;
            apex = i;
        }
    }
    out.apex = apex;
    out.leftEdge = 2;
    out.rightEdge = 2;
    CompletePeak(t, s, y, n, out, noise);
    return true;
}

// --------------------------------------------------------------------------------------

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

void PeakDetector::JoinFusedNeighbours(const double* t, const double* y, int n)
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
                WindowCentroid(t, y, std::max(lo, L2 - 2 * ml), L2, tc, yc);
                L = L2;
                bL = yc;
            }
            if (R2 > R && m_peaks[j].rightEdge == 0) {
                WindowCentroid(t, y, R2, std::min(hi, R2 + 2 * mr), tc, yc);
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
        for (size_t k = i; k <= j; ++k)
            CompletePeak(t, sm, y, n, m_peaks[k], m_noise);
        i = j + 1;
    }
}

void PeakDetector::DropDegenerate()
{
    size_t w = 0;
    for (size_t k = 0; k < m_peaks.size(); ++k) {
        const PeakResult& p = m_peaks[k];
        const bool wide = p.right - p.left >= 2;
        const bool area = p.negative ? p.area < 0 : p.area > 0;
        if (wide && area)
            m_peaks[w++] = p;
    }
    m_peaks.resize(w);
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
    // first, and the lower of the two is the baseline (both lie under the signal).
    const int W = std::clamp(s.kvBaselineWindow, 1, n);
    if (m_scratch.size() < size_t(n))
        m_scratch.resize(size_t(n));
    if (m_slope.size() < size_t(n))
        m_slope.resize(size_t(n));
    double* base = m_base.data();
    RunningExtreme(sm, m_work.data(), n, W, true, m_queue);
    RunningExtreme(m_work.data(), base, n, W, false, m_queue);
    {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double y0 = base[0], xm = 0.5 * double(n - 1);
        for (int i = 0; i < n; ++i) {
            const double x = double(i) - xm, v = base[i] - y0;
            sx += x;
            sy += v;
            sxx += x * x;
            sxy += x * v;
        }
        const double slope = sxx > 0 ? (sxy - sx * sy / n) / (sxx - sx * sx / n) : 0.0;
        const double level = y0 + sy / n;
        double* tilted = m_slope.data();
        for (int i = 0; i < n; ++i)
            m_scratch[size_t(i)] = sm[i] - (level + slope * (double(i) - xm));
        RunningExtreme(m_scratch.data(), m_work.data(), n, W, true, m_queue);
        RunningExtreme(m_work.data(), tilted, n, W, false, m_queue);
        for (int i = 0; i < n; ++i)
            base[i] = std::min(base[i], tilted[i] + level + slope * (double(i) - xm));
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
    const double edgeThr = std::max(0.0, s.kvAreaNoise) * sigma;
    const int ext = std::max(0, s.kvTailExtension);

    auto resid = [&](int i) { return sm[i] - base[i]; };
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
        l = ExtendToFlat(sm, n, l, -1, flatScans, m_sigmaS, true, bslope);
        r = ExtendToFlat(sm, n, r, +1, flatScans, m_sigmaS, true, bslope);
        // Apexes of the run, split at valleys when the maxima are far enough apart.
        m_candidates.clear();
        for (int k = std::max(l, 1); k <= std::min(r, n - 2); ++k)
            if (sm[k] >= sm[k - 1] && sm[k] > sm[k + 1] && resid(k) > peakThr)
                m_candidates.push_back(k);
        if (m_candidates.empty()) {
            int k = a;
            for (int q = a; q <= b; ++q)
                if (sm[q] > sm[k])
                    k = q;
            m_candidates.push_back(k);
        }
        std::vector<int> apexes;
        for (int c : m_candidates) {
            if (apexes.empty()) {
                apexes.push_back(c);
                continue;
            }
            const int prev = apexes.back();
            int v = prev;
            for (int q = prev; q <= c; ++q)
                if (sm[q] < sm[v])
                    v = q;
            const double lower = std::min(sm[prev], sm[c]);
            const bool separate = c - prev >= std::max(1, s.kvMultiplet) && lower - sm[v] > edgeThr;
            if (separate)
                apexes.push_back(c);
            else if (sm[c] > sm[prev])
                apexes.back() = c;
        }
        // Baseline points at the outer edges: the mean over the tail extension scans.
        double tl = t[l], yl = base[l], tr = t[r], yr = base[r];
        if (ext > 0) {
            WindowCentroid(t, y, std::max(0, l - ext + 1), l, tl, yl);
            WindowCentroid(t, y, r, std::min(n - 1, r + ext - 1), tr, yr);
        }
        int left = l;
        const size_t firstOfRun = raw.size();
        for (size_t k = 0; k < apexes.size(); ++k) {
            int right = r;
            int redge = 0;
            if (k + 1 < apexes.size()) {
                right = apexes[k];
                for (int q = apexes[k]; q <= apexes[k + 1]; ++q)
                    if (sm[q] < sm[right])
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
        KeepBaselineUnderSignal(t, sm, raw, firstOfRun, raw.size() - 1, l, LineAt(tl, yl, tr, yr, t[l]), r,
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
        CompletePeak(t, sm, y, n, p, m_noise);
        if (!(p.height > peakThr) || !(p.area > 0))
            continue;
        m_peaks.push_back(p);
    }
}

}  // namespace bemrin
