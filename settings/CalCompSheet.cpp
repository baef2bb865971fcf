/*
 * Lets the user edit the current component's method settings on tabbed pages without touching them
 * until an apply. The sheet owns one working copy, which LoadComponent fills and the pages read
 * and write. ApplyChanges checks the modified pages, has each store and log its changes, then
 * copies the working copy back and recalibrates. The component type decides the page set: an
 * internal standard has the Type page only.
 */
#include "settings/CalCompSheet.h"

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "settings/CalCompPages.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/kandor2/DataExchange.h"

#include <QPushButton>

namespace {

// Gives two answers, so that a caller can tell a missing component (ppComponent receives null)
// from a component without method settings (only the return value is null).
CComponentIO* CurrentMethodSettings(CTalloComponent** ppComponent = nullptr)
{
    CMerovanDoc* pDoc = AppServices().GetDocument();
    CTalloComponent* c = pDoc ? pDoc->GetCurrentComponent() : nullptr;
    if (ppComponent)
        *ppComponent = c;
    return c ? c->GetComponent(kPeakTypeMethod, 0) : nullptr;
}

} // namespace

CCalCompSheet::CCalCompSheet(unsigned nIDCaption, QWidget* pParent, unsigned iSelectPage)
    : CKW_PropSheet(nIDCaption, pParent, iSelectPage), m_pWorkComponent(new CComponentIO)
{
    setObjectName(QStringLiteral("sheet%1").arg(nIDCaption));
    setAttribute(Qt::WA_DeleteOnClose);
    // No page exists yet, so this only fills the working copy, whose type Create needs to choose
    // the pages.
    LoadComponent(false);
}

CCalCompSheet::~CCalCompSheet()
{
    // The pages go first: they point at the working copy.
    for (CCompPage* p : QList<CCompPage*>{m_pTypePage, m_pCurvePage, m_pLevelsPage, m_pIsotopePage, m_pFlagsPage})
        delete p;
    delete m_pWorkComponent;
}

bool CCalCompSheet::Create(QWidget* pParentWnd, unsigned, unsigned)
{
    m_pCaliCurveView = pParentWnd;
    m_pTypePage = new CCalCompPage1;
    m_pCurvePage = new CCalCompPage2;
    m_pLevelsPage = new CCalCompPage3;
    m_pIsotopePage = new CCalCompPage4;
    m_pFlagsPage = new CCalCompPage5;
    AddPage(m_pTypePage);
    if (m_pWorkComponent->ComponentType() != kComponentISTD) {
        AddPage(m_pCurvePage);
        AddPage(m_pLevelsPage);
        AddPage(m_pIsotopePage);
        AddPage(m_pFlagsPage);
    }
    const bool ok = CKW_PropSheet::Create(pParentWnd);
    SetActivePage(m_pWorkComponent->ComponentType() == kComponentISTD ? static_cast<CKW_PropPage*>(m_pTypePage)
                                                                        : m_pCurvePage);
    return ok;
}

bool CCalCompSheet::OnInitDialog()
{
    const bool result = CKW_PropSheet::OnInitDialog();
    if (QPushButton* pHelp = GetButton(IDHELP_BUTTON))
        pHelp->setText(tr("&Help"));
    return result;
}

QList<CCompPage*> CCalCompSheet::PagesInSheet() const
{
    QList<CCompPage*> pages;
    for (int i = 0; i < GetPageCount(); ++i)
        if (auto* p = qobject_cast<CCompPage*>(GetPage(i)))
            pages.append(p);
    return pages;
}

void CCalCompSheet::AdjustPageSet()
{
    if (!m_pTypePage)
        return;   // not created yet: Create builds the set
    const bool istd = m_pWorkComponent->ComponentType() == kComponentISTD;
    // A count of 1 stands for the internal standard's set, so repeated calls with an unchanged
    // type do nothing. Removed pages stay alive and are added again when the type changes back.
    if (!istd && GetPageCount() == 1) {
        AddPage(m_pCurvePage);
        AddPage(m_pLevelsPage);
        AddPage(m_pIsotopePage);
        AddPage(m_pFlagsPage);
    } else if (istd && GetPageCount() > 1) {
        RemovePage(m_pFlagsPage);
        RemovePage(m_pIsotopePage);
        RemovePage(m_pLevelsPage);
        RemovePage(m_pCurvePage);
    }
}

void CCalCompSheet::LoadComponent(bool bReset)
{
    CTalloComponent* c = nullptr;
    CComponentIO* pMethod = CurrentMethodSettings(&c);
    // Without a component the former working copy and pages stay as they are. Otherwise the copy
    // is assigned into the existing object, which keeps the pages' pointers to it valid.
    if (!c)
        return;
    *m_pWorkComponent = pMethod ? *pMethod : CComponentIO();
    AdjustPageSet();
    if (!bReset)
        return;
    // Runs after AdjustPageSet, so it covers the pages that belong to the new component. Each one
    // drops its modified mark and takes the new values as its old ones.
    for (CCompPage* p : PagesInSheet()) {
        p->SetModified(false);
        p->SaveOldValuesFromComponent();
    }
    if (auto* pActive = qobject_cast<CCompPage*>(GetActivePage()); pActive && pActive->IsCreated()) {
        pActive->UpdateData(false);
        pActive->SetModified(false);
    }
}

bool CCalCompSheet::ApplyChanges()
{
    // A call that arrives during an apply reports success and does nothing. Reset clears the flag
    // on every way out, early returns included.
    if (m_bApplying)
        return true;
    m_bApplying = true;
    struct Reset {
        bool& b;
        ~Reset() { b = false; }
    } reset{m_bApplying};

    QList<CCompPage*> modified;
    for (CCompPage* p : PagesInSheet())
        if (p->m_bModified)
            modified.append(p);
    if (modified.isEmpty())
        return true;
    // Every modified page is checked before anything is written: a refused entry stops
    // the apply on its page.
    for (CCompPage* p : modified) {
        if (!p->CheckEntries()) {
            p->SetValidationFailed(true);
            SetActivePage(p);
            return false;
        }
    }
    CTalloComponent* c = nullptr;
    CComponentIO* pMethod = CurrentMethodSettings(&c);
    // Returning true lets OnOK close the sheet even though nothing was written.
    if (!c || !pMethod) {
        platform::MessageBox(tr("There is no current component with method settings: nothing was applied."),
                             QString(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return true;
    }
    // OnOK must precede LogChanges: the levels page compares against the working copy, which has
    // to hold the new levels by then. The method settings receive the whole copy once, after the
    // loop and before the recalibration.
    for (CCompPage* p : modified) {
        p->OnOK();
        p->LogChanges();
        LogEvent(QStringLiteral("Calibration settings changed"), QString(), QString(), QString());
    }
    *pMethod = *m_pWorkComponent;
    // The document needs no test here, because c was obtained from it.
    AppServices().GetDocument()->CalibrateCurrentComponent(m_pWorkComponent, true);
    return true;
}

void CCalCompSheet::OnOK()
{
    // A refused entry keeps the sheet open. An apply with nothing modified counts as success and
    // closes it.
    if (!KillActiveOk() || !ApplyChanges())
        return;
    setResult(QDialog::Accepted);
    DestroyWindow();
}

void CCalCompSheet::OnCancel()
{
    // Only the working copy is dropped; what an earlier Apply wrote stays.
    setResult(QDialog::Rejected);
    DestroyWindow();
}

void CCalCompSheet::OnApplyNow()
{
    if (KillActiveOk())
        ApplyChanges();
}

void CCalCompSheet::OnClose()
{
    // The focus goes to Cancel first, so that a limit edit that loses it runs its check.
    if (QPushButton* pCancel = GetButton(IDCANCEL_BUTTON))
        pCancel->setFocus(Qt::OtherFocusReason);
    OnCancel();
}

unsigned CCalCompSheet::GetHelpIdOf(const CKW_PropPage* pPage) const
{
    // A null page or one of another class casts to null and gives help id 0.
    const auto* p = qobject_cast<const CCompPage*>(pPage);
    return p ? p->GetHelpId() : 0u;
}

// The owner view hears of it when the sheet is gone (and resets its cursor then).
bool CCalCompSheet::DestroyWindow()
{
    const bool result = CKW_PropSheet::DestroyWindow();
    // Deletion waits for the event loop, since OnOK or OnCancel of this same object is still
    // running.
    deleteLater();
    return result;
}
