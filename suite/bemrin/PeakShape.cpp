// Peak figures shared by every detector and by manual integration: the baseline points
// and the area under them, the shape figures (height, half-height width, tailing), and
// the walk that moves an edge out onto a flat baseline.
//
// Settings read: none (the callers pass what they need).

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>

namespace bemrin {

using steps::LineAt;

namespace steps {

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

void KeepBaselineUnderSignal(const double* t, const double* sm, std::vector<PeakResult>& peaks, size_t first,
                             size_t last, int L, double bL, int R, double bR, double tol, int& budget,
                             bool assign)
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

}  // namespace steps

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
    return area * steps::kSecondsPerMinute;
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

}  // namespace bemrin
