// The choice among the detected peaks: the candidates in the retention-time window, the
// minimum S/N and the thresholds, then the selection rule; and the expected time a
// retention-time reference moves.
//
// Settings read: expected RT, RT window, peak selection, minimum peak height (S/N),
// area and height thresholds (absolute and percent), RT reference and its adjust flag.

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

namespace bemrin {

int SelectPeak(const std::vector<PeakResult>& peaks, const CComponentIO& c, double expectedRT,
               bool* belowThreshold, unsigned* thresholdBits)
{
    if (belowThreshold)
        *belowThreshold = false;
    if (thresholdBits)
        *thresholdBits = 0;
    const double half = std::max(0.0, c.RTWindow()) / 60.0 / 2.0;
    double maxArea = 0, maxHeight = 0;
    for (const PeakResult& p : peaks)
        if (!p.negative) {
            maxArea = std::max(maxArea, p.area);
            maxHeight = std::max(maxHeight, p.height);
        }
    const bool snApplies = c.PeakDetectionAlgorithm() == 0 || c.PeakDetectionAlgorithm() == 1
        || c.PeakDetectionAlgorithm() == 3;
    auto failed = [&](const PeakResult& p) {
        unsigned bits = 0;
        if (c.AreaThreshold() > 0 && p.area < c.AreaThreshold())
            bits |= kThreshArea;
        if (c.AreaPercentThreshold() > 0 && p.area < c.AreaPercentThreshold() / 100.0 * maxArea)
            bits |= kThreshAreaPct;
        if (c.HeightThreshold() > 0 && p.height < c.HeightThreshold())
            bits |= kThreshHeight;
        if (c.HeightPercentThreshold() > 0 && p.height < c.HeightPercentThreshold() / 100.0 * maxHeight)
            bits |= kThreshHeightPct;
        return bits;
    };
    // Highest peak: the largest height, of equal heights the nearest to the expected time;
    // otherwise (nearest RT, and the spectrum search before its scores are known) the
    // nearest to the expected time. For the highest peak a whole peak goes before one cut
    // by an end of the trace: the height of a cut peak is not known, and on a trace
    // acquired for the component's own window it is most often a neighbour's tail.
    //
    // The height of the highest peak is weighed by its nearness to the expected time, as
    // an analyst reads a window of several peaks: an isomer's sharp peak at the window's
    // edge goes before the component's own at the expected time only where it is far
    // higher (weight exp(-d^2 / 2 s^2), s half the window's half width: a peak at the edge
    // counts an eighth of its height, at half the half width 0.6).
    const bool highest = c.peak_det_index() == kPeakDetHighest;
    const double spread = half > 0 ? half / 2.0 : 0.0;
    auto weighed = [&](const PeakResult& p) {
        if (!(spread > 0))
            return p.height;
        const double d = (p.apexRT - expectedRT) / spread;
        return p.height * std::exp(-0.5 * d * d);
    };
    auto better = [&](const PeakResult& a, const PeakResult& b) {
        const double da = std::fabs(a.apexRT - expectedRT), db = std::fabs(b.apexRT - expectedRT);
        const bool cutA = a.leftCut || a.rightCut, cutB = b.leftCut || b.rightCut;
        if (highest && cutA != cutB)
            return cutB;
        if (highest && weighed(a) != weighed(b))
            return weighed(a) > weighed(b);
        return da < db;
    };
    int best = -1, bestFailed = -1;
    for (size_t i = 0; i < peaks.size(); ++i) {
        const PeakResult& p = peaks[i];
        if (p.negative || std::fabs(p.apexRT - expectedRT) > half)
            continue;
        // A peak without measurable noise (S/N -1) passes any S/N.
        if (snApplies && c.MinPeakHeightSN() > 0 && p.sn >= 0 && p.sn < c.MinPeakHeightSN())
            continue;
        int& slot = failed(p) ? bestFailed : best;
        if (slot < 0 || better(p, peaks[size_t(slot)]))
            slot = int(i);
    }
    if (best >= 0)
        return best;
    if (bestFailed >= 0) {
        if (belowThreshold)
            *belowThreshold = true;
        if (thresholdBits)
            *thresholdBits = failed(peaks[size_t(bestFailed)]);
    }
    return bestFailed;
}

std::vector<CTalloComponent*> DetectionOrder(const CTalloFile& file)
{
    std::vector<std::pair<int, CTalloComponent*>> byDepth;  // references followed, component
    const int n = file.NumComponents();
    byDepth.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        CTalloComponent* comp = file.GetComponentAt(i);
        if (!comp)
            continue;
        // The references followed to a component that adjusts by none (at most n steps: a
        // circle of references ends there).
        int depth = 0;
        for (const CTalloComponent* c = comp; depth < n;) {
            const CComponentIO& m = c->MethodSettings();
            const CTalloComponent* ref = m.AdjustUsingRTReference() && !m.RTReference().isEmpty()
                                             ? file.GetComponent(m.RTReference())
                                             : nullptr;
            if (!ref || ref == c)
                break;
            c = ref;
            ++depth;
        }
        byDepth.emplace_back(depth, comp);
    }
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CTalloComponent*> order;
    order.reserve(byDepth.size());
    for (const auto& [depth, comp] : byDepth)
        order.push_back(comp);
    return order;
}

}  // namespace bemrin

using namespace bemrin;

double COstrelPeakDetection::ExpectedRTFor(const CComponentIO& settings, const CSeqRow* row) const
{
    double expected = settings.ExpectedRT();
    if (!m_pFile || !row || !settings.AdjustUsingRTReference() || settings.RTReference().isEmpty())
        return expected;
    CTalloComponent* ref = m_pFile->GetComponent(settings.RTReference());
    if (!ref)
        return expected;
    const CTalloResultsRow* rr = ref->GetTalloResultsRow(row->RowNumber());
    if (!rr || rr->PeakStatus() == kPeakNotFound)
        return expected;
    const CPeak* pk = rr->Peak(rr->PeakType());
    const double refExpected = ref->MethodSettings().ExpectedRT();
    if (!pk || !pk->IsValid() || !(refExpected > 0))
        return expected;
    // The component's time moves in proportion to the reference's.
    return expected * pk->ApexRT() / refExpected;
}
