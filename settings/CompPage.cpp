/*
 * Provides the shared behaviour of the settings pages: tracking changes, checking entries before
 * they are stored, and reading radio and combo controls for the audit texts. The modified flag
 * decides whether leaving a page triggers the base class's handling.
 */
#include "settings/CompPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>

#include "resources/StringTable.h"
#include "suite/kandor2/DataExchange.h"

namespace {
constexpr unsigned kIdCancel = 2;
constexpr unsigned kIdEmptyEntry = 10000;
} // namespace

CCompPage::CCompPage(unsigned nIDTemplate, const QString& strCaption, QWidget* pParent)
    : CKW_PropPage(nIDTemplate, strCaption, pParent) {}

void CCompPage::SetModified(bool bChanged) {
    m_bModified = bChanged;
    CKW_PropPage::SetModified(bChanged);
}

// Takes the focus only when no widget has it, so a refused entry that already holds the focus
// keeps it.
void CCompPage::SetValidationFailed(bool bFailed) {
    m_bValidationFailed = bFailed;
    if (bFailed && !QApplication::focusWidget())
        setFocus(Qt::OtherFocusReason);
}

bool CCompPage::OnInitDialog() {
    EnableToolTips(true);
    return CKW_PropPage::OnInitDialog();
}

// The check precedes the exchange so that a refused entry leaves the working copy untouched. The
// modified mark is cleared last, after the values are stored.
void CCompPage::OnOK() {
    if (!CheckEntries()) {
        SetValidationFailed(true);
        return;
    }
    SetValidationFailed(false);
    UpdateData(true);
    SetModified(false);
}

bool CCompPage::OnKillActive() {
    if (GetCtrlId(QApplication::focusWidget()) == kIdCancel || !m_bModified)
        return true;
    return CKW_PropPage::OnKillActive();
}

// Both ends are included and the ids must be consecutive: with 100 unchecked and 101 absent, a
// checked 102 is not reached.
int CCompPage::GetCheckedRadio(int nFirstId, int nLastId) const {
    for (int nId = nFirstId;; ++nId) {
        QWidget* pCtrl = GetDlgItem(unsigned(nId));
        if (!pCtrl)
            return 0;
        // A control of the run that is no button (a group box) reads as unchecked.
        auto* pButton = qobject_cast<QAbstractButton*>(pCtrl);
        if (pButton && pButton->isChecked())
            return nId;
        if (nId >= nLastId)
            return 0;
    }
}

QString CCompPage::GetComboOrEditText(unsigned nId) const {
    auto* pCombo = qobject_cast<QComboBox*>(GetDlgItem(nId));
    if (!pCombo)
        return LoadStringResPart(kIdEmptyEntry, 0);
    if (pCombo->currentIndex() >= 0)
        return pCombo->itemText(pCombo->currentIndex());
    const QString text = pCombo->currentText();
    return text.isEmpty() ? LoadStringResPart(kIdEmptyEntry, 0) : text;
}
