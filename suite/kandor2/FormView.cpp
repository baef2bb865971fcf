/*
 * Implements a pane that names its controls by id and loads its fields into them the first time it
 * is shown.
 */
#include "suite/kandor2/FormView.h"

CKW_FormView::CKW_FormView(unsigned nIDTemplate, QWidget* pParent) : QWidget(pParent), m_nIDTemplate(nIDTemplate) {
    setObjectName(QStringLiteral("form%1").arg(nIDTemplate));
}

CKW_FormView::~CKW_FormView() = default;

QString CKW_FormView::DlgItemName(unsigned nId) {
    return QStringLiteral("ctl%1").arg(nId);
}

void CKW_FormView::SetDlgItemId(QWidget* pControl, unsigned nId) {
    if (pControl)
        pControl->setObjectName(DlgItemName(nId));
}

QWidget* CKW_FormView::GetDlgItem(unsigned nId) const {
    return findChild<QWidget*>(DlgItemName(nId));
}

// The result is always true, so it says nothing about whether an entry was valid.
bool CKW_FormView::UpdateData(bool bSaveAndValidate) {
    DoDataExchange(bSaveAndValidate);
    return true;
}

void CKW_FormView::OnInitialUpdate() {
    // Set before the exchange. An override must call this base version after creating its
    // controls; otherwise the flag stays false and each show runs it again.
    m_bInitialUpdateDone = true;
    UpdateData(false);
}

void CKW_FormView::DoDataExchange(bool) {}

void CKW_FormView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_bInitialUpdateDone)
        OnInitialUpdate();
}
