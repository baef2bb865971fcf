/*
 * Turns a JSON rights policy into answers about what a user may do and which operations need
 * signatures, with the password hashing, account lookups and file protection checks that support
 * it. Policy bytes come from ReadProtectedFile through Load, or from the compliance server through
 * LoadFromServer, and both hand them to Parse. Parse fills the public fields that RightFor,
 * SignatureFor, FullNameOf and GroupsOf then read, so a load has to come first. Until then the
 * field defaults answer, and RightFor gives Greyed for every operation. RightFor takes the groups
 * as an argument, which GroupsOf can supply.
 */
#include "suite/sekvar/SecurityPolicy.h"

#include "platform/System.h"
#include "suite/ambrel/ServerAdmin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <crypt.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sekvar {
namespace {

// PolicyJson writes this format name and the version below, and Parse demands both, so a change to
// either makes existing policies fail to load.
const QString kFormat = QStringLiteral("merovan-security-policy");
constexpr int kVersion = 1;
// 4194304 bytes. A file of exactly this size is still read, one byte more is refused.
constexpr qint64 kMaxPolicyBytes = 4 * 1024 * 1024;

// "greyed" and "forbidden" give the same value, so later code cannot tell them apart. The match is
// case-sensitive: "Allowed" gives nullopt, as does the empty string that toString() returns for a
// missing or non-string value.
std::optional<Right> ParseRight(const QString& s)
{
    if (s == QLatin1String("allowed"))
        return Right::Allowed;
    if (s == QLatin1String("greyed") || s == QLatin1String("forbidden"))
        return Right::Greyed;
    if (s == QLatin1String("hidden"))
        return Right::Hidden;
    return std::nullopt;
}

// Orders the rights by how restrictive they are, for the tie-break in RightFor. The final return
// ranks a value outside the enum with Hidden, the strictest.
int Severity(Right r)
{
    switch (r) {
    case Right::Allowed: return 0;
    case Right::Greyed: return 1;
    case Right::Hidden: return 2;
    }
    return 2;
}

// An absent key is accepted and leaves the list empty, but an explicit null is not a list and is
// refused. Names are appended as they stand, without trimming or removing duplicates. The where
// text opens the error message.
bool ParseNames(const QJsonValue& v, const QString& where, QStringList* out, QString* error)
{
    if (v.isUndefined())
        return true;
    if (!v.isArray()) {
        *error = where + QStringLiteral(" must be a list of names");
        return false;
    }
    for (const QJsonValue& n : v.toArray()) {
        if (!n.isString() || n.toString().isEmpty()) {
            *error = where + QStringLiteral(" must hold non-empty names");
            return false;
        }
        out->append(n.toString());
    }
    return true;
}

// Unlike ParseNames, this refuses an absent or empty list, so a rule has to say what it covers.
// "*" sets the flag and the loop goes on, so ["*", 57603] yields both the flag and the id.
// RightFor and SignatureFor then treat 57603 as named and other operations as covered by the
// wildcard.
bool ParseOperations(const QJsonValue& v, const QString& where, std::vector<unsigned>* ops, bool* all,
                     QString* error)
{
    if (!v.isArray() || v.toArray().isEmpty()) {
        *error = where + QStringLiteral(" must be a non-empty list of operation ids or \"*\"");
        return false;
    }
    for (const QJsonValue& o : v.toArray()) {
        if (o.isString() && o.toString() == QLatin1String("*")) {
            *all = true;
            continue;
        }
        const double d = o.toDouble(-1.0);
        // The range tests come before the cast to qint64, because converting a double that does
        // not fit is undefined. The cast back then catches fractions: 57603.5 becomes 57603, which
        // differs, so the id is refused. Strings and booleans fail isDouble().
        if (!o.isDouble() || d < 0 || d > 4294967295.0 || d != static_cast<double>(static_cast<qint64>(d))) {
            *error = where + QStringLiteral(" holds an operation id that is not a whole number from 0 to 4294967295");
            return false;
        }
        ops->push_back(static_cast<unsigned>(static_cast<qint64>(d)));
    }
    return true;
}

// Passing false for all asks whether the operation is listed by its own id, leaving a wildcard out
// of account. That is how the callers tell a specific entry from a general one.
bool Names(const std::vector<unsigned>& ops, bool all, unsigned op)
{
    if (all)
        return true;
    for (unsigned o : ops)
        if (o == op)
            return true;
    return false;
}

} // namespace

bool SecurityPolicy::Load(const QString& path, const QString& administrator, QString* error)
{
    // Parse writes its reason through the pointer without a null check, so a caller that passes
    // null gets this throwaway string instead.
    QString dummy;
    if (!error)
        error = &dummy;
    QByteArray data;
    QString why;
    if (!ReadProtectedFile(path, administrator, kMaxPolicyBytes, &data, &why)) {
        *error = NotProtectedText(path, why);
        return false;
    }
    // Parse leaves only the bare reason in error. It is read as an argument to arg() before the
    // assignment replaces it with the full message.
    if (!Parse(data, error)) {
        *error = QStringLiteral("The rights policy %1 is not valid: %2.\n"
                                "Every operation that needs a right is refused.\n"
                                "Contact your System Administrator for assistance.")
                     .arg(QDir::toNativeSeparators(path), *error);
        return false;
    }
    return true;
}

QString NotProtectedText(const QString& path, const QString& why)
{
    // Both values go into one arg() call, which substitutes them in a single pass. With chained
    // calls, a "%2" inside the path would be taken for a placeholder.
    return QStringLiteral("The rights policy %1 is not protected: %2.\n"
                          "Every operation that needs a right is refused.\n"
                          "Contact your System Administrator for assistance.")
        .arg(QDir::toNativeSeparators(path), why);
}

// Starts by resetting the whole object, so nothing from an earlier load survives in a reused
// policy. It stops at the first problem and writes a short reason to error, which must not be
// null. Keys that are not looked up are passed over without complaint.
bool SecurityPolicy::Parse(const QByteArray& json, QString* error)
{
    *this = SecurityPolicy();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1 at offset %2").arg(pe.errorString()).arg(pe.offset);
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("the file does not hold an object");
        return false;
    }
    const QJsonObject o = doc.object();
    if (o.value(QLatin1String("format")).toString() != kFormat) {
        *error = QStringLiteral("\"format\" is not \"%1\"").arg(kFormat);
        return false;
    }
    // The fallback of -1 makes a missing version, a string or a fraction such as 1.5 fail the same
    // comparison as a wrong number.
    if (o.value(QLatin1String("version")).toInt(-1) != kVersion) {
        *error = QStringLiteral("\"version\" is not %1").arg(kVersion);
        return false;
    }
    const QJsonValue auth = o.value(QLatin1String("authorization"));
    if (!auth.isUndefined() && !auth.isBool()) {
        *error = QStringLiteral("\"authorization\" must be true or false");
        return false;
    }
    // By now the value is either a boolean or absent, so the argument only serves the absent case
    // and turns authorization on. The flag is just stored: RightFor does not consult it.
    authorization = auth.toBool(true);

    const QJsonValue def = o.value(QLatin1String("default"));
    // When the key is absent, the Greyed set by the field initializer stays, which is also what
    // "forbidden" gives.
    if (!def.isUndefined()) {
        const auto r = ParseRight(def.toString());
        if (!r) {
            *error = QStringLiteral("\"default\" must be \"allowed\", \"forbidden\", \"greyed\" or \"hidden\"");
            return false;
        }
        defaultRight = *r;
    }

    const QJsonValue us = o.value(QLatin1String("users"));
    if (!us.isUndefined()) {
        if (!us.isObject()) {
            *error = QStringLiteral("\"users\" must be an object");
            return false;
        }
        const QJsonObject uo = us.toObject();
        for (auto it = uo.begin(); it != uo.end(); ++it) {
            if (!it.value().isObject()) {
                *error = QStringLiteral("user \"%1\" must be an object").arg(it.key());
                return false;
            }
            const QJsonObject u = it.value().toObject();
            PolicyUser pu;
            // A missing fullName, or one that is not a string, becomes an empty name and is not an
            // error, whereas a malformed groups list fails the whole policy.
            pu.fullName = u.value(QLatin1String("fullName")).toString();
            if (!ParseNames(u.value(QLatin1String("groups")), QStringLiteral("the groups of user \"%1\"").arg(it.key()),
                            &pu.groups, error))
                return false;
            users.insert(it.key(), pu);
        }
    }

    const QJsonValue rs = o.value(QLatin1String("rules"));
    if (!rs.isUndefined() && !rs.isArray()) {
        *error = QStringLiteral("\"rules\" must be a list");
        return false;
    }
    // Counted from 1 for the messages, so the first entry of the list is reported as "rule 1".
    int index = 0;
    for (const QJsonValue& rv : rs.toArray()) {
        ++index;
        const QString where = QStringLiteral("rule %1").arg(index);
        if (!rv.isObject()) {
            *error = where + QStringLiteral(" must be an object");
            return false;
        }
        const QJsonObject ro = rv.toObject();
        Rule rule;
        if (!ParseNames(ro.value(QLatin1String("users")), where + QStringLiteral(" \"users\""), &rule.users, error) ||
            !ParseNames(ro.value(QLatin1String("groups")), where + QStringLiteral(" \"groups\""), &rule.groups, error))
            return false;
        // Such a rule could match nobody in RightFor, so it is reported instead of being kept
        // without effect. A rule meant for everyone has to say "*".
        if (rule.users.isEmpty() && rule.groups.isEmpty()) {
            *error = where + QStringLiteral(" names no user and no group");
            return false;
        }
        if (!ParseOperations(ro.value(QLatin1String("operations")), where + QStringLiteral(" \"operations\""),
                             &rule.operations, &rule.allOperations, error))
            return false;
        // The right has no default: if it is missing, toString() gives an empty string, ParseRight
        // returns nullopt and the policy is refused.
        const auto r = ParseRight(ro.value(QLatin1String("right")).toString());
        if (!r) {
            *error = where + QStringLiteral(" \"right\" must be \"allowed\", \"forbidden\", \"greyed\" or \"hidden\"");
            return false;
        }
        rule.right = *r;
        rules.push_back(rule);
    }

    const QJsonValue ss = o.value(QLatin1String("signatures"));
    if (!ss.isUndefined() && !ss.isArray()) {
        *error = QStringLiteral("\"signatures\" must be a list");
        return false;
    }
    index = 0;
    for (const QJsonValue& sv : ss.toArray()) {
        ++index;
        const QString where = QStringLiteral("signature rule %1").arg(index);
        if (!sv.isObject()) {
            *error = where + QStringLiteral(" must be an object");
            return false;
        }
        const QJsonObject so = sv.toObject();
        SignatureRule sr;
        if (!ParseOperations(so.value(QLatin1String("operations")), where + QStringLiteral(" \"operations\""),
                             &sr.operations, &sr.allOperations, error))
            return false;
        const QJsonValue n = so.value(QLatin1String("signers"));
        // Only an absent key gets the default of 1. A string or a fraction such as 2.5 makes toInt
        // return 0, which the range check below refuses. The attempts value further down works the
        // same way with a default of 3.
        sr.signers = n.isUndefined() ? 1 : n.toInt(0);
        if (sr.signers < 1 || sr.signers > 10) {
            *error = where + QStringLiteral(" \"signers\" must be from 1 to 10");
            return false;
        }
        if (!ParseNames(so.value(QLatin1String("meanings")), where + QStringLiteral(" \"meanings\""), &sr.meanings,
                        error))
            return false;
        const QJsonValue a = so.value(QLatin1String("attempts"));
        sr.attempts = a.isUndefined() ? 3 : a.toInt(0);
        if (sr.attempts < 1 || sr.attempts > 10) {
            *error = where + QStringLiteral(" \"attempts\" must be from 1 to 10");
            return false;
        }
        signatures.push_back(sr);
    }

    const QJsonValue pw = o.value(QLatin1String("passwords"));
    if (!pw.isUndefined() && !pw.isObject()) {
        *error = QStringLiteral("\"passwords\" must be an object");
        return false;
    }
    // An absent "passwords" gives an empty object here, so each lookup below finds nothing and
    // takes its fallback: 8 characters and 5 failures.
    const QJsonObject po = pw.toObject();
    const auto number = [&](const char* key, int low, int high, int fallback, int* out) {
        const QJsonValue v = po.value(QLatin1String(key));
        *out = v.isUndefined() ? fallback : v.toInt(0);
        if (*out < low || *out > high || (!v.isUndefined() && v.toDouble() != *out)) {
            *error = QStringLiteral("\"passwords\" \"%1\" must be a whole number from %2 to %3")
                         .arg(QLatin1String(key))
                         .arg(low)
                         .arg(high);
            return false;
        }
        return true;
    };
    if (!number("minimumLength", 1, kMaxPasswordLength, kDefaultMinimumPasswordLength, &minimumPasswordLength) ||
        !number("lockAfterFailures", 1, kMaxLockAfterFailures, kDefaultLockAfterFailures, &lockAfterFailures))
        return false;
    return true;
}

// Scores each matching rule and keeps the highest score, so the order of the rules does not
// matter. The default right is returned only when no rule matches.
Right SecurityPolicy::RightFor(const QString& user, const QStringList& groups, unsigned operation) const
{
    int bestRank = -1;
    Right best = defaultRight;
    for (const Rule& r : rules) {
        if (!Names(r.operations, r.allOperations, operation))
            continue;
        int level = -1; // 2 user, 1 group, 0 everyone
        // The most specific match is tested first, so a rule that names both the user and one of
        // the user's groups counts at user level.
        if (r.users.contains(user))
            level = 2;
        else if (std::any_of(groups.begin(), groups.end(), [&](const QString& g) { return r.groups.contains(g); }))
            level = 1;
        else if (r.users.contains(QLatin1String("*")) || r.groups.contains(QLatin1String("*")))
            level = 0;
        if (level < 0)
            continue;
        const bool namesOperation = Names(r.operations, false, operation);
        // Ranks run from 0 (everyone, every operation) to 5 (this user, this operation). If one
        // rule allows anna "*" and another hides 57603 from her group, the first scores 2 * 2 + 0
        // = 4 and the second 1 * 2 + 1 = 3, so she is allowed.
        const int rank = level * 2 + (namesOperation ? 1 : 0);
        // Ranks of real matches start at 0, so the first match always replaces the default, even a
        // stricter one. Severity is compared only between rules of equal rank.
        if (rank > bestRank || (rank == bestRank && Severity(r.right) > Severity(best))) {
            bestRank = rank;
            best = r.right;
        }
    }
    return best;
}

// Order matters here, unlike in RightFor: the first entry listing the operation is returned at
// once, and failing that the first wildcard entry. Entries are not merged. The result is a copy,
// so it stays valid if the policy is loaded again.
std::optional<SignatureRule> SecurityPolicy::SignatureFor(unsigned operation) const
{
    // An entry naming the operation beats one for every operation.
    const SignatureRule* wildcard = nullptr;
    for (const SignatureRule& s : signatures) {
        if (Names(s.operations, false, operation))
            return s;
        if (s.allOperations && !wildcard)
            wildcard = &s;
    }
    if (wildcard)
        return *wildcard;
    return std::nullopt;
}

// Looks only in the policy's own users. An unknown user gives an empty string, with no fallback to
// OsFullName.
QString SecurityPolicy::FullNameOf(const QString& user) const
{
    return users.value(user).fullName;
}

// The policy's groups come first, then those of the operating system that are not already listed.
// A user without a policy entry still gets the system groups. Each call looks the account up
// again.
QStringList SecurityPolicy::GroupsOf(const QString& user) const
{
    QStringList g = users.value(user).groups;
    for (const QString& os : OsGroups(user))
        if (!g.contains(os))
            g << os;
    return g;
}

namespace {
// Has to stay acceptable to Parse. "passwords" is left out, so a policy built here takes the
// default limits when parsed.
QByteArray PolicyJson(const QJsonArray& rules)
{
    QJsonObject o;
    o.insert(QLatin1String("format"), kFormat);
    o.insert(QLatin1String("version"), kVersion);
    o.insert(QLatin1String("authorization"), true);
    o.insert(QLatin1String("default"), QStringLiteral("forbidden"));
    o.insert(QLatin1String("users"), QJsonObject());
    o.insert(QLatin1String("rules"), rules);
    o.insert(QLatin1String("signatures"), QJsonArray());
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}
} // namespace

// The user must not be empty, because ParseNames refuses an empty name and the resulting policy
// would not load.
QByteArray DefaultPolicyJson(const QString& user)
{
    QJsonObject rule;
    rule.insert(QLatin1String("users"), QJsonArray{user});
    rule.insert(QLatin1String("operations"), QJsonArray{QStringLiteral("*")});
    rule.insert(QLatin1String("right"), QStringLiteral("allowed"));
    return PolicyJson(QJsonArray{rule});
}

QByteArray EmptyPolicyJson()
{
    return PolicyJson(QJsonArray());
}

// Follows the same pattern as Load, but writes through error without substituting a dummy, so the
// pointer must not be null.
bool SecurityPolicy::LoadFromServer(const QString& conninfo, QString* error)
{
    QByteArray data;
    QString why;
    const long rc = AmbrelServerReadPolicy(conninfo, false, &data, &why);
    // A successful call that brings no data still counts as a failure, and this supplies the
    // reason for the message.
    if (rc == 0 && data.isEmpty())
        why = QStringLiteral("it holds none yet");
    if (rc != 0 || data.isEmpty()) {
        *error = QStringLiteral("The rights policy cannot be read from the compliance server: %1.\n"
                                "Every operation that needs a right is refused.\n"
                                "Contact your System Administrator for assistance.")
                     .arg(why);
        return false;
    }
    if (!Parse(data, error)) {
        *error = QStringLiteral("The rights policy of the compliance server is not valid: %1.\n"
                                "Every operation that needs a right is refused.\n"
                                "Contact your System Administrator for assistance.")
                     .arg(*error);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Passwords

namespace {
struct CryptData {
    struct crypt_data data;
};

// Overwrites the bytes before clear(), which by itself would release the buffer with its contents
// in place. data() detaches a shared array, so the argument should be the sole holder of its
// bytes, as the fresh toUtf8() results in both callers are.
void Wipe(QByteArray& b)
{
    if (!b.isEmpty())
        std::memset(b.data(), 0, static_cast<size_t>(b.size()));
    b.clear();
}
} // namespace

// Builds a salt string holding the method, the cost and random bytes, then hashes with it. The
// same password therefore gives a different hash on each call, and a stored hash has to be checked
// with CheckPassword, not by hashing again and comparing.
QString HashPassword(const QString& password, const char* prefix, unsigned long rounds)
{
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // With a null pointer and length 0 for the random bytes, the library obtains them from the
    // system itself.
    if (!crypt_gensalt_rn(prefix, rounds, nullptr, 0, salt, sizeof salt))
        return QString();
    // The crypt_data structure is tens of kilobytes large, so it is kept on the heap and not on
    // the stack.
    auto cd = std::make_unique<CryptData>();
    std::memset(&cd->data, 0, sizeof cd->data);
    QByteArray pw = password.toUtf8();
    const char* out = crypt_r(pw.constData(), salt, &cd->data);
    Wipe(pw);
    QString hash;
    // On failure crypt_r may return a string starting with '*' instead of null. The result points
    // into cd->data, so it has to be copied before the memset below clears it.
    if (out && out[0] != '*')
        hash = QString::fromLatin1(out);
    std::memset(&cd->data, 0, sizeof cd->data);
    return hash;
}

// An empty password is refused outright, and so is a stored value that does not start with '$',
// before any hashing is done.
bool CheckPassword(const QString& password, const QString& hash)
{
    if (hash.isEmpty() || !hash.startsWith(QLatin1Char('$')) || password.isEmpty())
        return false;
    // The stored hash doubles as the setting: its leading part carries the method, cost and salt,
    // so crypt_r repeats the original computation and should return the identical string.
    const QByteArray setting = hash.toLatin1();
    auto cd = std::make_unique<CryptData>();
    std::memset(&cd->data, 0, sizeof cd->data);
    QByteArray pw = password.toUtf8();
    const char* out = crypt_r(pw.constData(), setting.constData(), &cd->data);
    Wipe(pw);
    bool same = false;
    if (out && out[0] != '*') {
        const size_t n = std::strlen(out);
        if (n == static_cast<size_t>(setting.size())) {
            unsigned char diff = 0;
            // Collects the differences of all bytes instead of stopping at the first, so the
            // loop's running time does not show how many leading characters agree.
            for (size_t i = 0; i < n; ++i)
                diff |= static_cast<unsigned char>(out[i] ^ setting[static_cast<qsizetype>(i)]);
            same = diff == 0;
        }
    }
    std::memset(&cd->data, 0, sizeof cd->data);
    return same;
}

QString CredentialLine(const QString& user, const QString& hash)
{
    return user + QLatin1Char(':') + hash;
}

// ---------------------------------------------------------------------------
// Accounts

namespace {

// sysconf returns -1 when the system states no limit, and 16384 bytes are used then.
size_t LookupBufferSize(int nName)
{
    const long size = ::sysconf(nName);
    return static_cast<size_t>(size > 0 ? size : 16384);
}

// An account's entry in the password database, looked up by name or by user id, with
// the buffer its strings live in; null when there is no such account.
class PasswdEntry {
public:
    // A missing account is not an error to getpwnam_r: it returns 0 and sets the result to null.
    // Real errors are folded into the same null, so users of the class have a single test to make.
    explicit PasswdEntry(const QByteArray& name) : m_buf(LookupBufferSize(_SC_GETPW_R_SIZE_MAX))
    {
        if (::getpwnam_r(name.constData(), &m_pw, m_buf.data(), m_buf.size(), &m_res) != 0)
            m_res = nullptr;
    }
    explicit PasswdEntry(uid_t uid) : m_buf(LookupBufferSize(_SC_GETPW_R_SIZE_MAX))
    {
        if (::getpwuid_r(uid, &m_pw, m_buf.data(), m_buf.size(), &m_res) != 0)
            m_res = nullptr;
    }
    // m_res points at m_pw, and the strings of m_pw lie in m_buf. A copied object would still
    // point into the one it came from.
    PasswdEntry(const PasswdEntry&) = delete;
    PasswdEntry& operator=(const PasswdEntry&) = delete;

    explicit operator bool() const { return m_res != nullptr; }
    const struct passwd* operator->() const { return m_res; }

private:
    std::vector<char> m_buf;
    struct passwd m_pw {};
    struct passwd* m_res = nullptr;
};

} // namespace

QString CurrentOsUser()
{
    return platform::UserName();
}

QString OsFullName(const QString& user)
{
    if (user.isEmpty())
        return QString();
    const PasswdEntry entry(user.toLocal8Bit());
    if (!entry || !entry->pw_gecos)
        return QString();
    const QString gecos = QString::fromLocal8Bit(entry->pw_gecos);
    // The GECOS field may hold further details after commas, of which only the first part is the
    // name: "Anna Berg,Room 4" gives "Anna Berg".
    return gecos.section(QLatin1Char(','), 0, 0).trimmed();
}

bool IsOsAccount(const QString& user)
{
    if (user.isEmpty())
        return false;
    return bool(PasswdEntry(user.toLocal8Bit()));
}

// Returns names, not ids, so they can be compared with the group names in the rules. An empty or
// unknown user gives an empty list.
QStringList OsGroups(const QString& user)
{
    QStringList out;
    if (user.isEmpty())
        return out;
    const QByteArray name = user.toLocal8Bit();
    const PasswdEntry entry(name);
    if (!entry)
        return out;
    int n = 64;
    std::vector<gid_t> gids(static_cast<size_t>(n));
    // If the 64 slots are too few, the call returns -1 and sets n to the number needed, say 80.
    // The vector is enlarged and the call repeated once; a second failure gives an empty list.
    if (::getgrouplist(name.constData(), entry->pw_gid, gids.data(), &n) < 0) {
        gids.resize(static_cast<size_t>(n));
        if (::getgrouplist(name.constData(), entry->pw_gid, gids.data(), &n) < 0)
            return out;
    }
    // After success n is the real number of groups, so this drops the unused slots, whose zeros
    // would otherwise be looked up as group id 0.
    gids.resize(static_cast<size_t>(n));
    // One buffer serves all the lookups, because each name is copied into a QString before the
    // next call overwrites it. Ids without a group entry are skipped.
    std::vector<char> gbuf(LookupBufferSize(_SC_GETGR_R_SIZE_MAX));
    for (gid_t g : gids) {
        struct group gr;
        struct group* gres = nullptr;
        if (::getgrgid_r(g, &gr, gbuf.data(), gbuf.size(), &gres) == 0 && gres && gres->gr_name)
            out << QString::fromLocal8Bit(gres->gr_name);
    }
    return out;
}

namespace {

QString AccountOf(uid_t uid)
{
    const PasswdEntry entry(uid);
    if (entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    // A file can belong to an id with no account, for instance after the account was removed. The
    // message then reads like "user 1005".
    return QStringLiteral("user %1").arg(uid);
}

// root, and the administrator account when it exists.
bool TrustedOwner(uid_t owner, const QString& administrator)
{
    if (owner == 0)
        return true;
    if (administrator.isEmpty())
        return false;
    // Owners are compared by user id, so a name that has no account matches nobody.
    const PasswdEntry entry(administrator.toLocal8Bit());
    return entry && entry->pw_uid == owner;
}

// Why a file or folder with this status is not protected; empty when it is.
QString Unprotected(const struct stat& st, const QString& administrator, bool folder)
{
    if (!TrustedOwner(st.st_uid, administrator))
        return (folder ? QStringLiteral("its folder is owned by %1") : QStringLiteral("it is owned by %1"))
            .arg(AccountOf(st.st_uid));
    // A folder that others may write is safe only with the sticky bit: then nobody but
    // the owner replaces or removes the owner's files in it.
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // For a file, mode 0644 passes and 0664 does not. For a folder, 0755 and 1777 pass while 0775
    // does not. The sticky bit makes no difference for a file.
    if (othersWrite && !(folder && (st.st_mode & S_ISVTX)))
        return folder ? QStringLiteral("other users may change its folder")
                      : QStringLiteral("other users may change it");
    return QString();
}

} // namespace

namespace {

// What is wrong with the protection of a file and of its folder (empty: nothing).
QString ProtectionProblem(const QByteArray& p, const struct stat& st, const QString& administrator)
{
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a plain file");
    QString problem = Unprotected(st, administrator, false);
    if (!problem.isEmpty())
        return problem;
    // The folder that holds the file (after links): whoever may write it may put
    // another file in its place.
    char* real = ::realpath(p.constData(), nullptr);
    // The folder is taken from the resolved path, so for a link it is the folder of the target and
    // not the one holding the link. If the path cannot be resolved, dir stays empty and the check
    // fails.
    const QString dir = real ? QFileInfo(QFile::decodeName(real)).absolutePath() : QString();
    std::free(real);
    struct stat ds;
    if (dir.isEmpty() || ::stat(QFile::encodeName(dir).constData(), &ds) != 0)
        return QStringLiteral("its folder cannot be examined");
    return Unprotected(ds, administrator, true);
}

} // namespace

// Uses stat, which needs no read permission on the file itself. It follows links, so owner and
// mode are those of the target. On success why is left empty.
bool CheckProtectedFile(const QString& path, const QString& administrator, QString* why)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st;
    if (::stat(p.constData(), &st) != 0) {
        *why = errno == ENOENT ? QStringLiteral("it does not exist")
                               : QStringLiteral("it cannot be examined (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    *why = ProtectionProblem(p, st, administrator);
    return why->isEmpty();
}

bool ReadProtectedFile(const QString& path, const QString& administrator, qint64 maxBytes, QByteArray* data,
                       QString* why)
{
    data->clear();
    const QByteArray p = QFile::encodeName(path);
    // Opened before it is examined, so that fstat below describes the very file the bytes come
    // from, even if the path is made to point elsewhere in between. The folder is still looked up
    // by path.
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = errno == ENOENT ? QStringLiteral("it does not exist")
                               : QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st;
    QString problem = ::fstat(fd, &st) != 0 ? QStringLiteral("it is not a plain file") : ProtectionProblem(p, st, administrator);
    if (problem.isEmpty() && st.st_size > maxBytes)
        problem = QStringLiteral("it is too large");
    if (problem.isEmpty()) {
        QFile f;
        // DontCloseHandle leaves the descriptor with this function, so the close below is the only
        // one, whether or not a QFile was opened on it.
        if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            problem = QStringLiteral("it cannot be read");
        else
            *data = f.read(maxBytes + 1);
        // The size from fstat may be out of date if the file grows meanwhile. Reading up to
        // maxBytes + 1 bytes reveals that: with a limit of 100, getting 101 bytes means the file
        // is too large.
        if (data->size() > maxBytes)
            problem = QStringLiteral("it is too large");
    }
    ::close(fd);
    *why = problem;
    // Drops what was already read, so a caller does not receive part of a file together with a
    // failure.
    if (!problem.isEmpty())
        data->clear();
    return problem.isEmpty();
}

} // namespace sekvar
