// Two windows on one batch (two instances of the program, or two users): a save never
// replaces unseen a file the other window saved after this one opened or saved it. The
// user is told and may save under another name; nothing either window saved is lost.
#include "SaveFixture.h"

#include <QFile>

#include <sys/stat.h>
#include <utime.h>

namespace {

class TwoWindows : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        Edit();
        ExpectSaveDialog(path);
        doc->OnFileSave();
        ASSERT_FALSE(doc->IsModified());
    }
    // The other window opens the batch, changes its description and saves it.
    void OtherWindowSaves(const QString& description) {
        CKVRFile other(path, 0);
        ASSERT_FALSE(other.IsError()) << other.GetErrorMessage().toStdString();
        other.GetHeader().WriteDesc(description);
        other.SetSaveFlag(1);
        ASSERT_TRUE(other.SaveToDisk()) << other.GetErrorMessage().toStdString();
        other.ClearSaveFlag();
    }
    static QString Description(const QString& file) {
        CKVRFile back(file, 0);
        return back.IsError() ? QStringLiteral("(unreadable)") : back.GetHeader().ReadDesc();
    }
    const QString path = Path("Batch.KVR");
};

} // namespace

TEST_F(TwoWindows, SaveOverTheOtherWindowsSaveIsToldAndOffersSaveAs) {
    OtherWindowSaves(QStringLiteral("the other window's work"));
    const QByteArray theirs = FileBytes(path);
    const int tracking = Count("file_tracking");

    // No: nothing is saved and the window keeps its work.
    Edit(QStringLiteral("13.0"));
    prompts.ExpectMessage(platform::IDNO, QStringLiteral("was saved by another program or user since you opened"));
    doc->OnFileSave();
    EXPECT_EQ(FileBytes(path), theirs);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Count("file_tracking"), tracking);

    // Save As onto the same name is refused with the reason, whatever the dialog said.
    ExpectSummaryDialog(platform::IDOK);
    ExpectSaveDialog(path);
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("so it was not replaced"));
    doc->OnFileSaveAs();
    EXPECT_EQ(FileBytes(path), theirs);
    EXPECT_TRUE(doc->IsModified());

    // Yes: saved under another name (the dialog proposes one no file has); the other
    // window's file stays as it saved it.
    prompts.ExpectMessage(platform::IDYES, QStringLiteral("save your work under another name"));
    prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), [&](platform::DialogRequest& req) {
        EXPECT_EQ(req.in.value("fileName").toString(), QStringLiteral("Batch (2).KVR"));
        req.out.insert("path", Path("Mine.KVR"));
        return platform::IDOK;
    });
    doc->OnFileSave();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), Path("Mine.KVR"));
    EXPECT_EQ(FileBytes(path), theirs);
    EXPECT_EQ(Description(path), QStringLiteral("the other window's work"));
    EXPECT_NE(Description(Path("Mine.KVR")), QStringLiteral("the other window's work"));
    EXPECT_EQ(Audit("SELECT file_name FROM file_tracking ORDER BY seq DESC LIMIT 1"),
              (QList<QStringList>{{"Mine.KVR"}}));

    // Its own file is its own again: the next save goes in place without a word.
    Edit(QStringLiteral("14.0"));
    doc->OnFileSave();
    EXPECT_FALSE(doc->IsModified());
}

// A file the other window only touched (its bytes as this window wrote them) or a save
// of this window's own is no change: the save goes in place.
TEST_F(TwoWindows, FileTouchedOrSavedByThisWindowIsReplacedWithoutAWord) {
    const utimbuf later{::time(nullptr) + 100, ::time(nullptr) + 100};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &later), 0);
    Edit(QStringLiteral("13.0"));
    doc->OnFileSave();
    EXPECT_FALSE(doc->IsModified());
    Edit(QStringLiteral("14.0"));
    doc->OnFileSave();
    EXPECT_FALSE(doc->IsModified());
}
