/*
 * Sets up, upgrades and administers the compliance database on a PostgreSQL server. Calls that run
 * SQL here open a connection of their own, which closes when they return, so no session state
 * carries over from one to the next. Setup and upgrade first check the role and the database with
 * plain queries and then send one script inside a transaction; the short operations go through
 * Call. Failures come back as a code with the reason in *pError. The count of refused batches and
 * the configured server's string are read without a connection.
 */
#include "suite/ambrel/ServerAdmin.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/Journal.h"
#include "suite/ambrel/PgConnection.h"
#include "suite/ambrel/ServerSchema.h"
#include "suite/ambrel/ServerStore.h"

#include "platform/Profile.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

using ambrel::pg::Connection;
using ambrel::pg::P;
using ambrel::pg::Result;
using ambrel::pg::Who;

namespace {

// Builds texts such as "Reading the role failed on database merovan on /run/postgresql: permission
// denied", then classifies the failure with CodeFor. It needs the connection still open to name
// the database and host actually in use.
long Failed(const Result& r, const Connection& c, const QString& what, QString* error)
{
    *error = QStringLiteral("%1 on %2: %3").arg(what, c.Where(), r.Ok() ? c.ErrorText() : r.Message());
    return ambrel::pg::CodeFor(r, c);
}

// Callers test the return with "if (const long rc = ...)", so success has to be zero.
long Connect(Connection& c, const QString& conninfo, Who who, QString* error)
{
    if (c.Open(conninfo, who, error))
        return AMBREL_S_OK;
    // The code is chosen by the message's wording, so rewording the errors of PgConnection.cpp can
    // change the code that callers receive.
    return error->contains(QLatin1String("connection string")) ? AMBREL_E_INVALID_ARGUMENT : AMBREL_E_CONNECTION_DOWN;
}

} // namespace

// *pStoreId is set on success alone. The checks before the script change nothing on the server, so
// a refusal leaves it as it was.
long AmbrelServerInit(const QString& strConninfo, const QString& strTimeZone, QString* pStoreId, QString* pError)
{
    Connection c;
    if (const long rc = Connect(c, strConninfo, Who::Administrator, pError))
        return rc;
    Result r = c.Exec(QStringLiteral("SELECT rolsuper, current_user FROM pg_roles WHERE rolname = current_user"));
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the role failed"), pError);
    // The server sends a boolean as "t" or "f".
    if (r.Rows() != 1 || r.Text(0, 0) != QLatin1String("t")) {
        *pError = QStringLiteral("Setting up %1 needs a superuser's connection (connected as %2).")
                      .arg(c.Where(), r.Rows() == 1 ? r.Text(0, 1) : QStringLiteral("?"));
        return AMBREL_E_REFUSED;
    }
    // Either schema alone is enough to stop, so a database that holds just one of them is not
    // built over.
    r = c.Exec(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname IN ('merovan', 'merovan_seal')"));
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the schemas failed"), pError);
    if (r.Rows() > 0) {
        *pError = QStringLiteral("%1 holds a compliance database already; it is left as it is.").arg(c.Where());
        return AMBREL_E_EXISTS;
    }
    if (!strTimeZone.isEmpty()) {
        // The comparison is exact: "Europe/Berlin" is found, "europe/berlin" is not. An empty zone
        // skips the check and goes to the script as it is.
        r = c.Exec(QStringLiteral("SELECT 1 FROM pg_timezone_names WHERE name = $1"), {P(strTimeZone)});
        if (!r.Ok())
            return Failed(r, c, QStringLiteral("Reading the time zones failed"), pError);
        if (r.Rows() == 0) {
            *pError = QStringLiteral("The server knows no time zone \"%1\".").arg(strTimeZone);
            return AMBREL_E_INVALID_ARGUMENT;
        }
    }
    // pgcrypto checks the signers' passwords; where the database has it, that copy is used.
    QString crypto = QStringLiteral("merovan_crypto");
    // A database can hold an extension once, so creating pgcrypto again in another schema would
    // fail.
    r = c.Exec(QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                              "WHERE e.extname = 'pgcrypto'"));
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the extensions failed"), pError);
    QString script = QStringLiteral("BEGIN;\n");
    if (r.Rows() == 1) {
        // The schema's name is pasted into the script, where no parameter can stand, so it is
        // quoted: public becomes "\"public\"".
        crypto = c.Identifier(r.Text(0, 0));
    } else {
        // Inside the transaction, so a setup that fails further on leaves neither the schema nor
        // the extension behind.
        script += QStringLiteral("CREATE SCHEMA merovan_crypto;\n"
                                 "REVOKE ALL ON SCHEMA merovan_crypto FROM PUBLIC;\n"
                                 "CREATE EXTENSION pgcrypto WITH SCHEMA merovan_crypto;\n");
    }
    // Made here rather than by the server, so it can be returned without being read back.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    script += ambrel::server::SetupScript(crypto, id, strTimeZone);
    script += QStringLiteral("COMMIT;\n");
    r = c.ExecScript(script);
    if (!r.Ok()) {
        // The code and text are taken before the ROLLBACK, while the connection is still as the
        // failure left it.
        const long code = Failed(r, c, QStringLiteral("Setting up the compliance database failed"), pError);
        (void)c.ExecScript(QStringLiteral("ROLLBACK"));
        return code;
    }
    *pStoreId = id;
    return AMBREL_S_OK;
}

namespace {

// The login role of an OS account, made a member of one of the program's group roles and
// never of the other: the seals tell an analyst's records from an administrator's by it.
long AddMember(const QString& strConninfo, const QString& strAccount, const QString& group, const QString& other,
               const QString& what, QString* pError)
{
    // An OS account's name: what peer authentication hands the server.
    static const QRegularExpression account(QStringLiteral("^[a-z_][a-z0-9_.-]{0,62}$"));
    // One first character and up to 62 more make 63, the longest name PostgreSQL keeps by default;
    // a longer one would be cut and could meet another role. "anna.b" passes, while "Anna" and
    // "9lab" do not.
    if (!account.match(strAccount).hasMatch()) {
        *pError = QStringLiteral("\"%1\" is not an account name (lower-case letters, digits, '_', '.', '-').")
                      .arg(strAccount);
        return AMBREL_E_INVALID_ARGUMENT;
    }
    Connection c;
    if (const long rc = Connect(c, strConninfo, Who::Administrator, pError))
        return rc;
    // pg_has_role also sees membership that comes through other roles. No row means that the role
    // does not exist yet.
    Result r = c.Exec(QStringLiteral("SELECT rolsuper, pg_has_role(oid, $2, 'MEMBER') FROM pg_roles WHERE rolname = $1"),
                      {P(strAccount), P(other)});
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the roles failed"), pError);
    // A role name cannot be a bound parameter. The quotes are needed even for permitted names:
    // unquoted, "anna.b" or "anna-b" would not parse as one name.
    const QString role = c.Identifier(strAccount);
    const bool exists = r.Rows() == 1;
    // Tested before the membership, because PostgreSQL counts a superuser as a member of every
    // role and the other message would mislead.
    if (exists && r.Text(0, 0) == QLatin1String("t")) {
        *pError = QStringLiteral("%1 is a superuser of the server: %2's role is an ordinary one.").arg(strAccount, what);
        return AMBREL_E_REFUSED;
    }
    if (exists && r.Text(0, 1) == QLatin1String("t")) {
        *pError = QStringLiteral("%1 is a member of %2: %3's role is never that too.").arg(strAccount, other, what);
        return AMBREL_E_REFUSED;
    }
    // An existing role may lack LOGIN, so it gets that besides the group; granting a membership it
    // already has raises just a notice, so the call can be repeated. A new role gets both in one
    // statement and does not exist without its group.
    const QStringList statements =
        exists ? QStringList{QStringLiteral("GRANT %1 TO %2").arg(group, role), QStringLiteral("ALTER ROLE %1 LOGIN").arg(role)}
               : QStringList{QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2").arg(role, group)};
    for (const QString& sql : statements) {
        // Each statement commits by itself: when the second fails, the first stays in effect, and
        // repeating the call completes the work.
        r = c.Exec(sql);
        if (!r.Ok())
            return Failed(r, c, QStringLiteral("Adding %1 failed").arg(strAccount), pError);
    }
    return AMBREL_S_OK;
}

// One call of an administrator's function; its first row.
long Call(const QString& strConninfo, Who who, const QString& sql, const std::vector<ambrel::pg::Param>& params,
          const QString& what, Result* out, QString* pError)
{
    // The connection closes on return, but *out stays readable, as a libpq result does not depend
    // on its connection. When connecting fails, *out is left as the caller passed it.
    Connection c;
    if (const long rc = Connect(c, strConninfo, who, pError))
        return rc;
    *out = c.Exec(sql, params);
    if (!out->Ok())
        return Failed(*out, c, what, pError);
    return AMBREL_S_OK;
}

} // namespace

long AmbrelServerAddUser(const QString& strConninfo, const QString& strAccount, QString* pError)
{
    // The group to join comes first, then the one that rules the account out;
    // AmbrelServerAddAdministrator passes the same two the other way round.
    return AddMember(strConninfo, strAccount, QLatin1String(ambrel::server::kAnalystRole),
                     QLatin1String(ambrel::server::kOwnerRole), QStringLiteral("an analyst"), pError);
}

long AmbrelServerAddAdministrator(const QString& strConninfo, const QString& strAccount, QString* pError)
{
    return AddMember(strConninfo, strAccount, QLatin1String(ambrel::server::kOwnerRole),
                     QLatin1String(ambrel::server::kAnalystRole), QStringLiteral("an administrator"), pError);
}

// Works in place on a database of format 2. One that already has the current format counts as
// success, with a report saying so, which makes a repeated call harmless.
long AmbrelServerUpgrade(const QString& strConninfo, QString* pReport, QString* pError)
{
    pReport->clear();
    Connection c;
    if (const long rc = Connect(c, strConninfo, Who::Administrator, pError))
        return rc;
    Result r = c.Exec(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"));
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the role failed"), pError);
    if (r.Rows() != 1 || r.Text(0, 0) != QLatin1String("t")) {
        *pError = QStringLiteral("Upgrading %1 needs a superuser's connection.").arg(c.Where());
        return AMBREL_E_REFUSED;
    }
    r = c.Exec(QStringLiteral("SELECT value FROM merovan.meta WHERE key = 'schema'"));
    // Where the schema is absent the query itself fails, and where the key is absent it gives no
    // row.
    if (!r.Ok() || r.Rows() != 1) {
        *pError = QStringLiteral("%1 is not a compliance database.").arg(c.Where());
        return AMBREL_E_REFUSED;
    }
    // Text that is no number becomes 0 and ends in the refusal of unknown formats.
    const int schema = r.Text(0, 0).toInt();
    if (schema == ambrel::server::kSchemaVersion) {
        *pReport = QStringLiteral("%1 has format %2 already; nothing changed").arg(c.Where()).arg(schema);
        return AMBREL_S_OK;
    }
    // This is the single older format that the script starts from; others are refused before
    // anything is changed.
    if (schema != 2) {
        *pError = ambrel::server::FormatRefusal(c.Where(), QString::number(schema));
        return AMBREL_E_REFUSED;
    }
    // The records that format 2 sealed as not an analyst's: an administrator's changes
    // recorded through the owner role, which become his as their seals name him.
    r = c.Exec(QStringLiteral(
        "SELECT s.sealed_by, s.table_name, string_agg(s.seq::text, ', ' ORDER BY s.seq) FROM merovan_seal.seals s "
        "WHERE NOT s.by_analyst GROUP BY s.sealed_by, s.table_name ORDER BY 1, 2"));
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the seals failed"), pError);
    // Collected before the script runs, while the seals are as format 2 left them. Each entry
    // names the writer, the table and its sequence numbers, such as "anna: history 3, 7".
    QStringList named;
    for (int i = 0; i < r.Rows(); ++i)
        named << QStringLiteral("%1: %2 %3").arg(r.Text(i, 0), r.Text(i, 1), r.Text(i, 2));
    r = c.Exec(QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                              "WHERE e.extname = 'pgcrypto'"));
    // Unlike setup, the upgrade does not install pgcrypto: a database without it is refused. The
    // comma expression sets the message and yields the code.
    if (!r.Ok() || r.Rows() != 1)
        return r.Ok() ? (*pError = QStringLiteral("%1 has no pgcrypto.").arg(c.Where()), AMBREL_E_REFUSED)
                      : Failed(r, c, QStringLiteral("Reading the extensions failed"), pError);
    const QString crypto = c.Identifier(r.Text(0, 0));
    // One transaction, so a failure at any statement leaves the database in format 2.
    r = c.ExecScript(QStringLiteral("BEGIN;\n") + ambrel::server::UpgradeScript(crypto, QString()) +
                     QStringLiteral("COMMIT;\n"));
    if (!r.Ok()) {
        const long code = Failed(r, c, QStringLiteral("Upgrading the compliance database failed"), pError);
        (void)c.ExecScript(QStringLiteral("ROLLBACK"));
        return code;
    }
    *pReport = QStringLiteral("%1 upgraded from format 2 to format %2, every record kept")
                   .arg(c.Where())
                   .arg(ambrel::server::kSchemaVersion);
    // Added to the report because the writers of these records change in how they are counted,
    // which the administrator should know.
    if (!named.isEmpty())
        *pReport += QStringLiteral("; records written through the owner role, now their writers': ") +
                    named.join(QStringLiteral("; "));
    return AMBREL_S_OK;
}

long AmbrelServerReadPolicy(const QString& strConninfo, bool bAdministrator, QByteArray* pPolicy, QString* pError)
{
    pPolicy->clear();
    Result r;
    // The row with the highest seq is the policy in force; older rows may remain beside it. The
    // flag decides whether the string may name a user.
    if (const long rc = Call(strConninfo, bAdministrator ? Who::Administrator : Who::Analyst,
                             QStringLiteral("SELECT policy FROM merovan.policy ORDER BY seq DESC LIMIT 1"), {},
                             QStringLiteral("Reading the rights policy failed"), &r, pError))
        return rc;
    // No policy yet is no error: the call succeeds and *pPolicy stays empty.
    if (r.Rows() == 1)
        *pPolicy = r.Bytes(0, 0);
    return AMBREL_S_OK;
}

long AmbrelServerWritePolicy(const QString& strConninfo, const QByteArray& policy, QString* pError)
{
    Result r;
    // The function's return value is not needed, so r serves only to tell success from failure.
    return Call(strConninfo, Who::Administrator, QStringLiteral("SELECT merovan.write_policy($1)"), {P(policy)},
                QStringLiteral("Writing the rights policy failed"), &r, pError);
}

long AmbrelServerWriteCredential(const QString& strConninfo, const QString& strAccount, const QString& strPassword,
                                 bool* pHad, QString* pError)
{
    *pHad = false;
    Result r;
    // The password is a bound parameter and never part of the SQL text. SQLSTATE 22023 (invalid
    // parameter value) is picked out because CodeFor would report it as AMBREL_E_DATABASE. If the
    // connection itself failed, r is still empty, its state matches nothing and rc is returned.
    if (const long rc = Call(strConninfo, Who::Administrator, QStringLiteral("SELECT merovan.set_credential($1, $2)"),
                             {P(strAccount), P(strPassword)},
                             QStringLiteral("Writing the credential of %1 failed").arg(strAccount), &r, pError))
        return r.State() == QLatin1String("22023") ? AMBREL_E_INVALID_ARGUMENT : rc;
    *pHad = r.Rows() == 1 && r.Text(0, 0) == QLatin1String("t");
    return AMBREL_S_OK;
}

long AmbrelServerUnlock(const QString& strConninfo, const QString& strAccount, int* pFailures, QString* pError)
{
    *pFailures = 0;
    Result r;
    // *pFailures takes the number that merovan.unlock returns; it stays 0 on failure, and a NULL
    // reads as 0 too.
    if (const long rc = Call(strConninfo, Who::Administrator, QStringLiteral("SELECT merovan.unlock($1)"),
                             {P(strAccount)}, QStringLiteral("Unlocking %1 failed").arg(strAccount), &r, pError))
        return rc;
    *pFailures = r.Rows() == 1 ? static_cast<int>(r.Int(0, 0)) : 0;
    return AMBREL_S_OK;
}

long AmbrelServerAccountState(const QString& strConninfo, const QString& strAccount, AmbrelAccountState* pState,
                              QString* pError)
{
    *pState = AmbrelAccountState();
    Result r;
    // The columns are named in the order in which the AmbrelAccountState initializer below reads
    // them, so a change to one needs the same change to the other.
    if (const long rc = Call(strConninfo, Who::Administrator,
                             QStringLiteral("SELECT has_credential, failures, locked, lock_after FROM "
                                            "merovan.account_state($1)"),
                             {P(strAccount)}, QStringLiteral("Reading the state of %1 failed").arg(strAccount), &r,
                             pError))
        return rc;
    // Without a row the state keeps its default values and the call still succeeds.
    if (r.Rows() == 1)
        *pState = AmbrelAccountState{r.Text(0, 0) == QLatin1String("t"), static_cast<int>(r.Int(0, 1)),
                                     r.Text(0, 2) == QLatin1String("t"), static_cast<int>(r.Int(0, 3))};
    return AMBREL_S_OK;
}

long AmbrelServerRecordRestore(const QString& strConninfo, const QString& strReason, QString* pError)
{
    Result r;
    // The reason is bound as a parameter, so quotes in it need no escaping.
    return Call(strConninfo, Who::Administrator, QStringLiteral("SELECT merovan.record_restore($1)"), {P(strReason)},
                QStringLiteral("Recording the restore failed"), &r, pError);
}

long AmbrelServerStoreId(const QString& strConninfo, bool bAdministrator, QString* pStoreId, QString* pError)
{
    pStoreId->clear();
    Result r;
    if (const long rc = Call(strConninfo, bAdministrator ? Who::Administrator : Who::Analyst,
                             QStringLiteral("SELECT value FROM merovan.meta WHERE key = 'store_id'"), {},
                             QStringLiteral("Reading the database's identity failed"), &r, pError))
        return rc;
    // An absent identity is an error here, unlike an absent policy in AmbrelServerReadPolicy, and
    // *pStoreId stays empty.
    if (r.Rows() != 1) {
        *pError = QStringLiteral("The compliance server's database has no identity.");
        return AMBREL_E_REFUSED;
    }
    *pStoreId = r.Text(0, 0);
    return AMBREL_S_OK;
}

int AmbrelServerRefusedBatches(const QString& strConninfo, QString* pFile)
{
    // The journal's name is derived from the connection string, so the string has to lead to the
    // same name as when the batches were set aside. *pFile is filled in even when the count is 0.
    const QString journal = ambrel::ServerJournalName(strConninfo);
    *pFile = ambrel::RefusedBatchesPath(journal);
    return static_cast<int>(ambrel::ReadRefusedBatches(journal).size());
}

QString AmbrelConfiguredServer()
{
    QString value;
    // The return value is not looked at; value starts out empty, and the caller judges by the
    // text. Trimming makes a setting of blanks alone count as empty.
    platform::ReadValue(platform::ProfileScope::MachineAdmin, QString::fromLatin1(kAmbrelSettingsSection),
                        QString::fromLatin1(kAmbrelServerValue), value);
    return value.trimmed();
}

long AmbrelServerVerify(const QString& strConninfo, AmbrelVerifyResult& result, QString* pError)
{
    // The findings go straight into result; *pError is written only when the code is not
    // AMBREL_S_OK, so callers should look at the code first.
    const ambrel::StoreResult r = ambrel::VerifyServer(strConninfo, Who::Administrator, result);
    if (r.code != AMBREL_S_OK)
        *pError = r.text;
    return r.code;
}
