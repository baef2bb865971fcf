#pragma once
// The calibration settings sheet of the current component: modeless, on a working copy
// of the component's method settings. An internal standard gets the Type page alone, a
// target compound Type, Curve, Levels, Isotope% and Flags (Curve active). Apply writes the
// modified pages into the working copy with their history records and one "Calibration
// settings changed" event each, copies the working copy into the method settings and
// recalibrates the component once. The owner view reloads the sheet on every update
// (LoadComponent with TRUE); the sheet deletes itself when its window closes.

#include "suite/kandor2/PropSheet.h"

#include <QPointer>

#include <memory>

class CComponentIO;
class CCalCompPage1;
class CCalCompPage2;
class CCalCompPage3;
class CCalCompPage4;
class CCalCompPage5;
class CCompPage;

class CCalCompSheet : public CKW_PropSheet {
    Q_OBJECT
public:
    enum : unsigned { IDS_CAL_SETTINGS_CAPTION = 10119 };

    CCalCompSheet(unsigned nIDCaption, QWidget* pParent, unsigned iSelectPage);
    ~CCalCompSheet() override;

    // Builds the pages of the working copy's type and shows the sheet.
    bool Create(QWidget* pParentWnd, unsigned dwStyle, unsigned dwExStyle);
    bool Create(QWidget* pParentWnd = nullptr) override { return Create(pParentWnd, unsigned(-1), 0); }

    // The working copy from the current component's method settings, the page set by its
    // type; with bReset the pages' changes are dropped and their old values retaken.
    void LoadComponent(bool bReset);
    // The modified pages into the working copy (records and events), the working copy
    // into the method settings, one recalibration. False when a page refused an entry
    // (nothing written then).
    bool ApplyChanges();
    bool DestroyWindow() override;

    CComponentIO* m_pWorkComponent = nullptr;
    QPointer<QWidget> m_pCaliCurveView;
    CCalCompPage1* m_pTypePage = nullptr;
    CCalCompPage2* m_pCurvePage = nullptr;
    CCalCompPage3* m_pLevelsPage = nullptr;
    CCalCompPage4* m_pIsotopePage = nullptr;
    CCalCompPage5* m_pFlagsPage = nullptr;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnApplyNow() override;
    void OnClose() override;
    unsigned GetHelpIdOf(const CKW_PropPage* pPage) const override;

private:
    void AdjustPageSet();
    QList<CCompPage*> PagesInSheet() const;
    bool m_bApplying = false;
};
