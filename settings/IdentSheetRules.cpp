/*
 * Turns plain numbers into page lists, trace ranges and control layouts, without keeping any
 * state. PageSet builds on SwapAddedPages, so a new sheet and a swapped one show the same pages in
 * the same order. The two layout functions start from the defaults of their structs and change
 * just what the case calls for.
 */
#include "settings/IdentSheetRules.h"

namespace identsheet {

std::vector<int> SwapAddedPages(int nAlgorithm) {
    switch (nAlgorithm) {
    case kKelvo: return {6, 7, 5};
    case kMirren: return {8, 5};
    default: return {3, 4, 5};
    }
}

std::vector<int> PageSet(int nAlgorithm) {
    // Kelvo gives 1, 2, 6, 7, 5.
    std::vector<int> pages{1, 2};
    for (int n : SwapAddedPages(nAlgorithm))
        pages.push_back(n);
    return pages;
}

int FirstActivePage(int nAlgorithm) {
    return nAlgorithm == kKelvo ? 6 : nAlgorithm == kMirren ? 8 : 3;
}

std::vector<int> SwapRemovalOrder() {
    // Each page SwapAddedPages can return must be listed here, or it would stay in the sheet
    // through a swap.
    return {5, 7, 6, 4, 3, 8};
}

int ActivePageAfterSwap(int nActivePage, int nNewAlgorithm) {
    const bool bKelvo = nNewAlgorithm == kKelvo;
    const bool bMirren = nNewAlgorithm == kMirren;
    switch (nActivePage) {
    case 3:   // Sorvane Integration
    case 6:   // Kelvo Integration
    case 8:   // Mirren Integration
        return bMirren ? 8 : bKelvo ? 6 : 3;
    case 4:   // the advanced pages have their counterpart; Mirren has none
    case 7:
        // From page 4, a change to Kelvo leads to 7, while Mirren falls back to its integration
        // page 8.
        return bMirren ? 8 : bKelvo ? 7 : 4;
    default:  // Identification, Detection and Flags stay
        return nActivePage;
    }
}

TraceBounds TraceBoundsForDevice(int nDeviceType) {
    switch (nDeviceType) {
    // Both bounds are exclusive: this pair admits types 0 to 3.
    case 0: return {-1, 4};
    case 2: return {40, 45};
    case 3: return {20, 24};
    case 4: return {30, 35};
    default: return {10, 15};
    }
}

int DefaultTracePosition(int nDeviceType) {
    return nDeviceType == 0 || nDeviceType == 3 ? 1 : 0;
}

bool OperatorAllowsPlus(int nTraceType) {
    return nTraceType != 1 && nTraceType != 22;
}

TraceLayout LayoutForTraceType(int nTraceType, bool bOperator) {
    TraceLayout l;
    const bool bMs = nTraceType >= 0 && nTraceType <= 3;
    // The mass label for a mass-spectrometer trace, the wavelength label otherwise.
    const auto massOrWave = [&](bool bEnable) {
        l.bMassLabel = bMs;
        l.bWaveLabel = !bMs;
        l.bLabelEnabled = bEnable;
    };
    l.bScanFilter = nTraceType == 0 || nTraceType == 1 || nTraceType == 2;
    switch (nTraceType) {
    case 0: case 21: case 2: case 23:
        if (bOperator) {
            l.bRange1Narrow = true;
            l.bRange2 = true;
            if (nTraceType == 0)
                l.bOneTwo = true;
            else if (nTraceType == 2)
                l.bBpMr = true;
            else
                l.bWave1Two = true;
        } else {
            massOrWave(true);
        }
        l.bRange1Enabled = true;
        break;
    case 1: case 22:
        // Type 22 shows the wavelength label with or without an operator, but label and first
        // range are enabled only with one.
        massOrWave(bOperator);
        l.bRange1Enabled = bOperator;
        break;
    default:
        if (nTraceType >= 45) {
            l.bChanged = false;
            l.bScanFilter = false;
            break;
        }
        massOrWave(false);
        break;
    }
    return l;
}

DetectionLayout LayoutForSelection(bool bSpectrum, int nDeviceType, bool bExclusion, bool bManual) {
    DetectionLayout l;
    if (bSpectrum) {
        l.bSpectrumSearch = true;
        l.bSpectrumButton = !bExclusion && nDeviceType == 0;
        return l;
    }
    // Tested before the exclusion flag and the Manual method, so neither affects the layout of
    // such a detector.
    if (nDeviceType != 0) {
        l.bSpectrumButton = false;
        l.bNonMsNotice = true;
        l.bIonRatioGroupOnly = true;
        return l;
    }
    l.bSpectrumButton = !bExclusion;
    l.bIonRatio = !bExclusion;
    l.bUncheckIonRatio = bExclusion;
    l.bThreeColumnGrid = bManual;
    return l;
}

} // namespace identsheet
