#pragma once
// The chromatogram display of a display set: one trace of a raw file (trace record,
// detector, smoothing), its peak labels, its markers and the peaks handed to it.

#include "suite/dorvex/ChroTrace.h"
#include "suite/dorvex/Peak.h"
#include "suite/grolix/Display.h"
#include "suite/grolix/DisplayOptions.h"
#include "suite/grolix/Markers.h"
#include "suite/grolix/TraceData.h"

#include <QString>

#include <memory>
#include <vector>

class CDataObj;
namespace mvraw { struct RawData; }

// A data point of a trace.
struct CdataPoint {
    double intensity = 0.0;
    double time = 0.0;
};

// The trace a display shows, as its points.
class CpeaksTrace {
public:
    explicit CpeaksTrace(std::shared_ptr<const grolix::CTraceData> data = {}) : m_data(std::move(data)) {}
    const grolix::CTraceData* Data() const { return m_data.get(); }
    int NumPoints() const { return m_data ? int(m_data->t.size()) : 0; }
    // The trace's point nearest a time; null when the time lies outside the trace (more
    // than half a point spacing beyond its ends) or the trace is empty. The point stays
    // valid until the next call.
    const CdataPoint* FindPeak(double time);

private:
    std::shared_ptr<const grolix::CTraceData> m_data;
    CdataPoint m_found;
};

// Peak purity settings handed with a peak (kept, not drawn).
struct PeakPurityInfo {
    int enabled = 0;
    int a = 0;
    int b = 0;
    double value = 0.0;
    double waveLow = 0.0;
    double waveHigh = 0.0;
    bool operator==(const PeakPurityInfo&) const = default;
};

// The library's own options: time labels with two decimals, black traces on white.
ChroDisplayOptions DefaultChroDisplayOptions();

// The chromatogram's data: peaks handed to the plot, purity, mass figures, markers.
class CchroData {
public:
    explicit CchroData(CmarkerList& markers) : m_markers(markers) {}

    // A peak drawn as handed (manual); the plot owns it.
    void AddPeak(CPeak* peak);
    // A peak found by detection; the plot owns it.
    void AddAutoPeak(CPeak* peak);
    void ManualPeakPurity(const CPeak& peak);
    void AutomaticPeakPurity(const CPeak& peak);
    void SetPeakPurityInfo(const PeakPurityInfo& info) { m_purity = info; }
    const PeakPurityInfo& GetPeakPurityInfo() const { return m_purity; }
    // The peaks handed over (and whether each was manual); cleared with the actions.
    int NumPeaks() const { return int(m_peaks.size()); }
    const CPeak& Peak(int i) const { return *m_peaks[size_t(i)].peak; }
    bool IsManualPeak(int i) const { return m_peaks[size_t(i)].manual; }
    int NumPurityPeaks() const { return int(m_purityPeaks.size()); }
    void ClearPeaks();

    void SetMassTolerance(double tol, int unit) { m_dTolerance = tol; m_nToleranceUnit = unit; }
    double MassTolerance() const { return m_dTolerance; }
    int ToleranceUnit() const { return m_nToleranceUnit; }
    void SetMassPrecision(int decimals) { m_nMassPrecision = decimals; }
    int MassPrecision() const { return m_nMassPrecision; }
    void SetFlag(int f) { m_nFlag = f; }
    int Flag() const { return m_nFlag; }

    CmarkerList& Markers() { return m_markers; }

private:
    struct Held {
        std::unique_ptr<CPeak> peak;
        bool manual = false;
    };
    CmarkerList& m_markers;
    std::vector<Held> m_peaks;
    std::vector<CPeak> m_purityPeaks;
    PeakPurityInfo m_purity;
    double m_dTolerance = 0.0;
    int m_nToleranceUnit = 0;
    int m_nMassPrecision = 2;
    int m_nFlag = 0;
};

class CchroDisplay : public Cdisplay {
public:
    CchroDisplay();
    ~CchroDisplay() override;

    int DisplayType() const override { return 1; }

    // The data (raw file and detector) the display reads; not owned.
    void SetDataObj(const CDataObj* data);
    const CDataObj* DataObj() const { return m_pData; }

    // The trace to draw (only trace 0 is drawn) and its detector (-1: the data's).
    void SetChroTraceParms(const CChroTrace& trace, int traceIndex, int detector);
    const CChroTrace& ChroTrace() const { return m_trace; }
    int Detector() const { return m_nDetector; }
    // Draws the trace of one mass range (lo..hi) of the current trace's filter.
    void SetMassRange(double lo, double hi);
    // Smoothing: type 0 off, 1 moving average of the given points.
    void SetSmoothingUsage(int type) { m_nSmoothing = type; }
    int GetSmoothingUsage() const { return m_nSmoothing; }
    void SetNumSmoothingPoints(int n) { m_nSmoothingPoints = n; }
    int GetNumSmoothingPoints() const { return m_nSmoothingPoints; }

    // Peak labels: the engine's detector of that algorithm (0..3); -1 draws none.
    void SetPeakDetectionAlgorithmAllTraces(int algorithm) { m_nAlgorithm = algorithm; }
    void SetPeakDetectionAlgorithmThisTrace(int trace, int algorithm);
    int PeakDetectionAlgorithm() const { return m_nAlgorithm; }

    // The request the trace record names, with the data's tolerance.
    CRawTraceRequest Request() const;
    // Reads the trace (from the trace cache) when the request changed.
    void ReadDataSetupDraw();
    // The drawn trace (read on first use).
    std::shared_ptr<const grolix::CTraceData> Trace() const;
    // Labels of the drawn trace, above the label threshold.
    const std::vector<grolix::CPeakLabel>& Labels() const;
    CpeaksTrace* GetTrace(int index);

    // Clears the actions: the peaks handed to the data.
    void ActionsClearAll(int) { m_data.ClearPeaks(); }
    CchroData& Data() { return m_data; }
    const CchroData& Data() const { return m_data; }
    CmarkerList& Markers() { return m_markers; }
    const CmarkerList& Markers() const { return m_markers; }

    void SetPurityFlag(int f) { m_nPurityFlag = f; }
    int PurityFlag() const { return m_nPurityFlag; }
    void SetFlags(int a, int b) { m_nFlag1 = a; m_nFlag2 = b; }

    // Time limits: the run's start and end (the trace's ends without a run header).
    void GetXLimits(double& lo, double& hi) const override;
    void GetTimeLimits(double& lo, double& hi) const { GetXLimits(lo, hi); }
    void GetTimeRange(double& lo, double& hi) const { GetXRange(lo, hi); }
    bool SetTimeRange(double lo, double hi) { return SetXRange(lo, hi); }

    // The options the display draws with (normalization: the display's mode).
    ChroDisplayOptions& Look() { return m_look; }
    const ChroDisplayOptions& Look() const { return m_look; }
    void GetDisplayOptions(ChroDisplayOptions& out) const;
    void SetDisplayOptions(const ChroDisplayOptions& in);

protected:
    bool DataExtremes(double& minY, double& maxY) const override;
    bool MaximumIn(double x0, double x1, double& maxY) const override;
    double MinXWidth() const override;

private:
    const CDataObj* m_pData = nullptr;
    CChroTrace m_trace;
    int m_nDetector = -1;
    int m_nSmoothing = 0;
    int m_nSmoothingPoints = 0;
    int m_nAlgorithm = -1;
    int m_nPurityFlag = 0;
    int m_nFlag1 = 0, m_nFlag2 = 0;
    CmarkerList m_markers;
    CchroData m_data;
    ChroDisplayOptions m_look = DefaultChroDisplayOptions();
    mutable std::shared_ptr<const grolix::CTraceData> m_pTrace;
    mutable bool m_bTraceDirty = true;
    // What the drawn trace was read with.
    mutable std::weak_ptr<const mvraw::RawData> m_traceSource;
    mutable bool m_bTraceHadSource = false;
    mutable double m_dTraceTolerance = 0.0;
    mutable int m_nTraceToleranceUnit = 0;
    mutable std::vector<grolix::CPeakLabel> m_labels;
    mutable const grolix::CTraceData* m_pLabelTrace = nullptr;
    mutable int m_nLabelAlgorithm = -2;
    mutable double m_dLabelThreshold = -1.0;
    std::unique_ptr<CpeaksTrace> m_pPeaksTrace;
};
