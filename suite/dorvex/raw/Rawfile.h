#pragma once
// Raw data file (mzML 1.1, plain or gzip-wrapped, indexed or not), read only.
//
// Opening decodes every spectrum and chromatogram once into a compact in-memory
// layout (m/z or wavelength as sorted double, intensity as float) that is shared
// read-only through a process-wide cache, so several CRawfile objects on one file
// (the document's, a view's, the engine's) cost one decode. Every const member is
// safe to call from several threads at once.
//
// Units: times are minutes everywhere. Scans are numbered from 1 per detector type
// (the MS scans 1..N and the PDA scans 1..M of one file are counted separately).
// Stored chromatograms are numbered from 0 in file order.
//
// Output goes into caller-provided vectors: they are resized (not shrunk in
// capacity), so reusing them makes repeated extraction allocation-free.
// Trace outputs are times (double, minutes) and intensities (double).
// Spectrum outputs are m/z or wavelength (double, ascending) and intensity (float or
// double, by overload).

#include "suite/dorvex/raw/Filter.h"
#include "suite/dorvex/raw/RawfileInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace mvraw {
struct RawData;   // one decoded file (RawData.h)
}

// One m/z (MS) or wavelength (PDA, nm) range. low == high names one value, widened
// by the request's tolerance for MS traces.
struct CRawRange {
    double low = 0.0;
    double high = 0.0;
};

// One trace of a trace request.
//   MS  (detector 0): 0 sum over the ranges, 1 total signal (no ranges), 2 base peak
//                     (largest intensity in the ranges; whole scan without ranges),
//                     3 is treated as 0.
//   PDA (detector 3): 21 mean absorbance over the wavelength ranges (points inside
//                     any range), 22 total absorbance summed over the scan (no
//                     ranges), 23 largest absorbance in the ranges.
//   analog 11-14, channel 31-34, A/D 41-44: the 1st-4th stored chromatogram of that
//                     detector type (ranges unused).
struct CRawTraceSpec {
    int traceType = 1;
    std::vector<CRawRange> ranges;
};

struct CRawTraceRequest {
    int detector = 0;          // 0 MS, 1 analog, 2 A/D card, 3 PDA, 4 channel
    CRawTraceSpec trace;
    int traceOperator = 0;     // 0 none, 1 trace - trace2, 2 trace + trace2 (point by point)
    CRawTraceSpec trace2;      // used when traceOperator is 1 or 2
    CFilter filter;            // scans selected (MS and PDA); empty = every scan
    double tolerance = 0.0;    // MS ranges are widened by this on each side
    int toleranceUnit = 0;     // 0 milli mass units, 1 ppm of the range bound
    double timeStart = 0.0;    // minutes; timeEnd <= timeStart = the whole run
    double timeEnd = 0.0;
};

struct CRawRunHeader {
    double startTime = 0.0;    // minutes
    double endTime = 0.0;
    int firstScan = 0;         // 1 when the detector has scans, else 0
    int lastScan = 0;
    double lowMass = 0.0;      // scan limits (m/z or nm)
    double highMass = 0.0;
    int massPrecision = 2;     // decimals of the scan filters
    QString text1;             // instrument model (or the file name)
    QString text2;             // run id
};

struct CRawScanInfo {
    int scan = 0;              // 1-based within its detector
    int detector = 0;
    double time = 0.0;         // minutes
    int msLevel = 0;           // 0 for PDA
    CFilter filter;
    double lowMass = 0.0;      // scan window limits (from the file, else the data range)
    double highMass = 0.0;
    double totalSignal = 0.0;  // sum of the intensities
    double basePeakMz = 0.0;
    double basePeakIntensity = 0.0;
    double precursorMz = 0.0;  // 0 for MS1 and PDA
    int numPoints = 0;
    QString nativeId;
};

struct CRawChromatogramInfo {
    QString id;
    int kind = 0;              // kChro* below
    int detector = 0;
    double precursorMz = 0.0;  // SRM / SIM chromatograms, else 0
    double productMz = 0.0;
    int numPoints = 0;
    CFilter filter;            // for SRM chromatograms: "MS2 +/- SRM <precursor> [<product>-<product>]"
};

class CRawfile {
public:
    // Detector types.
    static constexpr int kDetectorMS = 0, kDetectorAnalog = 1, kDetectorA2D = 2,
                         kDetectorPDA = 3, kDetectorChannel = 4;
    // Stored chromatogram kinds.
    static constexpr int kChroOther = 0, kChroTIC = 1, kChroBasePeak = 2, kChroSRM = 3,
                         kChroSIM = 4, kChroAbsorption = 5, kChroEmission = 6,
                         kChroPressure = 7, kChroFlow = 8;
    // Error codes (GetErrorCode).
    static constexpr int kOk = 0, kErrNotFound = 1, kErrUnreadable = 2, kErrBadFormat = 3,
                         kErrUnsupported = 4;
    // Spectrum-at-time modes.
    static constexpr int kNearestScan = 0, kFirstScanAtOrAfter = 1;

    // Opens `path` read only. The path may lack its extension or carry ".raw" for a
    // file stored as .mzML: see ResolvePath. mode is 0.
    explicit CRawfile(const QString& path, int mode = 0);
    ~CRawfile();
    CRawfile(const CRawfile&) = delete;
    CRawfile& operator=(const CRawfile&) = delete;

    int IsError() const { return m_errorCode != kOk ? 1 : 0; }
    int GetErrorCode() const { return m_errorCode; }
    QString GetErrorMessage() const { return m_errorMessage; }
    QString FileName() const { return m_fileName; }   // resolved path, or the path given
    void Close();                                     // releases the data; IsError stays

    // Same file on disk (canonical path, size and modification time).
    bool IsSameFile(const CRawfile& other) const;

    // 8 for a file that was read and holds spectra or chromatograms; 0 otherwise.
    quint16 HeaderValue() const { return static_cast<quint16>(m_info.headerValue); }

    const CRawfileInfo& Info() const { return m_info; }
    QDateTime AcquisitionDate() const { return m_info.acquisitionDate; }   // UTC, may be invalid
    bool HasSampleInfo() const { return m_info.HasSampleInfo(); }
    QString SampleName() const { return m_info.sampleName; }
    QString SampleComment() const { return m_info.sampleComment; }
    QString SampleText1() const { return m_info.sampleName; }
    QString SampleText2() const { return m_info.sampleComment.left(4095); }

    bool HasDetector(int detectorType) const { return m_info.HasDetector(detectorType); }
    // Run header of a detector (MS by default). Run start and end span all data.
    CRawRunHeader GetRunHeader(int detector = kDetectorMS) const;

    // The distinct scan filters of the MS scans (and of the SRM chromatograms), in
    // order of first appearance. Arguments are a scan range; (-1, -1) = all scans.
    QList<CFilter> GetFilters(int firstScan = -1, int lastScan = -1) const;

    // Scans ------------------------------------------------------------------------
    int NumScans(int detector = kDetectorMS) const;
    int FirstScan(int detector = kDetectorMS) const { return NumScans(detector) > 0 ? 1 : 0; }
    int LastScan(int detector = kDetectorMS) const { return NumScans(detector); }
    bool GetScanInfo(int scan, CRawScanInfo& info, int detector = kDetectorMS) const;
    bool GetMassLimits(int scan, double& low, double& high, int detector = kDetectorMS) const;
    // Scan at a time among the scans the filter selects: kNearestScan or
    // kFirstScanAtOrAfter. 0 when no scan qualifies.
    int ScanAtTime(double minutes, const CFilter& filter, int mode = kNearestScan,
                   int detector = kDetectorMS) const;
    bool GetSpectrum(int scan, std::vector<double>& mz, std::vector<float>& intensity,
                     int detector = kDetectorMS) const;
    bool GetSpectrum(int scan, std::vector<double>& mz, std::vector<double>& intensity,
                     int detector = kDetectorMS) const;
    // ScanAtTime + GetSpectrum; *scanOut (when given) receives the scan number (0 = none).
    bool GetSpectrumAtTime(double minutes, const CFilter& filter, int mode,
                           std::vector<double>& mz, std::vector<float>& intensity,
                           int* scanOut = nullptr, int detector = kDetectorMS) const;

    // Traces -----------------------------------------------------------------------
    // Builds the trace; false (outputs emptied, error text in *error) for an unknown
    // trace type or a detector without data. A filter that selects no scans gives an
    // empty trace and true. An SRM request (its filter names a precursor: "SRM 259.003",
    // "MS2 - SRM 445.12") reads the one channel whose precursor and product lie nearest
    // its own, each within the tolerance (SrmChannel.h): from the MS scans of that
    // precursor, else, when the file has no such scans, from the stored chromatogram of
    // each product range (without ranges: every transition of that precursor, summed).
    // No channel within the tolerance: an empty trace. Other MS requests on stored
    // chromatograms sum the chromatograms whose filter matches and whose mass lies in
    // the ranges.
    bool GetTrace(const CRawTraceRequest& request, std::vector<double>& times,
                  std::vector<double>& intensities, QString* error = nullptr) const;
    // The trace point nearest `minutes`; false when the trace is empty.
    bool GetPointAtTime(const CRawTraceRequest& request, double minutes, double& time,
                        double& intensity) const;

    // Stored chromatograms -----------------------------------------------------------
    int NumChromatograms() const;
    bool GetChromatogramInfo(int index, CRawChromatogramInfo& info) const;
    bool GetChromatogram(int index, std::vector<double>& times,
                         std::vector<double>& intensities) const;

    // Decoded bytes held for this file (arrays only).
    qint64 DecodedBytes() const;
    std::shared_ptr<const mvraw::RawData> Data() const { return m_data; }

    // Finds the file for a raw file name: the path itself when it names an existing
    // file; otherwise, with any of the extensions .raw, .mzML, .raw.gz, .mzML.gz (any
    // case) or none removed, the file in that folder whose name is the base name plus
    // one of those extensions compared case-insensitively (.mzML, .mzML.gz, .raw,
    // .raw.gz preferred in that order). Backslashes count as '/'. Empty when none.
    // The usual spellings are tried directly; only a name in another case reads the
    // folder's listing, which is kept while the folder is unchanged.
    static QString ResolvePath(const QString& path);

    // Whether the raw file of a path (see ResolvePath) can be read whole, told cheaply
    // where the file shows it: a plain file whose end lacks the end tag of its root is
    // read, and false comes with the reader's error text. A file that is not found, a
    // gzip file and a plain file that ends as it should give true (their damage, if any,
    // shows when they are opened).
    static bool EndsWhole(const QString& path, QString* error = nullptr);

    // Process-wide cache of decoded files (keyed by canonical path, size and mtime).
    static void SetCacheLimit(qint64 bytes);   // default 4 GiB; files in use are kept
    static qint64 CacheLimit();
    static qint64 CacheBytes();
    static void ClearCache();                  // drops entries no CRawfile holds
    // Drops the decoded data of one file (a path as CRawfile takes it) when no CRawfile
    // holds it: a batch that reads each file once keeps nothing behind.
    static void ReleaseCached(const QString& path);

private:
    QString m_fileName;
    int m_errorCode = kOk;
    QString m_errorMessage;
    CRawfileInfo m_info;
    std::shared_ptr<const mvraw::RawData> m_data;
};
