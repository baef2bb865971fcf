// Dropouts: the readings an instrument missed. An SRM trace can hold one or two exact
// zeros between points that stand far above its lowest readings and its noise; such a
// zero is no signal (the signal around it has not gone), and taken as signal it makes a
// foot or a valley where there is none, stops an edge's walk on a flank, and pulls down
// the mean of the background scans. Sorvane and Plainpeak find their edges and baselines
// on the trace with its dropouts mended (each taken on the straight line between its
// neighbours), and judge their peaks on it (fused neighbours, insignificant bumps, noise
// spikes); candidates have their own notch rule, and areas stay on the raw trace.
//
// A zero is no dropout where the trace's readings come near it: on a trace of sparse
// counts a zero beside a few ions is a count, and on a trace whose low signal reads zero
// (below the instrument's threshold) a zero beside the lowest readings is that floor.
//
// Settings read: none (the detection signal is made again as Smoothing.cpp makes it).

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bemrin {

namespace {

// Longest run of zeros that is still a dropout, and the points on either side of it that
// hold no zero (where zeros come often, as between the sparse readings of a signal near
// the instrument's threshold, they are that signal's).
constexpr int kDropoutPoints = 2;
constexpr int kClearPoints = 3;
// The neighbours of a dropout stand at least this many times above the trace's lowest
// positive reading, and above its noise (RMS) or, on a trace of counts, at least so many
// counts high (a zero among points of eight counts has a chance of 1 in 3,000; the spread
// of a trace of counts is often far above their counting noise).
constexpr double kAboveLowest = 3.0;
constexpr double kAboveNoise = 3.0;
constexpr double kAboveCounts = 8.0;

}  // namespace

bool PeakDetector::MendDropouts(const double* t, const double* y, int n, const DetectSettings& s)
{
    // Runs of one or two zeros with a positive neighbour on either side: most traces have
    // no zero inside them, and then nothing more is read.
    // (Two points to a register, every point read: the scan of a trace with no zero.)
    if (n < 3)
        return false;
    steps::PairBits zero = {0, 0};
    int k = 1;
    for (; k + 2 < n; k += 2)
        zero |= steps::LoadPair(y + k) == 0.0;
    bool anyZero = zero[0] || zero[1];
    for (; k + 1 < n; ++k)
        anyZero |= y[k] == 0.0;
    if (!anyZero)
        return false;
    auto nextRun = [&](int from, int& a, int& b) {
        for (int i = std::max(1, from); i + 1 < n; ++i) {
            i = int(std::find(y + i, y + n - 1, 0.0) - y);
            if (i + 1 >= n)
                break;
            int j = i;
            while (j + 1 < n && y[j + 1] == 0.0)
                ++j;
            if (y[i - 1] > 0 && j + 1 < n && j - i < kDropoutPoints && y[j + 1] > 0) {
                a = i;
                b = j;
                return true;
            }
            i = j;
        }
        return false;
    };
    int a = 0, b = 0;
    if (!nextRun(1, a, b))
        return false;
    double lowest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
        if (y[i] > 0 && y[i] < lowest)
            lowest = y[i];
    const double q = TraceQuantum(y, n);
    const double least = std::max(kAboveLowest * lowest, q > 0 ? kAboveCounts * q : kAboveNoise * m_sigma);
    auto clear = [&](int a, int b) {
        for (int k = std::max(0, a - kClearPoints); k < a; ++k)
            if (y[k] == 0.0)
                return false;
        for (int k = b + 1; k <= std::min(n - 1, b + kClearPoints); ++k)
            if (y[k] == 0.0)
                return false;
        return true;
    };
    bool any = false;
    do {
        const double before = y[a - 1], after = y[b + 1];
        if (std::min(before, after) >= least && clear(a, b)) {
            if (!any) {
                m_mended.assign(y, y + n);
                any = true;
            }
            for (int k = a; k <= b; ++k)
                m_mended[size_t(k)] = steps::LineAt(t[a - 1], before, t[b + 1], after, t[k]);
        }
    } while (nextRun(b + 2, a, b));
    if (!any)
        return false;
    // The smoothed and detection signals of the mended trace; the raw trace's are kept
    // aside and come back at the end of the detection (Smoothed() is the raw trace's).
    std::swap(m_smooth, m_rawSmooth);
    std::swap(m_detect, m_rawDetect);
    PrepareSignals(t, m_mended.data(), n, s, true);
    m_dropoutsMended = true;
    return true;
}

void PeakDetector::RestoreAfterDropouts()
{
    std::swap(m_smooth, m_rawSmooth);
    std::swap(m_detect, m_rawDetect);
    m_dropoutsMended = false;
}

}  // namespace bemrin
