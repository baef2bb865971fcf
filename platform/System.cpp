#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// --- Temporary folder -------------------------------------------------------------

namespace {

QMutex& TempMutex() {
    static QMutex m;
    return m;
}
QString& TempRoot() {
    static QString s;
    return s;
}
QString& TempCache() {
    static QString s;
    return s;
}

// True when `path` is a real folder (not a link) of ours with mode 0700; fixes a wider
// mode on a folder that is ours.
bool IsPrivateFolder(const QString& path) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if (::lstat(p.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

QString MakeTempPathLocked() {
    QString base = TempRoot();
    if (base.isEmpty())
        base = qEnvironmentVariable("MEROVAN_TEMP_DIR");
    if (base.isEmpty())
        base = QDir::tempPath();
    QDir().mkpath(base);
    const QString path = QDir(base).filePath(QStringLiteral("merovan-%1").arg(::geteuid()));
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) == 0 || errno == EEXIST) {
        if (IsPrivateFolder(path))
            return QDir::cleanPath(path);
    }
    // The name is taken by something we must not trust: make a fresh private folder.
    QTemporaryDir fresh(QDir(base).filePath(QStringLiteral("merovan-%1-XXXXXX").arg(::geteuid())));
    if (!fresh.isValid())
        return QString();
    fresh.setAutoRemove(false);
    if (!IsPrivateFolder(fresh.path()))
        return QString();
    return QDir::cleanPath(fresh.path());
}

} // namespace

QString TempPath() {
    QMutexLocker l(&TempMutex());
    // Re-checked on every call: the folder may have been removed meanwhile.
    if (TempCache().isEmpty() || !IsPrivateFolder(TempCache()))
        TempCache() = MakeTempPathLocked();
    return TempCache();
}

void SetTempRoot(const QString& dir) {
    QMutexLocker l(&TempMutex());
    TempRoot() = dir;
    TempCache().clear();
}

// --- Processes --------------------------------------------------------------------

ProcessResult RunProcess(const QString& program, const QStringList& arguments, int timeoutMs,
                         const QString& workingDirectory, bool captureOutput) {
    ProcessResult r;
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    if (captureOutput)
        p.setProcessChannelMode(QProcess::MergedChannels);
    else
        p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(-1)) {
        r.error = p.errorString();
        return r;
    }
    r.started = true;
    if (!p.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs)) {
        r.error = p.error() == QProcess::Timedout ? QStringLiteral("timed out") : p.errorString();
        if (captureOutput)
            r.output = p.readAll();
        p.kill();
        p.waitForFinished(-1);
        return r;
    }
    r.finished = true;
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    if (captureOutput)
        r.output = p.readAll();
    if (r.crashed)
        r.error = p.errorString();
    return r;
}

bool StartDetached(const QString& program, const QStringList& arguments,
                   const QString& workingDirectory, qint64* pid) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    return p.startDetached(pid);
}

// --- Identity -----------------------------------------------------------------------

namespace {
bool Account(QString* name, QString* gecos) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    QByteArray buf(static_cast<int>(size), '\0');
    struct passwd pw {};
    struct passwd* result = nullptr;
    // The real user: the one who runs the program, also under a set-user-id launcher.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result)
        return false;
    if (name)
        *name = QString::fromLocal8Bit(pw.pw_name);
    if (gecos)
        *gecos = pw.pw_gecos ? QString::fromLocal8Bit(pw.pw_gecos) : QString();
    return true;
}
} // namespace

QString UserName() {
    QString name;
    if (Account(&name, nullptr) && !name.isEmpty())
        return name;
    return qEnvironmentVariable("USER");
}

QString UserFullName() {
    QString gecos;
    if (!Account(nullptr, &gecos))
        return QString();
    return gecos.section(u',', 0, 0).trimmed();
}

QString ComputerName() {
    return QSysInfo::machineHostName();
}

// --- Clipboard ----------------------------------------------------------------------

bool Clipboard::SetText(const QString& text) {
    return SetItems({{QStringLiteral("text/plain"), text.toUtf8()}});
}

QString Clipboard::Text() const {
    return QString::fromUtf8(Data(QStringLiteral("text/plain")));
}

QByteArray Clipboard::Data(const QString& mimeType) const {
    for (const Item& i : Items())
        if (i.first == mimeType)
            return i.second;
    return QByteArray();
}

bool Clipboard::HasFormat(const QString& mimeType) const {
    for (const Item& i : Items())
        if (i.first == mimeType)
            return true;
    return false;
}

namespace {

class MemoryClipboard final : public Clipboard {
public:
    bool SetItems(const QList<Item>& items) override {
        QMutexLocker l(&m_mutex);
        m_items = items;
        return true;
    }
    QList<Item> Items() const override {
        QMutexLocker l(&m_mutex);
        return m_items;
    }
    void Clear() override {
        QMutexLocker l(&m_mutex);
        m_items.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<Item> m_items;
};

MemoryClipboard& Memory() {
    static MemoryClipboard c;
    return c;
}
std::atomic<Clipboard*>& CurrentClipboard() {
    static std::atomic<Clipboard*> c{nullptr};
    return c;
}

} // namespace

Clipboard& GetClipboard() {
    Clipboard* c = CurrentClipboard().load();
    return c ? *c : Memory();
}

Clipboard* SetClipboard(Clipboard* clipboard) {
    Clipboard* prev = CurrentClipboard().exchange(clipboard);
    return prev ? prev : &Memory();
}

} // namespace platform
