// The spectrum view's mouse: a click on the plot cell takes the cell's link to the
// spectrum position, a drag zooms, a double-click shows the spectrum at the apex; the
// right button opens the view's pop-up menu.
#include "views/TalloSpecView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include <cmath>

#include "document/MerovanDoc.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/TalloResults.h"

namespace {

// In pixels, tested on each axis separately: from a press at (100, 50), a move to (103, 53) is
// still a click, while (104, 50) starts a drag.
constexpr int kDragThreshold = 4;

} // namespace

void CTalloSpecView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void CTalloSpecView::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void CTalloSpecView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
    QWidget::mouseReleaseEvent(event);
}

void CTalloSpecView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(event->position().toPoint());
    QWidget::mouseDoubleClickEvent(event);
}

// Starts a gesture that the release will judge as click or drag. The cross hair is hidden and
// switched off for its duration. The press counts even outside every plot region, but the band is
// started only inside one. As in the other handlers, SyncRawFile comes first, and without a raw
// file nothing happens.
void CTalloSpecView::OnLButtonDown(const QPoint& point) {
    SyncRawFile();
    if (!m_pRawfile)
        return;
    m_crossHair.Hide();
    m_bCrossHairEnabled = false;
    m_ptPress = point;
    m_bMouseDown = true;
    m_bDragged = false;
    if (CcursorRegion* pRegion = m_cursorInput.Find(point.x(), point.y(), -1))
        m_cursorPick.Start(pRegion, QPointF(point), 1);
}

void CTalloSpecView::OnMouseMove(const QPoint& point) {
    SyncRawFile();
    if (!m_pRawfile)
        return;
    if (m_bMouseDown) {
        // Once set, m_bDragged stays set until the release, so moving back close to the press
        // point does not turn a drag into a click again.
        if (m_bDragged || std::abs(point.x() - m_ptPress.x()) >= kDragThreshold
            || std::abs(point.y() - m_ptPress.y()) >= kDragThreshold) {
            m_bDragged = true;
            m_cursorPick.Move(QPointF(point));
        }
        return;
    }
    // Without a button held the cross hair follows the mouse, but only while enabled and over a
    // region; leaving the plot hides it.
    if (m_bCrossHairEnabled && m_cursorInput.Find(point.x(), point.y(), -1)) {
        m_crossHair.SetDrawn(true);
        m_crossHair.MoveTo(m_cursorInput, QPointF(point));
    } else {
        m_crossHair.Hide();
    }
}

void CTalloSpecView::OnLButtonUp(const QPoint& point) {
    SyncRawFile();
    if (!m_pRawfile)
        return;
    // A release can arrive without a recorded press, for instance when there was no raw file yet
    // as the button went down. It then only switches the cross hair on again.
    if (!m_bMouseDown) {
        m_bCrossHairEnabled = true;
        return;
    }
    m_bMouseDown = false;
    bool bMoved = false;
    {
        // The inner block ends the wait cursor before the document's views are updated.
        platform::CWaitCursor wait;
        if (!m_bDragged) {
            m_cursorPick.End();
            // A click on a grid cell selects the cell and takes over its link state as whether the
            // view follows the position. Elsewhere the click is tried as a position on an axis.
            if (m_pGrid->CellAt(QPointF(point)) >= 0) {
                int nLink = 0;
                m_pGrid->SelectCell(QPointF(point), &nLink);
                m_bFollowPosition = nLink != 0;
            } else {
                bMoved = SelectPositionAtPoint(point);
            }
        } else {
            m_bDragged = false;
            bMoved = FinishZoomDrag();
        }
    }
    // A changed position is broadcast with this view as the sender, and the cross hair is then not
    // switched on here; it comes back at once only when nothing moved.
    if (bMoved)
        m_pDoc->UpdateViews(this, kHintSpectrumPosition);
    else
        m_bCrossHairEnabled = true;
}

void CTalloSpecView::OnLButtonDblClk(const QPoint&) {
    OnSpectrumAtApex();
}

// Turns a click into a point link, with both times and both intensities equal. The link is a local
// copy until SetCellLink, so the early returns leave the document's link unchanged.
bool CTalloSpecView::SelectPositionAtPoint(const QPoint& point) {
    CcursorRegion* pRegion = m_cursorInput.Find(point.x(), point.y(), -1);
    if (!pRegion)
        return false;
    CrawDisplaySet* pSet = pRegion->DisplaySet();
    int xType = grolix::kInputNone, yType = grolix::kInputNone;
    CCellLink link = m_pDoc->GetCellLink();
    link.m_nKind = 2;
    link.m_dTime1 = link.m_dTime2 = pRegion->XValue(point.x(), &xType);
    link.m_dIntensity1 = link.m_dIntensity2 = pRegion->YValue(point.y(), &yType);
    link.m_nXAxisType = xType;
    link.m_nYAxisType = yType;
    if (pSet && pSet->GetDisplayType() == 0)
        link.m_nDetector = pSet->DataObj().DetectorType();
    // Only a position on a time axis moves the spectrum position.
    if (xType != grolix::kInputTime || !pSet)
        return false;
    // The link carries the scan filter of the settings in effect for the current sample, or of the
    // component's settings (0, 0) when there are none. Without a component the filter of the
    // earlier link stays.
    if (CTalloComponent* pComponent = m_pDoc->GetCurrentComponent()) {
        const CComponentIO* pSettings = CMerovanDoc::GetSettingsInEffect(pComponent, m_pDoc->GetCurrentSampleIndex());
        if (!pSettings)
            pSettings = pComponent->GetComponent(0, 0);
        if (pSettings)
            link.m_strFilter = pSettings->ScanFilter().Text();
    }
    m_pDoc->SetCellLink(link);
    // In a linked cell the clicked set takes the link first and the grid then passes it on, so the
    // grid's answer counts; otherwise the set's own answer does.
    if (m_pGrid->IsCurrentLinked()) {
        pSet->UpdateLink(link, 1);
        return m_pGrid->UpdateLinks();
    }
    return pSet->UpdateLink(link, 1) != 0;
}

bool CTalloSpecView::FinishZoomDrag() {
    QPointF p1, p2;
    // The region is taken before End closes the band, and End then delivers the corners and the
    // kind of band.
    CcursorRegion* pRegion = m_cursorPick.Region();
    CrawDisplaySet* pSet = pRegion ? pRegion->DisplaySet() : nullptr;
    const int nKind = m_cursorPick.End(&p1, &p2);
    int xType = grolix::kInputNone, yType = grolix::kInputNone;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    if (!pSet || !m_cursorInput.ConvertRange(p1, p2, &xType, &x1, &x2, &yType, &y1, &y2, 1, 0))
        return false;
    CCellLink range;
    range.m_nKind = nKind;
    // Sorting the ends makes the drag direction irrelevant: a band drawn from 30 back to 10 gives
    // the range 10 to 30.
    range.m_dTime1 = std::min(x1, x2);
    range.m_dTime2 = std::max(x1, x2);
    range.m_dIntensity1 = std::min(y1, y2);
    range.m_dIntensity2 = std::max(y1, y2);
    range.m_nXAxisType = xType;
    range.m_nYAxisType = yType;
    bool bApplied = false;
    if (m_pGrid->IsCurrentLinked()) {
        pSet->UpdateLink(range, 1);
        bApplied = m_pGrid->UpdateLinks();
    } else if (!(xType == grolix::kInputScan && pSet->GetDisplayType() == 1)) {
        // An unlinked display of type 1 does not take a range on a scan axis; the drag then ends
        // with no change and the method returns false.
        bApplied = pSet->UpdateLink(range, 1) != 0;
    }
    if (bApplied) {
        // Only the axes the band zoomed count (a band along X leaves Y as it was).
        const bool bX = nKind == 2 || nKind == 5;
        // Kind 2 is a band along X, 3 along Y, and 5 covers both. A band of kind 3 from 20 to 50
        // therefore passes 0, 0, 20, 50 and sets only m_bZoomedY.
        const bool bY = nKind == 3 || nKind == 5;
        SetZoomFlags(bX ? range.m_dTime1 : 0.0, bX ? range.m_dTime2 : 0.0, bY ? range.m_dIntensity1 : 0.0,
                     bY ? range.m_dIntensity2 : 0.0);
        pSet->Invalidate();
    }
    return bApplied;
}

// This method only sets flags, never clears them; OnResetScaling does that. An axis counts as
// zoomed when its ends differ by more than 1e-6, so a pair of equal values leaves its flag alone.
void CTalloSpecView::SetZoomFlags(double x1, double x2, double y1, double y2) {
    if (!m_pDoc || !m_pDoc->GetTalloFile())
        return;
    if (std::abs(x2 - x1) > 1e-6)
        m_bZoomedX = true;
    if (std::abs(y2 - y1) > 1e-6)
        m_bZoomedY = true;
}

platform::CPopupMenuModel CTalloSpecView::BuildContextMenu() const {
    platform::CPopupMenuModel menu = CompanionMenu(IDR_MENU_SPEC_VIEW);
    // In the pop-up menu, reset zoom depends on the zoom flags, whereas the handler bound in
    // MapCommands goes by the display type.
    menu.EnableItem(ID_RESET_ZOOM, m_bZoomedX || m_bZoomedY);
    return menu;
}

void CTalloSpecView::contextMenuEvent(QContextMenuEvent* event) {
    // A pop-up still open is closed first, so the view has one at a time. Accepting the event
    // keeps it from reaching the parent widget, which could open a menu of its own.
    if (m_pContextMenu)
        m_pContextMenu->close();
    m_pContextMenu = ShowCompanionMenu(BuildContextMenu(), this, this, event->globalPos());
    event->accept();
}
