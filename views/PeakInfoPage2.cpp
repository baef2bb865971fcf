/*
 * Shows how a peak was detected and its edge types as texts, above a two-column block of
 * indicators. The constructor builds the block from the record of a default peak, so the model
 * alone decides which indicators exist and in what order. An exchange asks for the record of the
 * sheet's peak and sets the same controls by id.
 */
#include "views/PeakInfoPages.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "suite/dorvex/Peak.h"
#include "suite/kandor2/DataExchange.h"
#include "suite/kandor2/EditCtrls.h"

namespace {

// Returns the field so that the page can keep a pointer to it; the exchange writes through that
// pointer and not through the id.
CKW_StringEditCtrl* AddTextField(QGridLayout* pGrid, int nRow, unsigned nId, const QString& strLabel) {
    auto* pEdit = new CKW_StringEditCtrl;
    SetCtrlId(pEdit, "edit", nId);
    pEdit->setReadOnly(true);
    pGrid->addWidget(new QLabel(strLabel), nRow, 0);
    pGrid->addWidget(pEdit, nRow, 1);
    return pEdit;
}

} // namespace

CPeakInfoPage2::CPeakInfoPage2() : CPeakInfoPage(peakinfo::kFlags) {
    auto* pLayout = new QVBoxLayout(this);
    auto* pTexts = new QGridLayout;
    m_pDetectedBy = AddTextField(pTexts, 0, 10043, tr("Detected By"));
    m_pLeftEdge = AddTextField(pTexts, 1, 10039, tr("Left Edge Type"));
    m_pRightEdge = AddTextField(pTexts, 2, 10040, tr("Right Edge Type"));
    pLayout->addLayout(pTexts);
    // The indicators in two columns, in the record's order.
    auto* pGrid = new QGridLayout;
    // A throwaway peak that serves only to obtain ids and labels. The record holds strings and
    // plain values, so nothing refers to the peak once the constructor ends.
    CPeak peak;
    const peakinfo::FlagsValues layout = peakinfo::FlagsPageValues(&peak, nullptr);
    int i = 0;
    for (const peakinfo::Indicator& ind : layout.indicators) {
        // Each indicator needs two grid columns, image and label. Number 3 (counted from 0) goes
        // to row 3 / 2 = 1 and column (3 % 2) * 2 = 2, with its label in column 3.
        AddIndicator(pGrid, i / 2, (i % 2) * 2, ind.id, ind.label, ind.labelId);
        ShowBlankIndicator(ind);
        ++i;
    }
    // Columns 1 and 3 hold the labels; they share the spare width while the image columns stay
    // narrow.
    pGrid->setColumnStretch(1, 1);
    pGrid->setColumnStretch(3, 1);
    pLayout->addLayout(pGrid);
    pLayout->addStretch(1);
}

void CPeakInfoPage2::DoDataExchange(CDataExchange* pDX) {
    if (!Fills(pDX))
        return;
    TakeSheetFields();
    const peakinfo::FlagsValues values = peakinfo::FlagsPageValues(m_pPeak, m_pSettings);
    if (!values.bFilled)
        return;
    m_pDetectedBy->SetValue(values.detectedBy);
    m_pLeftEdge->SetValue(values.leftEdge);
    m_pRightEdge->SetValue(values.rightEdge);
    for (const peakinfo::Indicator& ind : values.indicators)
        ShowIndicator(ind);
}
