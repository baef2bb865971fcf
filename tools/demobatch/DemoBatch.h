#pragma once
// A realistic, deterministic calibration batch for demonstrations and tests: raw files
// (mzML), their result files, a processing method and a sequence of two brackets.
//
// Components: the internal standard "Caffeine-d9" and the targets "Caffeine",
// "Theobromine" and "Paracetamol" (full-scan MS1 with a UV channel). Calibration levels
// "Cal 1" .. "Cal 6" (1 to 500 ng/mL), QC levels "QC Low", "QC Mid", "QC High".
// Sequence Demo.SLD (bracket mode): blank, six standards, three QCs, four unknowns,
// blank, six standards (shared by both brackets), three QCs, four unknowns, blank, six
// standards. Processing method Demo.PMD. One .RST per sample with what the engine finds
// in its raw file when the batch is processed with the method.

#include <QString>
#include <QList>
#include <QStringList>

class CComponentIO;
class CSeqRow;
struct MzmlWriterOptions;

namespace demobatch {

struct Result {
    bool ok = false;
    QString error;
    QStringList files;  // every file written, in order
};

// Writes the batch into `folder` (created when missing).
Result WriteDemoBatch(const QString& folder);

// One row of the batch's sequence, with the amount drawn into its raw file for every
// target (ng/mL; 0 for blanks). The internal standard is drawn at kIstdAmount.
struct DemoSample {
    QString raw;
    int sampleType = 0;
    QString level;
    double amount = 0.0;
};
QList<DemoSample> DemoSamples();
constexpr double kDemoIstdAmount = 50.0;

// What the batches of full-scan MS files we write share (the demo batch, the review
// benchmark's batch):
// a component's settings: one mass range of +-0.5 about mz, Sorvane with the peak
// nearest the expected time, 3-point smoothing, area response, ng/mL; an internal
// standard (kDemoIstdAmount, average RF, the retention-time reference) or a target
// (linear, 1/x) whose internal standard the caller names;
CComponentIO FullScanComponent(const QString& name, bool istd, double mz, double rt, const QString& scanFilter);
// the raw files' noise, baseline and drift, with a seed of the row's own;
void AddRawNoise(MzmlWriterOptions& options, unsigned seed);
// a sequence row whose raw file lies in folder (native separators).
CSeqRow SequenceRow(int row, int sampleType, const QString& level, const QString& raw, const QString& folder,
                    const QString& name);

}  // namespace demobatch
