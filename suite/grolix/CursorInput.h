#pragma once
// Mouse input over the plots: the plot regions under window points and the conversion
// between window points and data values, the rubber band of a gesture, the crosshair.
//
// Window points are in the coordinates of the host widget (the view the plots sit in;
// the plot's own widget when no host is set). A region is the plot area (axis rect) of
// one display set; values convert exactly as the plot draws them.
//
// Input types of a conversion: 0 scan number, 1 retention time (minutes), 2 mass (m/z
// or wavelength), 3 intensity, 4 none, 5 intensity in percent of the full scale.

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <vector>

class CcursorInput;
class CrawDisplaySet;
class CpeaksTrace;

// A plot area that mouse input works on: a display set, or a graph of its own (the
// calibration curve). Points are in host coordinates.
class CplotArea {
public:
    virtual ~CplotArea() = default;
    // The region kind: 0 spectrum, 1 chromatogram, 2 calibration graph.
    virtual int RegionKind() const = 0;
    virtual QRectF PlotArea() const = 0;
    virtual double XToValue(double x) const = 0;
    virtual double YToValue(double y) const = 0;
    virtual double ValueToX(double v) const = 0;
    virtual double ValueToY(double v) const = 0;
    virtual int XInputType() const = 0;
    // What 100 % of the Y axis is in data units (0: the axis has no percent scale).
    virtual double PercentSpan() const { return 0.0; }
    virtual void ShowBand(int style, const QPointF& p1, const QPointF& p2) = 0;
    virtual void HideBand() = 0;
    virtual void ShowCrossHair(const QPointF& p, int size) = 0;
    virtual void HideCrossHair() = 0;
    // The bound cursor input is going away (the area may outlive it).
    virtual void ForgetCursorInput(const CcursorInput* input) = 0;
};

namespace grolix {
enum InputType { kInputScan = 0, kInputTime = 1, kInputMass = 2, kInputIntensity = 3, kInputNone = 4,
                 kInputPercent = 5 };
}

class CcursorRegion {
public:
    explicit CcursorRegion(CplotArea* area = nullptr) : m_pSet(area) {}
    // The display set of the region (null for another kind of plot area).
    CrawDisplaySet* DisplaySet() const;
    CplotArea* Area() const { return m_pSet; }
    // The region kind: the display type of its display set (0 spectrum, 1 chromatogram),
    // 2 a calibration graph.
    int Kind() const;
    // The plot area in host coordinates.
    QRectF Rect() const;
    bool Contains(const QPointF& p) const;

    // Data value at a window coordinate, and the input type of the axis.
    double XValue(double x, int* type = nullptr) const;
    double YValue(double y, int* type = nullptr, bool percent = false) const;
    // Window coordinate of a data value.
    double XAtValue(double value) const;
    double YAtValue(double value) const;

private:
    CplotArea* m_pSet;
};

class CcursorInput {
public:
    CcursorInput() = default;
    // The display sets still bound to this input forget it (they may outlive it).
    ~CcursorInput();
    CcursorInput(const CcursorInput&) = delete;
    CcursorInput& operator=(const CcursorInput&) = delete;

    // The widget whose coordinates the points are given in.
    void SetHost(QWidget* host) { m_host = host; }
    QWidget* Host() const { return m_host; }

    // Display sets register their regions when handed this input and when they draw.
    void AddRegion(CplotArea* area);
    void RemoveRegion(CplotArea* area);
    // Forgets every region (they come back as the display sets draw); the display sets
    // stay bound.
    void Clear() { m_regions.clear(); }
    // Set while a graph draws into a picture (no crosshair or band goes into it).
    void SetMetafile(int on) { m_nMetafile = on ? 1 : 0; }
    int IsMetafile() const { return m_nMetafile; }
    int NumRegions() const { return int(m_regions.size()); }

    // The region under a point, of one kind (-1: any); null outside every region.
    CcursorRegion* Find(int x, int y, int kind = -1);
    CcursorRegion* Find(const QPointF& p, int kind = -1);

    // Converts two window points into data values in the region under the first point.
    // clamp (first flag) non-zero: a second point outside the region is brought to its
    // edge; zero: both points must lie in the region. percent (second flag) non-zero:
    // Y values in percent of the full scale (type 5), else intensities (type 3).
    // Answers 1 on success, 0 when the points do not lie in a region (outputs kept).
    int ConvertRange(const QPointF& p1, const QPointF& p2, int* xType, double* x1, double* x2, int* yType,
                     double* y1, double* y2, int clamp, int percent);

private:
    QPointer<QWidget> m_host;
    std::vector<CcursorRegion> m_regions;
    // Every plot area bound to this input, with a region or not.
    std::vector<CplotArea*> m_bound;
    int m_nMetafile = 0;
};

// The rubber band of a gesture. Styles: 1 plain pick (zoom or click), 4 region,
// 6 edge (first point fixed), 8 baseline.
class CcursorPick {
public:
    // Starts a band from p1 (fixed) to p2 on a trace.
    void Start(CcursorRegion* region, const QPointF& p1, const QPointF& p2, int style, int endSymbol,
               CpeaksTrace* trace = nullptr);
    // Starts a band at one point.
    void Start(CcursorRegion* region, const QPointF& p, int style) { Start(region, p, p, style, 0); }
    bool IsActive() const { return m_bActive; }
    int Style() const { return m_nStyle; }
    CcursorRegion* Region() const { return m_bActive ? const_cast<CcursorRegion*>(&m_region) : nullptr; }
    // The moving end follows the pointer (kept inside the region).
    void Move(const QPointF& p);
    void EndPoints(QPointF& p1, QPointF& p2) const { p1 = m_p1; p2 = m_p2; }
    // Ends the band and takes it off the plot. A plain pick answers its band kind (2
    // along X, also for a click; 3 along Y; 5 a box); other styles answer the style;
    // 0 when no band was active.
    int End(QPointF* p1 = nullptr, QPointF* p2 = nullptr);
    // Band kind of two points: 2 when the drag is mostly horizontal (or none), 3 when
    // mostly vertical, 5 otherwise.
    static int BandKind(const QPointF& p1, const QPointF& p2);

private:
    void Show();
    bool m_bActive = false;
    int m_nStyle = 0;
    int m_nSymbol = 0;
    CcursorRegion m_region;
    QPointF m_p1, m_p2;
};

// A crosshair over the plot region under the pointer, drawn on the plot's overlay layer:
// moving or toggling it repaints that layer alone. It finds its display set through the
// cursor input it was moved with, so a display set that went away is never drawn on.
class CcrossHair {
public:
    explicit CcrossHair(int size = 10) : m_nSize(size) {}
    // Puts it at a point (in the region under it; none: it leaves the plot).
    void MoveTo(CcursorInput& input, const QPointF& p);
    // Toggles it: drawn it is taken off, else it is drawn at its point.
    void Draw();
    void Hide();
    bool IsDrawn() const { return m_bDrawn; }
    void SetDrawn(bool on) { m_bDrawn = on; }
    // It may be drawn (cleared during gestures).
    bool CanRedraw() const { return m_bRedraw; }
    void SetRedraw(bool on) { m_bRedraw = on; }
    int Size() const { return m_nSize; }
    QPointF Position() const { return m_pos; }

private:
    void Show(bool on);
    int m_nSize;
    bool m_bDrawn = false;
    bool m_bRedraw = true;
    CplotArea* Set() const;
    CcursorInput* m_pInput = nullptr;
    QPointF m_pos;
};
