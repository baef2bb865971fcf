/*
 * Shows a peak's further threshold flags as indicators in two groups, one for detection and one
 * for calibration and quantitation. The constructor sorts the indicators of a default peak's
 * record into the groups. Later exchanges need not know the group, since they find each indicator
 * by its id, and they can hide the calibration group as a whole.
 */
#include "views/PeakInfoPages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "suite/dorvex/Peak.h"
#include "suite/kandor2/DataExchange.h"

CPeakInfoPage5::CPeakInfoPage5() : CPeakInfoPage(peakinfo::kMoreFlags) {
    auto* pLayout = new QVBoxLayout(this);
    auto* pDetection = new QGroupBox(tr("Detection Thresholds"), this);
    auto* pDetectionGrid = new QGridLayout(pDetection);
    m_pCalibration = new QGroupBox(tr("Calibration and Quantitation Thresholds"), this);
    SetCtrlId(m_pCalibration, "static", 11327);
    auto* pCalibrationGrid = new QGridLayout(m_pCalibration);
    CPeak peak;
    const peakinfo::MoreFlagsValues layout = peakinfo::MoreFlagsPageValues(&peak, nullptr);
    // Each group counts its own rows, so indicators of the two kinds may be mixed in the record
    // without leaving gaps in either grid.
    int nDetection = 0, nCalibration = 0;
    for (const peakinfo::Indicator& ind : layout.indicators) {
        // The calibration indicators are the ones with labels of their own.
        if (ind.labelId)
            AddIndicator(pCalibrationGrid, nCalibration++, 0, ind.id, ind.label, ind.labelId);
        else
            AddIndicator(pDetectionGrid, nDetection++, 0, ind.id, ind.label);
        // Comes after AddIndicator, because the indicator is looked up by the id it was given
        // there. The page thus starts with captions but no images.
        ShowBlankIndicator(ind);
    }
    pDetectionGrid->setColumnStretch(1, 1);
    pCalibrationGrid->setColumnStretch(1, 1);
    pLayout->addWidget(pDetection);
    pLayout->addWidget(m_pCalibration);
    pLayout->addStretch(1);
}

void CPeakInfoPage5::DoDataExchange(CDataExchange* pDX) {
    if (!Fills(pDX))
        return;
    TakeSheetFields();
    const peakinfo::MoreFlagsValues values = peakinfo::MoreFlagsPageValues(m_pPeak, m_pSettings);
    if (!values.bFilled)
        return;
    // Hiding the group hides what is in it, whatever the visible flags of its indicators say;
    // those flags count only while the group is shown.
    m_pCalibration->setVisible(values.bCalibrationGroupVisible);
    for (const peakinfo::Indicator& ind : values.indicators)
        ShowIndicator(ind);
}
