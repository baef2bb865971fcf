#pragma once
// Valid mzML files of the shapes whose decoding batches span the end of the spectrum
// list and the start of the chromatogram list: the reader cuts its batches by size
// and by item count, not at list boundaries.
//
//   SpectraThenChromatograms(bytes): 11 spectra, then 28 SRM chromatograms (unique ids
//     and indices, no index list) that together make a file of about `bytes` bytes;
//     from 1.1 MB on the chromatograms hold more text than one batch.
//   ManySmallItems(): 520 small spectra, then 520 small SRM chromatograms: a batch cut
//     by its item count holds the list boundary in a file of about 1 MB.

#include "suite/dorvex/raw/MzmlWriter.h"

namespace mzmlshapes {

constexpr int kShapeSpectra = 11;
constexpr int kShapeChromatograms = 28;

MzmlWriter SpectraThenChromatograms(qint64 bytes);
MzmlWriter ManySmallItems();

}  // namespace mzmlshapes
