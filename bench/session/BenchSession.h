#pragma once
// The application session of a document benchmark, set up in a private folder the way the
// program sets itself up: the profile root and the system profile there (the system
// profile names the audit store, as an administrator's does), a security policy, the
// user, the compliance session opened and registered. A session that did not start is an
// error the benchmark reports, not a figure of a program without its audit trail.

#include <QString>

namespace benchsupport {

struct BenchUser {
    QString computer = QStringLiteral("bench-07");
    QString user = QStringLiteral("jdoe");
    QString fullName = QStringLiteral("Jane Doe");
    QString dataSet = QStringLiteral("Study A");
};

// False, with the reason in *error, when the folder, the profile, the policy or the
// compliance session could not be set up.
bool StartBenchSession(const QString& folder, const BenchUser& who, QString* error);

// Undoes StartBenchSession: the session's policy goes, the profile root and the system
// profile return to their defaults.
void EndBenchSession();

}  // namespace benchsupport
