/*
 * Lays display sets out in rows and columns over one shared plot widget, with a scroll bar beside
 * each set's plot area. Cells are stored row by row, and the link values sit at the same indexes
 * in a parallel vector. A resize or a new frame width runs the full layout, while a finished
 * replot only puts the bars back beside the plot areas. SelectCell chooses the current cell, and
 * UpdateLinks hands that cell's X range to the linked ones.
 */
#include "suite/grolix/DisplaySetImpl.h"

#include "suite/grolix/Color.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

// The grid's widget: the plot inside the frame, a scroll bar beside each cell.
class GridWidget : public QWidget {
public:
    GridWidget(Cgrid* grid, QWidget* parent) : QWidget(parent), m_grid(grid) {}
    Cgrid::Impl* d = nullptr;

    void Layout()
    {
        const int f = FrameWidth();
        const QRect inner = rect().adjusted(f, f, -f, -f);
        d->plot->setGeometry(inner.adjusted(0, 0, -kBar, 0));
        PlaceBars();
    }
    void PlaceBars()
    {
        Cgrid::Position pos;
        for (CrawDisplaySet* s = m_grid->FirstClient(pos); s; s = m_grid->NextClient(pos)) {
            QScrollBar* bar = s->ScrollBar();
            if (!bar)
                continue;
            // Taking the host offset off gives coordinates of the plot widget itself, which mapTo
            // needs to reach this widget's coordinates.
            const QRectF area = s->PlotArea().translated(-s->HostOffset());
            const QPoint top = d->plot->mapTo(this, QPoint(0, int(area.top())));
            // QRect::right() is the last pixel inside, so the bar starts one further on, in the
            // strip Layout keeps free. A flat area still gets a bar one pixel high.
            bar->setGeometry(d->plot->geometry().right() + 1, top.y(), kBar, std::max(1, int(area.height())));
        }
    }
    // Half the set width, rounded up: 3 gives 2, 1 gives 1, and zero or a negative width gives no
    // frame.
    int FrameWidth() const { return std::max(0, (d->frame + 1) / 2); }

protected:
    void resizeEvent(QResizeEvent*) override { Layout(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const int f = FrameWidth();
        if (f > 0) {
            const QColor c = grolix::FromColorRef(m_grid->IsActive() ? d->activeColor : d->inactiveColor);
            p.setPen(QPen(c, f));
            p.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so the path moves in by half the pen: with f = 2 it
            // lies 1 pixel inside and the stroke fills pixels 0 to 2.
            p.drawRect(QRectF(rect()).adjusted(f / 2.0, f / 2.0, -f / 2.0, -f / 2.0));
        }
    }

private:
    static constexpr int kBar = 14;
    Cgrid* m_grid;
};

Cgrid::Cgrid(int rows, int cols, QWidget* parent)
    : m_nRows(std::max(1, rows)), m_nCols(std::max(1, cols)), d(std::make_unique<Impl>())
{
    m_cells.resize(size_t(m_nRows * m_nCols));
    m_links.assign(m_cells.size(), 0);
    d->widget = new GridWidget(this, parent);
    // Layout and PlaceBars reach the plot through this pointer, so it must be set before either
    // runs.
    d->widget->d = d.get();
    d->plot = grolix::NewPlot(d->widget);
    // The widget is also the connection's context, so the connection ends when the widget is
    // destroyed.
    QObject::connect(d->plot, &QCustomPlot::afterReplot, d->widget, [w = d->widget] { w->PlaceBars(); });
    d->widget->resize(600, 400);
    // A widget not yet shown gets its resize event only on showing, so the first layout is done by
    // hand.
    d->widget->Layout();
}

// The sets go first, while the plot they are attached to still exists; deleting the widget then
// takes the plot with it.
Cgrid::~Cgrid()
{
    for (auto& c : m_cells)
        c.reset();
    delete d->widget;
}

void Cgrid::SetClient(int row, int col, CrawDisplaySet* set)
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return;
    auto& cell = m_cells[size_t(Index(row, col))];
    // The cell's former set is destroyed here, before the new one attaches.
    cell.reset(set);
    if (set)
        set->Attach(this, row, col);
}

CrawDisplaySet* Cgrid::Client(int row, int col) const
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return nullptr;
    return m_cells[size_t(Index(row, col))].get();
}

CrawDisplaySet* Cgrid::FirstClient(Position& pos) const
{
    pos.index = -1;
    return NextClient(pos);
}

// Skips empty cells. With sets in cells 0 and 3 of a 2 by 2 grid, the walk gives 0, then 3, then
// null with the position at 4, so further calls stay null.
CrawDisplaySet* Cgrid::NextClient(Position& pos) const
{
    for (int i = pos.index + 1; i < int(m_cells.size()); ++i) {
        if (m_cells[size_t(i)]) {
            pos.index = i;
            return m_cells[size_t(i)].get();
        }
    }
    pos.index = int(m_cells.size());
    return nullptr;
}

// When the current cell is empty, the first occupied cell stands in, without becoming current;
// null means that the grid holds no set.
CrawDisplaySet* Cgrid::GetCurrent() const
{
    if (m_nCurrent >= 0 && m_nCurrent < int(m_cells.size()) && m_cells[size_t(m_nCurrent)])
        return m_cells[size_t(m_nCurrent)].get();
    Position pos;
    return FirstClient(pos);
}

void Cgrid::SetFrame(int width, unsigned activeColor, unsigned inactiveColor, int)
{
    d->frame = width;
    d->activeColor = activeColor;
    d->inactiveColor = inactiveColor;
    d->widget->Layout();
    d->widget->update();
}

void Cgrid::SetActive(int active)
{
    m_bActive = active ? 1 : 0;
    d->widget->update();
}

// False means either no cell was hit or the hit cell was current already. The link answer is
// written on any hit, and left untouched on a miss.
bool Cgrid::SelectCell(const QPointF& p, int* linkToPosition)
{
    for (int i = 0; i < int(m_cells.size()); ++i) {
        CrawDisplaySet* s = m_cells[size_t(i)].get();
        if (s && s->PlotArea().contains(p)) {
            if (linkToPosition)
                *linkToPosition = m_links[size_t(i)] == 2 ? 1 : 0;
            const bool changed = i != m_nCurrent;
            m_nCurrent = i;
            return changed;
        }
    }
    return false;
}

int Cgrid::CellAt(const QPointF& p) const
{
    for (int i = 0; i < int(m_cells.size()); ++i) {
        const CrawDisplaySet* s = m_cells[size_t(i)].get();
        if (s && s->PlotArea().contains(p))
            return i;
    }
    return -1;
}

void Cgrid::SetLink(int row, int col, int link)
{
    if (row >= 0 && row < m_nRows && col >= 0 && col < m_nCols)
        m_links[size_t(Index(row, col))] = link;
}

// The current cell's own link does not count; another occupied cell with a nonzero link does.
bool Cgrid::IsCurrentLinked() const
{
    for (int i = 0; i < int(m_cells.size()); ++i)
        if (i != m_nCurrent && m_cells[size_t(i)] && m_links[size_t(i)])
            return true;
    return false;
}

bool Cgrid::UpdateLinks()
{
    CrawDisplaySet* cur = GetCurrent();
    if (!cur)
        return false;
    double lo = 0.0, hi = 0.0;
    cur->GetTimeRange(lo, hi);
    bool changed = false;
    for (int i = 0; i < int(m_cells.size()); ++i) {
        CrawDisplaySet* s = m_cells[size_t(i)].get();
        // Cells of another display type are passed over, so a range is handed on only between
        // displays of the same kind. The |= still calls SetXRange on later cells once one has
        // moved.
        if (s && s != cur && m_links[size_t(i)] && s->GetDisplayType() == cur->GetDisplayType())
            changed |= s->GetActiveDisplay()->SetXRange(lo, hi);
    }
    return changed;
}

QWidget* Cgrid::Widget() const { return d->widget; }

void Cgrid::Draw()
{
    Position pos;
    for (CrawDisplaySet* s = FirstClient(pos); s; s = NextClient(pos))
        s->Sync();
    // Replots once for all cells, after every set has synced, and repaints at once instead of
    // queueing it. The afterReplot signal then places the scroll bars.
    d->plot->replot(QCustomPlot::rpImmediateRefresh);
}

void Cgrid::SetGeometry(const QRect& r)
{
    d->widget->setGeometry(r);
}
