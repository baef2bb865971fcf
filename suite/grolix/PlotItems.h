#pragma once
// Plot items of the library (inside the library only: the plot library's types stay here).

#include "suite/grolix/Markers.h"
#include "suite/grolix/TraceData.h"

#include <qcustomplot.h>

#include <memory>

namespace grolix {

// A marker drawn in data coordinates of one axis rect.
class MarkerItem : public QCPAbstractItem {
public:
    MarkerItem(QCustomPlot* plot, QCPAxisRect* rect, const CMarker& marker,
               std::shared_ptr<const CTraceData> trace);
    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1.0; }
    const CMarker& Marker() const { return m_marker; }
    // The outline of a found peak's shaded area in pixels (baseline ends first).
    QPolygonF PeakArea() const;

protected:
    void draw(QCPPainter* painter) override;

private:
    QPointF Pixel(double x, double y) const;
    QCPAxisRect* m_rect;
    CMarker m_marker;
    std::shared_ptr<const CTraceData> m_trace;
};

// The plot and the widget with its scroll bars, as the grid builds them.
QCustomPlot* NewPlot(QWidget* parent);
// The buffered layer of the crosshair and the rubber band, repainted alone: the plot's
// own top layer (a further buffered layer would cost every replot one more buffer).
inline const char* kOverlayLayer = "overlay";
// The rubber band of a drag (dotted grey outline, pale blue fill) and one line of the
// crosshair (grey), each on the overlay layer, hidden, placed in pixels.
QCPItemRect* NewRubberBand(QCustomPlot* plot, QCPAxisRect* rect);
QCPItemLine* NewCrossHairLine(QCustomPlot* plot, QCPAxisRect* rect);
// Shows the crosshair's two lines through a pixel point across the whole plot area.
void PlaceCrossHair(QCPItemLine* horizontal, QCPItemLine* vertical, const QRect& area, const QPointF& point);

}  // namespace grolix
