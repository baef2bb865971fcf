#pragma once
// Changes to a user's rights in a policy text, leaving the rest of it as it is.

#include <QByteArray>
#include <QString>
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

} // namespace mvadmin
