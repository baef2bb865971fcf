#pragma once
// The check of a signer's password: the one function through which the security client
// asks. The credential file is readable by the password helper's group alone (mode 0640,
// root:that group); the client never reads it. It runs the set-group-id helper with an
// argument list (the account and the file) and hands it the password over a pipe; the
// helper answers yes, no (after a pause) or locked, and records every check it makes
// where only its group writes. In the server mode the server's own check, which writes
// the signature itself, takes this function's place (ServerAdmin.h, AmbrelServerSign).

#include <QString>

namespace sekvar {

// Locked: the account is locked after too many failed checks, until an administrator
// unlocks it (mvadmin unlock); no password was checked.
enum class CredentialAnswer { Yes, No, Locked, Unusable };

struct CredentialPlaces {
    QString file;            // the credential file
    QString administrator;   // the account that may own it besides root
    QString helper;          // the password helper
};

// The answer for one account; with Unusable, why tells why no answer can be had (the
// file missing or not protected, the helper missing or failing).
CredentialAnswer CheckCredential(const CredentialPlaces& where, const QString& user, const QString& password,
                                 QString* why);

} // namespace sekvar
