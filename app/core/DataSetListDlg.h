#pragma once
// The data-set selection dialog: lists the compliance database's data sets, lets the
// user pick one and, where the rights allow, create a new one. While the database's data
// sets cannot be read (its trail down or broken) it offers the one last chosen. It runs through the
// prompt service under the id "DataSetListDlg"; the GUI registers the real dialog.
//
// Request fields, in: "dataSets" (QStringList), "selected" (the proposed name),
// "newEnabled", "newHidden", "fromMenu" (bool). out: "selected" (the chosen name).
// The dialog creates data sets itself (through the application's compliance session).

#include <QString>
#include <QStringList>

class CAmbrel;

class CDataSetListDlg {
public:
    explicit CDataSetListDlg(CAmbrel* pSession = nullptr);

    // New button: enabled, and hidden (only when not enabled).
    void SetNewButton(bool bEnabled, bool bHidden);
    void LaunchedFromMenu(bool bFromMenu) { m_bFromMenu = bFromMenu; }
    void SetSelectedName(const QString& strName) { m_strSelected = strName; }

    // IDOK when a data set was chosen, IDCANCEL otherwise. OK with no name counts as
    // cancelled.
    int DoModal();
    QString GetSelectedName() const { return m_strSelected; }

    bool IsNewEnabled() const { return m_bNewEnabled; }
    bool IsNewHidden() const { return m_bNewHidden; }

private:
    CAmbrel* m_pSession;
    QString m_strSelected;
    bool m_bNewEnabled = false;
    bool m_bNewHidden = false;
    bool m_bFromMenu = false;
};
