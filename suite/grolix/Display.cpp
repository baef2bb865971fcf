/*
 * Works out which X and Y ranges a plot shows and carries out its zoom steps. Derived displays
 * supply the X limits and data extremes, and everything else is computed from these on request. An
 * explicit X range or fixed Y range takes precedence until RangeFull or ResetVertical drops it.
 * Most zoom methods compare the shown range before and after, and answer whether it really
 * changed.
 */
#include "suite/grolix/Display.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kHeadroom = 0.05;
}

void Cdisplay::GetFullScale(double& lo, double& hi) const
{
    double mn = 0.0, mx = 0.0;
    if (!DataExtremes(mn, mx)) {
        lo = 0.0;
        hi = 1.0;
        return;
    }
    lo = std::min(0.0, mn);
    // The headroom is a share of the height above lo: data from -20 to 100 gives -20 to 106.
    hi = mx + kHeadroom * (mx - lo);
    // Written as a negation so that NaN is caught too; all-zero data ends up as 0 to 1. FullSpan
    // can then serve as a divisor.
    if (!(hi > lo))
        hi = lo + 1.0;
}

double Cdisplay::FullSpan() const
{
    double lo = 0.0, hi = 0.0;
    GetFullScale(lo, hi);
    return hi - lo;
}

double Cdisplay::MinXWidth() const
{
    double lo = 0.0, hi = 0.0;
    GetXLimits(lo, hi);
    return std::max(1e-9, (hi - lo) * 1e-4);
}

bool Cdisplay::Moved(double a0, double a1, double b0, double b1)
{
    // The tolerance grows with the values, so rounding noise does not count as a move.
    const double tol = 1e-12 * std::max({1.0, std::fabs(a0), std::fabs(a1)});
    return std::fabs(a0 - b0) > tol || std::fabs(a1 - b1) > tol;
}

void Cdisplay::GetXRange(double& lo, double& hi) const
{
    if (m_bXSet) {
        lo = m_x0;
        hi = m_x1;
    } else {
        GetXLimits(lo, hi);
    }
}

bool Cdisplay::SetXRange(double lo, double hi)
{
    if (std::isnan(lo) || std::isnan(hi))
        return false;
    if (hi < lo)
        std::swap(lo, hi);
    double l0 = 0.0, l1 = 0.0;
    GetXLimits(l0, l1);
    double n0 = lo, n1 = hi;
    if (l1 > l0) {
        // The minimum is capped at the full width, so a very short run can still be shown whole.
        const double minW = std::min(MinXWidth(), l1 - l0);
        if (n1 - n0 < minW) {
            const double c = 0.5 * (n0 + n1);
            n0 = c - 0.5 * minW;
            n1 = c + 0.5 * minW;
        }
        // Shift a range that sticks out, then cut what is still outside.
        if (n0 < l0) {
            // The far end moves first, while n0 still holds the overhang. Shifting keeps the
            // width: 8 to 12 within 0 to 10 becomes 6 to 10, and -5 to 20 is finally cut to 0 to
            // 10.
            n1 += l0 - n0;
            n0 = l0;
        }
        if (n1 > l1) {
            n0 -= n1 - l1;
            n1 = l1;
        }
        n0 = std::max(n0, l0);
    } else if (!(n1 > n0)) {
        return false;  // no data and nothing to show
    }
    // The shown range has to be read before the members below are overwritten.
    double c0 = 0.0, c1 = 0.0;
    GetXRange(c0, c1);
    m_bXSet = true;
    m_x0 = n0;
    m_x1 = n1;
    return Moved(c0, c1, n0, n1);
}

bool Cdisplay::ScaleXAboutCentre(double factor)
{
    double l0 = 0.0, l1 = 0.0;
    GetXLimits(l0, l1);
    if (!(l1 > l0))
        return false;
    double x0 = 0.0, x1 = 0.0;
    GetXRange(x0, x1);
    const double c = 0.5 * (x0 + x1);
    const double half = std::max(0.5 * factor * (x1 - x0), 0.5 * MinXWidth());
    // Near a limit the centre is not kept: doubling 1 to 3 in a run starting at 0 asks for 0 to 4,
    // but doubling 0 to 2 asks for -1 to 3 and is shifted to 0 to 4.
    return SetXRange(c - half, c + half);
}

bool Cdisplay::RangeZoom() { return ScaleXAboutCentre(0.5); }

bool Cdisplay::RangeExpand() { return ScaleXAboutCentre(2.0); }

bool Cdisplay::RangeFull()
{
    double l0 = 0.0, l1 = 0.0;
    GetXLimits(l0, l1);
    double x0 = 0.0, x1 = 0.0;
    GetXRange(x0, x1);
    // Dropping the flag, rather than storing the limits, lets the view follow later changes of the
    // data.
    m_bXSet = false;
    return Moved(x0, x1, l0, l1);
}

void Cdisplay::GetShownY(double& lo, double& hi) const
{
    if (m_bYFixed) {
        lo = m_y0;
        hi = m_y1;
        return;
    }
    double f0 = 0.0, f1 = 1.0;
    GetFullScale(f0, f1);
    // Mode 2 fits the top to the highest point in the shown X range, and uses the full scale when
    // that range holds no point.
    if (m_nNormMode == 2) {
        double x0 = 0.0, x1 = 0.0, mx = 0.0;
        GetXRange(x0, x1);
        if (MaximumIn(x0, x1, mx)) {
            lo = f0;
            hi = mx + kHeadroom * (mx - f0);
            if (!(hi > lo))
                hi = lo + 1.0;
            return;
        }
        lo = f0;
        hi = f1;
        return;
    }
    if (IsPercent0To100()) {
        lo = f0;
        hi = f1;
        return;
    }
    const double span = f1 - f0;
    // Percentages count from zero, not from f0: with a span of 200, 10 to 50 shows 20 to 100.
    lo = m_dPct0 / 100.0 * span;
    hi = m_dPct1 / 100.0 * span;
}

bool Cdisplay::ExpandVertical()
{
    double y0 = 0.0, y1 = 0.0;
    GetShownY(y0, y1);
    const double span = FullSpan();
    const double h = 0.5 * (y1 - y0);
    // Stops the halving at about a millionth of the full span.
    if (h < span * 1e-6)
        return false;
    SetIntensityRange(y0, y0 + h);
    return true;
}

bool Cdisplay::ContractVertical()
{
    double y0 = 0.0, y1 = 0.0;
    GetShownY(y0, y1);
    double f0 = 0.0, f1 = 1.0;
    GetFullScale(f0, f1);
    // The bottom stays put and the top is capped: 0 to 80 under a full scale of 105 becomes 0 to
    // 105, and a further call answers false.
    const double n1 = std::min(f1, y0 + 2.0 * (y1 - y0));
    if (!(n1 > y1) || !Moved(y0, y1, y0, n1))
        return false;
    SetIntensityRange(y0, n1);
    return true;
}

bool Cdisplay::ResetVertical()
{
    double y0 = 0.0, y1 = 0.0;
    GetShownY(y0, y1);
    m_bYFixed = false;
    if (m_nNormMode != 2) {
        m_dPct0 = 0.0;
        m_dPct1 = 100.0;
    }
    double n0 = 0.0, n1 = 0.0;
    GetShownY(n0, n1);
    return Moved(y0, y1, n0, n1);
}

void Cdisplay::GetIntensityRange(double& lo, double& hi) const
{
    double y0 = 0.0, y1 = 0.0;
    GetShownY(y0, y1);
    const double span = FullSpan();
    // The results are percentages of the full span, whereas SetIntensityRange takes data units.
    lo = y0 / span * 100.0;
    hi = y1 / span * 100.0;
}

void Cdisplay::SetIntensityRange(double lo, double hi)
{
    if (std::isnan(lo) || std::isnan(hi))
        return;
    if (hi < lo)
        std::swap(lo, hi);
    // Equal bounds are widened slightly, so the fixed range always has some height.
    if (!(hi > lo))
        hi = lo + std::max(FullSpan() * 1e-6, 1e-12);
    m_bYFixed = true;
    m_y0 = lo;
    m_y1 = hi;
}

void Cdisplay::SetPercentRange(double lo, double hi)
{
    if (hi < lo)
        std::swap(lo, hi);
    m_dPct0 = lo;
    // Equal bounds become a 100 percent window: 30 and 30 give 30 to 130.
    m_dPct1 = hi > lo ? hi : lo + 100.0;
}
