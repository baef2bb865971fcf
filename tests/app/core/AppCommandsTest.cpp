// The application object's commands: About text, recent files, File Open, open by
// path, the open-error dialog and page set-up.
#include <gtest/gtest.h>

#include <QFile>

#include "StartupFixture.h"
#include "app/core/AppTexts.h"
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "platform/Feedback.h"
#include "hooks/TestSystemProfile.h"

using platform::IDCANCEL;
using platform::IDOK;

namespace {

struct AboutCase {
    const char* title;
    const char* expected;
};

class AboutTextTest : public ::testing::TestWithParam<AboutCase> {};

TEST_P(AboutTextTest, ProductTextRule) {
    EXPECT_EQ(CMerovanApp::AboutProductText(QString::fromUtf8(GetParam().title), "Merovan"),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Titles, AboutTextTest, ::testing::Values(
    AboutCase{"Korvat Pelorix Merovan", "Pelorix"},
    AboutCase{"Pelorix Merovan", "Pelorix"},
    AboutCase{"  Korvat  Suite Pro Merovan ", "Suite Pro"},
    AboutCase{"Alpha Beta Gamma", "Alpha"},          // neither maker nor name: up to the first blank
    AboutCase{"Korvat Merovan", ""},
    AboutCase{"Single", "Single"}));

// An application object with its document, started far enough for the commands.
class CommandsTest : public AppFixture<> {
protected:
    CommandsTest() {
        services.authorizationOn = false;
        StartWithoutFile();
        doc = app.GetDocument();
    }
    QString MakeFile(const QString& name) {
        const QString p = profile.Path() + "/" + name;
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return p;
    }

    CMerovanDoc* doc = nullptr;
};

// A report job's file-tracking record that cannot be kept is said with the store's own
// reason; nothing claims that the program will end, and it does not.
TEST_F(CommandsTest, AReportFileWhoseRecordCannotBeKeptSaysWhyAndNotThatTheProgramEnds) {
    // A system profile whose compliance database lies below a plain file.
    const QString blocker = MakeFile("not-a-folder");
    testhooks::SystemProfileValues values;
    values.auditDatabase = blocker + "/audit.db";
    const QString ini = profile.Path() + "/system.ini";
    ASSERT_TRUE(testhooks::WriteSystemProfile(ini, values));
    testhooks::SetTestSystemProfile(ini);
    app.m_bComplianceLogging = true;
    prompts.ExpectMessage(IDOK, "cannot be created");
    app.LogFileTrackingCommitted(profile.Path() + "/Demo_Summary.pdf", 0);
    testhooks::SetTestSystemProfile(QString());
    ASSERT_FALSE(prompts.Questions().isEmpty());
    EXPECT_FALSE(prompts.Questions().last().text.contains("shut down")) << prompts.Questions().last().text.toStdString();
    EXPECT_FALSE(shell.posted.contains(ID_APP_EXIT));
}

TEST_F(CommandsTest, AboutBoxGetsNameAndProductText) {
    app.OnAppAbout();
    EXPECT_EQ(shell.aboutName, QStringLiteral("Merovan"));
    EXPECT_EQ(shell.aboutProduct, QStringLiteral("Pelorix"));
}

TEST_F(CommandsTest, RecentFilesKeepFourNewestFirst) {
    app.AddToRecentFileList(QString());
    EXPECT_TRUE(app.GetRecentFileList().isEmpty());
    for (const char* n : {"/a.kvr", "/b.kvr", "/c.kvr", "/d.kvr", "/e.kvr", "/c.kvr"})
        app.AddToRecentFileList(n);
    EXPECT_EQ(app.GetRecentFileList(), (QStringList{"/c.kvr", "/e.kvr", "/d.kvr", "/b.kvr"}));
    // Kept in the profile for the next run.
    EXPECT_EQ(platform::GetProfileString("Recent File List", "File1"), QStringLiteral("/c.kvr"));
    EXPECT_EQ(platform::GetProfileString("Recent File List", "File4"), QStringLiteral("/b.kvr"));
}

TEST_F(CommandsTest, CancelledFileOpenWithNothingLoadedEndsTheApplication) {
    doc->SetModifiedFlag(true);
    // Unsaved changes are asked about first; going on discards them.
    prompts.ExpectMessage(platform::IDYES);
    QVariantMap in;
    prompts.ExpectDialog(app::kDlgFileOpen, [&](platform::DialogRequest& r) { in = r.in; return IDCANCEL; });
    app.OnFileOpen();
    EXPECT_EQ(shell.posted, (QList<unsigned>{app::kIdAppExit}));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(in.value("filter").toString(), app::OpenFilter());
    EXPECT_EQ(in.value("folder").toString(), doc->GetMethodPath());
}

TEST_F(CommandsTest, CancelledSavePromptOpensNothing) {
    doc->SetModifiedFlag(true);
    prompts.ExpectMessage(platform::IDNO);
    app.OnFileOpen();
    EXPECT_TRUE(shell.posted.isEmpty());
    EXPECT_TRUE(doc->IsModified());
}

struct RefusedCase {
    const char* file;
    const char* message;
    int exitOnOpenError;    // profile value before
    unsigned posted;
};

class RefusedTypeTest : public CommandsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTypeTest, RefusalThenErrorDialogThenExitOrOpenAgain) {
    const RefusedCase& c = GetParam();
    platform::WriteProfileInt("Options", "ExitOnOpenError", c.exitOnOpenError);
    const QString path = MakeFile(c.file);
    prompts.ExpectDialog(app::kDlgFileOpen, IDOK, {{"path", path}});
    prompts.ExpectMessage(IDOK, QString::fromUtf8(c.message));
    prompts.ExpectDialog(app::kDlgOpenError, IDCANCEL);   // Escape: the value stays
    app.OnFileOpen();
    EXPECT_EQ(shell.posted, (QList<unsigned>{c.posted}));
    EXPECT_EQ(platform::GetProfileInt("Options", "ExitOnOpenError", -1), c.exitOnOpenError);
    // A refused path joins the recent files; the chosen folder becomes the method folder.
    EXPECT_EQ(app.GetRecentFileList().value(0), path);
    EXPECT_EQ(platform::GetProfileString("Options", "MethodPath"), profile.Path() + "/");
    EXPECT_EQ(doc->GetCurrentFilePath(), QStringLiteral("Uninitialized"));
}

INSTANTIATE_TEST_SUITE_P(Types, RefusedTypeTest, ::testing::Values(
    RefusedCase{"old.HVD", "File format not currently supported due to work\nbeing done with multiple brackets", 1, 57665},
    RefusedCase{"old.hvd", "File format not currently supported", 0, 57601},
    RefusedCase{"notes.txt", "The selected file type is not supported at this time.", 1, 57665}));

TEST_F(CommandsTest, ErrorDialogChoiceIsWrittenBack) {
    platform::WriteProfileInt("Options", "ExitOnOpenError", 1);
    QVariantMap in;
    prompts.ExpectDialog(app::kDlgOpenError, [&](platform::DialogRequest& r) {
        in = r.in;
        r.out["exitOnOpenError"] = 0;
        return IDOK;
    });
    app.ShowOpenErrorDialog();
    EXPECT_EQ(in.value("exitOnOpenError").toInt(), 1);
    EXPECT_EQ(platform::GetProfileInt("Options", "ExitOnOpenError", -1), 0);
    EXPECT_EQ(shell.posted, (QList<unsigned>{app::kIdFileOpen}));
}

struct RecentCase {
    const char* name;
    const char* file;       // created unless `missing`
    bool missing;
    QStringList messages;   // expected message boxes (start of their text), in order
    bool statusNote;        // the status line says that the entry was removed
};

class RecentEntryTest : public CommandsTest, public ::testing::WithParamInterface<RecentCase> {};

TEST_P(RecentEntryTest, AnEntryThatDoesNotOpenLeavesTheListButOpenByPathKeepsIt) {
    const RecentCase& c = GetParam();
    const QString path = c.missing ? profile.Path() + "/" + c.file : MakeFile(c.file);
    const QString other = MakeFile("other.kvr");
    app.AddToRecentFileList(path);
    app.AddToRecentFileList(other);
    auto expectMessages = [&] {
        for (const QString& m : c.messages)
            prompts.ExpectMessage(IDOK, QString(m).replace("%1", path));
    };
    // By path (command line, drop, another instance): the list stays as it was.
    expectMessages();
    EXPECT_EQ(app.OpenDocumentFile(path), nullptr);
    EXPECT_EQ(app.GetRecentFileList(), (QStringList{other, path}));
    // From the list: the entry goes, the others stay.
    expectMessages();
    EXPECT_EQ(app.OnOpenRecentFile(1), nullptr);
    EXPECT_EQ(app.GetRecentFileList(), (QStringList{other}));
    EXPECT_EQ(platform::LastStatusMessage().contains(path), c.statusNote) << platform::LastStatusMessage().toStdString();
    EXPECT_EQ(platform::GetProfileString("Recent File List", "File2"), QString());
    EXPECT_EQ(app.OnOpenRecentFile(5), nullptr);   // no such entry: nothing
}

INSTANTIATE_TEST_SUITE_P(Cases, RecentEntryTest, ::testing::Values(
    RecentCase{"Missing", "gone.KVR", true,
               {"Cannot locate file %1\r\nRemoving from the Most Recently Used list."}, false},
    // One box, the loader's (it says why); the status line tells of the entry.
    RecentCase{"LoaderFails", "bad.Kvr", false, {"Error in opening file <%1>"}, true},
    RecentCase{"UnknownType", "x.doc", false, {"The selected file type is not supported at this time."}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, IdleUpdatesTheCommandsFirstThenStops) {
    EXPECT_TRUE(app.OnIdle(0));
    EXPECT_EQ(shell.idleUpdates, 1);
    EXPECT_FALSE(app.OnIdle(1));
    EXPECT_FALSE(app.OnIdle(7));
    EXPECT_EQ(shell.idleUpdates, 1);
}

TEST_F(CommandsTest, OpenRequestOfAnotherInstanceAfterStartUpOpensAtOnce) {
    const QString path = profile.Path() + "/gone.SLD";
    prompts.ExpectMessage(IDOK, "Cannot locate file " + path);
    app.OpenRequestFromOtherInstance(path);
    EXPECT_TRUE(app.PendingOpenRequests().isEmpty());
    app.OpenRequestFromOtherInstance(QString());   // activation only: nothing to open
}

TEST_F(CommandsTest, PageSetupKeepsTheConfirmedSettingsOnly) {
    prompts.ExpectDialog(app::kDlgPageSetup, IDCANCEL);
    EXPECT_EQ(app.DoPageSetupDialog(), nullptr);
    EXPECT_TRUE(app.GetPrinterSettings().isEmpty());

    const QVariantMap chosen{{"printer", "Lab-2"}, {"orientation", 1}};
    prompts.ExpectDialog(app::kDlgPageSetup, IDOK, {{"devMode", chosen}});
    std::unique_ptr<CPrintDialog> dlg(app.DoPageSetupDialog());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->m_devMode, chosen);
    EXPECT_EQ(app.GetPrinterSettings(), chosen);

    // The next dialog starts from them; a cancel leaves them.
    QVariantMap in;
    prompts.ExpectDialog(app::kDlgPageSetup, [&](platform::DialogRequest& r) { in = r.in; return IDCANCEL; });
    app.OnFilePrintSetup();
    EXPECT_EQ(in.value("devMode").toMap(), chosen);
    EXPECT_EQ(app.GetPrinterSettings(), chosen);
}

} // namespace
