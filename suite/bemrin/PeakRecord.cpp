// Writing a detection into the data library's records: the peak record of a result, and
// the consistent "not found" state of a result row.
//
// Settings read: response (area or height), valley detection (a flag of the peak).

#include "suite/bemrin/OstrelPeakDetection.h"

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <utility>

namespace bemrin {

void FillPeakRecord(const PeakResult& p, const CComponentIO& settings, int detectionMethod,
                    bool usedNoiseRegion, CPeak& out)
{
    out.SetLeft(p.leftRT, p.leftY, p.leftBase);
    out.SetApex(p.apexRT, p.apexY, p.apexBase);
    out.SetRight(p.rightRT, p.rightY, p.rightBase);
    out.SetLeftEdgeType(p.leftEdge);
    out.SetRightEdgeType(p.rightEdge);
    out.SetDetectionMethod(detectionMethod);
    uint32_t f = out.Flags() | kPeakValid;
    if (settings.SorvaneValley())
        f |= kPeakValleyDetect;
    out.Flags(f);
    out.Area(p.area);
    out.Response(settings.response_index() == 1 ? p.height : p.area);
    out.SignalToNoise(p.sn);
    out.m_dNoise = p.noise;
    out.m_dWidth = p.fwhm;
    out.m_dTailing = p.tailing;
    out.UsedNoiseRegion(usedNoiseRegion ? 1 : 0);
    out.SetNoiseLevels(p.apexBase, p.apexBase + p.noise);
    out.KeyName(settings.ComponentName());
}

}  // namespace bemrin

using namespace bemrin;

void COstrelPeakDetection::MarkNotFound(CTalloResultsRow* result, int peakType)
{
    if (!result)
        return;
    CPeak empty;
    if (const CComponentIO* c = std::as_const(*result).Component(peakType))
        empty.KeyName(c->ComponentName());
    result->Peak(&empty, peakType);
    result->DeleteAllQualifierIons(peakType);
    result->DeleteAllFindCandidates(peakType);
    result->PeakStatus(kPeakNotFound);
    result->RetentionTime(0.0);
    result->Response(0.0);
    result->ResponseRatio(0.0);
    result->CalculatedAmount(kNoValue);
    result->AmountPercentDiff(0.0);
}
