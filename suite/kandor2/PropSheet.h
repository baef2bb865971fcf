#pragma once
// The suite's property sheet: a dialog with a tab per page (CKW_PropPage) and a button
// row, run modeless (Create) or modal (DoModal). Pages are added and removed at run
// time; the sheet does not own them (whoever made them deletes them; a page deleted
// while in the sheet leaves it).
//
// Buttons (object names "button<id>"): OK (1), Cancel (2), Apply (12321), Help (9);
// more can be put into the row (InsertButton). In the close mode OK, Cancel and Apply
// are hidden and "&Close" (11317) stands where Apply stood. Apply is enabled while a
// page holds changes.
//
// Leaving the active page (another tab, SetActivePage, OK, Apply) runs its
// OnKillActive, which may keep it; not while the focus is on a control whose id was
// given to AddNoValidateId (Cancel, typically), so that the user can always get out.
//
// The framework's default answers, each overridable: OK applies every shown page and
// ends the sheet, Apply applies the modified pages, Cancel (and Escape) ends it with
// the pages' OnCancel, the close box does what Cancel does, Help (and F1) calls the help
// hook with the active page's help id (its dialog id by default).

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

class CKW_PropPage;
class QHBoxLayout;
class QPushButton;
class QTabWidget;

class CKW_PropSheet : public QDialog {
    Q_OBJECT
public:
    enum : unsigned { IDOK_BUTTON = 1, IDCANCEL_BUTTON = 2, IDHELP_BUTTON = 9, ID_APPLY_NOW = 12321, IDC_CLOSE_SHEET = 11317 };

    // The caption is a string id (0: none) or a text; iSelectPage the page first shown.
    CKW_PropSheet(unsigned nIDCaption, QWidget* pParent = nullptr, unsigned iSelectPage = 0);
    CKW_PropSheet(const QString& strCaption, QWidget* pParent = nullptr, unsigned iSelectPage = 0);
    ~CKW_PropSheet() override;

    // --- pages ---
    void AddPage(CKW_PropPage* pPage);
    void RemovePage(CKW_PropPage* pPage);
    void RemovePage(int nPage);
    int GetPageCount() const;
    CKW_PropPage* GetPage(int nPage) const;
    // -1 when the page is not in the sheet.
    int GetPageIndex(const CKW_PropPage* pPage) const;
    CKW_PropPage* GetActivePage() const { return m_pActive; }
    int GetActiveIndex() const;
    // Activates a page; false when the page is not in the sheet or the active one kept
    // the focus (its OnKillActive refused).
    bool SetActivePage(int nPage);
    bool SetActivePage(CKW_PropPage* pPage);
    void SetPageTitle(int nPage, const QString& strTitle);
    QString GetPageTitle(int nPage) const;

    void SetTitle(const QString& strTitle) { setWindowTitle(strTitle); }
    void AddNoValidateId(unsigned nId) { m_noValidate.insert(nId); }
    bool IsNoValidateId(unsigned nId) const { return m_noValidate.contains(nId); }

    // --- buttons ---
    QPushButton* GetButton(unsigned nId) const;
    // A button put into the row right after button nAfterId (at the end of the row
    // before Help when there is no such button).
    QPushButton* InsertButton(unsigned nId, const QString& strText, unsigned nAfterId);
    // Hides OK, Cancel and Apply and puts "&Close" (11317) in Apply's place.
    QPushButton* UseCloseButton();
    bool IsAnyPageModified() const;

    // --- window ---
    // Builds the window, runs OnInitDialog, shows the first page and shows the sheet
    // without blocking. pParentWnd is the owner (kept for the caller; the sheet stays a
    // window of its own).
    virtual bool Create(QWidget* pParentWnd = nullptr);
    bool IsCreated() const { return m_bCreated; }
    // True once DestroyWindow ran (the window is gone or going).
    bool IsDestroyed() const { return m_bDestroyed; }
    // Runs the sheet modally; answers 1 (OK) or 2 (Cancel).
    int DoModal();
    // Ends the sheet's window (modeless: hides it, and deletes it when it deletes on
    // close).
    virtual bool DestroyWindow();
    QTabWidget* GetTabControl() const { return m_pTabs; }

protected:
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnApplyNow();
    virtual void OnHelp();
    virtual void OnClose();
    virtual void OnCloseButton();
    // The help id of a page: its dialog id.
    virtual unsigned GetHelpIdOf(const CKW_PropPage* pPage) const;
    // The active page agrees to be left (no check while the focus is on a no-validate id).
    bool KillActiveOk();
    // Hooks for a button the sheet's user put in the row.
    virtual void OnButton(unsigned nId) { (void)nId; }

    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class CKW_PropPage;
    void Build(unsigned iSelectPage);
    QPushButton* MakeButton(unsigned nId, const QString& strText);
    void PageModifiedChanged();
    void PageGone(CKW_PropPage* pPage);
    void OnTabChanged(int nIndex);
    void ActivateIndex(int nIndex);
    void RunCreate();

    QTabWidget* m_pTabs = nullptr;
    QHBoxLayout* m_pButtonRow = nullptr;
    QList<QPushButton*> m_buttons;
    QList<CKW_PropPage*> m_pages;
    CKW_PropPage* m_pActive = nullptr;
    QSet<unsigned> m_noValidate;
    unsigned m_iSelectPage = 0;
    bool m_bCreated = false;
    bool m_bDestroyed = false;
    bool m_bCloseMode = false;
    bool m_bInCloseEvent = false;
    int m_nSwitching = 0;
};
