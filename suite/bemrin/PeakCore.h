#pragma once
// Peak detection on plain arrays: smoothing, noise, baselines, the four detectors and
// manual integration. Nothing here knows the data library's records; the record layer
// (OstrelPeakDetection) converts settings and results.
//
// Times are minutes. Areas are signal x seconds above the peak's baseline (negative for
// negative peaks). Heights are signal above the baseline at the apex.
//
// A Sorvane (or Plainpeak) detection runs these steps, each in a file of its own:
//   Smoothing.cpp        the smoothed signal (smoothing points) and the detection signal,
//                        smoothed over a time that follows the expected width
//   Noise.cpp            the trace's noise (RMS and peak to peak) and the local noise
//   Candidates.cpp       apexes that stand out of their surroundings (prominence against
//                        the S/N threshold, the valley S/N and the rise), spikes dropped
//   Dropouts.cpp         the readings the instrument missed (one or two exact zeros far
//                        below the points around them), mended for edges and baselines
//   Edges.cpp            each apex's edges: out to a flat baseline or to the valley
//                        towards its neighbour
//   Baselines.cpp        baseline points, valleys, the edge cutoff and the constraint
//   Significance.cpp     on a trace of sparse counts, peaks whose counts are no more
//                        than its background gives over their width dropped
//   FusedNeighbours.cpp  neighbours fused at a valley split by a perpendicular drop;
//                        degenerate peaks dropped
// Kelvo.cpp and Mirren.cpp (its steps in MirrenSlopes.cpp and MirrenBaselines.cpp) are the
// other two detectors; PeakShape.cpp holds the figures every detector fills (area, height,
// widths), ManualIntegration.cpp the drawn baseline.

#include "suite/dorvex/PestraEvents.h"

#include <vector>

namespace bemrin {

// Every setting a detector may use, in the stored forms of the settings records.
struct DetectSettings {
    int algorithm = 0;          // 0 Sorvane, 1 Kelvo, 2 Mirren, 3 Plainpeak
    int smoothingPoints = 1;    // moving average; even counts are raised to the next odd
    bool noiseRMS = true;       // noise reported as RMS (else peak to peak)
    bool noiseRegion = false;   // measure the noise between noiseStart and noiseEnd
    double noiseStart = 0.0;
    double noiseEnd = 0.0;

    // Sorvane (and Plainpeak).
    double snThreshold = 3.0;
    bool valley = false;
    double expectedWidthSec = 10.0;
    bool constrain = false;
    double peakHeightPct = 5.0;
    double tailing = 1.0;
    double riseFactor = 1.1;       // 1 + rise % / 100
    double valleySN = 2.0;
    double snCutoffRecip = 0.01;   // 1 / peak S/N cutoff
    double noiseTolerance = 0.1;   // fraction
    int minScansBaseline = 5;
    int backgroundScans = 5;
    double noiseRejection = 2.0;

    // Kelvo.
    int kvNoiseMethod = 0;  // 0 single pass, 1 repetitive
    int kvMinPeakWidth = 3;
    double kvPeakNoise = 10.0;
    int kvBaselineWindow = 40;
    double kvAreaNoise = 5.0;
    int kvMultiplet = 10;
    int kvTailExtension = 5;
    int kvScanWindow = 0;
    bool kvConstrain = false;
    double kvPeakHeightPct = 5.0;
    double kvTailing = 1.0;

    // Mirren.
    CPestraEventList events;
};

struct PeakResult {
    int left = 0, apex = 0, right = 0;  // indices into the trace
    double leftRT = 0, apexRT = 0, rightRT = 0;
    double leftY = 0, apexY = 0, rightY = 0;           // signal (smoothed) at the points
    double leftBase = 0, apexBase = 0, rightBase = 0;  // baseline at the points
    double height = 0;  // apexY - apexBase
    double area = 0;    // raw signal above the baseline, signal x seconds
    double sn = 0;      // |height| / noise
    double noise = 0;   // noise used (RMS or peak to peak)
    double fwhm = 0;    // width at half height, minutes
    double tailing = 0; // trailing / leading half width at 5 % height
    int leftEdge = 0, rightEdge = 0;  // eEdgeType
    bool negative = false;
    // A setting or an event drew this baseline (valley to valley, a skim, a forced or held
    // baseline): fused neighbours are not redrawn with a drop line.
    bool fixedBaseline = false;
    // The trace starts (ends) inside the peak: that edge is where the data stops, and
    // the baseline under it is the other edge's level.
    bool leftCut = false, rightCut = false;
    // The walk to that edge ran into the end of the trace while the signal still fell:
    // the trace starts (ends) on the peak's flank, low on it, and the flank's last point
    // is no baseline level.
    bool leftOpen = false, rightOpen = false;
    // That edge is a knee: where the tail met a raised background.
    bool leftKnee = false, rightKnee = false;
};

// Noise measures of a trace (or of a region of it).
struct NoiseInfo {
    double rms = 0.0;
    double p2p = 0.0;
    double Reported(bool rms_) const { return rms_ ? rms : p2p; }
};

// Centred moving average; the window shrinks symmetrically at the ends. in and out may
// not overlap. points <= 1 copies.
void MovingAverage(const double* in, double* out, int n, int points);
// Two moving averages of one trace in one pass (the two running sums side by side): the
// same bits as MovingAverage(in, outA, n, pointsA) and MovingAverage(in, outB, n, pointsB).
void MovingAverages(const double* in, int n, double* outA, int pointsA, double* outB, int pointsB);
// Centred average over the points within `half` minutes of each point (irregular sampling
// keeps the same time span everywhere); the span shrinks symmetrically at the ends.
// Returns the mean number of points averaged. in and out may not overlap.
double TimeAverage(const double* t, const double* in, double* out, int n, double half,
                   std::vector<double>& scratch);

// Noise of the whole trace, away from its peaks: the RMS is the median over short blocks
// of the spread of the first differences (a peak or a spike lifts only the blocks it
// covers); blocks without any signal change (a trace of zeros between sparse counts) do
// not count. Peak to peak: the median over short detrended segments of their range, the
// same way. scratch is reused. withP2P false skips the peak-to-peak measure (p2p stays 0).
NoiseInfo EstimateNoise(const double* y, int n, std::vector<double>& scratch, bool withP2P = true);
// The same, given the trace's noise floor (steps::NoiseFloor) where the caller has it.
NoiseInfo EstimateNoise(const double* y, int n, std::vector<double>& scratch, bool withP2P, double floor);
// Noise between two times: RMS and peak to peak of the residual after a straight-line fit.
// Fewer than 3 points in the region: falls back to EstimateNoise.
NoiseInfo RegionNoise(const double* t, const double* y, int n, double t1, double t2,
                      std::vector<double>& scratch);

// The signal of one count when the trace holds counts (nearly every small positive value
// within 0.15 of a quantum of a multiple of it, more than one multiple seen, no negative
// value), else 0.
double CountQuantum(const double* y, int n);
// P(X >= s) for X binomial of `total` trials with probability `share` (the chance that
// `total` counts spread evenly put at least s of them on a peak's share of the points).
double CountTail(double s, double total, double share);

// Trapezoid area of (y - baseline line) between indices a and b (inclusive), the
// baseline running from (t[a], ba) to (t[b], bb).
double AreaAboveLine(const double* t, const double* y, int a, int b, double ba, double bb);

// Fills the shape figures (apex height, half-height width, tailing) of a peak whose
// indices and baseline are set. s is the signal used for heights.
void CompletePeak(const double* t, const double* s, const double* y, int n, PeakResult& p,
                  double noise);

// Moves a peak edge outward in steps of m points while the signal (less a baseline of
// `slope` per point) still falls towards its baseline (rises, for negative peaks) with a
// descent that slows down by more than tol; it stops before a neighbour's flank.
int ExtendToFlat(const double* s, int n, int edge, int dir, int m, double tol, bool positive,
                 double slope = 0.0);

// Manual integration between two drawn baseline points (t1, b1) and (t2, b2): apex is the
// point highest above the drawn line between t1 and t2, or the lowest under it where the
// signal dips more than twice as far under the line as it rises over it; the edge
// points are the trace points nearest the two times. Apex and heights are taken on s
// (the smoothed signal; null: y itself), the area on y, as a detection takes them. False
// when the trace has no point between the two times.
bool ManualIntegrate(const double* t, const double* y, int n, double t1, double b1, double t2,
                     double b2, double noise, PeakResult& out, const double* s = nullptr);

// The detectors. One object reuses its buffers for every call.
class PeakDetector {
public:
    // Detects every peak of the trace; the results stay valid until the next call.
    const std::vector<PeakResult>& Detect(const double* t, const double* y, int n,
                                          const DetectSettings& s);
    const std::vector<PeakResult>& Peaks() const { return m_peaks; }
    // Noise of the last trace (RMS / peak to peak as the settings chose).
    double Noise() const { return m_noise; }
    const NoiseInfo& NoiseMeasures() const { return m_noiseInfo; }
    // The smoothed signal of the last trace.
    const std::vector<double>& Smoothed() const { return m_smooth; }

    // Fills the initial-value events of an event list from the trace's noise and peaks:
    // every initial event is replaced, timed events stay.
    void AutoInitialEvents(const double* t, const double* y, int n, const DetectSettings& s,
                           CPestraEventList& events);

private:
    void PrepareCommon(const double* t, const double* y, int n, const DetectSettings& s);
    void DetectSorvane(const double* t, const double* y, int n, const DetectSettings& s,
                       bool plain);
    // The smoothed signal, and with `detection` the detection signal of Sorvane and
    // Plainpeak too (where both are moving averages, made in one pass).
    void PrepareSignals(const double* t, const double* y, int n, const DetectSettings& s, bool detection);
    // Sorvane steps (see the file comment above).
    void FindCandidates(const double* t, const double* y, int n, const DetectSettings& s);
    void RejectSpikes(const double* t, const double* y, int n, const DetectSettings& s);
    // The trace's dropouts mended: true when it holds any, and then the smoothed and
    // detection signals are the mended trace's (m_mended) until RestoreAfterDropouts, at
    // the end of Detect.
    bool MendDropouts(const double* t, const double* y, int n, const DetectSettings& s);
    void RestoreAfterDropouts();
    void WalkEdges(const double* t, const double* y, int n, const DetectSettings& s, bool plain);
    // yb is the trace the baseline levels are taken on (its dropouts mended), y the raw
    // trace the areas are.
    void DrawBaselines(const double* t, const double* y, const double* yb, int n, const DetectSettings& s,
                       bool plain);
    // Noise of the raw signal near index i (the spread of its third differences over a
    // block of points, never below the trace's noise); blocks are measured once a trace.
    double LocalNoise(const double* y, int n, int i);
    void DetectKelvo(const double* t, const double* y, int n, const DetectSettings& s);
    void DetectMirren(const double* t, const double* y, int n, const DetectSettings& s);
    // Mirren steps (see Mirren.cpp's file comment); MirrenSteps.h defines the run.
    struct MirrenRun;
    void MirrenParameters(const double* t, int n, const DetectSettings& s, MirrenRun& run);
    void MirrenBunch(const double* t, int n, MirrenRun& run);
    void MirrenSlopes(MirrenRun& run);
    void MirrenSlopeNoise(MirrenRun& run);
    void MirrenWalk(MirrenRun& run);
    void MirrenJoinNotches(MirrenRun& run);
    void MirrenExtendEnds(MirrenRun& run);
    void MirrenBaselines(const double* t, MirrenRun& run);
    void MirrenReport(const double* t, const double* y, int n, MirrenRun& run);
    void Constrain(const double* t, int n, PeakResult& p, double pct, double tailing);
    // On a trace of sparse counts: drops the positive peaks whose summed counts are not
    // significantly more than the background gives over as many points.
    // Returns whether the trace was judged as counts.
    bool RejectInsignificantCounts(const double* y, int n, const DetectSettings& s);
    // The signal of one count on this trace (CountQuantum), measured once per trace and
    // only on a trace that holds a point where no ion came; 0 where there is none.
    double TraceQuantum(const double* y, int n);
    // Elsewhere: drops the positive peaks of a small S/N whose signal summed over their
    // width stands no higher above their lower flank than white noise of the trace's RMS
    // gives a sum over as many points at some place of the trace; and, on Sorvane's and
    // Plainpeak's detection signal, the peaks of a small S/N that rise there by little more
    // than its noise while other bumps of the trace rise alike.
    void RejectInsignificantBumps(const double* y, int n, const DetectSettings& s);
    // The peak from a to b rises on the detection signal by a few of its noise at most, and
    // other bumps of the trace rise alike over as many points: a wander of the baseline.
    bool IsWanderBump(int n, int a, int b) const;
    // On Sorvane's and Plainpeak's dense traces: drops the peaks of a small S/N whose top is
    // one or two raw points while the expected width would hold many, when other such tops
    // of the trace stand nearly as high above their surroundings: a spike of the noise.
    void RejectNoiseSpikes(const double* t, const double* y, int n, const DetectSettings& s);
    // Drops the positive peaks whose top holds fewer than a few consecutive readings above
    // the level of the trace just outside their bounds by more than its spread there: a
    // spike or a cluster of two or three readings is no peak (Standout.cpp).
    void RejectUnsustainedTops(const double* t, const double* y, const double* yb, int n,
                               const DetectSettings& s);
    // Neighbours whose valley stands clear of the baseline under both are one fused run:
    // split by a perpendicular drop from the valley to the common baseline, the inner
    // edges "Valley".
    // Baseline levels are taken on yb (the trace with its dropouts mended), areas on y.
    void JoinFusedNeighbours(const double* t, const double* y, const double* yb, int n);
    // Drops what is not a peak: fewer than three points from edge to edge, or no area on
    // the peak's side of the baseline.
    void DropDegenerate();

    // An apex that stands out: its index in the detection signal and the lowest points
    // (cols) between it and the next higher signal on either side.
    struct Candidate {
        int apex = 0;
        int leftCol = 0, rightCol = 0;
    };

    std::vector<double> m_smooth, m_base, m_work, m_scratch, m_slope;
    std::vector<double> m_detect;      // detection signal (Sorvane)
    std::vector<double> m_mended, m_rawSmooth, m_rawDetect;  // dropouts mended (Sorvane)
    bool m_dropoutsMended = false;     // m_smooth and m_detect are m_mended's
    std::vector<double> m_localNoise;  // per block of points, < 0 until measured
    std::vector<Candidate> m_kept;
    std::vector<int> m_stack;
    double m_detectPoints = 1.0;       // mean points averaged in the detection signal
    double m_sigmaD = 0.0;             // RMS noise of the detection signal
    double m_quantum = -1.0;           // the trace's count quantum (0: none); -1 not measured yet
    std::vector<double> m_bt, m_by;  // bunched trace (Mirren)
    std::vector<int> m_candidates, m_queue;
    std::vector<char> m_used, m_significant, m_inPeak;
    std::vector<PeakResult> m_peaks;
    std::vector<PeakResult> m_found, m_keptPeaks;  // baselines' working lists (Sorvane)
    std::vector<double> m_cutBases;  // per kept peak, the bases the edge cutoff judges by
    NoiseInfo m_noiseInfo;
    double m_noise = 0.0;      // reported noise (never below the noise floor: thresholds)
    double m_snNoise = 0.0;    // the noise S/N is measured in; 0 where none is measurable
    double m_sigma = 0.0;      // RMS noise of the raw signal
    double m_sigmaS = 0.0;     // RMS noise of the smoothed signal
};

}  // namespace bemrin
