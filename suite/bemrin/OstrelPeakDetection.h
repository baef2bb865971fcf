#pragma once
// Peak detection on the data library's records: each sample's raw data is opened from its
// sequence row (folder + raw file name) through CRawfile and its decoded-file cache, the
// component's trace is extracted, peaks are detected with the settings in effect, one
// peak is selected in the retention-time window and written into the result row.
//
// Robustness: a missing file, row, component or an empty trace never throws or crashes;
// the result row is left consistent (peak status "not found", no valid peak, no amount)
// and the int results / GetErrorFilename tell what failed.
//
// Manual rows (peak type 2) keep their peak through every automatic detection.

#include "suite/bemrin/PeakCore.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CChroTrace;
class CComponentIO;
struct CRawTraceRequest;
class COptions;
class CPeak;
class CRawfile;
class CSeqRow;
class CTalloComponent;
class CTalloFile;
class CTalloResultsRow;

namespace bemrin {

// Trace of a component in one sample, as the detection reads it.
// Either owns its points (t, y) or, when a provider holds decoded traces of its own,
// views them without a copy (SetView).
struct TraceBuffer {
    std::vector<double> t, y;
    const double* T() const { return vt ? vt : t.data(); }
    const double* Y() const { return vy ? vy : y.data(); }
    int N() const { return vt ? int(vn) : int(t.size()); }
    void SetView(const double* times, const double* values, size_t n)
    {
        vt = times;
        vy = values;
        vn = n;
    }
    void Clear()
    {
        t.clear();
        y.clear();
        vt = vy = nullptr;
        vn = 0;
    }

private:
    const double* vt = nullptr;
    const double* vy = nullptr;
    size_t vn = 0;
};

// Supplies the trace of a component for a sample row (row may be null for the raw file
// set with SetRawfile). Returns false when there is no data; *error names the failure.
using TraceProvider = std::function<bool(const CSeqRow* row, const CComponentIO& settings,
                                         TraceBuffer& out, QString* error)>;

// What a caller of the batch roads (DetectSamples, ProcessWholeBatch) controls while
// they run.
struct BatchControl {
    // Once set, no further sample is started; the samples under way finish, nothing is
    // calibrated and the road answers 0 with WasCancelled() true.
    const std::atomic<bool>* cancel = nullptr;
    // Called after each sample's detection, from the worker thread that detected it, with
    // the sample's raw file while it is still open (null when it has none or a trace
    // provider serves the data). Must be callable from several threads at once.
    std::function<void(const CSeqRow& row, const CRawfile* raw)> sampleDetected;
    // Each sample's decoded raw data leaves the shared cache once the sample is detected
    // (a batch reads every file once; keeping them all would hold gigabytes).
    bool releaseRawData = false;
};

// Converts a component's settings (and the bracket's options) into detector settings.
DetectSettings ToDetectSettings(const CComponentIO& settings, const COptions* options);

// Builds the raw-data trace request of a component (trace type, ranges with the
// component's mass tolerance, second trace with the operator, scan filter).
bool ExtractTrace(const CRawfile& raw, const CComponentIO& settings, TraceBuffer& out,
                  QString* error);
bool ExtractMassTrace(const CRawfile& raw, const CComponentIO& settings, double mass,
                      TraceBuffer& out, QString* error);
// The same for a plot's trace record: the request a trace record names (its operator 1 or
// 2 adds the second trace, as a component's does) and its extraction.
CRawTraceRequest TraceRequestOf(const CChroTrace& trace, int detector, double tolerance,
                                int toleranceUnit);
bool ExtractTrace(const CRawfile& raw, const CRawTraceRequest& request, TraceBuffer& out,
                  QString* error);

// The raw file path of a sequence row: folder, separator, raw file name (resolved by
// CRawfile::ResolvePath against the extensions it knows).
QString RawPathOfRow(const CSeqRow& row);

// Fills a peak record from a detection result (the three points, flags with the edge
// types and the detection method, area, response by the response setting, S/N, shape
// figures). The valid flag is set.
void FillPeakRecord(const PeakResult& p, const CComponentIO& settings, int detectionMethod,
                    bool usedNoiseRegion, CPeak& out);

// Peak selection in the retention-time window around `expectedRT` (minutes) with the
// settings' selection method, minimum S/N and thresholds. Returns the index into peaks
// or -1; *belowThreshold is set when the best candidate failed a threshold (its index
// is then returned and *thresholdBits names the failed thresholds).
int SelectPeak(const std::vector<PeakResult>& peaks, const CComponentIO& settings, double expectedRT,
               bool* belowThreshold = nullptr, unsigned* thresholdBits = nullptr);

// The components of a bracket in the order a sample's detection takes them: the file's
// order, except that a component that adjusts its expected time by a retention-time
// reference comes after that reference (and after the reference's own reference), so
// that it is looked for where the reference was found in the same sample.
std::vector<CTalloComponent*> DetectionOrder(const CTalloFile& file);

}  // namespace bemrin

class COstrelPeakDetection {
public:
    COstrelPeakDetection();
    ~COstrelPeakDetection();
    COstrelPeakDetection(const COstrelPeakDetection&) = delete;
    COstrelPeakDetection& operator=(const COstrelPeakDetection&) = delete;

    // The bracket in use; required before any detection.
    void SetTallofile(CTalloFile* file) { m_pFile = file; }
    CTalloFile* GetTallofile() const { return m_pFile; }
    // A raw file for ManualIntegrate and DetectSingleComponent (not owned; may be null).
    void SetRawfile(CRawfile* raw) { m_pRawfile = raw; }

    // Completes a manual peak in place from its two edges (retention times and bases):
    // apex, heights, area, S/N and response, with the settings' trace (heights on the
    // trace smoothed as the settings smooth it, the area on the signal). Without a raw
    // file (or without data) the peak keeps its edges, its apex is put midway on the
    // drawn baseline, its area is 0 and the result is 0. 1 on success.
    int ManualIntegrate(CPeak* peak, CComponentIO* settings, int flags = 0);

    // Detects one component in one sample and writes the row's peak for its peak type
    // with the settings in effect. followerOnly (last argument 0) marks a detection of a
    // follower of a retention-time reference; redetect (1) a plain re-detection: both
    // detect the same way. 1 on success, 0 on failure (see GetErrorFilename).
    int DetectThisComponentThisSample(CTalloComponent* component, CSeqRow* row, int previousMode,
                                      int mode, int reserved, int redetect);
    // Every sample of the component; sampleSet 0 = every row, 1 = blanks and unknowns only.
    // Manual rows are left untouched. Returns the number of failed samples' complement:
    // 1 when every sample was processed, 0 when at least one failed.
    int DetectThisComponentAllSamples(CTalloComponent* component, int sampleSet, int mode,
                                      int reserved);
    // Every component of one sample. keepRows: when 0, a component without a result row
    // for the sample gets one (a new sample); quantitate: amounts of the sample after
    // detection; calibrate: every component recalibrated afterwards (amounts of every row
    // and %RSD; a new standard joins its curve). 1 on success; 0 when
    // the raw data could not be read (GetErrorFilename names the file) or the row is
    // unusable (GetErrorFilename empty).
    int DetectAllComponentsThisSample(CSeqRow* row, int previousMode, int mode, int quantitate,
                                      int calibrate, int keepRows);
    // The whole batch: every component detected in every sample, the samples in parallel
    // on `threads` workers (0: one per core of the machine); then every curve fitted,
    // internal standards first, which writes the amounts of every row, and the %RSDs.
    // Qualifier ion targets taken from the standards are judged once every sample is
    // detected. Manual rows keep their peaks; rows are not created. The results do not
    // depend on the number of threads (a trace provider must then be callable from
    // several threads at once). 1 on success; 0 when some sample's raw data could not be
    // read (GetErrorFilename names the first such row's file in sequence order).
    int ProcessWholeBatch(int mode, int threads = 0);
    // The detection step of ProcessWholeBatch alone, on the given samples (null: every
    // sample of the bracket) and the given component (null: every component): the
    // samples in parallel, then the qualifier ions judged. Nothing is calibrated or
    // quantitated. 1 on success; 0 when a sample's raw data could not be read
    // (GetErrorFilename names the first in the given order) or on cancel.
    int DetectSamples(const std::vector<const CSeqRow*>* samples, CTalloComponent* only, int threads = 0);
    void SetBatchControl(bemrin::BatchControl control) { m_batchControl = std::move(control); }
    // The last batch road stopped on its control's cancel.
    bool WasCancelled() const { return m_cancelled; }
    // A new result row of the component for the sample, as a new sample gets it: its
    // identity, level and specified amount from the row, no peak.
    static CTalloResultsRow* NewResultRow(CTalloComponent* component, const CSeqRow& row);
    // The raw file of the last failure; empty when the last failure had no file.
    QString GetErrorFilename() const { return m_strErrorFile; }

    // Detection with the given settings in the raw file set with SetRawfile. A new peak
    // (the caller deletes it) or nullptr when nothing was found or there is no data.
    CPeak* DetectSingleComponent(CComponentIO* settings);

    // Fills the initial-value events of the working settings' event list from the noise
    // and the peak shapes of the component's trace in the row's sample (or the raw file
    // set with SetRawfile when the row is null).
    void AutoDetectPestraInitialValuesCurrentComponent(CComponentIO* working, CTalloComponent* component,
                                                       CSeqRow* row);

    // The time the settings' peak is looked for at in a sample: the expected time, moved
    // in proportion to the observed apex of the retention-time reference in that sample
    // where the settings adjust by one (and that reference was found there).
    double ExpectedRTFor(const CComponentIO& settings, const CSeqRow* row) const;

    // Replaces the raw-data access (benchmarks and tests that hold decoded traces).
    void SetTraceProvider(bemrin::TraceProvider provider) { m_provider = std::move(provider); }

    // Figures of the last detection (for tools and tests).
    const std::vector<bemrin::PeakResult>& LastPeaks() const { return m_detector.Peaks(); }

private:
    bool GetTrace(const CSeqRow* row, const CComponentIO& settings, bemrin::TraceBuffer& out,
                  QString* error);
    // Detects the component in the sample and writes the row; false when the sample's
    // data could not be read.
    bool DetectInto(CTalloComponent* component, const CSeqRow* row, CTalloResultsRow* result,
                    bool keepManual);
    void MarkNotFound(CTalloResultsRow* result, int peakType);
    void DetectQualifiers(const CComponentIO& settings, const CSeqRow* row, CPeak& peak,
                          CTalloResultsRow* result, int peakType, CTalloComponent* component);
    // Components with their result rows by sample row (null where none).
    using BatchRows = std::vector<std::pair<CTalloComponent*, std::vector<CTalloResultsRow*>>>;
    // Detects every component of one sample into its existing result rows; false when
    // the sample's data could not be read.
    bool DetectRow(const CSeqRow* row, const BatchRows& rows);
    // Opens (or keeps) the raw file of a row; null without a file name.
    const CRawfile* RowRaw(const CSeqRow* row);

    CTalloFile* m_pFile = nullptr;
    CRawfile* m_pRawfile = nullptr;
    QString m_strErrorFile;
    bemrin::PeakDetector m_detector;
    bemrin::TraceBuffer m_trace, m_trace2;
    std::vector<double> m_smoothed;  // a manual integration's smoothed signal
    bemrin::TraceProvider m_provider;
    // The raw file of the sample being processed, kept open across its components.
    std::unique_ptr<CRawfile> m_ownRaw;
    QString m_ownRawPath;
    // While the samples of a batch are detected in parallel, qualifier targets are not
    // taken from the standards (their rows are being written); they are judged after.
    bool m_fixedQualifierTargets = false;
    bemrin::BatchControl m_batchControl;
    bool m_cancelled = false;
};
