// mvadmin: the administrator's tool.
//
//   mvadmin where                         what the system profile names
//   mvadmin credential USER [--file F | --server C]
//                                         writes USER's credential line (password asked
//                                         twice without echo; from standard input when
//                                         it is not a terminal), a yescrypt hash only
//                                         (on a compliance server: a bcrypt hash)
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
//                                         default the trail the program writes to
//   mvadmin verify [DATABASE | --server C] checks the audit trail; prints the first broken link
//                                         (and, on a server, how many batches of this
//                                         account's records it refused, set aside where)
//   mvadmin record-audit [DATABASE] [--profile F]
//                                         after a check: writes the database's head file
//                                         anew and records the database in the system profile
//                                         (or in F); a database that does not exist (nor its
//                                         head file) is made first, an empty trail
//   mvadmin server init CONNINFO | add-user OSUSER [--server CONNINFO]
//                                         the lab's compliance server (ServerCommands.h)
//
// OP is an operation id or "*". With a compliance server (the system profile's
// "Compliance" / "Server", or --server C: a libpq connection string that names no
// password), the policy and the credentials are the server's and are written there, as
// its owner role; without --policy or --file the system profile decides. Files are written whole (a new file put in place of the
// old one), root's when the tool runs as root, mode 0644; the credential file 0640 and
// the password helper's group. Every change of a credential, a right or a signature
// rule is recorded in the audit trail (who, what, old and new) through the store the
// program writes to. Exit codes: 0 done, 1 the audit trail is broken (verify, trail),
// 2 wrong use or an error, 3 the change is made but its record could be neither
// committed nor kept in the journal (the message says so).

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "PolicyEdit.h"
#include "ServerCommands.h"
#include "platform/FileReplace.h"
#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/ambrel/Trail.h"
#include "suite/ambrel/gui/TrailPdf.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"

namespace {

void Out(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

int Fail(const QString& text)
{
    std::fputs(("mvadmin: " + text).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    return 2;
}

// An operation id that no rule names: what the rules give "every operation".
constexpr unsigned kUnnamedOperation = 0xFFFFFFFFu;

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// An account's full name as the program's own sessions give it: the rights policy in
// force names it, else the system's account does (empty when neither does).
QString FullNameOf(const QString& account)
{
    sekvar::SecurityPolicy policy;
    QString why;
    const QString server = AmbrelConfiguredServer();
    QString name;
    if (server.isEmpty() ? policy.Load(CSecurityCheck::ConfiguredPolicyPath(), CSecurityCheck::ConfiguredAdministrator(), &why)
                         : policy.LoadFromServer(server, &why))
        name = policy.FullNameOf(account);
    return name.isEmpty() ? sekvar::OsFullName(account) : name;
}

// "qa1 (Quinn Auditor)"; the account alone where it has no other name.
QString NamedAccount(const QString& account)
{
    const QString name = FullNameOf(account);
    return name.isEmpty() || name == account ? account : QStringLiteral("%1 (%2)").arg(account, name);
}

// Records an administrator's change in the audit trail the program writes to: the
// account that ran the tool, what changed (event, file, subject) and the state before
// and after. A database that cannot take it now gets it from the local journal later.
// The tool's exit code: 0, or 3 when the record is lost.
int RecordChange(const QString& event, const QString& file, const QString& subject, const QString& before,
                  const QString& after)
{
    const AmbrelConfig config = AmbrelConfig::FromSettings();
    if (config.bNotInUse) {
        Out(QStringLiteral("no compliance database is in use: the change is not in an audit trail"));
        return 0;
    }
    const QString user = sekvar::CurrentOsUser();
    QString fullName = FullNameOf(user);
    // Through sudo: the administrator who asked for it.
    const QString asking = qEnvironmentVariable("SUDO_USER");
    if (!asking.isEmpty() && asking != user)
        fullName = QStringLiteral("%1 (sudo by %2)").arg(fullName.isEmpty() ? user : fullName, asking);
    DBEventRecord r;
    r.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    r.m_strComputerName = QSysInfo::machineHostName();
    r.m_strUserName = user;
    r.m_strFullName = fullName;
    r.m_strApplication = QStringLiteral("mvadmin");
    r.m_strEvent = event;
    r.m_strDetail = Quoted(file);
    r.m_strExtra1 = subject;
    r.m_strExtra2 = QStringLiteral("old: %1; new: %2").arg(before, after);
    CDBEventArray batch;
    batch.Add(r);
    bool journaled = false;
    AmbrelTrailStatus status;
    const long rc = AmbrelCommitEventsAtOnce(config,
                                             {r.m_strComputerName, user, fullName, r.m_strApplication, QString(), QString(),
                                              QString(), QString(), QStringLiteral("Administrator's tool")},
                                             batch, &journaled, &status);
    // Which it is: a broken trail is not one that is down.
    const QString which = status.state == AmbrelTrailState::Broken        ? QStringLiteral("is broken")
                          : status.state == AmbrelTrailState::Unreachable ? QStringLiteral("is down")
                          : status.state == AmbrelTrailState::Refused     ? QStringLiteral("refuses the tool")
                                                                          : QStringLiteral("cannot be written");
    if (rc != AMBREL_S_OK)
        std::fputs((QStringLiteral("mvadmin: the audit trail %1 %2 and cannot take the change's record now (error "
                                   "0x%3): %4\n%5\n")
                        .arg(AmbrelTrailPlaceOf(config).Describe(), which)
                        .arg(static_cast<unsigned long>(rc), 8, 16, QLatin1Char('0'))
                        .arg(status.cause.isEmpty() ? QStringLiteral("no reason given") : status.cause,
                             journaled ? QStringLiteral("The record waits in the local journal.")
                                       : QStringLiteral("The record could not be kept either: it is lost.")))
                       .toLocal8Bit()
                       .constData(),
                   stderr);
    return rc == AMBREL_S_OK || journaled ? 0 : 3;
}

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

int Usage()
{
    return Fail(QStringLiteral(
        "usage: mvadmin where | credential USER [--file F|--server C] | grant USER OP... [--policy F|--server C] | "
        "revoke USER OP... [--policy F|--server C] | sign OP... --signers N [--meanings M,...] [--attempts N] "
        "[--policy F|--server C] | "
        "trail [DATABASE|--server C] [--data-set S] [--user U] [--file F] [--component C] [--from T] [--to T] "
        "[--csv FILE|-] [--pdf FILE] | verify [DATABASE|--server C] | record-audit [DATABASE] [--profile F] | "
        "server init CONNINFO | server add-user OSUSER [--server CONNINFO]"));
}

// Takes "--name value" out of args.
QString TakeOption(QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

bool ReadFile(const QString& path, QByteArray* data, bool mayBeMissing, QString* error)
{
    QFile f(path);
    if (!f.exists() && mayBeMissing) {
        data->clear();
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, f.errorString());
        return false;
    }
    *data = f.readAll();
    return true;
}

bool WriteFile(const QString& path, const QByteArray& data, QString* error,
               const platform::FileReplaceOptions& options = {0644, gid_t(-1)})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString why;
    if (!platform::WriteFileReplacing(path, data, &why, options)) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, why);
        return false;
    }
    return true;
}

// Where the policy or the credentials are: a file, or the compliance server (as named
// by --server, else by the system profile when no file was named).
struct Place {
    QString file;
    QString server;
    QString Describe() const
    {
        return server.isEmpty() ? file : QStringLiteral("the compliance server (%1)").arg(server);
    }
};

Place TakePlace(QStringList& args, const QString& fileOption, const QString& configuredFile)
{
    Place p;
    p.server = TakeOption(args, QStringLiteral("--server"), QString());
    const QString file = TakeOption(args, fileOption, QString());
    if (p.server.isEmpty() && file.isEmpty())
        p.server = AmbrelConfiguredServer();
    if (p.server.isEmpty())
        p.file = file.isEmpty() ? configuredFile : file;
    return p;
}

bool ReadPolicy(const Place& place, QByteArray* policy, QString* error)
{
    if (place.server.isEmpty())
        return ReadFile(place.file, policy, false, error);
    if (AmbrelServerReadPolicy(place.server, true, policy, error) != AMBREL_S_OK)
        return false;
    // The server's first policy starts from one without rules.
    if (policy->isEmpty())
        *policy = sekvar::EmptyPolicyJson();
    return true;
}

bool WritePolicy(const Place& place, const QByteArray& policy, QString* error)
{
    if (place.server.isEmpty())
        return WriteFile(place.file, policy, error);
    return AmbrelServerWritePolicy(place.server, policy, error) == AMBREL_S_OK;
}

// One line from standard input; without echo when it is a terminal.
bool ReadSecret(const char* prompt, QString* secret)
{
    const bool tty = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (tty) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    *secret = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return c != EOF || !secret->isEmpty();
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

// The group of the credential file: the password helper's (it runs set-group-id to
// it), else the group named when the program was built, else the file's default.
gid_t CredentialGroup()
{
    struct stat st;
    const QByteArray helper = QFile::encodeName(CSecurityCheck::ConfiguredPasswordHelper());
    if (::stat(helper.constData(), &st) == 0 && (st.st_mode & S_ISGID))
        return st.st_gid;
    if (const struct group* g = ::getgrnam(MV_AUTH_GROUP))
        return g->gr_gid;
    return gid_t(-1);
}

int Credential(QStringList args)
{
    const Place place = TakePlace(args, QStringLiteral("--file"), CSecurityCheck::ConfiguredCredentialPath());
    const QString& file = place.file;
    if (args.size() != 1 || args.at(0).isEmpty() || args.at(0).contains(QLatin1Char(':')) ||
        args.at(0).contains(QLatin1Char('\n')))
        return Usage();
    const QString user = args.at(0);
    QString password, again;
    if (!ReadSecret("Password: ", &password))
        return Fail(QStringLiteral("no password given"));
    if (::isatty(STDIN_FILENO) && (!ReadSecret("Again: ", &again) || again != password))
        return Fail(QStringLiteral("the two passwords differ"));
    if (password.isEmpty())
        return Fail(QStringLiteral("an empty password is not accepted"));
    // The server checks bcrypt hashes (its pgcrypto reads no yescrypt).
    const QString hash = place.server.isEmpty() ? sekvar::HashPassword(password, "$y$")
                                                : sekvar::HashPassword(password, "$2a$", 12);
    password.fill(QChar(u'\0'));
    again.fill(QChar(u'\0'));
    if (hash.isEmpty())
        return Fail(QStringLiteral("the password could not be hashed"));
    QString error;
    if (!place.server.isEmpty()) {
        bool had = false;
        if (AmbrelServerWriteCredential(place.server, user, hash, &had, &error) != AMBREL_S_OK)
            return Fail(error);
        Out(QStringLiteral("credential of %1 written to %2").arg(user, place.Describe()));
        return RecordChange(QStringLiteral("Credential changed"), place.Describe(), NamedAccount(user),
                            had ? QStringLiteral("a password") : QStringLiteral("no password"),
                            QStringLiteral("a new password"));
    }

    QByteArray old;
    if (!ReadFile(file, &old, true, &error))
        return Fail(error);
    QByteArray text;
    bool had = false;
    for (const QByteArray& line : old.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString l = QString::fromUtf8(line).trimmed();
        if (!l.startsWith(QLatin1Char('#')) && l.section(QLatin1Char(':'), 0, 0) == user) {
            had = true;
            continue;   // replaced below
        }
        text += line + '\n';
    }
    text += sekvar::CredentialLine(user, hash).toUtf8() + '\n';
    // Readable by the password helper's group alone.
    if (!WriteFile(file, text, &error, {0640, CredentialGroup()}))
        return Fail(error);
    Out(QStringLiteral("credential of %1 written to %2").arg(user, file));
    // No hash goes into the trail: only that the password was set anew.
    return RecordChange(QStringLiteral("Credential changed"), file, NamedAccount(user),
                        had ? QStringLiteral("a password") : QStringLiteral("no password"),
                        QStringLiteral("a new password"));
}

// Reads the policy, applies the edit, writes it whole and records the change with the
// state before and after (as describe reads it).
int ChangePolicy(const Place& place, const std::function<bool(QByteArray&, QString*)>& edit,
                 const std::function<QString(const QByteArray&)>& describe, const QString& event,
                 const QString& subject, const QString& done)
{
    const QString file = place.Describe();
    QByteArray policy;
    QString error;
    if (!ReadPolicy(place, &policy, &error))
        return Fail(error);
    const QString before = describe(policy);
    if (!edit(policy, &error))
        return Fail(QStringLiteral("%1: %2").arg(file, error));
    if (!WritePolicy(place, policy, &error))
        return Fail(error);
    Out(done);
    return RecordChange(event, file, subject, before, describe(policy));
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

int Trail(QStringList args)
{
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
    if (rc == 0) {
        Out(QStringLiteral("intact: %1 records checked in %2").arg(v.nRowsChecked).arg(db));
        setAside();
        return 0;
    }
    if (rc == AMBREL_E_CHAIN_BROKEN) {
        Out(QStringLiteral("broken: table %1, record %2: %3").arg(v.strTable).arg(v.nSequence).arg(v.strProblem));
        setAside();
        return 1;
    }
    return Fail(QStringLiteral("%1 cannot be checked (error 0x%2)%3")
                    .arg(db)
                    .arg(static_cast<unsigned long>(rc), 8, 16, QLatin1Char('0'))
                    .arg(error.isEmpty() ? QString() : QStringLiteral(": ") + error));
}

int RecordAudit(QStringList args)
{
    // --profile names the system profile being set up (the set-up script's, for a
    // folder that stands in for the machine's root); by default the built-in one.
    const QString profile = TakeOption(args, QStringLiteral("--profile"), QString());
    if (args.size() > 1)
        return Usage();
    // With a compliance server the configured database file keeps no trail: a file is
    // recorded only when it is named.
    if (args.isEmpty() && !AmbrelConfiguredServer().isEmpty())
        return Fail(QStringLiteral("the system profile names a compliance server, which keeps the audit trail: "
                                   "name the database file to record"));
    const QString db = args.value(0, AmbrelConfig::FromSettings().strDatabasePath);
    QString id, error;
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
    if (!profile.isEmpty()) {
        QSettings s(profile, QSettings::IniFormat);
        s.setValue(QStringLiteral("%1/%2").arg(QLatin1String(kAmbrelSettingsSection), QLatin1String(kAmbrelDatabaseIdValue)),
                   id);
        s.sync();
        if (s.status() != QSettings::NoError)
            return Fail(QStringLiteral("the system profile %1 cannot be written").arg(profile));
    } else if (!platform::WriteValue(platform::ProfileScope::MachineAdmin, QString::fromLatin1(kAmbrelSettingsSection),
                                     QString::fromLatin1(kAmbrelDatabaseIdValue), id)) {
        return Fail(QStringLiteral("the system profile %1 cannot be written").arg(platform::SystemProfileFile()));
    }
    Out(QStringLiteral("%1 recorded as %2").arg(db, id));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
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
