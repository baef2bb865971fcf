#include "platform/gui/QtWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

#include "platform/WaitCursor.h"

namespace platform {

void InstallQtWaitCursor() {
    SetWaitCursorHook([](bool bWait) {
        if (bWait)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

} // namespace platform
