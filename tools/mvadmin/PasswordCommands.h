#pragma once
// mvadmin's commands on the signers' passwords, in the credential file or on the
// compliance server:
//
//   mvadmin credential USER [--file F | --server C]
//                     sets USER's password (asked twice without echo; from standard input
//                     when it is not a terminal), no shorter than the policy's minimum: a
//                     yescrypt line in the file, or the server's own bcrypt hash (the
//                     password goes to the server, the hash never leaves it)
//   mvadmin unlock USER [--file F | --server C]
//                     unlocks USER after too many failed password checks in a row
//   mvadmin passwords [--min-length N] [--lock-after N] [--policy F | --server C]
//                     the policy's password settings (without a number: shows them)
//
// Each change is recorded in the audit trail, never a password or a hash.

#include <QStringList>

namespace mvadmin {

int Credential(QStringList args);
int Unlock(QStringList args);
int Passwords(QStringList args);

} // namespace mvadmin
