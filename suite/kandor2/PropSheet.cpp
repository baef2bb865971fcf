/*
 * Runs a tabbed dialog whose pages belong to others, and decides when a page is started,
 * validated, applied or dropped. A tab click or SetActivePage first asks the active page through
 * KillActiveOk; ActivateIndex then records the new page, moves the tab and calls its Activate.
 * m_bCreated holds activation back until RunCreate, and m_bDestroyed stops it once the window
 * ends. OK, Cancel, Close, Escape and the close box lead by default to DestroyWindow, where
 * m_bInCloseEvent tells whether the window is already closing by itself.
 */
#include "suite/kandor2/PropSheet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "resources/StringTable.h"
#include "suite/kandor2/DataExchange.h"
#include "suite/kandor2/KWDialog.h"
#include "suite/kandor2/PropPage.h"

namespace {

// Counts a nested change of the tab widget that the sheet makes itself, so that its
// own signal does not look like the user's choice.
struct Switching {
    // A counter instead of a flag, so that the end of an inner guard leaves an outer one in force.
    explicit Switching(int& n) : m_n(n) { ++m_n; }
    ~Switching() { --m_n; }
    int& m_n;
};

} // namespace

CKW_PropSheet::CKW_PropSheet(unsigned nIDCaption, QWidget* pParent, unsigned iSelectPage) : QDialog(pParent) {
    Build(iSelectPage);
    if (nIDCaption != 0)
        setWindowTitle(LoadStringRes(nIDCaption));
}

CKW_PropSheet::CKW_PropSheet(const QString& strCaption, QWidget* pParent, unsigned iSelectPage) : QDialog(pParent) {
    Build(iSelectPage);
    setWindowTitle(strCaption);
}

CKW_PropSheet::~CKW_PropSheet() {
    m_bDestroyed = true;
    // The pages are not ours: take them out before the tab widget deletes its children.
    const QList<CKW_PropPage*> pages = m_pages;
    // The list and the active page are cleared before the pages are released, so a call back into
    // the sheet finds no page to act on.
    m_pages.clear();
    m_pActive = nullptr;
    Switching guard(m_nSwitching);
    for (CKW_PropPage* pPage : pages) {
        m_pTabs->removeTab(m_pTabs->indexOf(pPage));
        // Clears the page's pointer to the sheet; otherwise deleting the page later would call
        // PageGone on a sheet that no longer exists.
        pPage->Detach();
        pPage->hide();
        // removeTab leaves the page a child of the tab widget's stack, so without this the page
        // would be deleted along with the sheet.
        pPage->setParent(nullptr);
    }
}

void CKW_PropSheet::Build(unsigned iSelectPage) {
    m_iSelectPage = iSelectPage;
    setObjectName(QStringLiteral("PropSheet"));
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(m_pTabs, 1);
    m_pButtonRow = new QHBoxLayout;
    m_pButtonRow->addStretch(1);
    layout->addLayout(m_pButtonRow);
    QPushButton* ok = MakeButton(IDOK_BUTTON, tr("OK"));
    ok->setDefault(true);
    MakeButton(IDCANCEL_BUTTON, tr("Cancel"));
    MakeButton(ID_APPLY_NOW, tr("&Apply"))->setEnabled(false);
    MakeButton(IDHELP_BUTTON, tr("&Help"));
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CKW_PropSheet::OnTabChanged);
}

QPushButton* CKW_PropSheet::MakeButton(unsigned nId, const QString& strText) {
    auto* button = new QPushButton(strText, this);
    SetCtrlId(button, "button", nId);
    // Buttons in a dialog are auto-default unless told otherwise, and one with the focus would
    // then take Enter from the default button.
    button->setAutoDefault(false);
    m_pButtonRow->addWidget(button);
    m_buttons.append(button);
    // The handlers are called at click time, when the object is complete, so overrides are reached
    // although Build runs in the base constructor.
    connect(button, &QPushButton::clicked, this, [this, nId] {
        switch (nId) {
        case IDOK_BUTTON: OnOK(); break;
        case IDCANCEL_BUTTON: OnCancel(); break;
        case ID_APPLY_NOW: OnApplyNow(); break;
        case IDHELP_BUTTON: OnHelp(); break;
        case IDC_CLOSE_SHEET: OnCloseButton(); break;
        default: OnButton(nId); break;
        }
    });
    return button;
}

// --- pages ------------------------------------------------------------------------

void CKW_PropSheet::AddPage(CKW_PropPage* pPage) {
    if (!pPage || m_pages.contains(pPage))
        return;
    // A page is in one sheet at a time. The old sheet must let go before Attach, because its
    // Detach clears the page's sheet pointer.
    if (CKW_PropSheet* pOther = pPage->GetSheet())
        pOther->RemovePage(pPage);
    pPage->Attach(this);
    m_pages.append(pPage);
    {
        // The first tab added becomes current and emits currentChanged; the guard keeps
        // OnTabChanged from treating that as a choice.
        Switching guard(m_nSwitching);
        m_pTabs->addTab(pPage, pPage->GetCaption());
    }
    if (m_bCreated && !m_bDestroyed && !m_pActive)
        ActivateIndex(m_pages.size() - 1);
}

void CKW_PropSheet::RemovePage(int nPage) {
    RemovePage(GetPage(nPage));
}

void CKW_PropSheet::RemovePage(CKW_PropPage* pPage) {
    const int nIndex = GetPageIndex(pPage);
    if (nIndex < 0)
        return;
    if (pPage == m_pActive) {
        // The page being left exchanges its controls whatever it answers (not once the
        // window is being destroyed: nothing is kept then).
        if (!m_bDestroyed)
            pPage->OnKillActive();
        m_pActive = nullptr;
    }
    {
        Switching guard(m_nSwitching);
        m_pTabs->removeTab(m_pTabs->indexOf(pPage));
    }
    m_pages.removeAt(nIndex);
    pPage->Detach();
    pPage->hide();
    pPage->setParent(nullptr);
    // removeTab has already made another tab current. With pages A, B, C and B removed while
    // active, C moves to index 1 and is activated. Using the tab index as a page index needs the
    // tabs to stand in the order of m_pages.
    if (m_bCreated && !m_bDestroyed && !m_pActive && !m_pages.isEmpty())
        ActivateIndex(qMax(0, m_pTabs->currentIndex()));
}

// Runs from the page's destructor, when its derived part is already gone. So, unlike RemovePage,
// it does not call OnKillActive, and the page's controls are not stored.
void CKW_PropSheet::PageGone(CKW_PropPage* pPage) {
    const int nIndex = m_pages.indexOf(pPage);
    if (nIndex < 0)
        return;
    {
        Switching guard(m_nSwitching);
        m_pTabs->removeTab(m_pTabs->indexOf(pPage));
    }
    m_pages.removeAt(nIndex);
    if (pPage == m_pActive) {
        m_pActive = nullptr;
        if (m_bCreated && !m_bDestroyed && !m_pages.isEmpty())
            ActivateIndex(qMax(0, m_pTabs->currentIndex()));
    }
    PageModifiedChanged();
}

int CKW_PropSheet::GetPageCount() const {
    return m_pages.size();
}

CKW_PropPage* CKW_PropSheet::GetPage(int nPage) const {
    return nPage >= 0 && nPage < m_pages.size() ? m_pages[nPage] : nullptr;
}

int CKW_PropSheet::GetPageIndex(const CKW_PropPage* pPage) const {
    for (int i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == pPage)
            return i;
    return -1;
}

int CKW_PropSheet::GetActiveIndex() const {
    // Without an active page this gives -1, since AddPage keeps nullptr out of the list.
    return GetPageIndex(m_pActive);
}

bool CKW_PropSheet::SetActivePage(CKW_PropPage* pPage) {
    return SetActivePage(GetPageIndex(pPage));
}

bool CKW_PropSheet::SetActivePage(int nPage) {
    CKW_PropPage* pPage = GetPage(nPage);
    if (!pPage)
        return false;
    // Before creation the choice is only remembered, and RunCreate uses it as the start page.
    if (!m_bCreated) {
        m_iSelectPage = unsigned(nPage);
        return true;
    }
    if (pPage == m_pActive)
        return true;
    if (!KillActiveOk())
        return false;
    ActivateIndex(nPage);
    return true;
}

void CKW_PropSheet::SetPageTitle(int nPage, const QString& strTitle) {
    if (CKW_PropPage* pPage = GetPage(nPage)) {
        pPage->SetCaption(strTitle);
        m_pTabs->setTabText(m_pTabs->indexOf(pPage), strTitle);
    }
}

QString CKW_PropSheet::GetPageTitle(int nPage) const {
    CKW_PropPage* pPage = GetPage(nPage);
    return pPage ? m_pTabs->tabText(m_pTabs->indexOf(pPage)) : QString();
}

// The tab widget has already switched when this signal arrives, so a refusal has to switch back
// instead of preventing the change.
void CKW_PropSheet::OnTabChanged(int nIndex) {
    if (m_nSwitching || !m_bCreated || m_bDestroyed)
        return;
    auto* pPage = qobject_cast<CKW_PropPage*>(m_pTabs->widget(nIndex));
    if (!pPage || pPage == m_pActive)
        return;
    if (!KillActiveOk()) {
        // The page keeps the focus: its tab comes back.
        Switching guard(m_nSwitching);
        m_pTabs->setCurrentWidget(m_pActive);
        return;
    }
    ActivateIndex(GetPageIndex(pPage));
}

void CKW_PropSheet::ActivateIndex(int nIndex) {
    CKW_PropPage* pPage = GetPage(nIndex);
    if (!pPage)
        return;
    // Set before Activate, so that page code asking for the active page during its start gets the
    // new one.
    m_pActive = pPage;
    {
        Switching guard(m_nSwitching);
        m_pTabs->setCurrentWidget(pPage);
    }
    pPage->Activate();
}

bool CKW_PropSheet::KillActiveOk() {
    if (!m_pActive)
        return true;
    // Focus on an exempt control skips OnKillActive altogether, so the page's controls are not
    // stored either, yet the caller goes on as if the page had agreed.
    if (QWidget* pFocus = QApplication::focusWidget(); pFocus && IsNoValidateId(GetCtrlId(pFocus)))
        return true;
    return m_pActive->OnKillActive();
}

// --- buttons ----------------------------------------------------------------------

QPushButton* CKW_PropSheet::GetButton(unsigned nId) const {
    for (QPushButton* b : m_buttons)
        if (GetCtrlId(b) == nId)
            return b;
    return nullptr;
}

QPushButton* CKW_PropSheet::InsertButton(unsigned nId, const QString& strText, unsigned nAfterId) {
    QPushButton* button = MakeButton(nId, strText);
    m_pButtonRow->removeWidget(button);
    int nAt = -1;
    // The new button is already in m_buttons, so nAfterId equal to nId can find the button itself.
    // It is out of the row by now, and -1 + 1 would put it at 0, before the stretch.
    if (QPushButton* after = GetButton(nAfterId); after && after != button)
        nAt = m_pButtonRow->indexOf(after) + 1;
    if (nAt < 0)
        nAt = m_pButtonRow->indexOf(GetButton(IDHELP_BUTTON));
    m_pButtonRow->insertWidget(nAt, button);
    return button;
}

QPushButton* CKW_PropSheet::UseCloseButton() {
    if (QPushButton* close = GetButton(IDC_CLOSE_SHEET))
        return close;
    QPushButton* close = InsertButton(IDC_CLOSE_SHEET, tr("&Close"), ID_APPLY_NOW);
    // Hidden rather than deleted, so GetButton still finds them and PageModifiedChanged can go on
    // updating Apply.
    for (unsigned nId : {IDOK_BUTTON, IDCANCEL_BUTTON, ID_APPLY_NOW}) {
        QPushButton* b = GetButton(nId);
        b->setDefault(false);
        b->hide();
    }
    m_bCloseMode = true;
    return close;
}

bool CKW_PropSheet::IsAnyPageModified() const {
    for (const CKW_PropPage* pPage : m_pages)
        if (pPage->IsPageModified())
            return true;
    return false;
}

void CKW_PropSheet::PageModifiedChanged() {
    if (QPushButton* apply = GetButton(ID_APPLY_NOW))
        apply->setEnabled(IsAnyPageModified());
}

// --- window -----------------------------------------------------------------------

void CKW_PropSheet::RunCreate() {
    // Set before OnInitDialog, so a page added or selected there is activated at once. The start
    // page is then used only if none is active; index 5 with 3 pages falls back to 0.
    m_bCreated = true;
    OnInitDialog();
    if (!m_pActive && !m_pages.isEmpty())
        ActivateIndex(m_iSelectPage < unsigned(m_pages.size()) ? int(m_iSelectPage) : 0);
    PageModifiedChanged();
}

bool CKW_PropSheet::Create(QWidget*) {
    if (m_bCreated)
        return false;
    setModal(false);
    RunCreate();
    show();
    return true;
}

int CKW_PropSheet::DoModal() {
    setModal(true);
    if (!m_bCreated)
        RunCreate();
    return exec() == QDialog::Accepted ? 1 : 2;
}

// Callers store the outcome with setResult first, because done passes result() on as the answer of
// exec. The flag is set before done, so a repeated call while closing returns false.
bool CKW_PropSheet::DestroyWindow() {
    if (m_bDestroyed)
        return false;
    m_bDestroyed = true;
    // Inside the close event the window closes on its own once the event is accepted.
    if (!m_bInCloseEvent)
        done(result());
    return true;
}

bool CKW_PropSheet::OnInitDialog() {
    return true;
}

void CKW_PropSheet::OnOK() {
    if (!KillActiveOk())
        return;
    // Pages that were never shown are passed over, as their controls were not loaded. A page whose
    // OnApply answers false keeps its modified mark, but the sheet ends all the same.
    for (CKW_PropPage* pPage : m_pages)
        if (pPage->IsCreated() && pPage->OnApply())
            pPage->SetModified(false);
    setResult(QDialog::Accepted);
    DestroyWindow();
}

void CKW_PropSheet::OnApplyNow() {
    if (!KillActiveOk())
        return;
    // With two modified pages, the first success leaves Apply enabled and the second disables it,
    // because SetModified makes the sheet count again.
    for (CKW_PropPage* pPage : m_pages)
        if (pPage->IsCreated() && pPage->IsPageModified() && pPage->OnApply())
            pPage->SetModified(false);
}

// KillActiveOk is not asked here, so an entry the page would refuse cannot hold the user in the
// sheet.
void CKW_PropSheet::OnCancel() {
    for (CKW_PropPage* pPage : m_pages)
        if (pPage->IsCreated())
            pPage->OnCancel();
    setResult(QDialog::Rejected);
    DestroyWindow();
}

void CKW_PropSheet::OnClose() {
    OnCancel();
}

void CKW_PropSheet::OnCloseButton() {
    setResult(QDialog::Rejected);
    DestroyWindow();
}

unsigned CKW_PropSheet::GetHelpIdOf(const CKW_PropPage* pPage) const {
    return pPage ? pPage->GetDialogId() : 0u;
}

void CKW_PropSheet::OnHelp() {
    CKW_Dialog::ShowHelp(this, 1, GetHelpIdOf(m_pActive));
}

void CKW_PropSheet::accept() {
    // QDialog's own accept would close the dialog without validating or applying the pages.
    OnOK();
}

void CKW_PropSheet::reject() {
    // Escape: the sheet's Cancel (the close button in the close mode).
    if (m_bCloseMode)
        OnCloseButton();
    else
        OnCancel();
}

void CKW_PropSheet::closeEvent(QCloseEvent* e) {
    if (m_bDestroyed) {
        e->accept();
        return;
    }
    // While this is set, DestroyWindow only marks the sheet as ended and leaves the closing to
    // this event. An OnClose override that does not end the sheet gets the event ignored, and the
    // window stays open.
    m_bInCloseEvent = true;
    OnClose();
    m_bInCloseEvent = false;
    if (m_bDestroyed)
        e->accept();
    else
        e->ignore();
}

void CKW_PropSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
        OnHelp();
        return;
    }
    QDialog::keyPressEvent(e);
}
