/*
 * Turns a program number into a name, the name into a configured path, and the path into a
 * detached process. The overload with a number only finds the name and hands over to the one with
 * a name. Each step that fails shows its own message and returns false, so callers need not report
 * it again.
 */
#include "suite/tesmar/InvokeApp.h"

#include <QFileInfo>

#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "platform/System.h"
#include "suite/setlan/Setlan.h"

namespace tesmar {

// These texts are also the value names that ProgramPath looks up, so changing one changes which
// setting is read.
QString ProgramName(int nProgram) {
    switch (nProgram) {
    case kProgramHomePage: return QStringLiteral("Home Page");
    case kProgramVinsel: return QStringLiteral("Vinsel");
    case kProgramLudrin: return QStringLiteral("Ludrin");
    case kProgramHestor: return QStringLiteral("Hestor");
    case kProgramTamrick: return QStringLiteral("Tamrick");
    default: return QString();
    }
}

QString ProgramPath(const QString& strName) {
    // The programs the suite starts are the administrator's choice: a user's own value
    // never names one.
    QString path;
    platform::ReadValue(platform::ProfileScope::MachineAdmin, QString::fromLatin1(kProgramsKey), strName, path);
    // A value of blanks only becomes empty, which InvokeApp reports as not set up.
    return path.trimmed();
}

} // namespace tesmar

bool InvokeApp(int nProgram, int /*nFlags*/, const QStringList& arguments) {
    const QString name = tesmar::ProgramName(nProgram);
    if (name.isEmpty()) {
        platform::MessageBox(QStringLiteral("Program number %1 is not known.").arg(nProgram), QString(),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return false;
    }
    return InvokeApp(name, arguments);
}

bool InvokeApp(const QString& strName, const QStringList& arguments) {
    const QString path = tesmar::ProgramPath(strName);
    if (path.isEmpty()) {
        platform::MessageBox(QStringLiteral("%1 is not set up on this computer.\n"
                                            "Ask your system administrator to set its path in the suite's settings.")
                                 .arg(strName),
                             QString(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return false;
    }
    const QFileInfo info(path);
    // A folder can carry the execute permission on Unix systems, so it is ruled out separately.
    if (!info.exists() || !info.isExecutable() || info.isDir()) {
        platform::MessageBox(QStringLiteral("%1 cannot be started: the program\n%2\nwas not found.").arg(strName, path),
                             QString(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return false;
    }
    // The last argument is the folder that holds the program: "/opt/x/run" gives "/opt/x".
    if (!platform::StartDetached(path, arguments, info.absolutePath())) {
        platform::MessageBox(QStringLiteral("%1 could not be started (%2).").arg(strName, path), QString(),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
