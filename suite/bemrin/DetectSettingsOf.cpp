// A component's settings (and the bracket's options) as the detectors read them.
//
// Settings read: every identification and integration setting of the component (the
// algorithm's pages, the smoothing, the noise) and the bracket's baseline options.

#include "suite/bemrin/OstrelPeakDetection.h"

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"

#include <algorithm>
#include <cmath>

namespace bemrin {

// Turns a component's settings, and the bracket's options when given, into one DetectSettings:
// integer flags become bools, fractional Kelvo counts whole numbers, and some low values are
// raised to a floor.
DetectSettings ToDetectSettings(const CComponentIO& c, const COptions* o)
{
    DetectSettings s;
    // A negative algorithm number is read as 0.
    s.algorithm = c.PeakDetectionAlgorithm() < 0 ? 0 : c.PeakDetectionAlgorithm();
    s.smoothingPoints = std::max(1, c.SmoothingPoints());
    s.noiseRMS = c.NoiseRMS() != 0;
    s.noiseRegion = c.NoiseRegionEnabled() != 0;
    s.noiseStart = c.NoiseRegionStart();
    s.noiseEnd = c.NoiseRegionEnd();
    s.snThreshold = c.SorvaneSNThreshold();
    s.valley = c.SorvaneValley() != 0;
    // In seconds, though trace times are in minutes: WalkEdges converts it, and takes zero or less
    // as no width limit.
    s.expectedWidthSec = c.SorvaneExpectedWidth();
    s.constrain = c.SorvaneConstrain() != 0;
    s.peakHeightPct = c.SorvanePeakHeightPct();
    s.tailing = c.SorvaneTailingFactor();
    s.riseFactor = c.SorvaneRiseFactor();
    s.valleySN = c.SorvaneValleySN();
    s.snCutoffRecip = c.SorvanePeakSNCutoffRecip();
    // With a null o these four keep what constructing s left in them. They pass unbounded;
    // WalkEdges raises minScansBaseline to at least 1 itself.
    if (o) {
        s.noiseTolerance = o->BaselineNoiseTolerance();
        s.minScansBaseline = o->MinScansInBaseline();
        s.backgroundScans = o->BackgroundScans();
        s.noiseRejection = o->BaselineNoiseRejection();
    }
    s.kvNoiseMethod = c.KelvoNoiseMethod();
    // Rounds halves away from zero: 2.5 gives 3, where a bare cast would give 2.
    s.kvMinPeakWidth = int(std::lround(c.KelvoMinPeakWidth()));
    s.kvPeakNoise = c.KelvoPeakNoiseFactor();
    // Rounding comes before the floor: 0.4 becomes 0, then 1.
    s.kvBaselineWindow = std::max(1, int(std::lround(c.KelvoBaselineWindow())));
    s.kvAreaNoise = c.KelvoAreaNoiseFactor();
    s.kvMultiplet = std::max(1, int(std::lround(c.KelvoMultipletResolution())));
    // Zero is allowed here; -0.6 rounds to -1 and ends as 0.
    s.kvTailExtension = std::max(0, int(std::lround(c.KelvoAreaTailExtension())));
    s.kvScanWindow = std::max(0, int(std::lround(c.KelvoAreaScanWindow())));
    s.kvConstrain = c.KelvoConstrain() != 0;
    s.kvPeakHeightPct = c.KelvoPeakHeightPct();
    s.kvTailing = c.KelvoTailingFactor();
    s.events = c.PestraEventList();
    return s;
}

}  // namespace bemrin
