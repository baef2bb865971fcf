#pragma once
// The check of a signer's password: the one function through which the security client
// asks. The credential file is readable by the password helper's group alone (mode 0640,
// root:that group); the client never reads it. It runs the set-group-id helper with an
// argument list (the account and the file) and hands it the password over a pipe; the
// helper answers yes or no, after a pause when it is no. In the server mode the server's
// own check takes this function's place.

#include <QString>

namespace sekvar {

enum class CredentialAnswer { Yes, No, Unusable };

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
