// A save that cannot finish leaves the old file whole, writes no record, commits
// nothing and keeps the document modified; a writer killed half way leaves a loadable file.
#include "SaveFixture.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "suite/dorvex/SeqRow.h"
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

TEST_F(InterruptedSave, WriterKilledWhileWritingLeavesALoadableFile) {
    MakeLarge();
    const QString path = Path("Killed.KVR");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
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
    }
}

} // namespace
