#pragma once
// A display set: one plot area (an axis rect of its grid's plot) with its displays, by
// type word: 1 its chromatogram display, 0 its spectrum display. It reads its data
// through a CDataObj, converts points for a cursor input, holds markers, and draws into
// the plot it lives in (its grid's, or one of its own when it is not in a grid).
//
// The plot library's own mouse interactions stay off: every gesture is the view's.

#include "document/CellLink.h"
#include "suite/dorvex/raw/DataObj.h"
#include "suite/grolix/ChroDisplay.h"
#include "suite/grolix/CursorInput.h"
#include "suite/grolix/Markers.h"
#include "suite/grolix/SpecDisplay.h"
#include "suite/grolix/Tile.h"

#include <QRect>

#include <functional>
#include <memory>

class Cgrid;
class QPainter;
class QScrollBar;
class QWidget;

class CrawDisplaySet : public CplotArea {
public:
    using CellLink = CCellLink;
    enum ReportKind { kSpectrumReport = 0, kChromatogramReport = 1 };
    // Scroll codes of VScroll.
    enum { SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
           SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7 };

    explicit CrawDisplaySet(int reportKind = kChromatogramReport);
    ~CrawDisplaySet() override;
    CrawDisplaySet(const CrawDisplaySet&) = delete;
    CrawDisplaySet& operator=(const CrawDisplaySet&) = delete;

    int ReportKind() const { return m_nReportKind; }
    // Display type word: 0 spectrum, 1 chromatogram.
    int GetDisplayType() const { return m_nDisplayType; }
    void SetDisplayType(int type) { m_nDisplayType = type == 0 ? 0 : 1; }
    Cdisplay* GetActiveDisplay();
    CchroDisplay& Chro() { return m_chro; }
    CspecDisplay& Spec() { return m_spec; }
    CgraphReport& Report() { return m_nDisplayType == 0 ? static_cast<CgraphReport&>(m_specReport) : m_chroReport; }
    CgraphReport& ChroReport() { return m_chroReport; }
    CspecReport& SpecReport() { return m_specReport; }

    // Binds the data (copied; the raw file must outlive the set while bound).
    void SetTheDataObjToPlot(const CDataObj& data, int = 0, int = 0);
    const CDataObj& DataObj() const { return m_data; }
    void SetOwner(QWidget* owner) { m_owner = owner; }
    QWidget* Owner() const { return m_owner; }
    void SetCursorInput(CcursorInput* input);
    CcursorInput* CursorInput() const { return m_pInput; }

    // Removes every marker and peak handed over (the trace and ranges stay).
    void ClearAnnotations();
    // A spectrum-position marker (kind 10, red) at the link's first time.
    void NewMarker(const CellLink& link);
    CmarkerList& Markers() { return m_nDisplayType == 0 ? m_specMarkers : m_chro.Markers(); }
    CpeaksTrace* GetCurrentDisplayTrace(int index);
    // True when the point (host coordinates) lies within 5 pixels of an end of a
    // found-peak marker's baseline: the marker and the end hit (1 first, 2 second).
    bool HitTestMarker(const QPointF& p, CMarker* marker, int* edge);
    // Zooms to a position: kind 2 the X range, 3 the Y range (intensities), 5 both; a
    // point (no width) on a spectrum display picks the spectrum at its time. X applies
    // only when the link's X input type is this display's X axis type. Non-zero when the
    // display changed.
    int UpdateLink(const CellLink& link, int apply);
    // The display options dialog (through the prompt service); non-zero when accepted.
    int Options();

    // Ranges (of the active display).
    void GetTimeRange(double& lo, double& hi);
    bool SetTimeRange(double lo, double hi);
    void GetTimeLimits(double& lo, double& hi);
    bool RangeFull();
    bool RangeZoom();
    bool RangeExpand();
    bool Expand() { return ExpandVertical(); }
    bool Contract() { return ContractVertical(); }
    bool ExpandVertical();
    bool ContractVertical();
    bool ResetVertical();
    void GetIntensityRange(double& lo, double& hi);
    void SetIntensityRange(double lo, double hi);
    void GetMassRange(double& lo, double& hi);
    void GetMassLimits(double& lo, double& hi);
    void SetScanRange(int first, int last) { m_spec.SetScanRange(first, last); }

    // The vertical scroll bar moves a Y zoom over the full scale. True when it moved.
    bool VScroll(int code, int pos, QScrollBar* bar = nullptr, void* = nullptr);
    QScrollBar* ScrollBar() const;

    // Draws the set into its plot now (the plot is repainted).
    void Draw();
    // Draws at the next event loop pass.
    void Invalidate();
    // Paints the set into any painter (printing, frames of dialogs) at a rectangle.
    // scale > 1 draws texts and lines that much larger (print resolution): the plot is
    // laid out at rect / scale and drawn scaled up into rect.
    void DrawInto(QPainter& painter, const QRect& rect, double scale = 1.0);
    // Its own plot's size when it is not in a grid.
    void SetRect(const QRect& rect);

    // The plot area in host coordinates (the cursor input's host, else the plot widget).
    QRectF PlotArea() const override;
    // Where the plot widget's origin lies in host coordinates.
    QPointF HostOffset() const;
    double XToValue(double x) const override;
    double YToValue(double y) const override;
    double ValueToX(double v) const override;
    double ValueToY(double v) const override;
    int XInputType() const override;
    int RegionKind() const override { return m_nDisplayType; }
    double PercentSpan() const override;

    // The plot widget the set draws in.
    QWidget* PlotWidget() const;
    // Figures of the last drawing, for tests and benchmarks.
    int NumMarkerItems(int symbol) const;
    int NumLabelItems() const;
    QString ShownMessage() const;
    // Full replots of the plot the set lives in (the overlay's repaints do not count).
    int ReplotCount() const;
    void ShowBand(int style, const QPointF& p1, const QPointF& p2) override;
    void HideBand() override;
    void ShowCrossHair(const QPointF& p, int size) override;
    void HideCrossHair() override;

    struct Impl;  // the plot library's objects (inside the library)

private:
    friend class Cgrid;
    friend class CcursorInput;
    // The bound cursor input is going away.
    void ForgetCursorInput(const CcursorInput* input) override { if (m_pInput == input) m_pInput = nullptr; }
    void Attach(Cgrid* grid, int row, int col);
    void Detach();
    void Sync();
    void SyncScrollBar();

    int m_nReportKind;
    int m_nDisplayType;
    CchroDisplay m_chro;
    CspecDisplay m_spec;
    CmarkerList m_specMarkers;
    CgraphReport m_chroReport;
    CspecReport m_specReport;
    CDataObj m_data;
    QWidget* m_owner = nullptr;
    CcursorInput* m_pInput = nullptr;
    std::unique_ptr<Impl> d;
};
