// The spectrum view's commands: the spectrum at the peak's apex or edges, zoom steps,
// reset scaling, auto range, the display options and the switch to the calibration curve.
#include "views/TalloSpecView.h"

#include "document/MerovanDoc.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/Peak.h"
#include "views/TalloChroSpecView.h"
#include "views/core/ViewServices.h"

// Commands and their enabled or checked state are bound side by side. The update handlers ask for
// the display set each time they run, since it may be missing when a menu or toolbar refreshes.
void CTalloSpecView::MapCommands() {
    OnCommandId(ID_SPECTRUM_AT_APEX, [this] { OnSpectrumAtApex(); });
    OnCommandId(ID_SPECTRUM_AT_LEFT_EDGE, [this] { OnSpectrumAtLeftEdge(); });
    OnCommandId(ID_SPECTRUM_AT_RIGHT_EDGE, [this] { OnSpectrumAtRightEdge(); });
    OnCommandId(ID_RESET_ZOOM, [this] { OnResetScaling(); });
    OnUpdateId(ID_RESET_ZOOM, [this](platform::CmdUI& ui) {
        const CrawDisplaySet* pSet = DisplaySet();
        ui.Enable(pSet && pSet->GetDisplayType() == 0);
    });
    OnCommandId(ID_ZOOM_IN_Y, [this] { OnZoomInY(); });
    OnCommandId(ID_ZOOM_OUT_Y, [this] { OnZoomOutY(); });
    OnCommandId(ID_ZOOM_IN_X, [this] { OnZoomInX(); });
    OnCommandId(ID_ZOOM_OUT_X, [this] { OnZoomOutX(); });
    OnCommandId(ID_DISPLAY_ALL, [this] { OnDisplayAll(); });
    // These five share one rule, a raw file in the document; reset zoom above asks for a display
    // of type 0 instead.
    for (unsigned id : {ID_ZOOM_IN_Y, ID_ZOOM_OUT_Y, ID_ZOOM_IN_X, ID_ZOOM_OUT_X, ID_DISPLAY_ALL})
        OnUpdateId(id, [this](platform::CmdUI& ui) { ui.Enable(HasDocRawfile()); });
    OnCommandId(ID_NORMALIZE, [this] { OnNormalize(); });
    OnUpdateId(ID_NORMALIZE, [this](platform::CmdUI& ui) {
        ui.Enable(HasDocRawfile());
        const Cdisplay* pDisplay = CTalloChroSpecView::GetActiveDisplay(DisplaySet());
        // Checked only in mode 0 with the full percent range; any other range clears the check
        // even though the mode has not changed. Auto range below goes by mode 2 alone, so the two
        // checks exclude each other.
        ui.SetCheck(pDisplay && pDisplay->GetNormMode() == 0 && pDisplay->IsPercent0To100() ? 1 : 0);
    });
    OnCommandId(ID_AUTO_RANGE, [this] { OnAutoRange(); });
    OnUpdateId(ID_AUTO_RANGE, [this](platform::CmdUI& ui) {
        ui.Enable(true);
        const Cdisplay* pDisplay = CTalloChroSpecView::GetActiveDisplay(DisplaySet());
        ui.SetCheck(pDisplay && pDisplay->GetNormMode() == 2 ? 1 : 0);
    });
    OnCommandId(ID_SPEC_DISPLAY_OPTIONS, [this] { OnDisplayOptions(); });
    OnUpdateId(ID_SPEC_DISPLAY_OPTIONS, [](platform::CmdUI& ui) { ui.Enable(true); });
    OnCommandId(ID_SHOW_CALIBRATION_VIEW, [this] { OnShowCalibrationView(); });
}

// 0 apex, 1 left edge, 2 right edge.
void CTalloSpecView::ShowSpectrumAtPeakTime(int nWhich) {
    const CPeak* pPeak = m_pDoc ? m_pDoc->GetCurrentPeak() : nullptr;
    if (!pPeak)
        return;
    // The link is copied, changed in one time and set back, so its other fields keep the values of
    // the last click. With nWhich 1 the time is the left edge, with 2 the right edge, and any
    // other value gives the apex.
    CCellLink link = m_pDoc->GetCellLink();
    link.m_dTime1 = nWhich == 1 ? pPeak->LeftRT() : nWhich == 2 ? pPeak->RightRT() : pPeak->ApexRT();
    m_pDoc->SetCellLink(link);
    // Set before the broadcast, so that it already holds while the views, sent to without a sender
    // to skip, handle the hint.
    m_bOwnCommand = true;
    m_pDoc->UpdateViews(nullptr, kHintSpectrumPosition);
}

void CTalloSpecView::OnSpectrumAtApex() { ShowSpectrumAtPeakTime(0); }
void CTalloSpecView::OnSpectrumAtLeftEdge() { ShowSpectrumAtPeakTime(1); }
void CTalloSpecView::OnSpectrumAtRightEdge() { ShowSpectrumAtPeakTime(2); }

// Runs one scaling step, given as a member pointer, on the grid's first cell. The zoom flags
// follow only if the step reports a change and the display is of type 0; the redraw happens either
// way. The axis not concerned is passed as the pair 0, 0, which SetZoomFlags takes as untouched.
void CTalloSpecView::ZoomStep(bool (CrawDisplaySet::*step)(), bool bX) {
    CrawDisplaySet* pSet = m_pGrid->Client(0, 0);
    if (!pSet)
        return;
    if ((pSet->*step)() && pSet->GetDisplayType() == 0) {
        double lo = 0.0, hi = 0.0;
        if (bX) {
            pSet->GetMassRange(lo, hi);
            SetZoomFlags(lo, hi, 0.0, 0.0);
        } else {
            pSet->GetIntensityRange(lo, hi);
            SetZoomFlags(0.0, 0.0, lo, hi);
        }
    }
    pSet->Invalidate();
}

void CTalloSpecView::OnZoomInY() { ZoomStep(&CrawDisplaySet::ExpandVertical, false); }
void CTalloSpecView::OnZoomOutY() { ZoomStep(&CrawDisplaySet::ContractVertical, false); }
void CTalloSpecView::OnNormalize() { ZoomStep(&CrawDisplaySet::ResetVertical, false); }
void CTalloSpecView::OnZoomInX() { ZoomStep(&CrawDisplaySet::RangeZoom, true); }
void CTalloSpecView::OnZoomOutX() { ZoomStep(&CrawDisplaySet::RangeExpand, true); }
void CTalloSpecView::OnDisplayAll() { ZoomStep(&CrawDisplaySet::RangeFull, true); }

void CTalloSpecView::OnResetScaling() {
    CrawDisplaySet* pSet = DisplaySet();
    if (!pSet || pSet->GetDisplayType() != 0)
        return;
    // The flags are cleared before the update at the end, so that it no longer finds a zoom to
    // keep.
    m_bZoomedX = m_bZoomedY = false;
    pSet->RangeFull();
    Cdisplay* pDisplay = CTalloChroSpecView::GetActiveDisplay(pSet);
    // In auto range (mode 2) the vertical scale is left alone; otherwise it goes back to 0 to 100
    // percent in mode 0, the state in which the normalize command shows as checked.
    if (pDisplay && pDisplay->GetNormMode() != 2) {
        pSet->ResetVertical();
        pDisplay->SetPercentRange(0.0, 100.0);
        pDisplay->SetNormMode(0);
    }
    // The view updates itself directly and not through the document, so the other views get no
    // hint from a reset.
    OnUpdate(nullptr, kHintSpectrumPosition, nullptr);
}

void CTalloSpecView::OnAutoRange() {
    CrawDisplaySet* pSet = DisplaySet();
    Cdisplay* pDisplay = CTalloChroSpecView::GetActiveDisplay(pSet);
    // GetActiveDisplay returns null for a null set, so this one test also covers the set used
    // below.
    if (!pDisplay)
        return;
    pDisplay->SetNormMode(2);
    pSet->Invalidate();
}

void CTalloSpecView::OnDisplayOptions() {
    CrawDisplaySet* pSet = DisplaySet();
    if (!pSet || pSet->GetDisplayType() != 0)
        return;
    // This is a reference to the application's own options, so both GetDisplayOptions calls write
    // straight into the shared record. The first brings it in line with the display before the
    // dialog, the second takes over what was accepted.
    SpecDisplayOptions& options = ViewServices().GetSpecDisplayOptions();
    pSet->Spec().GetDisplayOptions(options);
    const bool bAccepted = pSet->Options() != 0;
    if (bAccepted)
        pSet->Spec().GetDisplayOptions(options);
    // Every view reloads; only options taken modify the document (a cancelled dialog
    // was only looked at).
    platform::CWaitCursor wait;
    m_pDoc->UpdateViews(nullptr, kHintDataChanged);
    if (bAccepted)
        m_pDoc->SetModifiedFlag(true);
}

void CTalloSpecView::OnShowCalibrationView() {
    // The view does not switch panes itself; it passes the request on under the companion's
    // command id.
    platform::PostCommand(ID_SHOW_CALIBRATION_COMPANION);
}
