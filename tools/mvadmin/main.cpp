// mvadmin: the administrator's tool.
//
//   mvadmin where                         what the system profile names
//   mvadmin credential USER | unlock USER | passwords ...
//                                         the signers' passwords (PasswordCommands.h)
//   mvadmin grant USER OP... [--policy F | --server C]
//                                         gives USER the right to the operations
//   mvadmin revoke USER OP... [--policy F | --server C]
//   mvadmin sign OP... --signers N [--meanings "Reviewed,Approved"] [--attempts N]
//                [--policy F | --server C]
//                                         the signatures the operations need (N 0: none)
//   mvadmin trail [DATABASE | --server C] [--data-set S] [--user U] [--file F] [--component C]
//                 [--from TIME] [--to TIME] [--csv FILE|-] [--pdf FILE]
//                                         the audit trail as a table (or CSV, or PDF);
//                                         TIME is local, "yyyy-MM-dd[ HH:mm[:ss]]"; by
//                                         default the trail the program writes to. Needs
//                                         the Audit Trail right of the account that asks
//                                         (the one behind sudo), as the program's window does
//   mvadmin verify [DATABASE | --server C] checks the audit trail; prints the first broken link
//                                         (and, on a server, how many batches of this
//                                         account's records it refused, set aside where)
//   mvadmin record-audit [DATABASE] [--profile F]
//                                         after a check: writes the database's head file
//                                         anew (when it is missing, or older than the
//                                         database) and records the database in the system
//                                         profile (or in F); a database that does not exist
//                                         (nor its head file) is made first, an empty trail.
//                                         With a compliance server named and no database:
//                                         records the server's database (its identity, ServerId)
//   mvadmin restart-trail [DATABASE] [--reason TEXT] [--profile F]
//                                         the road back from a broken trail: while no program
//                                         has it open, keeps it as it is beside it
//                                         (DATABASE.broken-DATE-TIME) and starts a new trail
//                                         whose first record is the break (what verify found,
//                                         the reason, the archive's SHA-256, the old trail's
//                                         last records); records the new trail in the system
//                                         profile (or in F). A trail that verifies is
//                                         restarted only with a reason
//   mvadmin server init | add-user | add-admin | upgrade | record-restore ...
//                                         the lab's compliance server (ServerCommands.h)
//
// OP is an operation id or "*". With a compliance server (the system profile's
// "Compliance" / "Server", or --server C: a libpq connection string that names no
// password), the policy and the credentials are the server's and are written there,
// through its functions, by an administrator's account (a member of its owner role);
// without --policy or --file the system profile decides. Files are written whole (a new
// file put in place of the old one), root's when the tool runs as root, mode 0644; the
// credential file 0640 and the password helper's group. Every change of a credential, a
// right, a signature rule or a password setting is recorded in the audit trail (who,
// what, old and new) through the store the program writes to. Exit codes: 0 done, 1 the
// audit trail is broken (verify, trail), 2 wrong use or an error, 3 the change is made
// but its record could be neither committed nor kept in the journal (the message says so).

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "platform/FileReplace.h"
#include "PasswordCommands.h"
#include "PolicyEdit.h"
#include "ServerCommands.h"
#include "ToolSupport.h"
#include "compliance/OperationIds.h"
#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/ambrel/Trail.h"
#include "suite/ambrel/gui/TrailPdf.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"

using namespace mvadmin;

namespace {

// A user's rights to the operations, as the policy reads: "57603 allowed, 57604 hidden".
QString RightsText(const QByteArray& policy, const QString& user, const mvadmin::Operations& ops)
{
    QStringList parts;
    if (ops.all)
        parts << QStringLiteral("every operation %1").arg(mvadmin::DescribeRight(policy, user, kUnnamedOperation));
    for (unsigned id : ops.ids)
        parts << QStringLiteral("%1 %2").arg(id).arg(mvadmin::DescribeRight(policy, user, id));
    return parts.join(QStringLiteral(", "));
}

// The signatures the operations need, as the policy reads.
QString SignaturesText(const QByteArray& policy, const mvadmin::Operations& ops)
{
    QStringList parts;
    if (ops.all)
        parts << QStringLiteral("every operation %1").arg(mvadmin::DescribeSignature(policy, kUnnamedOperation));
    for (unsigned id : ops.ids)
        parts << QStringLiteral("%1 %2").arg(id).arg(mvadmin::DescribeSignature(policy, id));
    return parts.join(QStringLiteral(", "));
}

int Where()
{
    const platform::SystemProfileInfo info = platform::SystemProfile();
    const AmbrelConfig audit = AmbrelConfig::FromSettings();
    Out(QStringLiteral("system profile: %1").arg(info.file));
    const QString server = AmbrelConfiguredServer();
    // With a server the workstation's database file keeps no trail.
    Out(QStringLiteral("audit database: %1%2")
            .arg(audit.strDatabasePath, audit.bNotInUse          ? QStringLiteral(" (not in use)")
                                        : !server.isEmpty() ? QStringLiteral(" (not used: the compliance server keeps the trail)")
                                                            : QString()));
    if (!server.isEmpty())
        Out(QStringLiteral("compliance server: %1 (the audit trail, the policy and the credentials)").arg(server));
    Out(QStringLiteral("policy: %1").arg(CSecurityCheck::ConfiguredPolicyPath()));
    Out(QStringLiteral("credentials: %1").arg(CSecurityCheck::ConfiguredCredentialPath()));
    const QString admin = CSecurityCheck::ConfiguredAdministrator();
    Out(QStringLiteral("administrator: %1").arg(admin.isEmpty() ? QStringLiteral("root") : admin));
    return 0;
}

int Rights(bool grant, QStringList args)
{
    const Place place = TakePlace(args, QStringLiteral("--policy"), CSecurityCheck::ConfiguredPolicyPath());
    const QString file = place.Describe();
    if (args.size() < 2)
        return Usage();
    const QString user = args.takeFirst();
    mvadmin::Operations ops;
    QString error;
    if (!mvadmin::ParseOperations(args, &ops, &error))
        return Fail(error);
    return ChangePolicy(
        place,
        [&](QByteArray& policy, QString* why) {
            return grant ? mvadmin::Grant(policy, user, ops, why) : mvadmin::Revoke(policy, user, ops, why);
        },
        [&](const QByteArray& policy) { return RightsText(policy, user, ops); },
        grant ? QStringLiteral("Rights granted") : QStringLiteral("Rights revoked"),
        QStringLiteral("%1: %2").arg(user, args.join(' ')),
        QStringLiteral("%1 %2 %3 in %4").arg(grant ? "granted to" : "revoked from", user, args.join(' '), file));
}

int Sign(QStringList args)
{
    const Place place = TakePlace(args, QStringLiteral("--policy"), CSecurityCheck::ConfiguredPolicyPath());
    const QString file = place.Describe();
    const QString signers = TakeOption(args, QStringLiteral("--signers"), QString());
    const QString meanings = TakeOption(args, QStringLiteral("--meanings"), QString());
    const QString attempts = TakeOption(args, QStringLiteral("--attempts"), QStringLiteral("3"));
    if (args.isEmpty() || signers.isEmpty())
        return Usage();
    mvadmin::SignatureRule rule;
    bool ok = false;
    rule.signers = signers.toInt(&ok);
    if (!ok)
        return Fail(QStringLiteral("--signers takes a number from 0 to 10"));
    rule.attempts = attempts.toInt(&ok);
    if (!ok)
        return Fail(QStringLiteral("--attempts takes a number from 1 to 10"));
    for (const QString& m : meanings.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!m.trimmed().isEmpty())
            rule.meanings << m.trimmed();
    mvadmin::Operations ops;
    QString error;
    if (!mvadmin::ParseOperations(args, &ops, &error))
        return Fail(error);
    return ChangePolicy(
        place, [&](QByteArray& policy, QString* why) { return mvadmin::SetSignatureRule(policy, ops, rule, why); },
        [&](const QByteArray& policy) { return SignaturesText(policy, ops); }, QStringLiteral("Signature rule changed"),
        args.join(' '),
        QStringLiteral("signatures of %1 in %2: %3")
            .arg(args.join(' '), file,
                 rule.signers == 0 ? QStringLiteral("none") : QStringLiteral("%1 signer(s)").arg(rule.signers)));
}

// A local time of the command line; a date alone is the day's start (from) or end (to).
bool ParseTime(const QString& text, bool end, QDateTime* time)
{
    if (text.isEmpty())
        return true;
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm"}) {
        *time = QDateTime::fromString(text.trimmed(), QString::fromLatin1(format));
        if (time->isValid())
            return true;
    }
    const QDate day = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return false;
    *time = end ? QDateTime(day, QTime(23, 59, 59, 999)) : QDateTime(day, QTime(0, 0));
    return true;
}

// The account that asks: the one behind sudo, else the one running the tool; empty for
// the machine's administrator in a root shell of his own.
QString AskingAccount()
{
    const QString asking = qEnvironmentVariable("SUDO_USER");
    if (::geteuid() == 0)
        return asking;
    return sekvar::CurrentOsUser();
}

int Trail(QStringList args)
{
    // The trail is read with the right the program's window needs.
    if (const QString who = AskingAccount(); !who.isEmpty()) {
        CSecurityCheck security;
        security.SetUser(who);
        if (security.IsForbidden(ops::kAuditTrail, 0) != 0)
            return Fail(QStringLiteral("%1 has no right to read the audit trail (operation %2, \"Authorize Audit Trail\")%3")
                            .arg(who)
                            .arg(ops::kAuditTrail)
                            .arg(security.IsPolicyLoaded() ? QString() : QStringLiteral(": ") + security.PolicyError()));
    }
    AmbrelTrailFilter filter;
    filter.strDataSet = TakeOption(args, QStringLiteral("--data-set"), QString());
    filter.strUser = TakeOption(args, QStringLiteral("--user"), QString());
    filter.strFile = TakeOption(args, QStringLiteral("--file"), QString());
    filter.strComponent = TakeOption(args, QStringLiteral("--component"), QString());
    const QString from = TakeOption(args, QStringLiteral("--from"), QString());
    const QString to = TakeOption(args, QStringLiteral("--to"), QString());
    const QString csv = TakeOption(args, QStringLiteral("--csv"), QString());
    const QString pdf = TakeOption(args, QStringLiteral("--pdf"), QString());
    const QString server = TakeOption(args, QStringLiteral("--server"), QString());
    if (args.size() > 1 || (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) ||
        (!server.isEmpty() && !args.isEmpty()))
        return Usage();
    if (!ParseTime(from, false, &filter.from) || !ParseTime(to, true, &filter.to))
        return Fail(QStringLiteral("a time is \"yyyy-MM-dd\", \"yyyy-MM-dd HH:mm\" or \"yyyy-MM-dd HH:mm:ss\""));
    // The database named, or the compliance server named; else the trail the program
    // writes to (the system profile's server, else its database).
    AmbrelTrailPlace place;
    if (!args.isEmpty())
        place.strDatabasePath = args.first();
    else if (!server.isEmpty())
        place.strServer = server;
    else
        place = AmbrelTrailPlaceOf(AmbrelConfig::FromSettings());
    if (place.IsEmpty())
        return Fail(QStringLiteral("no compliance database is in use: name the database or the server"));
    place.bAdministrator = true;
    const QString db = place.Describe();
    const std::unique_ptr<AmbrelTrailReader> reader = AmbrelTrailReaderFor(place);
    AmbrelTrailSource source;
    std::vector<AmbrelTrailRecord> records;
    QString error;
    if (reader->ReadSource(&source, &error) != 0 || reader->Read(filter, &records, &error) != 0)
        return Fail(error);
    const bool intact = source.nVerifyCode == AMBREL_S_OK;
    if (!pdf.isEmpty()) {
        const QString user = sekvar::CurrentOsUser();
        const QString name = FullNameOf(user);
        const QString reader = name.isEmpty() || name == user ? user : QStringLiteral("%1 (%2)").arg(name, user);
        if (!AmbrelWriteTrailPdf(pdf, {source, filter, reader},
                                 records, &error))
            return Fail(error);
        Out(QStringLiteral("%1 records written to %2").arg(records.size()).arg(pdf));
    }
    if (!csv.isEmpty()) {
        const QByteArray text = AmbrelTrailCsv(records);
        if (csv == QLatin1String("-"))
            std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        else if (!WriteFile(csv, text, &error))
            return Fail(error);
    }
    if (pdf.isEmpty() && csv.isEmpty()) {
        Out(QStringLiteral("Audit trail of %1").arg(db));
        Out(QStringLiteral("Identity: %1").arg(source.strStoreId));
        Out(QStringLiteral("Filter: %1").arg(filter.Describe()));
        Out(QStringLiteral("Verification: %1").arg(source.VerifyText()));
        for (const QString& line : source.ContinuesText())
            Out(QStringLiteral("Continues: %1").arg(line));
        Out(QStringLiteral("Records: %1\n").arg(records.size()));
        std::fputs(AmbrelTrailTable(records).toLocal8Bit().constData(), stdout);
    }
    if (!intact)
        std::fputs(("mvadmin: " + source.VerifyText() + "\n").toLocal8Bit().constData(), stderr);
    return intact ? 0 : 1;
}

int Verify(QStringList args)
{
    // The compliance server: named, or the system profile's when no database is named.
    QString server = TakeOption(args, QStringLiteral("--server"), QString());
    if (args.size() > 1 || (!server.isEmpty() && !args.isEmpty()))
        return Usage();
    if (server.isEmpty() && args.isEmpty())
        server = AmbrelConfiguredServer();
    const QString db = server.isEmpty() ? args.value(0, AmbrelConfig::FromSettings().strDatabasePath)
                                        : QStringLiteral("the compliance server (%1)").arg(server);
    AmbrelVerifyResult v;
    QString error;
    const long rc = server.isEmpty() ? CAmbrel::VerifyDatabase(db, v) : AmbrelServerVerify(server, v, &error);
    // Records of this account's that the server refused, kept out of its journal.
    const auto setAside = [&server] {
        QString file;
        const int n = server.isEmpty() ? 0 : AmbrelServerRefusedBatches(server, &file);
        if (n > 0)
            Out(QStringLiteral("%1 refused %2 set aside in %3")
                    .arg(n)
                    .arg(n == 1 ? QStringLiteral("batch") : QStringLiteral("batches"), file));
    };
    // An embedded trail restarted after a break: the archived trails it continues; and
    // what the account running this verified of it before, which it must still hold.
    AmbrelTrailSource source;
    QString before;
    long beforeRc = 0;
    if (server.isEmpty() && (rc == 0 || rc == AMBREL_E_CHAIN_BROKEN)) {
        QString ignored;
        (void)AmbrelReadTrailSource(db, &source, &ignored);
        beforeRc = AmbrelCheckVerifiedBefore(db, &before);
    }
    const auto continues = [&source] {
        for (const QString& line : source.ContinuesText())
            Out(QStringLiteral("  continues %1").arg(line));
    };
    if (rc == 0 && beforeRc == 0) {
        Out(QStringLiteral("intact: %1 records checked in %2").arg(v.nRowsChecked).arg(db));
        continues();
        setAside();
        return 0;
    }
    if (rc == AMBREL_E_CHAIN_BROKEN || beforeRc == AMBREL_E_CHAIN_BROKEN) {
        if (rc == AMBREL_E_CHAIN_BROKEN)
            Out(QStringLiteral("broken: table %1, record %2: %3").arg(v.strTable).arg(v.nSequence).arg(v.strProblem));
        else
            Out(QStringLiteral("broken: %1 is not the trail %2 verified before: %3")
                    .arg(db, sekvar::CurrentOsUser(), before));
        continues();
        setAside();
        return 1;
    }
    return Fail(QStringLiteral("%1 cannot be checked (error 0x%2)%3")
                    .arg(db)
                    .arg(static_cast<unsigned long>(rc), 8, 16, QLatin1Char('0'))
                    .arg(error.isEmpty() ? QString() : QStringLiteral(": ") + error));
}

// Writes the trail's identity into the system profile (or the one named).
int RecordTrailId(const QString& profile, const QString& id)
{
    QString error;
    return WriteProfileValue(profile, kAmbrelDatabaseIdValue, id, &error) ? 0 : Fail(error);
}

int RecordAudit(QStringList args)
{
    // --profile names the system profile being set up (the set-up script's, for a
    // folder that stands in for the machine's root); by default the built-in one.
    const QString profile = TakeOption(args, QStringLiteral("--profile"), QString());
    if (args.size() > 1)
        return Usage();
    QString id, error;
    // With a compliance server the configured database file keeps no trail: without a
    // file named, the server's database is the one recorded, once it checks out.
    if (const QString server = AmbrelConfiguredServer(); args.isEmpty() && !server.isEmpty()) {
        AmbrelVerifyResult v;
        const long rc = AmbrelServerVerify(server, v, &error);
        if (rc == AMBREL_E_CHAIN_BROKEN)
            return Fail(QStringLiteral("the compliance server's trail is broken (table %1, record %2: %3); it is "
                                       "not recorded")
                            .arg(v.strTable)
                            .arg(v.nSequence)
                            .arg(v.strProblem));
        if (rc != AMBREL_S_OK || AmbrelServerStoreId(server, true, &id, &error) != AMBREL_S_OK)
            return Fail(error);
        if (!WriteProfileValue(profile, kAmbrelServerIdValue, id, &error))
            return Fail(error);
        Out(QStringLiteral("the compliance server (%1) recorded as %2").arg(server, id));
        return 0;
    }
    const QString db = args.value(0, AmbrelConfig::FromSettings().strDatabasePath);
    // A new store is made here, by the administrator; one that existed is never made anew.
    if (!QFileInfo::exists(db)) {
        QDir().mkpath(QFileInfo(db).absolutePath());
        if (CAmbrel::CreateDatabase(db, &error) != 0)
            return Fail(error);
        Out(QStringLiteral("%1 created").arg(db));
    }
    const long rc = CAmbrel::SealDatabase(db, &id, &error);
    if (rc != 0)
        return Fail(error);
    if (const int written = RecordTrailId(profile, id); written != 0)
        return written;
    Out(QStringLiteral("%1 recorded as %2").arg(db, id));
    return 0;
}

int RestartTrail(QStringList args)
{
    const QString profile = TakeOption(args, QStringLiteral("--profile"), QString());
    const QString reason = TakeOption(args, QStringLiteral("--reason"), QString());
    if (args.size() > 1 || (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))))
        return Usage();
    if (args.isEmpty() && !AmbrelConfiguredServer().isEmpty())
        return Fail(QStringLiteral("the system profile names a compliance server, which keeps the audit trail: "
                                   "name the database file whose trail is restarted"));
    const QString db = args.value(0, AmbrelConfig::FromSettings().strDatabasePath);
    // The new trail is recorded where the old one was: only who may write the system
    // profile restarts a trail.
    const QString file = profile.isEmpty() ? platform::SystemProfileFile() : profile;
    const QFileInfo where(file);
    if (where.exists() ? !where.isWritable() : !QFileInfo(where.absolutePath()).isWritable())
        return Fail(QStringLiteral("the system profile %1 cannot be written: only the administrator restarts a trail")
                        .arg(file));
    const QString user = sekvar::CurrentOsUser();
    QString fullName = FullNameOf(user);
    const QString asking = qEnvironmentVariable("SUDO_USER");
    if (!asking.isEmpty() && asking != user)
        fullName = QStringLiteral("%1 (sudo by %2)").arg(fullName.isEmpty() ? user : fullName, asking);
    QString archive, id, error;
    const long rc = AmbrelRestartTrail(db, reason,
                                       {QSysInfo::machineHostName(), user, fullName, QStringLiteral("mvadmin"), QString(),
                                        QString(), QString(), QString(), QStringLiteral("Administrator's tool")},
                                       &archive, &id, &error);
    if (rc != 0)
        return Fail(error);
    Out(QStringLiteral("the broken trail is kept as %1").arg(archive));
    Out(QStringLiteral("%1 restarted as %2; its first record is the break").arg(db, id));
    return RecordTrailId(profile, id);
}

} // namespace

int main(int argc, char** argv)
{
    platform::IgnoreFileSizeSignal();   // a write past ulimit -f fails with EFBIG
    // A PDF needs fonts, so a GUI application object; without a display it runs
    // offscreen.
    bool pdf = false;
    for (int i = 1; i < argc; ++i)
        pdf = pdf || std::strcmp(argv[i], "--pdf") == 0;
    if (pdf && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        pdf ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    // The one program that writes the administrator's values of the system profile.
    platform::AllowSystemProfileWrites(true);
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString command = args.takeFirst();
    if (command == QLatin1String("where") && args.isEmpty())
        return Where();
    if (command == QLatin1String("credential"))
        return Credential(args);
    if (command == QLatin1String("unlock"))
        return Unlock(args);
    if (command == QLatin1String("passwords"))
        return Passwords(args);
    if (command == QLatin1String("grant") || command == QLatin1String("revoke"))
        return Rights(command == QLatin1String("grant"), args);
    if (command == QLatin1String("sign"))
        return Sign(args);
    if (command == QLatin1String("trail"))
        return Trail(args);
    if (command == QLatin1String("verify"))
        return Verify(args);
    if (command == QLatin1String("record-audit"))
        return RecordAudit(args);
    if (command == QLatin1String("restart-trail"))
        return RestartTrail(args);
    if (command == QLatin1String("server")) {
        const mvadmin::ToolAnswer a = mvadmin::ServerCommand(args);
        if (a.code == 2 && a.err.isEmpty())
            return Usage();
        if (!a.out.isEmpty())
            Out(a.out);
        return a.err.isEmpty() ? a.code : Fail(a.err);
    }
    return Usage();
}
