// Edges: from each apex outward on the detection signal, to where the peak ends.
//
// Towards a neighbouring apex the walk goes no further than the lowest point between the
// two (a valley edge, when it gets there). Otherwise it ends on the baseline: the signal
// has come down close to the lowest level on that side (a fiftieth of the peak above
// it, or the valley noise; the lowest level within three expected widths) and has not
// fallen by more than the noise tolerance for the minimum number of baseline scans, nor
// does it rise on average over them. A notch or a bump of the noise on the way, which is
// no apex of its own, does not stop it; a hump that rises well above the foot after the
// walk has come down to it does (the edge is the lowest point before it). A steep
// baseline is walked once more along the slope of the first walk's baseline, so that it
// is not taken for the peak's flank; an edge where a tail met a raised background (a
// knee) stays where the signal beyond it neither follows that slope nor goes on falling,
// and no run-on takes it further (nor does the edge cutoff take it in: Baselines.cpp).
// A baseline edge then runs on while the raw signal beyond it goes on falling by more
// than its noise (a noisy tail that the walk took for baseline), but not past eight
// times the other side's length (a raised background falling slowly after the tail).
// With valley detection, the expected width bounds the walk on each side.
// A walk that runs into an end of the trace while the signal still falls steeply marks
// that side open: the trace starts (ends) on the flank, and the baseline there takes the
// other edge's level (Baselines.cpp). A lone peak's walk that stopped on a low reading a
// point or two short of the end, still well above the other side's foot, ends on the
// end all the same.
//
// Settings read: minScansBaseline, noiseRejection, noiseTolerance, valleySN, valley,
// expectedWidthSec.

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>

namespace bemrin {

void PeakDetector::WalkEdges(const double* t, const double* y, int n, const DetectSettings& s, bool plain)
{
    const double* ds = m_detect.data();
    const double* sm = m_smooth.data();
    const double sig = m_sigmaD;
    const int B = std::max(1, s.minScansBaseline);
    const double tol = sig * std::max(0.1, s.noiseRejection) * (1.0 + std::max(0.0, s.noiseTolerance));
    const double lowNoise = (std::max(0.0, s.valleySN) + 2.0) * sig;
    constexpr double kLowFraction = 0.02;
    constexpr double kRunOnNoise = 1.0;
    constexpr double kRunOnSides = 8.0;
    constexpr double kFootFraction = 0.05;
    constexpr double kReboundFraction = 0.02;
    constexpr double kReboundNoise = 10.0;
    constexpr double kFootCut = 1.0 / 30.0;
    constexpr double kTailHalving = 0.25;
    const double reach = s.expectedWidthSec > 0 ? 3.0 * s.expectedWidthSec / steps::kSecondsPerMinute : t[n - 1] - t[0];
    const double dt = (t[n - 1] - t[0]) / double(n - 1);
    const bool limitWidth = !plain && s.valley && s.expectedWidthSec > 0 && dt > 0;
    const int maxWalk = limitWidth ? std::max(2, int(std::lround(s.expectedWidthSec / steps::kSecondsPerMinute / dt))) : n;

    struct Walk {
        int edge;
        bool valley;
        bool open = false;  // ran into an end of the trace while still falling
    };
    // The walk compares the signal less a straight baseline of `slope` per point through
    // the apex (0 on the first pass).
    auto walk = [&](int apex, int dir, int limit, bool neighbour, double slope) -> Walk {
        auto v = [&](int x) { return ds[x] - slope * double(x - apex); };
        // The baseline level on this side: the lowest signal within a few expected widths.
        const double top = v(apex);
        double floor = top;
        for (int j = apex; j != limit && std::fabs(t[j + dir] - t[apex]) <= reach; j += dir)
            floor = std::min(floor, v(j + dir));
        const double low = floor + std::max(kLowFraction * (top - floor), lowNoise);
        // The mean of the B scans beyond a point: a single low point of a noisy tail is
        // no baseline.
        auto meanAfter = [&](int x) {
            double sum = 0;
            int c = 0;
            for (int k = 1; k <= B && x + dir * k >= 0 && x + dir * k < n; ++k, ++c)
                sum += v(x + dir * k);
            return c ? sum / c : v(x);
        };
        // A hump beyond the foot: once the walk has come down to the foot (within a
        // twentieth of the peak's height of the lowest signal on this side), a rise of
        // more than a fiftieth of the height (and far above the noise), in its point and
        // in the mean of the B scans from it, is something else (a low peak of its own,
        // too noisy to be a candidate): the edge is the lowest point before it. On the
        // signal itself, not less a slope, which can bring a point high on a tail down
        // to the foot.
        // (The lowest signal on this side is looked for only once a rise is large enough
        // against the lowest signal so far: it is rare.)
        double floor0 = 0;
        bool haveFloor = false;
        auto rebounds = [&](int j, int j0) {
            const double rise = ds[j] - ds[j0];
            if (!(rise > kReboundNoise * tol) || !(rise > kReboundFraction * (ds[apex] - ds[j0])))
                return false;
            if (!haveFloor) {
                floor0 = ds[apex];
                for (int k = apex; k != limit; k += dir)
                    floor0 = std::min(floor0, ds[k + dir]);
                haveFloor = true;
            }
            const double height = ds[apex] - floor0;
            if (!(ds[j0] <= floor0 + kFootFraction * height) || !(rise > kReboundFraction * height))
                return false;
            double sum = 0;
            int c = 0;
            for (int k = 0; k < B && j + dir * k >= 0 && j + dir * k < n; ++k, ++c)
                sum += ds[j + dir * k];
            return sum / c - ds[j0] > std::max(kReboundFraction * height, kReboundNoise * tol);
        };
        int j0 = apex;
        int j = apex, jm = apex;
        double m = top;
        int lastDrop = apex;
        double dropRef = top;
        int steps = 0;
        while (j != limit) {
            j += dir;
            ++steps;
            const double vj = v(j);
            if (vj < m) {
                m = vj;
                jm = j;
            }
            if (ds[j] < ds[j0])
                j0 = j;
            if (rebounds(j, j0))
                return {j0, false};
            if (vj < dropRef - tol) {
                dropRef = vj;
                lastDrop = j;
            }
            if ((j - lastDrop) * dir >= B && v(lastDrop) <= low && meanAfter(lastDrop) <= low)
                return {lastDrop, false};
            if (steps >= maxWalk)
                return {jm, true};
        }
        return {jm, neighbour, !neighbour && (j - lastDrop) * dir < B};
    };

    m_peaks.clear();
    const size_t K = m_kept.size();
    for (size_t k = 0; k < K; ++k) {
        const int apex = m_kept[k].apex;
        // The lowest points towards the neighbouring apexes bound the walks.
        auto lowest = [&](int a, int b) {
            int v = a;
            for (int i = a; i <= b; ++i)
                if (ds[i] < ds[v])
                    v = i;
            return v;
        };
        const int leftLimit = k > 0 ? lowest(m_kept[k - 1].apex, apex) : 0;
        const int rightLimit = k + 1 < K ? lowest(apex, m_kept[k + 1].apex) : n - 1;
        Walk L = apex > leftLimit ? walk(apex, -1, leftLimit, k > 0, 0.0) : Walk{apex, false};
        Walk R = apex < rightLimit ? walk(apex, +1, rightLimit, k + 1 < K, 0.0) : Walk{apex, false};
        // A side with no neighbour that ends within an expected width of the apex, staying
        // between the apex and half the peak's height (over the other edge) all the way to
        // the end of the trace: the peak goes on past the end, and a dip on the way (the
        // trace's lowest point on that side) is no edge. A baseline that rises into the end
        // is no such side: it climbs above the apex.
        const double width = s.expectedWidthSec / steps::kSecondsPerMinute;
        auto staysHigh = [&](int from, int to, int otherEdge) {
            if (!(width > 0) || t[to] - t[from] > width)
                return false;
            const double half = 0.5 * (ds[apex] + ds[otherEdge]);
            for (int i = from; i <= to; ++i)
                if (ds[i] <= half || ds[i] > ds[apex])
                    return false;
            return true;
        };
        if (k + 1 == K && !R.valley && R.edge < n - 1 && staysHigh(apex, n - 1, L.edge))
            R.edge = n - 1;
        if (k == 0 && !L.valley && L.edge > 0 && staysHigh(0, apex, R.edge))
            L.edge = 0;
        // Open: the trace ends on the flank, which falls towards the end so steeply that
        // within the baseline scans it would come down to the other edge's level; the foot
        // lies just beyond the end. A slow fall into the end (a long tail, a background)
        // is no such flank.
        auto steepToEnd = [&](int end, int dir, int other) {
            const int in = dir > 0 ? std::min(apex, end + B) : std::max(apex, end - B);
            return ds[in] - ds[end] > ds[end] - ds[other];
        };
        // A lone peak's flank cut by an end of the trace: the walk ran into the end still
        // falling, but its edge is the lowest point on the way, which can be a low reading
        // of the noise a point or two short of the end (the last reading higher). Where that
        // point still stands well above the other side's foot (as far as the walk takes for
        // baseline: a fiftieth of the height, or the valley noise) and the flank falls
        // steeply into the end, the trace ends on the flank all the same: the edge is the
        // end, and the baseline there is the other edge's level. A tail that came down to
        // its floor (zeros, a level background) before the end keeps its edge.
        auto aboveFoot = [&](int edge, int other) {
            return ds[edge] - ds[other] > std::max(kLowFraction * (ds[apex] - ds[other]), lowNoise);
        };
        if (k + 1 == K && R.open && !R.valley && !L.valley && R.edge < n - 1 && aboveFoot(R.edge, L.edge)
            && steepToEnd(n - 1, -1, L.edge))
            R.edge = n - 1;
        if (k == 0 && L.open && !L.valley && !R.valley && L.edge > 0 && aboveFoot(L.edge, R.edge)
            && steepToEnd(0, +1, R.edge))
            L.edge = 0;
        // Baseline slope between the two edges (per point); when it moves the signal by
        // more than the noise tolerance over B points, walk again along it.
        // An edge on the end of a trace that starts or ends inside the peak says nothing
        // of the baseline's slope; one reached by walking down a steep baseline does.
        const bool cutLeft = L.edge == 0 && ds[L.edge] > ds[R.edge];
        const bool cutRight = R.edge == n - 1 && ds[R.edge] > ds[L.edge];
        bool leftKnee = false, rightKnee = false;
        if (!L.valley && !R.valley && R.edge > L.edge && !cutLeft && !cutRight) {
            const double slope = (ds[R.edge] - ds[L.edge]) / double(R.edge - L.edge);
            if (std::fabs(slope) * B > tol) {
                const Walk L2 = apex > leftLimit ? walk(apex, -1, leftLimit, k > 0, slope) : L;
                const Walk R2 = apex < rightLimit ? walk(apex, +1, rightLimit, k + 1 < K, slope) : R;
                // A knee: the first walk ended where the tail met a raised background
                // (that edge stands more than a fiftieth of the height above the other,
                // at least the baseline scans from the apex), and the second walk, along
                // the slope up to it, takes the background beyond for more of the tail.
                // That edge stands unless the signal beyond it goes on: along the slope
                // (a steep baseline), falling by as much as the slope rises, or falling
                // at least a quarter as far as over as many points before the edge (a
                // tail still falling).
                auto goesOn = [&](int from, int to) {
                    const double rise = ds[to] - ds[from], expect = slope * double(to - from);
                    if (rise * expect > 0)
                        return std::fabs(rise) >= 0.5 * std::fabs(expect);
                    if (std::fabs(rise) >= std::fabs(expect))
                        return true;
                    const int m = std::min(std::abs(to - from), std::abs(from - apex));
                    const int dir = to > from ? 1 : -1;
                    return -rise >= 0.25 * (ds[from - dir * m] - ds[from]);
                };
                auto knee = [&](int edge, int other, int to) {
                    return (to - edge) * (edge - apex) > 0 && std::abs(edge - apex) >= B
                           && ds[edge] - ds[other] > kLowFraction * (ds[apex] - ds[other]) && !goesOn(edge, to);
                };
                if (!L2.valley && !R2.valley) {
                    const int l0 = L.edge, r0 = R.edge;
                    leftKnee = knee(l0, r0, L2.edge);
                    rightKnee = knee(r0, l0, R2.edge);
                    if (!leftKnee)
                        L = L2;
                    if (!rightKnee)
                        R = R2;
                }
            }
        }
        // A tail that goes on falling past the edge: the walk ends where the signal has
        // come down within the noise of the side's lowest level, which on a noisy trace
        // can be high on the tail. Out while the mean of the next stretch of raw points
        // stands above the mean of the stretch after it by more than the noise of such a
        // difference (stretches of half an expected width, at least the baseline scans;
        // each mean without its stretch's largest point).
        // Where the straight line between the two edges falls outward, its fall is taken
        // off (a sloped baseline falls on that side without end); where it rises outward
        // (most often because that edge stands high on the tail) nothing is added. An edge
        // where the trace starts (ends) on the flank says nothing of the baseline's slope.
        const bool openEnd = (L.edge == 0 && L.open && steepToEnd(0, +1, R.edge))
                             || (R.edge == n - 1 && R.open && steepToEnd(n - 1, -1, L.edge));
        const double edgeSlope =
            R.edge > L.edge && !openEnd ? (ds[R.edge] - ds[L.edge]) / double(R.edge - L.edge) : 0.0;
        auto runOn = [&](int edge, int dir, int limit) {
            if (!(width > 0) || !(dt > 0) || !(m_sigma > 0))
                return edge;
            const int w = std::max({B, 3, int(std::lround(0.5 * width / dt))});
            const int step = std::max(1, w / 2);
            // Means without each stretch's largest point, so that a lone count or spike of
            // the noise moves neither.
            auto mean = [&](int a, int b) {  // a..b inclusive, either order
                if (a > b)
                    std::swap(a, b);
                double sum = 0, top = y[a];
                for (int k = a; k <= b; ++k) {
                    sum += y[k];
                    top = std::max(top, y[k]);
                }
                return b > a ? (sum - top) / double(b - a) : sum;
            };
            while (true) {
                // Near the limit (a trace's end, a neighbour's valley) the stretch beyond
                // is shorter, down to a step.
                const int room = (limit - edge) * dir + 1 - w;
                if (room < std::max(3, step))
                    break;
                const int m = std::min(w, room);
                const double near = mean(edge, edge + dir * (w - 1));
                const double beyond = mean(edge + dir * w, edge + dir * (w + m - 1));
                const double need = kRunOnNoise * m_sigma * std::sqrt(1.0 / double(w - 1) + 1.0 / double(std::max(1, m - 1)));
                if (!(near - beyond + std::min(0.0, edgeSlope * dir * 0.5 * double(w + m)) > need))
                    break;
                edge += dir * step;
            }
            return edge;
        };
        // A knee (above) is where the tail ended: no run-on from it along the background.
        // The run-on follows a tail, not the raised background that a tail can meet and
        // that falls slowly on (far above the noise, for a long way): it takes a side no
        // further than kRunOnSides times as long as the other side (from the apex), a
        // length no peak's own tailing gives at its foot. The walked edge stands.
        if (!R.valley && R.edge < rightLimit && !rightKnee) {
            const int walked = R.edge;
            R.edge = runOn(R.edge, +1, rightLimit);
            while (R.edge > walked && t[R.edge] - t[apex] > kRunOnSides * (t[apex] - t[L.edge]))
                --R.edge;
        }
        if (!L.valley && L.edge > leftLimit && !leftKnee) {
            const int walked = L.edge;
            L.edge = runOn(L.edge, -1, leftLimit);
            while (L.edge < walked && t[apex] - t[L.edge] > kRunOnSides * (t[R.edge] - t[apex]))
                ++L.edge;
        }
        // A long tail ends where an analyst sees it meet its baseline: where the signal, a
        // mean of five raw points, has come within a thirtieth of the peak's height of the
        // lower edge's level (the tail that falls to a few percent of the apex). The walks
        // above judge the foot against the noise, which on a large peak is a small
        // fraction of its height: they follow a low tail (a hundredth of the height, a
        // fiftieth) for tens of seconds past the point where, drawn at the peak's scale, it
        // lies on the baseline. A walked edge moves in to that point only where the foot
        // beyond it is a long tail: from there the signal takes longer than a quarter of
        // the peak's width at half height to halve (or levels off and does not before the
        // walked edge). The foot of a peak that comes down to its baseline as it rose (a
        // Gaussian halves there within a tenth of that width) stays the peak's. A valley to a
        // neighbour never moves (the drop line there is the two peaks' shared edge); nor do
        // an end of the trace, a knee, or a side where a thirtieth of the height is within
        // the noise (there the walk's own test is the finer one).
        auto mean5 = [&](int i) {
            const int a = std::max(0, i - 2), b = std::min(n - 1, i + 2);
            double sum = 0;
            for (int k = a; k <= b; ++k)
                sum += y[k];
            return sum / double(b - a + 1);
        };
        // An edge where the trace starts (ends) on the flank gives no baseline level to
        // judge the other side's tail by: neither side moves.
        const bool startsOnFlank = L.edge == 0 && (L.open || ds[0] > ds[R.edge]);
        const bool endsOnFlank = R.edge == n - 1 && (R.open || ds[n - 1] > ds[L.edge]);
        const bool rightMay = !R.valley && !rightKnee && R.edge < n - 1;
        const bool leftMay = !L.valley && !leftKnee && L.edge > 0;
        if (R.edge > L.edge && !startsOnFlank && !endsOnFlank && (rightMay || leftMay)) {
            const double base = std::min(mean5(L.edge), mean5(R.edge));
            double top = 0;
            for (int i = L.edge; i <= R.edge; ++i)
                top = std::max(top, mean5(i) - base);
            const double foot = kFootCut * top;
            if (foot > 2.0 * m_sigma) {
                // The first point from the apex outward at or under `level` above the base.
                auto down = [&](int edge, int dir, double level) {
                    for (int j = apex + dir; j != edge; j += dir)
                        if (mean5(j) - base <= level)
                            return j;
                    return edge;
                };
                const double halfWidth = t[down(R.edge, +1, 0.5 * top)] - t[down(L.edge, -1, 0.5 * top)];
                // The meeting point, and from there the first point at half its level.
                auto cut = [&](int edge, int dir) {
                    const int e = down(edge, dir, foot);
                    int h = e;
                    while (h != edge && mean5(h) - base > 0.5 * foot)
                        h += dir;
                    return h == edge || std::fabs(t[h] - t[e]) > kTailHalving * halfWidth ? e : edge;
                };
                if (rightMay)
                    R.edge = cut(R.edge, +1);
                if (leftMay)
                    L.edge = cut(L.edge, -1);
            }
        }
        PeakResult p;
        p.left = L.edge;
        p.right = R.edge;
        // The apex: the largest smoothed signal between the edges.
        p.apex = apex;
        for (int i = p.left; i <= p.right; ++i)
            if (sm[i] > sm[p.apex])
                p.apex = i;
        p.leftKnee = leftKnee;
        p.rightKnee = rightKnee;
        p.leftEdge = L.valley ? 1 : 0;
        p.rightEdge = R.valley ? 1 : 0;
        // Cut by an end of the trace: the signal there still stands clearly above the other
        // edge's.
        const double cutLevel = std::max(0.05 * (ds[apex] - std::min(ds[L.edge], ds[R.edge])), 2.0 * sig);
        p.leftCut = L.edge == 0 && ds[0] > ds[R.edge] + cutLevel;
        p.rightCut = R.edge == n - 1 && ds[n - 1] > ds[L.edge] + cutLevel;
        p.leftOpen = L.edge == 0 && L.open && !p.leftCut && steepToEnd(0, +1, R.edge);
        p.rightOpen = R.edge == n - 1 && R.open && !p.rightCut && steepToEnd(n - 1, -1, L.edge);
        m_peaks.push_back(p);
    }
}

}  // namespace bemrin
