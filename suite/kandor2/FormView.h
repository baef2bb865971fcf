#pragma once
// The suite's form view: a pane laid out from a dialog template id, whose controls are
// found by their ids (object name "ctl<id>"). The program's view builds its controls in
// OnInitialUpdate and exchanges their values with its fields in DoDataExchange, run by
// UpdateData (TRUE: controls to fields, FALSE: fields to controls).

#include <QWidget>

class CKW_FormView : public QWidget {
    Q_OBJECT
public:
    explicit CKW_FormView(unsigned nIDTemplate, QWidget* pParent = nullptr);
    ~CKW_FormView() override;

    unsigned GetTemplateId() const { return m_nIDTemplate; }
    // The control with the id, or null.
    QWidget* GetDlgItem(unsigned nId) const;
    template <typename T> T* GetDlgItemAs(unsigned nId) const { return qobject_cast<T*>(GetDlgItem(nId)); }
    // Names a control by its id.
    static void SetDlgItemId(QWidget* pControl, unsigned nId);
    static QString DlgItemName(unsigned nId);

    bool UpdateData(bool bSaveAndValidate = true);
    virtual void OnInitialUpdate();
    // Called once, the first time the view is shown, when OnInitialUpdate has not run.
    bool IsInitialUpdateDone() const { return m_bInitialUpdateDone; }

protected:
    virtual void DoDataExchange(bool bSaveAndValidate);
    void showEvent(QShowEvent* event) override;

private:
    unsigned m_nIDTemplate;
    bool m_bInitialUpdateDone = false;
};
