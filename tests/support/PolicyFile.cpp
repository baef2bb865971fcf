/*
 * Builds a security policy as JSON and writes it to a path for a test to load. One rule allows
 * every operation to all users, the caller's rights follow as a rule each, and signatures are
 * added on request.
 */
#include "PolicyFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace testsupport {

bool WritePolicy(const QString& path, const QList<QPair<unsigned, QString>>& rights,
                 const QList<unsigned>& signedOperations) {
    QJsonArray rules;
    rules.append(QJsonObject{{"users", QJsonArray{"*"}}, {"operations", QJsonArray{"*"}}, {"right", "allowed"}});
    // Each pair gets its own rule in the caller's order, after the catch-all; a repeated operation
    // gives repeated rules.
    for (const auto& [op, right] : rights)
        rules.append(QJsonObject{{"users", QJsonArray{"*"}}, {"operations", QJsonArray{int(op)}}, {"right", right}});
    QJsonObject policy{{"format", "merovan-security-policy"}, {"version", 1}, {"authorization", true},
                       {"default", "forbidden"}, {"rules", rules}};
    // Without signed operations the "signatures" key is absent, not an empty list.
    if (!signedOperations.isEmpty()) {
        QJsonArray ops;
        for (unsigned op : signedOperations)
            ops.append(int(op));
        policy.insert("signatures", QJsonArray{QJsonObject{{"operations", ops}, {"signers", 1}}});
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (f.write(QJsonDocument(policy).toJson()) <= 0)
        return false;
    // Closing flushes the text before the permissions change.
    f.close();
    // As an administrator installs it: nobody else may write it.
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
}

} // namespace testsupport
