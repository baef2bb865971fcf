#include "suite/ambrel/StoreFiles.h"

#include "platform/FileReplace.h"
#include "suite/ambrel/AuditHead.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ambrel {

gid_t StoreGroup(const QString& databasePath)
{
    struct stat st{};
    const QByteArray folder = QFile::encodeName(QFileInfo(databasePath).absolutePath());
    return ::stat(folder.constData(), &st) == 0 ? st.st_gid : gid_t(-1);
}

namespace {

// The group and mode of an open file of the store (the umask does not apply to fchmod).
void Share(int fd, gid_t group)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())
        return;
    if (group != gid_t(-1) && st.st_gid != group)
        (void)::fchown(fd, uid_t(-1), group);   // a member of the group may give it the group
    if ((st.st_mode & 07777) != kStoreFileMode)
        (void)::fchmod(fd, kStoreFileMode);
}

} // namespace

bool CreateStoreFile(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kStoreFileMode);
    if (fd < 0) {
        if (errno == EEXIST)
            return true;
        if (error)
            *error = platform::SystemErrorText(errno);
        return false;
    }
    Share(fd, StoreGroup(path));
    ::close(fd);
    platform::SyncFolder(QFileInfo(path).absolutePath());
    return true;
}

void ShareStoreFile(const QString& path)
{
    // Through a path descriptor, which reads and writes nothing: closing a descriptor
    // of the file opened for reading or writing would release every POSIX lock this
    // process holds on it, SQLite's locks of its open connections among them (another
    // process would then take the database for its last user, checkpoint it and remove
    // the write-ahead log under the connections that still write to it). Closing a path
    // descriptor releases none.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        const gid_t group = StoreGroup(path);
        if (group != gid_t(-1) && st.st_gid != group)
            (void)::fchownat(fd, "", uid_t(-1), group, AT_EMPTY_PATH);   // a member of the group may give it the group
        // The mode through the descriptor's name in /proc: chmod follows it to the very
        // file the descriptor holds and opens nothing.
        if ((st.st_mode & 07777) != kStoreFileMode)
            (void)::chmod(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), kStoreFileMode);
    }
    ::close(fd);
}

void ShareStoreFiles(const QString& databasePath)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral(".lock")})
        ShareStoreFile(databasePath + suffix);
    ShareStoreFile(HeadFilePath(databasePath));
}

bool ReplaceStoreFile(const QString& path, const QByteArray& bytes, QString* error)
{
    platform::FileReplaceOptions options;
    options.mode = kStoreFileMode;
    options.group = StoreGroup(path);
    return platform::WriteFileReplacing(path, bytes, error, options);
}

} // namespace ambrel
