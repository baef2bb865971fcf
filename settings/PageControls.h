#pragma once
// Small builders of the settings pages' controls: each control gets its id.

#include <QLabel>
#include <QString>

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

// The audit texts of a check box.
inline QString EnabledText(bool bOn) {
    return bOn ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}
