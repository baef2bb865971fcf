#pragma once
// One connection to the compliance server (PostgreSQL, through libpq), and the results
// of its statements. Internal to the compliance library.
//
// A connection string names where the server is and nothing secret: no password, no
// password file and no service file. Over TCP the server's certificate must be checked
// against its name (sslmode=verify-full, added when the string names no mode);
// authentication is the server's business (peer on a Unix socket, the user's own
// ~/.pgpass, Kerberos). A workstation's string (from the system profile) names no user
// either: each analyst connects as his own OS account. libpq's environment variables
// (PGHOST, PGUSER, PGOPTIONS, ...) are taken out of the process's environment before
// any connection is made, so that no user setting changes where records go.

#include <QByteArray>
#include <QString>

#include <map>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace ambrel::pg {

enum class Who {
    Analyst,         // a workstation: the string names no user
    Administrator,   // the administrator's tool: the string may name the role to act as
};

using Params = std::vector<std::pair<QByteArray, QByteArray>>;

// The keywords and values a connection string gives, or false with the reason.
bool ParseConninfo(const QString& conninfo, std::map<QByteArray, QByteArray>* given, QString* error);
// Checks a connection string; the keywords and values to connect with, or false with
// the reason.
bool CheckConninfo(const QString& conninfo, Who who, Params* params, QString* error);

// A statement's result: rows of text (NULL distinguishable), or the server's error.
class Result {
public:
    Result() = default;
    explicit Result(pg_result* result);
    ~Result();
    Result(Result&& other) noexcept;
    Result& operator=(Result&& other) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    bool Ok() const;
    int Rows() const;
    int Columns() const;
    bool IsNull(int row, int column) const;
    QByteArray Bytes(int row, int column) const;   // the UTF-8 text as stored
    QString Text(int row, int column) const;
    qint64 Int(int row, int column) const;
    double Real(int row, int column) const;
    // The five-character SQLSTATE ("42501"), empty when the statement did not reach the
    // server.
    QString State() const;
    // The server's message (with its detail, when there is one).
    QString Message() const;
    // Where the server raised the error (the function and line), empty when it names none.
    QString Context() const;

private:
    pg_result* m_result = nullptr;
};

// A parameter of a statement: text (UTF-8), or NULL.
struct Param {
    QByteArray text;
    bool null = false;
};
inline Param P(const QString& s) { return Param{s.toUtf8(), false}; }
inline Param P(const QByteArray& b) { return Param{b, false}; }
inline Param P(qint64 i) { return Param{QByteArray::number(i), false}; }
Param PReal(double d);
// Text as the server stores it: UTF-8, which holds no NUL (a NUL becomes U+FFFD).
Param PText(const QString& s);
inline Param PNull() { return Param{QByteArray(), true}; }

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects; false with the reason (the string refused, or libpq's message).
    bool Open(const QString& conninfo, Who who, QString* error);
    // Connects again with the same string after the connection was lost.
    bool Reopen(QString* error);
    void Close();
    bool IsOpen() const;
    // The connection has been lost (the server gone, restarted or unreachable).
    bool IsBroken() const;

    Result Exec(const QString& sql, const std::vector<Param>& params = {});
    // Runs statements without parameters (several, separated by semicolons).
    Result ExecScript(const QString& sql);

    // libpq's text for the last failure on this connection.
    QString ErrorText() const;
    // "database merovan on /var/run/postgresql", for messages.
    QString Where() const;
    // Escapes a role or other name for SQL ("anna" -> "\"anna\"").
    QString Identifier(const QString& name) const;

private:
    pg_conn* m_conn = nullptr;
    Params m_params;
};

// The compliance library's code for a statement that failed: AMBREL_E_CONNECTION_DOWN
// for a lost or unavailable server, a lock or statement timeout, a serialization
// failure (the records are kept and written later); AMBREL_E_REFUSED for a statement
// the server refuses to this role; AMBREL_E_DATABASE otherwise.
long CodeFor(const Result& result, const Connection& connection);

// The connection string with the server's name alone, for the journal's file name and
// messages: the keywords sorted, so that the same server gives the same text.
QString CanonicalConninfo(const QString& conninfo);

} // namespace ambrel::pg
