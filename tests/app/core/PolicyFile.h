#pragma once
// A security policy for tests: every operation allowed to everyone, except those given
// with another right ("forbidden", "greyed" or "hidden").

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>

inline QString WriteTestPolicy(const QString& dir, const QMap<unsigned, QString>& rights = {}) {
    QJsonArray rules;
    rules.append(QJsonObject{{"users", QJsonArray{"*"}}, {"operations", QJsonArray{"*"}}, {"right", "allowed"}});
    for (auto it = rights.cbegin(); it != rights.cend(); ++it)
        rules.append(QJsonObject{{"users", QJsonArray{"*"}}, {"operations", QJsonArray{int(it.key())}},
                                 {"right", it.value()}});
    const QJsonObject policy{{"format", "merovan-security-policy"}, {"version", 1}, {"authorization", true},
                             {"default", "forbidden"}, {"users", QJsonObject()}, {"rules", rules},
                             {"signatures", QJsonArray()}};
    static int n = 0;
    const QString path = dir + QStringLiteral("/policy%1.json").arg(++n);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QJsonDocument(policy).toJson());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return path;
}
