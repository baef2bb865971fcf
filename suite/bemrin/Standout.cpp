// A peak stands out of its local background: its top holds several consecutive readings
// above the level of the trace just outside its bounds by more than that stretch's spread.
//
// The readings just outside a peak's bounds (up to kSideReadings on either side, ending
// where another peak's readings begin: a fused neighbour's flank is no background) are its
// local background: their median is the side's level, their spread the median absolute
// deviation scaled to a standard deviation, never below the trace's noise. The peak is
// judged against the side of the lower level (a peak on a slope is measured from where its
// signal falls to). A top of fewer than kLeastTop consecutive readings above level plus
// spread is a single high reading or a cluster of a few: a spike of the noise or a burst of
// counts, no peak, whatever S/N its one high reading gives. On a trace of counts a weak
// peak's readings are single ions, and an empty reading among them is as likely as one:
// there a run of readings may step over one reading at the level without ending.
//
// Judged only on a trace of kLeastTrace readings at least whose expected width holds at
// least twice kLeastTop readings at its sampling (on a trace of few readings a narrow real
// peak has no more), and only where the peak has kLeastSide readings of background on one
// side at least. Runs after the significance steps, on the trace with its dropouts mended
// (a dropout inside a peak breaks no run).
//
// Settings read: snThreshold (a least S/N of 0 asks for every peak), expectedWidthSec.

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bemrin {

namespace {

// Readings of background taken on either side of a peak, and the fewest a side needs.
constexpr int kSideReadings = 10;
constexpr int kLeastSide = 3;
// A trace of fewer readings (a few scans of a scheduled transition) shows too little of its
// background to judge a peak's top against.
constexpr int kLeastTrace = 40;
// The fewest consecutive readings of a peak's top above its background's level and spread.
constexpr int kLeastTop = 5;
// The median absolute deviation of Gaussian noise, in standard deviations.
constexpr double kMadToSigma = 1.4826;

struct Side {
    double level = 0, spread = 0;
    bool known = false;
};

// The background on one side of a peak: up to kSideReadings readings from its bound
// outward (step -1 or +1), ending where another peak's readings begin.
Side SideOf(const double* y, int n, int bound, int step, const std::vector<char>& inPeak, std::vector<double>& work)
{
    Side s;
    work.clear();
    for (int i = bound + step; i >= 0 && i < n && int(work.size()) < kSideReadings && !inPeak[size_t(i)]; i += step)
        work.push_back(y[i]);
    if (int(work.size()) < kLeastSide)
        return s;
    auto mid = work.begin() + work.size() / 2;
    std::nth_element(work.begin(), mid, work.end());
    s.level = *mid;
    for (double& v : work)
        v = std::fabs(v - s.level);
    std::nth_element(work.begin(), mid, work.end());
    s.spread = kMadToSigma * *mid;
    s.known = true;
    return s;
}

}  // namespace

void PeakDetector::RejectUnsustainedTops(const double* t, const double* y, const double* yb, int n,
                                         const DetectSettings& s)
{
    const double widthMin = s.expectedWidthSec / steps::kSecondsPerMinute;
    if (!(s.snThreshold > 0) || !(widthMin > 0) || n < 2 || m_peaks.empty() || !(t[n - 1] > t[0]))
        return;
    const double perWidth = widthMin * double(n - 1) / (t[n - 1] - t[0]);
    if (perWidth < 2.0 * kLeastTop || n < kLeastTrace)
        return;
    // The readings of the peaks found: no background of another peak beside them.
    m_inPeak.assign(size_t(n), 0);
    for (const PeakResult& q : m_peaks)
        for (int i = std::max(0, q.left); i <= std::min(n - 1, q.right); ++i)
            m_inPeak[size_t(i)] = 1;
    // Counts are told from the raw trace; only a trace with empty readings can be one.
    const bool counts = TraceQuantum(y, n) > 0;
    size_t kept = 0;
    for (size_t j = 0; j < m_peaks.size(); ++j) {
        const PeakResult& p = m_peaks[j];
        const int a = std::max(0, p.left), b = std::min(n - 1, p.right);
        const Side left = SideOf(yb, n, a, -1, m_inPeak, m_scratch);
        const Side right = SideOf(yb, n, b, +1, m_inPeak, m_scratch);
        if (p.negative || !(left.known || right.known)) {
            m_peaks[kept++] = p;
            continue;
        }
        const Side& low = !right.known ? left : !left.known ? right : left.level <= right.level ? left : right;
        // Ten readings tell a spread roughly (now and then a third of the noise): it is never
        // taken below the trace's noise.
        const double level = low.level, spread = std::max(low.spread, m_sigma);
        const double above = level + spread;
        int best = 0, run = 0;
        bool stepped = false;
        for (int i = a; i <= b && best < kLeastTop; ++i) {
            if (yb[i] > above) {
                ++run;
                stepped = false;
            } else if (counts && run > 0 && !stepped) {
                stepped = true;
            } else {
                run = 0;
                stepped = false;
            }
            best = std::max(best, run);
        }
        if (best >= kLeastTop)
            m_peaks[kept++] = p;
    }
    m_peaks.resize(kept);
}

}  // namespace bemrin
