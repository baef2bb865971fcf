#pragma once
// What the event-driven integrator's steps share (the engine's own; callers use
// PeakCore.h): the parameters in effect, the timed events, the peaks of the slope walk
// and the state of one run, from the event table to the reported peaks.

#include "suite/bemrin/PeakCore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bemrin {

namespace mirren {

struct MirrenParams {
    double peakWidth = 0.1;
    double threshold = 5.0;
    double endThreshold = 0.0;  // 0 = as the start threshold
    double areaReject = 0.0;
    double heightReject = 0.0;
    int bunch = 1;
    double tension = 0.5;
    bool tensionSet = false;  // only an event bends the baseline towards the valleys
    bool negative = false;
    bool valley = false;
    bool integration = true;
    bool tangentSkim = false;
    bool hold = false;
};

struct TimedEvent {
    double time;
    int opcode;
    double value;
    double value2;
};

inline double LineAt(double t0, double y0, double t1, double y1, double t)
{
    if (t1 == t0)
        return 0.5 * (y0 + y1);
    return y0 + (y1 - y0) * (t - t0) / (t1 - t0);
}

constexpr double kTailSpreads = 2.0;
constexpr double kPeakSlopeSpread = 3.0;

// Points in each of the two means that give the slope: a quarter of the peak width.
inline int SlopePoints(double peakWidth, double dtb, int nb)
{
    const int w = dtb > 0 ? int(std::lround(peakWidth / dtb / 4.0)) : 1;
    return std::clamp(w, 1, std::max(1, nb / 4));
}

// The spread of that slope on a trace of noise sigma alone (bunched points average bunch
// of them): two means of w points, (w + 1) intervals apart.
inline double SlopeNoise(double sigma, int bunch, int w, double dtb)
{
    if (dtb <= 0)
        return 0.0;
    return sigma / std::sqrt(double(std::max(1, bunch))) * std::sqrt(2.0 / w) / ((w + 1) * dtb);
}

// Slope noise: the robust spread of the slopes about the baseline's (riseFrom, their
// median), where that is about what the trace's noise (measured away from its peaks) gives
// (fromNoise): most slopes are the baseline's, and rises are measured from its slope.
// Where the spread stands far above that, a peak fills much of a short scheduled trace and
// most slopes are the peak's own (no rise would pass the threshold, and their median is no
// baseline's slope): the noise gives the slope noise, and rises are measured from level.
double SlopeSpread(const double* slope, int nb, double fromNoise, std::vector<double>& scratch, double& riseFrom);

// Sets one parameter from an event's value (clamped into the table's range).
void ApplyValue(MirrenParams& p, int opcode, double v, double v2);

// A peak of the slope walk, on the bunched trace.
struct Raw {
    int left, right;   // bunched indices
    int leftEdge, rightEdge;
    int cluster;
    bool negative;
    bool skim;
    bool report;  // negative peaks are followed always (so that the recovery from a
                  // dip is not taken for a peak) but reported only when switched on
    bool forced;  // ended by a forced baseline or integration off
    bool atValley;  // began where the slope rose again before the baseline (no event)
};

// A cluster that the trace starts inside, split where its first peak reaches the floor (see
// MirrenSlopes.cpp).
void SplitAtFloor(std::vector<Raw>& raws, const double* by, int nb, double sigma, std::vector<double>& scratch);

// A held baseline: its level from one bunched index to another.
struct Hold {
    int from, to;
    double level;
};

}  // namespace mirren

// One run of the integrator: what each step leaves for the next. The bunched trace
// (m_bt, m_by, the first original index of each bunch in m_candidates), its slopes
// (m_slope) and their running sums (m_work) stay in the detector's buffers.
struct PeakDetector::MirrenRun {
    mirren::MirrenParams par;                // in effect; the walk applies the timed events
    std::vector<mirren::TimedEvent> timed;   // in time order
    int nb = 0;                              // bunched points
    double dtb = 0.0;                        // mean interval of the bunched trace
    bool startsOnRise = false;               // a short trace that starts on its peak's front
    double baseSlope = 0.0;                  // the baseline's own slope
    double riseFrom = 0.0;                   // rises are measured from this slope
    double sigmaD = 0.0;                     // the slope noise
    std::vector<mirren::Raw> raws;
    std::vector<mirren::Hold> holds;
    std::vector<PeakResult> out;             // with baselines, before areas and rejects
};

}  // namespace bemrin
