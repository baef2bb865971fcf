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

namespace {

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

CCaliCurveView::CCaliCurveView(CMerovanDoc* pDoc, QWidget* pParent)
    : QWidget(pParent), m_label(0, 0, 0, 0.4, nullptr), m_graph(this), m_pDoc(pDoc) {
    SetUpPlotView(this, QStringLiteral("CCaliCurveView"));
    // 1.
    m_label.Clear();
    m_cursorInput.SetHost(this);
    m_graph.SetCursorInput(&m_cursorInput);
    // The graph's mouse events come to the view.
    m_graph.Widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_graph.Widget()->hide();
    // 2. The kept zoom of the bracket in use.
    if (CTalloInfo* pInfo = Record()) {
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
    m_bDestroying = true;
    if (m_pDoc)
        m_pDoc->RemoveView(this);
    if (CCalSheetWindow* pSheet = m_pCalSheet) {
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

CTalloInfo* CCaliCurveView::Record() const {
    CTalloFile* pFile = m_pDoc ? m_pDoc->GetTalloFile() : nullptr;
    return pFile ? &pFile->GetTalloInfo() : nullptr;
}

CCaliCurve* CCaliCurveView::Curve() const {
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
    if (!m_pDoc)
        return;
    // 1. Another component drops both zooms.
    if (lHint == kHintComponentChanged && !pHint) {
        m_bZoomX = m_bZoomY = false;
        if (CTalloInfo* pInfo = Record()) {
            pInfo->SetWord(CTalloInfo::kCalXZoom, 0);
            pInfo->SetWord(CTalloInfo::kCalYZoom, 0);
        }
    }
    // 2.
    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    if (!pComponent) {
        update();
        return;
    }
    // 3.
    CComponentIO* pSettings = pComponent->GetComponent(0, 0);
    // 4. The current sample's calculated amount; without one both markers go.
    const CPeak* pPeak = m_pDoc->GetCurrentPeak();
    if (pPeak && (pPeak->Flags() & kPeakCalculatedAmount)) {
        const double x = pPeak->Amount();
        double y = pPeak->Response();
        if (m_pDoc->IsInternalStandardCalibration() && pPeak->ISTDResponse() > 0.0001)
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
    if (pSettings && pSettings->ComponentType() == kComponentISTD)
        BuildIstdCurve();
    else
        BuildCurve();
    // 6.
    if (m_pExclusionList)
        m_pExclusionList->Reload();
    // 7.
    m_crossHair.SetDrawn(false);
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
        painter.drawText(QPoint(10, 10 + painter.fontMetrics().ascent()), QStringLiteral("No calibration curve"));
        return;
    }
    m_graph.SetOutputRect(rect());
    m_graph.Widget()->show();
    if (m_crossHair.IsDrawn() && m_crossHair.CanRedraw())
        m_crossHair.MoveTo(m_cursorInput, m_crossHair.Position());
    m_graph.Invalidate();
    m_crossHair.SetRedraw(true);
}

void CCaliCurveView::OnDraw(QPainter& painter) {
    if (!Curve())
        return;
    painter.setBackgroundMode(Qt::TransparentMode);
    m_graph.SetOutputRect(rect());
    m_graph.DrawInto(painter, rect());
}

void CCaliCurveView::SetStatusText(const QString& strText) {
    if (auto* pMain = qobject_cast<QMainWindow*>(window()))
        if (QStatusBar* pBar = pMain->statusBar())
            pBar->showMessage(strText);
}
