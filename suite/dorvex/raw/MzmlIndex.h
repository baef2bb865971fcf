#pragma once
// The index of a loaded file: the decoded batches assembled in file order into the
// spectra and chromatograms of RawData, with their scan filters, native ids, the
// scans of each detector in time order and the file's summary; and the warnings where
// the content disagrees with what the file declares.

#include "suite/dorvex/raw/MzmlDecode.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace mvraw::mzml {

// What the scanner found outside the spectra and chromatograms.
struct RunFacts {
    std::string detectorHint;                     // the run's detector user params
    qint64 declaredSpectra = -1, declaredChroms = -1;
    std::vector<qint64> spectrumIndices, chromIndices;   // index attributes in file order
    struct Sample { QString id, name, comment; };
    std::vector<Sample> samples;
    QString sampleRef;                             // the run's sample, when it names one
    bool haveSampleRef = false;
};

// Moves the batches' records and blocks into d (the batches are emptied) and fills the
// summary of the file at `path`; warnings are appended.
void BuildIndex(std::vector<std::unique_ptr<Batch>>& batches, const RunFacts& facts, const QString& path,
                RawData& d, QStringList& warnings);

}  // namespace mvraw::mzml
