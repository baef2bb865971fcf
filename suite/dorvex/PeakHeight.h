#pragma once
// The height of a peak as a response.

#include "suite/dorvex/Peak.h"

namespace dorvex {

// The apex above the baseline under it. Calibration, quantitation and the loaded results
// all take a peak's height response from here; the stored apex height keeps the baseline
// (the peak information shows it as stored).
inline double ResponseHeight(const CPeak& peak) { return peak.ApexHeight() - peak.ApexBase(); }

}  // namespace dorvex
