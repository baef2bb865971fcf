/*
 * Draws a calibration plot in one QCustomPlot widget and converts between its pixels and data
 * values. The data, range and text setters only store members; Sync() copies them into the plot's
 * objects, and a change shows once Draw(), Invalidate() or one of the picture functions has run
 * it. Crosshair and band sit on an overlay layer and are placed directly, without a sync. Points
 * from the cursor input are in its host's coordinates, and HostOffset() shifts them to the plot
 * widget and back. Conversions and hit tests rely on the axis ranges and layout the plot holds at
 * that moment.
 */
#include "suite/grolix/CaliCurveGraph.h"

#include "suite/grolix/PlotItems.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Whether a font was given is kept apart from the font itself, so that Sync() can fall back to the
// plot's font.
CtextLabel::CtextLabel(double x, double y, double angle, double size, const QFont* font)
    : m_dX(x), m_dY(y), m_dAngle(angle), m_dSize(size), m_bFont(font != nullptr)
{
    if (font)
        m_font = *font;
}

// The plot may be deleted by its parent widget, hence the guarded pointer. The raw pointers below
// are owned by the plot and die with it, so test plot before using them.
struct CCaliCurveGraph::Impl {
    QPointer<QCustomPlot> plot;
    QCPAxisRect* rect = nullptr;
    QCPTextElement* title = nullptr;
    QCPGraph* curve = nullptr;
    QCPGraph* mean = nullptr;
    QCPGraph* included = nullptr;
    QCPGraph* excluded = nullptr;
    QCPGraph* amount = nullptr;
    QCPItemLine* amountX = nullptr;
    QCPItemLine* amountY = nullptr;
    QCPItemText* equation = nullptr;
    QCPItemRect* band = nullptr;
    QCPItemLine* crossH = nullptr;
    QCPItemLine* crossV = nullptr;
    int replots = 0;
};

namespace {

QCPGraph* ScatterGraph(QCustomPlot* plot, QCPAxisRect* rect, QCPScatterStyle style)
{
    QCPGraph* g = plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    g->setLineStyle(QCPGraph::lsNone);
    g->setScatterStyle(style);
    return g;
}

// The line starts hidden and is clipped to the axis rectangle, so coordinates beyond the ranges do
// not draw across the axes. The named layer must already exist.
QCPItemLine* OverlayLine(QCustomPlot* plot, QCPAxisRect* rect, const QPen& pen, const char* layer)
{
    auto* line = new QCPItemLine(plot);
    line->setLayer(layer);
    line->setClipAxisRect(rect);
    line->setPen(pen);
    line->setSelectable(false);
    line->setVisible(false);
    return line;
}

}  // namespace

CCaliCurveGraph::CCaliCurveGraph(QWidget* parent) : d(std::make_unique<Impl>())
{
    QCustomPlot* plot = grolix::NewPlot(parent);
    d->plot = plot;
    d->rect = plot->axisRect(0);
    d->rect->setupFullAxesBox(false);
    // The top and right axes only close the frame around the plot, so they carry no ticks or
    // numbers.
    for (QCPAxis::AxisType t : {QCPAxis::atTop, QCPAxis::atRight}) {
        d->rect->axis(t)->setTicks(false);
        d->rect->axis(t)->setTickLabels(false);
    }
    // Mouse dragging and zooming are off, so the axes follow the stored ranges that Sync()
    // applies.
    d->rect->setRangeDrag(Qt::Orientations());
    d->rect->setRangeZoom(Qt::Orientations());
    d->rect->axis(QCPAxis::atLeft)->setNumberFormat(QStringLiteral("gb"));
    // The new row 0 takes the title and pushes the axis rectangle down to row 1; the pointer
    // fetched above stays valid.
    plot->plotLayout()->insertRow(0);
    d->title = new QCPTextElement(plot, QString(), QFont(plot->font().family(), plot->font().pointSize() + 1, QFont::Bold));
    plot->plotLayout()->addElement(0, 0, d->title);

    d->curve = plot->addGraph(d->rect->axis(QCPAxis::atBottom), d->rect->axis(QCPAxis::atLeft));
    d->curve->setPen(QPen(QColor(0, 0, 160), 1.5));
    d->mean = plot->addGraph(d->rect->axis(QCPAxis::atBottom), d->rect->axis(QCPAxis::atLeft));
    d->mean->setPen(QPen(QColor(0, 0, 160), 1.2, Qt::DashLine));
    d->included = ScatterGraph(plot, d->rect, QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(0, 0, 200), 7));
    d->excluded = ScatterGraph(plot, d->rect, QCPScatterStyle(QCPScatterStyle::ssCross, QPen(QColor(210, 0, 0), 2.0), Qt::NoBrush, 9));
    d->amount = ScatterGraph(plot, d->rect, QCPScatterStyle(QCPScatterStyle::ssDiamond, QPen(QColor(0, 130, 0), 1.5), QColor(0, 190, 0), 11));
    const QPen dashed(QColor(0, 130, 0), 1.0, Qt::DashLine);
    d->amountX = OverlayLine(plot, d->rect, dashed, "main");
    d->amountY = OverlayLine(plot, d->rect, dashed, "main");
    d->equation = new QCPItemText(plot);
    d->equation->setClipToAxisRect(false);
    d->equation->position->setAxisRect(d->rect);
    // The position is a fraction of the plot area measured from its top left corner, so the text
    // stays put when the axis ranges change.
    d->equation->position->setType(QCPItemPosition::ptAxisRectRatio);
    d->equation->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    d->equation->setTextAlignment(Qt::AlignLeft);
    d->equation->setPadding(QMargins(6, 4, 6, 4));
    d->equation->setBrush(QColor(255, 255, 255, 220));
    d->equation->setSelectable(false);
    // Under the curve and the points (above the grid lines): the highest points of a
    // curve lie where the equation is written and must not vanish under its box.
    d->equation->setLayer(QStringLiteral("grid"));

    d->band = grolix::NewRubberBand(plot, d->rect);
    d->crossH = grolix::NewCrossHairLine(plot, d->rect);
    d->crossV = grolix::NewCrossHairLine(plot, d->rect);
    // The plot is the connection's context, and the destructor deletes it before Impl is freed, so
    // the captured raw pointer is not used after its end.
    QObject::connect(plot, &QCustomPlot::afterReplot, plot, [impl = d.get()] { ++impl->replots; });
    plot->resize(600, 400);
}

CCaliCurveGraph::~CCaliCurveGraph()
{
    // The input must drop its pointer to this graph before the graph goes away. If a parent has
    // already deleted the plot, the guarded pointer is null and the delete does nothing.
    if (m_pInput)
        m_pInput->RemoveRegion(this);
    delete d->plot.data();
}

QWidget* CCaliCurveGraph::Widget() const { return d->plot; }

void CCaliCurveGraph::SetParent(QWidget* parent)
{
    if (d->plot)
        d->plot->setParent(parent);
}

void CCaliCurveGraph::SetCursorInput(CcursorInput* input)
{
    // A graph is registered with one input at a time: a different earlier input loses the region
    // before the new one gets it. Passing null just unregisters.
    if (m_pInput && m_pInput != input)
        m_pInput->RemoveRegion(this);
    m_pInput = input;
    if (m_pInput)
        m_pInput->AddRegion(this);
}

void CCaliCurveGraph::SetOutputRect(const QRect& rect)
{
    m_rect = rect;
    if (d->plot && d->plot->geometry() != rect)
        d->plot->setGeometry(rect);
}

void CCaliCurveGraph::SetData(const _ov_data_peak* points, int n)
{
    // The old curve is cleared before the copy, so the points passed in must not lie in m_curve
    // itself.
    m_curve.clear();
    if (points && n > 0)
        m_curve.assign(points, points + n);
}

void CCaliCurveGraph::SetYAxisWidth(double chars) { m_dYAxisWidth = chars; }

void CCaliCurveGraph::SetXRange(double lo, double hi)
{
    // Limits may come in either order: 110 and 0 are stored as 0 and 110.
    m_dX0 = std::min(lo, hi);
    m_dX1 = std::max(lo, hi);
}

void CCaliCurveGraph::GetXRange(double& lo, double& hi) const
{
    lo = m_dX0;
    hi = m_dX1;
}

void CCaliCurveGraph::SetYRange(double lo, double hi, int fixed, int flag1, int flag2)
{
    m_dY0 = std::min(lo, hi);
    m_dY1 = std::max(lo, hi);
    m_bYFixed = fixed != 0;
    m_nYFlag1 = flag1;
    m_nYFlag2 = flag2;
}

void CCaliCurveGraph::GetYRange(double& lo, double& hi) const
{
    lo = m_dY0;
    hi = m_dY1;
}

void CCaliCurveGraph::GetShownYRange(double& lo, double& hi) const
{
    // A fixed range comes first, then a locked top, then the largest value. The low end is the
    // given one in all three cases.
    lo = m_dY0;
    hi = m_dY1;
    if (m_bYFixed)
        return;
    if (m_dLockedTop > 0.0) {
        hi = m_dLockedTop;
        return;
    }
    // Minus infinity stands for no value found; the finite test below then fails and the given
    // high end stays. Points and markers count wherever they lie in X, curve points only within
    // the X range.
    double top = -HUGE_VAL;
    // The curve within the X range, the points and the markers.
    for (const _ov_data_peak& p : m_curve)
        if (p.x >= m_dX0 && p.x <= m_dX1)
            top = std::max(top, p.y);
    for (const PointMarker& p : m_points)
        top = std::max(top, p.y);
    for (int i = 0; i < 2; ++i)
        if (m_bMarker[i])
            top = std::max(top, m_dMarkerY[i]);
    // With a low end of 0 and a highest value of 200 the axis ends at 210. A highest value at or
    // below the low end is ignored.
    if (std::isfinite(top) && top > lo)
        hi = top * 1.05;
    // An axis needs a height above zero: limits of 5 and 5 become 5 and 6.
    if (!(hi > lo))
        hi = lo + 1.0;
}

// A negative top is stored as 0 and so releases the lock as well.
void CCaliCurveGraph::LockGraphYaxisTop(double top) { m_dLockedTop = top > 0.0 ? top : 0.0; }

void CCaliCurveGraph::AddCalculatedAmountMarker(int n, double x, double y)
{
    if (n < 0 || n > 1)
        return;
    // Both coordinates must be exactly zero to switch the marker off; (0, 5) still shows.
    m_bMarker[n] = !(x == 0.0 && y == 0.0);
    m_dMarkerX[n] = x;
    m_dMarkerY[n] = y;
}

bool CCaliCurveGraph::HasCalculatedAmountMarker(int n) const { return n >= 0 && n <= 1 && m_bMarker[n]; }

void CCaliCurveGraph::GetCalculatedAmountMarker(int n, double& x, double& y) const
{
    x = y = 0.0;
    if (n >= 0 && n <= 1) {
        x = m_dMarkerX[n];
        y = m_dMarkerY[n];
    }
}

void CCaliCurveGraph::ClearPointMarkers() { m_points.clear(); }

void CCaliCurveGraph::AddPointMarker(double x, double y, bool excluded, int row)
{
    m_points.push_back({x, y, excluded, row});
}

void CCaliCurveGraph::ShowTrace(int trace, int show)
{
    // Other trace numbers are ignored here and reported as hidden by IsTraceShown().
    if (trace == 0)
        m_bTrace0 = show != 0;
}

bool CCaliCurveGraph::IsTraceShown(int trace) const { return trace == 0 ? m_bTrace0 : false; }

void CCaliCurveGraph::SetOrnamentation(const QString& title, const QString& equation, const QString& units,
                                       const QString& yLabel, CtextLabel& label)
{
    m_strTitle = title;
    m_strUnits = units;
    m_strYLabel = yLabel;
    // The equation is written into the caller's label as well, and the graph then keeps a copy, so
    // later changes to the caller's label do not show.
    label.SetText(equation);
    m_label = label;
}

int CCaliCurveGraph::HitTestSymbolTrace(const QPointF& p, double* x, double* y, int* row) const
{
    const QRectF area = PlotArea();
    // The area is widened by the hit distance, so a symbol on the border can also be hit from just
    // outside.
    if (area.isEmpty() || !area.adjusted(-5, -5, 5, 5).contains(p))
        return -1;
    int best = -1;
    // The limit shrinks to the nearest distance found so far. An offset of 3 and 4 pixels is
    // exactly 5 and still hits; of two points equally near, the later one wins.
    double bestDist = 5.0;
    for (int i = 0; i < int(m_points.size()); ++i) {
        const PointMarker& m = m_points[size_t(i)];
        const double dist = std::hypot(ValueToX(m.x) - p.x(), ValueToY(m.y) - p.y());
        if (dist <= bestDist) {
            bestDist = dist;
            best = i;
        }
    }
    // The outputs are written on a hit only; after -1 the caller's variables are unchanged.
    if (best >= 0) {
        const PointMarker& m = m_points[size_t(best)];
        if (x)
            *x = m.x;
        if (y)
            *y = m.y;
        if (row)
            *row = m.row;
    }
    return best;
}

// Brings the plot's objects in line with the members but does not replot. The axis ranges have to
// be set before the tick labels are measured, and the marker lines need the shown low end y0.
void CCaliCurveGraph::Sync()
{
    QCPAxis* xAxis = d->rect->axis(QCPAxis::atBottom);
    QCPAxis* yAxis = d->rect->axis(QCPAxis::atLeft);
    d->title->setText(m_strTitle);
    xAxis->setLabel(m_strUnits);
    yAxis->setLabel(m_strYLabel);

    QVector<QCPGraphData> curve;
    if (m_bTrace0) {
        curve.reserve(qsizetype(m_curve.size()));
        for (const _ov_data_peak& p : m_curve)
            curve.append(QCPGraphData(p.x, p.y));
    }
    // The flag true tells QCustomPlot that the data is already sorted, so the curve must come in
    // ascending X. The point markers may come in any order and are passed with false.
    d->curve->data()->set(curve, true);

    QVector<QCPGraphData> in, out;
    double sum = 0.0;
    int n = 0;
    for (const PointMarker& p : m_points) {
        (p.excluded ? out : in).append(QCPGraphData(p.x, p.y));
        if (!p.excluded) {
            sum += p.y;
            ++n;
        }
    }
    d->included->data()->set(in, false);
    d->excluded->data()->set(out, false);
    QVector<QCPGraphData> mean;
    // Included responses of 10, 20 and 30 with an excluded 90 give a level line at 20 across the
    // whole X range. With no included points there is no line.
    if (!m_bTrace0 && n > 0) {
        mean.append(QCPGraphData(m_dX0, sum / n));
        mean.append(QCPGraphData(m_dX1, sum / n));
    }
    d->mean->data()->set(mean, true);

    double y0 = 0.0, y1 = 1.0;
    GetShownYRange(y0, y1);
    // An empty X range is widened by one unit: 5 to 5 becomes 5 to 6.
    xAxis->setRange(m_dX0, m_dX1 > m_dX0 ? m_dX1 : m_dX0 + 1.0);
    yAxis->setRange(y0, y1);

    // The response axis is as wide as its numbers ask: the width the view gives, but at
    // least what the numbers of the range shown and the label take (the view asks room for
    // the highest point's whole number, where the axis may show "0.015" or "105"); a
    // narrower margin pushes the label out of the plot.
    const QFontMetrics fm(yAxis->tickLabelFont());
    // With digits 7 pixels wide, a font height of 15 and a width of 6 characters this gives 42 +
    // 15 + 14 = 71 pixels.
    int left = int(std::ceil(fm.horizontalAdvance(QLatin1Char('0')) * std::max(1.0, m_dYAxisWidth)))
               + fm.height() + 14;
    QVector<double> ticks;
    QVector<QString> tickLabels;
    const QString format = yAxis->numberFormat();
    // The axis makes its own labels only during a replot, so the ticker is asked for them here,
    // for the range just set. It takes just the format letter: 'g' out of "gb".
    yAxis->ticker()->generate(yAxis->range(), d->plot->locale(), format.isEmpty() ? QLatin1Char('g') : format.at(0),
                              yAxis->numberPrecision(), ticks, nullptr, &tickLabels);
    int widest = 0;
    for (const QString& t : tickLabels)
        widest = std::max(widest, fm.horizontalAdvance(t));
    // This adds up what lies between the axis line and the widget's edge. The axis label is turned
    // on its side, so its font height counts, not its text width.
    int needed = yAxis->offset() + yAxis->padding() + yAxis->tickLengthOut() + yAxis->tickLabelPadding() + widest;
    if (!yAxis->label().isEmpty())
        needed += yAxis->labelPadding() + QFontMetrics(yAxis->labelFont()).height();
    // If 71 pixels were asked for and the labels need 80, the margin becomes 82.
    left = std::max(left, needed + 2);
    // The left side is taken out of the automatic margins, or the layout would replace the width
    // just computed. The zeros for the other sides are recalculated by the layout.
    d->rect->setAutoMargins(QCP::msTop | QCP::msRight | QCP::msBottom);
    d->rect->setMargins(QMargins(left, 0, 0, 0));

    QVector<QCPGraphData> amount;
    if (m_bMarker[1])
        amount.append(QCPGraphData(m_dMarkerX[1], m_dMarkerY[1]));
    d->amount->data()->set(amount, true);
    const bool m0 = m_bMarker[0];
    d->amountX->setVisible(m0);
    d->amountY->setVisible(m0);
    // One line rises from the bottom of the shown range to the point, the other runs from the left
    // end of the X range to it.
    if (m0) {
        d->amountX->start->setCoords(m_dMarkerX[0], y0);
        d->amountX->end->setCoords(m_dMarkerX[0], m_dMarkerY[0]);
        d->amountY->start->setCoords(m_dX0, m_dMarkerY[0]);
        d->amountY->end->setCoords(m_dMarkerX[0], m_dMarkerY[0]);
    }

    d->equation->setText(m_label.Text());
    d->equation->setVisible(!m_label.Text().isEmpty());
    // The anchor is held between 0 and 0.9, so the text starts inside the plot area even if the
    // label asks for 1.2.
    d->equation->position->setCoords(std::clamp(m_label.X(), 0.0, 0.9), std::clamp(m_label.Y(), 0.0, 0.9));
    QFont f = m_label.HasFont() ? m_label.Font() : d->plot->font();
    d->equation->setFont(f);
    // The region is added again at each sync, so AddRegion() has to cope with one it already
    // knows.
    if (m_pInput)
        m_pInput->AddRegion(this);
}

void CCaliCurveGraph::Draw()
{
    if (!d->plot)
        return;
    Sync();
    d->plot->replot(QCustomPlot::rpImmediateRefresh);
}

void CCaliCurveGraph::Invalidate()
{
    if (!d->plot)
        return;
    // The members are applied at once, but margins and drawing wait for the queued replot. Several
    // calls before the event loop runs end in one replot.
    Sync();
    d->plot->replot(QCustomPlot::rpQueuedReplot);
}

void CCaliCurveGraph::DrawForPicture(const std::function<void()>& draw)
{
    Sync();
    // A picture gets neither the crosshair nor the band.
    const bool picture = m_pInput && m_pInput->IsMetafile();
    QCPLayer* overlay = d->plot->layer(grolix::kOverlayLayer);
    // The earlier visibility is put back after drawing, so the plot on screen keeps its crosshair
    // or band. The callers have checked that the plot exists.
    const bool overlayShown = overlay->visible();
    if (picture)
        overlay->setVisible(false);
    draw();
    if (picture)
        overlay->setVisible(overlayShown);
}

void CCaliCurveGraph::DrawInto(QPainter& painter, const QRect& rect, double scale)
{
    if (!d->plot)
        return;
    if (scale <= 0.0)
        scale = 1.0;
    // A rectangle of 1200 by 800 at scale 2 is laid out as 600 by 400 and rendered with 1200 by
    // 800 pixels. At least 1 is passed because QCustomPlot takes a size of 0 as the widget's own.
    const int width = qMax(1, qRound(rect.width() / scale));
    const int height = qMax(1, qRound(rect.height() / scale));
    DrawForPicture([&] { painter.drawPixmap(rect, d->plot->toPixmap(width, height, scale)); });
}

bool CCaliCurveGraph::DrawIntoDevice(QPaintDevice& device, int width, int height)
{
    if (!d->plot)
        return false;
    bool ok = false;
    DrawForPicture([&] {
        QCPPainter painter;
        ok = painter.begin(&device);
        if (!ok)
            return;
        // Each call switches on one mode and keeps the other. Both must be set before toPainter(),
        // so that the shapes reach the device as vectors and not as cached pixmaps.
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        d->plot->toPainter(&painter, width, height);
        painter.end();
    });
    return ok;
}

int CCaliCurveGraph::ReplotCount() const { return d->replots; }

QPointF CCaliCurveGraph::HostOffset() const
{
    QWidget* host = m_pInput ? m_pInput->Host() : nullptr;
    // mapTo() requires the host to be an ancestor of the plot; in the other cases the two share
    // coordinates as far as this graph knows, and the shift is zero. A plot at (10, 20) in its
    // view gives (10, 20).
    if (!host || !d->plot || host == d->plot || !host->isAncestorOf(d->plot))
        return {};
    return QPointF(d->plot->mapTo(host, QPoint(0, 0)));
}

QRectF CCaliCurveGraph::PlotArea() const
{
    if (!d->rect)
        return {};
    const QRect r = d->rect->rect();
    return QRectF(r.left(), r.top() - 1, r.width(), r.height()).translated(HostOffset());
}

double CCaliCurveGraph::XToValue(double x) const
{
    // The offset is taken off before converting to a value and added after converting to a pixel,
    // so XToValue() and ValueToX() undo each other. With the plot at 10, a host x of 110 is pixel
    // 100 of the plot.
    return d->rect->axis(QCPAxis::atBottom)->pixelToCoord(x - HostOffset().x());
}

double CCaliCurveGraph::YToValue(double y) const
{
    return d->rect->axis(QCPAxis::atLeft)->pixelToCoord(y - HostOffset().y());
}

double CCaliCurveGraph::ValueToX(double v) const
{
    return d->rect->axis(QCPAxis::atBottom)->coordToPixel(v) + HostOffset().x();
}

double CCaliCurveGraph::ValueToY(double v) const
{
    return d->rect->axis(QCPAxis::atLeft)->coordToPixel(v) + HostOffset().y();
}

void CCaliCurveGraph::ShowBand(int, const QPointF& p1, const QPointF& p2)
{
    const QPointF off = HostOffset();
    const QPointF a = p1 - off, b = p2 - off;
    // The corners are sorted, so a drag in any direction gives a proper rectangle: (80, 60) and
    // (20, 90) become (20, 60) and (80, 90).
    d->band->topLeft->setPixelPosition(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())));
    d->band->bottomRight->setPixelPosition(QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    d->band->setVisible(true);
    // The overlay layer is replotted by itself, which lets the band follow the mouse without a new
    // sync of the curve and points.
    d->plot->layer(grolix::kOverlayLayer)->replot();
}

void CCaliCurveGraph::HideBand()
{
    d->band->setVisible(false);
    d->plot->layer(grolix::kOverlayLayer)->replot();
}

void CCaliCurveGraph::ShowCrossHair(const QPointF& p, int)
{
    // The point is shifted to plot coordinates to match the axis rectangle, which is in the plot
    // widget's own pixels.
    grolix::PlaceCrossHair(d->crossH, d->crossV, d->rect->rect(), p - HostOffset());
    d->plot->layer(grolix::kOverlayLayer)->replot();
}

void CCaliCurveGraph::HideCrossHair()
{
    d->crossH->setVisible(false);
    d->crossV->setVisible(false);
    d->plot->layer(grolix::kOverlayLayer)->replot();
}
