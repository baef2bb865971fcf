// Qualifier ions of a found peak: each confirming ion integrated between the peak's edges,
// its ratio to the peak against the target (taken from the standards or set by hand)
// and its coelution.
//
// Settings read: ion ratio confirmation (enabled, tests, target method and standard,
// window type), qualifier ion coelution, detector type, the options' spectral switch.

#include "suite/bemrin/OstrelPeakDetection.h"

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <algorithm>
#include <cmath>

using namespace bemrin;

// Measures confirming ions against an already integrated main peak, whose edges, apex time and
// area must be set before the call. An ion's trace goes through m_trace2 into a manual
// integration; its area ratio and apex time are then compared with a target and two tolerances.
// The figures go to the result as a qualifier, the combined verdicts to the peak. Targets may come
// from the qualifiers stored in the standards' rows, so those rows must be filled before a target
// can be drawn from them.
void COstrelPeakDetection::DetectQualifiers(const CComponentIO& c, const CSeqRow* row, CPeak& peak,
                                            CTalloResultsRow* result, int peakType,
                                            CTalloComponent* component)
{
    // Old qualifiers and verdicts go first, so that an early return below leaves no qualifiers and
    // both verdicts at 0, not the state of an earlier detection.
    result->DeleteAllQualifierIons(peakType);
    peak.m_bIonRatioPassed = 0;
    peak.m_bCoelutionPassed = 0;
    if (!c.IonRatioEnabled() || c.VirtualDeviceType() != kDeviceMS || c.NumIonRatioConfirmIons() <= 0)
        return;
    if (m_pFile && m_pFile->GetOptions().SpectralSwitchOff())
        return;
    const CRawfile* raw = row ? m_ownRaw.get() : m_pRawfile;
    if (!raw || m_provider)
        return;
    const double mainArea = peak.Area();
    // One failing ion turns a verdict false for good. The return on a count of zero or less above
    // keeps an empty list from passing as true.
    bool allRatio = true, allCoelute = true;
    for (int i = 0; i < c.NumIonRatioConfirmIons() && i < kNumQualifierIons; ++i) {
        const CIonRatioTest* test = c.IonRatioTest(i);
        CQualifierIon q;
        if (!ExtractMassTrace(*raw, c, test->Mass(), m_trace2, nullptr)) {
            allRatio = allCoelute = false;
            // The blank qualifier still takes slot i, because the standards' ratios are looked up
            // by the same ion index.
            result->AddQualifierIon(peakType, i, &q);
            continue;
        }
        // The qualifier's peak between the main peak's edges, baseline drawn between the
        // qualifier signal at the two edges.
        const int n = int(m_trace2.t.size());
        auto at = [&](double rt) {
            // Takes the first point at or after rt, without interpolation; a time past the last
            // point gives the last point.
            const int k = int(std::lower_bound(m_trace2.t.begin(), m_trace2.t.end(), rt) - m_trace2.t.begin());
            return m_trace2.y[size_t(std::clamp(k, 0, n - 1))];
        };
        PeakResult qp;
        const bool ok = bemrin::ManualIntegrate(m_trace2.t.data(), m_trace2.y.data(), n, peak.LeftRT(), at(peak.LeftRT()),
                                        peak.RightRT(), at(peak.RightRT()), 0.0, qp);
        double target = test->TargetPercent();
        if (c.IonRatioTargetMethod() != 3 && component && !m_fixedQualifierTargets) {
            // Target from the standards' measured ratios: area-weighted (0), plain mean
            // (1) or the chosen standard (2).
            double sw = 0, swr = 0, sr = 0;
            int cnt = 0, stdNo = 0;
            double chosen = -1;
            for (int r = 0; r < (*component)[kResultsStandard].NumResultRows(); ++r) {
                const CTalloResultsRow* sr_ = (*component)[kResultsStandard][r];
                // The row being judged is left out, so a standard does not help set its own
                // target.
                if (!sr_ || sr_ == result)
                    continue;
                const CQualifierIon* sq = sr_->GetQualifierIon(sr_->PeakType(), i);
                const CPeak* sp = sr_->Peak(sr_->PeakType());
                if (!sq || !sp || !(sp->Area() > 0) || !(sq->m_dArea > 0))
                    continue;
                const double ratio = 100.0 * sq->m_dArea / sp->Area();
                ++stdNo;
                sw += sp->Area();
                swr += sp->Area() * ratio;
                sr += ratio;
                ++cnt;
                if (stdNo == c.IonRatioTargetStandard())
                    chosen = ratio;
            }
            // For main areas 1000 and 3000 with ratios 50 and 30, the weighted target is 140000 /
            // 4000 = 35 and the plain mean 40. Without a usable standard the test's own target
            // stays.
            if (c.IonRatioTargetMethod() == 0 && sw > 0)
                target = swr / sw;
            else if (c.IonRatioTargetMethod() == 1 && cnt > 0)
                target = sr / cnt;
            else if (c.IonRatioTargetMethod() == 2 && chosen >= 0)
                target = chosen;
        }
        if (ok) {
            q.m_left = {qp.leftRT, qp.leftY, qp.leftBase};
            q.m_apex = {qp.apexRT, qp.apexY, qp.apexBase};
            q.m_right = {qp.rightRT, qp.rightY, qp.rightBase};
            q.m_dArea = qp.area;
            // A qualifier that does not rise above its baseline keeps its figures but lacks the
            // valid flag.
            if (qp.height > 0)
                q.m_nFlags |= kPeakValid;
        }
        const double ratio = (ok && mainArea > 0) ? 100.0 * qp.area / mainArea : 0.0;
        const double window = test->WindowPercent();
        // Type 1 takes the window as percentage points, otherwise it is a share of the target:
        // window 20 at target 35 allows 15 to 55 in the first case, 28 to 42 in the second.
        const double allowed = c.IonRatioWindowType() == 1 ? window : window / 100.0 * target;
        q.m_dTargetRatio = target;
        q.m_dAbsWindow = allowed;
        q.m_bIonRatioPassed = (ok && std::fabs(ratio - target) <= allowed) ? 1 : 0;
        q.m_bCoelutionPassed = (ok && std::fabs(qp.apexRT - peak.ApexRT()) <= c.QualifierIonCoelution()) ? 1 : 0;
        q.m_dResponse = ratio;
        allRatio = allRatio && q.m_bIonRatioPassed;
        allCoelute = allCoelute && q.m_bCoelutionPassed;
        result->AddQualifierIon(peakType, i, &q);
    }
    peak.m_bIonRatioPassed = allRatio ? 1 : 0;
    peak.m_bCoelutionPassed = allCoelute ? 1 : 0;
}
