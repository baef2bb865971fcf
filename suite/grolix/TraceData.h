#pragma once
// The trace a chromatogram display draws, built exactly as the engine builds the trace it
// detects on: the request is extracted with the engine's trace extraction and smoothed
// with the engine's moving average, so peak marks of the engine lie on the drawn line.
// Built traces are kept in a small process-wide cache by (raw file, request, smoothing).

#include "suite/dorvex/raw/Rawfile.h"

#include <QString>

#include <memory>
#include <vector>

class CDataObj;

namespace grolix {

struct CTraceData {
    std::vector<double> t;   // minutes, ascending
    std::vector<double> y;   // drawn intensities (smoothed when smoothing was asked)
    std::vector<double> raw; // the extracted intensities when smoothed (else empty: y)
    QString error;           // why the raw file gave no trace (empty when it gave one)
    double minY = 0.0, maxY = 0.0;
    int smoothing = 0;       // points used (0 or 1: none)
    bool Empty() const { return t.empty(); }
};

// A label the engine's detector puts on the drawn trace.
struct CPeakLabel {
    double time = 0.0;
    double intensity = 0.0;  // drawn signal at the apex
    double area = 0.0;
    double height = 0.0;
    double sn = 0.0;
};

// The drawn trace of a request. smoothingPoints <= 1 draws the raw trace. Never null;
// a trace the raw file cannot give is empty with the raw file's error text.
std::shared_ptr<const CTraceData> BuildChroTrace(const CDataObj& data, const CRawTraceRequest& request,
                                                 int smoothingPoints);

// Peaks of a drawn trace as the engine's detector of `algorithm` (0..3) finds them with
// the trace's smoothing; -1 (or an empty trace) gives none.
std::vector<CPeakLabel> DetectLabels(const CTraceData& trace, int algorithm);

// Cache figures (for tests and the benchmark).
int TraceCacheBuilds();   // traces extracted since start
void ClearTraceCache();

}  // namespace grolix
