#pragma once
// The identification sheet's rules that need no window: which pages an algorithm shows,
// how a change of algorithm swaps them, and which page is active afterwards. Pages are
// named by their numbers 1 to 8 (1 Identification, 2 Detection, 3 Sorvane Integration,
// 4 Sorvane Advanced, 5 Flags, 6 Kelvo Integration, 7 Kelvo Advanced, 8 Mirren
// Integration).

#include <cstddef>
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

// --- the audit of grid rows ---

// One row the history records: an edited row has both indexes, an added row no old index
// (-1), a deleted row no new index (-1).
struct RowChange {
    int nOld = -1;
    int nNew = -1;
    bool operator==(const RowChange&) const = default;
};
// The rows that changed from oldRows to newRows, matched by key(row) (each new row
// matches one old row at most, the first free one): a matched row whose text differs is
// an edit, an old row left unmatched a deletion, a new one an addition. Edits and
// deletions come in the old order, then the additions in the new order.
template <class List, class Key>
std::vector<RowChange> RowChanges(const List& oldRows, const List& newRows, Key key) {
    std::vector<RowChange> changes;
    std::vector<bool> matched(std::size_t(newRows.size()), false);
    for (int i = 0; i < int(oldRows.size()); ++i) {
        int nNew = -1;
        for (int j = 0; j < int(newRows.size()) && nNew < 0; ++j)
            if (!matched[std::size_t(j)] && key(newRows[j]) == key(oldRows[i]))
                nNew = j;
        if (nNew >= 0)
            matched[std::size_t(nNew)] = true;
        if (nNew < 0 || !(newRows[nNew] == oldRows[i]))
            changes.push_back({i, nNew});
    }
    for (int j = 0; j < int(newRows.size()); ++j)
        if (!matched[std::size_t(j)])
            changes.push_back({-1, j});
    return changes;
}

} // namespace identsheet
