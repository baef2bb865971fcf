#pragma once
// The identification sheet's rules that need no window: which pages an algorithm shows,
// how a change of algorithm swaps them, and which page is active afterwards. Pages are
// named by their numbers 1 to 8 (1 Identification, 2 Detection, 3 Sorvane Integration,
// 4 Sorvane Advanced, 5 Flags, 6 Kelvo Integration, 7 Kelvo Advanced, 8 Mirren
// Integration).

#include <vector>

namespace identsheet {

// Peak detection algorithms.
enum : int { kSorvane = 0, kKelvo = 1, kMirren = 2, kPlainpeak = 3 };

// The pages of the sheet for an algorithm, in order (any algorithm but Kelvo and Mirren
// shows the Sorvane pages).
std::vector<int> PageSet(int nAlgorithm);
// The page Create makes active.
int FirstActivePage(int nAlgorithm);
// The order in which a swap takes the algorithm's pages out (those in the sheet).
std::vector<int> SwapRemovalOrder();
// The pages a swap puts behind pages 1 and 2.
std::vector<int> SwapAddedPages(int nAlgorithm);
// The page active after a swap to nNewAlgorithm, given the page active before it.
int ActivePageAfterSwap(int nActivePage, int nNewAlgorithm);

// --- the Identification page's traces ---

// The detector's trace types lie strictly between low and high.
struct TraceBounds { int nLow, nHigh; };
TraceBounds TraceBoundsForDevice(int nDeviceType);
// The plot-type list position chosen for a detector: 1 for the mass spectrometer and
// PDA, 0 for the others.
int DefaultTracePosition(int nDeviceType);
// Whole-signal traces (1, 22) combine with "-" only: their operator list has no "+".
bool OperatorAllowsPlus(int nTraceType);

// Which range controls a trace type shows, with or without an operator.
struct TraceLayout {
    bool bChanged = true;         // false for trace types 45 and above (nothing changes)
    bool bMassLabel = false;      // "&Mass (m/z):" 10807 shown
    bool bWaveLabel = false;      // "Wave (n&m):" 10812 shown
    bool bLabelEnabled = false;   // the one of the two shown is enabled
    bool bBpMr = false;           // "&BP:" 10810 and "&MR:" 10805
    bool bOneTwo = false;         // "&1:" 10803 and "&2:" 10804
    bool bWave1Two = false;       // "Wave&1 (nm):" 10814 and "&2:" 10804
    bool bRange1Enabled = false;  // edit 10811
    bool bRange1Narrow = false;   // edit 10811 at the second edit's width
    bool bRange2 = false;         // edit 10806 shown
    bool bScanFilter = false;     // label 10808 and combo 10809 enabled
};
TraceLayout LayoutForTraceType(int nTraceType, bool bOperator);

// --- the Detection page's blocks ---

struct DetectionLayout {
    bool bSpectrumButton = true;  // 10474 shown
    bool bNonMsNotice = false;    // 10107
    bool bSpectrumSearch = false; // grid 10524 and the thresholds
    bool bIonRatio = false;       // the ion ratio block (its group box 10092 at least)
    bool bIonRatioGroupOnly = false;
    bool bThreeColumnGrid = false;  // 10103 (Manual target), else 10104
    bool bUncheckIonRatio = false;  // the exclusion flag forces 10093 off
};
// From the checked selection (Spectrum or not), the detector type, the ion-ratio
// exclusion flag (non-zero) and whether the Manual target method is checked.
DetectionLayout LayoutForSelection(bool bSpectrum, int nDeviceType, bool bExclusion, bool bManual);

} // namespace identsheet
