/*
 * Lists the suitability flags of the sheet's peak as two-column rows in a flat tree. The columns
 * are set up once when the page is initialised; each filling exchange then rebuilds the rows from
 * the model.
 */
#include "views/PeakInfoPages.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "suite/kandor2/DataExchange.h"

CPeakInfoPage4::CPeakInfoPage4() : CPeakInfoPage(peakinfo::kSuitability) {
    auto* pLayout = new QVBoxLayout(this);
    m_pList = new QTreeWidget(this);
    SetCtrlId(m_pList, "list", 10756);
    m_pList->setRootIsDecorated(false);
    m_pList->setHeaderHidden(true);
    m_pList->setSelectionMode(QAbstractItemView::NoSelection);
    pLayout->addWidget(m_pList);
}

// The columns are in place before the base class initialises the page. The header itself is
// hidden, so its captions are not seen.
bool CPeakInfoPage4::OnInitDialog() {
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({tr("Flag"), tr("Value")});
    m_pList->setColumnWidth(0, 150);
    m_pList->setColumnWidth(1, 100);
    return CKW_PropPage::OnInitDialog();
}

void CPeakInfoPage4::DoDataExchange(CDataExchange* pDX) {
    if (!Fills(pDX))
        return;
    TakeSheetFields();
    // Without this each exchange would add its rows below the earlier ones. It deletes the items
    // but keeps the columns and their widths.
    m_pList->clear();
    for (const peakinfo::SuitabilityRow& row : peakinfo::SuitabilityRows(m_pPeak, m_pSettings))
        m_pList->addTopLevelItem(new QTreeWidgetItem({row.flag, row.value}));
}
