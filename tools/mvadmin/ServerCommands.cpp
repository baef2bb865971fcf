/*
 * Sets up and maintains the compliance server: its database, its roles, its upgrades and the
 * record of a restore. ServerCommand picks the handler by the first argument; each handler takes
 * its options out of the rest, treats leftovers as wrong use, and answers with an exit code,
 * output text and error text. Work on a server named by the caller goes over that connection
 * directly, while work as this machine's superuser runs in a child through RunAsClusterSuperuser,
 * from which only a text and a small number return. Init, the role commands and the restore also
 * leave a record in the server's trail through RecordOnServer.
 */
#include "ServerCommands.h"

#include <QDateTime>
#include <QSettings>
#include <QSysInfo>

#include <unistd.h>

#include "LocalCluster.h"
#include "ToolSupport.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"

namespace mvadmin {
namespace {

ToolAnswer Error(const QString& text)
{
    return ToolAnswer{2, QString(), text};
}

// Both texts are empty, which sets wrong use apart from an Error answer with the same code 2.
ToolAnswer WrongUse()
{
    return ToolAnswer{2, QString(), QString()};
}

// --server C, else the system profile's server.
QString TakeServer(QStringList& args, bool* named = nullptr)
{
    // named tells whether the option was given, which the returned string alone cannot show once
    // the profile's server stands in for it. AddRole chooses its way of connecting by it.
    const QString given = TakeOption(args, QStringLiteral("--server"), QString());
    if (named)
        *named = !given.isEmpty();
    return given.isEmpty() ? AmbrelConfiguredServer() : given;
}

// Records one of the set-up's acts in the server's trail, as the account running the
// tool (its administrator's role).
QString RecordOnServer(const QString& server, const QString& event, const QString& detail)
{
    // The result is a piece of text to append to the command's own message: empty when the record
    // was committed, otherwise a note with the error code. A record that could not be sent
    // therefore does not turn a finished command into a failed one.
    AmbrelConfig config;
    config.strServer = server;
    const QString user = sekvar::CurrentOsUser();
    DBEventRecord r;
    r.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    r.m_strComputerName = QSysInfo::machineHostName();
    r.m_strUserName = user;
    r.m_strFullName = sekvar::OsFullName(user);
    r.m_strApplication = QStringLiteral("mvadmin");
    r.m_strEvent = event;
    r.m_strExtra1 = detail;
    CDBEventArray batch;
    batch.Add(r);
    bool journaled = false;
    const long rc = AmbrelCommitEventsAtOnce(config,
                                             {r.m_strComputerName, user, r.m_strFullName, r.m_strApplication, QString(),
                                              QString(), QString(), QString(), QStringLiteral("Administrator's tool")},
                                             batch, &journaled);
    if (rc == AMBREL_S_OK)
        return QString();
    // The code is shown as at least 8 hexadecimal digits padded with zeros, so 31 reads
    // 0x0000001f. journaled decides whether the note says the record is kept locally or was lost.
    return QStringLiteral("; its record waits (error 0x%1%2)")
        .arg(static_cast<unsigned long>(rc), 8, 16, QLatin1Char('0'))
        .arg(journaled ? QStringLiteral(", in the local journal") : QStringLiteral(", and could not be kept"));
}

// The database's part of the set-up, on a superuser's connection: the database, its
// schema, the administrator's and the analysts' roles. What is there already stays.
int SetUpDatabase(const QString& superuser, const QString& zone, const QString& admin, const QStringList& analysts,
                  QString* report)
{
    // The order matters: the schema needs the database, and the roles are added after the schema.
    // The first failure ends the run with the error alone in *report, and earlier steps are not
    // undone. A later run can pass over them, since an existing database and AMBREL_E_EXISTS both
    // count as success. The answer is 0 or 2 so that it fits an exit status.
    QStringList done;
    QString error, id;
    bool made = false;
    if (AmbrelServerCreateDatabase(superuser, &made, &error) != AMBREL_S_OK) {
        *report = error;
        return 2;
    }
    if (made)
        done << QStringLiteral("database made");
    const long rc = AmbrelServerInit(superuser, zone, &id, &error);
    if (rc == AMBREL_S_OK)
        done << QStringLiteral("compliance database set up (identity %1)").arg(id);
    else if (rc == AMBREL_E_EXISTS)
        done << QStringLiteral("compliance database set up before");
    else {
        *report = error;
        return 2;
    }
    if (!admin.isEmpty()) {
        if (AmbrelServerAddAdministrator(superuser, admin, &error) != AMBREL_S_OK) {
            *report = error;
            return 2;
        }
        done << QStringLiteral("administrator %1").arg(admin);
    }
    for (const QString& a : analysts) {
        if (AmbrelServerAddUser(superuser, a, &error) != AMBREL_S_OK) {
            *report = error;
            return 2;
        }
        done << QStringLiteral("analyst %1").arg(a);
    }
    *report = done.join(QStringLiteral("; "));
    return 0;
}

ToolAnswer Init(QStringList args)
{
    QString given = TakeOption(args, QStringLiteral("--server"), QString());
    const QString database = TakeOption(args, QStringLiteral("--database"), QStringLiteral("merovan"));
    const QString zone = TakeOption(args, QStringLiteral("--time-zone"), QString());
    const QString profile = TakeOption(args, QStringLiteral("--profile"), QString());
    QString admin = TakeOption(args, QStringLiteral("--admin"), QString());
    QStringList analysts;
    // Each round takes one --analyst out of args, so "--analyst ana --analyst bo" gives both
    // names; the loop ends at the first empty answer.
    for (QString a; !(a = TakeOption(args, QStringLiteral("--analyst"), QString())).isEmpty();)
        analysts << a;
    // "server init CONNINFO" names the server as --server does.
    if (given.isEmpty() && args.size() == 1 && !args.first().startsWith(QLatin1String("--")))
        given = args.takeFirst();
    if (!args.isEmpty())
        return WrongUse();
    // From here on there are two ways: a server named by the caller, where nobody is added unless
    // asked for, or this machine's own cluster, where the accounts get defaults.
    const bool named = !given.isEmpty();
    // On this machine: the account running the tool administers it, the one behind sudo
    // is its analyst. A lab's server names both.
    if (!named && admin.isEmpty())
        admin = sekvar::CurrentOsUser();
    if (!named && analysts.isEmpty() && !qEnvironmentVariable("SUDO_USER").isEmpty())
        analysts << qEnvironmentVariable("SUDO_USER");
    // An account is not set up in both roles. With "--admin ana" run by ana through sudo,
    // SUDO_USER has just put ana among the analysts, and this takes her out again.
    analysts.removeAll(admin);

    QStringList out;
    QString error, superuser, report;
    int rc = 0;
    if (named) {
        superuser = given;
        rc = SetUpDatabase(superuser, zone, admin, analysts, &report);
    } else {
        // EnsureLocalCluster runs in this process because it needs root, which the child gives up.
        // The database work then runs in the child, as the string names postgres.
        QString what;
        superuser = EnsureLocalCluster(database, &what, &error);
        if (superuser.isEmpty())
            return Error(error);
        out << what;
        // The child works on a copy of this process's memory: what SetUpDatabase stores in its
        // variables is lost here, and only report and rc come back.
        rc = RunAsClusterSuperuser(
            [&](QString* text) { return SetUpDatabase(superuser, zone, admin, analysts, text); }, &report);
    }
    // The report can be empty when no child could be started, so a general message stands in for
    // it.
    if (rc != 0)
        return Error(report.isEmpty() ? QStringLiteral("the compliance database could not be set up") : report);
    out << report;

    // The workstations' name of the server, and the identity it must keep.
    const QString workstation = AmbrelWorkstationConninfo(superuser, named ? QString() : database, &error);
    if (workstation.isEmpty())
        return Error(error);
    // Read and written as the set-up's own account: the superuser named, or here the
    // administrator (the cluster's superuser is the child's alone).
    const QString own = named ? superuser : workstation;
    // The identity is asked of the server again, since the one SetUpDatabase saw stays inside that
    // function and, on this machine's own cluster, inside the child.
    QString id;
    if (AmbrelServerStoreId(own, true, &id, &error) != AMBREL_S_OK)
        return Error(error);
    // The profile is changed only now, after the database has been set up and its identity read,
    // so an earlier failure leaves the profile as it was.
    if (!WriteProfileValue(profile, kAmbrelServerValue, workstation, &error) ||
        !WriteProfileValue(profile, kAmbrelServerIdValue, id, &error))
        return Error(error);
    out << QStringLiteral("system profile: Server=%1, ServerId=%2").arg(workstation, id);

    // The rights policy: the policy file's, while the server holds none.
    QByteArray policy;
    if (AmbrelServerReadPolicy(own, true, &policy, &error) != AMBREL_S_OK)
        return Error(error);
    // A policy already on the server is left alone, so running init again does not overwrite
    // rights granted since.
    if (policy.isEmpty()) {
        // With --profile the policy's path comes from that ini file, otherwise from the configured
        // one.
        const QString file = profile.isEmpty() ? CSecurityCheck::ConfiguredPolicyPath()
                                               : QSettings(profile, QSettings::IniFormat)
                                                     .value(QStringLiteral("Security/PolicyFile"))
                                                     .toString();
        QByteArray text;
        sekvar::SecurityPolicy check;
        // The file must be named, readable and valid as a policy. If it is not, the set-up goes on
        // and only says that the server has no policy yet; a valid policy that cannot be written
        // does end it with an error.
        if (!file.isEmpty() && ReadFile(file, &text, false, &error) && check.Parse(text, &error)) {
            if (AmbrelServerWritePolicy(own, text, &error) != AMBREL_S_OK)
                return Error(error);
            out << QStringLiteral("rights policy of %1 written to the server").arg(file);
        } else {
            out << QStringLiteral("no rights policy on the server yet (mvadmin grant writes one)");
        }
    }
    // The administrator's own record, when the set-up is his (a superuser writes none).
    if (!admin.isEmpty() && admin == sekvar::CurrentOsUser())
        out.last() +=
            RecordOnServer(workstation, QStringLiteral("Compliance server set up"), out.join(QStringLiteral("; ")));
    // One line for each stage, in the order they were done.
    return ToolAnswer{0, out.join(QLatin1Char('\n')), QString()};
}

ToolAnswer AddRole(QStringList args, bool administrator)
{
    bool named = false;
    const QString server = TakeServer(args, &named);
    if (args.size() != 1)
        return WrongUse();
    if (server.isEmpty())
        return Error(QStringLiteral("the system profile names no compliance server (\"Compliance\" / \"Server\"); "
                                    "name one with --server"));
    const QString account = args.first();
    // Both roles share the path below; only the call that makes the role differs. It returns the
    // library's code, which the child further down reduces to 0 or 2 because an exit status is all
    // it can hand back.
    const auto add = [&](const QString& conninfo, QString* error) {
        return administrator ? AmbrelServerAddAdministrator(conninfo, account, error)
                             : AmbrelServerAddUser(conninfo, account, error);
    };
    QString error;
    // A named server is used just as given, and so is the profile's when the tool is not root,
    // since only root can switch to the postgres account. Only root without --server takes the
    // other branch.
    if (named || ::geteuid() != 0) {
        if (add(server, &error) != AMBREL_S_OK)
            return Error(error);
    } else {
        // The profile's server is this machine's: its superuser makes the role (an
        // administrator's own role may make none).
        const QString superuser = server + QStringLiteral(" user=postgres");
        QString report;
        if (RunAsClusterSuperuser([&](QString* text) { return add(superuser, text) == AMBREL_S_OK ? 0 : 2; },
                                  &report) != 0)
            return Error(report.isEmpty() ? QStringLiteral("the role could not be made") : report);
    }
    const QString done = administrator ? QStringLiteral("%1 administers the compliance server").arg(account)
                                       : QStringLiteral("%1 may write to the compliance server").arg(account);
    // The server named by the profile keeps the record (a superuser's string of its own
    // may name another).
    const QString recorded =
        AmbrelConfiguredServer().isEmpty()
            ? QString()
            : RecordOnServer(AmbrelConfiguredServer(),
                             administrator ? QStringLiteral("Administrator added") : QStringLiteral("Analyst added"),
                             account);
    return ToolAnswer{0, done + recorded, QString()};
}

ToolAnswer Upgrade(QStringList args)
{
    const QString server = TakeOption(args, QStringLiteral("--server"), QString());
    const bool named = !server.isEmpty();
    if (!args.isEmpty())
        return WrongUse();
    QString report, error;
    int rc = 0;
    // A named server is upgraded over its own connection. The profile's server goes through the
    // child whoever runs the tool; without root the child cannot take the account, answers 125,
    // and its text "the account postgres cannot be taken" becomes the error.
    if (named) {
        rc = AmbrelServerUpgrade(server, &report, &error) == AMBREL_S_OK ? 0 : 2;
        if (rc != 0)
            report = error;
    } else {
        const QString configured = AmbrelConfiguredServer();
        if (configured.isEmpty())
            return Error(QStringLiteral("the system profile names no compliance server; name one with --server"));
        const QString superuser = configured + QStringLiteral(" user=postgres");
        rc = RunAsClusterSuperuser(
            [&](QString* text) {
                // The error gets a string of its own because text receives the upgrade's report;
                // on failure the reason replaces whatever the report held.
                QString why;
                if (AmbrelServerUpgrade(superuser, text, &why) == AMBREL_S_OK)
                    return 0;
                *text = why;
                return 2;
            },
            &report);
    }
    if (rc != 0)
        return Error(report);
    return ToolAnswer{0, report, QString()};
}

ToolAnswer RecordRestore(QStringList args)
{
    const QString server = TakeServer(args);
    // The single argument describes the restore and goes into the trail, so a blank one is
    // refused.
    if (args.size() != 1 || args.first().trimmed().isEmpty())
        return WrongUse();
    if (server.isEmpty())
        return Error(QStringLiteral("the system profile names no compliance server; name one with --server"));
    QString error;
    AmbrelVerifyResult v;
    // What is recorded as put back must check out by itself first.
    const long verified = AmbrelServerVerify(server, v, &error);
    // One kind of broken chain is let through: the trail no longer holding what this account
    // verified before, as can happen when an older copy is put back. It is recognised by the
    // wording of strProblem, so this phrase must stay the same as the one the verification writes.
    if (verified == AMBREL_E_CHAIN_BROKEN && !v.strProblem.contains(QLatin1String("no longer holds what this account verified")))
        return Error(QStringLiteral("the trail is broken (table %1, record %2: %3); no restore is recorded")
                         .arg(v.strTable)
                         .arg(v.nSequence)
                         .arg(v.strProblem));
    // Any other failure, such as a verification that could not be carried out, also stops here.
    // Past this line the trail has either verified or shown only the break let through above.
    if (verified != AMBREL_S_OK && verified != AMBREL_E_CHAIN_BROKEN)
        return Error(error);
    // The restore is recorded first by its own call; the ordinary event follows only if that
    // succeeded, and a failure of the event merely adds a note to the answer.
    if (AmbrelServerRecordRestore(server, args.first(), &error) != AMBREL_S_OK)
        return Error(error);
    return ToolAnswer{0,
                      QStringLiteral("restore of the compliance server (%1) recorded: %2").arg(server, args.first()) +
                          RecordOnServer(server, QStringLiteral("Compliance database restore recorded"), args.first()),
                      QString()};
}

} // namespace

ToolAnswer ServerCommand(QStringList args)
{
    if (args.isEmpty())
        return WrongUse();
    // The verb is removed here, so the handlers see only their own options and can count what is
    // left. An unknown verb falls through to wrong use.
    const QString verb = args.takeFirst();
    if (verb == QLatin1String("init"))
        return Init(args);
    if (verb == QLatin1String("add-user"))
        return AddRole(args, false);
    if (verb == QLatin1String("add-admin"))
        return AddRole(args, true);
    if (verb == QLatin1String("upgrade"))
        return Upgrade(args);
    if (verb == QLatin1String("record-restore"))
        return RecordRestore(args);
    return WrongUse();
}

} // namespace mvadmin
