/*
 * Gives the peak information pages their common base: it copies the sheet's subject, builds
 * labelled read-only controls and refills them from plain records. A page's constructor lays out
 * its controls and tags them with ids, and each later exchange finds them again by those ids, so
 * the ids used at both times must agree. An exchange checks that it is a filling one, copies the
 * sheet's fields and only then shows values. The plot pages add a frame and a message that take
 * turns, with drawing left to the derived page each time the frame paints.
 */
#include "views/PeakInfoPages.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "resources/Images.h"
#include "suite/dorvex/Enums.h"
#include "suite/kandor2/DataExchange.h"
#include "suite/kandor2/EditCtrls.h"
#include "views/PeakInfoPlots.h"
#include "views/PeakInfoSheet.h"

CPeakInfoPage::CPeakInfoPage(int nPage)
    : CKW_PropPage(peakinfo::PageDialogId(nPage), peakinfo::PageCaption(nPage)), m_nPage(nPage) {}

// The cast also gives null when the page sits in a sheet of another class, so callers test the
// result.
CPeakInfoSheet* CPeakInfoPage::InfoSheet() const {
    return qobject_cast<CPeakInfoSheet*>(GetSheet());
}

// The pointers are borrowed from the sheet and are not deleted here. They are valid only for the
// subject the sheet held at the time of the call, which is why each exchange copies them anew
// before it reads one.
void CPeakInfoPage::TakeSheetFields() {
    const CPeakInfoSheet* pSheet = InfoSheet();
    m_pPeak = pSheet ? pSheet->m_pPeak : nullptr;
    m_pSettings = pSheet ? pSheet->m_pSettings : nullptr;
    m_pRawfile = pSheet ? pSheet->m_pRawfile : nullptr;
    m_pQualifierIon = pSheet ? pSheet->m_pQualifierIon : nullptr;
    m_pIonRatioTest = pSheet ? pSheet->m_pIonRatioTest : nullptr;
    m_pCandidate = pSheet ? pSheet->m_pCandidate : nullptr;
    m_strAmountWord = pSheet ? pSheet->m_strAmountWord : QString();
}

// A null exchange counts as a filling one; only an exchange with m_bCheckOnly set is turned away.
bool CPeakInfoPage::Fills(const CDataExchange* pDX) {
    return !pDX || !pDX->m_bCheckOnly;
}

// The 0 at the end of the list stops the loop, so a list without it would be read past its end. A
// null list does nothing, and ids without a control are skipped.
void CPeakInfoPage::ShowControls(const unsigned* pIds, bool bShow) {
    for (; pIds && *pIds; ++pIds)
        if (QWidget* pCtrl = GetDlgItem(*pIds))
            pCtrl->setVisible(bShow);
}

// Takes up two grid columns from nCol, the label and then the field. The id goes on the field
// alone, which is how ShowNumber finds it.
CKW_DoubleEditCtrl* CPeakInfoPage::AddNumber(QGridLayout* pGrid, int nRow, int nCol, unsigned nId,
                                             const QString& strLabel) {
    auto* pLabel = new QLabel(strLabel);
    auto* pEdit = new CKW_DoubleEditCtrl;
    SetCtrlId(pEdit, "edit", nId);
    pEdit->setReadOnly(true);
    pEdit->setAlignment(Qt::AlignRight);
    // Wide enough for twenty zeros in the field's own font, frame included: with a digit of 7
    // pixels the field is 140 pixels wide.
    pEdit->setFixedWidth(pEdit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 20);
    // The buddy link also lets other code tell a number's label from an indicator's label; the ion
    // page relies on it to hand out label ids.
    pLabel->setBuddy(pEdit);
    pGrid->addWidget(pLabel, nRow, nCol);
    pGrid->addWidget(pEdit, nRow, nCol + 1);
    // Room to the right of the field.
    pGrid->setColumnStretch(nCol + 2, 1);
    return pEdit;
}

// An id without a numeric field on this page is ignored. The text for a missing value is set after
// Initialize, so that it replaces whatever Initialize put in the field.
void CPeakInfoPage::ShowNumber(const peakinfo::NumberField& field, const QString& noValueText) {
    if (auto* pEdit = qobject_cast<CKW_DoubleEditCtrl*>(GetDlgItem(field.id))) {
        pEdit->Initialize(field.value, 0.0, 1e20, 20, field.decimals, 0, 0);
        // A value stored as "none" (an amount that could not be calculated) reads NA.
        if (IsNoValue(field.value))
            pEdit->setText(noValueText.isEmpty() ? peakinfo::FieldText(field) : noValueText);
    }
}

// The id goes on the image. The label may have none, when nLabelId is 0, and is then reached
// through the image's "label" property.
QLabel* CPeakInfoPage::AddIndicator(QGridLayout* pGrid, int nRow, int nCol, unsigned nId, const QString& strLabel,
                                    unsigned nLabelId) {
    auto* pImage = new QLabel;
    SetCtrlId(pImage, "static", nId);
    pImage->setFixedSize(16, 16);
    pImage->setAlignment(Qt::AlignCenter);
    auto* pLabel = new QLabel(strLabel);
    if (nLabelId)
        SetCtrlId(pLabel, "static", nLabelId);
    // The label goes with its indicator when the indicator is hidden.
    pImage->setProperty("label", QVariant::fromValue<QObject*>(pLabel));
    pGrid->addWidget(pImage, nRow, nCol);
    pGrid->addWidget(pLabel, nRow, nCol + 1);
    return pImage;
}

// Changes the picture alone, not the visibility or the label, and asks for no redraw of the page.
// An empty name sets a null pixmap, which removes an earlier image.
void CPeakInfoPage::LoadIndicatorImage(unsigned nId, const QString& strImage) {
    auto* pImage = qobject_cast<QLabel*>(GetDlgItem(nId));
    if (!pImage)
        return;
    pImage->setProperty("image", strImage);
    pImage->setPixmap(strImage.isEmpty() ? QPixmap() : QPixmap(ImageResourcePath(strImage)));
}

// Image and label are switched together, so that no caption stays behind without its indicator. If
// the image is not found the label is left as it is too.
void CPeakInfoPage::ShowIndicator(const peakinfo::Indicator& indicator) {
    auto* pImage = qobject_cast<QLabel*>(GetDlgItem(indicator.id));
    if (!pImage)
        return;
    LoadIndicatorImage(indicator.id, indicator.image);
    pImage->setVisible(indicator.visible);
    if (auto* pLabel = qobject_cast<QLabel*>(pImage->property("label").value<QObject*>())) {
        pLabel->setVisible(indicator.visible);
        pLabel->setEnabled(indicator.labelEnabled);
    }
    // The images are new: the page is drawn again.
    update();
}

// Works on a copy, so the caller's record keeps its image. The visible flag is carried over: an
// indicator hidden in the record stays hidden here.
void CPeakInfoPage::ShowBlankIndicator(const peakinfo::Indicator& indicator) {
    peakinfo::Indicator blank = indicator;
    blank.image.clear();
    blank.labelEnabled = true;
    ShowIndicator(blank);
}

// An id of 0 leaves the text without one, for texts that no later code has to find.
QLabel* CPeakInfoPage::AddText(QWidget* pParent, unsigned nId, const QString& strText) {
    auto* pText = new QLabel(strText, pParent);
    if (nId)
        SetCtrlId(pText, "static", nId);
    pText->setWordWrap(true);
    return pText;
}

// --- plot pages -------------------------------------------------------------------

CPeakInfoPlotPage::CPeakInfoPlotPage(int nPage, unsigned nFrameId, unsigned nTextId, const QString& strNoRawfile)
    : CPeakInfoPage(nPage) {
    auto* pLayout = new QVBoxLayout(this);
    m_pFrame = new CPeakInfoPlotFrame(this);
    SetCtrlId(m_pFrame, "static", nFrameId);
    m_pText = AddText(this, nTextId, strNoRawfile);
    m_pText->setAlignment(Qt::AlignCenter);
    // Frame and text have the same stretch but are not shown together. A hidden widget takes no
    // room in the layout, so the visible one gets the whole page.
    m_pText->hide();
    pLayout->addWidget(m_pFrame, 1);
    pLayout->addWidget(m_pText, 1);
    // The lambda puts off the call to DrawPlot, which is still pure virtual while this constructor
    // runs.
    m_pFrame->SetPainter([this](QPainter& painter, const QRect& rect) { DrawPlot(painter, rect); });
}

// Only kNoRawfile brings up the text. kNothing keeps the frame, just as kDraw does, and leaves it
// to DrawPlot what appears in it.
void CPeakInfoPlotPage::ShowPlotState(peakinfo::PlotState state) {
    const bool bNoRawfile = state == peakinfo::PlotState::kNoRawfile;
    m_pText->setVisible(bNoRawfile);
    m_pFrame->setVisible(!bNoRawfile);
    // Drawn again at once, from the subject as it is now.
    m_pFrame->SetPainter([this](QPainter& painter, const QRect& rect) { DrawPlot(painter, rect); });
    // Has no effect while the frame is hidden, so the call needs no test of the state.
    m_pFrame->repaint();
}
