/*
 * Shows one fixed message in a group box; it takes nothing from the sheet and has no exchange of
 * its own.
 */
#include "views/PeakInfoPages.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

CPeakInfoPage0::CPeakInfoPage0() : CPeakInfoPage(peakinfo::kNoPeak) {
    auto* pLayout = new QVBoxLayout(this);
    auto* pGroup = new QGroupBox(this);
    auto* pInner = new QVBoxLayout(pGroup);
    pInner->addWidget(AddText(pGroup, 0, tr("No Peak Found. Cannot show Peak Info.")));
    pInner->addStretch(1);
    pLayout->addWidget(pGroup);
}
