/*
 * Lists a peak's values as one column of numeric fields, with the signal-to-noise text set in
 * between as a string field. The constructor asks the model for a record without a peak, just to
 * learn the ids, labels and order of the rows. Each filling exchange then copies the sheet's
 * fields and asks for the real record, whose ids lead back to the same controls.
 */
#include "views/PeakInfoPages.h"

#include <QGridLayout>
#include <QLabel>

#include "suite/kandor2/DataExchange.h"
#include "suite/kandor2/EditCtrls.h"
#include "suite/setlan/Setlan.h"
#include "views/PeakInfoSheet.h"

CPeakInfoPage1::CPeakInfoPage1() : CPeakInfoPage(peakinfo::kInfo) {
    auto* pGrid = new QGridLayout(this);
    // The field order of the record, S/N between the base peak and the expected RT.
    const peakinfo::InfoValues layout = peakinfo::InfoPageValues(nullptr, nullptr, false, 2, 2);
    int nRow = 0;
    for (const peakinfo::NumberField& field : layout.fields) {
        // The S/N control is created only on meeting field 10044, and Fill uses m_pSignalToNoise
        // without a test, so the record must keep that field.
        if (field.id == 10044) {
            auto* pLabel = new QLabel(tr("Signal to Noise"));
            m_pSignalToNoise = new CKW_StringEditCtrl;
            SetCtrlId(m_pSignalToNoise, "edit", 10041);
            m_pSignalToNoise->setReadOnly(true);
            m_pSignalToNoise->setAlignment(Qt::AlignRight);
            m_pSignalToNoise->Initialize(QString(), 25);
            m_pSignalToNoise->setFixedWidth(m_pSignalToNoise->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 20);
            pGrid->addWidget(pLabel, nRow, 0);
            pGrid->addWidget(m_pSignalToNoise, nRow, 1);
            ++nRow;
        }
        // After the S/N row, rows run one ahead of the fields: if 10044 were the field at index 4,
        // S/N would take row 4 and 10044 row 5.
        AddNumber(pGrid, nRow++, 0, field.id, field.label);
    }
    pGrid->setRowStretch(nRow, 1);
}

bool CPeakInfoPage1::OnInitDialog() {
    CKW_PropPage::OnInitDialog();
    EnableToolTips(false);
    return true;
}

void CPeakInfoPage1::DoDataExchange(CDataExchange* pDX) {
    if (!Fills(pDX))
        return;
    TakeSheetFields();
    Fill();
}

void CPeakInfoPage1::Fill() {
    const CPeakInfoSheet* pSheet = InfoSheet();
    // Retention times follow the document's precision, with 2 decimals outside a sheet; the mass
    // precision is a suite-wide setting and needs no sheet.
    const int nRTPrecision = pSheet ? pSheet->DocRTPrecision() : 2;
    const peakinfo::InfoValues values =
        peakinfo::InfoPageValues(m_pPeak, m_pSettings, m_pRawfile != nullptr, nRTPrecision, GetPelorixMassPrecision(),
                                 m_strAmountWord);
    for (const peakinfo::NumberField& field : values.fields)
        ShowNumber(field, peakinfo::InfoFieldText(values, field));
    // Left empty without a subject: the text of an earlier peak would read as this one's.
    m_pSignalToNoise->SetValue(values.bSignalToNoiseFilled ? values.signalToNoise : QString());
}
