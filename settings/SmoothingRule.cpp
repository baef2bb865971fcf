/*
 * Raises an even smoothing entry to an odd number and tells the user only afterwards. Raise
 * changes the edit, the component and the page's modified state, and at most marks a notice as
 * pending. ShowPendingNotice shows it later: from a zero timer after the edit has lost the focus,
 * or from OnOK and OnKillActive once the base class has returned.
 */
#include "settings/SmoothingRule.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>

#include "document/MerovanDoc.h"
#include "resources/Warnings.h"
#include "settings/CompPage.h"
#include "settings/IdentCompSheet.h"
#include "settings/IntegrationRules.h"
#include "settings/SettingsNotices.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/kandor2/DataExchange.h"
#include "suite/kandor2/EditCtrls.h"

namespace {
constexpr unsigned kIdCancel = 2;
}

CSmoothingRule::CSmoothingRule(CCompPage* pPage, CKW_IntEditCtrl* pEdit, bool bOnFocusOut)
    : QObject(pPage), m_pPage(pPage), m_pEdit(pEdit) {
    if (bOnFocusOut)
        pEdit->installEventFilter(this);
}

bool CSmoothingRule::Raise() {
    const int n = integration::SmoothingFromText(m_pEdit->text());
    if (!integration::SmoothingRaises(n))
        return false;
    const int nRaised = integration::RaisedSmoothing(n);
    m_pEdit->SetValue(nRaised);
    if (m_pPage->m_pComponent)
        m_pPage->m_pComponent->SmoothingPoints(nRaised);
    m_pPage->SetModified(true);
    const CIdentCompSheet* pSheet = IdentSheetOf(m_pPage);
    const CMerovanDoc* pDoc = pSheet ? pSheet->GetDocument() : nullptr;
    // Without a sheet or document, or with the warning off, the entry is raised silently. Two
    // raises before the notice still give one.
    if (pDoc && pDoc->IsWarningEnabled(kWarnSmoothing))
        m_bNoticePending = true;
    return true;
}

void CSmoothingRule::ShowPendingNotice() {
    if (!m_bNoticePending || m_bInNotice)
        return;
    // The mark is cleared and m_bInNotice set before DoModal, so that a focus change or second
    // call while the notice is open starts no other.
    m_bNoticePending = false;
    m_bInNotice = true;
    CSmoothingDlg().DoModal();
    m_bInNotice = false;
}

bool CSmoothingRule::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched == m_pEdit && pEvent->type() == QEvent::FocusOut && !m_bInNotice) {
        // Another window taking the focus (the notice itself, a menu) is no leaving of
        // the field; nor is a click on Cancel.
        const auto reason = static_cast<QFocusEvent*>(pEvent)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            GetCtrlId(QApplication::focusWidget()) != kIdCancel && Raise())
            QTimer::singleShot(0, this, [this] { ShowPendingNotice(); });
    }
    return QObject::eventFilter(pWatched, pEvent);
}

void CSmoothingPage::OnOK() {
    CCompPage::OnOK();
    if (m_smoothing)
        m_smoothing->ShowPendingNotice();
}

bool CSmoothingPage::OnKillActive() {
    // The base class's answer is passed on unchanged, notice or not.
    const bool bResult = CCompPage::OnKillActive();
    if (m_smoothing)
        m_smoothing->ShowPendingNotice();
    return bResult;
}
