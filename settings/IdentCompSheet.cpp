/*
 * Builds the sheet, loads its working copies and tears it down again. The constructor allocates
 * the two copies and fills them from the document; Create then makes the eight page objects but
 * adds only those of the loaded algorithm. A later LoadComponent(true) refills the copies in
 * place, swaps the integration pages when the algorithm differs and resets the pages' modified
 * state. OK, Cancel and the close box end in DestroyWindow, which takes out and deletes the pages.
 * The free functions at the end lead from a page back to its sheet.
 */
#include "settings/IdentCompSheet.h"

#include <QPushButton>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "settings/IdentCompPages.h"
#include "settings/IdentSheetRules.h"
#include "settings/IntegrationRules.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/kandor2/EditCtrls.h"
#include "suite/dorvex/raw/Rawfile.h"

namespace {

constexpr unsigned kIdCancel = 2;

std::unique_ptr<CCompPage> MakePage(int n) {
    switch (n) {
    case 1: return std::make_unique<CIdentCompPage1>();
    case 2: return std::make_unique<CIdentCompPage2>();
    case 3: return std::make_unique<CIdentCompPage3>();
    case 4: return std::make_unique<CIdentCompPage4>();
    case 5: return std::make_unique<CIdentCompPage5>();
    case 6: return std::make_unique<CIdentCompPage6>();
    case 7: return std::make_unique<CIdentCompPage7>();
    default: return std::make_unique<CIdentCompPage8>();
    }
}

} // namespace

CIdentCompSheet::CIdentCompSheet(unsigned nIDCaption, QWidget* pParent, int iSelectPage, CMerovanDoc* pDoc)
    : CKW_PropSheet(nIDCaption, pParent, unsigned(iSelectPage)), m_pDoc(pDoc), m_nSelectPage(iSelectPage) {
    setObjectName(QStringLiteral("IdentCompSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_workComponent = std::make_unique<CComponentIO>();
    m_workOptions = std::make_unique<COptions>();
    // A page may keep this raw address as its m_pComponent (CIdentIntegrationPage does), so a load
    // assigns into the object instead of replacing it.
    m_pWorkComponent = m_workComponent.get();
    m_pWorkOptions = m_workOptions.get();
    if (m_pDoc)
        m_pDoc->m_nPageDecimals2 = 1;
    // No page exists yet, so only the copies are filled; Create reads the algorithm from them.
    LoadComponent(false);
}

CIdentCompSheet::~CIdentCompSheet() {
    // The pages must leave the sheet before m_pages is destroyed, because the base part of the
    // object outlives its members. DestroyWindow returns early if the window has already gone,
    // hence the second call, which finds nothing to do on an emptied sheet.
    DestroyWindow();
    RemoveAndDeletePages();
}

void CIdentCompSheet::SetDisplayedRange(double dStart, double dEnd) {
    m_dDisplayedStart = dStart;
    m_dDisplayedEnd = dEnd;
}

// Page numbers start at 1, so Page(6) is m_pages[5]. The result is null outside 1 to 8 and also
// before Create has filled the array.
CCompPage* CIdentCompSheet::Page(int n) const {
    return n >= 1 && n <= 8 ? m_pages[size_t(n - 1)].get() : nullptr;
}

int CIdentCompSheet::PageNumber(const CKW_PropPage* pPage) const {
    // The test of pPage keeps a null argument from matching a slot that is still empty.
    for (int n = 1; n <= 8; ++n)
        if (pPage && m_pages[size_t(n - 1)].get() == pPage)
            return n;
    return 0;
}

bool CIdentCompSheet::Create(QWidget* pParentWnd, unsigned, unsigned) {
    m_pChroSpecView = pParentWnd;
    // All eight pages are made up front, so a later swap only adds and removes existing objects.
    for (int n = 1; n <= 8; ++n)
        m_pages[size_t(n - 1)] = MakePage(n);
    const int nAlgorithm = m_pWorkComponent->PeakDetectionAlgorithm();
    for (int n : identsheet::PageSet(nAlgorithm))
        AddPage(Page(n));
    const bool bCreated = CKW_PropSheet::Create(pParentWnd);
    // Set after the base class's Create, so the algorithm's integration page opens whatever start
    // index the constructor passed on.
    SetActivePage(Page(identsheet::FirstActivePage(m_pWorkComponent->PeakDetectionAlgorithm())));
    return bCreated;
}

bool CIdentCompSheet::OnInitDialog() {
    // The base call comes first: the buttons fetched below are used without a null test, so they
    // must exist by then.
    const bool bResult = CKW_PropSheet::OnInitDialog();
    // The row reads OK, Cancel, Apply, Apply To All, Help.
    InsertButton(IDC_APPLY_TO_ALL, tr("Apply To A&ll"), ID_APPLY_NOW)
        ->setToolTip(tr("Apply settings to all samples on current grid tab"));
    GetButton(IDOK_BUTTON)->setToolTip(tr("Accept changes and exit"));
    GetButton(IDCANCEL_BUTTON)->setToolTip(tr("Ignore changes and exit"));
    GetButton(ID_APPLY_NOW)->setToolTip(tr("Apply changes"));
    GetButton(IDHELP_BUTTON)->setText(tr("&Help"));
    AddNoValidateId(kIdCancel);
    return bResult;
}

// --- loading ----------------------------------------------------------------------

CComponentIO* CIdentCompSheet::CurrentUserSettings() const {
    if (!m_pDoc || !m_pDoc->GetCurrentSeqRow())
        return nullptr;
    // The result is the document's own object, not a copy: LoadComponent reads from it and Apply
    // writes through it. Callers must test for null.
    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    return pComponent ? pComponent->GetComponent(kPeakTypeUser, m_pDoc->GetCurrentSampleIndex()) : nullptr;
}

void CIdentCompSheet::LoadComponent(bool bRefresh) {
    if (IsDestroyed())
        return;
    ++m_nLoads;
    // Read before the copy is overwritten, as SwapPages compares it with the newly loaded
    // algorithm.
    const int nOldAlgorithm = m_pWorkComponent->PeakDetectionAlgorithm();
    if (m_pDoc) {
        if (const COptions* pOptions = m_pDoc->GetOptions())
            *m_pWorkOptions = *pOptions;
    }
    // The options copy is already refreshed here, while the component copy keeps its former
    // content. With a component but no user settings, the copy is instead reset to a default
    // CComponentIO.
    if (!m_pDoc || !m_pDoc->GetCurrentComponent())
        return;
    // No current row: the view closes the sheet before it reloads it.
    if (!m_pDoc->GetCurrentSeqRow())
        return;
    const CComponentIO* pUser = CurrentUserSettings();
    *m_pWorkComponent = pUser ? *pUser : CComponentIO();
    if (!bRefresh)
        return;
    // The swap comes first so that the loop below resets the pages now in the sheet, including
    // those just added.
    SwapPages(&nOldAlgorithm);
    for (int i = 0; i < GetPageCount(); ++i) {
        auto* pPage = static_cast<CCompPage*>(GetPage(i));
        pPage->SetModified(false);
        pPage->SaveOldValuesFromComponent();
    }
    if (auto* pActive = static_cast<CCompPage*>(GetActivePage())) {
        pActive->UpdateData(false);
        // Cleared again after the controls are filled, so that filling them does not count as a
        // change by the user.
        pActive->SetModified(false);
    }
}

void CIdentCompSheet::SwapPages(const int* pOldAlgorithm) {
    const int nNew = m_pWorkComponent->PeakDetectionAlgorithm();
    // Page(1) is null until Create has run, and without pages there is nothing to swap.
    if (!pOldAlgorithm || nNew == *pOldAlgorithm || !Page(1))
        return;
    // Must be read before the removal, which may take the active page out.
    const int nActive = PageNumber(GetActivePage());
    // The pages being left exchange their controls into the copy: undo that.
    const CComponentIO kept = *m_pWorkComponent;
    for (int n : identsheet::SwapRemovalOrder())
        if (GetPageIndex(Page(n)) != -1)
            RemovePage(Page(n));
    *m_pWorkComponent = kept;
    // Pages 1 and 2 never leave. From Sorvane (1, 2, 3, 4, 5) to Mirren, the removal leaves 1, 2
    // and the additions give 1, 2, 8, 5, so Flags stays last.
    for (int n : identsheet::SwapAddedPages(nNew)) {
        AddPage(Page(n));
        Page(n)->SetModified(false);
    }
    if (nActive != 0)
        SetActivePage(Page(identsheet::ActivePageAfterSwap(nActive, nNew)));
}

// --- buttons ----------------------------------------------------------------------

void CIdentCompSheet::OnOK() {
    // A refused Apply keeps the sheet open for correction; an Apply with nothing modified returns
    // true and closes it.
    if (Apply())
        DestroyWindow();
}

void CIdentCompSheet::OnCancel() {
    // The records the pages collected since the last apply go unlogged.
    if (CDBHistoryArray* pBatch = AppServices().GetSheetHistory())
        pBatch->SetSize(0, -1);
    DestroyWindow();
}

void CIdentCompSheet::OnClose() {
    // The focus moves to Cancel first, so closing the window runs like a press on that button.
    if (QPushButton* cancel = GetButton(kIdCancel))
        cancel->setFocus(Qt::OtherFocusReason);
    OnCancel();
}

void CIdentCompSheet::OnApplyNow() {
    Apply();
}

void CIdentCompSheet::OnButton(unsigned nId) {
    if (nId == IDC_APPLY_TO_ALL)
        OnApplyToAll();
}

unsigned CIdentCompSheet::GetHelpIdOf(const CKW_PropPage* pPage) const {
    const auto* pCompPage = qobject_cast<const CCompPage*>(pPage);
    return pCompPage ? pCompPage->GetHelpId() : 0u;
}

// --- end --------------------------------------------------------------------------

void CIdentCompSheet::RemoveAndDeletePages() {
    // Counting down keeps the indexes still to be visited valid. The pages are deleted only after
    // the sheet has let go of them.
    for (int i = GetPageCount() - 1; i >= 0; --i)
        RemovePage(i);
    for (auto& pPage : m_pages)
        pPage.reset();
}

bool CIdentCompSheet::DestroyWindow() {
    if (IsDestroyed())
        return false;
    m_pChroSpecView = nullptr;
    const bool bResult = CKW_PropSheet::DestroyWindow();
    RemoveAndDeletePages();
    return bResult;
}

// --- helpers of the pages ---------------------------------------------------------

CIdentCompSheet* IdentSheetOf(const CKW_PropPage* pPage) {
    return pPage ? qobject_cast<CIdentCompSheet*>(pPage->GetSheet()) : nullptr;
}

int IdentIntegrationDecimals(const CKW_PropPage* pPage) {
    const CIdentCompSheet* pSheet = IdentSheetOf(pPage);
    return pSheet && pSheet->GetDocument() ? pSheet->GetDocument()->m_nPageDecimals2 : 1;
}

int IdentRTDecimals(const CKW_PropPage* pPage) {
    const CIdentCompSheet* pSheet = IdentSheetOf(pPage);
    return pSheet && pSheet->GetDocument() ? pSheet->GetDocument()->m_nRTPrecision : 2;
}

void ShowDefaultNoiseRegion(const CKW_PropPage* pPage, const CComponentIO* pComponent, CKW_DoubleRangeEditCtrl* pEdit,
                            OV_RngStruct<double>& range) {
    // The order of the tests matters: GetRanges fills `range` before DefaultNoiseRegion looks at
    // it, and the edit is rewritten only if that function returns true.
    const CIdentCompSheet* pSheet = IdentSheetOf(pPage);
    if (pSheet && pComponent && pEdit->GetRanges(range) &&
        integration::DefaultNoiseRegion(range, *pComponent, pSheet->DisplayedStart(), pSheet->DisplayedEnd()))
        pEdit->SetRanges(range);
}

bool ApplyIdentPage(CCompPage* pPage) {
    CIdentCompSheet* pSheet = IdentSheetOf(pPage);
    if (!pPage->m_bModified || !pSheet)
        return false;
    // This runs the whole sheet's Apply, so the other modified pages are applied along with this
    // one.
    return pSheet->Apply();
}

void LogIdentPageChange(const CCompPage* pPage, QString& strOld, const QString& strNew, const QString& strItem,
                        const QString& strAction, int nRow) {
    const CIdentCompSheet* pSheet = IdentSheetOf(pPage);
    const CMerovanDoc* pDoc = pSheet ? pSheet->GetDocument() : nullptr;
    // Without a raw file the file stays empty, which the trail records as "NA".
    const QString strFile = pDoc && pDoc->GetRawfile() ? pDoc->GetRawfile()->FileName() : QString();
    const QString strComponent = pPage->m_pComponent ? pPage->m_pComponent->ComponentName() : QString();
    // Rows count from 0 in the code but from 1 in the record: nRow 0 is logged as row 1 to 1.
    LogHistoryChange(strOld, strNew, strItem, strAction, true, nRow + 1, nRow + 1, strFile, strComponent, QString(),
                     QString(), QString());
}
