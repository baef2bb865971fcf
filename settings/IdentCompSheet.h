#pragma once
// "User Identification Settings": the modeless sheet with which the analyst changes the
// identification, detection and integration settings one sample uses for the current
// component (its user settings). It edits two working copies, the user settings of the
// current component in the current sample row and the bracket's processing options,
// shows the pages of the component's peak detection algorithm and swaps the
// integration pages when the algorithm changes. Apply writes the copies into the
// document and has the sample detected again, also in the other brackets that hold it;
// Apply To All applies them to every sample of the current results tab. Every changed
// setting becomes a history record.
//
// The chromatogram view owns the sheet (held by QPointer) and reloads it on every
// update; the sheet deletes itself when its window goes.

#include <QList>
#include <QPointer>

#include <array>
#include <memory>

#include "suite/kandor2/PropSheet.h"

class CCompPage;
class CComponentIO;
class CKW_DoubleRangeEditCtrl;
template <typename T> class OV_RngStruct;
class CMerovanDoc;
class COptions;

class CIdentCompSheet : public CKW_PropSheet {
    Q_OBJECT
public:
    enum : unsigned { IDC_APPLY_TO_ALL = 10319 };

    // The caption is a string id (10124 "User Identification Settings"). Sets the
    // document's integration decimals to 1 and loads the working copies.
    CIdentCompSheet(unsigned nIDCaption, QWidget* pParent, int iSelectPage, CMerovanDoc* pDoc);
    ~CIdentCompSheet() override;

    // The time range the chromatogram shows (the advanced pages' default noise region).
    void SetDisplayedRange(double dStart, double dEnd);
    double DisplayedStart() const { return m_dDisplayedStart; }
    double DisplayedEnd() const { return m_dDisplayedEnd; }

    // Remembers the owner view, adds the algorithm's pages and shows the sheet.
    bool Create(QWidget* pParentWnd, unsigned dwStyle = 0, unsigned dwExStyle = 0);
    QWidget* Owner() const { return m_pChroSpecView; }

    // Reloads the working copies from the document; with bRefresh the pages swap when
    // the algorithm changed, take their old values from the copy and the active page
    // shows it; no page is then modified.
    void LoadComponent(bool bRefresh);
    // Replaces the integration pages when the working copy's algorithm is not *pOld.
    void SwapPages(const int* pOldAlgorithm);
    // Applies the modified pages to the current sample (and the other brackets that
    // hold it); false when the shared-sample notice is cancelled or a page refused.
    bool Apply();
    // Applies the working copies to every sample of the current results tab.
    void OnApplyToAll();

    CMerovanDoc* GetDocument() const { return m_pDoc; }
    CComponentIO* m_pWorkComponent = nullptr;   // owned; its address never changes
    COptions* m_pWorkOptions = nullptr;         // owned

    // The page object n (1 to 8), in the sheet or not.
    CCompPage* Page(int n) const;
    // The number (1 to 8) of a page object, 0 for another.
    int PageNumber(const CKW_PropPage* pPage) const;

    const CComponentIO* WorkingSettings() const { return m_pWorkComponent; }
    int SelectedPage() const { return m_nSelectPage; }
    int LoadCount() const { return m_nLoads; }
    bool IsModifiedPages() const { return IsAnyPageModified(); }

    bool DestroyWindow() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnApplyNow() override;
    void OnClose() override;
    void OnButton(unsigned nId) override;
    unsigned GetHelpIdOf(const CKW_PropPage* pPage) const override;

private:
    void RemoveAndDeletePages();
    // The user settings of the current component in the current row, or nullptr.
    CComponentIO* CurrentUserSettings() const;
    bool SharedSampleAccepted(bool bAnyRow) const;
    // Checks every modified page (a refusal shows the page with the refused entry);
    // false at the first refusal, else the modified pages in sheet order.
    bool CheckModifiedPages(QList<CCompPage*>& modified);
    // Writes the copies into bracket b's row r and detects it again (the bracket's
    // current row is put back); false when the bracket lacks the component or its
    // user settings for the row.
    bool ApplyToOtherBracket(int nBracket, int nRow, const COptions& options);
    bool IsSharedInOtherBrackets(int nSample) const;

    CMerovanDoc* m_pDoc;
    QPointer<QWidget> m_pChroSpecView;
    std::unique_ptr<CComponentIO> m_workComponent;
    std::unique_ptr<COptions> m_workOptions;
    std::array<std::unique_ptr<CCompPage>, 8> m_pages;
    double m_dDisplayedStart = 0.0;
    double m_dDisplayedEnd = 0.0;
    int m_nSelectPage;
    int m_nLoads = 0;
};

// The identification sheet that holds a page, or nullptr.
CIdentCompSheet* IdentSheetOf(const CKW_PropPage* pPage);
// A page's OnApply: the sheet's Apply when the page is modified, else false.
bool ApplyIdentPage(CCompPage* pPage);
// One history record of an identification page for sample row nRow (from 0): the raw
// file's name and the working copy's component name; strOld becomes strNew.
void LogIdentPageChange(const CCompPage* pPage, QString& strOld, const QString& strNew, const QString& strItem,
                        const QString& strAction, int nRow);
// The document's integration decimals (1 while the sheet is open) and retention-time
// decimals, as the pages of the sheet format their numbers.
int IdentIntegrationDecimals(const CKW_PropPage* pPage);
int IdentRTDecimals(const CKW_PropPage* pPage);
// The manual noise region just turned on: with no region of its own, the range edit takes
// the range the sheet's chromatogram shows (`range` is the edit's list as it is read).
void ShowDefaultNoiseRegion(const CKW_PropPage* pPage, const CComponentIO* pComponent, CKW_DoubleRangeEditCtrl* pEdit,
                            OV_RngStruct<double>& range);
