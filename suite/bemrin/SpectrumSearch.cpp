// Peak selection by spectrum: the window's candidates scored against the component's
// target spectrum (forward and reverse fit, match), the best first.
//
// Settings read: the mass / intensity pairs, the mass tolerance and its unit, the scan
// filter, the RT window.

#include "suite/bemrin/SpectrumSearch.h"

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

namespace {

// Spectrum scores of a measured spectrum against the target pairs (mass, intensity %):
// forward and reverse on 0..1000, match on 0..100.
void SpectrumScores(const CComponentIO& c, const std::vector<double>& mz, const std::vector<float>& in,
                    double& forward, double& reverse, double& match)
{
    // Zeroed first, so each early return leaves three zero scores; such a candidate still takes
    // part in the ranking.
    forward = reverse = match = 0.0;
    const int n = c.NumMIPairs();
    if (n <= 0 || mz.empty())
        return;
    // A ppm tolerance scales with the mass, so it stays 0 here and is worked out per pair below:
    // 10 ppm at mass 500 gives 0.005.
    const double tol = c.ToleranceUnit() == kTolerancePPM ? 0.0 : c.MassTolerance() / 1000.0;
    double maxIn = 0;
    for (float v : in)
        maxIn = std::max(maxIn, double(v));
    if (maxIn <= 0)
        return;
    double dot = 0, libNorm = 0, unkNormMatched = 0, unkNormAll = 0;
    int hits = 0;
    // Measured points that no target pair matches count here too, so extra ions lower the forward
    // score but leave the reverse score alone.
    for (size_t k = 0; k < in.size(); ++k)
        unkNormAll += (in[k] / maxIn) * (in[k] / maxIn);
    for (int i = 0; i < n; ++i) {
        const CMIPair* p = c.GetMIPair(i);
        const double m = p->Mass();
        const double t = c.ToleranceUnit() == kTolerancePPM ? m * c.MassTolerance() * 1e-6 : tol;
        // The binary search needs mz in ascending order, with in[k] belonging to mz[k].
        auto lo = std::lower_bound(mz.begin(), mz.end(), m - t);
        double best = 0;
        for (auto it = lo; it != mz.end() && *it <= m + t; ++it)
            best = std::max(best, double(in[size_t(it - mz.begin())]) / maxIn);
        const double lib = p->Intensity() / 100.0;
        dot += lib * best;
        libNorm += lib * lib;
        unkNormMatched += best * best;
        if (best > 0)
            ++hits;
    }
    if (libNorm <= 0)
        return;
    // Targets 100 and 50 %, measured at relative 1.0 and 0.5 beside an unmatched 0.5: dot and
    // libNorm are 1.25, unkNormAll is 1.5, so forward is about 833 while reverse is 1000.
    if (unkNormAll > 0)
        forward = 1000.0 * dot * dot / (libNorm * unkNormAll);
    if (unkNormMatched > 0)
        reverse = 1000.0 * dot * dot / (libNorm * unkNormMatched);
    match = 100.0 * hits / n;
}

}  // namespace

int SearchBySpectrum(const std::vector<PeakResult>& peaks, const CComponentIO& settings, double expected,
                     const CRawfile& raw, CTalloResultsRow* result, int type)
{
    struct Scored {
        int index;
        double f, r, m;
    };
    std::vector<Scored> scored;
    std::vector<double> mz;
    std::vector<float> in;
    // The window is a full width in seconds; 120 halves it and converts to minutes, so 60 s allows
    // 0.5 min either side of the expected time.
    const double half = settings.RTWindow() / 120.0;
    for (size_t i = 0; i < peaks.size(); ++i) {
        const PeakResult& p = peaks[i];
        if (p.negative || std::fabs(p.apexRT - expected) > half)
            continue;
        // A peak whose spectrum can't be read is left out altogether, not ranked with zero scores.
        if (!raw.GetSpectrumAtTime(p.apexRT, settings.ScanFilter(), CRawfile::kNearestScan, mz, in))
            continue;
        Scored s{int(i), 0, 0, 0};
        SpectrumScores(settings, mz, in, s.f, s.r, s.m);
        scored.push_back(s);
    }
    // Only the forward score ranks; equal scores keep the order of peaks, so the earlier one wins.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.f > b.f; });
    for (size_t k = 0; k < scored.size() && k < size_t(kNumFindCandidates); ++k) {
        const PeakResult& p = peaks[size_t(scored[k].index)];
        CFindCandidate fc;
        fc.m_dForward = scored[k].f;
        fc.m_dReverse = scored[k].r;
        fc.m_dMatch = scored[k].m;
        fc.m_dApexRT = p.apexRT;
        fc.m_dLeftRT = p.leftRT;
        fc.m_dRightRT = p.rightRT;
        fc.m_dArea = p.area;
        fc.m_dHeight = p.height;
        result->AddFindCandidate(type, int(k), &fc);
    }
    // The return value indexes peaks, not the ranked list, and is -1 when no peak was scored.
    return scored.empty() ? -1 : scored.front().index;
}

}  // namespace bemrin
