// A save that cannot finish leaves the old file whole, writes no record, commits
// nothing and keeps the document modified; a writer killed half way leaves a loadable file.
#include "SaveFixture.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileReplace.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/Sequence.h"
#include "tests/support/FileLimits.h"

namespace {

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class InterruptedSave : public SaveFixture {
protected:
    // A document of some size: 96 rows and 20 components.
    void MakeLarge() {
        for (int c = 0; c < 20; ++c)
            AddComponent(QStringLiteral("Component %1").arg(c));
        for (int r = 0; r < 96; ++r) {
            CSeqRow row;
            row.RowNumber(r);
            row.RawFile(QStringLiteral("S%1").arg(r));
            row.Path(QStringLiteral("/data/run 7"));
            row.SampleName(QStringLiteral("Sample %1 of the second review").arg(r));
            doc->GetTalloFile()->AddSeqRow(row);
        }
    }
};

// Runs fn while the folder cannot be written: mode 0555, and, for the super-user whom
// modes do not stop, with the effective user switched to "nobody" meanwhile.
template <class Fn>
void WithReadOnlyFolder(const QString& folder, const QString& parent, Fn fn) {
    QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther);
    const bool bRoot = geteuid() == 0;
    if (bRoot) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    fn();
    if (bRoot) {
        ASSERT_EQ(seteuid(0), 0);
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(InterruptedSave, FailedWriteLeavesTheFileRecordsAndFlagAsTheyWere) {
    MakeLarge();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("ro"));
    const QString folder = Path("ro");
    const QString path = folder + "/Batch.KVR";
    ExpectSaveDialog(path);
    doc->OnFileSave();
    ASSERT_TRUE(QFile::exists(path));
    const QByteArray before = Bytes(path);
    ASSERT_GT(before.size(), 8192);

    enum Mode { ReadOnlyFolder, FileSizeLimit };
    for (Mode mode : {ReadOnlyFolder, FileSizeLimit}) {
        SCOPED_TRACE(mode == ReadOnlyFolder ? "read-only folder" : "file-size limit");
        Edit(mode == ReadOnlyFolder ? QStringLiteral("20") : QStringLiteral("21"));
        doc->GetTalloFile()->SeqRow(5)->SampleName(QStringLiteral("changed %1").arg(int(mode)));
        const int tracking = Count("file_tracking");
        const int events = Count("events");
        const int history = Count("history");
        prompts.ExpectMessage(platform::IDOK, QStringLiteral("Error saving file"));
        if (mode == ReadOnlyFolder)
            WithReadOnlyFolder(folder, m_dir.path(), [&] { doc->OnFileSave(); });
        else
            testsupport::WithFileSizeLimit(rlim_t(before.size() / 2), [&] { doc->OnFileSave(); });
        EXPECT_EQ(Bytes(path), before);
        EXPECT_EQ(Count("file_tracking"), tracking);
        EXPECT_EQ(Count("events"), events);
        EXPECT_EQ(Count("history"), history);
        EXPECT_EQ(PendingHistory(), 1);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetKVRFile()->FileName(), path);
        EXPECT_FALSE(doc->GetKVRFile()->IsError());
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files) == QStringList{"Batch.KVR"});
        (void)theApp.m_complianceSession.DiscardAllRecords();
    }
    // Once the write can go through, it does.
    Edit();
    doc->OnFileSave();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_NE(Bytes(path), before);
}

// A save that runs out of room says so in the system's words, whatever the file: the
// document (written piece by piece) and a sequence (written whole), past the file-size
// limit ("File too large") and on a full disk ("No space left on device"); the old file
// stays and no new file is left beside it.
TEST_F(InterruptedSave, FailedWriteOfEachKindOfFileSaysTheSystemsWords) {
    MakeLarge();
    testsupport::SmallFileSystem disk(Path("small"), 1024);
    const bool full = disk.IsMounted();
    if (!full)
        std::fprintf(stderr, "the full-disk cases are skipped: %s\n", qPrintable(disk.WhyNot()));
    CKVRFile kvr(*doc->GetKVRFile());
    CSequence sld;
    for (int r = 0; r < 96; ++r)
        sld.Add(*doc->GetTalloFile()->SeqRow(r));
    const struct {
        const char* name;
        CBaseIO* file;
        const char* fileName;
    } kinds[] = {{"document", &kvr, "Batch.KVR"}, {"sequence", &sld, "Batch.SLD"}};
    for (const auto& k : kinds) {
        for (bool onFullDisk : {false, true}) {
            if (onFullDisk && !full)
                continue;
            SCOPED_TRACE(std::string(k.name) + (onFullDisk ? " on a full disk" : " past the file-size limit"));
            const QString folder = onFullDisk ? Path("small") : m_dir.path();
            const QString path = folder + u'/' + QLatin1String(k.fileName);
            k.file->FileName(path);
            k.file->SetSaveFlag(1);
            ASSERT_TRUE(k.file->SaveToDisk()) << k.file->GetErrorMessage().toStdString();
            const QByteArray before = Bytes(path);
            ASSERT_GT(before.size(), 4096);
            int written = 1;
            if (onFullDisk) {
                disk.Fill();
                written = k.file->SaveToDisk();
                disk.Empty();
            } else {
                testsupport::WithFileSizeLimit(rlim_t(before.size() / 2), [&] { written = k.file->SaveToDisk(); });
            }
            k.file->ClearSaveFlag();
            EXPECT_EQ(written, 0);
            const QString words = QString::fromLocal8Bit(std::strerror(onFullDisk ? ENOSPC : EFBIG));
            EXPECT_TRUE(k.file->GetErrorMessage().contains(words)) << k.file->GetErrorMessage().toStdString();
            EXPECT_FALSE(k.file->GetErrorMessage().contains(QLatin1String("Unknown error")));
            k.file->ClearError();
            EXPECT_EQ(Bytes(path), before);
            QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            left.removeAll(QStringLiteral(".filler"));
            EXPECT_TRUE(left.contains(QLatin1String(k.fileName)));
            EXPECT_TRUE(left.filter(QStringLiteral(".new")).isEmpty()) << left.join(' ').toStdString();
        }
    }
}

// ... and, after the next save, no new file of its own: on a file system without unnamed
// files (every other round) the next save removes the one the killed writer left.
TEST_F(InterruptedSave, WriterKilledWhileWritingLeavesALoadableFile) {
    MakeLarge();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("killed"));
    const QString path = Path("killed/Killed.KVR");
    for (int round = 0; round < 4; ++round) {
        const bool named = round % 2 == 1;
        SCOPED_TRACE(named ? "named new files" : "unnamed new files");
        platform::UseUnnamedNewFilesForTests(!named);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child only writes files: it saves the document again and again and
            // reports each finished write.
            close(fds[0]);
            CKVRFile copy(*doc->GetKVRFile());
            copy.FileName(path);
            copy.SetSaveFlag(1);
            for (int i = 0;; ++i) {
                copy.GetHeader().WriteDesc(QStringLiteral("write %1").arg(i));
                if (!copy.SaveToDisk())
                    _exit(2);
                if (write(fds[1], "x", 1) != 1)
                    _exit(3);
            }
        }
        close(fds[1]);
        char buf[3];
        ASSERT_EQ(read(fds[0], buf, 3) > 0, true);
        // Killed in the middle of a later write.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(fds[0]);
        EXPECT_TRUE(WIFSIGNALED(status));
        CKVRFile back(path, 0);
        EXPECT_FALSE(back.IsError()) << back.GetErrorMessage().toStdString();
        EXPECT_EQ(back.CurrentBracket()->GetTalloFile()->NumSeqRows(), 96);
        back.SetSaveFlag(1);
        ASSERT_TRUE(back.SaveToDisk()) << back.GetErrorMessage().toStdString();
        back.ClearSaveFlag();
        EXPECT_EQ(QDir(Path("killed")).entryList(QDir::Files | QDir::Hidden), QStringList{"Killed.KVR"});
    }
    platform::UseUnnamedNewFilesForTests(true);
}

} // namespace
