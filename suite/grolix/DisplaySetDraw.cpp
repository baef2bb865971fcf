// Drawing of a display set: what it shows is handed to its plot's objects, and only
// what changed since the last drawing (a trace's points are handed over once).
#include "suite/grolix/DisplaySetImpl.h"

#include "suite/grolix/Color.h"

#include <QPainter>

#include <algorithm>

using grolix::FromColorRef;

// Declared ahead because Attach and Sync use both functions before their definitions.
static void MakeOverlayItems(CrawDisplaySet::Impl* d);
static void PlaceLabels(CrawDisplaySet::Impl* d);

namespace {

QString FormatNumber(double v, int decimals)
{
    // Negative decimals count as 0; 50.126 with 2 decimals gives "50.13".
    return QString::number(v, 'f', std::max(0, decimals));
}

void SetupAxisRect(QCPAxisRect* rect)
{
    // The top and right axes serve only as a frame: they get no ticks or numbers, and their ranges
    // aren't tied to the bottom and left ones.
    rect->setupFullAxesBox(false);
    rect->axis(QCPAxis::atTop)->setTicks(false);
    rect->axis(QCPAxis::atRight)->setTicks(false);
    rect->axis(QCPAxis::atTop)->setTickLabels(false);
    rect->axis(QCPAxis::atRight)->setTickLabels(false);
    rect->axis(QCPAxis::atLeft)->setNumberFormat(QStringLiteral("gb"));
    rect->axis(QCPAxis::atLeft)->setNumberPrecision(3);
    // Empty orientations switch off the library's own dragging and zooming, which would move the
    // axes without the display knowing.
    rect->setRangeDrag(Qt::Orientations());
    rect->setRangeZoom(Qt::Orientations());
}

}  // namespace

void CrawDisplaySet::Attach(Cgrid* grid, int row, int col)
{
    // Whatever the set drew in before, another cell or a plot of its own, is given up first, so
    // the pointers below never mix two plots.
    Detach();
    d->grid = grid;
    d->plot = grid->d->plot;
    QCPLayoutGrid* layout = d->plot->plotLayout();
    QCPAxisRect* rect = nullptr;
    // A new plot already has one axis rect in its first cell. The first set placed there takes it
    // over; the property marks it as taken, so that a later set doesn't share it.
    if (row == 0 && col == 0 && d->plot->axisRectCount() > 0 && layout->element(0, 0)
        && layout->element(0, 0)->property("grolixTaken").isNull()) {
        rect = d->plot->axisRect(0);
    } else {
        rect = new QCPAxisRect(d->plot);
        layout->addElement(row, col, rect);
    }
    rect->setProperty("grolixTaken", true);
    SetupAxisRect(rect);
    d->rect = rect;
    d->graph = d->plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    // The graph is the context object of both connections. When Detach removes the graph they end
    // with it, so neither lambda can run on the Impl after that.
    QObject::connect(d->plot, &QCustomPlot::afterReplot, d->graph, [impl = d.get()] { ++impl->replots; });
    QObject::connect(d->plot, &QCustomPlot::afterLayout, d->graph, [impl = d.get()] { PlaceLabels(impl); });
    d->bar = new QScrollBar(Qt::Vertical, d->plot->parentWidget());
    // Only a movement by the user reaches VScroll, because SyncScrollBar raises the flag around
    // its own changes. Nothing is drawn when the window didn't move, for instance at the end of
    // the scale.
    QObject::connect(d->bar, &QScrollBar::valueChanged, d->bar, [this](int v) {
        if (!d->syncingBar && VScroll(SB_THUMBTRACK, v))
            Draw();
    });
    d->bar->show();
}

void CrawDisplaySet::Detach()
{
    // Items and graph hang on the rect's axes, so they are removed before the rect itself.
    if (d->plot && d->rect) {
        for (auto* m : d->markers)
            d->plot->removeItem(m);
        for (auto* l : d->labels)
            d->plot->removeItem(l);
        for (QCPAbstractItem* it : std::initializer_list<QCPAbstractItem*>{d->message, d->band, d->bandLine,
                                                                            d->crossH, d->crossV})
            if (it)
                d->plot->removeItem(it);
        if (d->graph)
            d->plot->removeGraph(d->graph);
        // The plot's first axis rect stays in the layout and only loses its mark, so that Attach
        // can use it again. A grid's other rects leave the layout with their set.
        if (d->grid && d->rect != d->plot->axisRect(0))
            d->plot->plotLayout()->remove(d->rect);
        else if (d->rect)
            d->rect->setProperty("grolixTaken", QVariant());
    }
    delete d->bar.data();
    d->markers.clear();
    d->labels.clear();
    d->message = nullptr;
    d->band = nullptr;
    d->bandLine = nullptr;
    d->crossH = d->crossV = nullptr;
    d->graph = nullptr;
    d->rect = nullptr;
    d->grid = nullptr;
    d->plot = nullptr;
    // A plot of its own is deleted only now, after its items were removed and the pointers to them
    // cleared.
    d->own.reset();
    // What was shown is forgotten, so that the next Sync hands its points, markers and labels to
    // the new plot in full. Type -1 matches neither display.
    d->shownData = nullptr;
    d->shownTrace.reset();
    d->shownSpecRevision = 0;
    d->shownType = -1;
    d->shownMarkerRev = ~quint64(0);
    d->shownLabels.clear();
}

void CrawDisplaySet::SetRect(const QRect& rect)
{
    // In a grid the layout decides the size. Otherwise the plot may not exist yet, and Sync
    // creates it before it is sized.
    if (d->grid)
        return;
    if (!d->plot)
        Sync();
    d->plot->setGeometry(rect);
}

void CrawDisplaySet::Sync()
{
    // Outside a grid the plot is made on first use. It has no parent, belongs to the set through
    // own, and starts at 600 by 400 until SetRect or DrawInto sizes it.
    if (!d->plot) {
        d->own.reset(grolix::NewPlot(nullptr));
        d->own->resize(600, 400);
        d->plot = d->own.get();
        d->rect = d->plot->axisRect(0);
        SetupAxisRect(d->rect);
        d->graph = d->plot->addGraph(d->rect->axis(QCPAxis::atBottom), d->rect->axis(QCPAxis::atLeft));
        QObject::connect(d->plot, &QCustomPlot::afterReplot, d->graph, [impl = d.get()] { ++impl->replots; });
        QObject::connect(d->plot, &QCustomPlot::afterLayout, d->graph, [impl = d.get()] { PlaceLabels(impl); });
    }
    QCustomPlot* plot = d->plot;
    QCPAxis* xAxis = d->rect->axis(QCPAxis::atBottom);
    QCPAxis* yAxis = d->rect->axis(QCPAxis::atLeft);
    Cdisplay* disp = GetActiveDisplay();
    const bool chro = m_nDisplayType == 1;

    // Colours and axis texts.
    const quint32 back = chro ? m_chro.Look().m_crBack : m_spec.Look().m_crBack;
    d->rect->setBackground(QBrush(FromColorRef(back)));
    // The report's text comes first; the name from the display options fills in only when that is
    // empty.
    QString xName = Report().XLabelString();
    if (xName.isEmpty())
        xName = chro ? m_chro.Look().m_strXAxisName : m_spec.Look().m_strXAxisName;
    QString yName = Report().YAxisName(0);
    if (yName.isEmpty())
        yName = chro ? m_chro.Look().m_strYAxisName : m_spec.Look().m_strYAxisName;
    if (xAxis->label() != xName)
        xAxis->setLabel(xName);
    if (yAxis->label() != yName)
        yAxis->setLabel(yName);

    // Points: handed over only when the data changed.
    std::shared_ptr<const grolix::CTraceData> trace;
    QString message;
    if (chro) {
        trace = m_chro.Trace();
        // The trace is recognised by its address. shownTrace keeps the shown one alive, so a new
        // trace can't turn up at the same address and be taken for it.
        if (trace.get() != d->shownData || d->shownType != 1) {
            const auto& t = trace->t;
            const auto& y = trace->y;
            QVector<QCPGraphData> points(qsizetype(t.size()));
            for (size_t i = 0; i < t.size(); ++i)
                points[qsizetype(i)] = QCPGraphData(t[i], y[i]);
            // True tells the library that the points are already in ascending X order. It doesn't
            // sort them then, so the times must come sorted; the masses below are handed over on
            // the same terms.
            d->graph->data()->set(points, true);
            d->graph->setLineStyle(QCPGraph::lsLine);
            // Where many points fall on one pixel, the library draws fewer of them, which keeps
            // long traces quick.
            d->graph->setAdaptiveSampling(true);
            d->shownData = trace.get();
            d->shownTrace = trace;
            d->shownType = 1;
        }
        d->graph->setPen(QPen(FromColorRef(m_chro.Look().m_crTrace[0]), 1.0));
        if (trace->Empty())
            message = trace->error.isEmpty() ? QStringLiteral("No data") : trace->error;
    } else {
        const auto& x = m_spec.Masses();
        const auto& y = m_spec.Intensities();
        // Every spectrum read is handed over: the next scan's points often come into the
        // storage of the last one's, of the same size.
        if (m_spec.DataRevision() != d->shownSpecRevision || d->shownType != 0
            || d->graph->data()->size() != int(x.size())) {
            QVector<QCPGraphData> points(qsizetype(x.size()));
            for (size_t i = 0; i < x.size(); ++i)
                points[qsizetype(i)] = QCPGraphData(x[i], y[i]);
            d->graph->data()->set(points, true);
            // Each mass is drawn as a stick from the zero line instead of being joined to its
            // neighbours.
            d->graph->setLineStyle(QCPGraph::lsImpulse);
            d->shownData = x.data();
            d->shownTrace.reset();
            d->shownSpecRevision = m_spec.DataRevision();
            d->shownType = 0;
        }
        d->graph->setPen(QPen(FromColorRef(m_spec.Look().m_crProfile), 1.0));
        // Data without points means that no spectrum is there to show, which gets a different
        // message from no data at all.
        if (x.empty())
            message = m_data.HasData() ? QStringLiteral("No spectrum") : QStringLiteral("No data");
    }

    // Ranges.
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 1.0;
    disp->GetXRange(x0, x1);
    // The library doesn't accept a range without width and would keep its old one, so limits of 0
    // and 0 become 0 to 1.
    if (!(x1 > x0))
        x1 = x0 + 1.0;
    disp->GetShownY(y0, y1);
    xAxis->setRange(x0, x1);
    yAxis->setRange(y0, y1);

    // Markers.
    const CmarkerList& markers = chro ? m_chro.Markers() : m_specMarkers;
    // Markers are rebuilt as a whole when the list or the trace they refer to changes. The trace
    // pointer is null for a spectrum, which also tells the two lists apart if their revisions
    // happen to be equal.
    if (markers.Revision() != d->shownMarkerRev || trace.get() != d->shownMarkerTrace
        || int(d->markers.size()) != markers.GetCount()) {
        for (auto* m : d->markers)
            plot->removeItem(m);
        d->markers.clear();
        for (const CMarker& m : markers.Markers())
            d->markers.push_back(new grolix::MarkerItem(plot, d->rect, m, trace));
        d->shownMarkerRev = markers.Revision();
        d->shownMarkerTrace = trace.get();
    }

    // Labels: the detector's peaks and the peaks handed over.
    struct Label {
        double x, y;
        QString text;
        bool bold;
    };
    std::vector<Label> labels;
    if (chro && !trace->Empty()) {
        const ChroDisplayOptions& look = m_chro.Look();
        CpeaksTrace points(trace);
        std::vector<double> handed;
        for (int i = 0; i < m_chro.Data().NumPeaks(); ++i) {
            const CPeak& p = m_chro.Data().Peak(i);
            // A peak handed over gets a label only if the trace has a point for its apex time. The
            // label stands at that point's intensity, so that it sits on the drawn line.
            if (const CdataPoint* pt = points.FindPeak(p.ApexRT())) {
                labels.push_back({p.ApexRT(), pt->intensity, FormatNumber(p.ApexRT(), look.m_nRTLabelDecimals), true});
                handed.push_back(p.ApexRT());
            }
        }
        // Twice the mean point spacing counts as the same peak. With 601 points over 30 minutes
        // the spacing is 0.05 and the limit 0.1, so a detected peak at 5.08 is skipped beside one
        // handed over at 5.00. A single point gives a limit of 0.
        const double near = 2.0 * (trace->t.size() > 1 ? (trace->t.back() - trace->t.front()) / double(trace->t.size() - 1) : 0.0);
        for (const grolix::CPeakLabel& l : m_chro.Labels()) {
            if (std::any_of(handed.begin(), handed.end(), [&](double t) { return std::abs(t - l.time) <= near; }))
                continue;
            // The chosen values are stacked, one to a line. With none chosen the peak gets no
            // label.
            QStringList parts;
            if (look.m_nLabelTime)
                parts << FormatNumber(l.time, look.m_nRTLabelDecimals);
            if (look.m_nLabelArea)
                parts << QStringLiteral("A: %1").arg(l.area, 0, 'g', 4);
            if (look.m_nLabelHeight)
                parts << QStringLiteral("H: %1").arg(l.height, 0, 'g', 4);
            if (look.m_nLabelSN)
                // A peak without measurable noise has no S/N (-1): "NA", as the peak
                // information shows it.
                parts << (l.sn == -1.0 ? QStringLiteral("S/N: NA") : QStringLiteral("S/N: %1").arg(l.sn, 0, 'f', 1));
            if (!parts.isEmpty())
                labels.push_back({l.time, l.intensity, parts.join(QLatin1Char('\n')), false});
        }
    } else if (!chro) {
        // The largest peaks of the spectrum, by mass.
        const auto& x = m_spec.Masses();
        const auto& y = m_spec.Intensities();
        std::vector<size_t> idx(x.size());
        for (size_t i = 0; i < idx.size(); ++i)
            idx[i] = i;
        // The count is held between 0 and the number of points, as partial_sort needs its middle
        // inside the range.
        const size_t n = std::min<size_t>(idx.size(), size_t(std::max(0, m_spec.LabelCount())));
        // Indices are sorted instead of the points, which must stay in mass order for the graph.
        // Only the first n need to be in order, and they come out strongest first, as PlaceLabels
        // expects.
        std::partial_sort(idx.begin(), idx.begin() + qsizetype(n), idx.end(), [&](size_t a, size_t b) { return y[a] > y[b]; });
        if (m_spec.Look().m_nLabelMass)
            for (size_t k = 0; k < n; ++k)
                labels.push_back({x[idx[k]], y[idx[k]], FormatNumber(x[idx[k]], m_spec.Look().m_nLabelDecimals), false});
    }
    // A chromatogram's labels are placed in turn, the peaks handed over (the component's)
    // first, then the tallest: where two would lie over each other the lower one's goes.
    if (chro)
        std::stable_sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) {
            // A peak handed over with intensity 100 comes before a detected one with 900; within
            // each group the taller goes first.
            return a.bold != b.bold ? a.bold : a.y > b.y;
        });
    // Position, text and weight of all labels are joined into one key, so that the text items are
    // made anew only when one of these changes and a mere zoom keeps them.
    QString signature;
    for (const Label& l : labels)
        signature += QStringLiteral("%1,%2,%3,%4;").arg(l.x, 0, 'g', 12).arg(l.y, 0, 'g', 12).arg(l.text).arg(l.bold);
    if (signature != d->shownLabels || d->labels.size() != labels.size()) {
        for (auto* t : d->labels)
            plot->removeItem(t);
        d->labels.clear();
        QFont font = plot->font();
        // Labels take 85 % of the plot's font but at least 6 points: 10 becomes 8.5. A font sized
        // in pixels reports -1 and so also gets 6.
        font.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.85));
        for (const Label& l : labels) {
            auto* item = new QCPItemText(plot);
            item->setClipAxisRect(d->rect);
            item->setClipToAxisRect(true);
            item->position->setAxes(xAxis, yAxis);
            item->position->setType(QCPItemPosition::ptPlotCoords);
            item->position->setCoords(l.x, l.y);
            // Three pixels below the text lift it off the peak, because its bottom edge is what
            // gets aligned there.
            item->setPadding(QMargins(0, 0, 0, 3));
            QFont f = font;
            f.setBold(l.bold);
            item->setFont(f);
            item->setText(l.text);
            item->setSelectable(false);
            if (chro && m_chro.Look().m_nLabelBoxed)
                item->setPen(QPen(Qt::black));
            d->labels.push_back(item);
        }
        d->shownLabels = signature;
    }
    // Labels are kept inside the plot and clear of each other each time the plot is
    // laid out.
    PlaceLabels(d.get());

    // A message where there is nothing to draw (the raw file's error text).
    if (!message.isEmpty() && !d->message) {
        // Made only when first needed. Its place is a ratio of the axis rect, so it stays in the
        // middle at any size.
        d->message = new QCPItemText(plot);
        d->message->setClipAxisRect(d->rect);
        d->message->position->setAxisRect(d->rect);
        d->message->position->setType(QCPItemPosition::ptAxisRectRatio);
        d->message->position->setCoords(0.5, 0.5);
        d->message->setSelectable(false);
    }
    // Once made, the item is kept and only hidden while there is no message.
    if (d->message) {
        d->message->setText(message);
        d->message->setVisible(!message.isEmpty());
    }
    d->shownMessage = message;

    // This must come before the caller's replot, so that the overlay's items are already part of
    // that full drawing.
    MakeOverlayItems(d.get());
    if (m_pInput)
        m_pInput->AddRegion(this);
    // A range may have been changed by a zoom or a link, so the bar is set from the display at
    // every drawing.
    SyncScrollBar();
}

void CrawDisplaySet::Draw()
{
    Sync();
    // Repaints before returning, unlike Invalidate, which leaves it to the event loop.
    d->plot->replot(QCustomPlot::rpImmediateRefresh);
}

void CrawDisplaySet::Invalidate()
{
    // The state is still taken over at once; only the painting waits. Several calls before the
    // next pass lead to one replot.
    Sync();
    d->plot->replot(QCustomPlot::rpQueuedReplot);
}

void CrawDisplaySet::DrawInto(QPainter& painter, const QRect& rect, double scale)
{
    Sync();
    if (!(scale > 0.0))
        scale = 1.0;
    // A rect of 1200 by 800 at scale 2 is laid out as 600 by 400 and rendered back to 1200 by 800
    // pixels, so texts and lines come out twice as large. Each side is at least 1 pixel.
    const QSize laid(std::max(1, int(std::lround(rect.width() / scale))), std::max(1, int(std::lround(rect.height() / scale))));
    // A grid's plot is shared with other sets and on screen, so it keeps its size; toPixmap lays
    // it out for the image only.
    if (!d->grid)
        d->plot->resize(laid);
    const QPixmap image = d->plot->toPixmap(laid.width(), laid.height(), scale);
    painter.drawPixmap(rect, image);
}

// A label stands centred over its stick or peak; one that would stand out of the plot at
// either end of the x range (half of "50.12" cut off by the axis) is set against its
// stick there, its text starting or ending at the stick, so that it is read whole.
// Labels come strongest first (a chromatogram's: its component's peaks first): one that
// would lie over a stronger one's is left out (near masses wrote "193.45" and "213.61"
// into each other, near peaks "3.61" and "3.70"), and so is one whose stick or peak lies
// outside the shown range. Run when the plot has been laid out (its size and ranges of
// this drawing, on the screen or a page).
static void PlaceLabels(CrawDisplaySet::Impl* d)
{
    const QRect area = d->rect->rect();
    // The corners follow from the text, the font and the current alignment, so the box must be
    // taken again after each change of alignment.
    auto box = [](QCPItemText* item) {
        return QRectF(item->topLeft->pixelPosition(), item->bottomRight->pixelPosition()).normalized();
    };
    std::vector<QRectF> shown;
    for (QCPItemText* item : d->labels) {
        // An earlier layout may have left the label set to one side, so each pass starts from
        // centred.
        item->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        const double x = item->position->pixelPosition().x();
        // QRect's right is the last pixel inside, so the edge lies one further on.
        if (x < area.left() || x > area.right() + 1) {
            item->setVisible(false);
            continue;
        }
        const QRectF centred = box(item);
        if (centred.left() < area.left())
            item->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        else if (centred.right() > area.right() + 1)
            item->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
        const QRectF placed = box(item);
        // Only labels already shown can block one; a hidden label leaves its place free. Each
        // needs 2 pixels of clearance at the sides: a box from 100 to 140 counts as 98 to 142 and
        // hides one starting at 141.
        const bool free = std::none_of(shown.begin(), shown.end(),
                                       [&](const QRectF& r) { return r.adjusted(-2, 0, 2, 0).intersects(placed); });
        item->setVisible(free);
        if (free)
            shown.push_back(placed);
    }
}

// The overlay's items are made with the plot's first drawing: putting an item on a
// buffered layer later would make the next overlay repaint a full replot.
static void MakeOverlayItems(CrawDisplaySet::Impl* d)
{
    QCustomPlot* plot = d->plot;
    // Band and line are made together, so one test covers both. Later calls do nothing until
    // Detach has cleared the pointers.
    if (!d->band) {
        d->band = grolix::NewRubberBand(plot, d->rect);
        d->bandLine = new QCPItemLine(plot);
        d->bandLine->setLayer(grolix::kOverlayLayer);
        d->bandLine->setClipAxisRect(d->rect);
        d->bandLine->setPen(QPen(QColor(0, 0, 255), 1.5));
        d->bandLine->setSelectable(false);
        // Both ends are plain pixels, so the line stays under the pointer whatever the axis ranges
        // are.
        d->bandLine->start->setType(QCPItemPosition::ptAbsolute);
        d->bandLine->end->setType(QCPItemPosition::ptAbsolute);
        d->bandLine->setVisible(false);
    }
    if (!d->crossH) {
        d->crossH = grolix::NewCrossHairLine(plot, d->rect);
        d->crossV = grolix::NewCrossHairLine(plot, d->rect);
    }
}

void CrawDisplaySet::ShowBand(int style, const QPointF& p1, const QPointF& p2)
{
    if (!d->plot)
        return;
    QCustomPlot* plot = d->plot;
    const QPointF off = HostOffset();
    // The points come in host coordinates, while the items and the axis rect use the plot's own.
    const QPointF a = p1 - off, b = p2 - off;
    MakeOverlayItems(d.get());
    const QRect area = d->rect->rect();
    const bool line = style == 6 || style == 8;
    // Styles 6 and 8 draw a line, the others a rectangle. Just one of the two items is visible at
    // a time.
    d->band->setVisible(!line);
    d->bandLine->setVisible(line);
    if (line) {
        d->bandLine->start->setPixelPosition(a);
        d->bandLine->end->setPixelPosition(b);
    } else if (style == 4) {  // a region spans the plot's height
        d->band->topLeft->setPixelPosition(QPointF(std::min(a.x(), b.x()), area.top()));
        d->band->bottomRight->setPixelPosition(QPointF(std::max(a.x(), b.x()), area.bottom()));
    } else {
        // The corners are ordered, so a drag may go in any direction: from (200, 50) to (120, 90)
        // gives the corners (120, 50) and (200, 90).
        d->band->topLeft->setPixelPosition(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())));
        d->band->bottomRight->setPixelPosition(QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    }
    // Only the overlay layer is painted again, so following the pointer doesn't redraw the trace.
    plot->layer(grolix::kOverlayLayer)->replot();
}

void CrawDisplaySet::HideBand()
{
    // Before the first drawing and after Detach there is no band, and then perhaps no plot either.
    if (!d->band)
        return;
    d->band->setVisible(false);
    d->bandLine->setVisible(false);
    d->plot->layer(grolix::kOverlayLayer)->replot();
}

void CrawDisplaySet::ShowCrossHair(const QPointF& p, int)
{
    // The size argument is not used: the lines are placed from the plot's rect and the point
    // alone.
    if (!d->plot || !d->rect)
        return;
    QCustomPlot* plot = d->plot;
    MakeOverlayItems(d.get());
    grolix::PlaceCrossHair(d->crossH, d->crossV, d->rect->rect(), p - HostOffset());
    plot->layer(grolix::kOverlayLayer)->replot();
}

void CrawDisplaySet::HideCrossHair()
{
    // Both lines are made together, so the first stands for the pair.
    if (!d->crossH)
        return;
    d->crossH->setVisible(false);
    d->crossV->setVisible(false);
    d->plot->layer(grolix::kOverlayLayer)->replot();
}
