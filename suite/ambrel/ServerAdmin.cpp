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

long Failed(const Result& r, const Connection& c, const QString& what, QString* error)
{
    *error = QStringLiteral("%1 on %2: %3").arg(what, c.Where(), r.Ok() ? c.ErrorText() : r.Message());
    return ambrel::pg::CodeFor(r, c);
}

long Connect(Connection& c, const QString& conninfo, Who who, QString* error)
{
    if (c.Open(conninfo, who, error))
        return AMBREL_S_OK;
    return error->contains(QLatin1String("connection string")) ? AMBREL_E_INVALID_ARGUMENT : AMBREL_E_CONNECTION_DOWN;
}

// Acts as the owner role (the administrator's role is its member, or a superuser).
long BecomeOwner(Connection& c, QString* error)
{
    Result r = c.Exec(QStringLiteral("SET ROLE %1").arg(QLatin1String(ambrel::server::kOwnerRole)));
    if (!r.Ok()) {
        Failed(r, c, QStringLiteral("Acting as the compliance server's owner failed"), error);
        return AMBREL_E_REFUSED;
    }
    return AMBREL_S_OK;
}

} // namespace

long AmbrelServerInit(const QString& strConninfo, QString* pStoreId, QString* pError)
{
    Connection c;
    if (const long rc = Connect(c, strConninfo, Who::Administrator, pError))
        return rc;
    Result r = c.Exec(QStringLiteral("SELECT rolsuper, current_user FROM pg_roles WHERE rolname = current_user"));
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the role failed"), pError);
    if (r.Rows() != 1 || r.Text(0, 0) != QLatin1String("t")) {
        *pError = QStringLiteral("Setting up %1 needs a superuser's connection (connected as %2).")
                      .arg(c.Where(), r.Rows() == 1 ? r.Text(0, 1) : QStringLiteral("?"));
        return AMBREL_E_REFUSED;
    }
    r = c.Exec(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname IN ('merovan', 'merovan_seal')"));
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the schemas failed"), pError);
    if (r.Rows() > 0) {
        *pError = QStringLiteral("%1 holds a compliance database already; it is left as it is.").arg(c.Where());
        return AMBREL_E_EXISTS;
    }
    // pgcrypto checks the signers' passwords; where the database has it, that copy is used.
    QString crypto = QStringLiteral("merovan_crypto");
    r = c.Exec(QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                              "WHERE e.extname = 'pgcrypto'"));
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the extensions failed"), pError);
    QString script = QStringLiteral("BEGIN;\n");
    if (r.Rows() == 1) {
        crypto = c.Identifier(r.Text(0, 0));
    } else {
        script += QStringLiteral("CREATE SCHEMA merovan_crypto;\n"
                                 "REVOKE ALL ON SCHEMA merovan_crypto FROM PUBLIC;\n"
                                 "CREATE EXTENSION pgcrypto WITH SCHEMA merovan_crypto;\n");
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    script += ambrel::server::SetupScript(crypto, id);
    script += QStringLiteral("COMMIT;\n");
    r = c.ExecScript(script);
    if (!r.Ok()) {
        const long code = Failed(r, c, QStringLiteral("Setting up the compliance database failed"), pError);
        (void)c.ExecScript(QStringLiteral("ROLLBACK"));
        return code;
    }
    *pStoreId = id;
    return AMBREL_S_OK;
}

long AmbrelServerAddUser(const QString& strConninfo, const QString& strAccount, QString* pError)
{
    // An OS account's name: what peer authentication hands the server.
    static const QRegularExpression account(QStringLiteral("^[a-z_][a-z0-9_.-]{0,62}$"));
    if (!account.match(strAccount).hasMatch()) {
        *pError = QStringLiteral("\"%1\" is not an account name (lower-case letters, digits, '_', '.', '-').")
                      .arg(strAccount);
        return AMBREL_E_INVALID_ARGUMENT;
    }
    Connection c;
    if (const long rc = Connect(c, strConninfo, Who::Administrator, pError))
        return rc;
    Result r = c.Exec(QStringLiteral("SELECT rolsuper, pg_has_role(oid, $2, 'MEMBER') FROM pg_roles WHERE rolname = $1"),
                      {P(strAccount), P(QLatin1String(ambrel::server::kOwnerRole))});
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the roles failed"), pError);
    const QString role = c.Identifier(strAccount);
    const QString group = QLatin1String(ambrel::server::kAnalystRole);
    const bool exists = r.Rows() == 1;
    if (exists && r.Text(0, 0) == QLatin1String("t")) {
        *pError = QStringLiteral("%1 is a superuser of the server: an analyst's role is an ordinary one.").arg(strAccount);
        return AMBREL_E_REFUSED;
    }
    // The seals tell an analyst's records from an administrator's by this: one account is
    // never both.
    if (exists && r.Text(0, 1) == QLatin1String("t")) {
        *pError = QStringLiteral("%1 is a member of %2 (an administrator of the compliance database): an analyst's "
                                 "role is an ordinary one.")
                      .arg(strAccount, QLatin1String(ambrel::server::kOwnerRole));
        return AMBREL_E_REFUSED;
    }
    const QStringList statements =
        exists ? QStringList{QStringLiteral("GRANT %1 TO %2").arg(group, role), QStringLiteral("ALTER ROLE %1 LOGIN").arg(role)}
               : QStringList{QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2").arg(role, group)};
    for (const QString& sql : statements) {
        r = c.Exec(sql);
        if (!r.Ok())
            return Failed(r, c, QStringLiteral("Adding %1 failed").arg(strAccount), pError);
    }
    return AMBREL_S_OK;
}

long AmbrelServerReadPolicy(const QString& strConninfo, bool bAdministrator, QByteArray* pPolicy, QString* pError)
{
    pPolicy->clear();
    Connection c;
    if (const long rc = Connect(c, strConninfo, bAdministrator ? Who::Administrator : Who::Analyst, pError))
        return rc;
    Result r = c.Exec(QStringLiteral("SELECT policy FROM merovan.policy ORDER BY seq DESC LIMIT 1"));
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Reading the rights policy failed"), pError);
    if (r.Rows() == 1)
        *pPolicy = r.Bytes(0, 0);
    return AMBREL_S_OK;
}

long AmbrelServerWritePolicy(const QString& strConninfo, const QByteArray& policy, QString* pError)
{
    Connection c;
    if (const long rc = Connect(c, strConninfo, Who::Administrator, pError))
        return rc;
    if (const long rc = BecomeOwner(c, pError))
        return rc;
    Result r = c.Exec(QStringLiteral("INSERT INTO merovan.policy (policy) VALUES ($1)"), {P(policy)});
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Writing the rights policy failed"), pError);
    return AMBREL_S_OK;
}

long AmbrelServerWriteCredential(const QString& strConninfo, const QString& strAccount, const QString& strHash,
                                 bool* pHad, QString* pError)
{
    *pHad = false;
    if (!strHash.startsWith(QLatin1String("$2a$"))) {
        *pError = QStringLiteral("The server checks bcrypt hashes (\"$2a$\") only.");
        return AMBREL_E_INVALID_ARGUMENT;
    }
    Connection c;
    if (const long rc = Connect(c, strConninfo, Who::Administrator, pError))
        return rc;
    if (const long rc = BecomeOwner(c, pError))
        return rc;
    Result r = c.Exec(QStringLiteral("INSERT INTO merovan.credentials (user_name, hash) VALUES ($1, $2) "
                                     "ON CONFLICT (user_name) DO UPDATE SET hash = EXCLUDED.hash, "
                                     "written_at = clock_timestamp(), written_by = session_user "
                                     "RETURNING xmax <> 0"),
                      {P(strAccount), P(strHash)});
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Writing the credential of %1 failed").arg(strAccount), pError);
    // An updated row (not a new one) carries the updating transaction in xmax.
    *pHad = r.Rows() == 1 && r.Text(0, 0) == QLatin1String("t");
    return AMBREL_S_OK;
}

long AmbrelServerCheckCredential(const QString& strConninfo, const QString& strAccount, const QString& strPassword,
                                 bool* pYes, QString* pError)
{
    *pYes = false;
    Connection c;
    if (const long rc = Connect(c, strConninfo, Who::Analyst, pError))
        return rc;
    Result r = c.Exec(QStringLiteral("SELECT merovan.check_credential($1, $2)"), {P(strAccount), P(strPassword)});
    if (!r.Ok())
        return Failed(r, c, QStringLiteral("Checking the signer's password failed"), pError);
    *pYes = r.Rows() == 1 && r.Text(0, 0) == QLatin1String("t");
    return AMBREL_S_OK;
}

int AmbrelServerRefusedBatches(const QString& strConninfo, QString* pFile)
{
    const QString journal = ambrel::ServerJournalName(strConninfo);
    *pFile = ambrel::RefusedBatchesPath(journal);
    return static_cast<int>(ambrel::ReadRefusedBatches(journal).size());
}

QString AmbrelConfiguredServer()
{
    QString value;
    platform::ReadValue(platform::ProfileScope::MachineAdmin, QString::fromLatin1(kAmbrelSettingsSection),
                        QString::fromLatin1(kAmbrelServerValue), value);
    return value.trimmed();
}

long AmbrelServerVerify(const QString& strConninfo, AmbrelVerifyResult& result, QString* pError)
{
    const ambrel::StoreResult r = ambrel::VerifyServer(strConninfo, Who::Administrator, result);
    if (r.code != AMBREL_S_OK)
        *pError = r.text;
    return r.code;
}
