/*
 * Shows the scores of a spectrum search and, in a group of its own, the values of the peak that
 * goes with them. The constructor makes the fields from the record of a default peak, and a
 * filling exchange writes the values into them by id. The same record decides whether the group is
 * shown and what the page's tab reads, so this page also changes a part of the sheet.
 */
#include "views/PeakInfoPages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "suite/dorvex/Peak.h"
#include "suite/kandor2/DataExchange.h"
#include "views/PeakInfoSheet.h"

namespace {

// The candidate's peak values and their labels.
const unsigned kPeakGroup[] = {11321, 0};

} // namespace

CPeakInfoPage9::CPeakInfoPage9() : CPeakInfoPage(peakinfo::kSearchInfo) {
    auto* pLayout = new QVBoxLayout(this);
    // Needed only while the fields are laid out: the record made from it holds no pointer back to
    // it.
    CPeak peak;
    const peakinfo::SearchValues layout = peakinfo::SearchPageValues(&peak, nullptr);
    auto* pScores = new QGridLayout;
    int nRow = 0;
    for (const peakinfo::NumberField& field : layout.scores)
        AddNumber(pScores, nRow++, 0, field.id, field.label);
    pLayout->addLayout(pScores);
    auto* pGroup = new QGroupBox(tr("Peak Info"), this);
    SetCtrlId(pGroup, "static", 11321);
    auto* pGrid = new QGridLayout(pGroup);
    // The group has a grid of its own, so its rows start again at 0.
    nRow = 0;
    for (const peakinfo::NumberField& field : layout.peakInfo)
        AddNumber(pGrid, nRow++, 0, field.id, field.label);
    // Stays hidden until an exchange with a filled record asks for it.
    pGroup->hide();
    pLayout->addWidget(pGroup);
    pLayout->addStretch(1);
}

void CPeakInfoPage9::DoDataExchange(CDataExchange* pDX) {
    if (!Fills(pDX))
        return;
    TakeSheetFields();
    Fill();
}

// The tab is renamed only when the page is in a sheet that knows it; an index below 0 leaves the
// caption alone.
void CPeakInfoPage9::Fill() {
    const peakinfo::SearchValues values = peakinfo::SearchPageValues(m_pPeak, m_pCandidate);
    if (!values.bFilled)
        return;
    for (const peakinfo::NumberField& field : values.scores)
        ShowNumber(field);
    for (const peakinfo::NumberField& field : values.peakInfo)
        ShowNumber(field);
    // The list needs no id but the group's: the fields and labels are its children and come and go
    // with it.
    ShowControls(kPeakGroup, values.bPeakGroupVisible);
    // The tab text through the sheet's tab control.
    if (CPeakInfoSheet* pSheet = InfoSheet())
        if (const int nIndex = pSheet->GetPageIndex(this); nIndex >= 0)
            pSheet->SetPageTitle(nIndex, values.tabText);
}
