// The base peak of a found peak: the most intense ion of the component's masses in the
// mass spectrum at the apex.
//
// Settings read: the detector, the trace type, the mass ranges, the mass tolerance and
// its unit, the scan filter.

#include "suite/bemrin/SpectrumSearch.h"

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <algorithm>

namespace bemrin {

namespace {

// Whether an m/z lies in one of the component's mass ranges (a single mass stands for
// the window of the settings' tolerance about it).
bool InMassRanges(const CComponentIO& c, double mass)
{
    for (const CMassRange& r : c.MassRanges()) {
        double lo = std::min(r.Low(), r.High()), hi = std::max(r.Low(), r.High());
        if (lo == hi) {
            const double tol = c.ToleranceUnit() == kTolerancePPM ? lo * c.MassTolerance() * 1e-6
                                                                  : c.MassTolerance() / 1000.0;
            lo -= tol;
            hi += tol;
        }
        if (mass >= lo && mass <= hi)
            return true;
    }
    return false;
}

}  // namespace

double BasePeakMassAt(const CRawfile* raw, const CComponentIO& settings, double apexRT)
{
    if (!raw || raw->IsError() || settings.VirtualDeviceType() != kDeviceMS)
        return 0.0;
    // The thread's buffers, reused from peak to peak.
    thread_local std::vector<double> mz;
    thread_local std::vector<float> in;
    if (!raw->GetSpectrumAtTime(apexRT, settings.ScanFilter(), CRawfile::kNearestScan, mz, in))
        return 0.0;
    const bool bWhole = settings.ChroTraceTypes() == kTraceTIC || settings.MassRanges().isEmpty();
    double best = 0.0, bestMass = 0.0;
    for (size_t k = 0; k < mz.size() && k < in.size(); ++k)
        if (in[k] > best && (bWhole || InMassRanges(settings, mz[k]))) {
            best = in[k];
            bestMass = mz[k];
        }
    return bestMass;
}

}  // namespace bemrin
