#pragma once
// The base of the component settings pages. A page edits its sheet's working copy of a
// component's settings (m_pComponent, set when the page is first shown); it marks
// itself modified on every change the user makes, checks its entries when the sheet
// applies (OnOK), and writes one history record per changed setting (LogChangesForRow
// for the identification pages, LogChanges for the calibration pages), comparing the
// texts its controls show with the old values it took from the controls when first shown
// (SaveOldValuesFromControls) or from the working copy when the sheet reloaded
// (SaveOldValuesFromComponent).

#include <QString>

#include "suite/kandor2/PropPage.h"

class CComponentIO;

class CCompPage : public CKW_PropPage {
    Q_OBJECT
public:
    CCompPage(unsigned nIDTemplate, const QString& strCaption, QWidget* pParent = nullptr);

    CComponentIO* m_pComponent = nullptr;
    bool m_bModified = false;
    bool m_bValidationFailed = false;

    void SetModified(bool bChanged = true) override;
    // With bFailed the page takes the focus.
    void SetValidationFailed(bool bFailed);

    // Tooltips, then the first exchange into the controls.
    bool OnInitDialog() override;
    // The checks of the page's validated entries, in the page's order; the first refused
    // entry is told to the user by its control, which takes the focus. True by default.
    virtual bool CheckEntries() { return true; }
    // The sheet applies: when every entry passes, the controls go into the working copy
    // and the page is no longer modified; else the page keeps its changes and is marked
    // as having failed.
    void OnOK() override;
    // With the focus on Cancel (id 2), or when the user changed nothing, the page is
    // left without exchange or check.
    bool OnKillActive() override;

    // The page's help topic: its dialog's id.
    virtual unsigned GetHelpId() const { return GetDialogId(); }
    virtual void LogChangesForRow(int nRow) { (void)nRow; }
    virtual void LogChanges() {}
    // The first checked button of the run of ids nFirstId..nLastId; 0 when none is
    // checked or an id of the run before the checked one has no control.
    virtual int GetCheckedRadio(int nFirstId, int nLastId) const;
    virtual void SaveOldValuesFromControls() {}
    virtual void SaveOldValuesFromComponent() {}

    // The audit text of a combo box: its selected item, else its edit text, else the
    // text of string 10000.
    QString GetComboOrEditText(unsigned nId) const;
};
