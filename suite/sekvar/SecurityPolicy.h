#pragma once
// The security policy: who may run which operation, and which operations need
// electronic signatures. A JSON file:
//
// {
//   "format": "merovan-security-policy",
//   "version": 1,
//   "authorization": true,               // authorization turned on (default true)
//   "default": "forbidden",              // right of an operation that no rule names
//   "users": { "anna": { "fullName": "Anna Berg", "groups": ["reviewers"] } },
//   "rules": [
//     { "users": ["anna"], "groups": ["reviewers"], "operations": ["*"], "right": "allowed" },
//     { "groups": ["trainees"], "operations": [57603, 57604], "right": "hidden" }
//   ],
//   "signatures": [
//     { "operations": [10780], "signers": 2, "meanings": ["Reviewed", "Approved"], "attempts": 3 }
//   ],
//   "passwords": { "minimumLength": 8, "lockAfterFailures": 5 }
// }
//
// Rights: "allowed"; "greyed" (refused, its control shown disabled); "forbidden" (the
// same as greyed); "hidden" (refused, its control hidden). A user's groups are the
// groups of the policy's "users" entry and the user's groups in the operating system.
// "*" in "users" or "groups" names everyone, in "operations" every operation.
//
// Of the rules that match a user and an operation, the most specific decides: a rule
// naming the user beats one naming a group of the user, which beats one naming
// everyone; at the same level a rule naming the operation beats one naming every
// operation. Rules of equal rank: the most restrictive wins (hidden, then forbidden /
// greyed, then allowed).
//
// A signature rule asks "signers" different persons (1 to 10, default 1) to sign, each
// with one of the "meanings" (any text when none are given), and lets each signer try
// "attempts" times (1 to 10, default 3) before the operation is refused.
//
// "passwords": the shortest password a signer may have (1 to 128, default 8), and the
// number of failed password checks in a row after which a signer's account is locked
// until an administrator unlocks it (mvadmin unlock; 1 to 100, default 5). The password
// helper and the compliance server read them too.
//
// The credential file (named by the system profile) holds one "user:hash" line per
// signer (crypt hashes: yescrypt "$y$..." or SHA-512 "$6$..."); '#' starts a comment.
// Only the password helper reads it (suite/sekvar/Credentials.h).
//
// With a compliance server (the system profile's "Compliance" / "Server"), the policy
// and the credentials are the server's, in tables only its owner role writes
// (suite/ambrel/ServerSchema.h): the policy is read from there, and the server checks a
// signer's password.
//
// The policy and the credential file are trusted only when they are protected: plain
// files owned by root or by the administrator account that the system profile names,
// writable by nobody else, in a folder owned likewise that nobody else may write
// (unless it has the sticky bit).

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace sekvar {

enum class Right { Allowed, Greyed, Hidden };

struct SignatureRule {
    std::vector<unsigned> operations;
    bool allOperations = false;
    int signers = 1;
    QStringList meanings;
    int attempts = 3;
};

struct PolicyUser {
    QString fullName;
    QStringList groups;
};

struct Rule {
    QStringList users;
    QStringList groups;
    std::vector<unsigned> operations;
    bool allOperations = false;
    Right right = Right::Allowed;
};

inline constexpr int kDefaultMinimumPasswordLength = 8;
inline constexpr int kDefaultLockAfterFailures = 5;
inline constexpr int kMaxPasswordLength = 128;
inline constexpr int kMaxLockAfterFailures = 100;

class SecurityPolicy {
public:
    // Parses the file; false with a reason (the message shown to the user) when it is
    // missing, not protected, unreadable or invalid.
    bool Load(const QString& path, const QString& administrator, QString* error);
    // The policy the compliance server keeps (its last version); false with the message
    // when the server cannot be reached, holds none or holds an invalid one.
    bool LoadFromServer(const QString& conninfo, QString* error);
    bool Parse(const QByteArray& json, QString* error);

    bool authorization = true;
    Right defaultRight = Right::Greyed;
    QHash<QString, PolicyUser> users;
    std::vector<Rule> rules;
    std::vector<SignatureRule> signatures;
    int minimumPasswordLength = kDefaultMinimumPasswordLength;
    int lockAfterFailures = kDefaultLockAfterFailures;

    // The right of a user (with the groups of that user) for an operation.
    Right RightFor(const QString& user, const QStringList& groups, unsigned operation) const;
    // The signature rule of an operation, if any.
    std::optional<SignatureRule> SignatureFor(unsigned operation) const;
    QString FullNameOf(const QString& user) const;
    QStringList GroupsOf(const QString& user) const;
};

// A policy giving one user every right (what the set-up script installs).
QByteArray DefaultPolicyJson(const QString& user);
// A policy without rules (every operation forbidden): where a server's first one starts.
QByteArray EmptyPolicyJson();
// The message of a policy that is not protected, with the reason.
QString NotProtectedText(const QString& path, const QString& why);

// Hashes a password for the credential file (prefix "$y$" yescrypt or "$6$" SHA-512;
// rounds 0 = the method's default). Empty on failure.
QString HashPassword(const QString& password, const char* prefix = "$y$", unsigned long rounds = 0);
// Checks a password against a crypt hash (constant-time comparison).
bool CheckPassword(const QString& password, const QString& hash);
// One line of the credential file.
QString CredentialLine(const QString& user, const QString& hash);

// Reads a file only when it is protected (see above); false with the reason otherwise
// ("it does not exist", "it is owned by anna", "other users may change it", ...).
// CheckProtectedFile looks at the same without reading the file (which the caller may
// have no right to read).
bool CheckProtectedFile(const QString& path, const QString& administrator, QString* why);
bool ReadProtectedFile(const QString& path, const QString& administrator, qint64 maxBytes, QByteArray* data,
                       QString* why);

// Operating-system account data.
QString CurrentOsUser();
QString OsFullName(const QString& user);   // GECOS full name, empty when none
QStringList OsGroups(const QString& user);
bool IsOsAccount(const QString& user);

} // namespace sekvar
