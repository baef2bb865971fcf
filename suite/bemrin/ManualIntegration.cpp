// Manual integration between two drawn baseline points.
//
// Settings read: none (the smoothed signal and the noise come from the caller).

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bemrin {

using steps::LineAt;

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
    // The apex is the point highest above the drawn line. A line drawn over a negative peak
    // (the signal dipping under it far deeper than any point rises over it) takes the
    // lowest point instead. A dip beside a peak, no deeper than twice the peak's rise, is
    // no negative peak: the analyst drew the line under the peak.
    int above = a, below = a;
    double rise = -std::numeric_limits<double>::infinity(), dip = std::numeric_limits<double>::infinity();
    for (int i = a; i <= b; ++i) {
        const double d = s[i] - LineAt(t[a], out.leftBase, t[b], out.rightBase, t[i]);
        if (d > rise) {
            rise = d;
            above = i;
        }
        if (d < dip) {
            dip = d;
            below = i;
        }
    }
    out.apex = (rise > 0.0 && -dip <= 2.0 * rise) || dip >= 0.0 ? above : below;
    out.leftEdge = 2;
    out.rightEdge = 2;
    CompletePeak(t, s, y, n, out, noise);
    return true;
}

}  // namespace bemrin
