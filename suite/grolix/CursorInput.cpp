/*
 * Turns window points into data values and drives the rubber band and crosshair over the plots.
 * CcursorInput finds the region under a point, and the region asks its plot area for geometry and
 * scaling on each call, so nothing goes stale when a plot is resized or zoomed. CcursorPick copies
 * its region when a gesture starts, while CcrossHair looks its region up again through the input
 * each time. Drawing itself is left to the plot area.
 */
#include "suite/grolix/CursorInput.h"

#include "suite/grolix/DisplaySet.h"

#include <algorithm>

CrawDisplaySet* CcursorRegion::DisplaySet() const { return dynamic_cast<CrawDisplaySet*>(m_pSet); }

int CcursorRegion::Kind() const { return m_pSet ? m_pSet->RegionKind() : -1; }

QRectF CcursorRegion::Rect() const { return m_pSet ? m_pSet->PlotArea() : QRectF(); }

bool CcursorRegion::Contains(const QPointF& p) const
{
    // An empty rectangle catches no point, so a plot without a size is never hit.
    const QRectF r = Rect();
    // The plot area's right and bottom pixel rows belong to it.
    return !r.isEmpty() && p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

double CcursorRegion::XValue(double x, int* type) const
{
    if (!m_pSet) {
        if (type)
            *type = grolix::kInputNone;
        return 0.0;
    }
    if (type)
        *type = m_pSet->XInputType();
    return m_pSet->XToValue(x);
}

double CcursorRegion::YValue(double y, int* type, bool percent) const
{
    if (!m_pSet) {
        if (type)
            *type = grolix::kInputNone;
        return 0.0;
    }
    const double v = m_pSet->YToValue(y);
    const double span = m_pSet->PercentSpan();
    // Without a positive span the percent request falls back to plain intensity, and the reported
    // type says which was used. With a span of 200, a value of 50 becomes 25 percent.
    percent = percent && span > 0.0;
    if (type)
        *type = percent ? grolix::kInputPercent : grolix::kInputIntensity;
    return percent ? v / span * 100.0 : v;
}

double CcursorRegion::XAtValue(double value) const { return m_pSet ? m_pSet->ValueToX(value) : 0.0; }

double CcursorRegion::YAtValue(double value) const { return m_pSet ? m_pSet->ValueToY(value) : 0.0; }

CcursorInput::~CcursorInput()
{
    // Walks m_bound rather than m_regions, since Clear() drops regions but not bindings.
    // ForgetCursorInput must not call RemoveRegion back, as erasing from m_bound would break this
    // loop.
    for (CplotArea* area : m_bound)
        area->ForgetCursorInput(this);
}

void CcursorInput::AddRegion(CplotArea* area)
{
    if (!area)
        return;
    if (std::find(m_bound.begin(), m_bound.end(), area) == m_bound.end())
        m_bound.push_back(area);
    // The two lists are checked separately: after Clear() an area is still bound but needs its
    // region again.
    for (const CcursorRegion& r : m_regions)
        if (r.Area() == area)
            return;
    // Growing the vector can move its elements, so a pointer from Find() should not be kept across
    // this call.
    m_regions.emplace_back(area);
}

void CcursorInput::RemoveRegion(CplotArea* area)
{
    std::erase_if(m_regions, [area](const CcursorRegion& r) { return r.Area() == area; });
    std::erase(m_bound, area);
}

CcursorRegion* CcursorInput::Find(int x, int y, int kind) { return Find(QPointF(x, y), kind); }

CcursorRegion* CcursorInput::Find(const QPointF& p, int kind)
{
    // Where regions overlap, the one registered first wins.
    for (CcursorRegion& r : m_regions)
        if ((kind < 0 || r.Kind() == kind) && r.Contains(p))
            return &r;
    return nullptr;
}

int CcursorInput::ConvertRange(const QPointF& p1, const QPointF& p2, int* xType, double* x1, double* x2, int* yType,
                               double* y1, double* y2, int clamp, int percent)
{
    CcursorRegion* region = Find(p1);
    if (!region)
        return 0;
    QPointF q = p2;
    if (!region->Contains(q)) {
        if (!clamp)
            return 0;
        const QRectF r = region->Rect();
        // Finding p1 proved the rectangle is not empty, so the clamp bounds are in order.
        q.setX(std::clamp(q.x(), r.left(), r.right()));
        q.setY(std::clamp(q.y(), r.top(), r.bottom()));
    }
    int xt = grolix::kInputNone, yt = grolix::kInputNone;
    // Values follow the order of the points, so a drag to the left gives x1 above x2 on a rising
    // axis. Outputs are written only after both points are accepted.
    const double a = region->XValue(p1.x(), &xt);
    const double b = region->XValue(q.x());
    const double c = region->YValue(p1.y(), &yt, percent != 0);
    const double e = region->YValue(q.y(), nullptr, percent != 0);
    if (xType)
        *xType = xt;
    if (x1)
        *x1 = a;
    if (x2)
        *x2 = b;
    if (yType)
        *yType = yt;
    if (y1)
        *y1 = c;
    if (y2)
        *y2 = e;
    return 1;
}

int CcursorPick::BandKind(const QPointF& p1, const QPointF& p2)
{
    const double dx = std::abs(p2.x() - p1.x()), dy = std::abs(p2.y() - p1.y());
    // One direction must be at least four times the other: 100 by 20 is 2, 10 by 40 is 3, 100 by
    // 30 is 5. Testing this one first makes a click, 0 by 0, answer 2.
    if (dy * 4.0 <= dx)
        return 2;
    if (dx * 4.0 <= dy)
        return 3;
    return 5;
}

void CcursorPick::Start(CcursorRegion* region, const QPointF& p1, const QPointF& p2, int style, int endSymbol,
                        CpeaksTrace*)
{
    if (!region) {
        m_bActive = false;
        return;
    }
    // Held by value, so the gesture survives the input clearing or regrowing its region list.
    m_region = *region;
    m_nStyle = style;
    m_nSymbol = endSymbol;
    m_p1 = p1;
    m_p2 = p2;
    m_bActive = true;
    Show();
}

void CcursorPick::Move(const QPointF& p)
{
    if (!m_bActive)
        return;
    const QRectF r = m_region.Rect();
    // The rectangle is read anew, so the limit follows a plot that changes size during the drag.
    m_p2 = QPointF(std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom()));
    Show();
}

void CcursorPick::Show()
{
    if (CplotArea* area = m_region.Area())
        area->ShowBand(m_nStyle, m_p1, m_p2);
}

int CcursorPick::End(QPointF* p1, QPointF* p2)
{
    if (!m_bActive)
        return 0;
    m_bActive = false;
    if (CplotArea* area = m_region.Area())
        area->HideBand();
    if (p1)
        *p1 = m_p1;
    if (p2)
        *p2 = m_p2;
    return m_nStyle == 1 ? BandKind(m_p1, m_p2) : m_nStyle;
}

CplotArea* CcrossHair::Set() const
{
    CcursorRegion* region = m_pInput ? m_pInput->Find(m_pos) : nullptr;
    return region ? region->Area() : nullptr;
}

void CcrossHair::MoveTo(CcursorInput& input, const QPointF& p)
{
    // The old area must be looked up before the input and position change, because Set() depends
    // on both. It is hidden only if the pointer has left it.
    CplotArea* old = Set();
    m_pInput = &input;
    m_pos = p;
    CplotArea* set = Set();
    if (m_bDrawn && old && old != set)
        old->HideCrossHair();
    if (m_bDrawn && set)
        set->ShowCrossHair(m_pos, m_nSize);
}

void CcrossHair::Draw()
{
    Show(!m_bDrawn);
}

void CcrossHair::Hide()
{
    if (m_bDrawn)
        Show(false);
}

void CcrossHair::Show(bool on)
{
    // Recorded even with no plot under the point, so a later MoveTo onto a plot shows the
    // crosshair.
    m_bDrawn = on;
    CplotArea* set = Set();
    if (!set)
        return;
    if (on)
        set->ShowCrossHair(m_pos, m_nSize);
    else
        set->HideCrossHair();
}
