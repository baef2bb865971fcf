#pragma once
// The peak information sheet: a modeless sheet that shows what is known about one peak
// of the current result, one of its qualifier ions or one of its spectrum-search
// candidates. The chromatogram view keeps one sheet at a time and re-targets it with
// SetPeak on every document update and on every new request; the subject decides the
// display mode and with it the pages shown. The sheet works on copies of its subject
// and on a raw file of its own, so nothing the document frees is ever read. It deletes
// itself when it closes; every way it goes clears the view's pointer at once.
//
// Files: PeakInfoSheet.cpp (the sheet), PeakInfoPage.cpp (what the pages share),
// PeakInfoPage0.cpp .. PeakInfoPage9.cpp (one page each), PeakInfoModel.cpp (the pages'
// values without widgets), PeakInfoSubject.cpp (the copies), PeakInfoPlots.cpp (the two
// plots), PeakInfoCommands.cpp (the view's commands).

#include <QPointer>

#include <memory>

#include "suite/kandor2/PropSheet.h"
#include "views/PeakInfoSubject.h"

class CComponentIO;
class CFindCandidate;
class CIonRatioTest;
class CKW_PropPage;
class CMerovanDoc;
class CPeak;
class CPeakInfoPage;
class CPeakInfoPage0;
class CPeakInfoPage1;
class CPeakInfoPage2;
class CPeakInfoPage3;
class CPeakInfoPage4;
class CPeakInfoPage5;
class CPeakInfoPage7;
class CPeakInfoPage8;
class CPeakInfoPage9;
class CQualifierIon;
class CRawfile;
class CTalloChroSpecView;
class QPushButton;

class CPeakInfoSheet : public CKW_PropSheet {
    Q_OBJECT
public:
    // The view passes caption 10124, no parent and page 0; the caption gives way to the
    // sheet's own title in Create.
    CPeakInfoSheet(unsigned nIDCaption, QWidget* pParent, unsigned iSelectPage, CPeak* pPeak, CQualifierIon* pIon,
                   CIonRatioTest* pTest, CFindCandidate* pCandidate);
    ~CPeakInfoSheet() override;

    // Makes the pages, adds the subject's page set, titles the sheet and shows it.
    bool Create(CTalloChroSpecView* pOwnerView, unsigned dwStyle = unsigned(-1), unsigned dwExStyle = 0);
    // Re-targets the open sheet (always true).
    bool SetPeak(CPeak* pPeak, CQualifierIon* pIon, CIonRatioTest* pTest, CFindCandidate* pCandidate);
    // The help context of a page: its dialog id; 0 for a page of another sheet.
    unsigned GetHelpId(const CKW_PropPage* pPage) const;
    bool DestroyWindow() override;

    // Help on the active page (true: handled).
    void OnHelp() override;
    bool OnCommandHelp();
    void OnCloseButton() override;

    // The page object of a page number (0..9, no 6), or null.
    CPeakInfoPage* Page(int nPage) const;
    // The page numbers in the sheet, in their tab order.
    std::vector<int> PageNumbers() const;
    // Counts SetPeak calls, so plot frames know when their image is out of date.
    int SubjectGeneration() const { return m_nGeneration; }
    // The detector the plots read (the document's current one when the subject was set).
    int DetectorType() const { return m_nDetectorType; }
    // The document's mass and retention-time decimals when the subject was set.
    int DocMassPrecision() const { return m_nDocMassPrecision; }
    int DocRTPrecision() const { return m_nDocRTPrecision; }

    QPointer<CTalloChroSpecView> m_pOwnerView;
    std::unique_ptr<CPeakInfoPage0> m_pPage0;
    std::unique_ptr<CPeakInfoPage1> m_pPage1;
    std::unique_ptr<CPeakInfoPage2> m_pPage2;
    std::unique_ptr<CPeakInfoPage3> m_pPage3;
    std::unique_ptr<CPeakInfoPage4> m_pPage4;
    std::unique_ptr<CPeakInfoPage5> m_pPage5;
    std::unique_ptr<CPeakInfoPage7> m_pPage7;
    std::unique_ptr<CPeakInfoPage8> m_pPage8;
    std::unique_ptr<CPeakInfoPage9> m_pPage9;
    // The subject: the sheet's own copies (null when absent).
    CComponentIO* m_pSettings = nullptr;
    CPeak* m_pPeak = nullptr;
    CQualifierIon* m_pQualifierIon = nullptr;
    CRawfile* m_pRawfile = nullptr;
    CIonRatioTest* m_pIonRatioTest = nullptr;
    CFindCandidate* m_pCandidate = nullptr;
    QString m_strAmountWord;   // the grid's word for an amount of no value, else empty
    int m_nDisplayMode = 0;
    int m_nPeakSelection = 0;
    bool m_bCandidateOnly = false;
    QPushButton* m_btnClose = nullptr;

protected:
    bool OnInitDialog() override;
    unsigned GetHelpIdOf(const CKW_PropPage* pPage) const override;

private:
    // Takes copies of the subject and points the fields at them.
    void TakeSubject(CPeak* pPeak, CQualifierIon* pIon, CIonRatioTest* pTest, CFindCandidate* pCandidate);
    void DropSubject();
    void AddPageSet();
    void RemoveAllPages();
    void DeletePages();
    QString Title() const;

    CPeakInfoSubject m_subject;
    int m_nGeneration = 0;
    int m_nDetectorType = 0;
    int m_nDocMassPrecision = 2;
    int m_nDocRTPrecision = 2;
    bool m_bGone = false;
};
