// Launching the suite's other programs: the configured program starts with its
// arguments; a program that is not set up or not there gives its message.
#include <gtest/gtest.h>

#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "ModalDriver.h"
#include "QtTestEnvironment.h"
#include "app/MainFrame.h"
#include "app/GuiShell.h"
#include "app/core/PolicyFile.h"
#include "compliance/AuditTrail.h"
#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "resources/CommandIds.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/setlan/Setlan.h"
#include "suite/tesmar/InvokeApp.h"
#include "platform/Profile.h"
#include "platform/gui/QtPrompts.h"
#include "suite/tesmar/core/FileDialogs.h"

namespace {

class LaunchTest : public ComplianceTest {
protected:
    // A program that writes its arguments, one a line, next to itself.
    QString Recorder(const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // The administrator sets a program's path in the system profile (with his tool).
    static void Configure(const QString& name, const QString& path) {
        platform::AllowSystemProfileWrites(true);
        platform::WriteValue(platform::ProfileScope::MachineAdmin, tesmar::kProgramsKey, name, path);
        platform::AllowSystemProfileWrites(false);
    }
    static void Unconfigure() {
        platform::AllowSystemProfileWrites(true);
        platform::DeleteKey(platform::ProfileScope::MachineAdmin, tesmar::kProgramsKey);
        platform::AllowSystemProfileWrites(false);
    }
    static QStringList ArgsOf(const QString& program) {
        QFile f(program + ".args");
        if (!QTest::qWaitFor([&] { return f.exists(); }, 20000) || !f.open(QIODevice::ReadOnly))
            return {"<not started>"};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(LaunchTest, TheMenuStartsEachProgramByItsNumber) {
    struct Case { unsigned command; const char* name; };
    const Case cases[] = {
        {ID_LAUNCH_HOME_PAGE, "Home Page"}, {ID_LAUNCH_VINSEL, "Vinsel"}, {ID_LAUNCH_LUDRIN, "Ludrin"},
        {ID_LAUNCH_HESTOR, "Hestor"},       {ID_LAUNCH_TAMRICK, "Tamrick"},
    };
    CMerovanDoc doc(&theApp);
    CMainFrame frame(&doc);
    CSecurityCheck security(WriteTestPolicy(dir.path()));
    frame.LoadMenu(&security);
    for (const Case& c : cases) {
        const QString program = Recorder(QString(c.name).remove(' ').toLower());
        Configure(c.name, program);
        QAction* item = frame.menuBar()->findChild<QAction*>(QStringLiteral("cmd%1").arg(c.command));
        ASSERT_NE(item, nullptr) << c.name;
        item->trigger();
        EXPECT_EQ(ArgsOf(program), QStringList{}) << c.name;   // started, without arguments
    }
}

TEST_F(LaunchTest, ArgumentsReachTheProgramAsGiven) {
    const QString program = Recorder("pomark");
    Configure("Pomark", program);
    const QStringList args{"/App", "Korvat Pelorix Merovan", "a; rm -rf $HOME", "\"quoted\" 'x'"};
    EXPECT_TRUE(InvokeApp(QStringLiteral("Pomark"), args));
    EXPECT_EQ(ArgsOf(program), args);
}

TEST_F(LaunchTest, AMissingProgramGivesItsMessage) {
    struct Case { const char* value; const char* message; };
    const Case cases[] = {
        {nullptr, "Hestor is not set up on this computer."},
        {"   ", "Hestor is not set up on this computer."},
        {"/no/such/hestor", "Hestor cannot be started: the program\n/no/such/hestor\nwas not found."},
    };
    for (const Case& c : cases) {
        Unconfigure();
        if (c.value)
            Configure("Hestor", c.value);
        prompts.ExpectMessage(platform::IDOK, c.message);
        EXPECT_FALSE(InvokeApp(tesmar::kProgramHestor, 0)) << c.message;
    }
    prompts.ExpectMessage(platform::IDOK, "Program number 42 is not known.");
    EXPECT_FALSE(InvokeApp(42, 0));
}

// A path the user sets, in his profile or in his copy of the machine-wide values, names
// no program: only the administrator's system profile does.
TEST_F(LaunchTest, AProgramTheUserNamesIsNeverStarted) {
    const QString mine = Recorder("mine");
    CFRegKey(HKEY_CURRENT_USER, tesmar::kProgramsKey, 1, 1).WriteStr("Hestor", mine);
    CFRegKey(HKEY_LOCAL_MACHINE, tesmar::kProgramsKey, 1, 1).WriteStr("Hestor", mine);
    prompts.ExpectMessage(platform::IDOK, "Hestor is not set up on this computer.");
    EXPECT_FALSE(InvokeApp(tesmar::kProgramHestor, 0));
    const QString admins = Recorder("hestor");
    Configure("Hestor", admins);
    EXPECT_TRUE(InvokeApp(tesmar::kProgramHestor, 0));
    EXPECT_EQ(ArgsOf(admins), QStringList{});
    EXPECT_FALSE(QFile::exists(mine + ".args"));
}

// Tools > Audit Trail: the suite's viewer when the administrator set one up (with "/App"
// and the title); else the program's own window over the session's store, whose export
// is a file the program wrote (a file-tracking record and an event).
TEST_F(LaunchTest, AuditTrailStartsTheConfiguredViewerElseShowsTheTrailWindow) {
    RegisterAppDialogs();
    platform::QtPrompts screen;
    platform::DialogRequest request;
    request.id = QString::fromLatin1(CMerovanDoc::kDlgAuditTrail);
    request.in.insert("database", db);
    request.in.insert("dataSet", "Study 1");
    request.in.insert("application", "Merovan");

    const QString viewer = Recorder("pomark");
    Configure("Pomark", viewer);
    EXPECT_EQ(screen.RunDialog(request), platform::IDOK);
    EXPECT_EQ(ArgsOf(viewer), (QStringList{"/App", "Merovan"}));

    Unconfigure();
    struct Logging {
        Logging() { theApp.m_bComplianceLogging = true; }
        ~Logging() { theApp.m_bComplianceLogging = false; }
    } logging;
    LogEventCommitted(QStringLiteral("Open sample file"), QStringLiteral("\"/data/Run.KVR\""), QString(), QString());
    const QString exported = dir.filePath("trail.csv");
    QStringList shown;
    bool steered = false;
    OnNextModal([&](QWidget* window) {
        steered = true;
        auto* table = window->findChild<QTableView*>("records");
        ASSERT_NE(table, nullptr);
        for (int r = 0; r < table->model()->rowCount(); ++r)
            for (int c = 0; c < table->model()->columnCount(); ++c)
                shown << table->model()->index(r, c).data().toString();
        prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), platform::IDOK, {{"path", exported}});
        QTest::mouseClick(window->findChild<QPushButton*>("export"), Qt::LeftButton);
        window->close();
    });
    EXPECT_EQ(screen.RunDialog(request), platform::IDOK);
    ASSERT_TRUE(steered) << "no trail window came up";
    EXPECT_TRUE(shown.contains("Open sample file")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("Anna Berg (anna)"));
    EXPECT_TRUE(QFile::exists(exported));
    EXPECT_EQ(Query("SELECT detail FROM events WHERE event = 'Export audit trail'"),
              (std::vector<QStringList>{{'"' + exported + '"'}}));
    EXPECT_EQ(Query("SELECT folder || file_name FROM file_tracking"), (std::vector<QStringList>{{exported}}));
}

} // namespace
