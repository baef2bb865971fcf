/*
 * Sets an account's password, ends its run of failed checks, and shows or changes the policy's
 * password settings. Each command first takes its place (a server or a file) out of the arguments
 * and treats a wrong remainder as misuse. Credential and Unlock then either hand the work to the
 * server or edit the credential file or the attempts file beside it, and finish by recording the
 * change. Passwords leaves the editing of the policy to ChangePolicy, with the functions of
 * PolicyEdit as its callbacks.
 */
#include "PasswordCommands.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>

#include <sys/stat.h>
#include <unistd.h>

#include "PolicyEdit.h"
#include "ToolSupport.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"

namespace mvadmin {
namespace {

// These characters are the separators of the two files: a colon ends the name in a credential
// line, tabs part the fields of an attempts line, and a newline ends both. A name holding one
// could be read back as another field or another line.
bool IsAccountName(const QString& user)
{
    return !user.isEmpty() && !user.contains(QLatin1Char(':')) && !user.contains(QLatin1Char('\n')) &&
           !user.contains(QLatin1Char('\t'));
}

// The password settings of the policy in force (the file's, or the server's).
sekvar::SecurityPolicy PolicyOf(const Place& where)
{
    // The caller's place.file is the credential file, so only its server is carried over and the
    // file becomes the configured policy path. If the policy cannot be read, the caller gets a
    // default-constructed SecurityPolicy and no error.
    Place policyPlace;
    policyPlace.server = where.server;
    policyPlace.file = CSecurityCheck::ConfiguredPolicyPath();
    QByteArray text;
    QString error;
    sekvar::SecurityPolicy policy;
    if (ReadPolicy(policyPlace, &text, &error))
        (void)policy.Parse(text, &error);
    return policy;
}

// The password helper's record of the checks, beside the credential file.
QString AttemptsFile(const QString& credentials)
{
    return credentials + QStringLiteral(".attempts");
}

// Failed checks of the account in a row, as the helper counts them.
int FailuresInARow(const QString& attempts, const QString& user)
{
    QByteArray text;
    QString error;
    if (!ReadFile(attempts, &text, true, &error))
        return 0;
    // Lines are read in the order they were appended, with the result in the second field and the
    // account in the third. For one account "no", "no", "yes", "no" gives 1, because "yes" and
    // "unlock" both reset the count; other results change nothing.
    int failures = 0;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 3 || QString::fromUtf8(f[2]) != user)
            continue;
        if (f[1] == "no")
            ++failures;
        else if (f[1] == "yes" || f[1] == "unlock")
            failures = 0;
    }
    return failures;
}

} // namespace

int Credential(QStringList args)
{
    const Place place = TakePlace(args, QStringLiteral("--file"), CSecurityCheck::ConfiguredCredentialPath());
    const QString& file = place.file;
    if (args.size() != 1 || !IsAccountName(args.at(0)))
        return Usage();
    const QString user = args.at(0);
    QString password, again;
    if (!ReadSecret("Password: ", &password))
        return Fail(QStringLiteral("no password given"));
    // The second prompt comes only at a terminal; input from a pipe supplies the password once.
    if (::isatty(STDIN_FILENO) && (!ReadSecret("Again: ", &again) || again != password))
        return Fail(QStringLiteral("the two passwords differ"));
    again.fill(QChar(u'\0'));
    QString error;
    if (!place.server.isEmpty()) {
        // The server hashes it and keeps the hash; it refuses one shorter than its policy's minimum.
        bool had = false;
        // had tells whether a password was there before, which the audit record below states. The
        // password is overwritten before rc is looked at, so it is gone on success and failure
        // alike.
        const long rc = AmbrelServerWriteCredential(place.server, user, password, &had, &error);
        password.fill(QChar(u'\0'));
        if (rc != AMBREL_S_OK)
            return Fail(error);
        Out(QStringLiteral("credential of %1 written to %2").arg(user, place.Describe()));
        return RecordChange(QStringLiteral("Credential changed"), place.Describe(), NamedAccount(user),
                            had ? QStringLiteral("a password") : QStringLiteral("no password"),
                            QStringLiteral("a new password"));
    }
    // size() counts UTF-16 units, so a character outside the basic plane counts as two towards the
    // minimum.
    const int minimum = PolicyOf(place).minimumPasswordLength;
    if (password.size() < minimum) {
        password.fill(QChar(u'\0'));
        return Fail(QStringLiteral("a password needs at least %1 characters (the rights policy's minimum length)")
                        .arg(minimum));
    }
    // The "$y$" prefix selects yescrypt. An empty result means that hashing failed, and the
    // command stops before it touches the file.
    const QString hash = sekvar::HashPassword(password, "$y$");
    password.fill(QChar(u'\0'));
    if (hash.isEmpty())
        return Fail(QStringLiteral("the password could not be hashed"));

    QByteArray old;
    if (!ReadFile(file, &old, true, &error))
        return Fail(error);
    QByteArray text;
    bool had = false;
    // The file is rebuilt without any line of this user, and one new line goes at the end: with
    // lines for ana and bo, setting ana's password leaves bo's line and then ana's new one.
    // Duplicates of the user collapse into that line, and blank lines are dropped.
    for (const QByteArray& line : old.split('\n')) {
        if (line.isEmpty())
            continue;
        // Trimming and decoding serve the comparison only; the lines that stay are copied byte for
        // byte. A comment line is kept even if the text before its first colon looks like the
        // user.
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

int Unlock(QStringList args)
{
    const Place place = TakePlace(args, QStringLiteral("--file"), CSecurityCheck::ConfiguredCredentialPath());
    if (args.size() != 1 || !IsAccountName(args.at(0)))
        return Usage();
    const QString user = args.at(0);
    QString error;
    int failures = 0;
    if (!place.server.isEmpty()) {
        if (AmbrelServerUnlock(place.server, user, &failures, &error) != AMBREL_S_OK)
            return Fail(error);
    } else {
        // The helper's record of the checks, root's and the helper's group's alone: an
        // "unlock" line ends the account's failures in a row.
        const QString attempts = AttemptsFile(place.file);
        // Counted before the "unlock" line is appended, since after it the count would be 0 and
        // the message and the audit record would lose the number.
        failures = FailuresInARow(attempts, user);
        QFile f(attempts);
        // Asked before open, which creates a missing file. Owner, group and mode are set below
        // only for a file made here.
        const bool existed = f.exists();
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return Fail(QStringLiteral("%1 cannot be written: %2").arg(attempts, f.errorString()));
        // The fields are the UTC time, the result, the account, the host and the account running
        // the tool. FailuresInARow depends on the second and third staying in those positions.
        const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + "\tunlock\t" +
                                user.toUtf8() + '\t' + QSysInfo::machineHostName().toUtf8() + '\t' +
                                sekvar::CurrentOsUser().toUtf8() + '\n';
        // flush hands Qt's buffer to the system and fsync asks for it to reach the disk, so the
        // unlock is reported only once both have succeeded.
        if (f.write(line) != line.size() || !f.flush() || ::fsync(f.handle()) != 0)
            return Fail(QStringLiteral("%1 cannot be written: %2").arg(attempts, f.errorString()));
        f.close();
        if (!existed) {
            const QByteArray path = QFile::encodeName(attempts);
            // An owner of -1 tells chown to leave the owner as it is, which is the case when the
            // tool does not run as root.
            if (::chown(path.constData(), ::geteuid() == 0 ? 0 : uid_t(-1), CredentialGroup()) != 0 ||
                ::chmod(path.constData(), 0660) != 0)
                return Fail(QStringLiteral("%1 cannot be given to the password helper's group").arg(attempts));
        }
    }
    Out(QStringLiteral("%1 unlocked in %2 (%3 failed checks in a row)").arg(user, place.Describe()).arg(failures));
    return RecordChange(QStringLiteral("Account unlocked"), place.Describe(), NamedAccount(user),
                        QStringLiteral("%1 failed password checks in a row").arg(failures),
                        QStringLiteral("unlocked"));
}

int Passwords(QStringList args)
{
    const Place place = TakePlace(args, QStringLiteral("--policy"), CSecurityCheck::ConfiguredPolicyPath());
    const QString minimum = TakeOption(args, QStringLiteral("--min-length"), QString());
    const QString lockAfter = TakeOption(args, QStringLiteral("--lock-after"), QString());
    if (!args.isEmpty())
        return Usage();
    if (minimum.isEmpty() && lockAfter.isEmpty()) {
        QByteArray policy;
        QString error;
        if (!ReadPolicy(place, &policy, &error))
            return Fail(error);
        Out(QStringLiteral("passwords in %1: %2").arg(place.Describe(), DescribePasswordSettings(policy)));
        return 0;
    }
    // An option not given becomes 0, which SetPasswordSettings takes as "leave as it is". So
    // "--min-length 12" alone gives min 12 and lock 0, while a 0 typed by the user is refused by
    // the range checks.
    bool okMin = true, okLock = true;
    const int min = minimum.isEmpty() ? 0 : minimum.toInt(&okMin);
    const int lock = lockAfter.isEmpty() ? 0 : lockAfter.toInt(&okLock);
    if (!okMin || (!minimum.isEmpty() && (min < 1 || min > sekvar::kMaxPasswordLength)))
        return Fail(QStringLiteral("--min-length takes a number from 1 to %1").arg(sekvar::kMaxPasswordLength));
    if (!okLock || (!lockAfter.isEmpty() && (lock < 1 || lock > sekvar::kMaxLockAfterFailures)))
        return Fail(QStringLiteral("--lock-after takes a number from 1 to %1").arg(sekvar::kMaxLockAfterFailures));
    return ChangePolicy(
        place, [&](QByteArray& policy, QString* why) { return SetPasswordSettings(policy, min, lock, why); },
        [](const QByteArray& policy) { return DescribePasswordSettings(policy); },
        QStringLiteral("Password settings changed"), QStringLiteral("passwords"),
        QStringLiteral("passwords in %1 changed").arg(place.Describe()));
}

} // namespace mvadmin
