/*
 * Shared helpers behind the commands: console output, option parsing, file and policy access, the
 * system profile and the audit record. A command first takes its options out of the argument list,
 * which settles whether the policy lives in a file or on the compliance server. ChangePolicy then
 * reads it, edits it in memory, writes it back and ends in RecordChange, whose answer becomes the
 * exit code. Nothing is kept between calls except what the profile, the policy store and the trail
 * hold. Failures travel as false plus an error text until a command turns them into Fail's exit
 * code 2.
 */
#include "ToolSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

#include <cstdio>
#include <string>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/ambrel/Trail.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"

namespace mvadmin {

// The converted bytes are a temporary that lives until the end of the call, so constData() stays
// valid while fputs reads it. The same holds for the other calls of this form.
void Out(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// Answers the exit code itself, so a command can end with "return Fail(...)".
int Fail(const QString& text)
{
    std::fputs(("mvadmin: " + text).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    return 2;
}

QString Quoted(const QString& path)
{
    // Only puts the marks around the path; a quotation mark inside it is not escaped.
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
    // With no server configured the policy comes from the file, else from the server. A policy
    // that cannot be loaded is no error here: why is dropped, name stays empty and the system's
    // account is asked instead.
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
    // Leaves before anything is built or journaled, and answers 0 because the change itself was
    // made.
    if (config.bNotInUse) {
        Out(QStringLiteral("no compliance database is in use: the change is not in an audit trail"));
        return 0;
    }
    const QString user = sekvar::CurrentOsUser();
    QString fullName = FullNameOf(user);
    // Through sudo: the administrator who asked for it.
    const QString asking = qEnvironmentVariable("SUDO_USER");
    // When qa1 runs the tool through sudo, user is root and the name becomes "root (sudo by qa1)"
    // if root has no full name, so the record shows both accounts.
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
    // Tells apart the two outcomes of a failed commit: true means the record was kept in the local
    // journal, false that it is lost.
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
    // Printed directly and not through Fail, since the change is already made and the exit code
    // must not be 2. The error is padded to eight hexadecimal digits: 5 reads 0x00000005.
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
    // A failed commit with the record journaled still counts as done, so only a failed commit
    // without a journal entry gives 3.
    return rc == AMBREL_S_OK || journaled ? 0 : 3;
}

// The text is kept by hand: a command or option added to main's dispatch has to be added here as
// well.
int Usage()
{
    return Fail(QStringLiteral(
        "usage: mvadmin where | credential USER [--file F|--server C] | unlock USER [--file F|--server C] | "
        "passwords [--min-length N] [--lock-after N] [--policy F|--server C] | "
        "grant USER OP... [--policy F|--server C] | "
        "revoke USER OP... [--policy F|--server C] | sign OP... --signers N [--meanings M,...] [--attempts N] "
        "[--policy F|--server C] | "
        "trail [DATABASE|--server C] [--data-set S] [--user U] [--file F] [--component C] [--from T] [--to T] "
        "[--csv FILE|-] [--pdf FILE] | verify [DATABASE|--server C] | record-audit [DATABASE] [--profile F] | "
        "restart-trail [DATABASE] [--reason TEXT] [--profile F] | "
        "server init [--server C] [--database NAME] [--time-zone Z] [--analyst OSUSER]... [--admin OSUSER] "
        "[--profile F] | server add-user OSUSER [--server C] | server add-admin OSUSER [--server C] | "
        "server upgrade [--server C] | server record-restore REASON [--server C]"));
}

// Takes the first occurrence only; a repeated option stays in args. From {"qa1", "--server", "C"}
// it answers "C" and leaves {"qa1"}, so options must be taken before the remaining arguments are
// counted or read by position.
QString TakeOption(QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype i = args.indexOf(name);
    // A name standing last has no value: the fallback is answered and the name stays in args,
    // where the caller's own checks meet it.
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

bool TakeFlag(QStringList& args, const QString& name)
{
    // Removes repeated occurrences too, so none is left to be read as an argument.
    return args.removeAll(name) > 0;
}

bool ReadFile(const QString& path, QByteArray* data, bool mayBeMissing, QString* error)
{
    QFile f(path);
    // Only a file that does not exist may pass as empty data; one that exists but cannot be opened
    // is still an error.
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

bool WriteFile(const QString& path, const QByteArray& data, QString* error, const platform::FileReplaceOptions& options)
{
    // The result is not looked at, because a folder that could not be made shows up as a failed
    // write below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString why;
    if (!platform::WriteFileReplacing(path, data, &why, options)) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, why);
        return false;
    }
    return true;
}

QString Place::Describe() const
{
    return server.isEmpty() ? file : QStringLiteral("the compliance server (%1)").arg(server);
}

// Fills either server or file, and the other commands' branches test server alone. --server wins
// when both options are given. A file named alone keeps the configured server out of it; the
// profile's server is asked only when neither is named, and configuredFile is used when that is
// empty too.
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
    // A missing policy file is an error here, unlike an empty policy from the server, which is
    // replaced below.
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
    // Zeroed, and used only when standard input is a terminal; piped input skips both the prompt
    // and the terminal settings.
    termios saved{};
    if (tty) {
        // The prompt goes to standard error, which keeps it out of redirected output, and is
        // flushed so that it shows before the read waits.
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only the echo is switched off; the terminal's line editing still works while typing.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    int c;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    *secret = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    // An empty line ended by a newline is an answer, with an empty secret. A last line without a
    // newline counts as well; only end of input with nothing read is a failure.
    return c != EOF || !secret->isEmpty();
}

// The group of the credential file: the password helper's (it runs set-group-id to
// it), else the group named when the program was built, else the file's default.
gid_t CredentialGroup()
{
    struct stat st;
    const QByteArray helper = QFile::encodeName(CSecurityCheck::ConfiguredPasswordHelper());
    // The helper's group counts only with the set-group-id bit: mode 02755 gives its group, 0755
    // goes on to the group named at build time.
    if (::stat(helper.constData(), &st) == 0 && (st.st_mode & S_ISGID))
        return st.st_gid;
    if (const struct group* g = ::getgrnam(MV_AUTH_GROUP))
        return g->gr_gid;
    // The same value that WriteFile's default options carry for the group.
    return gid_t(-1);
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
    // Has to be read before the edit, which changes policy in place; afterwards the old state is
    // gone.
    const QString before = describe(policy);
    if (!edit(policy, &error))
        return Fail(QStringLiteral("%1: %2").arg(file, error));
    // Up to and including this write a failure ends with 2 and no trail record, so the trail does
    // not show a change that was reported as failed.
    if (!WritePolicy(place, policy, &error))
        return Fail(error);
    Out(done);
    // policy now holds the edited bytes, so this describes the new state. The answer may be 3
    // although the policy has been written.
    return RecordChange(event, file, subject, before, describe(policy));
}

bool WriteProfileValue(const QString& profile, const char* name, const QString& value, QString* error)
{
    if (!profile.isEmpty()) {
        QSettings s(profile, QSettings::IniFormat);
        s.setValue(QStringLiteral("%1/%2").arg(QLatin1String(kAmbrelSettingsSection), QLatin1String(name)), value);
        // setValue only stores the value in memory; sync writes it out, and status is meaningful
        // for the write only after that.
        s.sync();
        if (s.status() == QSettings::NoError)
            return true;
        *error = QStringLiteral("the system profile %1 cannot be written").arg(profile);
        return false;
    }
    // main allows writes to the system profile before it runs a command, and this branch relies on
    // that.
    if (platform::WriteValue(platform::ProfileScope::MachineAdmin, QString::fromLatin1(kAmbrelSettingsSection),
                             QString::fromLatin1(name), value))
        return true;
    *error = QStringLiteral("the system profile %1 cannot be written").arg(platform::SystemProfileFile());
    return false;
}

} // namespace mvadmin
