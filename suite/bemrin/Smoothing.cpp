// Smoothing: the moving average of the smoothing-points setting (the signal that heights
// are taken on and the plot shows), and the detection signal that candidates and edges
// are found on: an average over a time span that follows the expected peak width, the
// same number of seconds on a trace sampled every 0.3 s and on one sampled every second.
//
// Settings read: smoothingPoints, expectedWidthSec.

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>

namespace bemrin {

// The fewest points of a trace shorter than twice the expected width that is smoothed.
constexpr int kLeastSmoothedPoints = 16;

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

double TimeAverage(const double* t, const double* in, double* out, int n, double half,
                   std::vector<double>& prefix)
{
    if (n <= 0)
        return 0.0;
    if (!(half > 0) || n < 3) {
        std::copy(in, in + n, out);
        return 1.0;
    }
    // Evenly sampled (every interval within 2 % of the mean): the same span is a fixed
    // number of points, the plain moving average.
    {
        const double mean = (t[n - 1] - t[0]) / double(n - 1);
        double lo = mean, hi = mean;
        for (int i = 1; i < n; ++i) {
            const double d = t[i] - t[i - 1];
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        if (mean > 0 && hi - lo <= 0.02 * mean) {
            const int side = std::max(1, int(std::floor(half / mean + 1e-9)));
            MovingAverage(in, out, n, 2 * side + 1);
            return double(std::min(n, 2 * side + 1));
        }
    }
    // Prefix sums make every window's mean two reads.
    if (prefix.size() < size_t(n) + 1)
        prefix.resize(size_t(n) + 1);
    prefix[0] = 0.0;
    for (int i = 0; i < n; ++i)
        prefix[size_t(i) + 1] = prefix[size_t(i)] + in[i];
    // Window sizes repeat: their reciprocals are kept.
    thread_local std::vector<double> reciprocal;
    double counted = 0.0;
    int lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        // The span shrinks at the ends so that it stays centred.
        const double h = std::min({half, t[i] - t[0], t[n - 1] - t[i]});
        while (t[i] - t[lo] > h)
            ++lo;
        if (hi < i)
            hi = i;
        while (hi + 1 < n && t[hi + 1] - t[i] <= h)
            ++hi;
        // Where the sampling is sparser than the span, a point still has a neighbour on
        // either side (away from the ends).
        const int a = i > 0 && i + 1 < n ? std::min(lo, i - 1) : lo;
        const int b = i > 0 && i + 1 < n ? std::max(hi, i + 1) : hi;
        const int m = b - a + 1;
        if (size_t(m) >= reciprocal.size()) {
            const size_t from = reciprocal.size();
            reciprocal.resize(size_t(m) + 16);
            for (size_t k = std::max<size_t>(from, 1); k < reciprocal.size(); ++k)
                reciprocal[k] = 1.0 / double(k);
        }
        out[i] = (prefix[size_t(b) + 1] - prefix[size_t(a)]) * reciprocal[size_t(m)];
        counted += m;
    }
    return counted / double(n);
}

void PeakDetector::PrepareDetectionSignal(const double* t, const double* y, int n, const DetectSettings& s)
{
    // An eighth of the expected width, at least three points of the trace's mean sampling
    // interval, and never less than the smoothing points span.
    const double dt = n > 1 ? (t[n - 1] - t[0]) / double(n - 1) : 0.0;
    const double span = std::max({s.expectedWidthSec / steps::kSecondsPerMinute / 8.0, 2.5 * dt,
                                  double(std::max(1, s.smoothingPoints) - 1) * dt});
    if (m_detect.size() < size_t(n))
        m_detect.resize(size_t(n));
    // A trace shorter than twice the expected width (a few points of a scheduled
    // transition) is taken as it is: there is no peak shape to smooth towards.
    // A trace of a few dozen points within that (a transition scheduled around a broad
    // peak) still gets the shortest span, so that a one-point dip of a noisy top is no col.
    const bool shortTrace = s.expectedWidthSec > 0 && t[n - 1] - t[0] < 2.0 * s.expectedWidthSec / steps::kSecondsPerMinute;
    if (shortTrace && n < kLeastSmoothedPoints) {
        std::copy(y, y + n, m_detect.begin());
        m_detectPoints = 1.0;
    } else if (shortTrace) {
        const double least = std::max(2.5 * dt, double(std::max(1, s.smoothingPoints) - 1) * dt);
        m_detectPoints = TimeAverage(t, y, m_detect.data(), n, 0.5 * least, m_work);
    } else {
        m_detectPoints = TimeAverage(t, y, m_detect.data(), n, 0.5 * span, m_work);
    }
    m_sigmaD = m_sigma / std::sqrt(std::max(1.0, m_detectPoints));
}

}  // namespace bemrin
