#pragma once
// Markers drawn over a display: the found peak's baseline with its shaded area, a noise
// region, the spectrum position. A marker list is a plain record; the display set turns
// it into plot items when it draws.

#include <QtGlobal>

#include <vector>

class Csymbol {
public:
    enum SymbolType {
        kNone = 0,
        kFoundPeak = 1,        // found peak, its baseline ends can be dragged
        kBaseline = 4,         // baseline or edge pick
        kFoundPeakFixed = 3,   // found peak, drawn only
        kNoiseRegion = 8,      // manual noise region
        kRegionPick = 9,       // region pick
        kSpectrumPosition = 10 // spectrum position
    };
};

// One marker. For a found peak (1, 3): the baseline runs from (x1, y1) to (x2, y2) and
// the area up to the signal is shaded (sig1, sig2 are the signal at the two ends; the
// signal between them is taken from the trace when there is one). For a noise region
// (8): the band x1..x2 between the noise levels y1 and y2. For the spectrum position
// (10): a line at x1. Colours are colour words (red in the low byte).
struct CMarker {
    int style = 0;
    int reserved = 0;
    double y1 = 0.0, y2 = 0.0;
    double x1 = 0.0, x2 = 0.0;
    int a = 0, b = 0, c = 0;
    quint32 lineColor = 0;
    quint32 fillColor = 0;
    int symbol = Csymbol::kNone;
    int visible = 1;
    double sig1 = 0.0, sig2 = 0.0;
    int fillDirection = 0;  // 0 shades towards the signal, 1 below the baseline

    bool operator==(const CMarker&) const = default;
};

class CmarkerList {
public:
    // Appends one marker; the arguments in the order the plot set-up hands them.
    void Add(int style, int reserved, double y1, double y2, double x1, double x2, int a, int b, int c,
             quint32 lineColor, quint32 fillColor, int symbol, int visible, double sig1, double sig2,
             int fillDirection);
    void Add(const CMarker& m);
    // Appends every marker of another list.
    void Add(const CmarkerList& other);
    // Removes every marker of a symbol type; answers how many went.
    int Remove(int symbol);
    void RemoveAll();

    int GetCount() const { return int(m_markers.size()); }
    int Count(int symbol) const;
    const CMarker& At(int i) const { return m_markers[size_t(i)]; }
    const std::vector<CMarker>& Markers() const { return m_markers; }
    // Changes with every edit (the display set rebuilds its items when it moved).
    quint64 Revision() const { return m_revision; }

private:
    std::vector<CMarker> m_markers;
    quint64 m_revision = 0;
};
