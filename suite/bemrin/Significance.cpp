// Significance of a peak: on a trace of counts by its counts, elsewhere (for a peak of a
// small S/N) by its signal summed over its width as well.
//
// An SRM transition with little signal records single ions: its values are 0 and small
// multiples of one quantum (the signal of one ion, the same for every point of the
// trace). There a noise measure from differences says little (most differences are 0 or
// one ion), and a burst of a few single counts reaches any S/N. Such a trace is judged as
// counts: a peak is kept when the counts summed over its width are significantly more
// than the background gives over as many points. The background is every point outside
// the peaks that pass, at the higher of its own rate and the rate around the peak (a bump
// on a larger peak's tail stands on the tail's counts); the comparison is the exact
// conditional test of two Poisson rates (given all the counts, those inside the peak are
// binomial with the peak's share of the points), corrected for the many places of the
// trace where a burst of that width could have been found. The level is the one-sided
// normal tail at the S/N threshold, so that an S/N threshold of 3 asks as much of a count
// peak as of a peak on Gaussian noise. Single ions scattered over a stretch (most of its
// points empty, none holding more than two) have no top, and are no peak however they
// sum. Like the step below it runs after fused neighbours are joined, so that a peak
// dropped beside another leaves that one's bounds as they were.
//
// On a trace that is not counts, a peak whose S/N is small but that spreads over many
// points is a bump of the noise unless its signal summed over its width stands above its
// flanks by more than noise of the trace's RMS gives a sum over as many points somewhere
// in the trace (the same level, the same correction for the places). White noise of the
// measured RMS is the most lenient measure of a sum's noise (wander of the baseline only
// adds to it), so a peak this drops is no peak on any measure; a peak of a few points is
// judged by its height alone.
//
// A slow wander of the baseline gives bumps whose sums are significant against white noise.
// On Sorvane's and Plainpeak's detection signal (averaged over the expected width) such a
// peak barely rises: its height is the noise on its top. A peak of a small S/N that rises
// there by a few of that signal's noise at most, while at least two other bumps of the
// trace rise nearly as far over as many points, is one of the trace's wander bumps and no
// peak; a real peak stands clearly above the trace's other bumps.
//
// On a dense trace of noise (Sorvane, Plainpeak) the highest of the noise's spikes reaches
// a small S/N, and its neighbours are noise as high as the rest, not the low points around
// a lone spike. A peak of a small S/N, narrower from edge to edge than half the expected
// width, whose top is one or two raw points above half its rise where the expected width
// would hold many of the trace's points, is such a spike when at least two other tops of
// the trace, clear of the peaks that stand out, rise nearly as far above their
// surroundings. Traces of a few points, where one or two are all a peak could give, are
// left as they are.
//
// Settings read: snThreshold, expectedWidthSec.

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bemrin {

namespace {

// Values within this fraction of a quantum of a multiple of it are counts.
constexpr double kQuantumTolerance = 0.15;
// A trace of counts is sparse when at least half its points hold no more counts than this
// and one in twenty none.
constexpr double kSparseCounts = 10.0;
// A peak of counts none of whose points holds more than this many ions, most of them
// none, is single ions scattered.
constexpr double kFewIons = 2.0;
// The background around a count peak: the points outside peaks within this many of its
// widths on either side, at least kLocalPoints of them (else the trace's alone counts).
constexpr int kLocalWidths = 5;
constexpr int kLocalPoints = 30;
// Peaks below this S/N are judged by their summed signal too; above it a peak stands out
// whatever its width.
constexpr double kJudgedSN = 10.0;
// A trace of fewer points (a few scans of a scheduled transition) shows too little of its
// noise around a peak to judge the peak's sum by.
constexpr int kLeastPoints = 40;
// A peak of fewer points is judged by its height alone (and the spike rule): its sum says
// little more.
constexpr int kLeastWidth = 7;
// A peak whose rise on the detection signal is under this many of that signal's noise
// (white noise of the trace's RMS averaged over the detection span) is no smooth rise: its
// height is the noise on its top.
constexpr double kWanderRise = 6.0;
// Such a peak is a bump of the wandering baseline when at least kLikeBumps other bumps of
// the trace rise nearly as far (kLikeShare of its rise) over as many points: its rise is
// not clearly above the trace's others. Beside a small real peak on white noise, the
// noise's bumps rise about half as far.
constexpr double kLikeShare = 0.8;
constexpr int kLikeBumps = 2;
// A top of at most this many raw points above half its rise is a spike...
constexpr int kSpikePoints = 2;
// ... far narrower than a peak where the expected width holds at least this many points of
// the trace's sampling, on a trace of at least kSpikeTrace points.
constexpr double kSpikeSampling = 8.0;
constexpr int kSpikeTrace = 20;
// ... and from edge to edge under this share of the expected width.
constexpr double kSpikeSpan = 0.5;

// How far the raw point i stands above its surroundings: over the mean of the points from
// two to h places away on either side (its own neighbours may belong to its top).
double RiseOverSurroundings(const double* y, int n, int i, int h)
{
    double sum = 0;
    int count = 0;
    for (int k = 2; k <= h; ++k) {
        if (i - k >= 0) {
            sum += y[i - k];
            ++count;
        }
        if (i + k < n) {
            sum += y[i + k];
            ++count;
        }
    }
    return count > 0 ? y[i] - sum / count : 0.0;
}

// The one-sided tail of the standard normal beyond z.
double NormalTail(double z)
{
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

}  // namespace

double CountQuantum(const double* y, int n)
{
    constexpr int kLeast = 12;  // points, and small values that show the quantum
    if (n < kLeast)
        return 0.0;
    // The smallest positive value: one count, or a few where no single one is recorded.
    double q0 = std::numeric_limits<double>::infinity();
    bool negative = false;
    for (int i = 0; i < n; ++i) {
        const double v = y[i];
        negative |= v < 0;
        q0 = v > 0 && v < q0 ? v : q0;
    }
    if (negative || !std::isfinite(q0))
        return 0.0;
    for (int div = 1; div <= 8; ++div) {
        double q = q0 / div;
        // The quantum from the small values (each a few counts), so that the rounding of
        // the recorded values does not pull it.
        double sum = 0, counts = 0;
        int small = 0;
        for (int i = 0; i < n; ++i) {
            const double v = y[i];
            if (v > 0 && v <= 20.0 * q) {
                sum += v;
                counts += std::round(v / q);
                ++small;
            }
        }
        if (small < kLeast || !(counts > 0))
            continue;
        q = sum / counts;
        // Nearly every small value a multiple, and more than one multiple seen: values that all
        // lie near one level (a baseline far above zero) are no counts.
        int bad = 0;
        unsigned seen = 0;
        const int allowed = small / 10;
        for (int i = 0; i < n && bad <= allowed; ++i) {
            const double v = y[i];
            if (v > 0 && v <= 20.0 * q) {
                const double c = v / q, k = std::round(c);
                bad += std::fabs(c - k) > kQuantumTolerance || k < 1.0;
                seen |= 1u << std::clamp(int(k), 0, 31);
            }
        }
        int multiples = 0;
        for (unsigned b = seen; b; b &= b - 1)
            ++multiples;
        if (bad <= allowed && multiples >= 2)
            return q;
    }
    return 0.0;
}

double CountTail(double s, double total, double share)
{
    // P(X >= s) for X binomial with `total` trials of probability `share`.
    if (!(s > 0))
        return 1.0;
    if (s > total || !(share > 0))
        return 0.0;
    if (share >= 1.0)
        return 1.0;
    const double mean = total * share;
    if (s <= mean)
        return 1.0;  // no excess: never significant
    const double var = mean * (1.0 - share);
    if (var > 100.0) {
        // Many counts: the normal approximation (continuity corrected) is exact enough.
        const double z = (s - 0.5 - mean) / std::sqrt(var);
        return NormalTail(z);
    }
    // The terms of the tail fall from s on (s lies above the mean); they are summed
    // until the rest cannot matter.
    const double lp = std::log(share), lq = std::log1p(-share);
    double term = std::exp(std::lgamma(total + 1) - std::lgamma(s + 1) - std::lgamma(total - s + 1) + s * lp
                           + (total - s) * lq);
    double sum = 0;
    const double ratio = share / (1.0 - share);
    for (double x = s; x <= total && term > 1e-18 * sum; x += 1.0) {
        sum += term;
        term *= (total - x) / (x + 1.0) * ratio;
    }
    return std::min(1.0, sum);
}

double PeakDetector::TraceQuantum(const double* y, int n)
{
    // A trace of counts holds points where no ion came; the quantum is looked for only
    // there (finding it reads the whole trace several times over).
    if (m_quantum < 0)
        m_quantum = std::find(y, y + n, 0.0) != y + n ? CountQuantum(y, n) : 0.0;
    return m_quantum;
}

bool PeakDetector::RejectInsignificantCounts(const double* y, int n, const DetectSettings& s)
{
    if (!(s.snThreshold > 0))
        return false;
    size_t positive = 0;
    for (const PeakResult& p : m_peaks)
        positive += !p.negative;
    if (positive == 0)
        return false;
    // Sparse: some points hold no count (a trace without empty points lies on a baseline
    // above zero, whatever its steps; most traces end here, after one cheap pass), and
    // at least half of them a few counts at most.
    if (n >= 256) {
        // A first look at every eighth point of a long trace (the detection of one trace
        // is the hot path): under half the empty points asked means no sparse trace.
        int looked = 0, empty = 0;
        for (int i = 0; i < n; i += 8) {
            ++looked;
            empty += y[i] == 0;
        }
        if (40 * empty < looked)
            return false;
    }
    int zeros = 0;
    for (int i = 0; i < n; ++i)
        zeros += y[i] == 0;
    if (20 * zeros < n)
        return false;
    const double q = TraceQuantum(y, n);
    if (!(q > 0))
        return false;
    int low = 0;
    for (int i = 0; i < n; ++i)
        low += y[i] <= (kSparseCounts + 0.5) * q;
    if (2 * low < n)
        return false;
    const double alpha = NormalTail(s.snThreshold);

    // kept[k]: peak k counts as a peak (its points are not background). Every positive
    // peak starts kept; one that fails gives its points to the background, which can
    // make others fail; it stays failed, so the walk ends.
    const size_t np = m_peaks.size();
    m_significant.assign(np, 1);
    m_inPeak.assign(size_t(n), 0);
    for (bool changed = true; changed;) {
        changed = false;
        std::fill(m_inPeak.begin(), m_inPeak.end(), 0);
        for (size_t k = 0; k < np; ++k)
            if (m_significant[k] && !m_peaks[k].negative)
                for (int i = std::max(0, m_peaks[k].left); i <= std::min(n - 1, m_peaks[k].right); ++i)
                    m_inPeak[size_t(i)] = 1;
        double traceBackground = 0;
        int tracePoints = 0;
        for (int i = 0; i < n; ++i)
            if (!m_inPeak[size_t(i)]) {
                traceBackground += std::round(y[i] / q);
                ++tracePoints;
            }
        for (size_t k = 0; k < np; ++k) {
            const PeakResult& p = m_peaks[k];
            if (!m_significant[k] || p.negative)
                continue;
            const int a = std::max(0, p.left), b = std::min(n - 1, p.right);
            double inside = 0, most = 0;
            int holding = 0;
            for (int i = a; i <= b; ++i) {
                const double c = std::round(y[i] / q);
                inside += c;
                most = std::max(most, c);
                holding += c > 0;
            }
            const int points = b - a + 1;
            // Single ions scattered over a stretch (most of its points hold none, none more
            // than a few) have no top to rise to: no peak, however they sum.
            if (2 * holding < points && most <= kFewIons) {
                m_significant[k] = 0;
                changed = true;
                continue;
            }
            // The background's rate: the higher of the trace's and that around the peak (a
            // few of its widths on either side), so that a bump on a larger peak's tail is
            // measured against the tail's counts, not the trace's empty stretches. The test
            // keeps the power of the trace's background points: the rate around the peak
            // stands in for the trace's, as surely known.
            double background = traceBackground;
            const int bgPoints = tracePoints;
            const int span = std::max(kLocalWidths * points, kLocalPoints);
            double around = 0;
            int aroundPoints = 0;
            for (int i = std::max(0, a - span); i <= std::min(n - 1, b + span); ++i)
                if ((i < a || i > b) && !m_inPeak[size_t(i)]) {
                    around += std::round(y[i] / q);
                    ++aroundPoints;
                }
            if (aroundPoints >= kLocalPoints && around * tracePoints > traceBackground * aroundPoints)
                background = around / aroundPoints * tracePoints;
            if (bgPoints == 0 || points <= 0)
                continue;  // nothing to compare with
            const double share = double(points) / double(points + bgPoints);
            const double trials = std::max(1.0, double(n) / double(points));
            if (CountTail(inside, inside + background, share) * trials > alpha) {
                m_significant[k] = 0;
                changed = true;
            }
        }
    }
    size_t w = 0;
    for (size_t k = 0; k < np; ++k)
        if (m_significant[k])
            m_peaks[w++] = m_peaks[k];
    m_peaks.resize(w);
    return true;
}

void PeakDetector::RejectInsignificantBumps(const double* y, int n, const DetectSettings& s)
{
    if (!(s.snThreshold > 0) || !(m_snNoise > 0) || !(m_sigma > 0))
        return;
    const double alpha = NormalTail(s.snThreshold);
    // Sorvane and Plainpeak hold a detection signal of this trace to judge a bump's shape by.
    const bool smoothRise = s.algorithm != 1 && s.algorithm != 2 && m_detect.size() >= size_t(n) && m_sigmaD > 0;
    size_t kept = 0;
    for (size_t j = 0; j < m_peaks.size(); ++j) {
        const PeakResult& p = m_peaks[j];
        const int a = std::max(0, p.left), b = std::min(n - 1, p.right), w = b - a + 1;
        const int k = std::clamp(w / 2, 2, 8);
        const int kl = std::min(k, a), kr = std::min(k, n - 1 - b);
        if (p.negative || !(p.sn > 0 && p.sn < kJudgedSN) || w < kLeastWidth || std::max(kl, kr) < 2
            || n < kLeastPoints || n < 4 * w) {
            m_peaks[kept++] = p;
            continue;
        }
        // The excess of the sum over the peak's points above the level of its flanks (the
        // mean of up to k points on either side), and the spread of that excess on white
        // noise of the trace's RMS: w points and the flank's mean.
        double sum = 0, left = 0, right = 0;
        for (int i = a; i <= b; ++i)
            sum += y[i];
        for (int i = a - kl; i < a; ++i)
            left += y[i];
        for (int i = b + 1; i <= b + kr; ++i)
            right += y[i];
        // The lower flank: a bump on a slope or on a larger peak's tail is measured from
        // the side its signal falls to, so that only what stands above both is judged.
        double level, levelVar;
        if (kr == 0 || (kl > 0 && left / kl <= right / kr)) {
            level = left / kl;
            levelVar = 1.0 / kl;
        } else {
            level = right / kr;
            levelVar = 1.0 / kr;
        }
        const double excess = sum - w * level;
        const double spread = m_sigma * std::sqrt(w + double(w) * w * levelVar);
        // As likely as noise to reach somewhere in the trace: the tail times the places a
        // bump of that width could lie.
        const double trials = std::max(1.0, double(n) / double(w));
        const double tail = NormalTail(excess / spread);
        // Half a peak (cut by the trace's start or end) shows too little of its shape.
        const bool whole = !p.leftCut && !p.rightCut && a > 0 && b < n - 1;
        if (tail * trials <= alpha && !(smoothRise && whole && IsWanderBump(n, a, b)))
            m_peaks[kept++] = p;
    }
    m_peaks.resize(kept);
}

bool PeakDetector::IsWanderBump(int n, int a, int b) const
{
    // The rise of the peak on the detection signal within its bounds: its apex there over
    // the higher of the lowest points on either side of it.
    const double* ds = m_detect.data();
    int top = a;
    for (int i = a + 1; i <= b; ++i)
        top = ds[i] > ds[top] ? i : top;
    double left = ds[top], right = ds[top];
    for (int i = a; i < top; ++i)
        left = std::min(left, ds[i]);
    for (int i = top + 1; i <= b; ++i)
        right = std::min(right, ds[i]);
    const double rise = ds[top] - std::max(left, right);
    if (!(rise < kWanderRise * m_sigmaD))
        return false;
    // Bumps of the trace elsewhere that rise as far over as many points: the maxima of the
    // detection signal clear of the peak whose lowest points within the peak's half width
    // on either side lie at least a share of the peak's rise below them. Maxima within a
    // half width of one counted are the same bump.
    const int h = std::max(2, (b - a + 1) / 2);
    const double need = kLikeShare * rise;
    int like = 0, last = -n;
    for (int i = 1; i + 1 < n && like < kLikeBumps; ++i) {
        if (!(ds[i] >= ds[i - 1] && ds[i] > ds[i + 1]) || (i >= a - h && i <= b + h) || i - last <= h)
            continue;
        double l = ds[i], r = ds[i];
        for (int k = std::max(0, i - h); k < i; ++k)
            l = std::min(l, ds[k]);
        for (int k = i + 1; k <= std::min(n - 1, i + h); ++k)
            r = std::min(r, ds[k]);
        if (ds[i] - std::max(l, r) >= need) {
            ++like;
            last = i;
        }
    }
    return like >= kLikeBumps;
}

void PeakDetector::RejectNoiseSpikes(const double* t, const double* y, int n, const DetectSettings& s)
{
    const double widthMin = s.expectedWidthSec / steps::kSecondsPerMinute;
    if (!(widthMin > 0) || n < kSpikeTrace || m_peaks.empty() || t[n - 1] - t[0] < 2.0 * widthMin)
        return;
    // The points an expected width holds at the trace's mean sampling: too few, and a peak of
    // one or two points is all a real peak could give.
    const double perWidth = widthMin * double(n - 1) / (t[n - 1] - t[0]);
    if (perWidth < kSpikeSampling)
        return;
    const int h = std::max(3, int(std::lround(0.5 * perWidth)));
    // The points of the peaks that stand out whatever their width (their noisy tops are no
    // measure of the noise's spikes), marked when a spike is first judged. They are never
    // dropped here, so the marks are the same before and after the list is compacted.
    bool marked = false;
    size_t kept = 0;
    for (size_t j = 0; j < m_peaks.size(); ++j) {
        const PeakResult& p = m_peaks[j];
        const int a = std::max(0, p.left), b = std::min(n - 1, p.right);
        if (p.negative || !(p.sn > 0 && p.sn < kJudgedSN) || b - a < 2 || t[b] - t[a] >= kSpikeSpan * widthMin) {
            m_peaks[kept++] = p;
            continue;
        }
        // The raw top, and the points beside it that stand above half its rise.
        int top = a;
        for (int i = a + 1; i <= b; ++i)
            top = y[i] > y[top] ? i : top;
        const double rise = RiseOverSurroundings(y, n, top, h);
        const double level = y[top] - rise;
        int l = top, r = top;
        while (l > a && y[l - 1] - level > 0.5 * rise)
            --l;
        while (r < b && y[r + 1] - level > 0.5 * rise)
            ++r;
        if (!(rise > 0) || r - l + 1 > kSpikePoints) {
            m_peaks[kept++] = p;
            continue;
        }
        if (!marked) {
            m_inPeak.assign(size_t(n), 0);
            for (const PeakResult& q : m_peaks)
                if (!(q.sn > 0 && q.sn < kJudgedSN))
                    for (int i = std::max(0, q.left); i <= std::min(n - 1, q.right); ++i)
                        m_inPeak[size_t(i)] = 1;
            marked = true;
        }
        // Other tops of the trace, clear of this peak and of the peaks that stand out, that
        // rise nearly as far above their surroundings. Tops within a few points of one
        // counted are the same spike.
        const double need = kLikeShare * rise;
        int like = 0, last = -n;
        for (int i = 1; i + 1 < n && like < kLikeBumps; ++i) {
            if (!(y[i] >= y[i - 1] && y[i] > y[i + 1]) || (i >= a - 2 && i <= b + 2) || m_inPeak[size_t(i)]
                || i - last <= 2)
                continue;
            if (RiseOverSurroundings(y, n, i, h) >= need) {
                ++like;
                last = i;
            }
        }
        if (like < kLikeBumps)
            m_peaks[kept++] = p;
    }
    m_peaks.resize(kept);
}

}  // namespace bemrin
