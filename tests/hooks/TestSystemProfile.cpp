/*
 * Decides which system profile a test program sees and writes the files such a profile needs.
 * TestSystemProfile tries three sources in turn: the file set through SetTestSystemProfile, then
 * the redirected profile root, then the build's own test folder. Whichever applies, FillBeside
 * derives the remaining paths from it. The setter and the lookup share one string that is touched
 * only under HookMutex, so a test may switch profiles between lookups.
 */
#include "hooks/TestSystemProfile.h"

#include "platform/ProfileHook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

QMutex& HookMutex() {
    static QMutex m;
    return m;
}
// Returns a reference to the shared string, so the caller must hold HookMutex for as long as it
// uses it.
QString& ExplicitFile() {
    static QString f;
    return f;
}

void FillBeside(const QString& file, const QString& folder, platform::SystemProfileInfo* info) {
    info->file = file;
    info->auditFolder = folder;
    info->policyFile = QDir(folder).filePath(QStringLiteral("security-policy.json"));
    info->credentialFile = QDir(folder).filePath(QStringLiteral("credentials"));
    info->administrator = testhooks::CurrentAccount();
    // The build's helper: it runs unprivileged and reads the test's credentials.
    info->passwordHelper = QStringLiteral(MV_TEST_PASSWORD_HELPER);
}

// The build's password helper pauses after every "no"; tests that type wrong passwords
// on purpose need no two seconds each (a test of the pause sets its own).
const bool g_shortHelperPause = [] {
    // Runs during static initialisation, so processes started later inherit the value. A delay
    // already set outside wins; an empty one counts as unset.
    if (qEnvironmentVariableIsEmpty("MEROVAN_CHKPWD_DELAY_MS"))
        qputenv("MEROVAN_CHKPWD_DELAY_MS", "20");
    return true;
}();

} // namespace

namespace platform::testhook {

bool TestSystemProfile(const QString& profileRoot, SystemProfileInfo* info) {
    QString file;
    {
        // Copies the name under the lock; the paths are then built from the copy without holding
        // it.
        QMutexLocker l(&HookMutex());
        file = ExplicitFile();
    }
    if (!file.isEmpty()) {
        FillBeside(file, QFileInfo(file).absolutePath(), info);
        return true;
    }
    if (profileRoot.isEmpty()) {
        // A test that redirected nothing still never touches the machine's settings.
        FillBeside(QStringLiteral(MV_TEST_MACHINE_DIR "/merovan.ini"), QStringLiteral(MV_TEST_MACHINE_DIR), info);
        return true;
    }
    // Here the folder is not the file's own: root /r gives /r/Dravell/Pelorix-system.ini, but
    // /r/Dravell/Merovan/credentials.
    FillBeside(QDir(profileRoot).filePath(QStringLiteral("Dravell/Pelorix-system.ini")),
               QDir(profileRoot).filePath(QStringLiteral("Dravell/Merovan")), info);
    return true;
}

QString TestUserDataFolder() {
    return QStringLiteral(MV_TEST_MACHINE_DIR "/user-data");
}

} // namespace platform::testhook

namespace testhooks {

void SetTestSystemProfile(const QString& file) {
    QMutexLocker l(&HookMutex());
    ExplicitFile() = file;
}

QString CurrentAccount() {
    // sysconf returns -1 when the system states no limit, hence the fallback size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 16384));
    struct passwd pw;
    struct passwd* res = nullptr;
    // An account without an entry also returns 0, but leaves res null. The name points into buf,
    // so it is converted before buf goes.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_name)
        return QString::fromLocal8Bit(res->pw_name);
    return QString();
}

bool WriteSystemProfile(const QString& file, const SystemProfileValues& v) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings s(file, QSettings::IniFormat);
    // Skipping an empty value leaves its key as it is: a key already in an existing file stays.
    auto put = [&s](const char* key, const QString& value) {
        if (!value.isEmpty())
            s.setValue(QLatin1String(key), value);
    };
    put("Compliance/AuditDatabase", v.auditDatabase);
    put("Compliance/DatabaseNotInUse", v.auditNotInUse);
    put("Compliance/DatabaseId", v.auditDatabaseId);
    put("Compliance/BusyTimeoutMs", v.auditBusyTimeoutMs);
    put("Compliance/WriteAttempts", v.auditWriteAttempts);
    put("Compliance/Server", v.auditServer);
    put("Security/PolicyFile", v.policyFile);
    put("Security/CredentialFile", v.credentialFile);
    put("Security/Administrator", v.administrator);
    put("Security/PasswordHelper", v.passwordHelper);
    // Writes now instead of in the destructor, so that status() covers the write.
    s.sync();
    return s.status() == QSettings::NoError;
}

bool WriteProtectedFile(const QString& file, const QByteArray& content) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        return false;
    f.close();
    // Sets the mode explicitly, so the result does not depend on the umask.
    return QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ReadOther);
}

} // namespace testhooks
