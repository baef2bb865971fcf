#pragma once
// A small sheet to drive for the tests of the suite's dialogs.

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "suite/kandor2/DataExchange.h"
#include "suite/kandor2/EditCtrls.h"
#include "suite/kandor2/PropPage.h"
#include "suite/kandor2/PropSheet.h"
#include "tests/support/QtEnvironment.h"

// The settings a test page edits.
struct PageFields {
    double rt = 5.0;
    int points = 7;
    int use = 0;
};

// A page with a retention time (1 to 999, 2 decimals), a count (1 to 15) and a box; it
// counts the framework's calls and marks itself modified on every user edit.
class CountingPage : public CKW_PropPage {
public:
    CountingPage(unsigned nId, const QString& caption, PageFields* pFields)
        : CKW_PropPage(nId, caption), m_pFields(pFields) {
        auto* layout = new QFormLayout(this);
        m_pRT = new CKW_DoubleEditCtrl(this);
        SetCtrlId(m_pRT, "edit", 10467);
        m_pPoints = new CKW_IntEditCtrl(this);
        SetCtrlId(m_pPoints, "edit", 10461);
        m_pUse = new QCheckBox(QStringLiteral("&Use"), this);
        SetCtrlId(m_pUse, "check", 10469);
        layout->addRow(QStringLiteral("&Expected (min):"), m_pRT);
        layout->addRow(QStringLiteral("&Points:"), m_pPoints);
        layout->addRow(m_pUse);
        connect(m_pRT, &QLineEdit::textEdited, this, [this] { SetModified(true); });
        connect(m_pPoints, &QLineEdit::textEdited, this, [this] { SetModified(true); });
        connect(m_pUse, &QCheckBox::clicked, this, [this] { SetModified(true); });
    }
    bool OnInitDialog() override {
        ++inits;
        m_pRT->Initialize(m_pFields->rt, 1.0, 999.0, 9, 2);
        m_pPoints->Initialize(m_pFields->points, 1, 15);
        EnableToolTips();
        return CKW_PropPage::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        if (pDX->Loading())
            ++loads;
        DDX_Text(pDX, m_pRT, m_pFields->rt);
        DDX_Text(pDX, m_pPoints, m_pFields->points);
        DDX_Check(pDX, m_pUse, m_pFields->use);
    }
    bool OnApply() override {
        ++applies;
        return CKW_PropPage::OnApply();
    }
    void OnCancel() override { ++cancels; }

    PageFields* m_pFields;
    CKW_DoubleEditCtrl* m_pRT;
    CKW_IntEditCtrl* m_pPoints;
    QCheckBox* m_pUse;
    int inits = 0;
    int loads = 0;
    int applies = 0;
    int cancels = 0;
};

// Replaces an edit's text the way a user does: select all, type.
inline void TypeInto(QLineEdit* pEdit, const QString& text) {
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClicks(pEdit, text);
}

inline void ClickTab(CKW_PropSheet& sheet, int nIndex) {
    QTabBar* bar = sheet.GetTabControl()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(nIndex).center());
}
