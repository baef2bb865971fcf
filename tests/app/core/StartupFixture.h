/*
 * Runs the application's start-up without real services, windows or dialogs. A test sets the
 * public fields of the fakes before InitInstance, the application asks the fakes through its two
 * interfaces, and the answers come straight from those fields while the questions are added to
 * string lists. Dialogs and message boxes are answered from a queue that the test fills
 * beforehand, in the order in which they will appear. The fixture owns all these objects and
 * connects them to the application in its constructor.
 */
#pragma once
// Scripted stand-ins for what start-up asks: the services (rights, compliance session,
// identity, data-set key) and the windowing shell. Each records its calls in order.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/core/AppShell.h"
#include "app/core/AppTexts.h"
#include "app/core/MerovanApp.h"
#include "app/core/StartupServices.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/sekvar/SecurityCheck.h"

class FakeServices : public CStartupServices {
public:
    explicit FakeServices(const QString& dir) : m_dir(dir) {}

    // Configuration.
    bool runAllowed = true;
    // Being in a set means forbidden or hidden, so the empty default sets allow and show every
    // control.
    QSet<unsigned> forbidden;
    QSet<unsigned> hidden;
    bool authorizationOn = true;
    long initResult = 0;
    long registerResult = 0;
    QString storedDataSet = QStringLiteral("Study A");
    QString securityUser = QStringLiteral("jdoe");
    QString securityFullName = QStringLiteral("Jane Doe");

    // What was asked.
    QStringList calls;
    QStringList registerTexts;
    QStringList systemEvents;
    // The marker differs from an empty name, so a test can tell a call that never came from one
    // with an empty argument.
    QString auditDataSet = QStringLiteral("<none>");
    QString writtenDataSet = QStringLiteral("<none>");

    // The fake keeps no pointer to the new object and does not delete it.
    CSecurityCheck* CreateSecurityClient() override {
        calls << "CreateSecurityClient";
        // A real client on a policy that does not exist: every fake answer comes from
        // this class, the object only has to exist.
        return new CSecurityCheck(m_dir + "/no-policy.json");
    }
    void LogSystemEvent(CSecurityCheck*, const QString& app, const QString& event) override {
        calls << "LogSystemEvent " + event;
        systemEvents << app + "|" + event;
    }
    // The flag is written as 1 or 0, giving for example "Authorize 10972 1 Merovan Authorize
    // Application". The last argument is not recorded.
    bool AuthorizeOperation(unsigned op, bool show, const QString& key, CSecurityCheck*, const QString& text,
                            const QString&) override {
        calls << QString("Authorize %1 %2 %3 %4").arg(op).arg(show).arg(key, text);
        return runAllowed;
    }
    bool IsCommandForbidden(unsigned id, CSecurityCheck*) override {
        calls << QString("Forbidden %1").arg(id);
        return forbidden.contains(id);
    }
    bool IsControlHidden(unsigned id, CSecurityCheck*) override {
        calls << QString("Hidden %1").arg(id);
        return hidden.contains(id);
    }
    bool IsAuthorizationTurnedOn(CSecurityCheck*) override {
        calls << "IsAuthorizationTurnedOn";
        return authorizationOn;
    }
    // The name and text getters leave no entry in calls, so they can be asked any number of times
    // without upsetting an exact comparison of the list.
    QString SecurityUserName(CSecurityCheck*) override { return securityUser; }
    QString SecurityFullName(CSecurityCheck*) override { return securityFullName; }
    void SetAuditDatabase(CSecurityCheck*, CAmbrel*, const QString& name) override {
        calls << "SetAuditDatabase " + name;
        auditDataSet = name;
    }
    long ComplianceInit(CAmbrel&) override {
        calls << "ComplianceInit";
        return initResult;
    }
    long ComplianceRegister(CAmbrel&, const QStringList& texts) override {
        calls << "ComplianceRegister";
        registerTexts = texts;
        return registerResult;
    }
    void ComplianceLastErrorBox(CAmbrel&) override { calls << "LastErrorBox"; }
    QString ConnectionDownText(CAmbrel&) override { return QStringLiteral("connection is down"); }
    QString OsUserName() override { return QStringLiteral("osuser"); }
    QString ComputerName() override { return QStringLiteral("bench-07"); }
    QString ReadSelectedDataSet() override {
        calls << "ReadSelectedDataSet";
        return storedDataSet;
    }
    // storedDataSet stays as configured, so a later read still returns the old name and not the
    // one written here.
    void WriteSelectedDataSet(const QString& name) override {
        calls << "WriteSelectedDataSet " + name;
        writtenDataSet = name;
    }

private:
    QString m_dir;
};

class FakeShell : public CAppShell {
public:
    bool claim = true;
    bool ole = true;
    QStringList calls;
    QList<unsigned> posted;
    QString handedPath = QStringLiteral("<none>");
    QString aboutName, aboutProduct;
    int idleUpdates = 0;

    // The path is kept only when the claim is refused. After a successful claim handedPath still
    // holds its marker.
    bool ClaimSingleInstance(const QString& path) override {
        calls << "Claim";
        if (!claim)
            handedPath = path;
        return claim;
    }
    bool InitOle() override { calls << "InitOle"; return ole; }
    bool CreateMainFrame(CMerovanDoc*) override { calls << "CreateMainFrame"; return true; }
    void LoadMenu(CSecurityCheck*) override { calls << "LoadMenu"; }
    void MarkMainWindow() override { calls << "MarkMainWindow"; }
    // Posted ids are also kept apart from calls, so a test can clear them and still have the full
    // call order.
    void PostCommand(unsigned id) override { calls << QString("Post %1").arg(id); posted << id; }
    void DragAcceptFiles() override { calls << "DragAcceptFiles"; }
    void RefreshTitle() override { calls << "RefreshTitle"; }
    // Counted and not listed, so idle rounds do not change the call order that tests compare.
    void IdleUpdateCommandUI() override { ++idleUpdates; }
    void ShowAboutBox(const QString& name, const QString& product) override {
        aboutName = name;
        aboutProduct = product;
    }
};

// Profile storage in a private folder for the life of the object.
class ScopedProfile {
public:
    ScopedProfile() { platform::SetProfileRoot(m_dir.path()); }
    // This body runs before m_dir is destroyed, so the profile root is switched away before the
    // folder is deleted.
    ~ScopedProfile() { platform::SetProfileRoot(QString()); }
    QString Path() const { return m_dir.path(); }
private:
    QTemporaryDir m_dir;
};

// An application object on the scripted services and shell, with profile storage in a
// private folder and prompts that a test must have answered in full when it ends.
template <class Base = ::testing::Test>
class AppFixture : public Base {
protected:
    AppFixture() : services(profile.Path()), scope(prompts) {
        app.SetShell(&shell);
        app.SetStartupServices(&services);
    }
    // Pending must be zero, so a dialog that was expected but never appeared fails the test too. A
    // derived class that overrides TearDown has to call this one to keep both checks.
    void TearDown() override {
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
        EXPECT_EQ(prompts.Pending(), 0);
    }
    // Starts the application with the File Open dialog cancelled; what start-up posted
    // is forgotten.
    void StartWithoutFile() {
        // Only the File Open dialog is queued. With the default fields start-up asks for a data
        // set first, so the caller must queue that answer beforehand or, for example, set
        // authorizationOn to false.
        prompts.ExpectDialog(app::kDlgFileOpen, platform::IDCANCEL);
        EXPECT_TRUE(app.InitInstance({"merovan"}));
        shell.posted.clear();
    }

    // The order of these members matters. They are built from top to bottom, so services can use
    // the profile path and scope can use prompts. They are destroyed in reverse, so app goes
    // first, while the shell and services it points to still exist.
    ScopedProfile profile;
    FakeServices services;
    FakeShell shell;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope;
    CMerovanApp app;
};
