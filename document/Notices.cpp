// The notice dialogs' decisions: what they show of the user's rights and what their
// answers change in the warning mask and the sample view.
#include "document/NoticeDialogs.h"

#include <atomic>

#include "compliance/AppServices.h"
#include "compliance/UserRights.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "resources/Warnings.h"

namespace {

constexpr unsigned kIdOkButton = 1;   // the OK button, a control id the rights can forbid

int RunById(unsigned nId, platform::DialogRequest& req) {
    req.id = QString::number(nId);
    return platform::Prompts().RunDialog(req);
}

} // namespace

int CDlgManualToUserWarning::DoModal() {
    platform::DialogRequest req;
    const int nResult = RunById(notices::kIdManualToUser, req);
    // Esc keeps the box's value out: the notice comes again.
    m_bDontShowAgain = nResult == platform::IDOK && req.out.value(QStringLiteral("dontShowAgain")).toBool();
    return nResult;
}

int CMassPrecisionChangeWarning::DoModal() {
    platform::DialogRequest req;
    const int nResult = RunById(notices::kIdMassPrecision, req);
    if (nResult != platform::IDOK)
        return nResult;
    m_bDontShowAgain = req.out.value(QStringLiteral("dontShowAgain")).toBool();
    m_doc.SetWarningEnabled(kWarnMassPrecision, !m_bDontShowAgain);
    return nResult;
}

int CViewSampleTypeDlg::DoModal() {
    CSecurityCheck* pSecurity = AppServices().GetSecurityClient();
    platform::DialogRequest req;
    // OnInitDialog: a forbidden choice is hidden or greyed.
    m_bViewAllAllowed = true;
    m_bStdsAllowed = true;
    bool bStdsHidden = false;
    bool bAllHidden = false;
    if (IsCommandForbidden(notices::kIdRadioStdsAndQCs, pSecurity)) {
        bStdsHidden = IsControlHidden(notices::kIdRadioStdsAndQCs, pSecurity);
        m_bStdsAllowed = false;
    }
    if (IsCommandForbidden(notices::kIdRadioAll, pSecurity)) {
        bAllHidden = IsControlHidden(notices::kIdRadioAll, pSecurity);
        m_bViewAllAllowed = false;
    }
    bool bOkHidden = false;
    bool bOkDisabled = false;
    unsigned nSelected = 0;
    const int nViewAll = std::atomic_ref<int>(m_doc.m_nViewAllSamples).load();
    if (!m_bStdsAllowed && !m_bViewAllAllowed) {
        if (IsCommandForbidden(kIdOkButton, pSecurity)) {
            bOkHidden = IsControlHidden(kIdOkButton, pSecurity);
            bOkDisabled = !bOkHidden;
        }
    } else {
        nSelected = nViewAll != 0 ? notices::kIdRadioAll : notices::kIdRadioStdsAndQCs;
        // A stored choice the rights forbid is not offered as the selection.
        if (nSelected == notices::kIdRadioAll && !m_bViewAllAllowed)
            nSelected = notices::kIdRadioStdsAndQCs;
        else if (nSelected == notices::kIdRadioStdsAndQCs && !m_bStdsAllowed)
            nSelected = notices::kIdRadioAll;
    }
    req.in.insert(QStringLiteral("stdsAllowed"), m_bStdsAllowed);
    req.in.insert(QStringLiteral("stdsHidden"), bStdsHidden);
    req.in.insert(QStringLiteral("allAllowed"), m_bViewAllAllowed);
    req.in.insert(QStringLiteral("allHidden"), bAllHidden);
    req.in.insert(QStringLiteral("okHidden"), bOkHidden);
    req.in.insert(QStringLiteral("okDisabled"), bOkDisabled);
    req.in.insert(QStringLiteral("selected"), nSelected);
    const int nResult = RunById(notices::kIdViewSampleType, req);
    if (nResult != platform::IDOK)
        return nResult;
    // OK: the choice, as far as the rights allow it.
    unsigned nChosen = req.out.value(QStringLiteral("selected"), nSelected).toUInt();
    if (nChosen == notices::kIdRadioAll && !m_bViewAllAllowed)
        nChosen = nSelected;
    if (nChosen == notices::kIdRadioStdsAndQCs && !m_bStdsAllowed)
        nChosen = nSelected;
    if (nChosen == notices::kIdRadioAll || nChosen == notices::kIdRadioStdsAndQCs) {
        const int nValue = nChosen == notices::kIdRadioAll ? 1 : 0;
        std::atomic_ref<int>(m_doc.m_nViewAllSamples).store(nValue);
        platform::WriteProfileInt(QStringLiteral("Options"), QStringLiteral("ViewAllSamples"), nValue);
    }
    if (req.out.value(QStringLiteral("dontAskAgain")).toBool())
        m_doc.SetWarningEnabled(kWarnViewSampleType, false);
    return nResult;
}
