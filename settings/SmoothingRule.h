#pragma once
// The odd smoothing rule of the integration pages, bound to a page's smoothing edit: an
// even entry from 2 to 14 becomes the next odd number in the edit and in the working
// copy, with the smoothing notice while its warning is enabled. The notice is never
// shown inside an exchange or a focus change: Raise keeps it pending, and the page shows
// it (ShowPendingNotice) once its exchange has ended.

#include <QObject>

#include "settings/CompPage.h"

class CKW_IntEditCtrl;

class CSmoothingRule : public QObject {
    Q_OBJECT
public:
    // With bOnFocusOut the rule also runs when the edit loses the focus (not to Cancel).
    CSmoothingRule(CCompPage* pPage, CKW_IntEditCtrl* pEdit, bool bOnFocusOut);

    // Applies the rule to the edit's text; true when the entry was raised.
    bool Raise();
    void ShowPendingNotice();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CCompPage* m_pPage;
    CKW_IntEditCtrl* m_pEdit;
    bool m_bNoticePending = false;
    bool m_bInNotice = false;
};


// A page with a smoothing edit: its rule's pending notice comes once the page's OK or its
// leaving has ended. The page creates m_smoothing for its edit.
class CSmoothingPage : public CCompPage {
    Q_OBJECT
public:
    using CCompPage::CCompPage;
    void OnOK() override;
    bool OnKillActive() override;

protected:
    CSmoothingRule* m_smoothing = nullptr;
};
