#pragma once
// Changes to a policy text (a user's rights, the signature rules, the password settings),
// leaving the rest of it as it is.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace mvadmin {

// An operation id, or every operation (allOperations).
struct Operations {
    std::vector<unsigned> ids;
    bool all = false;
};

// Parses "57603", "10780", "*"; false with the reason for anything else.
bool ParseOperations(const QStringList& args, Operations* ops, QString* error);

// Gives the user the right to the operations: they leave the user's own refusing
// rules and join (or make) the user's own "allowed" rule.
bool Grant(QByteArray& policy, const QString& user, const Operations& ops, QString* error);
// Takes the right away: the operations leave the user's own "allowed" rules, and when
// another rule (a group's, everyone's) would still allow one, the user gets a
// "forbidden" rule of their own for it.
bool Revoke(QByteArray& policy, const QString& user, const Operations& ops, QString* error);

// What an operation's signature rule asks.
struct SignatureRule {
    int signers = 0;   // 0: no signature
    QStringList meanings;
    int attempts = 3;
};
// Sets the signature rule of the operations: they leave the rules that named them, and
// with signers > 0 get a rule of their own (meanings and attempts as given).
bool SetSignatureRule(QByteArray& policy, const Operations& ops, const SignatureRule& rule, QString* error);
// The rule in force for an operation ("2 signers: Reviewed, Approved; 3 attempts" or
// "no signature"), as the policy reads.
QString DescribeSignature(const QByteArray& policy, unsigned operation);
// Sets the policy's password settings (a value of 0 is left as it is), and describes them
// ("at least 8 characters, locked after 5 failed checks in a row").
bool SetPasswordSettings(QByteArray& policy, int minimumLength, int lockAfterFailures, QString* error);
QString DescribePasswordSettings(const QByteArray& policy);
// The user's right to an operation ("allowed", "greyed", "hidden"), as the policy reads.
QString DescribeRight(const QByteArray& policy, const QString& user, unsigned operation);

} // namespace mvadmin
