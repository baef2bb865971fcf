#pragma once
// A page of a property sheet (CKW_PropSheet). The page's controls are built with the
// page; its "window" is created when the sheet first shows it: then OnInitDialog runs
// (which loads the fields into the controls). Every later activation loads them again
// (OnSetActive), and leaving the page saves them with validation (OnKillActive), which
// keeps the page when an entry is refused. Removing a page from its sheet ends its
// window: shown again, it is initialised again.
//
// SetModified tells the sheet that the page holds changes, which enables its Apply
// button. Tooltips come from the string table under each control's id.

#include <QHash>
#include <QString>
#include <QWidget>

class CDataExchange;
class CKW_PropSheet;

class CKW_PropPage : public QWidget {
    Q_OBJECT
public:
    explicit CKW_PropPage(unsigned nIDTemplate, const QString& strCaption = QString(), QWidget* pParent = nullptr);
    ~CKW_PropPage() override;

    unsigned GetDialogId() const { return m_nIDTemplate; }
    // The tab text (the template's caption).
    QString GetCaption() const { return m_strCaption; }
    void SetCaption(const QString& strCaption) { m_strCaption = strCaption; }

    // The sheet holding the page, or nullptr.
    CKW_PropSheet* GetSheet() const { return m_pSheet; }
    // True once the sheet has shown the page (until it is removed).
    bool IsCreated() const { return m_bCreated; }

    // Exchanges the fields and the controls; false when a control refused its entry
    // (saving only; the control has told the user and has the focus).
    bool UpdateData(bool bSaveAndValidate = true);

    // Whether the page holds changes (the sheet's Apply follows it).
    virtual void SetModified(bool bChanged = true);
    bool IsPageModified() const { return m_bPageModified; }

    // The control with an id, or nullptr.
    QWidget* GetDlgItem(unsigned nId) const;

    // Tooltips for every control with an id: a text set with SetToolTipText, else the
    // string-table text under the id (its tooltip part for a command's text).
    void EnableToolTips(bool bEnable = true);
    void SetToolTipText(unsigned nId, const QString& strText) { m_tips.insert(nId, strText); }
    virtual QString OnToolTipNotify(unsigned nId) const;

    // The framework's notifications (the sheet calls them).
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual bool OnSetActive();
    virtual bool OnKillActive();
    virtual void OnOK();
    virtual void OnCancel();
    // Apply of the sheet: OnOK and success by default.
    virtual bool OnApply();

private:
    friend class CKW_PropSheet;
    void Attach(CKW_PropSheet* pSheet) { m_pSheet = pSheet; }
    void Detach();
    // First show: OnInitDialog; later ones: OnSetActive.
    bool Activate();

    unsigned m_nIDTemplate;
    QString m_strCaption;
    CKW_PropSheet* m_pSheet = nullptr;
    bool m_bCreated = false;
    bool m_bFirstSetActive = true;
    bool m_bPageModified = false;
    bool m_bToolTips = false;
    QHash<unsigned, QString> m_tips;
};
