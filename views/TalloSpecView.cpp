/*
 * Shows the spectrum of the document's current sample in a one-cell plot grid, placed at the
 * current component's peak or expected time, or at the document's linked time. Document hints
 * arrive in OnUpdate, which syncs the view's own raw file with the document's, binds it to the
 * display set, then sets range, labels, filter and position according to the hint. Painting
 * repeats the sync and the binding before it draws, because the display set holds only a plain
 * pointer to the view's raw file.
 */
#include "views/TalloSpecView.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include "document/MerovanDoc.h"
#include "resources/Hints.h"
#include "suite/bemrin/OstrelPeakDetection.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/setlan/Setlan.h"
#include "views/CompanionMenus.h"
#include "views/core/ViewServices.h"

// The grid must exist before the closing OnUpdate call, which uses m_pGrid even when no raw file
// is open.
CTalloSpecView::CTalloSpecView(CMerovanDoc* pDoc, QWidget* pParent)
    : QWidget(pParent), m_pDoc(pDoc) {
    SetUpPlotView(this, QStringLiteral("CTalloSpecView"));
    m_cursorInput.SetHost(this);

    CrawDisplaySet* pSet = BuildGrid(this, CrawDisplaySet::kSpectrumReport);
    // The one cell follows the spectrum position once it has been clicked.
    m_pGrid->SetLink(0, 0, 2);
    pSet->SetCursorInput(&m_cursorInput);
    PassMouseToView();

    MapCommands();
    if (m_pDoc)
        m_pDoc->AddView(this);
    OnUpdate(nullptr, kHintDefault, nullptr);
}

// Deregisters first, so that no hint reaches a view being torn down. The grid goes before the raw
// file because its display set was given a pointer to that file.
CTalloSpecView::~CTalloSpecView() {
    if (m_pDoc)
        m_pDoc->RemoveView(this);
    m_pGrid.reset();
    m_pRawfile.reset();
}

QWidget* CTalloSpecView::CreateObject(CMerovanDoc* pDoc, QWidget* pParent) {
    return new CTalloSpecView(pDoc, pParent);
}

// Qt skips widgets with this attribute when it looks for a mouse target, so clicks on the plot
// cells fall through to what lies beneath. Scroll bars keep their own mouse handling. Only
// children that exist at the time of the call are covered.
void CTalloSpecView::PassMouseToView() {
    for (QWidget* w : m_pGrid->Widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->inherits("QScrollBar"))
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool CTalloSpecView::HasDocRawfile() const {
    return m_pDoc && m_pDoc->GetRawfile();
}

// Leaves m_pRawfile either null or open on the document's current file. The view opens its own
// CRawfile by name and doesn't share the document's object.
void CTalloSpecView::SyncRawFile() {
    const CRawfile* pDocRaw = m_pDoc ? m_pDoc->GetRawfile() : nullptr;
    if (!pDocRaw) {
        m_pRawfile.reset();
        return;
    }
    // The same file on disk is kept (two names that differ only in case are two files).
    if (m_pRawfile && !m_pRawfile->FileName().isEmpty() && m_pRawfile->IsSameFile(*pDocRaw))
        return;
    auto pNew = std::make_unique<CRawfile>(pDocRaw->FileName(), 0);
    if (pNew->IsError() || pNew->GetErrorCode() != CRawfile::kOk)
        pNew.reset();
    // A failed open also drops the previous file, so the old sample's spectrum is not shown for
    // the new one; the next call tries again. Replacing the file invalidates the pointer in the
    // display set, hence BindDisplaySet must follow before drawing.
    m_pRawfile = std::move(pNew);
}

// Needs a document and an open raw file; callers get here only after SyncRawFile has left one,
// which implies both.
void CTalloSpecView::BindDisplaySet(CrawDisplaySet* pSet) {
    pSet->SetTheDataObjToPlot(CDataObj(m_pRawfile.get(), m_pDoc->GetCurrentDetectorType()), 0, 0);
    pSet->SetOwner(this);
    pSet->SetCursorInput(&m_cursorInput);
}

void CTalloSpecView::OnUpdate(CView*, long lHint, CTalloGlobalData*) {
    if (!m_pDoc)
        return;
    SyncRawFile();
    if (!m_pRawfile) {
        m_pGrid->Widget()->hide();
        Repaint();
        return;
    }
    m_pGrid->Widget()->show();
    if (CrawDisplaySet* pSet = DisplaySet())
        UpdateDisplaySet(pSet, lHint);
    Repaint();
    // Cleared only after UpdateDisplaySet has read it, so the flag covers a single update.
    m_bOwnCommand = false;
}

void CTalloSpecView::UpdateDisplaySet(CrawDisplaySet* pSet, long lHint) {
    BindDisplaySet(pSet);

    // Settings and peak.
    CComponentIO* pSettings = nullptr;
    std::unique_ptr<CPeak> pPeak;
    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    if (pComponent) {
        const CSeqRow* pRow = m_pDoc->GetCurrentSeqRow();
        if (pRow && m_pDoc->GetViewMode() != 1) {
            const int row = m_pDoc->GetCurrentSampleIndex();
            const CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(row);
            // A sample without a result counts as peak type 0. If the row has no settings of that
            // type, the component's settings (0, 0) stand in.
            pSettings = pComponent->GetComponent(pResult ? pResult->PeakType() : 0, row);
            if (!pSettings)
                pSettings = pComponent->GetComponent(0, 0);
            // A copy, because pPeak deletes what it holds and the current peak belongs to the
            // document.
            if (const CPeak* pCurrent = m_pDoc->GetCurrentPeak())
                pPeak = std::make_unique<CPeak>(*pCurrent);
        } else {
            pSettings = pComponent->GetComponent(0, 0);
            // Detection runs again only on these hints; others reuse the document's current peak.
            // When nothing is found pPeak stays null and the expected time is used below.
            if (lHint == kHintDefault || lHint == kHintDataChanged || lHint == kHintComponentChanged) {
                COstrelPeakDetection detection;
                detection.SetTallofile(m_pDoc->GetTalloFile());
                detection.SetRawfile(m_pRawfile.get());
                if (pSettings)
                    pPeak.reset(detection.DetectSingleComponent(pSettings));
            } else if (const CPeak* pCurrent = m_pDoc->GetCurrentPeak()) {
                pPeak = std::make_unique<CPeak>(*pCurrent);
            }
        }
    }
    // A set showing another display type gets the new binding and nothing more.
    if (pSet->GetDisplayType() != 0)
        return;

    // Zoom reset: these hints show the whole spectrum.
    switch (lHint) {
    case kHintSampleSelected:
    case kHintResultsChanged:
    case kHintBracketChanged:
    case kHintRedrawPlots:
    case kHintComponentChanged:
        pSet->RangeFull();
        break;
    default:
        break;
    }

    // Labels and the application's options (the display keeps its normalization).
    const int detector = m_pDoc->GetCurrentDetectorType();
    pSet->SpecReport().SetLabelStrings(detector, 0, 1);
    const int normMode = pSet->Spec().GetNormMode();
    pSet->Spec().SetDisplayOptions(ViewServices().GetSpecDisplayOptions());
    pSet->Spec().SetNormMode(normMode);

    // The detector's axis defaults, only when the detector changed.
    const int dataDetector = pSet->DataObj().DetectorType();
    if (dataDetector != m_pDoc->m_nLastSpecDetector) {
        m_pDoc->m_nLastSpecDetector = dataDetector;
        const bool fromDetector = GetPelorixDefaultIsLabelFromDetectorForDevice(dataDetector) != 0;
        // The sense is inverted: a returned 0 turns default scaling on, any other value turns it
        // off.
        const bool defaultScaling = GetPelorixDefaultScalingForDevice(dataDetector) == 0;
        for (CgraphReport* report : {static_cast<CgraphReport*>(&pSet->SpecReport()), &pSet->ChroReport()}) {
            report->SetLabelFromDetector(fromDetector);
            report->SetDefaultScaling(defaultScaling);
        }
        pSet->SpecReport().SetYAxisName(0, GetPelorixDefaultUserLabelForDevice(dataDetector));
        pSet->SpecReport().SetXLabelString(GetPelorixDefaultMassLabelForDevice(dataDetector));
    }

    // Position.
    if (pSettings) {
        pSet->Spec().SetFilter(pSettings->ScanFilter());
        if (lHint == kHintSpectrumPosition) {
            if (m_bFollowPosition || m_bOwnCommand) {
                const double t = m_pDoc->GetCellLinkTime();
                pSet->SetTimeRange(t, t);
            }
        } else {
            // Equal ends select a single time: with an apex at 5.2 and an expected time of 5.0 the
            // range is 5.2 to 5.2, and without a peak 5.0 to 5.0.
            const double t = pPeak ? pPeak->ApexRT() : pSettings->ExpectedRT();
            pSet->SetTimeRange(t, t);
        }
    } else {
        pSet->SetScanRange(1, 1);
    }
    pSet->Invalidate();
}

void CTalloSpecView::Repaint() {
    update();
    if (m_pGrid)
        m_pGrid->Widget()->update();
}

void CTalloSpecView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_pRawfile)
        m_tile.SetClient(rect(), m_pGrid.get());
}

void CTalloSpecView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    SyncRawFile();
    if (!m_pRawfile) {
        m_pGrid->Widget()->hide();
        painter.setPen(Qt::black);
        // drawText takes the baseline, so the ascent is added: with an ascent of 12 the baseline
        // is at 22 and the text's top at 10.
        painter.drawText(QPoint(10, 10 + painter.fontMetrics().ascent()), QStringLiteral("No raw file open"));
        return;
    }
    Cgrid::Position pos;
    for (CrawDisplaySet* pSet = m_pGrid->FirstClient(pos); pSet; pSet = m_pGrid->NextClient(pos))
        BindDisplaySet(pSet);
    CrawDisplaySet* pSet = DisplaySet();
    RawFillHeading(m_heading, *m_pRawfile, m_pDoc->GetCurrentDetectorType(), pSet ? pSet->Spec().Scan() : 0);
    m_tile.SetClient(rect(), m_pGrid.get());
    m_pGrid->Widget()->show();
    const QRect update = event->rect();
    // A partial repaint keeps the cursor regions and puts the cross hair back at its present
    // position. A full one hides it and rebuilds the regions before drawing.
    if (update != rect()) {
        m_tile.Draw(painter, &update);
        if (m_crossHair.IsDrawn() && m_bCrossHairEnabled)
            m_crossHair.MoveTo(m_cursorInput, m_crossHair.Position());
    } else {
        m_crossHair.Hide();
        m_cursorInput.Clear();
        // The regions come back with the sets.
        for (CrawDisplaySet* s = m_pGrid->FirstClient(pos); s; s = m_pGrid->NextClient(pos))
            s->SetCursorInput(&m_cursorInput);
        m_tile.Draw(painter);
    }
    m_bCrossHairEnabled = true;
}
