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

namespace {

// One centred moving average over the interior of a trace: the running sum of `points`
// values, moved one point at a time. Start() sums the first window; Advance(end) writes
// the means up to index end (exclusive). Two of them advanced together overlap their
// chains of additions in the processor, and each gives the same bits as alone.
struct RunningMean {
    const double* in;
    double* out;
    int n, half, points;
    double s = 0.0, inv = 0.0;
    int i = 0;
    RunningMean(const double* in_, double* out_, int n_, int points_)
        : in(in_), out(out_), n(n_), half(points_ / 2), points(points_)
    {
    }
    // The window covers more than the point itself and fits the trace at least once.
    bool HasInterior() const { return half > 0 && n >= 3 && n > 2 * half; }
    void Start()
    {
        s = 0.0;
        for (int k = 0; k < points; ++k)
            s += in[k];
        inv = 1.0 / double(points);
        i = half;
    }
    void Step()
    {
        out[i] = s * inv;
        if (i + half + 1 < n)
            s += in[i + half + 1] - in[i - half];
        ++i;
    }
    void Advance(int end)
    {
        while (i < end)
            Step();
    }
    int End() const { return n - half; }
};

// The ends of a moving average: symmetric windows that shrink towards the first and last
// point. Copies where the window is the point alone (or the trace too short).
void MovingAverageEnds(const double* in, double* out, int n, int points)
{
    const int half = points / 2;
    if (half <= 0 || n < 3) {
        std::copy(in, in + n, out);
        return;
    }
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
}

int OddPoints(int points)
{
    return points % 2 == 0 ? points + 1 : points;
}

// Every interval within 2 % of the mean interval (`mean`, returned): a time span is then
// a fixed number of points. Running extremes two intervals to a register (the same
// comparisons as one at a time, in the order of the points within each), two registers.
bool EvenlySampled(const double* t, int n, double& mean)
{
    mean = (t[n - 1] - t[0]) / double(n - 1);
    using steps::Pair;
    Pair lo0 = {mean, mean}, lo1 = lo0, hi0 = lo0, hi1 = lo0;
    int i = 1;
    for (; i + 4 <= n; i += 4) {
        const Pair d0 = steps::LoadPair(t + i) - steps::LoadPair(t + i - 1);
        const Pair d1 = steps::LoadPair(t + i + 2) - steps::LoadPair(t + i + 1);
        lo0 = d0 < lo0 ? d0 : lo0;
        lo1 = d1 < lo1 ? d1 : lo1;
        hi0 = hi0 < d0 ? d0 : hi0;
        hi1 = hi1 < d1 ? d1 : hi1;
    }
    double lo = std::min(std::min(lo0[0], lo0[1]), std::min(lo1[0], lo1[1]));
    double hi = std::max(std::max(hi0[0], hi0[1]), std::max(hi1[0], hi1[1]));
    for (; i < n; ++i) {
        const double d = t[i] - t[i - 1];
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return mean > 0 && hi - lo <= 0.02 * mean;
}

// The points of the moving average that averages `half` minutes on either side of a point
// of an evenly sampled trace of mean interval `mean`.
int EvenPoints(double half, double mean)
{
    const int side = std::max(1, int(std::floor(half / mean + 1e-9)));
    return 2 * side + 1;
}

// Centred average over the points within `half` minutes of each point of an unevenly
// sampled trace (n >= 3, half > 0).
double UnevenTimeAverage(const double* t, const double* in, double* out, int n, double half,
                         std::vector<double>& prefix)
{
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

}  // namespace

void MovingAverage(const double* in, double* out, int n, int points)
{
    if (n <= 0)
        return;
    points = OddPoints(points);
    MovingAverageEnds(in, out, n, points);
    RunningMean m(in, out, n, points);
    if (!m.HasInterior())
        return;
    m.Start();
    m.Advance(m.End());
}

void MovingAverages(const double* in, int n, double* outA, int pointsA, double* outB, int pointsB)
{
    if (n <= 0)
        return;
    pointsA = OddPoints(pointsA);
    pointsB = OddPoints(pointsB);
    MovingAverageEnds(in, outA, n, pointsA);
    MovingAverageEnds(in, outB, n, pointsB);
    RunningMean a(in, outA, n, pointsA), b(in, outB, n, pointsB);
    if (!a.HasInterior() || !b.HasInterior()) {
        for (RunningMean* m : {&a, &b})
            if (m->HasInterior()) {
                m->Start();
                m->Advance(m->End());
            }
        return;
    }
    a.Start();
    b.Start();
    // Each starts at its own half window; from the wider one's start both run together.
    const int from = std::max(a.i, b.i), to = std::min(a.End(), b.End());
    a.Advance(from);
    b.Advance(from);
    // Short of the last common point both windows move on at every step.
    double sa = a.s, sb = b.s;
    const double ia = a.inv, ib = b.inv;
    const int ha = a.half, hb = b.half;
    int i = from;
    for (; i + 1 < to; ++i) {
        outA[i] = sa * ia;
        sa += in[i + ha + 1] - in[i - ha];
        outB[i] = sb * ib;
        sb += in[i + hb + 1] - in[i - hb];
    }
    if (i > from) {
        a.s = sa;
        b.s = sb;
        a.i = b.i = i;
    }
    a.Advance(a.End());
    b.Advance(b.End());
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
    // Evenly sampled: the same span is a fixed number of points, the plain moving average.
    double mean = 0.0;
    if (EvenlySampled(t, n, mean)) {
        const int points = EvenPoints(half, mean);
        MovingAverage(in, out, n, points);
        return double(std::min(n, points));
    }
    return UnevenTimeAverage(t, in, out, n, half, prefix);
}

void PeakDetector::PrepareSignals(const double* t, const double* y, int n, const DetectSettings& s, bool detection)
{
    const int pts = OddPoints(std::max(1, s.smoothingPoints));
    if (m_smooth.size() < size_t(n))
        m_smooth.resize(size_t(n));
    if (!detection) {
        MovingAverage(y, m_smooth.data(), n, pts);
        return;
    }
    // The detection signal: an eighth of the expected width, at least three points of the
    // trace's mean sampling interval, and never less than the smoothing points span.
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
    const double half = shortTrace ? 0.5 * std::max(2.5 * dt, double(std::max(1, s.smoothingPoints) - 1) * dt)
                                   : 0.5 * span;
    double mean = 0.0;
    if ((shortTrace && n < kLeastSmoothedPoints) || !(half > 0) || n < 3) {
        MovingAverage(y, m_smooth.data(), n, pts);
        std::copy(y, y + n, m_detect.begin());
        m_detectPoints = 1.0;
    } else if (EvenlySampled(t, n, mean)) {
        // Both signals are moving averages: one pass makes the two.
        const int points = EvenPoints(half, mean);
        if (points == pts) {
            MovingAverage(y, m_smooth.data(), n, pts);
            std::copy(m_smooth.begin(), m_smooth.begin() + n, m_detect.begin());
        } else {
            MovingAverages(y, n, m_smooth.data(), pts, m_detect.data(), points);
        }
        m_detectPoints = double(std::min(n, points));
    } else {
        MovingAverage(y, m_smooth.data(), n, pts);
        m_detectPoints = UnevenTimeAverage(t, y, m_detect.data(), n, half, m_work);
    }
}

}  // namespace bemrin
