#pragma once
// A shell for window tests that make their own main window: posted commands reach it as
// the program's shell sends them, and the rest of the shell's work is left out.

#include "app/core/AppShell.h"
#include "platform/Commands.h"

class PostingShell : public CAppShell {
public:
    bool ClaimSingleInstance(const QString&) override { return true; }
    bool CreateMainFrame(CMerovanDoc*) override { return true; }
    void LoadMenu(CSecurityCheck*) override {}
    void MarkMainWindow() override {}
    void PostCommand(unsigned nId) override { platform::PostCommand(nId); }
    void DragAcceptFiles() override {}
    void RefreshTitle() override {}
    void ShowAboutBox(const QString&, const QString&) override {}
};
