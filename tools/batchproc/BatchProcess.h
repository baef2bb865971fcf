#pragma once
// Batch processing for the tools that make batches (demobatch, makebatch): every sample
// of a sequence is processed with a processing method by the engine, the way the
// document processes a bracket (detection of every component in every sample, the
// internal standards calibrated first, then every target, then the amounts and %RSDs of
// every row), and the findings are written as one result file (.RST) per sample, in
// the sample's folder, named after its raw file.
//
// Each bracket is processed on a pool of workers: every sample detected (the samples in
// parallel, each raw file read once and its decoded data let go once the sample is
// done), then the curves, then each sample's result file written atomically as soon as
// its amounts are known. Only the peaks stay in memory, not the traces. The files do
// not depend on the number of workers.
//
// A sample that belongs to two brackets (the standards between them) is detected once
// per bracket on the same raw data; its result file holds what the first bracket found.

#include <QString>
#include <QStringList>

#include <vector>
#include <atomic>
#include <functional>

class CProcMethod;
class CSequence;

namespace batchproc {

// What one component gave in one sample (times in minutes, as the peak record holds them).
struct ComponentResult {
    QString sample;      // the sample's name
    QString component;
    bool found = false;  // a peak that passed every threshold
    double rt = 0, start = 0, end = 0;
    double area = 0, height = 0, signalToNoise = 0;
};

struct Outcome {
    bool ok = false;
    QString error;        // why nothing (or not everything) was written
    QStringList files;    // result files written, in sequence order
    int samplesWithoutData = 0;  // rows whose raw data could not be read
    // One entry per sample and component, in sequence and method order (a component
    // without a peak too).
    std::vector<ComponentResult> results;
    bool cancelled = false;      // stopped by Options::cancel; `files` were written whole
};

struct Options {
    // The raw file's time stored in each result file is its acquisition time instead
    // of the file's own time (a batch that must be the same byte for byte from run to
    // run sets it).
    bool fileTimeFromAcquisition = false;
    // Workers; 0: one per core of the machine.
    int threads = 0;
    // Once set, no further sample is started; the result files written so far stay.
    const std::atomic<bool>* cancel = nullptr;
    // Samples done (detected, over all brackets) of the total; called from the worker
    // threads, one call at a time.
    std::function<void(int done, int total)> progress;
    // Result files written of those the run writes (one a sequence row with a raw file),
    // once each bracket is calibrated; called from the worker threads, one call at a time.
    std::function<void(int written, int total)> writing;
};

// Processes every row of the sequence and writes its result file. A row whose raw data
// cannot be read stops the run with the file named in the error.
Outcome ProcessBatch(const CProcMethod& method, const CSequence& sequence, const Options& options = {});

// The result-file path of a row: its folder, "/", its raw file name, ".RST".
QString ResultPathOfRow(const QString& folder, const QString& rawName);

}  // namespace batchproc
