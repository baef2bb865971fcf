#pragma once
// Writes that run out of room: the process's file-size limit, and a file system of a few
// hundred kilobytes filled to the last byte (a tmpfs mounted where the test runs as the
// super-user; elsewhere the test is skipped with a message).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

// Runs fn with the process's file-size limit set to nBytes; SIGXFSZ is ignored meanwhile,
// so that a write past the limit fails with EFBIG instead of ending the process.
template <class Fn>
void WithFileSizeLimit(rlim_t nBytes, Fn fn) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    lim.rlim_cur = nBytes;
    setrlimit(RLIMIT_FSIZE, &lim);
    fn();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

// A tmpfs of nKBytes mounted on a new folder; unmounted when the object goes.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, int nKBytes) : m_folder(folder) {
        if (geteuid() != 0) {
            m_why = QStringLiteral("a small file system can only be mounted by the super-user");
            return;
        }
        QDir().mkpath(folder);
        const QByteArray dir = QFile::encodeName(folder);
        const QByteArray options = QByteArray("size=") + QByteArray::number(nKBytes) + "k,mode=0777";
        if (::mount("tmpfs", dir.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_why = QStringLiteral("no tmpfs can be mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallFileSystem() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool IsMounted() const { return m_mounted; }
    // Why it is not mounted (the skip message).
    QString WhyNot() const { return m_why; }
    QString Path(const QString& name) const { return m_folder + u'/' + name; }

    // Fills what is left with one file, to the last byte.
    void Fill() {
        const int fd = ::open(QFile::encodeName(Path(QStringLiteral(".filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        char block[4096];
        std::memset(block, 'x', sizeof block);
        for (size_t n = sizeof block; n >= 1; n /= 2)
            while (::write(fd, block, n) == ssize_t(n)) {
            }
        ::close(fd);
    }
    // Frees the room again.
    void Empty() { QFile::remove(Path(QStringLiteral(".filler"))); }

private:
    QString m_folder;
    QString m_why;
    bool m_mounted = false;
};

} // namespace testsupport
