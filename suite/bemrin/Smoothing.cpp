// Smoothing: the moving average of the smoothing-points setting (the signal that heights
// are taken on and the plot shows).
//
// Settings read: smoothingPoints.

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>

namespace bemrin {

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

}  // namespace bemrin
