#pragma once
// Data exchange between a dialog's fields and its controls, and the control ids.
//
// Controls are named by kind and id ("edit10467", "combo11359", "check10469",
// "radio10781", "button1", "static10471") and carry the id as the property "ctrlId", so
// that code finds them by id (FindCtrl) the way the program's dialogs always have.
//
// An exchange either loads (fields into controls) or saves (controls into fields). A
// saving exchange runs twice: first as a check that writes nothing (m_bCheckOnly), then,
// when every control passed, for real; so a refused entry leaves every field as it was.
// Exchange code writes a field only when Storing() is true.

#include <QList>
#include <QString>
#include <functional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

void SetCtrlId(QWidget* pControl, const char* kind, unsigned nId);
// The control's id; 0 for a widget without one.
unsigned GetCtrlId(const QWidget* pControl);
// The first descendant of pParent with the id, or nullptr.
QWidget* FindCtrl(const QWidget* pParent, unsigned nId);

class CDataExchange {
public:
    CDataExchange(QWidget* pDlgWnd, bool bSaveAndValidate, bool bCheckOnly = false)
        : m_bSaveAndValidate(bSaveAndValidate), m_bCheckOnly(bSaveAndValidate && bCheckOnly), m_pDlgWnd(pDlgWnd) {}

    const bool m_bSaveAndValidate;
    const bool m_bCheckOnly;
    QWidget* const m_pDlgWnd;

    bool Loading() const { return !m_bSaveAndValidate; }
    bool Storing() const { return m_bSaveAndValidate && !m_bCheckOnly; }

    // The exchange failed at this control (which has already told the user why); the
    // controls after it are skipped and the focus goes to it.
    void Fail(QWidget* pControl);
    bool Failed() const { return m_bFailed; }
    QWidget* FailedCtrl() const { return m_pFailed; }

private:
    bool m_bFailed = false;
    QWidget* m_pFailed = nullptr;
};

// A widget's whole exchange: saving first checks every control (writing nothing) and
// stores only when all passed; false when a control refused its entry (it gets the focus).
bool RunDataExchange(QWidget* pWnd, bool bSaveAndValidate, const std::function<void(CDataExchange*)>& exchange);

// Check box as 0 / 1 (a tri-state box's middle state as 2).
void DDX_Check(CDataExchange* pDX, QAbstractButton* pBox, int& value);
// Selected item index of a combo box, -1 for none.
void DDX_CBIndex(CDataExchange* pDX, QComboBox* pCombo, int& index);
// Index of the checked button of a group, -1 for none.
void DDX_Radio(CDataExchange* pDX, const QList<QAbstractButton*>& group, int& index);
// Plain text of an edit.
void DDX_Text(CDataExchange* pDX, QLineEdit* pEdit, QString& value);

// Sets a control's text only when it differs, so that loading the same value again
// neither moves the cursor nor looks like a change.
void SetWindowTextIfChanged(QLineEdit* pEdit, const QString& text);
