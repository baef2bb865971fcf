/*
 * Asks a helper process whether an account's password is right and turns its exit code into a
 * CredentialAnswer. The credential file's protection, the helper's presence and the account name
 * are checked first, and only then is the process started; it gets the password on standard input,
 * not among its arguments. Each way to Unusable fills *why, while Yes, No and Locked leave it
 * untouched, so a caller reads it only after Unusable.
 */
#include "suite/sekvar/Credentials.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "suite/sekvar/SecurityPolicy.h"

namespace sekvar {

namespace {

// The helper pauses after a "no"; an answer that takes longer than this is no answer.
constexpr int kHelperWaitMs = 60000;

void Wipe(QByteArray& b)
{
    b.fill('\0');
    b.clear();
}

} // namespace

CredentialAnswer CheckCredential(const CredentialPlaces& where, const QString& user, const QString& password,
                                 QString* why)
{
    if (where.file.isEmpty()) {
        *why = QStringLiteral("No credential file is configured.");
        return CredentialAnswer::Unusable;
    }
    // Owned by root or the administrator, changed by nobody else, in a folder likewise.
    QString problem;
    if (!CheckProtectedFile(where.file, where.administrator, &problem)) {
        *why = QStringLiteral("The credential file %1 is not protected: %2.").arg(QDir::toNativeSeparators(where.file), problem);
        return CredentialAnswer::Unusable;
    }
    const QFileInfo helper(where.helper);
    if (where.helper.isEmpty() || !helper.isFile() || !helper.isExecutable()) {
        *why = QStringLiteral("The signatures cannot be checked: the password helper %1 is missing.")
                   .arg(QDir::toNativeSeparators(where.helper));
        return CredentialAnswer::Unusable;
    }
    // Such a name is answered No here, without starting the helper and without a text in *why.
    if (user.isEmpty() || user.contains(QLatin1Char(':')) || user.contains(QLatin1Char('\n')))
        return CredentialAnswer::No;
    QProcess p;
    p.setProgram(where.helper);
    p.setArguments({user, where.file});
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(kHelperWaitMs)) {
        *why = QStringLiteral("The signatures cannot be checked: the password helper %1 does not start (%2).")
                   .arg(QDir::toNativeSeparators(where.helper), p.errorString());
        return CredentialAnswer::Unusable;
    }
    QByteArray secret = password.toUtf8();
    secret.append('\n');
    p.write(secret);
    Wipe(secret);
    p.closeWriteChannel();
    // The limit holds for each wait alone: start and answer may take up to 60 s each, and a killed
    // helper gets 5 s more to end.
    if (!p.waitForFinished(kHelperWaitMs)) {
        p.kill();
        p.waitForFinished(5000);
        *why = QStringLiteral("The signatures cannot be checked: the password helper gave no answer.");
        return CredentialAnswer::Unusable;
    }
    // The exit code counts only after a normal exit, so a crashed helper does not pass for a Yes.
    // Codes 0, 1 and 3 are answers; another one, such as 2, falls through to Unusable with the
    // helper's standard error as the reason.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return CredentialAnswer::Yes;
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 1)
        return CredentialAnswer::No;
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 3)
        return CredentialAnswer::Locked;
    const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    *why = QStringLiteral("The signatures cannot be checked: %1")
               .arg(said.isEmpty() ? QStringLiteral("the password helper failed.") : said);
    return CredentialAnswer::Unusable;
}

} // namespace sekvar
