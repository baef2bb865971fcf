/*
 * Routes the calls made on a plot area to whichever of its two displays the type word selects, and
 * converts between data values and host pixels. Both displays read the set's own data copy through
 * one pointer. Range calls change only display state; the plot shows it after the next Draw or
 * Invalidate. The pixel conversions ask the axes instead, so they follow the ranges of the last
 * drawing rather than one set since. Scrolling and the scroll bar are two directions of one
 * mapping and must be changed together.
 */
#include "suite/grolix/DisplaySetImpl.h"

#include "suite/grolix/Color.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using grolix::FromColorRef;

// The displays get the address of the member m_data, which stays valid because the set can't be
// copied. No plot exists yet: it comes with Attach or with the first Sync.
CrawDisplaySet::CrawDisplaySet(int reportKind)
    : m_nReportKind(reportKind), m_nDisplayType(reportKind == kSpectrumReport ? 0 : 1), d(std::make_unique<Impl>())
{
    m_chro.SetDataObj(&m_data);
    m_spec.SetDataObj(&m_data);
    m_chroReport.SetXLabelString(QStringLiteral("Time (min)"));
    m_specReport.SetLabelStrings(CRawfile::kDetectorMS, 0, 1);
}

CrawDisplaySet::~CrawDisplaySet()
{
    // The input lets go of the region first, while the plot and its axes still exist for a
    // conversion. Detach then takes the set's items out of a plot that its grid may go on using.
    if (m_pInput)
        m_pInput->RemoveRegion(this);
    Detach();
}

Cdisplay* CrawDisplaySet::GetActiveDisplay()
{
    // The cast gives both branches one type, since pointers to the two display classes don't
    // convert to each other.
    return m_nDisplayType == 0 ? static_cast<Cdisplay*>(&m_spec) : &m_chro;
}

void CrawDisplaySet::SetTheDataObjToPlot(const CDataObj& data, int, int)
{
    // The assignment replaces what the displays' pointer refers to. They are handed the same
    // address again afterwards, so that call already sees the new data.
    m_data = data;
    m_chro.SetDataObj(&m_data);
    m_spec.SetDataObj(&m_data);
}

void CrawDisplaySet::SetCursorInput(CcursorInput* input)
{
    // The old input must drop the region before the pointer is overwritten, or it would keep
    // calling a set that no longer knows it. Null only unbinds.
    if (m_pInput && m_pInput != input)
        m_pInput->RemoveRegion(this);
    m_pInput = input;
    if (m_pInput)
        m_pInput->AddRegion(this);
}

void CrawDisplaySet::ClearAnnotations()
{
    // Both marker lists are emptied, whichever display is active. The drawn items go at the next
    // Sync.
    m_chro.Markers().RemoveAll();
    m_specMarkers.RemoveAll();
    m_chro.Data().ClearPeaks();
}

void CrawDisplaySet::NewMarker(const CellLink& link)
{
    // The first time is given for both ends, so the marker has no width and the link's second time
    // is ignored. 0x0000FF is red because colour words are 0x00BBGGRR.
    Markers().Add(0, 0, link.m_dIntensity1, link.m_dIntensity2, link.m_dTime1, link.m_dTime1, 0, 0, 0, 0x0000FF,
                  0x0000FF, Csymbol::kSpectrumPosition, 1, 0.0, 0.0, 0);
}

CpeaksTrace* CrawDisplaySet::GetCurrentDisplayTrace(int index)
{
    return m_nDisplayType == 1 ? m_chro.GetTrace(index) : nullptr;
}

bool CrawDisplaySet::HitTestMarker(const QPointF& p, CMarker* marker, int* edge)
{
    if (m_nDisplayType != 1)
        return false;
    // The area is widened by the tolerance, so that a baseline end on the border can still be
    // caught from just outside.
    const QRectF area = PlotArea();
    if (!area.adjusted(-5, -5, 5, 5).contains(p))
        return false;
    const double tol = 5.0;
    for (const CMarker& m : m_chro.Markers().Markers()) {
        if (m.symbol != Csymbol::kFoundPeak || !m.visible)
            continue;
        const QPointF a(ValueToX(m.x1), ValueToY(m.y1));
        const QPointF b(ValueToX(m.x2), ValueToY(m.y2));
        const double da = std::hypot(p.x() - a.x(), p.y() - a.y());
        const double db = std::hypot(p.x() - b.x(), p.y() - b.y());
        // The first marker in list order within reach wins, not the nearest of all. With the point
        // 3 pixels from the first end and 2 from the second, the edge is 2; a tie gives 1.
        if (std::min(da, db) <= tol) {
            if (marker)
                *marker = m;
            if (edge)
                *edge = da <= db ? 1 : 2;
            return true;
        }
    }
    return false;
}

double CrawDisplaySet::PercentSpan() const
{
    // GetActiveDisplay is not const because it hands out a writable display; here it is only read.
    return const_cast<CrawDisplaySet*>(this)->GetActiveDisplay()->FullSpan();
}

int CrawDisplaySet::XInputType() const
{
    return m_nDisplayType == 1 ? grolix::kInputTime : grolix::kInputMass;
}

int CrawDisplaySet::UpdateLink(const CellLink& link, int apply)
{
    if (!apply)
        return 0;
    Cdisplay* disp = GetActiveDisplay();
    bool changed = false;
    const bool point = link.m_dTime1 == link.m_dTime2;
    if (m_nDisplayType == 0 && link.m_nXAxisType == grolix::kInputTime) {
        // A position on a time axis picks the spectrum at that time.
        const int before = m_spec.Scan();
        m_spec.SetTimeRange(link.m_dTime1, link.m_dTime1);
        // Having had no scan before (0) counts as a change, even if the scan number stays the
        // same.
        changed = m_spec.Scan() != before || before == 0;
        return changed ? 1 : 0;
    }
    // A range on another kind of axis is ignored, so masses can't be taken for minutes.
    if ((link.m_nKind == 2 || link.m_nKind == 5) && !point && link.m_nXAxisType == XInputType())
        changed |= disp->SetXRange(link.m_dTime1, link.m_dTime2);
    if ((link.m_nKind == 3 || link.m_nKind == 5) && link.m_dIntensity1 != link.m_dIntensity2) {
        double y0 = link.m_dIntensity1, y1 = link.m_dIntensity2;
        // Percentages refer to the full-scale span: with a span of 2000000, 25 to 50 % becomes
        // 500000 to 1000000.
        if (link.m_nYAxisType == grolix::kInputPercent) {
            y0 = y0 / 100.0 * disp->FullSpan();
            y1 = y1 / 100.0 * disp->FullSpan();
        }
        // SetIntensityRange returns nothing, so the shown range is read before and after to learn
        // whether it moved.
        double s0 = 0.0, s1 = 0.0;
        disp->GetShownY(s0, s1);
        disp->SetIntensityRange(y0, y1);
        double n0 = 0.0, n1 = 0.0;
        disp->GetShownY(n0, n1);
        changed |= (n0 != s0 || n1 != s1);
    }
    return changed ? 1 : 0;
}

void CrawDisplaySet::GetTimeRange(double& lo, double& hi) { GetActiveDisplay()->GetXRange(lo, hi); }

bool CrawDisplaySet::SetTimeRange(double lo, double hi)
{
    // A spectrum display takes the times as a choice of scans and answers true even if the same
    // scans were set before.
    if (m_nDisplayType == 0) {
        m_spec.SetTimeRange(lo, hi);
        return true;
    }
    return m_chro.SetTimeRange(lo, hi);
}

void CrawDisplaySet::GetTimeLimits(double& lo, double& hi)
{
    // A spectrum's X axis carries masses, so its time limits come from the run header.
    if (m_nDisplayType == 0) {
        const CRawRunHeader h = m_data.GetRunHeader();
        lo = h.startTime;
        hi = h.endTime;
        return;
    }
    m_chro.GetTimeLimits(lo, hi);
}

bool CrawDisplaySet::RangeFull() { return GetActiveDisplay()->RangeFull(); }
bool CrawDisplaySet::RangeZoom() { return GetActiveDisplay()->RangeZoom(); }
bool CrawDisplaySet::RangeExpand() { return GetActiveDisplay()->RangeExpand(); }
bool CrawDisplaySet::ExpandVertical() { return GetActiveDisplay()->ExpandVertical(); }
bool CrawDisplaySet::ContractVertical() { return GetActiveDisplay()->ContractVertical(); }
bool CrawDisplaySet::ResetVertical() { return GetActiveDisplay()->ResetVertical(); }
void CrawDisplaySet::GetIntensityRange(double& lo, double& hi) { GetActiveDisplay()->GetIntensityRange(lo, hi); }
void CrawDisplaySet::SetIntensityRange(double lo, double hi) { GetActiveDisplay()->SetIntensityRange(lo, hi); }
// Mass ranges are asked of the spectrum display even while the chromatogram is active.
void CrawDisplaySet::GetMassRange(double& lo, double& hi) { m_spec.GetMassRange(lo, hi); }
void CrawDisplaySet::GetMassLimits(double& lo, double& hi) { m_spec.GetMassLimits(lo, hi); }

bool CrawDisplaySet::VScroll(int code, int pos, QScrollBar*, void*)
{
    Cdisplay* disp = GetActiveDisplay();
    if (!disp->IsYFixed())
        return false;
    double f0 = 0.0, f1 = 1.0, y0 = 0.0, y1 = 0.0;
    disp->GetFullScale(f0, f1);
    disp->GetShownY(y0, y1);
    const double span = f1 - f0, h = y1 - y0;
    // The window must be smaller than the full scale. The negated test also stops NaN, and it
    // keeps the clamp's lower bound below its upper one.
    if (!(h < span))
        return false;
    double top = y1;
    switch (code) {
    case SB_LINEUP: top += h / 10.0; break;
    case SB_LINEDOWN: top -= h / 10.0; break;
    case SB_PAGEUP: top += h; break;
    case SB_PAGEDOWN: top -= h; break;
    case SB_THUMBPOSITION:
    // The position counts thousandths of the span down from the top. On a scale of 0 to 1000 with
    // a window 200 high, position 300 puts the top at 700 and shows 500 to 700.
    case SB_THUMBTRACK: top = f1 - double(pos) / 1000.0 * span; break;
    case SB_TOP: top = f1; break;
    case SB_BOTTOM: top = f0 + h; break;
    default: return false;
    }
    top = std::clamp(top, f0 + h, f1);
    if (std::fabs(top - y1) <= span * 1e-12)
        return false;
    disp->SetIntensityRange(top - h, top);
    SyncScrollBar();
    return true;
}

QScrollBar* CrawDisplaySet::ScrollBar() const { return d->bar; }

void CrawDisplaySet::SyncScrollBar()
{
    // Only Attach makes a bar, so a set with its own plot has nothing to do here.
    if (!d->bar)
        return;
    Cdisplay* disp = GetActiveDisplay();
    double f0 = 0.0, f1 = 1.0, y0 = 0.0, y1 = 0.0;
    disp->GetFullScale(f0, f1);
    disp->GetShownY(y0, y1);
    const double span = f1 - f0;
    const double h = std::min(span, y1 - y0);
    // The inverse of VScroll: 500 to 700 shown of 0 to 1000 gives page 200, range 0 to 800 and
    // value 300.
    const int page = std::max(1, int(std::lround(1000.0 * h / span)));
    // Setting the range or value can emit valueChanged; the flag keeps the handler from scrolling
    // and drawing again.
    d->syncingBar = true;
    d->bar->setRange(0, std::max(0, 1000 - page));
    d->bar->setPageStep(page);
    d->bar->setSingleStep(std::max(1, page / 10));
    d->bar->setValue(int(std::lround(1000.0 * (f1 - y1) / span)));
    d->bar->setEnabled(disp->IsYFixed() && h < span);
    d->syncingBar = false;
}

QPointF CrawDisplaySet::HostOffset() const
{
    QWidget* host = m_pInput ? m_pInput->Host() : nullptr;
    if (!host || !d->plot || host == d->plot)
        return {};
    // mapTo needs an ancestor, so an unrelated host gets no offset.
    if (!host->isAncestorOf(d->plot))
        return {};
    return QPointF(d->plot->mapTo(host, QPoint(0, 0)));
}

QRectF CrawDisplaySet::PlotArea() const
{
    if (!d->rect)
        return {};
    // As the axes map values: X from left to left + width, Y from bottom (the last pixel
    // row) up by the height.
    const QRect r = d->rect->rect();
    // QRect's bottom is top + height - 1. With top 10 and height 100 the axis runs from pixel 109
    // up to 9, hence the top less 1.
    return QRectF(r.left(), r.top() - 1, r.width(), r.height()).translated(HostOffset());
}

double CrawDisplaySet::XToValue(double x) const
{
    // The axis knows only plot pixels, so the host offset comes off before the conversion;
    // ValueToX adds it afterwards. Without an axis rect the answer is 0.
    return d->rect ? d->rect->axis(QCPAxis::atBottom)->pixelToCoord(x - HostOffset().x()) : 0.0;
}

double CrawDisplaySet::YToValue(double y) const
{
    return d->rect ? d->rect->axis(QCPAxis::atLeft)->pixelToCoord(y - HostOffset().y()) : 0.0;
}

double CrawDisplaySet::ValueToX(double v) const
{
    return d->rect ? d->rect->axis(QCPAxis::atBottom)->coordToPixel(v) + HostOffset().x() : 0.0;
}

double CrawDisplaySet::ValueToY(double v) const
{
    return d->rect ? d->rect->axis(QCPAxis::atLeft)->coordToPixel(v) + HostOffset().y() : 0.0;
}

QWidget* CrawDisplaySet::PlotWidget() const { return d->plot; }

int CrawDisplaySet::NumMarkerItems(int symbol) const
{
    // Counts the items made by the last drawing, which can differ from a marker list changed
    // since.
    return int(std::count_if(d->markers.begin(), d->markers.end(),
                             [symbol](const grolix::MarkerItem* m) { return m->Marker().symbol == symbol; }));
}

int CrawDisplaySet::NumLabelItems() const { return int(d->labels.size()); }

QString CrawDisplaySet::ShownMessage() const { return d->shownMessage; }

int CrawDisplaySet::ReplotCount() const { return d->replots; }
