// Files that replace an older one: what a writer killed half way leaves (nothing where
// the new file has no name; a named one that the next write of that file removes), which
// left-over new files a write removes and which it keeps, and a write past the file-size
// limit refused with the system's words.
#include "platform/FileReplace.h"

#include "tests/support/FileLimits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace platform;

namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString HostPart() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return QString::fromLocal8Bit(host).replace(u'/', u'_');
}

struct NamedNewFiles {
    explicit NamedNewFiles(bool named) { UseUnnamedNewFilesForTests(!named); }
    ~NamedNewFiles() { UseUnnamedNewFilesForTests(true); }
};

// A pid no process has: a child that has ended and was reaped.
pid_t EndedPid() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

} // namespace

// A writer killed between its writes and putting the file in place leaves the old file;
// the next write leaves no new file behind, whether the file system gives unnamed files
// or not.
TEST(FileReplace, WriterKilledHalfWayLeavesNoNewFileAfterTheNextWrite) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named new files" : "unnamed new files");
        QTemporaryDir dir;
        const QString path = dir.filePath("Batch.SLD");
        ASSERT_TRUE(WriteFileReplacing(path, "old", nullptr));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            NamedNewFiles mode(named);
            NewFileBeside file(path);
            (void)file.Write("half a file", 11);
            ::raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // The kill leaves a named new file (unnamed ones go with the process).
        EXPECT_EQ(Entries(dir.path()).size(), named ? 2 : 1) << Entries(dir.path()).join(' ').toStdString();
        NamedNewFiles mode(named);
        QString error;
        ASSERT_TRUE(WriteFileReplacing(path, "new", &error)) << error.toStdString();
        EXPECT_EQ(Entries(dir.path()), QStringList{"Batch.SLD"});
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "new");
    }
}

// Which left-over new files a write of Batch.SLD removes: those of a process of this
// computer that has ended and an older version's untouched for more than an hour; not a
// running writer's, another computer's, a fresh one of an older version, or another
// file's.
TEST(FileReplace, WriteRemovesTheNewFilesOfWritersThatAreGone) {
    QTemporaryDir dir;
    const QString host = HostPart();
    const struct {
        QString name;
        qint64 ageSeconds;
        bool removed;
    } cases[] = {
        {QStringLiteral(".Batch.SLD.%1-%2-0000abcd.new").arg(host).arg(EndedPid()), 0, true},
        {QStringLiteral(".Batch.SLD.%1-%2-0000abcd.new").arg(host).arg(::getpid()), 7200, false},
        {QStringLiteral(".Batch.SLD.other-host.lab-%1-0000abcd.new").arg(EndedPid()), 7200, false},
        {QStringLiteral(".Batch.SLD.a1B2c3.new"), 7200, true},
        {QStringLiteral(".Batch.SLD.a1B2c3.new.x"), 7200, false},
        {QStringLiteral(".Batch.SLD.d4E5f6.new"), 60, false},
        {QStringLiteral(".Other.SLD.%1-%2-0000abcd.new").arg(host).arg(EndedPid()), 0, false},
    };
    for (const auto& c : cases) {
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        const utimbuf times{::time(nullptr) - c.ageSeconds, ::time(nullptr) - c.ageSeconds};
        ASSERT_EQ(::utime(QFile::encodeName(f.fileName()).constData(), &times), 0);
    }
    ASSERT_TRUE(WriteFileReplacing(dir.filePath("Batch.SLD"), "batch", nullptr));
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(dir.filePath(c.name)), !c.removed) << c.name.toStdString();
}

// Past the file-size limit a write fails with the system's words for it, and neither
// the old file nor a new one is changed or left.
TEST(FileReplace, WritePastTheFileSizeLimitIsRefusedWithTheSystemsWords) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Big.RST");
    ASSERT_TRUE(WriteFileReplacing(path, "old", nullptr));
    QString error;
    bool written = true;
    testsupport::WithFileSizeLimit(4096, [&] { written = WriteFileReplacing(path, QByteArray(100000, 'x'), &error); });
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << error.toStdString();
    EXPECT_EQ(Entries(dir.path()), QStringList{"Big.RST"});
}
