// The merovan executable.
#include <QApplication>

#include "platform/FileReplace.h"
#include "app/GuiShell.h"
#include "app/IdleDriver.h"
#include "app/core/AppTexts.h"
#include "app/core/MerovanApp.h"
#include "platform/gui/QtPrompts.h"
#include "platform/gui/QtWaitCursor.h"

int main(int argc, char** argv) {
    platform::IgnoreFileSizeSignal();   // a write past ulimit -f fails with EFBIG
    QApplication qapp(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dravell"));
    QCoreApplication::setApplicationName(app::AppName());
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1"));

    platform::QtPrompts prompts;
    platform::QtPrompts::SetDefaultCaption(app::AppName());
    platform::ScopedPrompts promptsScope(prompts);
    RegisterAppDialogs();
    platform::InstallQtWaitCursor();

    int rc = 0;
    {
        CGuiShell shell;
        theApp.SetShell(&shell);
        if (theApp.InitInstance(QCoreApplication::arguments())) {
            prompts.SetParent(shell.MainFrame());
            CIdleDriver idle([](long lCount) { return theApp.OnIdle(lCount); });
            rc = qapp.exec();
        }
        // The panes' views leave the document, and the main window goes, before the
        // document does (the window's command routing names the document).
        if (shell.MainFrame()) {
            shell.MainFrame()->ReleasePanes();
            delete shell.MainFrame();
        }
        // The document, the security client (which logs "Application stopped") and the
        // batches go before the windows and the toolkit.
        theApp.Terminate();
        theApp.SetShell(nullptr);
    }
    return rc;
}
