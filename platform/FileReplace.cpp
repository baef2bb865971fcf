#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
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

// A new file beside path with a name no one else uses; -1 with errno.
int CreateBeside(const QString& path, QByteArray* name)
{
    const QFileInfo info(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                  QStringLiteral(".%1.new").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                 QLatin1Char('0')));
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Unless the new file already failed (failure), renames it over the old one in one step
// (rename(2)) and flushes the folder; otherwise removes it and says why.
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
    const QByteArray target = QFile::encodeName(path);
    QByteArray name;
    const int fd = CreateBeside(path, &name);
    if (fd < 0) {
        if (error)
            *error = CannotWrite(path, errno);
        return false;
    }
    int failure = 0;
    struct stat old{};
    const bool replacing = ::stat(target.constData(), &old) == 0;
    // The group is given where the system allows it (a member of the group may).
    if (options.group != gid_t(-1))
        (void)::fchown(fd, uid_t(-1), options.group);
    if (options.mode >= 0 && ::fchmod(fd, mode_t(options.mode)) != 0)
        failure = errno;
    if (failure == 0 && options.mode < 0 && replacing)
        (void)::fchmod(fd, old.st_mode & 07777);
    if (failure == 0)
        failure = WriteAll(fd, bytes.constData(), bytes.size());
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    return PutInPlace(name, path, failure, error);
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
