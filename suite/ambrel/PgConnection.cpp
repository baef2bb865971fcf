/*
 * Connection strings pass through CheckConninfo, which refuses forbidden keywords and fills in
 * defaults, before libpq sees them. Open stores the checked keywords in the Connection, so Reopen
 * can connect again after a loss without the string. Exec and ExecScript hand back a Result that
 * owns libpq's object and frees it; without a connection they return an empty Result, which its
 * accessors accept. CodeFor then turns a failed Result and the connection's state into the
 * library's code. CanonicalConninfo reuses the same check to give one text for one server.
 */
#include "suite/ambrel/PgConnection.h"

#include "suite/ambrel/Ambrel.h"

#include <QLocale>
#include <QProcessEnvironment>
#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace ambrel::pg {
namespace {

// Keywords a connection string must not hold: secrets, or files that would bring in
// settings from elsewhere.
const char* const kRefused[] = {"password", "passfile", "service", "sslpassword"};

// libpq takes a host that starts with '/' as a socket directory and one with '@' as an abstract
// socket; other hosts are reached over TCP. An empty entry has neither prefix and so counts as
// TCP.
bool IsSocketHost(const QByteArray& host)
{
    return host.startsWith('/') || host.startsWith('@');
}

// libpq reads PGHOST, PGUSER, PGOPTIONS, PGSERVICE, ... for whatever a connection
// string leaves open: they are taken out of the environment, once, before the first
// connection (and again should something set one later).
void ClearLibpqEnvironment()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // The names are copied out first, so removing variables does not disturb the loop.
    const QStringList keys = QProcessEnvironment::systemEnvironment().keys();
    for (const QString& key : keys)
        if (key.startsWith(QLatin1String("PG")))
            qunsetenv(key.toLocal8Bit().constData());
}

} // namespace

// Adds to *given without clearing it. Environment and built-in defaults do not enter here:
// PQconninfoParse reports just what the string itself sets.
bool ParseConninfo(const QString& conninfo, std::map<QByteArray, QByteArray>* given, QString* error)
{
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &message);
    if (!options) {
        *error = QStringLiteral("The compliance server's connection string cannot be read: %1")
                     .arg(message ? QString::fromUtf8(message).trimmed() : QStringLiteral("out of memory"));
        PQfreemem(message);
        return false;
    }
    // The array lists the keywords libpq knows, with a null value for those not given. Empty
    // values are dropped too: "dbname=merovan host=" leaves dbname alone, and host counts as left
    // open.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && *o->val)
            (*given)[QByteArray(o->keyword)] = QByteArray(o->val);
    PQconninfoFree(options);
    return true;
}

// *params is replaced on success and untouched on failure. The map sorts the keywords, and
// CanonicalConninfo relies on that order.
bool CheckConninfo(const QString& conninfo, Who who, Params* params, QString* error)
{
    std::map<QByteArray, QByteArray> given;
    if (!ParseConninfo(conninfo, &given, error))
        return false;

    // The message names the keyword but not its value, so a secret in the string is not repeated
    // to the user here.
    for (const char* key : kRefused)
        if (given.count(key)) {
            *error = QStringLiteral("The compliance server's connection string names \"%1\": it must name no "
                                    "secret and no file of settings (authentication by peer, the user's own "
                                    "~/.pgpass or Kerberos).")
                         .arg(QLatin1String(key));
            return false;
        }
    if (who == Who::Analyst && given.count("user")) {
        *error = QStringLiteral("The compliance server's connection string names a user: every analyst connects "
                                "as his own account.");
        return false;
    }
    // TCP unless every host is a socket folder (no host: libpq's socket folder).
    bool tcp = given.count("hostaddr") > 0;
    // One network host in the list is enough: "/run/postgresql,db1" gives false for the first
    // entry and true for the second, so the whole string falls under the TCP rule.
    if (given.count("host"))
        for (const QByteArray& h : given["host"].split(','))
            tcp = tcp || !IsSocketHost(h.trimmed());
    if (tcp) {
        // libpq's own default would accept an unencrypted connection, so a missing mode is filled
        // in. A weaker mode that was written out, even verify-ca, is refused rather than raised
        // silently. Strings with socket hosts alone keep whatever mode they give.
        const auto mode = given.find("sslmode");
        if (mode == given.end())
            given["sslmode"] = "verify-full";
        else if (mode->second != "verify-full") {
            *error = QStringLiteral("The compliance server is reached over TCP with sslmode=%1: it must be "
                                    "sslmode=verify-full (the server's certificate checked against its name).")
                         .arg(QString::fromUtf8(mode->second));
            return false;
        }
    }
    // Set even when the string names another encoding: parameters are sent as UTF-8 and results
    // and messages are decoded as UTF-8. The two defaults after it only fill gaps.
    given["client_encoding"] = "UTF8";
    if (!given.count("application_name"))
        given["application_name"] = "Merovan";
    // In seconds; without it libpq may wait indefinitely for a host that does not answer.
    if (!given.count("connect_timeout"))
        given["connect_timeout"] = "10";
    params->assign(given.begin(), given.end());
    return true;
}

// ---------------------------------------------------------------------------
// Result

Result::Result(pg_result* result) : m_result(result) {}

Result::~Result()
{
    PQclear(m_result);
}

// The source is left null, so its destructor does not free the same result a second time.
Result::Result(Result&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}

Result& Result::operator=(Result&& other) noexcept
{
    // Without this test a self-assignment would free the result and then keep the pointer to it.
    if (this != &other) {
        PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

bool Result::Ok() const
{
    // PQresultStatus accepts null and reports an error for it, so it may run before the null test.
    const ExecStatusType s = PQresultStatus(m_result);
    return m_result && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
}

int Result::Rows() const
{
    return m_result ? PQntuples(m_result) : 0;
}

int Result::Columns() const
{
    return m_result ? PQnfields(m_result) : 0;
}

// A missing result reports its cells as NULL, which lets Bytes, and the readers built on it,
// return before they touch libpq.
bool Result::IsNull(int row, int column) const
{
    return !m_result || PQgetisnull(m_result, row, column);
}

QByteArray Result::Bytes(int row, int column) const
{
    if (IsNull(row, column))
        return QByteArray();
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

QString Result::Text(int row, int column) const
{
    return QString::fromUtf8(Bytes(row, column));
}

// NULL and text that is no number both give 0, and so does a boolean, which the server sends as
// "t" or "f": callers compare Text with "t" for those.
qint64 Result::Int(int row, int column) const
{
    return Bytes(row, column).toLongLong();
}

double Result::Real(int row, int column) const
{
    const QByteArray b = Bytes(row, column);
    if (b == "NaN")
        return std::nan("");
    if (b == "Infinity")
        return HUGE_VAL;
    if (b == "-Infinity")
        return -HUGE_VAL;
    return b.toDouble();
}

QString Result::State() const
{
    const char* s = m_result ? PQresultErrorField(m_result, PG_DIAG_SQLSTATE) : nullptr;
    return s ? QString::fromLatin1(s) : QString();
}

// Errors that libpq raises itself carry no primary field, so its whole text is used instead.
QString Result::Message() const
{
    if (!m_result)
        return QStringLiteral("no result from the compliance server");
    const char* primary = PQresultErrorField(m_result, PG_DIAG_MESSAGE_PRIMARY);
    if (!primary)
        return QString::fromUtf8(PQresultErrorMessage(m_result)).trimmed();
    QString text = QString::fromUtf8(primary);
    if (const char* detail = PQresultErrorField(m_result, PG_DIAG_MESSAGE_DETAIL))
        text += QStringLiteral(" (") + QString::fromUtf8(detail) + QLatin1Char(')');
    return text;
}

QString Result::Context() const
{
    const char* context = m_result ? PQresultErrorField(m_result, PG_DIAG_CONTEXT) : nullptr;
    return context ? QString::fromUtf8(context) : QString();
}

// Negative zero equals 0.0 and is therefore sent as "0", not "-0".
Param PReal(double d)
{
    // The shortest text that reads back as the same number.
    return Param{QByteArray::number(d == 0.0 ? 0.0 : d, 'g', QLocale::FloatingPointShortest), false};
}

Param PText(const QString& s)
{
    // Text parameters go to libpq as C strings, so everything after a NUL would be lost. The
    // replacement keeps the length: "a", NUL, "b" stays three characters.
    if (!s.contains(QChar(0)))
        return P(s);
    QString copy = s;
    copy.replace(QChar(0), QChar(0xFFFD));
    return P(copy);
}

// ---------------------------------------------------------------------------
// Connection

Connection::~Connection()
{
    Close();
}

void Connection::Close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

bool Connection::Open(const QString& conninfo, Who who, QString* error)
{
    Close();
    // Cleared before the check, so a refused string leaves nothing behind and a later Reopen
    // cannot return to the previous server.
    m_params.clear();
    if (!CheckConninfo(conninfo, who, &m_params, error))
        return false;
    return Reopen(error);
}

bool Connection::Reopen(QString* error)
{
    Close();
    if (m_params.empty()) {
        *error = QStringLiteral("No compliance server is named.");
        return false;
    }
    ClearLibpqEnvironment();
    // The arrays point into m_params, which must stay unchanged during the call; libpq finds their
    // end by the null entry.
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : m_params) {
        keys.push_back(k.constData());
        values.push_back(v.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The 0 makes libpq take dbname as a plain name. Expanded, a dbname such as "host=x" would
    // bring in keywords that CheckConninfo did not see.
    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    // The server's notices (a role granted that was granted before) are nobody's business
    // on standard error.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        *error = QStringLiteral("The compliance server cannot be reached: %1").arg(ErrorText());
        // After the message has been read, since closing frees libpq's copy of it.
        Close();
        return false;
    }
    return true;
}

bool Connection::IsOpen() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

bool Connection::IsBroken() const
{
    // PQstatus sends nothing: it tells what libpq last noticed, so a server lost while idle shows
    // up after the next statement. A connection not opened counts as broken too.
    return !m_conn || PQstatus(m_conn) != CONNECTION_OK;
}

Result Connection::Exec(const QString& sql, const std::vector<Param>& params)
{
    if (!m_conn)
        return Result();
    std::vector<const char*> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    for (const Param& p : params) {
        values.push_back(p.null ? nullptr : p.text.constData());
        lengths.push_back(static_cast<int>(p.text.size()));
    }
    const QByteArray text = sql.toUtf8();
    // Values travel apart from the SQL as $1, $2, ... in text form, with their types inferred by
    // the server. This call takes a single statement; several need ExecScript.
    return Result(PQexecParams(m_conn, text.constData(), static_cast<int>(params.size()), nullptr, values.data(),
                               lengths.data(), nullptr, 0));
}

Result Connection::ExecScript(const QString& sql)
{
    if (!m_conn)
        return Result();
    // Execution stops at the first error, and the result is that of the failed or last statement.
    // After an explicit BEGIN, a failure leaves the transaction open until the caller sends
    // ROLLBACK.
    return Result(PQexec(m_conn, sql.toUtf8().constData()));
}

QString Connection::ErrorText() const
{
    if (!m_conn)
        return QStringLiteral("not connected");
    return QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
}

QString Connection::Where() const
{
    QString db, host;
    for (const auto& [k, v] : m_params) {
        if (k == "dbname")
            db = QString::fromUtf8(v);
        else if (k == "host")
            host = QString::fromUtf8(v);
    }
    // Once connected, libpq's answer replaces the string's: it has the default database name
    // filled in and, from a list of hosts, the one in use.
    if (m_conn) {
        db = QString::fromUtf8(PQdb(m_conn));
        host = QString::fromUtf8(PQhost(m_conn));
    }
    return QStringLiteral("database %1 on %2").arg(db.isEmpty() ? QStringLiteral("(default)") : db,
                                                    host.isEmpty() ? QStringLiteral("the local server") : host);
}

QString Connection::Identifier(const QString& name) const
{
    const QByteArray n = name.toUtf8();
    if (!m_conn)
        return QString();
    // Quoting depends on the connection's encoding, hence the need for an open one. An empty
    // return means that the name could not be quoted.
    char* q = PQescapeIdentifier(m_conn, n.constData(), static_cast<size_t>(n.size()));
    const QString out = q ? QString::fromUtf8(q) : QString();
    PQfreemem(q);
    return out;
}

// For failed statements only: a successful result has no SQLSTATE either and would be taken for a
// lost connection. For example 40P01 (deadlock) gives AMBREL_E_CONNECTION_DOWN, 42501 gives
// AMBREL_E_REFUSED and 23505 (duplicate key) gives AMBREL_E_DATABASE.
long CodeFor(const Result& result, const Connection& connection)
{
    if (connection.IsBroken())
        return AMBREL_E_CONNECTION_DOWN;
    const QString s = result.State();
    if (s.isEmpty())
        return AMBREL_E_CONNECTION_DOWN;   // the statement did not reach the server
    // Connection exceptions, the server shutting down or starting, too many
    // connections, a serialization failure or deadlock, a lock or statement timeout.
    if (s.startsWith(QLatin1String("08")) || s.startsWith(QLatin1String("57P")) || s.startsWith(QLatin1String("53")) ||
        s == QLatin1String("40001") || s == QLatin1String("40P01") || s == QLatin1String("55P03") ||
        s == QLatin1String("57014"))
        return AMBREL_E_CONNECTION_DOWN;
    // Privileges, authorization, and the server's own refusals of a record.
    if (s == QLatin1String("42501") || s.startsWith(QLatin1String("28")) || s == QLatin1String("P0001"))
        return AMBREL_E_REFUSED;
    return AMBREL_E_DATABASE;
}

QString CanonicalConninfo(const QString& conninfo)
{
    Params params;
    QString error;
    // Checked as an administrator's string, so that one naming a user passes; the user then stays
    // in the text. A string that fails the check is returned as given, trimmed.
    if (!CheckConninfo(conninfo, Who::Administrator, &params, &error))
        return conninfo.trimmed();
    QStringList parts;
    for (const auto& [k, v] : params) {
        // These do not tell servers apart. "host=/run/pg dbname=merovan connect_timeout=5" becomes
        // "dbname=merovan host=/run/pg". A further default added in CheckConninfo would have to be
        // skipped here too, or the same server would get a different text.
        if (k == "application_name" || k == "connect_timeout" || k == "client_encoding")
            continue;
        parts << QStringLiteral("%1=%2").arg(QString::fromUtf8(k), QString::fromUtf8(v));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace ambrel::pg
