#pragma once
// Helpers that the detection steps share (the engine's own; callers use PeakCore.h).

#include "suite/bemrin/PeakCore.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace bemrin::steps {

// Times are minutes; areas are reported in signal x seconds.
constexpr double kSecondsPerMinute = 60.0;

// Two doubles in one register: the same operations lane by lane as on each alone.
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairBits __attribute__((vector_size(16)));
inline Pair LoadPair(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Sums for a least-squares straight line y = a + slope * x through the points added.
struct LineSums {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int m = 0;
    void Add(double x, double y)
    {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++m;
    }
    // The slope; false (slope untouched) where the points do not spread in x.
    bool Slope(double& slope) const
    {
        if (m <= 0)
            return false;
        const double d = sxx - sx * sx / m;
        if (!(d > 0))
            return false;
        slope = (sxy - sx * sy / m) / d;
        return true;
    }
};

inline double LineAt(double t0, double y0, double t1, double y1, double t)
{
    if (t1 == t0)
        return 0.5 * (y0 + y1);
    return y0 + (y1 - y0) * (t - t0) / (t1 - t0);
}

// Baseline point from a window of points outward of an edge: the mean time and mean
// signal of the window, so that a sloped baseline is not biased by the window's width.
void WindowCentroid(const double* t, const double* y, int a, int b, double& tc, double& yc);

// Median of the first `count` values of v (reorders them); count > 0.
double MedianInPlace(std::vector<double>& v, size_t count);

// A noise floor so that ratios stay finite on noise-free (synthetic) data.
double NoiseFloor(const double* y, int n);

// Running minimum (or maximum) over a centred window of `w` points: a monotone queue kept
// in a plain index array (q must hold n entries).
void RunningExtreme(const double* in, double* out, int n, int w, bool isMin, std::vector<int>& q);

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
                             bool assign = false);

}  // namespace bemrin::steps
