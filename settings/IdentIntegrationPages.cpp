/*
 * Shows a notice in place of editable integration settings, while still attaching the sheet's
 * working copy as the page's component.
 */
#include <QLabel>
#include <QVBoxLayout>

#include "settings/IdentCompPages.h"
#include "settings/IdentCompSheet.h"

CIdentIntegrationPage::CIdentIntegrationPage(unsigned nId, const QString& strCaption) : CCompPage(nId, strCaption) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("The %1 settings are kept as they are; they cannot be changed on this page.")
                                 .arg(strCaption), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(1);
}

bool CIdentIntegrationPage::OnInitDialog() {
    if (CIdentCompSheet* pSheet = IdentSheetOf(this))
        m_pComponent = pSheet->m_pWorkComponent;
    const bool bResult = CCompPage::OnInitDialog();
    // Cleared after the base class has set the page up, so CheckModifiedPages passes over it.
    SetModified(false);
    return bResult;
}
