/*
 * Keeps a property sheet in step with a subject that changes while the sheet is open. TakeSubject
 * copies the subject into m_subject and points the public fields at those copies; the display
 * mode, page set and title are then worked out from the fields. Create must follow the
 * constructor, because it makes the page objects. They live until the sheet goes, and a change of
 * mode only alters which of them are added as tabs. Teardown can run from DestroyWindow and again
 * from the destructor, so its steps can be repeated.
 */
#include "views/PeakInfoSheet.h"

#include <QPushButton>

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "resources/StringTable.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/kandor2/KWDialog.h"
#include "views/PeakInfoModel.h"
#include "views/PeakInfoPages.h"
#include "views/TalloChroSpecView.h"

namespace {

// The peak selection of the settings (none without settings: not Spectrum).
int PeakSelection(const CComponentIO* pSettings) {
    return pSettings ? pSettings->peak_det_index() : -1;
}

} // namespace

CPeakInfoSheet::CPeakInfoSheet(unsigned nIDCaption, QWidget* pParent, unsigned iSelectPage, CPeak* pPeak,
                               CQualifierIon* pIon, CIonRatioTest* pTest, CFindCandidate* pCandidate)
    : CKW_PropSheet(nIDCaption, pParent, iSelectPage) {
    setObjectName(QStringLiteral("CPeakInfoSheet"));
    // Qt deletes the sheet when it closes, so it has to be created with new and never on the
    // stack.
    setAttribute(Qt::WA_DeleteOnClose);
    // Wide enough for the tabs of the largest page set.
    resize(620, 480);
    // The three values below are read from the copies, so the subject has to be taken first.
    TakeSubject(pPeak, pIon, pTest, pCandidate);
    m_bCandidateOnly = !m_pPeak && m_pCandidate;
    m_nDisplayMode = peakinfo::DisplayMode(m_pPeak, m_pQualifierIon, m_pCandidate);
    m_nPeakSelection = PeakSelection(m_pSettings);
}

CPeakInfoSheet::~CPeakInfoSheet() {
    // The view may already hold a newer sheet, so its pointer is cleared only while it still names
    // this one. m_pOwnerView is a QPointer and turns null by itself if the view is destroyed
    // first.
    if (m_pOwnerView && m_pOwnerView->m_pPeakInfoSheet == this)
        m_pOwnerView->m_pPeakInfoSheet = nullptr;
    // The pages leave the sheet before they are deleted, so it holds no pointer to a freed page.
    RemoveAllPages();
    DeletePages();
    DropSubject();
}

void CPeakInfoSheet::TakeSubject(CPeak* pPeak, CQualifierIon* pIon, CIonRatioTest* pTest, CFindCandidate* pCandidate) {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    // The fields below point into m_subject, so they have to be read again after each Set; an
    // absent record gives null.
    m_subject.Set(pDoc, pPeak, pIon, pTest, pCandidate);
    m_pPeak = m_subject.Peak();
    m_pQualifierIon = m_subject.QualifierIon();
    m_pIonRatioTest = m_subject.IonRatioTest();
    m_pCandidate = m_subject.Candidate();
    m_pSettings = m_subject.Settings();
    m_pRawfile = m_subject.Rawfile();
    m_strAmountWord = m_subject.AmountWord();
    // Without a document the detector and the decimals keep their last values, in a new sheet 0, 2
    // and 2.
    if (pDoc) {
        m_nDetectorType = pDoc->GetCurrentDetectorType();
        m_nDocMassPrecision = pDoc->m_nMassPrecision;
        m_nDocRTPrecision = pDoc->m_nRTPrecision;
    }
    ++m_nGeneration;
}

void CPeakInfoSheet::DropSubject() {
    // The fields are cleared before the copies they point at are destroyed.
    m_pPeak = nullptr;
    m_pSettings = nullptr;
    m_pRawfile = nullptr;
    m_pQualifierIon = nullptr;
    m_pCandidate = nullptr;
    m_pIonRatioTest = nullptr;
    m_strAmountWord.clear();
    m_subject.Clear();
    // Dropping the subject also changes the generation, so an image drawn for it no longer counts
    // as current.
    ++m_nGeneration;
}

// Before Create and after DeletePages each case gives null, since the page pointers are empty.
CPeakInfoPage* CPeakInfoSheet::Page(int nPage) const {
    switch (nPage) {
    case peakinfo::kNoPeak: return m_pPage0.get();
    case peakinfo::kInfo: return m_pPage1.get();
    case peakinfo::kFlags: return m_pPage2.get();
    case peakinfo::kSpectrum: return m_pPage3.get();
    case peakinfo::kSuitability: return m_pPage4.get();
    case peakinfo::kMoreFlags: return m_pPage5.get();
    case peakinfo::kIonInfo: return m_pPage7.get();
    case peakinfo::kChro: return m_pPage8.get();
    case peakinfo::kSearchInfo: return m_pPage9.get();
    default: return nullptr;
    }
}

std::vector<int> CPeakInfoSheet::PageNumbers() const {
    std::vector<int> numbers;
    for (int i = 0; i < GetPageCount(); ++i)
        if (auto* pPage = qobject_cast<CPeakInfoPage*>(GetPage(i)))
            numbers.push_back(pPage->PageNumber());
    return numbers;
}

// The order of the page set becomes the tab order. Numbers without a page object are skipped.
void CPeakInfoSheet::AddPageSet() {
    for (int nPage : peakinfo::PageSet(m_bCandidateOnly, m_pPeak, m_pQualifierIon, m_nPeakSelection))
        if (CPeakInfoPage* pPage = Page(nPage))
            AddPage(pPage);
}

void CPeakInfoSheet::RemoveAllPages() {
    // Runs from the last page to the first because a removal shifts the pages behind it. Counting
    // up with three pages would remove the first, then the third, and stop with the second still
    // in the sheet.
    for (int i = GetPageCount() - 1; i >= 0; --i)
        RemovePage(i);
}

// Call RemoveAllPages first; the sheet must not hold these pages when they are freed.
void CPeakInfoSheet::DeletePages() {
    m_pPage0.reset();
    m_pPage1.reset();
    m_pPage2.reset();
    m_pPage3.reset();
    m_pPage4.reset();
    m_pPage5.reset();
    m_pPage7.reset();
    m_pPage8.reset();
    m_pPage9.reset();
}

QString CPeakInfoSheet::Title() const {
    return peakinfo::SheetTitle(m_pSettings, m_pQualifierIon, m_pIonRatioTest, m_bCandidateOnly);
}

// The two style arguments are ignored. Pages and title are in place before the base class creates
// the window.
bool CPeakInfoSheet::Create(CTalloChroSpecView* pOwnerView, unsigned, unsigned) {
    m_pOwnerView = pOwnerView;
    m_pPage0 = std::make_unique<CPeakInfoPage0>();
    m_pPage1 = std::make_unique<CPeakInfoPage1>();
    m_pPage2 = std::make_unique<CPeakInfoPage2>();
    m_pPage3 = std::make_unique<CPeakInfoPage3>();
    m_pPage4 = std::make_unique<CPeakInfoPage4>();
    m_pPage5 = std::make_unique<CPeakInfoPage5>();
    m_pPage7 = std::make_unique<CPeakInfoPage7>();
    m_pPage8 = std::make_unique<CPeakInfoPage8>();
    m_pPage9 = std::make_unique<CPeakInfoPage9>();
    AddPageSet();
    SetTitle(Title());
    const bool bCreated = CKW_PropSheet::Create(nullptr);
    // The first tab is made active whatever page number the constructor was given.
    SetActivePage(0);
    return bCreated;
}

bool CPeakInfoSheet::OnInitDialog() {
    const bool bResult = CKW_PropSheet::OnInitDialog();
    if (QPushButton* pHelp = GetButton(IDHELP_BUTTON))
        pHelp->setText(tr("&Help"));
    m_btnClose = UseCloseButton();
    return bResult;
}

bool CPeakInfoSheet::SetPeak(CPeak* pPeak, CQualifierIon* pIon, CIonRatioTest* pTest, CFindCandidate* pCandidate) {
    // Once the sheet is going, a new subject is ignored, but the answer is still true.
    if (m_bGone)
        return true;
    // 1.
    TakeSubject(pPeak, pIon, pTest, pCandidate);
    // TakeSubject leaves m_nDisplayMode alone, so it still holds the previous subject's mode here.
    const int nOldMode = m_nDisplayMode;
    m_nDisplayMode = peakinfo::DisplayMode(m_pPeak, m_pQualifierIon, m_pCandidate);
    // 2.
    const int nSelection = PeakSelection(m_pSettings);
    // The comparison needs the old selection, so the field is overwritten only afterwards.
    const bool bSelectionChange = peakinfo::IsSelectionChange(m_nPeakSelection, nSelection);
    m_nPeakSelection = nSelection;
    // 3., 4. The page set of the new subject, its first page active.
    if (m_nDisplayMode != nOldMode || bSelectionChange) {
        // Both AddPageSet and Title read this flag, so it is set before either runs.
        m_bCandidateOnly = !m_pPeak && m_pCandidate;
        RemoveAllPages();
        AddPageSet();
        SetActivePage(0);
    }
    // 5.
    SetTitle(Title());
    // 6. The active page shows the new subject; the others when they are next shown.
    if (CKW_PropPage* pActive = GetActivePage())
        pActive->UpdateData(true);
    return true;
}

unsigned CPeakInfoSheet::GetHelpId(const CKW_PropPage* pPage) const {
    const auto* pInfoPage = qobject_cast<const CPeakInfoPage*>(pPage);
    // The page has to be the very object held here under its number; a page with the same number
    // from another sheet fails the comparison.
    if (!pInfoPage || Page(pInfoPage->PageNumber()) != pInfoPage)
        return 0;
    return peakinfo::PageDialogId(pInfoPage->PageNumber());
}

unsigned CPeakInfoSheet::GetHelpIdOf(const CKW_PropPage* pPage) const {
    return GetHelpId(pPage);
}

void CPeakInfoSheet::OnHelp() {
    CKW_Dialog::ShowHelp(this, 1, GetHelpId(GetActivePage()));
}

bool CPeakInfoSheet::OnCommandHelp() {
    OnHelp();
    return true;
}

void CPeakInfoSheet::OnCloseButton() {
    CKW_PropSheet::OnCloseButton();
}

bool CPeakInfoSheet::DestroyWindow() {
    if (m_bGone)
        return false;
    // Set before anything is torn down, so a nested DestroyWindow or SetPeak returns at once.
    m_bGone = true;
    // 1.-4. The view forgets the sheet at once; pages and subject go.
    if (m_pOwnerView && m_pOwnerView->m_pPeakInfoSheet == this)
        m_pOwnerView->m_pPeakInfoSheet = nullptr;
    // The subject goes first here, so pages still alive during their removal find null fields and
    // not freed records.
    DropSubject();
    RemoveAllPages();
    DeletePages();
    // 5.
    return CKW_PropSheet::DestroyWindow();
}
