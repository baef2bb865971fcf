#pragma once
// The calibration-curve graph: the fitted curve of one component over its amount range,
// the calibration points (one symbol per replicate; excluded points drawn apart as
// crosses), the current sample's calculated-amount markers, the curve's equation and
// the component's name. It draws in a plot widget of its own, which its view places in
// its client rectangle, and it is a plot area for the view's cursor input (crosshair,
// rubber band, pixel-to-data conversion).
//
// Y range: a fixed range holds as given; otherwise the axis runs from the given low end
// to the largest value shown (curve, points, markers) plus 5 %, or to the given high end
// when nothing is shown. A locked top holds the top of an unfixed range.

#include "suite/dorvex/CaliCurve.h"
#include "suite/grolix/CursorInput.h"
#include "suite/grolix/Tile.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;
class QWidget;

// A text label of a graph's ornamentation: where it sits (fractions of the plot area),
// its angle, its size (fraction of the graph font) and its text.
class CtextLabel {
public:
    CtextLabel(double x = 0.0, double y = 0.0, double angle = 0.0, double size = 0.4, const QFont* font = nullptr);
    void Clear() { m_strText.clear(); }
    void SetText(const QString& text) { m_strText = text; }
    QString Text() const { return m_strText; }
    double X() const { return m_dX; }
    double Y() const { return m_dY; }
    double Angle() const { return m_dAngle; }
    double Size() const { return m_dSize; }
    bool HasFont() const { return m_bFont; }
    QFont Font() const { return m_font; }

private:
    double m_dX, m_dY, m_dAngle, m_dSize;
    bool m_bFont = false;
    QFont m_font;
    QString m_strText;
};

class CCaliCurveGraph : public CgraphReport, public CplotArea {
public:
    // A calibration point's symbol and the sample row it stands for (-1: a replicate
    // carried from elsewhere).
    struct PointMarker {
        double x = 0.0;
        double y = 0.0;
        bool excluded = false;
        int row = -1;
    };

    explicit CCaliCurveGraph(QWidget* parent = nullptr);
    ~CCaliCurveGraph() override;
    CCaliCurveGraph(const CCaliCurveGraph&) = delete;
    CCaliCurveGraph& operator=(const CCaliCurveGraph&) = delete;

    // The plot widget (a child of the parent given).
    QWidget* Widget() const;
    void SetParent(QWidget* parent);
    // The cursor input that converts for this graph (its host is the view).
    void SetCursorInput(CcursorInput* input);
    CcursorInput* CursorInput() const { return m_pInput; }
    // Where the graph draws, in the coordinates of its parent.
    void SetOutputRect(const QRect& rect);
    QRect OutputRect() const { return m_rect; }

    // The curve: n points copied (null or 0: no curve line).
    void SetData(const _ov_data_peak* points, int n);
    int NumCurvePoints() const { return int(m_curve.size()); }
    const std::vector<_ov_data_peak>& CurvePoints() const { return m_curve; }
    // Width of the response axis's numbers, in characters.
    void SetYAxisWidth(double chars);
    double YAxisWidth() const { return m_dYAxisWidth; }
    void SetXRange(double lo, double hi);
    void GetXRange(double& lo, double& hi) const;
    // fixed non-zero: the range holds whatever is shown. The two further flags are kept.
    void SetYRange(double lo, double hi, int fixed, int flag1, int flag2);
    void GetYRange(double& lo, double& hi) const;
    bool IsYFixed() const { return m_bYFixed; }
    // The shown Y range (as drawn).
    void GetShownYRange(double& lo, double& hi) const;
    // Holds the top of an unfixed Y range (0 releases it).
    void LockGraphYaxisTop(double top);
    double LockedYTop() const { return m_dLockedTop; }

    // Marker 0: dashed lines from both axes to the point; marker 1: a symbol at it.
    // (0, 0) takes the marker off.
    void AddCalculatedAmountMarker(int n, double x, double y);
    bool HasCalculatedAmountMarker(int n) const;
    void GetCalculatedAmountMarker(int n, double& x, double& y) const;

    void ClearPointMarkers();
    void AddPointMarker(double x, double y, bool excluded, int row);
    const std::vector<PointMarker>& PointMarkers() const { return m_points; }

    // Trace 0 is the curve line; with it hidden the graph draws the mean response of
    // the included points as a dashed line (an internal standard's response line).
    void ShowTrace(int trace, int show);
    bool IsTraceShown(int trace) const;

    // Texts: the title (component name), the equation (drawn by the label), the
    // amount units (X axis) and the response label (Y axis).
    void SetOrnamentation(const QString& title, const QString& equation, const QString& units,
                          const QString& yLabel, CtextLabel& label);
    QString Title() const { return m_strTitle; }
    QString EquationText() const { return m_label.Text(); }
    QString XAxisLabel() const { return m_strUnits; }
    QString YAxisLabel() const { return m_strYLabel; }

    // The calibration point within 5 pixels of a point (host coordinates): its index,
    // values and row; -1 when there is none.
    int HitTestSymbolTrace(const QPointF& p, double* x = nullptr, double* y = nullptr, int* row = nullptr) const;

    // Replots now.
    void Draw();
    // Takes what was set now and replots at the next event loop pass.
    void Invalidate();
    // Draws the graph into any painter (a picture, an SVG generator) at a rectangle.
    // While the cursor input's metafile flag is set, the crosshair and band are left out.
    // scale > 1: the graph is laid out at 1 / scale of the rectangle and drawn that many
    // times as large (texts and lines grow with it; a print-resolution picture).
    void DrawInto(QPainter& painter, const QRect& rect, double scale = 1.0);
    // Draws the graph as vectors into a paint device (an SVG generator) of that size.
    bool DrawIntoDevice(QPaintDevice& device, int width, int height);
    int ReplotCount() const;

    // CplotArea
    int RegionKind() const override { return 2; }
    QRectF PlotArea() const override;
    double XToValue(double x) const override;
    double YToValue(double y) const override;
    double ValueToX(double v) const override;
    double ValueToY(double v) const override;
    int XInputType() const override { return grolix::kInputMass; }
    void ShowBand(int style, const QPointF& p1, const QPointF& p2) override;
    void HideBand() override;
    void ShowCrossHair(const QPointF& p, int size) override;
    void HideCrossHair() override;
    void ForgetCursorInput(const CcursorInput* input) override
    {
        if (m_pInput == input)
            m_pInput = nullptr;
    }

    struct Impl;  // the plot library's objects (inside the library)

private:
    void Sync();
    // Runs a drawing into a picture: synced, the overlay left out while the cursor
    // input's metafile flag is set.
    void DrawForPicture(const std::function<void()>& draw);
    QPointF HostOffset() const;

    std::vector<_ov_data_peak> m_curve;
    std::vector<PointMarker> m_points;
    double m_dYAxisWidth = 6.0;
    double m_dX0 = 0.0, m_dX1 = 110.0;
    double m_dY0 = 0.0, m_dY1 = 100.0;
    bool m_bYFixed = false;
    int m_nYFlag1 = 0, m_nYFlag2 = 1;
    double m_dLockedTop = 0.0;
    bool m_bMarker[2] = {false, false};
    double m_dMarkerX[2] = {0.0, 0.0}, m_dMarkerY[2] = {0.0, 0.0};
    bool m_bTrace0 = true;
    QString m_strTitle, m_strUnits, m_strYLabel;
    CtextLabel m_label;
    QRect m_rect;
    CcursorInput* m_pInput = nullptr;
    std::unique_ptr<Impl> d;
};
