/*
 * Shows the coelution and ion-ratio results of a qualifier ion. The ratio part sits in a group
 * that an exchange shows or hides through a list of control ids, while the coelution indicator
 * stays outside it. The two numbers are written on each filling exchange, and the images only when
 * the model says that its record is filled.
 */
#include "views/PeakInfoPages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "suite/kandor2/DataExchange.h"

namespace {

// The ion-ratio test's group and everything in it.
const unsigned kRatioGroup[] = {11305, 11301, 11304, 11303, 10028, 11302, 10065, 0};

} // namespace

CPeakInfoPage7::CPeakInfoPage7() : CPeakInfoPage(peakinfo::kIonInfo) {
    auto* pLayout = new QVBoxLayout(this);
    auto* pCoelution = new QGridLayout;
    AddIndicator(pCoelution, 0, 0, 11300, tr("Ion Coelution Test"));
    pCoelution->setColumnStretch(1, 1);
    pLayout->addLayout(pCoelution);

    auto* pGroup = new QGroupBox(tr("Ion Ratio"), this);
    SetCtrlId(pGroup, "static", 11305);
    auto* pGrid = new QGridLayout(pGroup);
    AddIndicator(pGrid, 0, 0, 11301, tr("Ion Ratio Test"), 11304);
    // A record without an ion still supplies the ids and labels of the two number fields.
    const peakinfo::IonValues layout = peakinfo::IonPageValues(nullptr);
    auto* pTargetGrid = new QGridLayout;
    AddNumber(pTargetGrid, 0, 0, layout.target.id, layout.target.label);
    AddNumber(pTargetGrid, 1, 0, layout.window.id, layout.window.label);
    // Must come before the search for labels below: adding the inner grid makes its widgets
    // children of the group, and until then findChildren would not see them.
    pGrid->addLayout(pTargetGrid, 1, 0, 1, 2);
    pGrid->setColumnStretch(1, 1);
    // The two labels of the numbers carry ids of their own.
    int nLabel = 0;
    // Only the number labels have a buddy, so the indicator's image and caption keep their ids
    // 11301 and 11304. The order of creation decides the rest: the target's label gets 11303 and
    // the window's 11302.
    for (QLabel* pLabel : pGroup->findChildren<QLabel*>())
        if (pLabel->buddy())
            SetCtrlId(pLabel, "static", nLabel++ == 0 ? 11303 : 11302);
    pLayout->addWidget(pGroup);
    pLayout->addStretch(1);
}

void CPeakInfoPage7::DoDataExchange(CDataExchange* pDX) {
    if (!Fills(pDX))
        return;
    TakeSheetFields();
    const peakinfo::IonValues values = peakinfo::IonPageValues(m_pQualifierIon);
    if (values.bFilled) {
        LoadIndicatorImage(11300, values.coelutionImage);
        // Every control of the group is set one by one. One that was hidden by itself would not
        // come back with the group alone, so a new control here belongs in the list too.
        ShowControls(kRatioGroup, values.bRatioGroupVisible);
        if (values.bRatioGroupVisible)
            LoadIndicatorImage(11301, values.ratioImage);
        // LoadIndicatorImage asks for no redraw, unlike ShowIndicator, so it is done here once for
        // both images.
        update();
    }
    ShowNumber(values.target);
    ShowNumber(values.window);
}
