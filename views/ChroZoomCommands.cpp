// The chromatogram's zoom, scale and display commands and their state handlers. The
// zoom a command leaves is held in the view and in the bracket's record.

#include "views/TalloChroSpecView.h"

#include <cmath>

#include "document/MerovanDoc.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "views/core/ViewServices.h"

// Run handlers and state handlers are registered separately under the same ids. The state handlers
// work out their answer from the current set and display each time they are called, so no command
// has to refresh a stored enabled or checked state after it changes something.
void CTalloChroSpecView::MapCommands() {
    OnCommandId(ID_ZOOM_IN_Y, [this] { OnZoomInY(); });
    OnCommandId(ID_ZOOM_OUT_Y, [this] { OnZoomOutY(); });
    OnCommandId(ID_ZOOM_IN_X, [this] { OnZoomInX(); });
    OnCommandId(ID_ZOOM_OUT_X, [this] { OnZoomOutX(); });
    OnCommandId(ID_DISPLAY_ALL, [this] { OnDisplayAll(); });
    OnCommandId(ID_NORMALIZE, [this] { OnNormalize(); });
    OnCommandId(ID_AUTO_RANGE, [this] { OnAutoRange(); });
    OnCommandId(ID_RESET_ZOOM, [this] { OnResetZoom(); });
    OnCommandId(ID_PEAK_DISPLAY_OPTIONS, [this] { OnPeakDisplayOptions(); });
    OnCommandId(ID_SPECTRUM_POSITION, [this] { OnSpectrumPosition(); });
    // The report snapshots of the current component: peak and calibration, or the peak.
    OnCommandId(ID_PEAK_AND_CALIBRATION_REPORT, [this] { m_pDoc->OnSnapshotReport(CMerovanDoc::kSnapshotPeakAndCalibration); });
    OnCommandId(ID_SNAPSHOT_REPORT, [this] { m_pDoc->OnSnapshotReport(CMerovanDoc::kSnapshotPeak); });
    OnUpdateId(ID_SNAPSHOT_REPORT, [](platform::CmdUI& ui) { ui.SetText(QStringLiteral("Peak S&napshot Report")); });
    MapPeakCommands();
    MapPeakInfoCommands();
    MapMouseCommands();

    // OnUpdateZoom: enabled with a raw file.
    for (unsigned id : {ID_ZOOM_IN_Y, ID_ZOOM_OUT_Y, ID_ZOOM_IN_X, ID_ZOOM_OUT_X, ID_DISPLAY_ALL})
        OnUpdateId(id, [this](platform::CmdUI& ui) { ui.Enable(HasRawfile()); });
    // Normalize reads as checked in mode 0 with the full 0 to 100 range, auto range as checked in
    // mode 2. The two marks therefore exclude each other, and a mode 0 display zoomed to part of
    // its height shows neither.
    OnUpdateId(ID_NORMALIZE, [this](platform::CmdUI& ui) {
        ui.Enable(HasRawfile());
        const Cdisplay* pDisplay = GetActiveDisplay(DisplaySet());
        ui.SetCheck(pDisplay && pDisplay->GetNormMode() == 0 && pDisplay->IsPercent0To100() ? 1 : 0);
    });
    OnUpdateId(ID_AUTO_RANGE, [this](platform::CmdUI& ui) {
        ui.Enable(true);
        const Cdisplay* pDisplay = GetActiveDisplay(DisplaySet());
        ui.SetCheck(pDisplay && pDisplay->GetNormMode() == 2 ? 1 : 0);
    });
    OnUpdateId(ID_RESET_ZOOM, [this](platform::CmdUI& ui) { ui.Enable(IsChroCurrent()); });
    OnUpdateId(ID_PEAK_DISPLAY_OPTIONS, [this](platform::CmdUI& ui) { ui.Enable(IsChroCurrent()); });
    // A negative link time counts as no position to show, so the command is greyed even with a raw
    // file open; a time of exactly 0.0 is accepted.
    OnUpdateId(ID_SPECTRUM_POSITION, [this](platform::CmdUI& ui) {
        ui.Enable(HasRawfile() && m_pDoc->GetCellLinkTime() >= 0.0);
    });
}

// Display type 1 is the chromatogram; type 0 is the one StoreSpectrumRange handles as the
// spectrum. With no grid or no current set the answer is false, which greys the commands that
// depend on it.
bool CTalloChroSpecView::IsChroCurrent() const {
    CrawDisplaySet* pSet = m_pGrid ? m_pGrid->GetCurrent() : nullptr;
    return pSet && pSet->GetDisplayType() == 1;
}

// The shared body of the zoom commands. The step is a member function of the display set, bX names
// the axis to remember, and nSpectrumRange is 0 for no spectrum range, 1 for the mass range shown
// and 2 for the full mass limits.
void CTalloChroSpecView::ZoomStep(bool (CrawDisplaySet::*step)(), bool bX, int nSpectrumRange) {
    CrawDisplaySet* pSet = m_pGrid->GetCurrent();
    // The step stands last in the condition because it changes the set: it runs once a set and a
    // raw file are known to exist. When it answers false nothing is remembered and nothing is
    // repainted.
    if (!pSet || !HasRawfile() || !(pSet->*step)())
        return;
    // No type test is needed here, since StoreSpectrumRange ignores a set that is not a spectrum.
    // A chromatogram falls through to the block below instead.
    if (nSpectrumRange)
        StoreSpectrumRange(pSet, true, nSpectrumRange == 2);
    if (pSet->GetDisplayType() == 1) {
        double lo = 0.0, hi = 0.0;
        if (bX) {
            // The range is read back after the step, so what is remembered is the range the set
            // really took. The other axis is passed as 0.0 to 0.0, an empty width that
            // RememberZoom skips.
            pSet->GetTimeRange(lo, hi);
            RememberZoom(lo, hi, 0.0, 0.0);
        } else {
            pSet->GetIntensityRange(lo, hi);
            RememberZoom(0.0, 0.0, lo, hi);
        }
    }
    pSet->Invalidate();
}

void CTalloChroSpecView::OnZoomInY() { ZoomStep(&CrawDisplaySet::ExpandVertical, false, 0); }
void CTalloChroSpecView::OnZoomOutY() { ZoomStep(&CrawDisplaySet::ContractVertical, false, 0); }
void CTalloChroSpecView::OnNormalize() { ZoomStep(&CrawDisplaySet::ResetVertical, false, 0); }
void CTalloChroSpecView::OnZoomInX() { ZoomStep(&CrawDisplaySet::RangeZoom, true, 1); }
void CTalloChroSpecView::OnZoomOutX() { ZoomStep(&CrawDisplaySet::RangeExpand, true, 1); }
// On a chromatogram the full range is remembered as an X zoom like any other range; it does not
// clear the held zoom. Clearing is the work of OnResetZoom.
void CTalloChroSpecView::OnDisplayAll() { ZoomStep(&CrawDisplaySet::RangeFull, true, 2); }

// Holds a zoom for either axis independently; a width of 1e-6 or less means that axis was not
// given and keeps what it had. Without a record even the view's own members stay unchanged. In
// view mode 1 the zoom is held in the view alone and the record is not written.
void CTalloChroSpecView::RememberZoom(double x1, double x2, double y1, double y2) {
    CTalloInfo* pInfo = Record();
    if (!pInfo)
        return;
    const bool bWrite = m_pDoc->GetViewMode() != 1;
    if (std::fabs(x2 - x1) > 1e-6) {
        m_dZoomStart = x1;
        m_dZoomEnd = x2;
        m_bZoomX = true;
        if (bWrite) {
            pInfo->SetWord(CTalloInfo::kChroXZoom, 1);
            pInfo->SetDouble(CTalloInfo::kChroXStart, x1);
            pInfo->SetDouble(CTalloInfo::kChroXEnd, x2);
        }
    }
    if (std::fabs(y2 - y1) > 1e-6) {
        m_bZoomY = true;
        if (bWrite) {
            CrawDisplaySet* pSet = DisplaySet();
            // The Y limits arrive as percentages and are recorded in the trace's own units. With a
            // full span of 2000, a zoom from 20 to 50 is stored as 400 to 1000. Without a trace
            // the span is 0 and both limits become 0.
            const double span = pSet && pSet->Chro().Trace() ? std::fabs(pSet->Chro().FullSpan()) : 0.0;
            pInfo->SetWord(CTalloInfo::kChroYZoom, 1);
            pInfo->SetDouble(CTalloInfo::kChroYLow, y1 / 100.0 * span);
            pInfo->SetDouble(CTalloInfo::kChroYHigh, y2 / 100.0 * span);
        }
    }
}

// Passes a spectrum's mass range on to the document; the pair given to SetTimeRange is a low and a
// high mass here. It is stored before the notification goes out, so a view that reads it while
// updating finds the new range.
void CTalloChroSpecView::StoreSpectrumRange(CrawDisplaySet* pSet, bool bNotify, bool bLimits) {
    if (!pSet || pSet->GetDisplayType() != 0)
        return;
    double lo = 0.0, hi = 0.0;
    if (bLimits)
        pSet->GetMassLimits(lo, hi);
    else
        pSet->GetMassRange(lo, hi);
    m_pDoc->SetTimeRange(lo, hi);
    if (bNotify)
        OnSpectrumPosition();
}

void CTalloChroSpecView::OnAutoRange() {
    CrawDisplaySet* pSet = m_pGrid->GetCurrent();
    Cdisplay* pDisplay = GetActiveDisplay(pSet);
    if (!pDisplay)
        return;
    // Only the mode changes: the held zooms and the record are left alone. OnResetZoom later
    // respects mode 2 and does not turn it off.
    pDisplay->SetNormMode(2);
    pSet->Invalidate();
}

void CTalloChroSpecView::OnResetZoom() {
    CrawDisplaySet* pSet = m_pGrid->GetCurrent();
    if (!pSet || pSet->GetDisplayType() != 1)
        return;
    platform::CWaitCursor wait;
    // Both held zooms are dropped before either path below redraws. The flags alone are cleared;
    // the start and end times keep their old values.
    m_bZoomX = m_bZoomY = false;
    Cdisplay* pDisplay = GetActiveDisplay(pSet);
    // Auto range survives a reset. Any other mode goes back to mode 0 with 0 to 100 percent, the
    // state the Normalize check mark tests for.
    if (pDisplay->GetNormMode() != 2) {
        pDisplay->ResetVertical();
        pDisplay->SetPercentRange(0.0, 100.0);
        pDisplay->SetNormMode(0);
    }
    // In this mode the record must stay as it is, so the set is put back to its time limits
    // directly and the reload through the record is skipped.
    if (m_pDoc->GetViewMode() == 1) {
        double lo = 0.0, hi = 0.0;
        pSet->GetTimeLimits(lo, hi);
        pSet->SetTimeRange(lo, hi);
        pSet->ResetVertical();
        pSet->Invalidate();
        return;
    }
    // The record's zoom words are cleared before the reload, so that whatever reads the record
    // during it finds no zoom. The reload is called on this view itself and not sent through the
    // document.
    if (CTalloInfo* pInfo = Record()) {
        pInfo->SetWord(CTalloInfo::kChroXZoom, 0);
        pInfo->SetWord(CTalloInfo::kChroYZoom, 0);
    }
    OnUpdate(nullptr, kHintDataChanged, nullptr);
}

void CTalloChroSpecView::OnPeakDisplayOptions() {
    CrawDisplaySet* pSet = m_pGrid->GetCurrent();
    if (!pSet || pSet->GetDisplayType() != 1)
        return;
    const bool bAccepted = pSet->Options() != 0;
    if (bAccepted) {
        pSet->Chro().GetDisplayOptions(ViewServices().GetChroDisplayOptions());
        // Accepted options replace both held zooms: X becomes held, with the times read from the
        // set below, and Y is released.
        m_bZoomX = true;
        m_bZoomY = false;
        if (CTalloInfo* pInfo = Record()) {
            pInfo->SetWord(CTalloInfo::kChroXZoom, 1);
            pInfo->SetWord(CTalloInfo::kChroYZoom, 0);
        }
        // The time range shown becomes the held X zoom.
        pSet->GetTimeRange(m_dZoomStart, m_dZoomEnd);
        if (CTalloInfo* pInfo = Record(); pInfo && m_pDoc->GetViewMode() != 1) {
            pInfo->SetDouble(CTalloInfo::kChroXStart, m_dZoomStart);
            pInfo->SetDouble(CTalloInfo::kChroXEnd, m_dZoomEnd);
        }
    }
    // Accepted or not, every view reloads. The document is modified only by options
    // taken (the held zoom in its record): a dialog only looked at and cancelled changes
    // nothing, and closing then asks nothing.
    platform::CWaitCursor wait;
    m_pDoc->UpdateViews(nullptr, kHintDataChanged, nullptr);
    if (bAccepted)
        m_pDoc->SetModifiedFlag(true);
}

void CTalloChroSpecView::OnSpectrumPosition() {
    // The hint carries no data, so a receiving view has to fetch the position or range itself.
    // StoreSpectrumRange relies on this call too, after it has updated the document.
    m_pDoc->UpdateViews(this, kHintSpectrumPosition, nullptr);
}
