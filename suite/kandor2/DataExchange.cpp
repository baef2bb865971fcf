/*
 * Moves values between dialog controls and fields and gives controls their numeric ids.
 * RunDataExchange calls the dialog's exchange function with a CDataExchange that tells each DDX
 * function whether to load, check or store. The first failure is remembered in that object, and
 * the DDX functions after it return at once.
 */
#include "suite/kandor2/DataExchange.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVariant>

namespace {
constexpr char kCtrlId[] = "ctrlId";
}

void SetCtrlId(QWidget* pControl, const char* kind, unsigned nId) {
    pControl->setObjectName(QString::fromLatin1(kind) + QString::number(nId));
    pControl->setProperty(kCtrlId, nId);
}

unsigned GetCtrlId(const QWidget* pControl) {
    // A widget without the property yields an invalid QVariant, which converts to 0.
    return pControl ? pControl->property(kCtrlId).toUInt() : 0u;
}

QWidget* FindCtrl(const QWidget* pParent, unsigned nId) {
    // Id 0 is refused because every widget without an id reads as 0 and would match.
    if (!pParent || nId == 0)
        return nullptr;
    const QList<QWidget*> all = pParent->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (GetCtrlId(w) == nId)
            return w;
    return nullptr;
}

void CDataExchange::Fail(QWidget* pControl) {
    // Only the first failure is kept, so the focus goes to the first refused control.
    if (m_bFailed)
        return;
    m_bFailed = true;
    m_pFailed = pControl;
}

// When saving, the exchange function runs twice, so whatever it does outside Storing() happens
// twice as well. Each pass has its own CDataExchange, and the second starts without a failure.
bool RunDataExchange(QWidget* pWnd, bool bSaveAndValidate, const std::function<void(CDataExchange*)>& exchange) {
    if (bSaveAndValidate) {
        CDataExchange check(pWnd, true, true);
        exchange(&check);
        if (check.Failed()) {
            if (QWidget* pCtrl = check.FailedCtrl())
                pCtrl->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    CDataExchange dx(pWnd, bSaveAndValidate);
    exchange(&dx);
    return !dx.Failed();
}

void DDX_Check(CDataExchange* pDX, QAbstractButton* pBox, int& value) {
    if (pDX->Failed())
        return;
    auto* pCheck = qobject_cast<QCheckBox*>(pBox);
    if (pDX->Loading()) {
        // Only a tri-state box can show 2 as its middle state; elsewhere any non-zero value means
        // checked.
        if (pCheck && pCheck->isTristate())
            pCheck->setCheckState(value == 2 ? Qt::PartiallyChecked : value ? Qt::Checked : Qt::Unchecked);
        else
            pBox->setChecked(value != 0);
    } else if (pDX->Storing()) {
        // The middle state is tested first because isChecked() is true for it as well. In the
        // checking pass neither branch runs and value stays as it was.
        value = pCheck && pCheck->checkState() == Qt::PartiallyChecked ? 2 : pBox->isChecked() ? 1 : 0;
    }
}

void DDX_CBIndex(CDataExchange* pDX, QComboBox* pCombo, int& index) {
    if (pDX->Failed())
        return;
    // An index outside the list, such as 5 with three items, clears the selection.
    if (pDX->Loading())
        pCombo->setCurrentIndex(index >= 0 && index < pCombo->count() ? index : -1);
    else if (pDX->Storing())
        index = pCombo->currentIndex();
}

void DDX_Radio(CDataExchange* pDX, const QList<QAbstractButton*>& group, int& index) {
    if (pDX->Failed())
        return;
    if (pDX->Loading()) {
        if (index >= 0 && index < group.size()) {
            group[index]->setChecked(true);
        } else {
            // No button checked: exclusive buttons refuse to be unchecked one by one.
            for (QAbstractButton* b : group) {
                const bool bExclusive = b->autoExclusive();
                // The exclusivity is lifted only for the unchecking and then restored, so the
                // group works as before.
                b->setAutoExclusive(false);
                b->setChecked(false);
                b->setAutoExclusive(bExclusive);
            }
        }
    } else if (pDX->Storing()) {
        // Stays -1 when no button is checked; otherwise the first checked one wins.
        index = -1;
        for (int i = 0; i < group.size(); ++i)
            if (group[i]->isChecked()) {
                index = i;
                break;
            }
    }
}

void DDX_Text(CDataExchange* pDX, QLineEdit* pEdit, QString& value) {
    if (pDX->Failed())
        return;
    if (pDX->Loading())
        SetWindowTextIfChanged(pEdit, value);
    else if (pDX->Storing())
        value = pEdit->text();
}

void SetWindowTextIfChanged(QLineEdit* pEdit, const QString& text) {
    if (pEdit->text() != text)
        pEdit->setText(text);
}
