#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditStore.h"
#include "suite/ambrel/ServerAdmin.h"

#include "platform/Profile.h"

#include <QDir>

namespace ambrel {

// The compliance database is configured in the system profile only (by the
// administrator), so that a user cannot move the audit trail or turn it off.
StoredSettings ReadStoredSettings()
{
    StoredSettings s;
    const QString key = QString::fromLatin1(kAmbrelSettingsSection);
    auto read = [&key](const char* name) {
        QString value;
        platform::ReadValue(platform::ProfileScope::MachineAdmin, key, QString::fromLatin1(name), value);
        return value.trimmed();
    };
    s.strDatabasePath = read(kAmbrelDatabasePathValue);
    if (s.strDatabasePath.isEmpty()) {
        QString folder = read(kAmbrelFolderValue);
        if (folder.isEmpty())
            folder = platform::SystemProfile().auditFolder;
        s.strDatabasePath = QDir(folder).filePath(QStringLiteral("audit.db"));
    }
    qint64 v = 0;
    s.bNotInUse = platform::ProfileTextToInt(read(kAmbrelNotInUseValue), -0x7fffffff, 0x7fffffff, v) && v != 0;
    s.strServer = AmbrelConfiguredServer();
    // The identity recorded for the store in use: the server's has a value of its own, so
    // that a workstation's embedded database recorded before is never taken for it.
    s.strDatabaseId = read(s.strServer.isEmpty() ? kAmbrelDatabaseIdValue : kAmbrelServerIdValue);
    if (platform::ProfileTextToInt(read(kAmbrelBusyTimeoutValue), 1, 600000, v))
        s.nBusyTimeoutMs = static_cast<int>(v);
    if (platform::ProfileTextToInt(read(kAmbrelWriteAttemptsValue), 1, 1000, v))
        s.nWriteAttempts = static_cast<int>(v);
    return s;
}

} // namespace ambrel
