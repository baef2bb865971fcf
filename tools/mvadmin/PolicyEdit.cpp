/*
 * Edits the JSON text of a rights policy and describes single settings of it in words. Each edit
 * goes from Load through changes to the JSON object to Store; both ends parse the text as a
 * SecurityPolicy, and the caller's bytes are replaced only after the new text has parsed, so a
 * failed edit leaves them as they were. The rights and signature edits first take the operations
 * out of existing rules with Without and then add them where they now belong. The Describe
 * functions ask the parsed policy instead of the JSON.
 */
#include "PolicyEdit.h"

#include "suite/sekvar/SecurityPolicy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace mvadmin {
namespace {

// A rule naming this user alone (no groups).
bool IsOwnRule(const QJsonObject& rule, const QString& user)
{
    // A missing "groups" or "users" key reads as an empty array, so a rule without "groups" can
    // match while one without "users" cannot.
    const QJsonArray users = rule.value(QLatin1String("users")).toArray();
    return users.size() == 1 && users.at(0).toString() == user && rule.value(QLatin1String("groups")).toArray().isEmpty();
}

QJsonArray ToJson(const Operations& ops)
{
    QJsonArray a;
    if (ops.all)
        a.append(QStringLiteral("*"));
    // A JSON number is a double, which holds any 32-bit id exactly.
    for (unsigned id : ops.ids)
        a.append(static_cast<double>(id));
    return a;
}

// The rule's operations without those of ops ("*" leaves only with "*").
QJsonArray Without(const QJsonArray& have, const Operations& ops)
{
    // From [100, 200, "*"], taking out 100 leaves [200, "*"], and taking out "*" leaves nothing. A
    // "*" that stays still covers the id taken out, which is why Revoke checks the outcome
    // afterwards.
    QJsonArray out;
    for (const QJsonValue& v : have) {
        if (v.isString() && v.toString() == QLatin1String("*")) {
            if (!ops.all)
                out.append(v);
            continue;
        }
        const unsigned id = static_cast<unsigned>(v.toDouble());
        bool drop = ops.all;
        for (unsigned o : ops.ids)
            drop = drop || o == id;
        if (!drop)
            out.append(v);
    }
    return out;
}

bool Load(const QByteArray& policy, QJsonObject* root, QString* error)
{
    // Parsed as a policy first, so that text which is not one is refused with a reason instead of
    // turning into an empty object.
    sekvar::SecurityPolicy check;
    if (!check.Parse(policy, error))
        return false;
    *root = QJsonDocument::fromJson(policy).object();
    return true;
}

bool Store(QByteArray& policy, const QJsonObject& root, QString* error)
{
    // The whole text is written anew, indented, so the layout of the original is not kept; keys an
    // edit does not touch are carried over with their values.
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    sekvar::SecurityPolicy check;
    if (!check.Parse(text, error))
        return false;
    policy = text;
    return true;
}

// Removes ops from the user's own rules of the given kind; empty rules go.
QJsonArray Pruned(const QJsonArray& rules, const QString& user, const Operations& ops, bool allowedRules)
{
    // allowedRules chooses which of the user's own rules lose the operations: true means those
    // whose right is "allowed", false means those with any other right. Rules naming groups, other
    // users or several users pass through unchanged, and the order stays, so callers may replace
    // by index.
    QJsonArray out;
    for (const QJsonValue& v : rules) {
        QJsonObject rule = v.toObject();
        const bool allowed = rule.value(QLatin1String("right")).toString() == QLatin1String("allowed");
        if (IsOwnRule(rule, user) && allowed == allowedRules) {
            const QJsonArray left = Without(rule.value(QLatin1String("operations")).toArray(), ops);
            if (left.isEmpty())
                continue;
            rule.insert(QLatin1String("operations"), left);
        }
        out.append(rule);
    }
    return out;
}

} // namespace

bool ParseOperations(const QStringList& args, Operations* ops, QString* error)
{
    *ops = Operations();
    for (const QString& a : args) {
        if (a == QLatin1String("*")) {
            ops->all = true;
            continue;
        }
        bool ok = false;
        // Read as 64 bits so that the range check sees the real number: 4294967296 is refused
        // here, where a cast to 32 bits would have made it 0.
        const qulonglong id = a.toULongLong(&ok);
        if (!ok || id > 0xFFFFFFFFull) {
            *error = QStringLiteral("\"%1\" is not an operation id (a whole number) or \"*\".").arg(a);
            return false;
        }
        ops->ids.push_back(static_cast<unsigned>(id));
    }
    if (!ops->all && ops->ids.empty()) {
        *error = QStringLiteral("Name at least one operation id, or \"*\".");
        return false;
    }
    return true;
}

bool Grant(QByteArray& policy, const QString& user, const Operations& ops, QString* error)
{
    QJsonObject root;
    if (!Load(policy, &root, error))
        return false;
    // The user's own refusing rules are pruned first, then the first "allowed" rule of their own
    // takes the operations in; one is made only if there is none.
    QJsonArray rules = Pruned(root.value(QLatin1String("rules")).toArray(), user, ops, false);
    bool joined = false;
    for (qsizetype i = 0; i < rules.size() && !joined; ++i) {
        QJsonObject rule = rules.at(i).toObject();
        if (!IsOwnRule(rule, user) || rule.value(QLatin1String("right")).toString() != QLatin1String("allowed"))
            continue;
        // Taking the operations out before appending them avoids duplicates: [100] with 100
        // granted again stays [100], with 200 it becomes [100, 200], and with "*" it becomes
        // ["*"].
        QJsonArray have = Without(rule.value(QLatin1String("operations")).toArray(), ops);
        for (const QJsonValue& v : ToJson(ops))
            have.append(v);
        rule.insert(QLatin1String("operations"), have);
        rules.replace(i, rule);
        joined = true;
    }
    if (!joined) {
        QJsonObject rule;
        rule.insert(QLatin1String("users"), QJsonArray{user});
        rule.insert(QLatin1String("operations"), ToJson(ops));
        rule.insert(QLatin1String("right"), QStringLiteral("allowed"));
        rules.append(rule);
    }
    root.insert(QLatin1String("rules"), rules);
    return Store(policy, root, error);
}

bool Revoke(QByteArray& policy, const QString& user, const Operations& ops, QString* error)
{
    QJsonObject root;
    if (!Load(policy, &root, error))
        return false;
    QJsonArray rules = Pruned(root.value(QLatin1String("rules")).toArray(), user, ops, true);
    root.insert(QLatin1String("rules"), rules);
    // The pruned policy is put through the parser in between, so that the question of what is
    // still allowed is answered by the policy's own evaluation, groups included.
    QByteArray text = QJsonDocument(root).toJson();
    sekvar::SecurityPolicy now;
    if (!now.Parse(text, error))
        return false;
    // What another rule still allows is forbidden by a rule of the user's own.
    const QStringList groups = now.GroupsOf(user);
    Operations still;
    // Taking away "*" adds the forbidding rule without asking further. Single ids are tested one
    // by one: if the user's own rule allows "*" and 100 is revoked, "*" stays, 100 still comes out
    // as allowed, and it goes into the "forbidden" rule.
    if (ops.all) {
        still.all = true;
    } else {
        for (unsigned id : ops.ids)
            if (now.RightFor(user, groups, id) == sekvar::Right::Allowed)
                still.ids.push_back(id);
    }
    if (still.all || !still.ids.empty()) {
        QJsonObject rule;
        rule.insert(QLatin1String("users"), QJsonArray{user});
        rule.insert(QLatin1String("operations"), ToJson(still));
        rule.insert(QLatin1String("right"), QStringLiteral("forbidden"));
        rules.append(rule);
        root.insert(QLatin1String("rules"), rules);
    }
    return Store(policy, root, error);
}

bool SetSignatureRule(QByteArray& policy, const Operations& ops, const SignatureRule& rule, QString* error)
{
    QJsonObject root;
    if (!Load(policy, &root, error))
        return false;
    if (rule.signers < 0 || rule.signers > 10) {
        *error = QStringLiteral("The number of signers must be from 0 to 10.");
        return false;
    }
    // Attempts matter only when a signature is asked for; with 0 signers no rule is written and
    // the value is ignored.
    if (rule.signers > 0 && (rule.attempts < 1 || rule.attempts > 10)) {
        *error = QStringLiteral("The number of attempts must be from 1 to 10.");
        return false;
    }
    // A rule that loses some of its operations keeps its other fields: if one rule covers 100 and
    // 200 and a new one is set for 200, the old rule stays for 100 alone. A rule left without
    // operations is dropped.
    QJsonArray kept;
    for (const QJsonValue& v : root.value(QLatin1String("signatures")).toArray()) {
        QJsonObject s = v.toObject();
        const QJsonArray left = Without(s.value(QLatin1String("operations")).toArray(), ops);
        if (left.isEmpty())
            continue;
        s.insert(QLatin1String("operations"), left);
        kept.append(s);
    }
    if (rule.signers > 0) {
        QJsonObject s;
        s.insert(QLatin1String("operations"), ToJson(ops));
        s.insert(QLatin1String("signers"), rule.signers);
        // Without meanings the key is left out altogether, not written as an empty list.
        if (!rule.meanings.isEmpty())
            s.insert(QLatin1String("meanings"), QJsonArray::fromStringList(rule.meanings));
        s.insert(QLatin1String("attempts"), rule.attempts);
        kept.append(s);
    }
    root.insert(QLatin1String("signatures"), kept);
    return Store(policy, root, error);
}

QString DescribeSignature(const QByteArray& policy, unsigned operation)
{
    sekvar::SecurityPolicy p;
    QString error;
    if (!p.Parse(policy, &error))
        return QStringLiteral("unreadable");
    // This is sekvar's parsed rule, not the struct of the same name that SetSignatureRule takes.
    const std::optional<sekvar::SignatureRule> s = p.SignatureFor(operation);
    if (!s)
        return QStringLiteral("no signature");
    QString text = QStringLiteral("%1 signer(s)").arg(s->signers);
    if (!s->meanings.isEmpty())
        text += QStringLiteral(": ") + s->meanings.join(QStringLiteral(", "));
    return text + QStringLiteral("; %1 attempt(s)").arg(s->attempts);
}

bool SetPasswordSettings(QByteArray& policy, int minimumLength, int lockAfterFailures, QString* error)
{
    QJsonObject root;
    if (!Load(policy, &root, error))
        return false;
    // A policy without "passwords" starts from an empty object here. Other keys already in it are
    // kept, because only the values above 0 are inserted.
    QJsonObject passwords = root.value(QLatin1String("passwords")).toObject();
    if (minimumLength > 0)
        passwords.insert(QLatin1String("minimumLength"), minimumLength);
    if (lockAfterFailures > 0)
        passwords.insert(QLatin1String("lockAfterFailures"), lockAfterFailures);
    root.insert(QLatin1String("passwords"), passwords);
    return Store(policy, root, error);
}

QString DescribePasswordSettings(const QByteArray& policy)
{
    sekvar::SecurityPolicy p;
    QString error;
    if (!p.Parse(policy, &error))
        return QStringLiteral("unreadable");
    return QStringLiteral("at least %1 characters, locked after %2 failed checks in a row")
        .arg(p.minimumPasswordLength)
        .arg(p.lockAfterFailures);
}

QString DescribeRight(const QByteArray& policy, const QString& user, unsigned operation)
{
    sekvar::SecurityPolicy p;
    QString error;
    if (!p.Parse(policy, &error))
        return QStringLiteral("unreadable");
    // Greyed is worded "refused" in this text. The switch has no default, so a compiler can warn
    // when Right gains a value that is not handled here.
    switch (p.RightFor(user, p.GroupsOf(user), operation)) {
    case sekvar::Right::Allowed: return QStringLiteral("allowed");
    case sekvar::Right::Greyed: return QStringLiteral("refused");
    case sekvar::Right::Hidden: return QStringLiteral("hidden");
    }
    return QString();
}

} // namespace mvadmin
