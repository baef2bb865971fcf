// The calibration curve view's mouse: the crosshair with the values in the status bar,
// the hit test of the calibration points, a press on a point selects its sample, a drag
// zooms by rubber band (a horizontal band the amounts, a vertical one the responses, a
// box both); the right button opens the point menu or the view menu.
#include "views/CaliCurveView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include <cmath>

#include "compliance/AppServices.h"
#include "compliance/UserRights.h"
#include "document/MerovanDoc.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/TalloResults.h"

namespace {

// A pointer that strays less than this many pixels on both axes still counts as a click, so a
// shaky press starts no zoom.
constexpr int kDragThreshold = 4;

} // namespace

void CCaliCurveView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void CCaliCurveView::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void CCaliCurveView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
    QWidget::mouseReleaseEvent(event);
}

// During a drag the crosshair is already hidden by the press, so leaving the view changes nothing
// then.
void CCaliCurveView::leaveEvent(QEvent* event) {
    if (!m_bTracking)
        m_crossHair.Hide();
    QWidget::leaveEvent(event);
}

void CCaliCurveView::OnMouseMove(const QPoint& point) {
    if (!Curve())
        return;
    if (m_bTracking) {
        // The flag latches: from a press at (100, 50), a move to (103, 53) does nothing and (104,
        // 50) starts the band, which then follows the pointer even back to within the threshold.
        if (m_bDragged || std::abs(point.x() - m_ptDown.x()) >= kDragThreshold
            || std::abs(point.y() - m_ptDown.y()) >= kDragThreshold) {
            m_bDragged = true;
            m_cursorPick.Move(QPointF(point));
        }
        return;
    }
    // The crosshair follows; the status bar shows the amount and response there.
    if (m_crossHair.CanRedraw() && m_cursorInput.Find(point.x(), point.y(), -1)) {
        m_crossHair.SetDrawn(true);
        m_crossHair.MoveTo(m_cursorInput, QPointF(point));
        SetStatusText(QString::asprintf("x: %.2f, y: %.2f", m_graph.XToValue(point.x()), m_graph.YToValue(point.y())));
    } else {
        m_crossHair.Hide();
        SetStatusText(QString());
    }
    // The hit kept here is what the context menu and the exclusion command work on later; a
    // negative result means no point lies under the pointer.
    m_bPointHit = m_graph.HitTestSymbolTrace(QPointF(point), &m_dHitX, &m_dHitY, &m_nHitRow) >= 0;
    m_bMenuShown = false;
}

void CCaliCurveView::OnLButtonDown(const QPoint& point) {
    if (!Curve())
        return;
    // After a context menu the stored hit is left alone until the mouse moves again, so the menu's
    // command still finds the point it was opened on.
    if (!m_bMenuShown)
        m_bPointHit = m_graph.HitTestSymbolTrace(QPointF(point), &m_dHitX, &m_dHitY, &m_nHitRow) >= 0;
    // Selecting a point returns before tracking starts, so the release that follows finds nothing
    // to finish.
    if (m_bPointHit && !m_bMenuShown) {
        m_pDoc->SelectCalibrationPoint(m_dHitX, m_dHitY, m_nHitRow);
        return;
    }
    m_crossHair.Hide();
    // Drawing of the crosshair stays off until a release without zoom, or the next paint, turns it
    // on again.
    m_crossHair.SetRedraw(false);
    m_ptDown = point;
    m_bTracking = true;
    m_bDragged = false;
    if (CcursorRegion* pRegion = m_cursorInput.Find(point.x(), point.y(), -1))
        m_cursorPick.Start(pRegion, QPointF(point), 1);
}

void CCaliCurveView::OnLButtonUp(const QPoint&) {
    if (!Curve() || !m_bTracking)
        return;
    m_bTracking = false;
    bool bZoomed = false;
    {
        platform::CWaitCursor wait;
        if (m_bDragged) {
            m_bDragged = false;
            bZoomed = ApplyBandZoom();
        } else {
            // A plain click ends the pick without asking for its corners, and the ranges stay as
            // they are.
            m_cursorPick.End();
        }
    }
    // After a zoom the rebuild applies the new ranges, and the paint it requests turns the
    // crosshair back on.
    if (bZoomed)
        OnUpdate(this, kHintDefault, nullptr);
    else
        m_crossHair.SetRedraw(true);
}

// Turns the finished band into kept ranges and returns true only when at least one axis was
// zoomed. The pick is ended before anything can fail, so no band is left running.
bool CCaliCurveView::ApplyBandZoom() {
    QPointF p1, p2;
    const int nKind = m_cursorPick.End(&p1, &p2);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    int xType = 0, yType = 0;
    if (!m_cursorInput.ConvertRange(p1, p2, &xType, &x1, &x2, &yType, &y1, &y2, 1, 0))
        return false;
    // Kind 2 zooms only the amounts, 3 only the responses and 5 both; another kind leaves both
    // ranges untouched.
    const bool bX = nKind == 2 || nKind == 5;
    const bool bY = nKind == 3 || nKind == 5;
    if (!bX && !bY)
        return false;
    if (bX) {
        m_bZoomX = true;
        // A band drawn from right to left gives its ends in reverse: 8 to 2 is kept as 2 to 8.
        m_dZoomX1 = std::min(x1, x2);
        m_dZoomX2 = std::max(x1, x2);
    }
    if (bY) {
        m_bZoomY = true;
        m_dZoomY1 = std::min(y1, y2);
        m_dZoomY2 = std::max(y1, y2);
    }
    StoreZoom();
    update();
    return true;
}

platform::CPopupMenuModel CCaliCurveView::BuildContextMenu() const {
    CTalloComponent* pComponent = m_pDoc ? m_pDoc->GetCurrentComponent() : nullptr;
    const CComponentIO* pSettings = pComponent ? pComponent->GetComponent(0, 0) : nullptr;
    // An internal standard's points get the view menu instead, so excluding is not offered for
    // them here.
    if (m_bPointHit && pSettings && pSettings->ComponentType() != kComponentISTD) {
        platform::CPopupMenuModel menu = CompanionMenu(IDR_MENU_CALIBRATION_POINT);
        if (m_pDoc->IsCalibrationPointExcluded(m_dHitX, m_dHitY, m_nHitRow))
            menu.SetItemText(ID_TOGGLE_EXCLUSION, QStringLiteral("&Include"));
        return menu;
    }
    platform::CPopupMenuModel menu = CompanionMenu(IDR_MENU_CALIBRATION_CURVE);
    menu.EnableItem(ID_COPY_GRAPH, Curve() != nullptr);
    menu.EnableItem(ID_RESET_ZOOM, m_bZoomX || m_bZoomY);
    // Greyed, as the main menu's guarded items, for a user who may not save the file.
    menu.EnableItem(ID_SAVE_CALIBRATION_FILE,
                    !IsCommandForbidden(ops::kSaveCalibrationFile, AppServices().GetSecurityClient()));
    return menu;
}

void CCaliCurveView::contextMenuEvent(QContextMenuEvent* event) {
    const platform::CPopupMenuModel menu = BuildContextMenu();
    // Set after the menu is built from the current hit; the next mouse move clears it.
    m_bMenuShown = true;
    if (m_pContextMenu)
        m_pContextMenu->close();
    m_pContextMenu = ShowCompanionMenu(menu, this, this, event->globalPos());
    event->accept();
}
