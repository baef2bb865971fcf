#pragma once
// Small builders of the settings pages' controls (each control gets its id), the texts of
// their audit records, and the exchange of one record setting through its control.

#include <QAbstractButton>
#include <QLabel>
#include <QString>

#include <initializer_list>

#include "suite/dorvex/NumberFormat.h"
#include "suite/kandor2/DataExchange.h"

template <class T>
T* MakeCtrl(QWidget* pParent, const char* kind, unsigned nId) {
    auto* pCtrl = new T(pParent);
    SetCtrlId(pCtrl, kind, nId);
    return pCtrl;
}

inline QLabel* MakeLabel(QWidget* pParent, unsigned nId, const QString& text, QWidget* pBuddy = nullptr) {
    auto* pLabel = new QLabel(text, pParent);
    if (nId != 0)
        SetCtrlId(pLabel, "static", nId);
    if (pBuddy)
        pLabel->setBuddy(pBuddy);
    return pLabel;
}

// Controls that take effect only while a check box is on.
inline void EnableWithCheck(const QAbstractButton* pCheck, std::initializer_list<QWidget*> controls) {
    const bool bOn = pCheck->isChecked();
    for (QWidget* pCtrl : controls)
        pCtrl->setEnabled(bOn);
}

// The audit texts of a check box.
inline QString EnabledText(bool bOn) {
    return bOn ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

// The audit actions: "Edit" for numbers and texts, "Modify" for choices.
inline const QString kActionEdit = QStringLiteral("Edit");
inline const QString kActionModify = QStringLiteral("Modify");

// A stored number as the pages' edits show it (and their old values record it).
inline QString PageNumberText(double dValue, int nWidth, int nDecimals) {
    QString text;
    OV_STRING_FORMAT_NumberToString(dValue, text, nWidth, nDecimals, 0x10002, 0);
    return text;
}

// One setting of a record through its control: a loading exchange shows the stored
// value, a storing one writes the control's value back (a checking pass writes nothing).
template <class Ctrl, class Rec, class T, class S>
void DDX_Setting(CDataExchange* pDX, Ctrl* pCtrl, Rec& rec, T (Rec::*pfnGet)() const, void (Rec::*pfnSet)(S)) {
    T value = (rec.*pfnGet)();
    DDX_Text(pDX, pCtrl, value);
    if (pDX->Storing())
        (rec.*pfnSet)(value);
}

// The same for a flag through its check box, as 0 / 1.
template <class Rec, class T, class S>
void DDX_CheckSetting(CDataExchange* pDX, QAbstractButton* pBox, Rec& rec, T (Rec::*pfnGet)() const,
                      void (Rec::*pfnSet)(S)) {
    int nValue = (rec.*pfnGet)() ? 1 : 0;
    DDX_Check(pDX, pBox, nValue);
    if (pDX->Storing())
        (rec.*pfnSet)(nValue);
}
