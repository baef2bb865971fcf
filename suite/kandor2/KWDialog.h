#pragma once
// The suite's base of the program's dialogs: a modal dialog made from a template id,
// with the parent it is given. The id names the dialog (object name "dlg<id>") and is
// the context of its Help button, which calls the help hook the program installs.

#include <QDialog>
#include <QSize>
#include <functional>

class CDataExchange;
class QPushButton;

class CKW_Dialog : public QDialog {
    Q_OBJECT
public:
    CKW_Dialog(unsigned nIDTemplate, QWidget* pParent = nullptr);

    unsigned GetTemplateId() const { return m_nIDTemplate; }
    int DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

    // The program's help: (dialog, kind, context id, help file or "").
    using HelpHook = std::function<void(QWidget*, int, unsigned, const QString&)>;
    static void SetHelpHook(HelpHook hook);
    // Calls the installed hook (nothing without one).
    static void ShowHelp(QWidget* pWnd, int nKind, unsigned nContext, const QString& strFile = QString());

    // Exchanges the fields and the controls through DoDataExchange; false when a control
    // refused its entry (saving only; the control has told the user and has the focus).
    bool UpdateData(bool bSaveAndValidate = true);
    virtual void DoDataExchange(CDataExchange*) {}

protected:
    // A "&Help" button (id 9) that shows the dialog's topic.
    QPushButton* AddHelpButton(QWidget* pParent);
    // Help of the dialog: kind 1 with its template id.
    virtual void OnHelp();

private:
    unsigned m_nIDTemplate;
};

// A template's size in dialog units as pixels in the widget's font (a horizontal unit is
// a quarter of the average character width, a vertical one an eighth of the line height).
QSize DialogUnitsToPixels(const QWidget* pWidget, QSize du);
