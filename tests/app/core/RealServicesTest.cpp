// Start-up against the real security client, compliance session and settings, in a
// private folder with a system profile of its own: an installed policy runs and the
// audit trail holds the start and the stop; a database that is not in use runs without
// logging; a policy not in force refuses the run with its reason; nothing a user sets
// moves the trail or the policy; a lost database is reported and not made anew.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/core/AppTexts.h"
#include "app/core/MerovanApp.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "hooks/TestSystemProfile.h"
#include "tests/auditquery/AuditQuery.h"

#include <sqlite3.h>

#include <QDir>
#include <QSettings>
#include <sys/stat.h>

namespace {

class RealServicesTest : public ::testing::Test {
protected:
    static QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        platform::SetProfileRoot(m_dir.path());
        testhooks::SetTestSystemProfile(SystemProfile());
        WriteSystemProfile({});
    }
    void TearDown() override {
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
        testhooks::SetTestSystemProfile(QString());
        platform::SetProfileRoot(QString());
    }
    QString SystemProfile() const { return m_dir.filePath("merovan.ini"); }
    QString Db() const { return m_dir.filePath("audit.db"); }
    QString Policy() const { return m_dir.filePath("policy.json"); }
    void WriteSystemProfile(testhooks::SystemProfileValues v) {
        v.auditDatabase = Db();
        v.policyFile = Policy();
        ASSERT_TRUE(testhooks::WriteSystemProfile(SystemProfile(), v));
    }
    void InstallPolicy() {
        ASSERT_TRUE(testhooks::WriteProtectedFile(Policy(), sekvar::DefaultPolicyJson(sekvar::CurrentOsUser())));
    }
    // A whole run: the data-set dialog (when logging is on), File Open cancelled.
    void Run(bool withDataSet = true) {
        platform::ScopedPrompts scope(prompts);
        CMerovanApp app;
        if (withDataSet)
            prompts.ExpectDialog(app::kDlgDataSetList, platform::IDOK, {{"selected", "Study R"}});
        prompts.ExpectDialog(app::kDlgFileOpen, platform::IDCANCEL);
        ASSERT_TRUE(app.InitInstance({"merovan"}));
        EXPECT_EQ(app.m_bComplianceLogging, withDataSet);
        app.Terminate();
    }
    // The start-up message of a broken trail: broken, never "the connection is down",
    // with its cause and what to do.
    void ExpectBrokenAtStartUp() {
        prompts.ExpectMessage(platform::IDOK, QStringLiteral("The audit trail is broken: nothing can be written to it."));
    }
    void CheckBrokenMessage(const char* cause) {
        QString text;
        for (const auto& q : prompts.Questions())
            if (!q.isDialog && q.text.contains(QStringLiteral("The audit trail is broken")))
                text = q.text;
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.contains(QString::fromUtf8(cause))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("mvadmin verify"))) << text.toStdString();
        EXPECT_FALSE(text.contains(CAmbrel::csConnectionDown)) << text.toStdString();
    }
    QTemporaryDir m_dir;
    platform::ScriptedPrompts prompts;
};

TEST_F(RealServicesTest, InstalledPolicyRunsAndIsAudited) {
    InstallPolicy();
    const QByteArray profileBefore = Bytes(SystemProfile());
    Run();
    AmbrelVerifyResult verify;
    EXPECT_EQ(CAmbrel::VerifyDatabase(Db(), verify), 0) << verify.strProblem.toStdString();
    EXPECT_TRUE(verify.bIntact);
    EXPECT_GE(verify.nRowsChecked, 2);
    // The chosen data set is remembered in the user's own copy of the machine-wide
    // values; the system profile stays as the administrator wrote it, whoever ran the
    // program (the tests run as root in CI, whom no file mode stops).
    QString stored;
    platform::ReadValue(platform::ProfileScope::Machine, "\\DataSetList\\DataSetListDlg", "Selected Name", stored);
    EXPECT_EQ(stored, QStringLiteral("Study R"));
    EXPECT_EQ(Bytes(SystemProfile()), profileBefore);
}

TEST_F(RealServicesTest, DatabaseNotInUseRunsWithoutDataSetOrLogging) {
    InstallPolicy();
    testhooks::SystemProfileValues v;
    v.auditNotInUse = "1";
    WriteSystemProfile(v);
    Run(false);
    EXPECT_FALSE(QFile::exists(Db()));
    // The missing data-set key was created, in the user's copy.
    EXPECT_TRUE(platform::KeyExists(platform::ProfileScope::Machine, "\\DataSetList\\DataSetListDlg"));
}

TEST_F(RealServicesTest, NothingAUserSetsMovesTheTrailSwitchesItOffOrNamesThePolicy) {
    InstallPolicy();
    const QString other = m_dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(other));
    qputenv("MEROVAN_SYSTEM_INI", QFile::encodeName(QDir(other).filePath("merovan.ini")));
    qputenv("MEROVAN_AUDIT_DB", QFile::encodeName(QDir(other).filePath("audit.db")));
    qputenv("MEROVAN_POLICY", QFile::encodeName(QDir(other).filePath("policy.json")));
    {
        QSettings user(platform::UserProfileFile(), QSettings::IniFormat);
        user.setValue("Profile Storage/System INI", QDir(other).filePath("merovan.ini"));
        user.setValue("Compliance/DatabaseNotInUse", "1");
        user.setValue("Compliance/AuditDatabase", QDir(other).filePath("audit.db"));
        QSettings copy(platform::SystemProfileFallbackFile(), QSettings::IniFormat);
        copy.setValue("Compliance/DatabaseNotInUse", "1");
        copy.setValue("Compliance/AuditDatabase", QDir(other).filePath("audit.db"));
        copy.setValue("Security/PolicyFile", QDir(other).filePath("policy.json"));
    }
    Run();
    qunsetenv("MEROVAN_SYSTEM_INI");
    qunsetenv("MEROVAN_AUDIT_DB");
    qunsetenv("MEROVAN_POLICY");
    EXPECT_TRUE(QFile::exists(Db()));
    EXPECT_TRUE(QDir(other).entryList(QDir::Files).isEmpty());
}

struct PolicyCase {
    const char* name;
    const char* content;   // nullptr: no file
    int mode;
    const char* reason;
};

class RealServicesPolicy : public RealServicesTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(RealServicesPolicy, PolicyNotInForceRefusesTheRunAndSaysWhyOnce) {
    const PolicyCase& c = GetParam();
    if (c.content) {
        ASSERT_TRUE(testhooks::WriteProtectedFile(Policy(), c.content));
        ASSERT_EQ(::chmod(QFile::encodeName(Policy()).constData(), static_cast<mode_t>(c.mode)), 0);
    }
    {
        platform::ScopedPrompts scope(prompts);
        CMerovanApp app;
        prompts.ExpectMessage(platform::IDOK);   // why the policy is not in force
        prompts.ExpectMessage(platform::IDOK);   // the refusal of the run right
        EXPECT_FALSE(app.InitInstance({"merovan"}));
        ASSERT_EQ(prompts.Questions().size(), 2u);
        EXPECT_TRUE(prompts.Questions()[0].text.contains(QLatin1String(c.reason)))
            << prompts.Questions()[0].text.toStdString();
        EXPECT_TRUE(prompts.Questions()[0].text.startsWith("The rights policy"));
    }
    // Nothing was written in its place; an existing file is left as it was.
    QFile f(Policy());
    if (!c.content) {
        EXPECT_FALSE(f.exists());
    } else {
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray(c.content));
    }
    // The refused start is in the audit trail.
    AmbrelVerifyResult verify;
    EXPECT_EQ(CAmbrel::VerifyDatabase(Db(), verify), 0);
    EXPECT_GE(verify.nRowsChecked, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Policies, RealServicesPolicy,
    ::testing::Values(PolicyCase{"missing", nullptr, 0, "it does not exist"},
                      PolicyCase{"invalid", "{ not json", 0644, "is not valid"},
                      PolicyCase{"writable_by_others", R"({"format": "merovan-security-policy", "version": 1,
                          "rules": [{"users": ["*"], "operations": ["*"], "right": "allowed"}]})",
                                 0666, "other users may change it"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealServicesTest, LostDatabaseIsReportedAndNotStartedAnew) {
    InstallPolicy();
    Run();
    ASSERT_TRUE(QFile::exists(ambrel::HeadFilePath(Db())));
    for (const QString& f : QDir(m_dir.path()).entryList({"audit.db*"}, QDir::Files)) {
        if (!f.endsWith(".head")) {
            ASSERT_TRUE(QFile::remove(m_dir.filePath(f)));
        }
    }
    {
        platform::ScopedPrompts scope(prompts);
        CMerovanApp app;
        ExpectBrokenAtStartUp();
        prompts.ExpectDialog(app::kDlgDataSetList, platform::IDCANCEL);
        EXPECT_FALSE(app.InitInstance({"merovan"}));
        CheckBrokenMessage("is missing, although its head file shows that it existed");
        EXPECT_TRUE(app.m_complianceSession.GetLastErrorText().contains("is missing"))
            << app.m_complianceSession.GetLastErrorText().toStdString();
    }
    EXPECT_FALSE(QFile::exists(Db()));
}

// A change whose record still waits when the run ends (one that left the document
// unmodified, as the Reports dialog's report options) is given up with a record that
// says so, not dropped without a word.
TEST_F(RealServicesTest, ChangesStillWaitingWhenTheRunEndsAreRecordedAsDiscarded) {
    InstallPolicy();
    {
        platform::ScopedPrompts scope(prompts);
        CMerovanApp app;
        prompts.ExpectDialog(app::kDlgDataSetList, platform::IDOK, {{"selected", "Study R"}});
        prompts.ExpectDialog(app::kDlgFileOpen, platform::IDCANCEL);
        ASSERT_TRUE(app.InitInstance({"merovan"}));
        QString old = QStringLiteral("Enabled");
        LogHistoryChange(old, QStringLiteral("Disabled"), QStringLiteral("Include Sample reports"),
                         QStringLiteral("Modify"), false, 0, 0, QString(), QString(), QString(), QString(), QString());
        ASSERT_FALSE(app.GetDocument()->IsModified());
        app.Terminate();
    }
    EXPECT_EQ(auditquery::Query(Db(), QStringLiteral("SELECT extra1 FROM events WHERE event = 'Changes discarded'")),
              (std::vector<QStringList>{{"1 change not saved"}}));
    EXPECT_EQ(auditquery::Query(Db(), QStringLiteral("SELECT count(*) FROM history")),
              (std::vector<QStringList>{{"0"}}));
}

// A trail that cannot be reached (here its folder cannot be made) is told in the
// compliance library's connection-down words, with the cause, and the run goes on.
TEST_F(RealServicesTest, UnreachableTrailIsReportedAtStartUpWithItsCause) {
    InstallPolicy();
    QFile blocker(m_dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    testhooks::SystemProfileValues v;
    v.auditDatabase = m_dir.filePath("blocked/audit.db");
    v.policyFile = Policy();
    ASSERT_TRUE(testhooks::WriteSystemProfile(SystemProfile(), v));
    platform::ScopedPrompts scope(prompts);
    CMerovanApp app;
    prompts.ExpectMessage(platform::IDOK, CAmbrel::csConnectionDown);
    prompts.ExpectDialog(app::kDlgDataSetList, platform::IDCANCEL);
    EXPECT_FALSE(app.InitInstance({"merovan"}));
    ASSERT_FALSE(prompts.Questions().isEmpty());
    const QString text = prompts.Questions().first().text;
    EXPECT_TRUE(text.contains(QStringLiteral("cannot be created"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("You can go on working"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("broken"))) << text.toStdString();
    app.Terminate();
}

// A trail that verifies as broken at start-up (a record changed outside the program) is
// reported as broken (not as a connection that is down), the run goes on, and nothing is ever appended to it: the start and
// the stop of the run wait in the user's journal.
TEST_F(RealServicesTest, BrokenTrailIsReportedAtStartUpAndNeverWrittenTo) {
    InstallPolicy();
    Run();
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Db()).constData(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "DROP TRIGGER events_no_update; UPDATE events SET detail = 'changed' WHERE seq = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    const auto before = auditquery::Query(Db(), QStringLiteral("SELECT count(*) FROM events"));
    {
        platform::ScopedPrompts scope(prompts);
        CMerovanApp app;
        ExpectBrokenAtStartUp();
        // The data sets cannot be read: the one last chosen is offered, so that the work
        // can go on in memory.
        prompts.ExpectDialog(app::kDlgDataSetList, [](platform::DialogRequest& r) {
            EXPECT_EQ(r.in.value("dataSets").toStringList(), QStringList{"Study R"});
            return int(platform::IDCANCEL);
        });
        EXPECT_FALSE(app.InitInstance({"merovan"}));
        CheckBrokenMessage("the record's content does not match its hash (table events, record 1)");
        EXPECT_TRUE(app.m_complianceSession.GetLastErrorText().contains("is broken"))
            << app.m_complianceSession.GetLastErrorText().toStdString();
        app.Terminate();
    }
    EXPECT_EQ(auditquery::Query(Db(), QStringLiteral("SELECT count(*) FROM events")), before);
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(Db(), v), AMBREL_E_CHAIN_BROKEN);
    EXPECT_EQ(v.nSequence, 1);
}

} // namespace
