#pragma once
// The plotting library's display-option records: how the chromatogram and the spectrum
// plots label their peaks, their style, colours, normalization and axes. The
// application keeps one copy of each for the whole run (and persists them per user);
// the plots copy them in and back after the user changed them.
//
// Plain values only (QtCore), so the headless application object can hold them.
// Colours are COLORREF words: 0x00BBGGRR. A record starts with readable colours (a
// white background, a distinct colour per trace); its other members start at 0.

#include <QString>
#include <QtGlobal>

using COLORREF = quint32;

inline constexpr COLORREF RGB(int r, int g, int b) {
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
inline constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
inline constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
inline constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }

// The start colours: white behind the plot and, for traces 1 to 8, a qualitative
// palette whose colours stay apart for colour-blind readers and on a white ground
// (Okabe-Ito, its yellow replaced by a brown that reads on white).
inline constexpr COLORREF kDefaultBackColor = RGB(255, 255, 255);
inline constexpr COLORREF kDefaultTraceColors[8] = {
    RGB(0, 114, 178),     // blue
    RGB(213, 94, 0),      // vermillion
    RGB(0, 158, 115),     // bluish green
    RGB(204, 121, 167),   // reddish purple
    RGB(230, 159, 0),     // orange
    RGB(86, 180, 233),    // sky blue
    RGB(0, 0, 0),         // black
    RGB(140, 86, 75),     // brown
};

// The chromatogram plot's options.
struct ChroDisplayOptions {
    static constexpr int kTraceColors = 8;

    // Labels
    int m_nLabelTime = 0;
    int m_nLabelScan = 0;
    int m_nLabelName = 0;
    int m_nLabelBase = 0;
    int m_nLabelFlags = 0;
    int m_nLabelOffset = 0;
    int m_nLabelRotate = 0;
    int m_nLabelBoxed = 0;
    double m_dLabelThreshold = 0.0;
    double m_dLabelOffsetDigits = 0.0;
    int m_nLabelArea = 0;
    int m_nLabelHeight = 0;
    int m_nLabelSN = 0;
    // Decimals of retention-time labels (the suite's precision; not persisted).
    int m_nRTLabelDecimals = 0;

    // Style
    int m_nStyle = 0;
    int m_nOverlay = 0;
    int m_nBackdrop = 0;
    double m_dElevation = 0.0;
    double m_dSkew = 0.0;

    // Colors
    COLORREF m_crBack = kDefaultBackColor;
    COLORREF m_crTrace[kTraceColors] = {kDefaultTraceColors[0], kDefaultTraceColors[1], kDefaultTraceColors[2],
                                        kDefaultTraceColors[3], kDefaultTraceColors[4], kDefaultTraceColors[5],
                                        kDefaultTraceColors[6], kDefaultTraceColors[7]};

    // Normalization
    int m_nNormalMode = 0;
    int m_nAutoZero = 0;

    // Axes
    QString m_strXAxisName;
    QString m_strYAxisName;
    int m_nXNamed = 0;
    int m_nYNamed = 0;
    int m_nXOffset = 0;
    int m_nYOffset = 0;
    int m_nSplit = 0;
    int m_nSplits = 0;

    bool operator==(const ChroDisplayOptions&) const = default;
};

// The spectrum plot's options.
struct SpecDisplayOptions {
    // Labels
    int m_nLabelMass = 0;
    int m_nLabelFlags = 0;
    int m_nLabelOffset = 0;
    int m_nLabelRotate = 0;
    int m_nLabelBoxed = 0;
    double m_dLabelThreshold = 0.0;
    double m_dLabelOffsetDigits = 0.0;
    int m_nLabelDecimals = 0;

    // Style
    int m_nStyle = 0;
    int m_nOverlay = 0;
    int m_nBackdrop = 0;
    double m_dElevation = 0.0;
    double m_dSkew = 0.0;

    // Colors: the profile (the sticks) in the first trace colour, the 0 % and 100 %
    // lines grey, regular labels black, saturated peaks in vermillion.
    COLORREF m_crBack = kDefaultBackColor;
    COLORREF m_crProfile = kDefaultTraceColors[0];
    COLORREF m_crZero = RGB(128, 128, 128);
    COLORREF m_crHundred = RGB(128, 128, 128);
    COLORREF m_crRegular = RGB(0, 0, 0);
    COLORREF m_crSaturated = kDefaultTraceColors[1];

    // Normalization
    int m_nNormalMode = 0;
    int m_nScaleAllSame = 0;
    int m_nAutoZero = 0;
    double m_dMinY = 0.0;
    double m_dMaxY = 0.0;

    // Axes
    QString m_strXAxisName;
    QString m_strYAxisName;
    QString m_strZAxisName;
    int m_nXNamed = 0;
    int m_nYNamed = 0;
    int m_nZNamed = 0;
    int m_nXOffset = 0;
    int m_nYOffset = 0;
    int m_nSplit = 0;
    int m_nSplits = 0;

    bool operator==(const SpecDisplayOptions&) const = default;
};
