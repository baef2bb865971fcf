/*
 * Draws a component's calibration curve with the current sample marked on it, either live for a
 * document or once into an image for another quantitation file. The Subject functions hide which
 * of the two sources is in use, and a Subject takes precedence over the document. Every change
 * goes through OnUpdate, which places the sample's marker, rebuilds the curve and resets the
 * cursor regions before asking for a paint. Zoom flags and limits live in the view and are copied
 * to the document file's record, so they must be set before OnUpdate runs.
 */
#include "views/CaliCurveView.h"

#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QStatusBar>

#include "document/MerovanDoc.h"
#include "views/CompanionMenus.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/SeqRow.h"

namespace {

// The maker is created on first use, so it can be set at any point of start-up; while it is empty,
// the command that asks for it opens no window.
CalSheetMaker& SheetMaker() {
    static CalSheetMaker maker;
    return maker;
}

CalSheetMaker& ListMaker() {
    static CalSheetMaker maker;
    return maker;
}

} // namespace

void SetCalSheetMaker(CalSheetMaker maker) { SheetMaker() = std::move(maker); }
void SetExclusionListMaker(CalSheetMaker maker) { ListMaker() = std::move(maker); }
const CalSheetMaker& CalSheetMakerInUse() { return SheetMaker(); }
const CalSheetMaker& ExclusionListMakerInUse() { return ListMaker(); }

// A component of a quantitation file that is not the document's, with the peak of the
// sample whose amount is marked; the curve is built from the component's settings.
struct CCaliCurveView::Subject {
    // The file, component and peak are borrowed and must outlive the view; only the curve is
    // owned.
    CTalloFile* pFile = nullptr;
    CTalloComponent* pComponent = nullptr;
    const CPeak* pPeak = nullptr;
    std::unique_ptr<CCaliCurve> curve;
};

CCaliCurveView::CCaliCurveView(CMerovanDoc* pDoc, QWidget* pParent)
    : QWidget(pParent), m_label(0, 0, 0, 0.4, nullptr), m_graph(this), m_pDoc(pDoc) {
    SetUpPlotView(this, QStringLiteral("CCaliCurveView"));
    // 1.
    m_label.Clear();
    m_cursorInput.SetHost(this);
    m_graph.SetCursorInput(&m_cursorInput);
    // The graph's mouse events come to the view.
    m_graph.Widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The graph's widget stays hidden until a paint finds a curve to show.
    m_graph.Widget()->hide();
    // 2. The kept zoom of the bracket in use.
    if (CTalloInfo* pInfo = Record()) {
        // Read before the first OnUpdate below, whose build already applies these ranges. That
        // update passes the default hint, since a component change would drop the zoom just read.
        m_bZoomX = pInfo->GetWord(CTalloInfo::kCalXZoom) != 0;
        m_bZoomY = pInfo->GetWord(CTalloInfo::kCalYZoom) != 0;
        m_dZoomX1 = pInfo->GetDouble(CTalloInfo::kCalXLow);
        m_dZoomX2 = pInfo->GetDouble(CTalloInfo::kCalXHigh);
        m_dZoomY1 = pInfo->GetDouble(CTalloInfo::kCalYLow);
        m_dZoomY2 = pInfo->GetDouble(CTalloInfo::kCalYHigh);
    }
    MapCommands();
    if (m_pDoc)
        m_pDoc->AddView(this);
    OnUpdate(nullptr, kHintDefault, nullptr);
}

CCaliCurveView::~CCaliCurveView() {
    // Set first because closing the windows below can call back into ResetCursor, which must not
    // ask for a paint any more.
    m_bDestroying = true;
    if (m_pDoc)
        m_pDoc->RemoveView(this);
    if (CCalSheetWindow* pSheet = m_pCalSheet) {
        // The member is cleared before the window goes, so nothing reached during its destruction
        // can use the pointer.
        m_pCalSheet = nullptr;
        pSheet->DestroyWindow();
    }
    if (CCalSheetWindow* pList = m_pExclusionList) {
        m_pExclusionList = nullptr;
        pList->DestroyWindow();
    }
}

QWidget* CCaliCurveView::CreateObject(CMerovanDoc* pDoc, QWidget* pParent) {
    return new CCaliCurveView(pDoc, pParent);
}

// The delegated constructor runs with neither document nor subject, so its OnUpdate returns at
// once; the curve is built by the second call, when the subject is in place.
CCaliCurveView::CCaliCurveView(std::unique_ptr<Subject> pSubject) : CCaliCurveView(nullptr, nullptr) {
    m_pSubject = std::move(pSubject);
    OnUpdate(nullptr, kHintDefault, nullptr);
}

// Returns a null image when the component, its settings or its curve is missing. A row without a
// result still gives the curve, only without the sample's marker.
QImage CCaliCurveView::DrawSnapshot(CTalloFile& file, const QString& strComponent, int nRow, const QSize& size,
                                    double scale) {
    auto pSubject = std::make_unique<Subject>();
    pSubject->pFile = &file;
    pSubject->pComponent = file.GetComponent(strComponent);
    if (!pSubject->pComponent || !pSubject->pComponent->GetComponent(0, 0))
        return QImage();
    if (const CSeqRow* pRow = file.SeqRow(nRow))
        if (CTalloResultsRow* pResult = pSubject->pComponent->GetTalloResultsRow(pRow->RowNumber()))
            pSubject->pPeak = pResult->Peak();
    CCaliCurveView view(std::move(pSubject));
    if (!view.Curve())
        return QImage();
    view.resize(size);
    // The layout keeps the given size and only the output grows: 400 x 300 at scale 2 gives an
    // image of 800 x 600.
    const QRect target(QPoint(0, 0), size * scale);
    QImage image(target.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.m_cursorInput.SetMetafile(1);
    // A widget that was never shown gets no resize event yet, so the graph has to be given its
    // rectangle here.
    view.m_graph.SetOutputRect(view.rect());
    view.m_graph.DrawInto(painter, target, scale);
    view.m_cursorInput.SetMetafile(0);
    return image;
}

CTalloFile* CCaliCurveView::SubjectFile() const {
    if (m_pSubject)
        return m_pSubject->pFile;
    return m_pDoc ? m_pDoc->GetTalloFile() : nullptr;
}

CTalloComponent* CCaliCurveView::SubjectComponent() const {
    if (m_pSubject)
        return m_pSubject->pComponent;
    return m_pDoc ? m_pDoc->GetCurrentComponent() : nullptr;
}

const CPeak* CCaliCurveView::SubjectPeak() const {
    if (m_pSubject)
        return m_pSubject->pPeak;
    return m_pDoc ? m_pDoc->GetCurrentPeak() : nullptr;
}

// Finds the sample by the identity of its peak, not by its values. Without a match the result is
// 1.0, which leaves the amount unchanged when the caller divides by it.
double CCaliCurveView::MarkerDilution(CTalloComponent* pComponent, const CPeak* pPeak) const {
    CTalloFile* pFile = SubjectFile();
    if (!pFile || !pComponent || !pPeak)
        return 1.0;
    for (int i = 0; i < pFile->NumSeqRows(); ++i) {
        const CSeqRow* pRow = pFile->SeqRow(i);
        CTalloResultsRow* pResult = pRow ? pComponent->GetTalloResultsRow(pRow->RowNumber()) : nullptr;
        if (pResult && pResult->Peak() == pPeak)
            return dorvex::AmountDilution(pComponent->MethodSettings(), *pResult, pRow);
    }
    return 1.0;
}

bool CCaliCurveView::IsInternalStandardCalibration() const {
    if (m_pSubject)
        return m_pSubject->pFile && m_pSubject->pFile->GetOptions().CalibrationMode() == 0;
    return m_pDoc && m_pDoc->IsInternalStandardCalibration();
}

// The document keeps its own curve, while a subject's curve is held by the subject and replaces
// the one before. Callers must not delete the returned pointer, which is null when nothing could
// be built.
CCaliCurve* CCaliCurveView::BuildSubjectCurve() {
    if (!m_pSubject)
        return m_pDoc ? m_pDoc->BuildCaliCurve() : nullptr;
    CComponentIO* pSettings = m_pSubject->pComponent ? m_pSubject->pComponent->GetComponent(0, 0) : nullptr;
    m_pSubject->curve.reset(pSettings ? pSettings->BuildCaliCurve() : nullptr);
    return m_pSubject->curve.get();
}

// Null for a snapshot, which has no document: its drawing starts unzoomed and writes no zoom into
// the file it shows.
CTalloInfo* CCaliCurveView::Record() const {
    CTalloFile* pFile = m_pDoc ? m_pDoc->GetTalloFile() : nullptr;
    return pFile ? &pFile->GetTalloInfo() : nullptr;
}

// A curve the document holds while no component is current counts as none.
CCaliCurve* CCaliCurveView::Curve() const {
    if (m_pSubject)
        return m_pSubject->curve.get();
    return m_pDoc && m_pDoc->GetCurrentComponent() ? m_pDoc->GetCaliCurve() : nullptr;
}

void CCaliCurveView::StoreZoom() {
    CTalloInfo* pInfo = Record();
    if (!pInfo)
        return;
    pInfo->SetWord(CTalloInfo::kCalXZoom, m_bZoomX ? 1 : 0);
    pInfo->SetWord(CTalloInfo::kCalYZoom, m_bZoomY ? 1 : 0);
    pInfo->SetDouble(CTalloInfo::kCalXLow, m_dZoomX1);
    pInfo->SetDouble(CTalloInfo::kCalXHigh, m_dZoomX2);
    pInfo->SetDouble(CTalloInfo::kCalYLow, m_dZoomY1);
    pInfo->SetDouble(CTalloInfo::kCalYHigh, m_dZoomY2);
}

void CCaliCurveView::OnUpdate(CView*, long lHint, CTalloGlobalData* pHint) {
    if (!m_pDoc && !m_pSubject)
        return;
    // 1. Another component drops both zooms.
    if (lHint == kHintComponentChanged && !pHint) {
        // The limits keep their old numbers, which have no effect while the flags are off.
        m_bZoomX = m_bZoomY = false;
        if (CTalloInfo* pInfo = Record()) {
            pInfo->SetWord(CTalloInfo::kCalXZoom, 0);
            pInfo->SetWord(CTalloInfo::kCalYZoom, 0);
        }
    }
    // 2.
    CTalloComponent* pComponent = SubjectComponent();
    // The markers and ranges stay as they were; the paint then finds no curve and writes its text
    // instead.
    if (!pComponent) {
        update();
        return;
    }
    // 3.
    CComponentIO* pSettings = pComponent->GetComponent(0, 0);
    // 4. The current sample's calculated amount; without one both markers go.
    const CPeak* pPeak = SubjectPeak();
    if (pPeak && (pPeak->Flags() & kPeakCalculatedAmount)) {
        // Where the sample lies on the curve: a diluted sample's amount is its curve
        // amount times its dilution, which would put the marker off the curve.
        const double x = pPeak->Amount() / MarkerDilution(pComponent, pPeak);
        double y = pPeak->Response();
        // In ratio mode the curve's y axis is response over internal standard response: 2000 over
        // 1000 is marked at 2. A standard response of 0.0001 or less would blow up the quotient,
        // so the plain response is used.
        if (IsInternalStandardCalibration() && pPeak->ISTDResponse() > 0.0001)
            y = pPeak->Response() / pPeak->ISTDResponse();
        m_graph.AddCalculatedAmountMarker(0, x, y);
        m_graph.AddCalculatedAmountMarker(1, x, y);
    } else {
        m_graph.AddCalculatedAmountMarker(0, 0.0, 0.0);
        m_graph.AddCalculatedAmountMarker(1, 0.0, 0.0);
    }
    // 5.
    if (m_pCalSheet)
        m_pCalSheet->Reload();
    // Missing settings also go to BuildCurve, which returns without touching the graph.
    if (pSettings && pSettings->ComponentType() == kComponentISTD)
        BuildIstdCurve();
    else
        BuildCurve();
    // 6.
    if (m_pExclusionList)
        m_pExclusionList->Reload();
    // 7.
    m_crossHair.SetDrawn(false);
    // Regions found under the former ranges would turn pointer positions into wrong values, so
    // they are dropped after the rebuild.
    m_cursorInput.Clear();
    m_graph.SetCursorInput(&m_cursorInput);
    if (Curve())
        m_graph.Invalidate();
    update();
}

void CCaliCurveView::ResetCursor() {
    m_crossHair.SetDrawn(false);
    m_cursorInput.Clear();
    m_graph.SetCursorInput(&m_cursorInput);
    if (!m_bDestroying)
        update();
}

// The sheet reports its own end here. With the pointer cleared, the settings command makes a new
// sheet instead of centring one that is gone.
void CCaliCurveView::OnCalSheetDestroyed() {
    m_pCalSheet = nullptr;
    ResetCursor();
}

void CCaliCurveView::OnExclusionListDestroyed() {
    m_pExclusionList = nullptr;
}

void CCaliCurveView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_graph.SetOutputRect(rect());
}

void CCaliCurveView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    if (!Curve()) {
        m_graph.Widget()->hide();
        painter.setPen(Qt::black);
        // drawText places the baseline, so adding the ascent puts the top of the letters 10 pixels
        // below the edge.
        painter.drawText(QPoint(10, 10 + painter.fontMetrics().ascent()), QStringLiteral("No calibration curve"));
        return;
    }
    m_graph.SetOutputRect(rect());
    m_graph.Widget()->show();
    if (m_crossHair.IsDrawn() && m_crossHair.CanRedraw())
        m_crossHair.MoveTo(m_cursorInput, m_crossHair.Position());
    m_graph.Invalidate();
    // This ends the pause a mouse press began; after a zoom no other step does it.
    m_crossHair.SetRedraw(true);
}

// Draws straight into the given painter instead of through the graph's widget, and leaves it
// untouched when there is no curve.
void CCaliCurveView::OnDraw(QPainter& painter) {
    if (!Curve())
        return;
    painter.setBackgroundMode(Qt::TransparentMode);
    m_graph.SetOutputRect(rect());
    m_graph.DrawInto(painter, rect());
}

// Does nothing when the view's top window is no QMainWindow, as in a snapshot; an empty text
// clears the message.
void CCaliCurveView::SetStatusText(const QString& strText) {
    if (auto* pMain = qobject_cast<QMainWindow*>(window()))
        if (QStatusBar* pBar = pMain->statusBar())
            pBar->showMessage(strText);
}
