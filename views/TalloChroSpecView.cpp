/*
 * Shows the current sample's chromatogram under a heading and keeps its zoom in the record of the
 * bracket in use. A document hint enters through OnUpdate, which first adjusts the kept zoom, then
 * binds the raw file and sets up each display set with settings, peak and range. Painting later
 * builds the heading, lays out the grid below it and registers the plot areas for the mouse. The
 * bound raw file and the zoom members are shared by these steps, so the grid must exist before the
 * first update. An open identification or peak sheet follows the same hints.
 */
#include "views/TalloChroSpecView.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimeZone>
#include <QTimer>

#include <memory>

#include "document/MerovanDoc.h"
#include "platform/WaitCursor.h"
#include "resources/Hints.h"
#include "resources/StringTable.h"
#include "settings/IdentCompSheet.h"
#include "suite/bemrin/OstrelPeakDetection.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/TranslateText.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/tesmar/core/DisplayName.h"
#include "views/CompanionMenus.h"
#include "views/PeakInfoSheet.h"
#include "views/core/ViewServices.h"

namespace {

// The heading's attribute word (bold in the low bit is not set: plain text).
constexpr unsigned kHeadingAttr = 0x2960000;

} // namespace

// The order is fixed: the kept zoom, the grid and the display options must be in place before the
// view is added to the document, since from then on hints can arrive, and the first OnUpdate uses
// all three.
CTalloChroSpecView::CTalloChroSpecView(CMerovanDoc* pDoc, QWidget* pParent)
    : QWidget(pParent), m_pDoc(pDoc) {
    // Moves are followed without a button held.
    SetUpPlotView(this, QStringLiteral("CTalloChroSpecView"));
    m_cursorInput.SetHost(this);

    // The kept zoom of the bracket in use (not in view mode 1).
    if (CTalloInfo* pInfo = Record(); pInfo && m_pDoc->GetViewMode() != 1) {
        // The X range is copied into the view, but of the Y zoom only the flag; its limits are
        // read from the record whenever UpdateDisplaySet applies them.
        m_bZoomX = pInfo->GetWord(CTalloInfo::kChroXZoom) != 0;
        m_dZoomStart = pInfo->GetDouble(CTalloInfo::kChroXStart);
        m_dZoomEnd = pInfo->GetDouble(CTalloInfo::kChroXEnd);
        m_bZoomY = pInfo->GetWord(CTalloInfo::kChroYZoom) != 0;
    }

    CrawDisplaySet* pSet = BuildGrid(this, CrawDisplaySet::kChromatogramReport);
    // Every gesture is the view's: the plot lets the mouse through (its scroll bars
    // keep theirs).
    for (QWidget* pChild : m_pGrid->Widget()->findChildren<QWidget*>())
        if (!qobject_cast<QScrollBar*>(pChild))
            pChild->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Display options: the application's records once they were stored, else the
    // display's own defaults become the application's.
    CViewServices& services = ViewServices();
    if (services.AreChroDisplayOptionsStored()) {
        pSet->Chro().SetDisplayOptions(services.GetChroDisplayOptions());
        pSet->Spec().SetDisplayOptions(services.GetSpecDisplayOptions());
    } else {
        pSet->Chro().GetDisplayOptions(services.GetChroDisplayOptions());
        pSet->Spec().GetDisplayOptions(services.GetSpecDisplayOptions());
        services.StoreChroDisplayOptions();
    }

    MapCommands();
    if (m_pDoc)
        m_pDoc->AddView(this);
    OnUpdate(nullptr, kHintDefault, nullptr);
}

// The sheets go first, since they work on this view's data, and then the grid, while the document
// is still attached. The document must outlive the view: it is asked to forget it and gets an
// empty cell link, with -1 as a time no run contains.
CTalloChroSpecView::~CTalloChroSpecView() {
    if (m_pIdentSheet)
        delete m_pIdentSheet.data();
    if (m_pPeakInfoSheet)
        delete m_pPeakInfoSheet.data();
    m_pGrid.reset();
    if (m_pDoc) {
        m_pDoc->RemoveView(this);
        CCellLink empty;
        empty.m_dTime1 = -1.0;
        m_pDoc->SetCellLink(empty);
    }
}

QWidget* CTalloChroSpecView::CreateObject(CMerovanDoc* pDoc, QWidget* pParent) {
    return new CTalloChroSpecView(pDoc, pParent);
}

// Null without a document or a file, which callers test for. The pointer leads into the file's own
// record, so it is fetched for each use and not kept.
CTalloInfo* CTalloChroSpecView::Record() const {
    CTalloFile* pFile = m_pDoc ? m_pDoc->GetTalloFile() : nullptr;
    return pFile ? &pFile->GetTalloInfo() : nullptr;
}

bool CTalloChroSpecView::HasRawfile() const {
    return m_pDoc && m_pDoc->GetRawfile();
}

Cdisplay* CTalloChroSpecView::GetActiveDisplay(CrawDisplaySet* pSet) {
    return pSet ? pSet->GetActiveDisplay() : nullptr;
}

// Must run again whenever the raw file changes, because the data object is made from the pointer
// bound at that moment. OnUpdate and paintEvent both see to this. It needs a document.
void CTalloChroSpecView::BindDisplaySet(CrawDisplaySet* pSet) {
    pSet->SetTheDataObjToPlot(CDataObj(m_pBoundRawfile, m_pDoc->GetCurrentDetectorType()), 0, 0);
    pSet->SetOwner(this);
    pSet->SetCursorInput(&m_cursorInput);
}

void CTalloChroSpecView::OnUpdate(CView*, long lHint, CTalloGlobalData* pHint) {
    if (!m_pDoc)
        return;
    // 1. The open identification sheet follows, after the broadcast has ended.
    ApplyIdentSheetOnUpdate();

    // 2. What the hint does to the kept zoom.
    CTalloInfo* pInfo = Record();
    const int viewMode = m_pDoc->GetViewMode();
    bool bRedraw = false;
    // Clears the flags in the view and in the record together; if they differed, the old zoom
    // would come back when the view is next created. The range values stay but no longer count.
    auto dropBoth = [&] {
        m_bZoomX = m_bZoomY = false;
        if (pInfo) {
            pInfo->SetWord(CTalloInfo::kChroXZoom, 0);
            pInfo->SetWord(CTalloInfo::kChroYZoom, 0);
        }
    };
    switch (lHint) {
    case kHintSampleSelected:
        // Another sample drops only the Y zoom, so the time range stays in place from sample to
        // sample.
        m_bZoomY = false;
        if (pInfo)
            pInfo->SetWord(CTalloInfo::kChroYZoom, 0);
        bRedraw = true;
        break;
    case kHintResultsTabChanged:
        dropBoth();
        bRedraw = true;
        break;
    case kHintBracketChanged:
    case kHintComponentChanged:
        // A hint that carries an object keeps the zoom, and so does view mode 1; only a plain
        // change of bracket or component drops both axes.
        if (!pHint && viewMode != 1)
            dropBoth();
        bRedraw = true;
        break;
    case kHintDataChanged:
    case kHintResultsChanged:
    case kHintRedrawPlots:
        bRedraw = true;
        break;
    default:
        break;
    }

    // 3. The open peak information sheet follows the current peak.
    RetargetPeakInfoSheet();

    // 4. Without a raw file only a repaint ("No raw file open").
    m_pBoundRawfile = m_pDoc->GetRawfile();
    // The zoom flags have been handled by now, so a hint that arrives without a raw file still has
    // its effect once a file is open.
    if (!m_pBoundRawfile) {
        m_pGrid->Widget()->hide();
        Repaint();
        return;
    }
    m_pGrid->Widget()->show();

    // 5. Every display set of the grid.
    Cgrid::Position pos;
    for (CrawDisplaySet* pSet = m_pGrid->FirstClient(pos); pSet; pSet = m_pGrid->NextClient(pos)) {
        // Each set is given its new data and ranges before it is invalidated, so the redraw shows
        // the new state.
        UpdateDisplaySet(pSet, lHint, pHint);
        // 6. A forced redraw.
        if (bRedraw)
            pSet->Invalidate();
    }
    if (bRedraw)
        Repaint();
}

// Gathers settings, peak and expected time for the current sample and component, then sets up the
// display by its type. It relies on OnUpdate having bound the raw file and adjusted the zoom flags
// for the hint.
void CTalloChroSpecView::UpdateDisplaySet(CrawDisplaySet* pSet, long lHint, CTalloGlobalData*) {
    BindDisplaySet(pSet);
    const int viewMode = m_pDoc->GetViewMode();
    CTalloInfo* pInfo = Record();

    // Settings, peak and peak type.
    CComponentIO* pSettings = nullptr;
    // Holds either a copy of the document's peak or a newly detected one, so both cases are freed
    // in the same way on return.
    std::unique_ptr<CPeak> pPeak;
    int peakType = 0;
    // Stays -1, meaning no expected time, in view mode 1, without a current row or when no
    // settings are found.
    double expectedRT = -1.0;
    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    const CSeqRow* pRow = m_pDoc->GetCurrentSeqRow();
    if (pComponent) {
        if (pRow && viewMode != 1) {
            const int row = m_pDoc->GetCurrentSampleIndex();
            const CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(row);
            peakType = pResult ? pResult->PeakType() : 0;
            // The settings asked for are those of the result's own peak type in this row. If the
            // row has none, the component's settings (0, 0) stand in.
            pSettings = pComponent->GetComponent(peakType, row);
            if (!pSettings)
                pSettings = pComponent->GetComponent(0, 0);
            // A result whose peak was not found holds an empty peak record: nothing to
            // mark or label (it would stand at the run's start, time 0).
            if (const CPeak* pCurrent = m_pDoc->GetCurrentPeak(); pCurrent && IsDrawnPeak(*pCurrent, pResult))
                pPeak = std::make_unique<CPeak>(*pCurrent);
            // Where the peak was looked for: the expected time, moved by the retention-time
            // reference's apex in this sample where the settings adjust by one.
            if (pSettings) {
                COstrelPeakDetection detection;
                detection.SetTallofile(m_pDoc->GetTalloFile());
                expectedRT = detection.ExpectedRTFor(*pSettings, pRow);
            }
            // A peak can be added only where none is drawn. Once there is one, the modes for
            // adding and deleting noise end as well.
            if (!pPeak) {
                m_bCanAddPeak = true;
            } else {
                m_bCanAddPeak = m_bAddNoiseMode = m_bDeleteNoiseMode = false;
            }
        } else {
            pSettings = pComponent->GetComponent(0, 0);
            // Detection runs only when the component or the data may have changed, or at the first
            // update. Other hints reuse the document's current peak, which saves a detection on
            // each redraw.
            if (lHint == kHintComponentChanged || lHint == kHintDataChanged || lHint == kHintDefault) {
                COstrelPeakDetection detection;
                detection.SetTallofile(m_pDoc->GetTalloFile());
                detection.SetRawfile(m_pBoundRawfile);
                if (pSettings)
                    pPeak.reset(detection.DetectSingleComponent(pSettings));
            } else if (const CPeak* pCurrent = m_pDoc->GetCurrentPeak(); pCurrent && IsDrawnPeak(*pCurrent, nullptr)) {
                pPeak = std::make_unique<CPeak>(*pCurrent);
            }
            m_bCanAddPeak = false;
            peakType = 0;
        }
    }

    if (pSet->GetDisplayType() == 1) {
        CchroDisplay& chro = pSet->Chro();
        // The first match wins. A kept Y zoom is applied from the record; else a new component or
        // bracket resets the scale to 0 to 100 percent; else a new sample resets it, but only when
        // elevation and skew are both 0.
        if (viewMode != 1 && m_bZoomY && pInfo) {
            pSet->SetIntensityRange(pInfo->GetDouble(CTalloInfo::kChroYLow), pInfo->GetDouble(CTalloInfo::kChroYHigh));
        } else if (lHint == kHintComponentChanged || lHint == kHintBracketChanged) {
            pSet->ResetVertical();
            chro.SetPercentRange(0.0, 100.0);
        } else if (const ChroDisplayOptions& options = ViewServices().GetChroDisplayOptions();
                   lHint == kHintSampleSelected && options.m_dElevation == 0.0 && options.m_dSkew == 0.0) {
            pSet->ResetVertical();
        }
        // Both ends at 0 mean that no time range was kept, so an X flag still set in the record is
        // dropped here before it can zoom to an empty range.
        if (m_dZoomStart == 0.0 && m_dZoomEnd == 0.0) {
            m_bZoomX = false;
            if (pInfo)
                pInfo->SetWord(CTalloInfo::kChroXZoom, 0);
        }
        if (pSettings)
            chro.SetPeakDetectionAlgorithmAllTraces(pSettings->PeakDetectionAlgorithm());
        bool bZoom = m_bZoomX;
        double from = m_dZoomStart, to = m_dZoomEnd;
        // View mode 1 without a zoom passes the full time limits as an explicit range. m_bZoomX
        // itself stays false, so this does not count as a zoom by the user.
        if (viewMode == 1 && !m_bZoomX) {
            bZoom = true;
            pSet->GetTimeLimits(from, to);
        }
        const CPeakOptions* pOptions = m_pDoc->GetPeakOptions();
        SetupChromatogram(pSet, pPeak.get(), &m_cursorInput, pSettings, m_pBoundRawfile, m_pDoc->m_nDisplayFlags,
                          peakType, pOptions ? *pOptions : CPeakOptions(), m_pDoc->GetCellLink(),
                          m_pDoc->GetInfoWord50(), bZoom, from, to, expectedRT);
        // Reads back the range really shown, so the members hold it even without a zoom. For a run
        // from 0 to 30 shown in full, 0 and 0 become 0 and 30, while m_bZoomX stays false.
        pSet->GetTimeRange(m_dZoomStart, m_dZoomEnd);
        chro.Data().SetMassPrecision(m_pDoc->m_nMassPrecision);
    } else if (pSet->GetDisplayType() == 0) {
        // The spectrum's range is stored before RangeFull replaces it.
        StoreSpectrumRange(pSet, false, false);
        pSet->RangeFull();
        // Equal ends ask for the spectrum at one time, the expected one. Without settings there is
        // no time to go by, and scan 1 is shown.
        if (pSettings) {
            pSet->Spec().SetFilter(pSettings->ScanFilter());
            pSet->Spec().SetTimeRange(pSettings->ExpectedRT(), pSettings->ExpectedRT());
        } else {
            pSet->SetScanRange(1, 1);
        }
    }
}

// A peak with all three times at 0 counts as empty. A result marked as not found rules a peak out
// only if the peak is also invalid, so a valid peak at 1.2, 1.3 and 1.4 is drawn despite that
// status. With a null result only the test for 0 applies.
bool CTalloChroSpecView::IsDrawnPeak(const CPeak& peak, const CTalloResultsRow* pResult) {
    const bool empty = peak.LeftRT() == 0.0 && peak.ApexRT() == 0.0 && peak.RightRT() == 0.0;
    const bool notFound = pResult && pResult->PeakStatus() == kPeakNotFound && !peak.IsValid();
    return !empty && !notFound;
}

void CTalloChroSpecView::ApplyIdentSheetOnUpdate() {
    if (!m_pIdentSheet)
        return;
    // Without a current sample row the sheet has nothing to show, so it is closed instead of
    // reloaded.
    if (!m_pDoc->GetCurrentSeqRow()) {
        delete m_pIdentSheet.data();
        return;
    }
    // Only a reload: the result keeps its peak type (the sheet's Apply switches it to
    // user settings). Queued, so that a hint sent in the middle of the sheet's own Apply
    // does not reload the working copy before that Apply has ended.
    if (m_bIdentQueued)
        return;
    // Several hints in one burst lead to a single reload, since the flag is cleared only when the
    // timer fires. The sheet and the row are tested again then, because either may have gone
    // meanwhile. With this view as the timer's context, the call is dropped if the view is
    // destroyed first.
    m_bIdentQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_bIdentQueued = false;
        if (m_pIdentSheet && m_pDoc->GetCurrentSeqRow())
            m_pIdentSheet->LoadComponent(true);
    });
}

// The grid draws in a widget of its own, so updating this view alone would refresh only the
// heading.
void CTalloChroSpecView::Repaint() {
    update();
    if (m_pGrid)
        m_pGrid->Widget()->update();
}

void CTalloChroSpecView::OnActivateView(bool bActivate, CView*, CView*) {
    // Without a raw file the grid is hidden, so the view neither takes the focus nor marks the
    // grid active.
    if (!HasRawfile())
        return;
    if (bActivate)
        setFocus();
    m_pGrid->SetActive(bActivate ? 1 : 0);
}

void CTalloChroSpecView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
}

void CTalloChroSpecView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (HasRawfile()) {
        // The heading is built before the layout, here and in paintEvent, so that the grid is
        // placed for the heading's current content.
        BuildHeading();
        m_tile.SetClient(rect(), m_pGrid.get());
    }
}

// The line break is more than layout: paintEvent takes it as the sign of a longer problem text to
// be wrapped within the view, and draws the short text as a single line.
QString CTalloChroSpecView::NoRawFileText() const {
    const CSeqRow* pRow = m_pDoc ? m_pDoc->GetCurrentSeqRow() : nullptr;
    const QString problem = pRow ? m_pDoc->RawFileProblem(*pRow) : QString();
    if (problem.isEmpty())
        return QStringLiteral("No raw file open");
    return QStringLiteral("The raw file of this sample cannot be read:\n") + problem;
}

void CTalloChroSpecView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    if (!HasRawfile()) {
        m_pGrid->Widget()->hide();
        painter.setPen(Qt::black);
        const QString text = NoRawFileText();
        if (text.contains(u'\n'))
            painter.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        else
            painter.drawText(QPoint(10, 10 + painter.fontMetrics().ascent()), text);
        return;
    }
    // The document's raw file can change before a hint arrives. Binding again here keeps the sets
    // from drawing through the old pointer.
    if (m_pDoc->GetRawfile() != m_pBoundRawfile) {
        m_pBoundRawfile = m_pDoc->GetRawfile();
        Cgrid::Position pos;
        for (CrawDisplaySet* pSet = m_pGrid->FirstClient(pos); pSet; pSet = m_pGrid->NextClient(pos))
            BindDisplaySet(pSet);
    }
    BuildHeading();
    m_tile.SetClient(rect(), m_pGrid.get());
    m_pGrid->Widget()->show();
    const QRect update = event->rect();
    // A partial repaint draws just the exposed part and keeps the registered mouse regions. A full
    // one clears them before drawing and adds them anew afterwards, as the plot areas may have
    // moved. The cross hair counts as not drawn after a full repaint, since the drawing has
    // covered it.
    if (update != rect()) {
        m_tile.Draw(painter, &update);
        if (m_crossHair.IsDrawn() && m_crossHair.CanRedraw())
            m_crossHair.SetDrawn(true);
    } else {
        m_crossHair.SetDrawn(false);
        m_cursorInput.Clear();
        m_tile.Draw(painter);
        // The plot draws itself in its own window: its areas take the mouse again at
        // once, not only after its next drawing.
        Cgrid::Position pos;
        for (CrawDisplaySet* pSet = m_pGrid->FirstClient(pos); pSet; pSet = m_pGrid->NextClient(pos))
            m_cursorInput.AddRegion(pSet);
    }
    m_crossHair.SetRedraw(true);
}

// For "C:\Data\run1.raw" the folder is "C:\Data\" and the base "run1". The search runs on a copy
// with forward slashes; one character replaces one, so the index found also fits the original
// path, whose own separators are kept.
void CTalloChroSpecView::SplitHeadingPath(const QString& path, QString* folder, QString* base) {
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = int(normal.lastIndexOf(QLatin1Char('/')));
    *folder = slash >= 0 ? path.left(slash + 1) : QString();
    const QString file = slash >= 0 ? path.mid(slash + 1) : path;
    // Only the last dot counts, so "a.b.raw" gives "a.b". A dot in first place is no extension:
    // ".raw" stays whole.
    const int dot = int(file.lastIndexOf(QLatin1Char('.')));
    *base = dot > 0 ? file.left(dot) : file;
    if (!folder->isEmpty() && !folder->endsWith(QLatin1Char('\\')) && !folder->endsWith(QLatin1Char('/')))
        *folder += QLatin1Char('\\');
}

namespace {

// The locale's time format with its seconds and without its time zone (the zone of a
// run's local acquisition time says nothing here).
QString TimeFormatWithSeconds(const QLocale& locale) {
    // In Qt's format a "t" outside quotes stands for the time zone, so "HH:mm:ss t" becomes
    // "HH:mm:ss" once simplified has removed the blank left over.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool bQuoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Quotes mark literal text, in which a "t" must survive. They are copied along, so the
        // result is still a valid format; a doubled quote toggles twice and changes nothing.
        if (c == u'\'')
            bQuoted = !bQuoted;
        if (!bQuoted && c == u't')
            continue;
        out += c;
    }
    return out.simplified();
}

} // namespace

// A missing date, or one before 1900, is shown as time value 0 in UTC and then turned into local
// time. Five hours west of UTC that reads as 19:00 on 31 December 1969, not as 1 January 1970.
QString CTalloChroSpecView::HeadingDate(const QDateTime& when) {
    const QDateTime shown =
        when.isValid() && when.date().year() >= 1900 ? when : QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    // The locale's date and its time with the seconds.
    const QLocale locale;
    const QDateTime local = shown.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(local.time(), TimeFormatWithSeconds(locale));
}

QStringList CTalloChroSpecView::HeadingSampleLines(const QString& text) {
    // At most the first 4095 characters count. The text is cut at each CR and each LF; the empty
    // part between the two of a CRLF is skipped, and blank lines vanish with it: "a\r\n\r\nb"
    // gives "a" and "b".
    return text.left(4095).split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
}

void CTalloChroSpecView::BuildHeading() {
    const CRawfile* pRaw = m_pDoc ? m_pDoc->GetRawfile() : nullptr;
    // The old messages are cleared before the raw file is tested, so without one the heading is
    // left empty and not stale.
    m_heading.ClearMessages();
    if (!pRaw)
        return;
    // 1. The file: the row's raw file path, else the raw file's own name.
    const CSeqRow* pRow = m_pDoc->GetCurrentSeqRow();
    QString folder, base;
    SplitHeadingPath(pRow ? pRow->RawFile() : pRaw->FileName(), &folder, &base);

    // 2. The title with the peak type of the current result.
    QString peakType = LoadStringRes(10337);
    // The text loaded above stays in the title unless a row, a component and a result for that row
    // all exist.
    if (pRow) {
        if (CTalloComponent* pComponent = m_pDoc->GetCurrentComponent())
            if (const CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(m_pDoc->GetCurrentSampleIndex()))
                peakType = TranslatePeakTypeToString(pResult->PeakType());
    }
    // With the base "run1" the title reads "run1", three blanks and the peak type in parentheses,
    // unless GetDisplayName alters the name for the limit of 40.
    const QString title = tesmar::GetDisplayName(base, 40, folder, int(folder.size())) + QStringLiteral("   (")
                          + peakType + QStringLiteral(")");
    m_heading.Add(title, 0.2, 0.1, kHeadingAttr, false);

    // 4. The acquisition date (the time value 0 for one before 1900 or none).
    m_heading.Add(HeadingDate(pRaw->AcquisitionDate()), 40.1, 0.1, kHeadingAttr, false);

    // 5. Sample information, else two texts of the run header.
    if (pRaw->HasSampleInfo()) {
        m_heading.Add(pRaw->SampleText1(), 60.1, 0.1, kHeadingAttr, false);
        const QStringList lines = HeadingSampleLines(pRaw->SampleText2());
        for (int i = 0; i < lines.size(); ++i) {
            // The first line is placed at a fixed position and the others are appended after it at
            // the same 1.1. An empty text gives no lines and adds nothing.
            if (i == 0)
                m_heading.Add(lines[i], 0.1, 1.1, kHeadingAttr, false);
            else
                m_heading.Append(lines[i], 1.1, kHeadingAttr);
        }
    } else {
        // The run header is read for the current detector type, so these texts can change with the
        // detector. They take the same two positions as the sample texts.
        const CRawRunHeader header = pRaw->GetRunHeader(m_pDoc->GetCurrentDetectorType());
        m_heading.Add(header.text1, 60.1, 0.1, kHeadingAttr, false);
        m_heading.Add(header.text2, 0.1, 1.1, kHeadingAttr, false);
    }
    // 6.
    m_heading.UnderLine(1);
}
