#pragma once
// What start-up needs of the windowing side of the program (the main frame, its menu
// and the single-instance mark). The GUI registers its implementation with the
// application object; headless runs and tests use a shell without windows.

#include <QString>

class CMerovanApp;
class CMerovanDoc;
class CSecurityCheck;

class CAppShell {
public:
    virtual ~CAppShell() = default;

    // One instance per user. True: this process runs. False: another instance runs; it
    // has been brought forward and handed the path (empty: nothing to open); this
    // process ends without a security client and without logging anything.
    virtual bool ClaimSingleInstance(const QString& path) = 0;
    // The embedding / control container initialisation; false ends start-up.
    virtual bool InitOle() { return true; }
    // The single-document template's File New: creates the main frame and its plain
    // view for the document. False ends start-up.
    virtual bool CreateMainFrame(CMerovanDoc* pDocument) = 0;
    // Puts the menu, filtered by the user's rights, on the main window.
    virtual void LoadMenu(CSecurityCheck* pSecurity) = 0;
    // The mark by which a later instance finds this one (starts answering it).
    virtual void MarkMainWindow() = 0;
    // Queues a command to the main window (runs after the current handler returns).
    virtual void PostCommand(unsigned nId) = 0;
    // Lets the main window accept dropped files.
    virtual void DragAcceptFiles() = 0;
    // Refreshes the main frame's title.
    virtual void RefreshTitle() = 0;
    // Brings the main window forward (restores it when minimised).
    virtual void BringToFront() {}
    // Idle time: brings the enabled state of the main window's commands up to date.
    virtual void IdleUpdateCommandUI() {}
    // The main window's panes and their views go (before the document does).
    virtual void ReleasePanes() {}
    // Shows the suite's About box.
    virtual void ShowAboutBox(const QString& appName, const QString& productText) = 0;
};
