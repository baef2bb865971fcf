/*
 * Draws peak, noise and spectrum markers as plot items, and builds the plot and the overlay items
 * that follow the mouse. A marker item keeps its own copy of the marker and shares the trace, and
 * turns data coordinates into pixels through its axis rect each time it draws, so it follows
 * zooming and resizing without being updated. The rubber band and crosshair lines work the other
 * way round: they are placed in pixels and start hidden until a caller positions and shows them.
 */
#include "suite/grolix/PlotItems.h"

#include "suite/grolix/Color.h"

#include <algorithm>

namespace grolix {

// The base constructor registers the item with the plot, which then owns and deletes it. The axis
// rect is kept as a plain pointer and must stay alive as long as the item can be drawn.
MarkerItem::MarkerItem(QCustomPlot* plot, QCPAxisRect* rect, const CMarker& marker,
                       std::shared_ptr<const CTraceData> trace)
    : QCPAbstractItem(plot), m_rect(rect), m_marker(marker), m_trace(std::move(trace))
{
    setClipAxisRect(rect);
    setClipToAxisRect(true);
    setSelectable(false);
}

QPointF MarkerItem::Pixel(double x, double y) const
{
    return {m_rect->axis(QCPAxis::atBottom)->coordToPixel(x), m_rect->axis(QCPAxis::atLeft)->coordToPixel(y)};
}

// Walks the outline along the baseline from left to right, up to the signal at the right end, back
// along the trace and down to the signal at the left end. The trace times must be ascending, with
// a y for each of them.
QPolygonF MarkerItem::PeakArea() const
{
    const CMarker& m = m_marker;
    double x1 = m.x1, x2 = m.x2, b1 = m.y1, b2 = m.y2, s1 = m.sig1, s2 = m.sig2;
    // A marker may have its ends in either order. Baseline and signal levels are swapped along
    // with x, so that each stays with its own end.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(b1, b2);
        std::swap(s1, s2);
    }
    QPolygonF poly;
    poly << Pixel(x1, b1) << Pixel(x2, b2) << Pixel(x2, s2);
    if (m_trace && !m_trace->t.empty()) {
        const auto& t = m_trace->t;
        // Points lying exactly on an end are left out, as the marker's own signal levels stand
        // there. With times 1, 2, 3, 4 and a peak from 1 to 4, a points at 2 and b at 4, so the
        // loop adds 3 and then 2.
        auto a = std::upper_bound(t.begin(), t.end(), x1);
        auto b = std::lower_bound(t.begin(), t.end(), x2);
        // The points strictly between the two ends, from right to left (none when both
        // ends fall on one point or between two neighbours).
        for (auto it = b; it > a;) {
            --it;
            poly << Pixel(*it, m_trace->y[size_t(it - t.begin())]);
        }
    }
    poly << Pixel(x1, s1);
    return poly;
}

void MarkerItem::draw(QCPPainter* painter)
{
    const CMarker& m = m_marker;
    if (!m.visible)
        return;
    const QColor line = FromColorRef(m.lineColor);
    const QColor fill = FromColorRef(m.fillColor, 70);
    const QRect area = m_rect->rect();
    switch (m.symbol) {
    case Csymbol::kFoundPeak:
    case Csymbol::kFoundPeakFixed: {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawPolygon(PeakArea());
        painter->setPen(QPen(line, 1.5));
        painter->setBrush(Qt::NoBrush);
        // The baseline comes after the fill so that it lies on top of it. It uses the marker's own
        // order of ends, which makes no difference to a line or its handles.
        const QPointF a = Pixel(m.x1, m.y1), b = Pixel(m.x2, m.y2);
        painter->drawLine(a, b);
        if (m.symbol == Csymbol::kFoundPeak) {
            // Handles at the ends that can be dragged.
            painter->setBrush(line);
            painter->drawRect(QRectF(a.x() - 3, a.y() - 3, 6, 6));
            painter->drawRect(QRectF(b.x() - 3, b.y() - 3, 6, 6));
        }
        break;
    }
    case Csymbol::kNoiseRegion: {
        // Pixel y grows downwards, so on an axis that is not reversed the larger level gives the
        // top edge and the rectangle's height comes out positive.
        const QPointF a = Pixel(std::min(m.x1, m.x2), std::max(m.y1, m.y2));
        const QPointF b = Pixel(std::max(m.x1, m.x2), std::min(m.y1, m.y2));
        QRectF r(a, b);
        if (r.height() < 4) {  // equal levels: a band of a few pixels
            r.setTop(r.center().y() - 2);
            r.setHeight(4);
        }
        painter->setPen(QPen(line, 1.0, Qt::DashLine));
        painter->setBrush(fill);
        painter->drawRect(r);
        break;
    }
    case Csymbol::kSpectrumPosition: {
        const double xa = Pixel(m.x1, 0).x();
        const double xb = Pixel(m.x2, 0).x();
        painter->setPen(QPen(line, 1.0));
        // Only x matters here, hence the 0 passed as y above. A range under one pixel wide, such
        // as a single position, becomes one vertical line over the whole plot height, as a
        // rectangle that thin would hardly show.
        if (std::abs(xb - xa) >= 1.0 && m.x2 != m.x1) {
            painter->setBrush(fill);
            painter->drawRect(QRectF(QPointF(std::min(xa, xb), area.top()), QPointF(std::max(xa, xb), area.bottom())));
        } else {
            painter->drawLine(QPointF(xa, area.top()), QPointF(xa, area.bottom()));
        }
        break;
    }
    default: {
        painter->setPen(QPen(line, 1.0));
        painter->drawLine(Pixel(m.x1, m.y1), Pixel(m.x2, m.y2));
        break;
    }
    }
}

QCustomPlot* NewPlot(QWidget* parent)
{
    auto* plot = new QCustomPlot(parent);
    // An empty set turns off the plot library's own dragging, zooming and selecting.
    plot->setInteractions(QCP::Interactions());
    plot->setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    plot->setNoAntialiasingOnDrag(true);
    // QCustomPlot creates a layer of this name itself, so the lookup finds it on a new plot.
    plot->layer(kOverlayLayer)->setMode(QCPLayer::lmBuffered);
    return plot;
}

QCPItemRect* NewRubberBand(QCustomPlot* plot, QCPAxisRect* rect)
{
    auto* band = new QCPItemRect(plot);
    band->setLayer(kOverlayLayer);
    band->setClipAxisRect(rect);
    band->setPen(QPen(Qt::darkGray, 1.0, Qt::DotLine));
    band->setBrush(QColor(80, 80, 160, 40));
    band->setSelectable(false);
    // Absolute positions are widget pixels, so mouse positions fit directly and the band stays put
    // when the axes change.
    band->topLeft->setType(QCPItemPosition::ptAbsolute);
    band->bottomRight->setType(QCPItemPosition::ptAbsolute);
    band->setVisible(false);
    return band;
}

QCPItemLine* NewCrossHairLine(QCustomPlot* plot, QCPAxisRect* rect)
{
    auto* line = new QCPItemLine(plot);
    line->setLayer(kOverlayLayer);
    line->setClipAxisRect(rect);
    line->setPen(QPen(QColor(90, 90, 90), 1.0));
    line->setSelectable(false);
    line->start->setType(QCPItemPosition::ptAbsolute);
    line->end->setType(QCPItemPosition::ptAbsolute);
    line->setVisible(false);
    return line;
}

// Only moves and shows the lines; they appear on screen once the overlay layer is replotted.
// QRect's right() and bottom() name the last pixel inside, hence the added 1: an area from 10 with
// width 100 has right() 109, and the line runs to 110.
void PlaceCrossHair(QCPItemLine* horizontal, QCPItemLine* vertical, const QRect& area, const QPointF& point)
{
    horizontal->start->setPixelPosition(QPointF(area.left(), point.y()));
    horizontal->end->setPixelPosition(QPointF(area.right() + 1, point.y()));
    vertical->start->setPixelPosition(QPointF(point.x(), area.top()));
    vertical->end->setPixelPosition(QPointF(point.x(), area.bottom() + 1));
    horizontal->setVisible(true);
    vertical->setVisible(true);
}

}  // namespace grolix
