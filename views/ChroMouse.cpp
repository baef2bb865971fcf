// Mouse work on the chromatogram: one press, drag and release is one gesture. By mode
// and by where the press lands it draws a baseline (a manual peak), adds or deletes the
// sample's manual noise region, drags an end of the found peak's baseline, zooms, or -
// a click - moves the spectrum position. The plotting library draws the rubber band
// and converts points; the document integrates, detects and audits.

#include "views/TalloChroSpecView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "compliance/AuditTrail.h"
#include "document/HistoryItems.h"
#include "document/MerovanDoc.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/TranslateText.h"

namespace {

// Pixels the pointer must move (in x or y) before a press becomes a drag.
constexpr int kDragThreshold = 4;
// Colour word of the edited peak's marker (blue).
constexpr quint32 kEditedPeakColor = 0xff0000;

// The two cursors of the drawing modes: a cross with a baseline under it (add peak),
// a cross with a shaded band (noise region).
QCursor ModeCursor(unsigned id) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(15, 2, 15, 28);
    p.drawLine(2, 15, 28, 15);
    if (id == IDC_CURSOR_NOISE_REGION) {
        p.fillRect(QRect(18, 20, 12, 8), QColor(0, 0, 255, 90));
        p.drawRect(QRect(18, 20, 12, 8));
    } else {
        p.setPen(QPen(Qt::blue, 2));
        p.drawLine(17, 28, 30, 24);
    }
    return QCursor(pixmap, 15, 15);
}

QString Enabled(int on) { return on ? QStringLiteral("Enabled") : QStringLiteral("Disabled"); }

QString TimeText(double value, int decimals) {
    QString text;
    OV_STRING_FORMAT_NumberToString(value, text, 19, decimals, 0x10002);
    return text;
}

// The data point of the trace at a time, copied (the trace answers into one buffer).
std::optional<CdataPoint> PointAt(CpeaksTrace* pTrace, double time) {
    const CdataPoint* p = pTrace ? pTrace->FindPeak(time) : nullptr;
    return p ? std::optional<CdataPoint>(*p) : std::nullopt;
}

// The two ends of a pick converted (no clamping, intensities), the left one first.
bool ConvertLeftToRight(CcursorInput& input, QPointF p1, QPointF p2, double& x1, double& y1, double& x2, double& y2) {
    if (p2.x() < p1.x())
        std::swap(p1, p2);
    int xType = 4, yType = 4;
    return input.ConvertRange(p1, p2, &xType, &x1, &x2, &yType, &y1, &y2, 0, 0) != 0;
}

} // namespace

void CTalloChroSpecView::MapMouseCommands() {
    OnCommandId(ID_ADD_PEAK_MODE, [this] { OnAddPeak(); });
    OnCommandId(ID_ADD_NOISE_REGION_MODE, [this] { OnAddNoiseRegion(); });
    OnCommandId(ID_DELETE_NOISE_REGION_MODE, [this] { OnDeleteNoiseRegion(); });
    OnUpdateId(ID_ADD_PEAK_MODE, [this](platform::CmdUI& ui) {
        ui.Enable(m_bCanAddPeak);
        ui.SetCheck(m_bAddPeakMode ? 1 : 0);
    });
    OnUpdateId(ID_ADD_NOISE_REGION_MODE, [this](platform::CmdUI& ui) {
        ui.Enable(HasRawfile());
        ui.SetCheck(m_bAddNoiseMode ? 1 : 0);
    });
    OnUpdateId(ID_DELETE_NOISE_REGION_MODE, [this](platform::CmdUI& ui) {
        ui.Enable(HasRawfile());
        ui.SetCheck(m_bDeleteNoiseMode ? 1 : 0);
    });
}

void CTalloChroSpecView::OnAddPeak() {
    m_bAddPeakMode = !m_bAddPeakMode;
    OnSetCursor();
}

void CTalloChroSpecView::OnAddNoiseRegion() {
    LogEvent(QStringLiteral("Toggled add manual noise region switch"), QString(), QString(), QString());
    m_bAddNoiseMode = !m_bAddNoiseMode;
    m_bDeleteNoiseMode = false;
}

void CTalloChroSpecView::OnDeleteNoiseRegion() {
    LogEvent(QStringLiteral("Toggled delete manual noise region switch"), QString(), QString(), QString());
    m_bDeleteNoiseMode = !m_bDeleteNoiseMode;
    m_bAddNoiseMode = false;
}

void CTalloChroSpecView::OnSetCursor() {
    if (m_bAddPeakMode) {
        setCursor(ModeCursor(IDC_CURSOR_ADD_PEAK));
        if (m_crossHair.IsDrawn() && m_crossHair.CanRedraw())
            m_crossHair.Draw();
        m_crossHair.SetRedraw(false);
    } else {
        setCursor(Qt::ArrowCursor);
        m_crossHair.SetRedraw(true);
    }
}

void CTalloChroSpecView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    event->accept();
}

void CTalloChroSpecView::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->position().toPoint());
    event->accept();
}

void CTalloChroSpecView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
    event->accept();
}

void CTalloChroSpecView::OnLButtonDown(const QPoint& point) {
    m_pBoundRawfile = m_pDoc ? m_pDoc->GetRawfile() : nullptr;
    if (!m_pBoundRawfile)
        return;
    if (m_crossHair.IsDrawn() && m_crossHair.CanRedraw())
        m_crossHair.Draw();
    m_crossHair.SetRedraw(false);
    m_ptDown = point;
    m_bTracking = true;
    m_bDragged = false;
    m_bEdgeDrag = false;
    CrawDisplaySet* pSet = m_pGrid->GetCurrent();
    if (!pSet)
        return;
    CpeaksTrace* pTrace = pSet->GetCurrentDisplayTrace(0);
    CcursorRegion* pRegion = m_cursorInput.Find(point.x(), point.y(), -1);

    if (m_bAddNoiseMode) {
        setCursor(ModeCursor(IDC_CURSOR_NOISE_REGION));
        if (pTrace && pRegion)
            m_cursorPick.Start(pRegion, point, point, 4, Csymbol::kRegionPick, pTrace);
    }
    if (m_bAddPeakMode) {
        setCursor(ModeCursor(IDC_CURSOR_ADD_PEAK));
        if (pTrace && pRegion)
            m_cursorPick.Start(pRegion, point, point, 8, Csymbol::kBaseline, pTrace);
        return;
    }

    CMarker marker;
    int edge = 0;
    if ((m_pDoc->m_nDisplayFlags & 0x20) && pSet->HitTestMarker(point, &marker, &edge)) {
        m_bEdgeDrag = true;
        // A baseline left from another gesture is not this drag's.
        m_pDoc->m_bBaselinePending = false;
        pSet->Markers().Remove(Csymbol::kFoundPeak);
        pSet->Chro().SetPeakDetectionAlgorithmThisTrace(0, -1);
        pSet->Draw();
        // Drawn again: the trace and the regions are the new drawing's.
        pTrace = pSet->GetCurrentDisplayTrace(0);
        pRegion = m_cursorInput.Find(point.x(), point.y(), -1);
        if (pTrace && pRegion) {
            const double fixedX = edge == 1 ? marker.x2 : marker.x1;
            const double fixedY = edge == 1 ? marker.y2 : marker.y1;
            m_dFixedEndTime = fixedX;
            m_dFixedEndBase = fixedY;
            const QPointF fixed(pRegion->XAtValue(fixedX), pRegion->YAtValue(fixedY));
            m_cursorPick.Start(pRegion, fixed, point, 6, Csymbol::kBaseline, pTrace);
            const bool bLeftMoves = edge == 1 ? marker.x2 > marker.x1 : marker.x2 < marker.x1;
            m_pDoc->m_nBaselineMode = bLeftMoves ? 0 : 2;
        } else {
            m_bTracking = false;
        }
        return;
    }
    if (pRegion)
        m_cursorPick.Start(pRegion, point, m_bAddNoiseMode ? 4 : 1);
}

void CTalloChroSpecView::OnMouseMove(const QPoint& point) {
    if (!m_pDoc || !m_pDoc->GetRawfile())
        return;
    if (m_bTracking) {
        if (std::abs(point.x() - m_ptDown.x()) >= kDragThreshold || std::abs(point.y() - m_ptDown.y()) >= kDragThreshold)
            m_bDragged = true;
        if (!m_bDragged)
            return;
        m_cursorPick.Move(point);
        if (m_bEdgeDrag)
            TrackEdgeBaseline();
        return;
    }
    CrawDisplaySet* pSet = m_pGrid->GetCurrent();
    if (!pSet)
        return;
    pSet->SetCursorInput(&m_cursorInput);
    CMarker marker;
    int edge = 0;
    if ((m_pDoc->m_nDisplayFlags & 0x20) && pSet->HitTestMarker(point, &marker, &edge))
        setCursor(Qt::CrossCursor);
    else
        OnSetCursor();
    if (m_crossHair.CanRedraw()) {
        m_crossHair.MoveTo(m_cursorInput, point);
        if (!m_crossHair.IsDrawn())
            m_crossHair.Draw();
    }
}

void CTalloChroSpecView::TrackEdgeBaseline() {
    QPointF p1, p2;
    m_cursorPick.EndPoints(p1, p2);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    if (!ConvertLeftToRight(m_cursorInput, p1, p2, x1, y1, x2, y2))
        return;
    // The pick's first point is the fixed end, its second the moved one. The fixed end
    // stays exactly where the peak has it (the pixel it was drawn at would shift its time
    // and base); the moved one takes the data point under the pointer and the drawn
    // intensity. An end dragged past the other one is the other side's end now: the end
    // marked Manual is the one that moved.
    const bool bMovedLeft = p2.x() < p1.x();
    const double movedX = bMovedLeft ? x1 : x2, movedY = bMovedLeft ? y1 : y2;
    CrawDisplaySet* pSet = m_pGrid->GetCurrent();
    CpeaksTrace* pTrace = pSet ? pSet->GetCurrentDisplayTrace(0) : nullptr;
    const std::optional<CdataPoint> moved = PointAt(pTrace, movedX), fixed = PointAt(pTrace, m_dFixedEndTime);
    if (!moved || !fixed)
        return;
    // Let go on the other end's data point, the peak would have no width: no baseline
    // (not one the drag passed over on the way either), so the release puts it back.
    if (moved->time == fixed->time) {
        m_pDoc->m_bBaselinePending = false;
        return;
    }
    m_pDoc->m_nBaselineMode = bMovedLeft ? 0 : 2;
    // The drawn intensity, as drawn.
    if (bMovedLeft)
        m_pDoc->SetManualBaseline(moved->time, movedY, m_dFixedEndTime, m_dFixedEndBase);
    else
        m_pDoc->SetManualBaseline(m_dFixedEndTime, m_dFixedEndBase, moved->time, movedY);
}

void CTalloChroSpecView::ShowEditedPeakMarker() {
    QPointF p1, p2;
    m_cursorPick.End(&p1, &p2);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    if (!ConvertLeftToRight(m_cursorInput, p1, p2, x1, y1, x2, y2))
        return;
    CrawDisplaySet* pSet = m_pGrid->GetCurrent();
    if (!pSet)
        return;
    pSet->Chro().SetPeakDetectionAlgorithmThisTrace(0, -1);
    pSet->Markers().Remove(Csymbol::kFoundPeak);
    CpeaksTrace* pTrace = pSet->GetCurrentDisplayTrace(0);
    const std::optional<CdataPoint> a = PointAt(pTrace, x1), b = PointAt(pTrace, x2);
    if (a && b)
        pSet->Markers().Add(0, 0, y1, y2, x1, b->time, 0, 0, 0, kEditedPeakColor, kEditedPeakColor,
                            Csymbol::kFoundPeak, 1, a->intensity, b->intensity, 0);
}

void CTalloChroSpecView::SetSpectrumPositionAt(const QPoint& point) {
    CcursorRegion* pRegion = m_cursorInput.Find(point.x(), point.y(), -1);
    if (!pRegion)
        return;
    CCellLink link;
    link.m_dTime1 = link.m_dTime2 = pRegion->XValue(point.x(), &link.m_nXAxisType);
    link.m_dIntensity1 = link.m_dIntensity2 = pRegion->YValue(point.y(), &link.m_nYAxisType);
    link.m_nKind = 2;
    link.m_nScan1 = link.m_nScan2 = 0;
    if (link.m_nXAxisType == grolix::kInputTime)
        m_pDoc->SetCellLink(link);
}

void CTalloChroSpecView::ReprocessNoiseEdit(CTalloResultsRow& result) {
    if (result.PeakType() == kPeakTypeUser) {
        m_pDoc->RedetectCurrentComponent(1);
    } else if (result.PeakType() == kPeakTypeManual) {
        // Integrated again on the row's own manual baseline, neither end moved.
        if (const CPeak* pPeak = result.Peak(kPeakTypeManual)) {
            m_pDoc->SetManualBaseline(pPeak->LeftRT(), pPeak->LeftBase(), pPeak->RightRT(), pPeak->RightBase());
            m_pDoc->m_nBaselineMode = -1;
            m_pDoc->ManualIntegrateCurrentPeak();
        }
    }
}

bool CTalloChroSpecView::CompleteGesture() {
    CrawDisplaySet* pSet = m_pGrid->GetCurrent();
    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    const CSeqRow* pRow = m_pDoc->GetCurrentSeqRow();
    const int nRow = m_pDoc->GetCurrentSampleIndex();
    CTalloResultsRow* pResult = pComponent && pRow ? pComponent->GetTalloResultsRow(nRow) : nullptr;

    // 1-2. The drag as a position: scan filter of the settings in use, band kind, values.
    CCellLink link;
    if (pComponent && pRow) {
        const CComponentIO* pUsed = CMerovanDoc::GetSettingsInEffect(pComponent, nRow);
        link.m_strFilter = (pUsed ? pUsed : &pComponent->MethodSettings())->ScanFilter().Text();
    }
    QPointF p1, p2;
    link.m_nKind = m_cursorPick.End(&p1, &p2);
    if (!pSet || link.m_nKind == 0
        || !m_cursorInput.ConvertRange(p1, p2, &link.m_nXAxisType, &link.m_dTime1, &link.m_dTime2,
                                       &link.m_nYAxisType, &link.m_dIntensity1, &link.m_dIntensity2, 1, 0)) {
        Repaint();
        return false;
    }
    CpeaksTrace* pTrace = pSet->GetCurrentDisplayTrace(0);
    // Both ends on one data point: a click, not a region or a baseline.
    auto onePoint = [&] {
        const std::optional<CdataPoint> a = PointAt(pTrace, link.m_dTime1), b = PointAt(pTrace, link.m_dTime2);
        return a && b && a->time == b->time;
    };
    const QString strFile = pRow ? CMerovanDoc::RecordRawFilePath(*pRow) : QString();
    const QString strComponent = pComponent ? pComponent->MethodSettings().ComponentName() : QString();
    auto log = [&](QString strOld, const QString& strNew, const QString& strItem) {
        LogHistoryChange(strOld, strNew, strItem, history::kActionEdit, false, 0, 0, strFile, strComponent, QString(),
                         QString(), QString());
    };
    // A method result edited here becomes a user result whose settings and peak start
    // as copies of the method's: user settings the row kept from before it went back to
    // the method's are stale. A result without settings of its own type starts from the
    // method settings too.
    auto toUser = [&] {
        if (pResult->PeakType() == kPeakTypeMethod) {
            pResult->Component(&pComponent->MethodSettings(), kPeakTypeUser);
            const CPeak* pMethodPeak = pResult->Peak(kPeakTypeMethod);
            const CPeak copy = pMethodPeak ? *pMethodPeak : CPeak();
            pResult->Peak(&copy, kPeakTypeUser);
            pResult->PeakType(kPeakTypeUser);
        }
        if (!pComponent->GetComponent(pResult->PeakType(), nRow))
            pResult->Component(&pComponent->MethodSettings(), pResult->PeakType());
    };
    bool bNoiseGesture = false;

    if (m_bAddNoiseMode) {
        if (onePoint()) {
            Repaint();
            return false;
        }
        m_bAddNoiseMode = false;
        bNoiseGesture = true;
        if (pResult) {
            const CComponentIO* pUsed = CMerovanDoc::GetSettingsInEffect(pComponent, nRow);
            const QString strOldType = TranslatePeakTypeToString(pResult->PeakType());
            const QString strOldSwitch = Enabled(pUsed ? pUsed->NoiseRegionEnabled() : 0);
            toUser();
            log(strOldType, TranslatePeakTypeToString(pResult->PeakType()), history::kPeakTypeGesture);
            if (CComponentIO* pSettings = pComponent->GetComponent(pResult->PeakType(), nRow)) {
                double t1 = link.m_dTime1, t2 = link.m_dTime2;
                if (t2 < t1)
                    std::swap(t1, t2);
                const int decimals = m_pDoc->m_nRTPrecision;
                log(TimeText(pSettings->NoiseRegionStart(), decimals) + u'-' + TimeText(pSettings->NoiseRegionEnd(), decimals),
                    TimeText(t1, decimals) + u'-' + TimeText(t2, decimals), history::kRTRangeGesture);
                pSettings->SetNoiseRegion(t1, t2);
                pSettings->NoiseRegionEnabled(1);
                log(strOldSwitch, Enabled(1), history::kNoiseRegionGesture);
            }
            m_pDoc->SetCurrentComponent(pComponent, true);
            if (CTalloResultsRow* pNow = pComponent->GetTalloResultsRow(nRow))
                ReprocessNoiseEdit(*pNow);
        }
    } else if (m_bDeleteNoiseMode) {
        m_bDeleteNoiseMode = false;
        bNoiseGesture = true;
        if (pResult) {
            const CComponentIO* pUsed = CMerovanDoc::GetSettingsInEffect(pComponent, nRow);
            const QString strOldSwitch = Enabled(pUsed ? pUsed->NoiseRegionEnabled() : 0);
            toUser();
            if (CComponentIO* pSettings = pComponent->GetComponent(pResult->PeakType(), nRow))
                pSettings->NoiseRegionEnabled(0);
            ReprocessNoiseEdit(*pResult);
            const CComponentIO* pAfter = pComponent->GetComponent(pResult->PeakType(), nRow);
            log(strOldSwitch, Enabled(pAfter ? pAfter->NoiseRegionEnabled() : 0), history::kNoiseRegionGesture);
        }
    } else if (m_bAddPeakMode) {
        double t1 = link.m_dTime1, t2 = link.m_dTime2, y1 = link.m_dIntensity1, y2 = link.m_dIntensity2;
        if (t2 < t1) {
            std::swap(t1, t2);
            std::swap(y1, y2);
        }
        const std::optional<CdataPoint> a = PointAt(pTrace, t1), b = PointAt(pTrace, t2);
        if (!a || !b || a->time == b->time) {
            Repaint();
            return false;
        }
        // Ends drawn above the signal come down onto it.
        y1 = std::min(y1, a->intensity);
        y2 = std::min(y2, b->intensity);
        m_bAddPeakMode = false;
        OnSetCursor();
        m_pDoc->SetManualBaseline(a->time, y1, b->time, y2);
        m_pDoc->m_nBaselineMode = 3;  // both ends drawn
        if (pResult) {
            if (pResult->PeakType() == kPeakTypeManual && !pComponent->GetComponent(kPeakTypeManual, nRow))
                pResult->Component(&pComponent->MethodSettings(), kPeakTypeManual);
            m_pDoc->ManualIntegrateCurrentPeak();
            Repaint();
        }
        return false;
    }

    // Zoom; after a noise gesture only the linked cells follow.
    bool bApplied = false;
    if (m_pGrid->IsCurrentLinked()) {
        pSet->UpdateLink(link, 1);
        bApplied = m_pGrid->UpdateLinks();
        if (bNoiseGesture)
            return bApplied;
    } else {
        if (bNoiseGesture || (link.m_nXAxisType == grolix::kInputScan && pSet->GetDisplayType() == 1))
            return false;
        bApplied = pSet->UpdateLink(link, 1) != 0;
    }
    if (!bApplied)
        return false;
    int xType = 4, yType = 4;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    m_cursorInput.ConvertRange(p1, p2, &xType, &x1, &x2, &yType, &y1, &y2, 1, 1);
    StoreSpectrumRange(pSet, false, false);
    // Only the axes the band zoomed are held: a band along X leaves the intensity
    // scale as it was, one along Y the time range. The time range held is the one
    // shown (a band narrower than the display takes is widened).
    if (link.m_nKind == 3)
        x1 = x2 = 0.0;
    else
        pSet->GetTimeRange(x1, x2);
    if (link.m_nKind == 2)
        y1 = y2 = 0.0;
    RememberZoom(x1, x2, y1, y2);
    pSet->Invalidate();
    return true;
}

void CTalloChroSpecView::OnLButtonUp(const QPoint& point) {
    m_pBoundRawfile = m_pDoc ? m_pDoc->GetRawfile() : nullptr;
    if (!m_bTracking) {
        m_crossHair.SetRedraw(true);
        return;
    }
    // The gesture ends here whatever follows, also when the raw file went away.
    m_bTracking = false;
    if (!m_pBoundRawfile) {
        m_cursorPick.End();
        Repaint();
        return;
    }
    if (m_bEdgeDrag) {
        const bool bRow = m_pDoc->GetCurrentSeqRow() != nullptr;
        // A press on an edge that never moved it (a click) changes nothing: the question
        // is asked only of a drag that left a new baseline.
        const bool bChanges = m_bDragged && m_pDoc->m_bBaselinePending;
        if (!bRow || !bChanges || !ConfirmSharedSample()) {
            // Nothing integrated: the plot is built again from the document.
            m_cursorPick.End();
            m_pDoc->m_bBaselinePending = false;
            OnUpdate(nullptr, kHintDataChanged, nullptr);
            m_crossHair.SetRedraw(true);
            return;
        }
        ShowEditedPeakMarker();
        m_pDoc->ManualIntegrateCurrentPeak();
        if (CrawDisplaySet* pSet = m_pGrid->GetCurrent())
            pSet->Chro().SetPeakDetectionAlgorithmThisTrace(0, -1);
        Repaint();
        m_crossHair.SetRedraw(true);
        return;
    }
    bool bResult = false;
    if (m_bAddPeakMode || m_bAddNoiseMode) {
        bResult = CompleteGesture();
    } else {
        platform::CWaitCursor wait;
        if (!m_bDragged) {
            m_cursorPick.End();
            SetSpectrumPositionAt(point);
            OnSpectrumPosition();
        } else {
            m_bDragged = false;
            bResult = CompleteGesture();
        }
    }
    if (bResult)
        OnSpectrumPosition();
    else
        m_crossHair.SetRedraw(true);
}
