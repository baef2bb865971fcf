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

// The base peak of a peak with its apex at apexRT (minutes): the m/z of the most intense
// ion of the mass spectrum there among the component's masses (the whole spectrum for a
// trace without masses); 0 without a mass spectrum there (another detector, a file of
// chromatograms only). BasePeak.cpp.
double BasePeakMassAt(const CRawfile* raw, const CComponentIO& settings, double apexRT);

}  // namespace bemrin
