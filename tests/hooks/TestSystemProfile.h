#pragma once
// A test's own system profile. Without one, a test program that redirected the profile
// root (SetProfileRoot, MEROVAN_PROFILE_DIR) finds its system profile below that root:
//   ROOT/Dravell/Pelorix-system.ini, audit folder ROOT/Dravell/Merovan, policy
//   ROOT/Dravell/Merovan/security-policy.json, credentials ROOT/Dravell/Merovan/credentials,
// the build's password helper (unprivileged), and the account running the test counts as
// the administrator.
// A test program that did neither uses build/test-machine/merovan.ini with the same
// defaults beside it, and build/test-machine/user-data for the user's own data (the
// audit journals): a test never reads or writes the machine's own settings.

#include <QString>

namespace testhooks {

// Points the system profile at `file` (its defaults then lie beside it); empty returns
// to the rule above.
void SetTestSystemProfile(const QString& file);

// The account running the test (the administrator of the test's system profile).
QString CurrentAccount();

// Writes an INI system profile with these values; empty values are left out.
struct SystemProfileValues {
    QString auditDatabase;
    QString auditNotInUse;
    QString policyFile;
    QString credentialFile;
    QString administrator;
    QString auditDatabaseId;
    QString auditBusyTimeoutMs;
    QString auditWriteAttempts;
    QString auditServer;   // a compliance server's connection string
    QString passwordHelper;
};
bool WriteSystemProfile(const QString& file, const SystemProfileValues& values);

// Writes a file as an administrator installs it (mode 0644); false when it cannot.
bool WriteProtectedFile(const QString& file, const QByteArray& content);

} // namespace testhooks
