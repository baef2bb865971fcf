#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString SystemErrorText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

namespace {

QString CannotWrite(const QString& path, int errorNumber)
{
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), SystemErrorText(errorNumber));
}

// Writes all of the bytes; 0, or the errno of the write that failed.
int WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= n;
    }
    return 0;
}

std::atomic<bool> g_unnamed{true};

QByteArray HostName()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return QByteArrayLiteral("localhost");
    QByteArray h(host);
    // The name is a part of a file name: no separators in it.
    h.replace('/', '_');
    return h.isEmpty() ? QByteArrayLiteral("localhost") : h;
}

// ".NAME." and ".new": what every new file beside path is called between.
QByteArray NewFilePrefix(const QString& path)
{
    return QFile::encodeName(QStringLiteral(".") + QFileInfo(path).fileName() + QStringLiteral("."));
}

QByteArray NewFileName(const QString& path)
{
    return NewFilePrefix(path) + HostName() + '-' + QByteArray::number(qint64(::getpid())) + '-' +
           QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') + ".new";
}

// Whether the new file named middle (between prefix and ".new") belongs to a writer that
// is gone: a process of this computer that no longer runs, or, for a name without a
// writer in it (an older version's), one untouched for an hour.
bool WriterGone(const QByteArray& middle, const struct stat& st)
{
    const qsizetype lastDash = middle.lastIndexOf('-');
    const qsizetype pidDash = lastDash > 0 ? middle.lastIndexOf('-', lastDash - 1) : -1;
    bool isPid = false;
    const qint64 pid = pidDash > 0 ? middle.mid(pidDash + 1, lastDash - pidDash - 1).toLongLong(&isPid) : 0;
    if (isPid && pid > 0) {
        if (middle.left(pidDash) != HostName())
            return false;   // another computer's writer: it cannot be asked
        return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    }
    return ::time(nullptr) - st.st_mtime > 3600;
}

void SetModeAndGroup(int fd, const FileReplaceOptions& options, const QByteArray& target, int& failure)
{
    struct stat old{};
    const bool replacing = ::stat(target.constData(), &old) == 0;
    // The group is given where the system allows it (a member of the group may).
    if (options.group != gid_t(-1))
        (void)::fchown(fd, uid_t(-1), options.group);
    if (options.mode >= 0 && ::fchmod(fd, mode_t(options.mode)) != 0)
        failure = errno;
    if (failure == 0 && options.mode < 0 && replacing)
        (void)::fchmod(fd, old.st_mode & 07777);
}

} // namespace

void UseUnnamedNewFilesForTests(bool on)
{
    g_unnamed = on;
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void RemoveStaleNewFiles(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const QByteArray prefix = NewFilePrefix(path);
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(".new") || name.size() <= prefix.size() + 4)
            continue;
        struct stat st{};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (WriterGone(name.mid(prefix.size(), name.size() - prefix.size() - 4), st))
            (void)::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(dir);
}

NewFileBeside::NewFileBeside(const QString& path, const FileReplaceOptions& options) : m_path(path)
{
    RemoveStaleNewFiles(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (g_unnamed) {
        m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // Linking it into the folder goes through /proc; without it the file gets a name.
        if (m_fd >= 0 && ::access("/proc/self/fd", X_OK) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_unnamed = m_fd >= 0;
    }
    for (int attempt = 0; m_fd < 0 && attempt < 100; ++attempt) {
        m_name = QFile::encodeName(QFileInfo(path).absolutePath()) + '/' + NewFileName(path);
        m_fd = ::open(m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_failure = errno ? errno : EEXIST;
        m_name.clear();
        return;
    }
    SetModeAndGroup(m_fd, options, QFile::encodeName(path), m_failure);
}

NewFileBeside::~NewFileBeside()
{
    Drop();
}

void NewFileBeside::Drop()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_name.isEmpty())
        ::unlink(m_name.constData());
    m_name.clear();
}

bool NewFileBeside::Write(const char* data, qsizetype size)
{
    if (m_failure == 0)
        m_failure = WriteAll(m_fd, data, size);
    return m_failure == 0;
}

bool NewFileBeside::PutInPlace(QString* error)
{
    int failure = m_failure;
    if (failure == 0 && ::fsync(m_fd) != 0)
        failure = errno;
    if (failure == 0 && m_unnamed) {
        // The whole file gets its name now, only to be renamed over the old one.
        const QByteArray name = QFile::encodeName(QFileInfo(m_path).absolutePath()) + '/' + NewFileName(m_path);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            m_name = name;
        else
            failure = errno;
    }
    if (::close(m_fd) != 0 && failure == 0)
        failure = errno;
    m_fd = -1;
    if (failure == 0 && ::rename(m_name.constData(), QFile::encodeName(m_path).constData()) != 0)
        failure = errno;
    if (failure != 0) {
        Drop();
        if (error)
            *error = CannotWrite(m_path, failure);
        return false;
    }
    m_name.clear();
    SyncFolder(QFileInfo(m_path).absolutePath());
    return true;
}

namespace {

// Puts a finished file in place: renamed over the old one and the folder flushed, or
// removed with the reason.
bool PutInPlace(const QByteArray& newFile, const QString& path, int failure, QString* error)
{
    if (failure == 0 && ::rename(newFile.constData(), QFile::encodeName(path).constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(newFile.constData());
        if (error)
            *error = CannotWrite(path, failure);
        return false;
    }
    SyncFolder(QFileInfo(path).absolutePath());
    return true;
}

} // namespace

bool WriteFileReplacing(const QString& path, const QByteArray& bytes, QString* error,
                        const FileReplaceOptions& options)
{
    NewFileBeside file(path, options);
    (void)file.Write(bytes.constData(), bytes.size());
    return file.PutInPlace(error);
}

bool ReplaceWithFinishedFile(const QString& finished, const QString& path, QString* error)
{
    const QByteArray from = QFile::encodeName(finished);
    int failure = 0;
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        failure = errno;
    if (fd >= 0)
        ::close(fd);
    return PutInPlace(from, path, failure, error);
}

} // namespace platform
