#pragma once
// Peak selection by spectrum (the record layer's own; see SpectrumSearch.cpp).

#include "suite/bemrin/PeakCore.h"

#include <vector>

class CComponentIO;
class CRawfile;
class CTalloResultsRow;

namespace bemrin {

// Scores every positive peak of the window around `expected` (minutes) against the
// component's target spectrum at its apex, writes the best kNumFindCandidates as the
// result's find candidates of the peak type and returns the index of the best, or -1
// when no candidate has a spectrum.
int SearchBySpectrum(const std::vector<PeakResult>& peaks, const CComponentIO& settings, double expected,
                     const CRawfile& raw, CTalloResultsRow* result, int type);

}  // namespace bemrin
