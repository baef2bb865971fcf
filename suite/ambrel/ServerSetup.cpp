// What the administrator's set-up of the compliance server needs besides its schema: the
// database itself, and the connection string the workstations are given.
#include "suite/ambrel/ServerAdmin.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/PgConnection.h"

#include <map>

using ambrel::pg::Connection;
using ambrel::pg::P;
using ambrel::pg::Result;
using ambrel::pg::Who;

namespace {

// Builds a connection string of key='value' pairs in the map's key order. Each value is quoted,
// even an empty one, so spaces in it do not split it; keys are written as they are.
QString Join(const std::map<QByteArray, QByteArray>& params)
{
    QStringList parts;
    for (const auto& [k, v] : params) {
        QString value = QString::fromUtf8(v);
        // Backslashes go first: the other way round, the backslash put before a quote would be
        // doubled and the quote would end the value. a'b\c becomes a\'b\\c.
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        // Both places are filled in one call, so a %1 inside a value is not taken for a place.
        parts << QStringLiteral("%1='%2'").arg(QString::fromUtf8(k), value);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString AmbrelWorkstationConninfo(const QString& strConninfo, const QString& strDatabase, QString* pError)
{
    std::map<QByteArray, QByteArray> params;
    if (!ambrel::pg::ParseConninfo(strConninfo, &params, pError))
        return QString();
    // The workstations' string names no user, so it is not tied to the account it was made with.
    params.erase("user");
    if (!strDatabase.isEmpty())
        params["dbname"] = strDatabase.toUtf8();
    return Join(params);
}

long AmbrelServerCreateDatabase(const QString& strConninfo, bool* pMade, QString* pError)
{
    *pMade = false;
    std::map<QByteArray, QByteArray> params;
    if (!ambrel::pg::ParseConninfo(strConninfo, &params, pError))
        return AMBREL_E_INVALID_ARGUMENT;
    // The wanted name must be read before the next line replaces it.
    const QByteArray name = params.count("dbname") ? params["dbname"] : QByteArray("merovan");
    // The wanted database may not exist yet, so the connection goes to the server's standard
    // maintenance database.
    params["dbname"] = "postgres";
    Connection c;
    if (!c.Open(Join(params), Who::Administrator, pError))
        return AMBREL_E_CONNECTION_DOWN;
    Result r = c.Exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"), {P(name)});
    if (!r.Ok()) {
        *pError = QStringLiteral("Reading the databases on %1 failed: %2").arg(c.Where(), r.Message());
        return ambrel::pg::CodeFor(r, c);
    }
    // A database already there is a success with *pMade left false, so a second run changes
    // nothing.
    if (r.Rows() == 1)
        return AMBREL_S_OK;
    // PostgreSQL takes no bound parameter for a name here, so the name is quoted as an identifier.
    // The statement runs on its own because CREATE DATABASE is refused inside a transaction.
    r = c.Exec(QStringLiteral("CREATE DATABASE %1").arg(c.Identifier(QString::fromUtf8(name))));
    if (!r.Ok()) {
        *pError = QStringLiteral("Making the database %1 failed: %2").arg(QString::fromUtf8(name), r.Message());
        return ambrel::pg::CodeFor(r, c);
    }
    *pMade = true;
    return AMBREL_S_OK;
}
