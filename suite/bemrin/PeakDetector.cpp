// The detection pipeline: the common preparation (smoothing, noise), the detector the
// settings name, and the steps every detection ends with.
//
// Settings read: algorithm, snThreshold (the significance of counts), smoothingPoints, noiseRMS, noiseRegion, noiseStart, noiseEnd,
// valley (valley-to-valley baselines skip the perpendicular drop of fused neighbours).

#include "suite/bemrin/PeakSteps.h"

#include <algorithm>
#include <cmath>

namespace bemrin {

using steps::NoiseFloor;

void PeakDetector::PrepareCommon(const double* t, const double* y, int n, const DetectSettings& s)
{
    m_peaks.clear();
    m_quantum = -1.0;
    int pts = std::max(1, s.smoothingPoints);
    if (pts % 2 == 0)
        ++pts;
    // Sorvane and Plainpeak find their candidates on a detection signal of their own.
    const bool detection = s.algorithm != 1 && s.algorithm != 2;
    PrepareSignals(t, y, n, s, detection);
    const double floor = NoiseFloor(y, n);
    m_noiseInfo = (s.noiseRegion && s.noiseEnd > s.noiseStart)
        ? RegionNoise(t, y, n, s.noiseStart, s.noiseEnd, m_scratch)
        : EstimateNoise(y, n, m_scratch, !s.noiseRMS, floor);
    m_sigma = std::max(m_noiseInfo.rms, floor);
    m_sigmaS = std::max(m_sigma / std::sqrt(double(pts)), floor);
    if (detection)
        m_sigmaD = m_sigma / std::sqrt(std::max(1.0, m_detectPoints));
    const double measured = m_noiseInfo.Reported(s.noiseRMS);
    m_noise = std::max(measured, floor);
    // A trace too short to measure its noise, or one whose signal does not change but at
    // its peaks (a baseline of exact zeros between bare counts), has no measurable noise:
    // its peaks get no S/N (-1, "NA") rather than their height over the noise floor
    // (1e11 and more), and so pass a least S/N. The floor still bounds the thresholds.
    m_snNoise = measured > floor ? m_noise : 0.0;
    m_localNoise.clear();
    m_dropoutsMended = false;
}

const std::vector<PeakResult>& PeakDetector::Detect(const double* t, const double* y, int n,
                                                    const DetectSettings& s)
{
    m_peaks.clear();
    if (n < 3 || !t || !y)
        return m_peaks;
    PrepareCommon(t, y, n, s);
    switch (s.algorithm) {
    case 1:
        DetectKelvo(t, y, n, s);
        break;
    case 2:
        DetectMirren(t, y, n, s);
        break;
    case 3:
        DetectSorvane(t, y, n, s, true);
        break;
    default:
        DetectSorvane(t, y, n, s, false);
        break;
    }
    std::sort(m_peaks.begin(), m_peaks.end(),
              [](const PeakResult& a, const PeakResult& b) { return a.apex < b.apex; });
    // Valley detection asks for valley-to-valley baselines.
    // Where Sorvane or Plainpeak mended the trace's dropouts, the steps below take their
    // baseline levels and judge their peaks on the mended trace too.
    const double* yb = m_dropoutsMended ? m_mended.data() : y;
    if (!(s.valley && (s.algorithm == 0)))
        JoinFusedNeighbours(t, y, yb, n);
    // The detectors that judge a peak by its S/N judge it by its counts on a trace of
    // sparse counts, elsewhere a peak of a small S/N by its summed signal as well; the
    // event integrator's peaks are what its events say. After the join, so that a peak
    // dropped beside another leaves that one's bounds as they are.
    if (s.algorithm != 2 && !RejectInsignificantCounts(y, n, s)) {
        RejectInsignificantBumps(yb, n, s);
        if (s.algorithm == 0 || s.algorithm == 3)
            RejectNoiseSpikes(t, yb, n, s);
    }
    // Whatever their S/N or their sum, the detectors' peaks must stand out of their local
    // background for several readings (the event integrator's are what its events say).
    if (s.algorithm != 2)
        RejectUnsustainedTops(t, y, yb, n, s);
    if (m_dropoutsMended)
        RestoreAfterDropouts();
    DropDegenerate();
    return m_peaks;
}

void PeakDetector::DetectSorvane(const double* t, const double* y, int n, const DetectSettings& s, bool plain)
{
    FindCandidates(t, y, n, s);
    RejectSpikes(t, y, n, s);
    // From here on the trace's dropouts are mended (areas excepted), to the end of Detect.
    const double* yb = MendDropouts(t, y, n, s) ? m_mended.data() : y;
    WalkEdges(t, yb, n, s, plain);
    DrawBaselines(t, y, yb, n, s, plain);
}

}  // namespace bemrin
