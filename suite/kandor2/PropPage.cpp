/*
 * Tracks how far a page has come in its sheet and moves data between its fields and controls. The
 * sheet drives it: Activate runs OnInitDialog once per stay in a sheet, then OnSetActive, and
 * OnKillActive stores the controls when the page is left. m_bCreated and m_bFirstSetActive carry
 * this progress until Detach resets them.
 */
#include "suite/kandor2/PropPage.h"

#include "resources/StringTable.h"
#include "suite/kandor2/DataExchange.h"
#include "suite/kandor2/PropSheet.h"

CKW_PropPage::CKW_PropPage(unsigned nIDTemplate, const QString& strCaption, QWidget* pParent)
    : QWidget(pParent), m_nIDTemplate(nIDTemplate), m_strCaption(strCaption) {
    setObjectName(QStringLiteral("page%1").arg(nIDTemplate));
}

CKW_PropPage::~CKW_PropPage() {
    // A page deleted while in a sheet must leave the sheet's list, or a dangling pointer would
    // stay there. After Detach the pointer is null and nothing is called.
    if (m_pSheet)
        m_pSheet->PageGone(this);
}

void CKW_PropPage::Detach() {
    m_pSheet = nullptr;
    m_bCreated = false;
    m_bFirstSetActive = true;
}

bool CKW_PropPage::Activate() {
    if (!m_bCreated) {
        m_bCreated = true;
        m_bFirstSetActive = true;
        OnInitDialog();
    }
    return OnSetActive();
}

bool CKW_PropPage::UpdateData(bool bSaveAndValidate) {
    return RunDataExchange(this, bSaveAndValidate, [this](CDataExchange* pDX) { DoDataExchange(pDX); });
}

void CKW_PropPage::SetModified(bool bChanged) {
    // Stored before the sheet is told, because PageModifiedChanged reads the flags of its pages
    // again.
    m_bPageModified = bChanged;
    if (m_pSheet)
        m_pSheet->PageModifiedChanged();
}

QWidget* CKW_PropPage::GetDlgItem(unsigned nId) const {
    return FindCtrl(this, nId);
}

QString CKW_PropPage::OnToolTipNotify(unsigned nId) const {
    // The test is for the key, so an empty text set with SetToolTipText still hides the
    // string-table text.
    if (const auto it = m_tips.constFind(nId); it != m_tips.constEnd())
        return *it;
    const QString text = LoadStringRes(nId);
    if (text.contains(QLatin1Char('\n')))
        return LoadStringResPart(nId, 1);
    return text;
}

void CKW_PropPage::EnableToolTips(bool bEnable) {
    m_bToolTips = bEnable;
    const QList<QWidget*> all = findChildren<QWidget*>();
    for (QWidget* w : all) {
        const unsigned nId = GetCtrlId(w);
        if (nId != 0)
            w->setToolTip(bEnable ? OnToolTipNotify(nId) : QString());
    }
}

bool CKW_PropPage::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CKW_PropPage::DoDataExchange(CDataExchange*) {}

bool CKW_PropPage::OnSetActive() {
    // The first activation follows OnInitDialog, which has just loaded the controls.
    if (m_bFirstSetActive)
        m_bFirstSetActive = false;
    else
        UpdateData(false);
    return true;
}

bool CKW_PropPage::OnKillActive() {
    return UpdateData(true);
}

void CKW_PropPage::OnOK() {}

void CKW_PropPage::OnCancel() {}

bool CKW_PropPage::OnApply() {
    OnOK();
    return true;
}
