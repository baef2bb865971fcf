// Every way of opening a file (the File Open dialog, a recent-file entry, the command
// line, a dropped file, a later instance's request) x every kind of file x nothing or
// a modified document loaded: the questions asked, the error dialog, the commands
// posted, the recent files, the source kind and the modified flag.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "StartupFixture.h"
#include "app/core/AppTexts.h"
#include "app/core/MerovanApp.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/KVRFile.h"
#include "tools/demobatch/DemoBatch.h"

using platform::IDCANCEL;
using platform::IDOK;
using platform::IDYES;

namespace {

enum class Road { Dialog, Recent, CommandLine, Drop, OtherInstance };
enum class Kind { Kvr, KvrMixedCase, Sld, Rst, Hvd, Txt };

const char* RoadName(Road r) {
    switch (r) {
    case Road::Dialog: return "Dialog";
    case Road::Recent: return "Recent";
    case Road::CommandLine: return "CommandLine";
    case Road::Drop: return "Drop";
    case Road::OtherInstance: return "OtherInstance";
    }
    return "";
}

const char* KindName(Kind k) {
    switch (k) {
    case Kind::Kvr: return "kvr";
    case Kind::KvrMixedCase: return "Kvr";
    case Kind::Sld: return "SLD";
    case Kind::Rst: return "rst";
    case Kind::Hvd: return "HVD";
    case Kind::Txt: return "txt";
    }
    return "";
}

// The demo batch and a quantitation document saved from it, made once.
struct Files {
    QTemporaryDir dir;
    QString demo, kvr, kvrMixed, sld, rst, hvd, txt;
};

Files& TheFiles() {
    static Files f;
    static bool made = false;
    if (!made) {
        made = true;
        f.demo = f.dir.filePath("demo");
        EXPECT_TRUE(demobatch::WriteDemoBatch(f.demo).ok);
        f.sld = f.demo + "/Demo.SLD";
        f.rst = f.demo + "/Unk_01.rst";
        QFile::copy(f.demo + "/Unk_01.RST", f.rst);
        f.hvd = f.dir.filePath("old.HVD");
        f.txt = f.dir.filePath("notes.txt");
        for (const QString& p : {f.hvd, f.txt}) {
            QFile file(p);
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        // A quantitation document: the demo sequence opened and written out.
        ScopedProfile profile;
        FakeServices services(profile.Path());
        services.authorizationOn = false;
        FakeShell shell;
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scope(prompts);
        prompts.ExpectDialog(app::kDlgFileOpen, IDCANCEL);
        prompts.ExpectDialog("10737", IDOK);
        CMerovanApp app;
        app.SetShell(&shell);
        app.SetStartupServices(&services);
        EXPECT_TRUE(app.InitInstance({"merovan"}));
        EXPECT_NE(app.OpenDocumentFile(f.sld), nullptr);
        CKVRFile copy(*app.GetDocument()->GetKVRFile());
        f.kvr = f.dir.filePath("Batch.kvr");
        f.kvrMixed = f.dir.filePath("Other.Kvr");
        for (const QString& p : {f.kvr, f.kvrMixed}) {
            copy.FileName(p);
            copy.SetSaveFlag(1);
            EXPECT_TRUE(copy.SaveToDisk());
        }
        copy.ClearSaveFlag();
    }
    return f;
}

QString PathOf(Kind k) {
    Files& f = TheFiles();
    switch (k) {
    case Kind::Kvr: return f.kvr;
    case Kind::KvrMixedCase: return f.kvrMixed;
    case Kind::Sld: return f.sld;
    case Kind::Rst: return f.rst;
    case Kind::Hvd: return f.hvd;
    case Kind::Txt: return f.txt;
    }
    return QString();
}

struct DispatchCase {
    Road road;
    Kind kind;
    bool loaded;  // a modified document is loaded before
};

class OpenDispatchTest : public AppFixture<::testing::TestWithParam<DispatchCase>> {
protected:
    OpenDispatchTest() {
        TheFiles();
        services.authorizationOn = false;
    }
};

TEST_P(OpenDispatchTest, OneRoadForEveryWayOfOpening) {
    const DispatchCase& c = GetParam();
    const QString path = PathOf(c.kind);
    const bool known = c.kind != Kind::Hvd && c.kind != Kind::Txt;
    const int source = c.kind == Kind::Sld ? 1 : c.kind == Kind::Rst ? 2 : 3;

    // Start-up: with the command-line road the path is opened there, else the File Open
    // dialog is cancelled with nothing loaded (its exit is dropped here).
    QStringList start = {"merovan"};
    if (c.road == Road::CommandLine)
        start << path;
    else
        prompts.ExpectDialog(app::kDlgFileOpen, IDCANCEL);
    if (c.road == Road::CommandLine && known)
        prompts.ExpectDialog("10737", IDOK);

    CMerovanDoc* pLoaded = nullptr;
    if (c.road != Road::CommandLine) {
        ASSERT_TRUE(app.InitInstance(start));
        if (c.loaded) {
            prompts.ExpectDialog("10737", IDOK);
            pLoaded = app.OpenDocumentFile(TheFiles().sld);
            ASSERT_NE(pLoaded, nullptr);
            app.GetDocument()->SetModifiedFlag(true);
            // The record of the unsaved change waits in the session.
            LogEvent("Unsaved change", QString(), QString(), QString());
        }
        shell.posted.clear();
        app.RemoveFromRecentFileList(TheFiles().sld);
    }
    CMerovanDoc* pDoc = nullptr;
    CKVRFile* pBefore = nullptr;

    // The questions, in order.
    const bool dialog = c.road == Road::Dialog;
    if (c.loaded && (dialog || known))
        // The save question, once (this user may not save): go on without saving.
        prompts.ExpectMessage(IDYES, "User not allowed to save files");
    if (dialog)
        prompts.ExpectDialog(app::kDlgFileOpen, IDOK, {{"path", path}});
    if (c.kind == Kind::Hvd) {
        prompts.ExpectMessage(IDOK, app::HvdRefusedText());
        prompts.ExpectDialog(app::kDlgOpenError, IDOK);
    } else if (c.kind == Kind::Txt) {
        prompts.ExpectMessage(IDOK, app::UnsupportedTypeText());
        if (dialog)
            prompts.ExpectDialog(app::kDlgOpenError, IDOK);
    } else if (c.road != Road::CommandLine) {
        prompts.ExpectDialog("10737", IDOK);
    }

    bool opened = false;
    switch (c.road) {
    case Road::Dialog:
        pBefore = app.GetDocument()->GetKVRFile();
        app.OnFileOpen();
        opened = app.GetDocument()->GetKVRFile() != pBefore;
        break;
    case Road::Recent:
        app.AddToRecentFileList(path);
        pDoc = app.OnOpenRecentFile(0);
        opened = pDoc != nullptr;
        break;
    case Road::CommandLine:
        opened = app.InitInstance(start);
        break;
    case Road::Drop:
        pDoc = app.OpenDocumentFile(path);
        opened = pDoc != nullptr;
        break;
    case Road::OtherInstance:
        pBefore = app.GetDocument()->GetKVRFile();
        app.OpenRequestFromOtherInstance(path);
        opened = app.GetDocument()->GetKVRFile() != pBefore;
        break;
    }
    CMerovanDoc* doc = app.GetDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(opened, known);
    if (known) {
        EXPECT_EQ(doc->m_nSource, source);
        EXPECT_EQ(doc->GetCurrentFilePath(), path);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(app.GetRecentFileList().value(0), path);
        // The given-up change's record went with the old document; the open's own waits.
        EXPECT_EQ(app.GetComplianceSession().GetPendingEventCount(), 1);
        // The rebuild, then the release of what the open replaced.
        ASSERT_GE(shell.posted.size(), 2);
        EXPECT_EQ(shell.posted.mid(shell.posted.size() - 2),
                  (QList<unsigned>{ID_BUILD_VIEWS, CMerovanDoc::kIdReleaseReplacedDocument}));
        return;
    }
    // Refused: nothing opened; the document as it was, its changes and their record kept.
    EXPECT_EQ(doc->IsModified(), c.loaded);
    if (c.loaded) {
        // The first open's event and the change's.
        EXPECT_EQ(app.GetComplianceSession().GetPendingEventCount(), 2);
    }
    EXPECT_EQ(doc->GetCurrentFilePath(), c.loaded ? TheFiles().sld : QStringLiteral("Uninitialized"));
    const bool errorDialog = c.kind == Kind::Hvd || dialog;
    // The error dialog's default choice ends the application. (An emptied list is not
    // compared with a list that never held anything: Qt's comparison of plain values
    // hands a null pointer to memcmp then.)
    if (errorDialog)
        EXPECT_EQ(shell.posted, QList<unsigned>{ID_APP_EXIT});
    else
        EXPECT_TRUE(shell.posted.isEmpty()) << shell.posted.size() << " commands posted";
    // The dialog road keeps the refused path in the recent files; a recent entry that
    // does not open leaves the list.
    if (dialog)
        EXPECT_EQ(app.GetRecentFileList().value(0), path);
    else
        EXPECT_FALSE(app.GetRecentFileList().contains(path));
}

std::vector<DispatchCase> AllCases() {
    std::vector<DispatchCase> out;
    for (Road r : {Road::Dialog, Road::Recent, Road::CommandLine, Road::Drop, Road::OtherInstance})
        for (Kind k : {Kind::Kvr, Kind::KvrMixedCase, Kind::Sld, Kind::Rst, Kind::Hvd, Kind::Txt})
            for (bool loaded : {false, true})
                if (!(r == Road::CommandLine && loaded))
                    out.push_back({r, k, loaded});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Roads, OpenDispatchTest, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    return std::string(RoadName(info.param.road)) + "_" + KindName(info.param.kind) + "_" +
           (info.param.loaded ? "Loaded" : "Nothing");
});

// A loader that fails: by path the loader's message alone (it says why; a second box
// said it again); from the dialog the error dialog only while nothing is loaded.
class OpenFailureTest : public AppFixture<> {
protected:
    OpenFailureTest() {
        services.authorizationOn = false;
        StartWithoutFile();
        broken = profile.Path() + "/broken.SLD";
        QFile f(broken);
        f.open(QIODevice::WriteOnly);
        f.write("not a sequence");
    }
    QString broken;
};

TEST_F(OpenFailureTest, ByPathAndFromTheDialog) {
    prompts.ExpectMessage(IDOK, "broken.SLD");
    EXPECT_EQ(app.OpenDocumentFile(broken), nullptr);
    EXPECT_TRUE(shell.posted.isEmpty());

    platform::WriteProfileInt("Options", "ExitOnOpenError", 0);
    prompts.ExpectDialog(app::kDlgFileOpen, IDOK, {{"path", broken}});
    prompts.ExpectMessage(IDOK, "broken.SLD");
    prompts.ExpectDialog(app::kDlgOpenError, IDCANCEL);
    app.OnFileOpen();
    // Nothing loaded: the error dialog, then File Open again.
    EXPECT_EQ(shell.posted, (QList<unsigned>{ID_FILE_OPEN}));
    EXPECT_EQ(app.GetRecentFileList().value(0), broken);
}

TEST_F(OpenFailureTest, CancelledSaveQuestionByPathShowsNothingAndKeepsTheRecentEntry) {
    prompts.ExpectDialog("10737", IDOK);
    ASSERT_NE(app.OpenDocumentFile(TheFiles().sld), nullptr);
    app.GetDocument()->SetModifiedFlag(true);
    app.AddToRecentFileList(TheFiles().kvr);
    shell.posted.clear();
    prompts.ExpectMessage(platform::IDNO, "User not allowed to save files");
    EXPECT_EQ(app.OnOpenRecentFile(0), nullptr);
    EXPECT_EQ(app.GetRecentFileList().value(0), TheFiles().kvr);
    EXPECT_TRUE(app.GetDocument()->IsModified());
    EXPECT_EQ(app.GetDocument()->GetCurrentFilePath(), TheFiles().sld);
    EXPECT_TRUE(shell.posted.isEmpty());
}

}  // namespace
