// The administrator's tool as the administrator runs it: what the system profile
// names (no environment variable or user value changes it), a signer's credential
// that the security client then accepts, rights added and removed, and a tampered
// audit row reported.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "hooks/TestSystemProfile.h"
#include "tests/auditquery/AuditQuery.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"

#ifdef MV_MVADMIN_EXE

namespace {

// A code of -1 means the tool never started or did not finish in time. It differs from the exit
// codes these tests expect (0 done, 1 a broken trail, 2 refused, 3 a lost record), so such a run
// cannot pass for an answer.
struct ToolRun {
    int code = -1;
    QString out, err;
};

// Every test gets a fresh fixture and so a fresh `dir`, which holds the policies, credentials and
// trails it makes. SetUp points this process at it, for the classes a test uses directly; the tool
// is a process of its own and learns its place from the environment that Tool() hands it.
class Mvadmin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::SetProfileRoot(dir.filePath("profile"));
        testhooks::SetTestSystemProfile(dir.filePath("merovan.ini"));
    }
    void TearDown() override
    {
        // Both settings belong to the process and not to the fixture, so they are emptied here;
        // otherwise the next code to run would be pointed into a directory that goes away with
        // `dir`.
        testhooks::SetTestSystemProfile(QString());
        platform::SetProfileRoot(QString());
    }
    // Runs the tool built with the test hooks: its system profile, and so its audit
    // database (Trail()), are the test's. The tool as shipped runs with `shipped`.
    ToolRun Tool(const QStringList& args, const QByteArray& input = QByteArray(),
                 QProcessEnvironment env = QProcessEnvironment::systemEnvironment(), bool shipped = false)
    {
        ToolRun r;
        QProcess p;
        // A caller that has set the variable keeps its value, which the lost-record test needs for
        // its blocked folder. `env` is a copy, so the caller's own environment is not changed.
        if (!shipped && !env.contains("MEROVAN_PROFILE_DIR"))
            env.insert("MEROVAN_PROFILE_DIR", dir.filePath("tool-profile"));
        p.setProcessEnvironment(env);
        p.start(shipped ? QStringLiteral(MV_MVADMIN_EXE) : QStringLiteral(MV_MVADMIN_TEST_EXE), args);
        if (!p.waitForStarted(20000))
            return r;
        p.write(input);
        // Closing the channel ends the tool's input. Without it a tool that reads a password would
        // wait for more, and the case of an empty input ("no password") could not be told from a
        // slow one.
        p.closeWriteChannel();
        // On a timeout `r` goes back with its code of -1, and QProcess kills the program still
        // running when `p` is destroyed.
        if (!p.waitForFinished(60000))
            return r;
        r.code = p.exitCode();
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    // A trail of three events ("Print 0" to "Print 2"), each committed on its own.
    static void MakeTrail(const QString& db)
    {
        // The session lives only as long as this function. It must be gone before the caller runs
        // restart-trail, which refuses a trail that a program has open.
        CAmbrel s;
        AmbrelConfig c;
        c.strDatabasePath = db;
        ASSERT_EQ(s.Init(c), 0);
        ASSERT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0);
        // The rows get seq 1 to 3, so "Print 1" is record 2 and "Print 2" is record 3; the tests
        // below alter and delete rows by these numbers. Registering the session adds no row to
        // `events`.
        for (int i = 0; i < 3; ++i) {
            CDBEventArray e;
            DBEventRecord r;
            r.m_strEvent = QStringLiteral("Print %1").arg(i);
            e.Add(r);
            ASSERT_EQ(s.LogEventRecords(e), 0);
            ASSERT_EQ(s.CommitEventRecords(), 0);
        }
    }
    // The events the tool recorded: event, detail, extra1, extra2, user.
    std::vector<QStringList> Trail()
    {
        // The tests read these columns by position: 2 is the subject, 3 the old and new state, 4
        // the account and 5 the application. The path is under the default profile folder of
        // Tool(), so a run with a MEROVAN_PROFILE_DIR of its own does not show up here.
        return auditquery::Query(dir.filePath("tool-profile/Dravell/Merovan/audit.db"),
                                 "SELECT event, detail, extra1, extra2, user_name, application FROM events ORDER BY seq");
    }
    QTemporaryDir dir;
};

// Each way a user might redirect the tool, by variable or by settings file, is given a path with
// "mine" in it, so one search of the output covers them all. The tool as shipped is run, since the
// one with the test hooks takes its system profile from the test.
TEST_F(Mvadmin, WhereShowsTheBuiltInProfileWhateverTheUserSets)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString mine = dir.filePath("mine.ini");
    env.insert("MEROVAN_SYSTEM_INI", mine);
    env.insert("MEROVAN_AUDIT_DB", dir.filePath("mine.db"));
    env.insert("MEROVAN_POLICY", dir.filePath("mine.json"));
    env.insert("MEROVAN_PROFILE_DIR", dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("home"));
    {
        // The inner block matters: QSettings writes its values to disk when it is destroyed at the
        // latest, so both files are complete before the tool starts.
        QSettings user(dir.filePath("home/Dravell/Pelorix.ini"), QSettings::IniFormat);
        user.setValue("Profile Storage/System INI", mine);
        QSettings copy(dir.filePath("home/Dravell/Pelorix-system-user.ini"), QSettings::IniFormat);
        copy.setValue("Compliance/AuditDatabase", dir.filePath("mine.db"));
        copy.setValue("Security/PolicyFile", dir.filePath("mine.json"));
    }
    const ToolRun r = Tool({"where"}, {}, env, true);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("system profile: " MV_BUILT_SYSTEM_PROFILE "\n"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("mine")) << r.out.toStdString();
}

// The whole way of a credential: the tool writes it from a password on its input, then
// CSecurityCheck in this process asks for a signature and must accept that password and refuse
// another.
TEST_F(Mvadmin, CredentialIsAcceptedByTheSecurityClient)
{
    const QString cred = dir.filePath("credentials");
    const QString policy = dir.filePath("security-policy.json");
    // Everything is allowed, but operation 10780 needs one signer, so the answer of IsAllowed
    // below depends on the password alone.
    ASSERT_TRUE(testhooks::WriteProtectedFile(policy, R"({"format": "merovan-security-policy", "version": 1,
        "rules": [{"users": ["*"], "operations": ["*"], "right": "allowed"}],
        "signatures": [{"operations": [10780], "signers": 1}]})"));
    // A comment, another user's line and an old line for anna: the tool must replace the last and
    // leave the first two as they are, byte for byte.
    ASSERT_TRUE(testhooks::WriteProtectedFile(cred, "# signers\nben:$6$x$y\nanna:old\n"));
    const ToolRun r = Tool({"credential", "anna", "--file", cred}, "c0rrect horse\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile f(cred);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The leading newline ties the match to the start of a line, so the name cannot be the tail of
    // a longer one.
    EXPECT_TRUE(text.contains("\nanna:$y$")) << text.toStdString();
    EXPECT_TRUE(text.startsWith("# signers\nben:$6$x$y\n")) << "other lines stay";
    EXPECT_FALSE(text.contains("anna:old"));
    EXPECT_FALSE(text.contains("horse"));
    // Nobody but its owner and the password helper's group reads it: 0640.
    EXPECT_EQ(QFileInfo(cred).permissions() & (QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                                              QFileDevice::ExeOther),
              0);

    // The authorize dialog is answered by the script while `scope` lives; each ExpectDialog queues
    // one answer, taken in order.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    // Makes a dialog handler that signs as anna with the given password. The handler keeps the
    // pointer only, which is enough because the callers pass string literals.
    auto sign = [](const char* password) {
        return [password](platform::DialogRequest& req) {
            req.out.insert("user", "anna");
            req.out.insert("password", QString::fromUtf8(password));
            req.out.insert("meaning", "");
            return platform::IDOK;
        };
    };
    CSecurityCheck c(policy);
    c.SetUserForTesting("anna");
    prompts.ExpectDialog(kAuthorizeDialogId, sign("c0rrect horse"));
    EXPECT_EQ(c.IsAllowed(10780, 0, "Authorize Print Reports", QString(), 0), 1);
    // One refused signature takes three dialogs: the rule sets no number of attempts, and three is
    // what a rule without one gets, as the "3 attempt(s)" in the recorded signature rule further
    // down shows. The password differs from the right one by a single character.
    for (int i = 0; i < 3; ++i)
        prompts.ExpectDialog(kAuthorizeDialogId, sign("c0rrect h0rse"));
    EXPECT_EQ(c.IsAllowed(10780, 0, "Authorize Print Reports", QString(), 0), 0);
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join('\n').toStdString();

    // Wrong use: no user, a user name that would break the file.
    EXPECT_EQ(Tool({"credential", "--file", cred}, "x\n").code, 2);
    // A colon separates the name from the hash in the credentials file, so "an:na" would be read
    // back as user "an".
    EXPECT_EQ(Tool({"credential", "an:na", "--file", cred}, "x\n").code, 2);
    EXPECT_EQ(Tool({"credential", "anna", "--file", cred}, "").code, 2) << "no password";
}

// The policy's password settings, set and shown; a password shorter than its minimum is
// not written; an account the password helper locked after its failures in a row is
// unlocked, each change recorded, no password anywhere.
TEST_F(Mvadmin, PasswordSettingsAShortPasswordAndAnUnlock)
{
    // This is the policy in force for the tool, as it lies in the profile folder Tool() sets. The
    // credential command below is given no --policy and takes its minimum length from here.
    const QString configured = dir.filePath("tool-profile/Dravell/Merovan/security-policy.json");
    const QString cred = dir.filePath("credentials");
    ASSERT_TRUE(testhooks::WriteProtectedFile(configured, R"({"format": "merovan-security-policy", "version": 1,
        "rules": [{"users": ["*"], "operations": ["*"], "right": "allowed"}]})"));
    EXPECT_EQ(Tool({"passwords", "--min-length", "12", "--lock-after", "3", "--policy", configured}).code, 0);
    const ToolRun shown = Tool({"passwords", "--policy", configured});
    EXPECT_EQ(shown.code, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains("at least 12 characters, locked after 3 failed checks in a row"))
        << shown.out.toStdString();
    // One value below the least length, one above the greatest number of failures and one that is
    // no number; each is refused as wrong use.
    for (const QStringList& wrong : {QStringList{"--min-length", "0"}, QStringList{"--lock-after", "101"},
                                     QStringList{"--min-length", "many"}})
        EXPECT_EQ(Tool(QStringList{"passwords"} + wrong + QStringList{"--policy", configured}).code, 2)
            << wrong.join(' ').toStdString();

    ASSERT_TRUE(testhooks::WriteProtectedFile(cred, "# signers\n"));
    // "nine char" has 9 characters: enough for the 8 that hold without a setting, too few for the
    // 12 just set. So the refusal shows that the new setting is applied. "twelve chars!" has 13
    // and passes.
    const ToolRun shortOne = Tool({"credential", "anna", "--file", cred}, "nine char\n");
    EXPECT_EQ(shortOne.code, 2);
    EXPECT_TRUE(shortOne.err.contains("at least 12 characters")) << shortOne.err.toStdString();
    ASSERT_EQ(Tool({"credential", "anna", "--file", cred}, "twelve chars!\n").code, 0);

    // Locked by the helper after three failures in a row, unlocked by the tool.
    const QString helper = platform::SystemProfile().passwordHelper;
    // The helper is run directly, not through the tool, so it is told here which policy holds the
    // limit of three failures.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MEROVAN_CHKPWD_DELAY_MS", "0");
    env.insert("MEROVAN_CHKPWD_POLICY", configured);
    // Checks a password for anna as a program would and returns the helper's exit code: 0
    // accepted, 1 wrong, 3 locked.
    const auto check = [&](const QByteArray& password) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(helper, {"anna", cred});
        p.write(password + "\n");
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return p.exitCode();
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(check("a guess"), 1);
    // The right password is used on purpose: a wrong one would fail anyway, while 3 for the right
    // one shows that the account is locked. The same call gives 0 once the tool has unlocked it.
    EXPECT_EQ(check("twelve chars!"), 3);
    const ToolRun unlocked = Tool({"unlock", "anna", "--file", cred});
    EXPECT_EQ(unlocked.code, 0) << unlocked.err.toStdString();
    EXPECT_TRUE(unlocked.out.contains("anna unlocked in " + cred + " (3 failed checks in a row)")) << unlocked.out.toStdString();
    EXPECT_EQ(check("twelve chars!"), 0);

    // Event and old/new text of each row are joined and then searched with contains, because the
    // trail also holds the change of the credential made in between.
    QStringList events;
    for (const QStringList& row : Trail())
        events << row.value(0) + QLatin1String(": ") + row.value(3);
    // The old values, 8 characters and 5 failures, are the ones in force for a policy that has no
    // password settings, as the file written above.
    EXPECT_TRUE(events.contains("Password settings changed: old: at least 8 characters, locked after 5 failed checks in "
                                "a row; new: at least 12 characters, locked after 3 failed checks in a row"))
        << events.join('\n').toStdString();
    EXPECT_TRUE(events.contains("Account unlocked: old: 3 failed password checks in a row; new: unlocked"))
        << events.join('\n').toStdString();
    for (const QStringList& row : Trail())
        EXPECT_FALSE(row.join(' ').contains("twelve chars")) << row.join(' ').toStdString();
}

// Grants and revocations are judged by their effect: after each run of the tool the policy is
// loaded anew and asked, so the test does not depend on how the tool words its rules.
TEST_F(Mvadmin, RightsAreAddedAndRemoved)
{
    const QString policy = dir.filePath("security-policy.json");
    ASSERT_TRUE(testhooks::WriteProtectedFile(policy, R"({"format": "merovan-security-policy", "version": 1,
        "users": {"ben": {"groups": ["reviewers"]}},
        "rules": [{"groups": ["reviewers"], "operations": [10780], "right": "allowed"}]})"));
    // A new CSecurityCheck for each question reads the file as the tool left it. The check that
    // the policy loaded keeps a file that cannot be read from passing as a plain refusal.
    auto allowed = [&](const char* user, unsigned op) {
        CSecurityCheck c(policy);
        c.SetUserForTesting(user);
        EXPECT_TRUE(c.IsPolicyLoaded()) << c.PolicyError().toStdString();
        return c.IsForbidden(op, 0) == 0;
    };
    // No rule speaks of anna, and what no rule allows is forbidden; this is the state the grant
    // has to change.
    EXPECT_FALSE(allowed("anna", 57603));
    ASSERT_EQ(Tool({"grant", "anna", "57603", "57604", "--policy", policy}).code, 0);
    EXPECT_TRUE(allowed("anna", 57603));
    EXPECT_TRUE(allowed("anna", 57604));
    EXPECT_FALSE(allowed("anna", 10780));
    ASSERT_EQ(Tool({"revoke", "anna", "57603", "--policy", policy}).code, 0);
    EXPECT_FALSE(allowed("anna", 57603));
    EXPECT_TRUE(allowed("anna", 57604));
    // A right that comes from a group is taken away from one member only.
    ASSERT_EQ(Tool({"revoke", "ben", "10780", "--policy", policy}).code, 0);
    // The rule for the reviewers still allows 10780, so a refusal of ben's own has to outweigh
    // what his group gives him.
    EXPECT_FALSE(allowed("ben", 10780));
    // Every operation, then all of them back.
    ASSERT_EQ(Tool({"grant", "ben", "*", "--policy", policy}).code, 0);
    // Operation 1 is named nowhere in the policy, so only the grant of "*" can allow it.
    EXPECT_TRUE(allowed("ben", 1));
    EXPECT_TRUE(allowed("ben", 10780)) << "every right: his own refusal is gone";
    ASSERT_EQ(Tool({"revoke", "ben", "*", "--policy", policy}).code, 0);
    EXPECT_FALSE(allowed("ben", 1));
    EXPECT_EQ(QFileInfo(policy).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther), 0);

    EXPECT_EQ(Tool({"grant", "anna", "save", "--policy", policy}).code, 2);
    EXPECT_EQ(Tool({"grant", "anna", "--policy", policy}).code, 2);
    // A policy that cannot be parsed is an error naming the file, and not a reason to start an
    // empty one with the new right in it.
    ASSERT_TRUE(testhooks::WriteProtectedFile(policy, "{ broken"));
    const ToolRun broken = Tool({"grant", "anna", "1", "--policy", policy});
    EXPECT_EQ(broken.code, 2);
    EXPECT_TRUE(broken.err.contains(policy)) << broken.err.toStdString();
}

// Verify answers by its exit code: 0 for an intact trail, 1 for a broken one, 2 when there is no
// trail to check. A script can so tell a break from a mistyped path.
TEST_F(Mvadmin, VerifyReportsATamperedRow)
{
    const QString db = dir.filePath("audit.db");
    MakeTrail(db);
    ToolRun r = Tool({"verify", db});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("intact:")) << r.out.toStdString();

    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
    // A trigger keeps rows from being updated, so it is dropped first, in the same call. The
    // change goes straight to SQLite, past CAmbrel, which is what verify has to notice.
    ASSERT_EQ(sqlite3_exec(h, "DROP TRIGGER events_no_update; UPDATE events SET event = 'Nothing' WHERE seq = 2",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    r = Tool({"verify", db});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("table events, record 2")) << r.out.toStdString();

    EXPECT_EQ(Tool({"verify", dir.filePath("none.db")}).code, 2);
}

// The administrator's road back from a broken trail: refused while a program has the
// trail open, and for a trail that verifies without a reason; otherwise the broken
// trail is kept as it is, the new one starts with the break and is recorded in the
// system profile, and verify checks the link: an archive changed since is reported.
TEST_F(Mvadmin, ABrokenTrailIsRestartedAfterTheBreakAndKeptBesideTheNewOne)
{
    // The trail has a folder of its own, so that the listing of the archived files below sees
    // nothing else of the test.
    const QString db = dir.filePath("audit/audit.db");
    const QString profile = dir.filePath("system.ini");
    MakeTrail(db);
    ToolRun r = Tool({"restart-trail", db, "--profile", profile});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("is intact: it is restarted only after a break, or with the administrator's reason"))
        << r.err.toStdString();

    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
    // The last row is deleted, not one in the middle: records 1 and 2 still follow one another
    // without a gap, and only the head file, which shows 3, tells that one is missing.
    ASSERT_EQ(sqlite3_exec(h, "DROP TRIGGER events_no_delete; DELETE FROM events WHERE seq = 3", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    {
        // The trail is held open by this test itself, so the process the tool names must be this
        // one. The block ends before the next run, which can then succeed.
        CAmbrel open;   // a program that has the trail open
        AmbrelConfig c;
        c.strDatabasePath = db;
        ASSERT_EQ(open.Init(c), 0);
        r = Tool({"restart-trail", db, "--profile", profile});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("is open in process %1").arg(QCoreApplication::applicationPid())))
            << r.err.toStdString();
    }
    r = Tool({"restart-trail", db, "--profile", profile});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList files = QDir(dir.filePath("audit")).entryList({"audit.db.broken-*"}, QDir::Files);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();   // the database and its head file
    // entryList sorts by name, and the database comes before its head file; the queries below rely
    // on that.
    const QString archive = dir.filePath("audit/" + files.first());
    EXPECT_TRUE(r.out.contains("the broken trail is kept as " + archive)) << r.out.toStdString();
    // The new trail's identity is read from the profile given with --profile and must be the one
    // the tool printed.
    const QString id = QSettings(profile, QSettings::IniFormat).value("Compliance/DatabaseId").toString();
    EXPECT_TRUE(r.out.contains(db + " restarted as " + id)) << r.out.toStdString();
    EXPECT_EQ(auditquery::Query(archive, "SELECT count(*) FROM events"), (std::vector<QStringList>{{"2"}}))
        << "kept as it was";
    const auto first = auditquery::Query(db, "SELECT event, extra1, user_name, application FROM events");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0][0], "Audit trail restarted after a break");
    EXPECT_EQ(first[0][1], "found: table events, record 3: records are missing at the end (the head file shows 3)");
    EXPECT_EQ(first[0][3], "mvadmin");

    // The new trail verifies with 0 although its archive is reported as BROKEN: that break is the
    // one its first record describes, so it is expected.
    r = Tool({"verify", db});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("  continues the archived trail " + files.first())) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("): BROKEN in table events at record 3")) << r.out.toStdString();

    // The archive is the record of the break: changed, the link no longer holds.
    QFile a(archive);
    // Zeros added at the end leave the existing bytes, and so the archived rows, as they were.
    // Only a check of the file as a whole can notice the change.
    ASSERT_TRUE(a.open(QIODevice::ReadWrite | QIODevice::Append));
    a.write(QByteArray(4096, '\0'));
    a.close();
    r = Tool({"verify", db});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("is not the one the break record names")) << r.out.toStdString();
}

// Every change of who may do what is in the trail: who, what, old and new; a change
// that fails records nothing.
TEST_F(Mvadmin, ChangesOfRightsSignaturesAndCredentialsAreRecorded)
{
    const QString policy = dir.filePath("security-policy.json");
    const QString cred = dir.filePath("credentials");
    // 57604 starts as hidden and 57603 has no rule, so the first grant has two different old
    // states to record: "57603 refused, 57604 hidden".
    ASSERT_TRUE(testhooks::WriteProtectedFile(policy, R"({"format": "merovan-security-policy", "version": 1,
        "rules": [{"users": ["anna"], "operations": [57604], "right": "hidden"}]})"));
    ASSERT_EQ(Tool({"grant", "anna", "57603", "57604", "--policy", policy}).code, 0);
    ASSERT_EQ(Tool({"revoke", "anna", "57603", "--policy", policy}).code, 0);
    ASSERT_EQ(Tool({"sign", "10780", "--signers", "2", "--meanings", "Reviewed, Approved", "--policy", policy}).code, 0);
    // The file does not exist yet, so this run records "no password" as the old state and the next
    // one "a password".
    ASSERT_EQ(Tool({"credential", "anna", "--file", cred}, "first h0rse\n").code, 0);
    ASSERT_EQ(Tool({"credential", "anna", "--file", cred}, "second h0rse\n").code, 0);
    // These two runs fail and must leave no row: seven runs, five expected records.
    EXPECT_EQ(Tool({"grant", "anna", "save", "--policy", policy}).code, 2);
    EXPECT_EQ(Tool({"sign", "10780", "--signers", "11", "--policy", policy}).code, 2);

    const QString p = '"' + policy + '"', c = '"' + cred + '"';
    const std::vector<QStringList> expected = {
        {"Rights granted", p, "anna: 57603 57604", "old: 57603 refused, 57604 hidden; new: 57603 allowed, 57604 allowed"},
        {"Rights revoked", p, "anna: 57603", "old: 57603 allowed; new: 57603 refused"},
        {"Signature rule changed", p, "10780",
         "old: 10780 no signature; new: 10780 2 signer(s): Reviewed, Approved; 3 attempt(s)"},
        {"Credential changed", c, "anna", "old: no password; new: a new password"},
        {"Credential changed", c, "anna", "old: a password; new: a new password"},
    };
    const std::vector<QStringList> trail = Trail();
    // The sizes must agree before the loop, which indexes `expected` by the trail's length.
    ASSERT_EQ(trail.size(), expected.size());
    for (size_t i = 0; i < trail.size(); ++i) {
        EXPECT_EQ(trail[i].mid(0, 4), expected[i]) << i;
        EXPECT_EQ(trail[i][4], testhooks::CurrentAccount()) << "who made the change";
        EXPECT_EQ(trail[i][5], "mvadmin");
        EXPECT_FALSE(trail[i].join(' ').contains("h0rse") || trail[i].join(' ').contains("$y$")) << "no password, no hash";
    }
}

// The administrator who made a change, and the account whose credential changed, are
// named as the program's sessions name a user: with the full name the rights policy in
// force gives the account, else the system's.
TEST_F(Mvadmin, AChangeNamesTheAdministratorByTheFullNameThePolicyGives)
{
    const QString account = testhooks::CurrentAccount();
    const QString configured = dir.filePath("tool-profile/Dravell/Merovan/security-policy.json");
    const QString cred = dir.filePath("credentials");
    struct Case {
        const char* name;
        QByteArray policy;   // the policy in force; none when empty
        QStringList args;
        QString fullName, subject;
    };
    // The account running the test is known only at run time, so it is spliced between the two raw
    // strings, whose ends carry the quotes around the JSON key.
    const QByteArray naming = R"({"format": "merovan-security-policy", "version": 1,
        "users": {")" + account.toUtf8() + R"(": {"fullName": "Lab Administrator"}, "qa1": {"fullName": "Quinn Auditor"}},
        "rules": [{"users": ["*"], "operations": ["*"], "right": "allowed"}]})";
    const QByteArray silent = R"({"format": "merovan-security-policy", "version": 1,
        "users": {"someone": {"fullName": "Some One"}}, "rules": []})";
    // The cases run in order on one trail. The grant edits other.json, which names nobody
    // concerned, and still the administrator gets the full name from the policy in force. The last
    // two fall back to the system's name: once because the policy names someone else, once because
    // there is none.
    const Case cases[] = {
        {"credential_named_by_the_policy", naming, {"credential", "qa1", "--file", cred}, "Lab Administrator",
         "qa1 (Quinn Auditor)"},
        {"grant_named_by_the_policy", naming, {"grant", "qa1", "57603", "--policy", dir.filePath("other.json")},
         "Lab Administrator", "qa1: 57603"},
        {"credential_policy_names_someone_else", silent, {"credential", "qa1", "--file", cred},
         sekvar::OsFullName(account), "qa1"},
        {"credential_no_policy", "", {"credential", "qa1", "--file", cred}, sekvar::OsFullName(account), "qa1"},
    };
    ASSERT_TRUE(testhooks::WriteProtectedFile(dir.filePath("other.json"), silent));
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's policy is removed, so that an empty `policy` really means none in
        // force.
        QFile::remove(configured);
        if (!c.policy.isEmpty()) {
            ASSERT_TRUE(testhooks::WriteProtectedFile(configured, c.policy));
        }
        const ToolRun r = Tool(c.args, "a h0rse battery\n");
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const std::vector<QStringList> rows = auditquery::Query(
            dir.filePath("tool-profile/Dravell/Merovan/audit.db"), "SELECT user_name, full_name, extra1 FROM events ORDER BY seq");
        // The trail grows from case to case; exactly one new row for each, and the newest is the
        // one compared.
        ASSERT_EQ(rows.size(), seen + 1);
        EXPECT_EQ(rows.back(), (QStringList{account, c.fullName, c.subject}));
        seen = rows.size();
    }

    // The trail it prints names its reader the same way.
    ASSERT_TRUE(testhooks::WriteProtectedFile(configured, naming));
    const QString pdf = dir.filePath("trail.pdf");
    const ToolRun r = Tool({"trail", dir.filePath("tool-profile/Dravell/Merovan/audit.db"), "--pdf", pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QProcess text;
    // The "-" sends the text to standard output, where the test reads it; pdftotext must be
    // installed on the machine.
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral(" by Lab Administrator (%1)").arg(account))) << printed.toStdString();
}

// A change whose record can be neither committed nor kept in the journal (the tool's
// profile folder, where both live, cannot be made) is made, and the tool says that its
// record is lost with an exit code of its own instead of "done".
TEST_F(Mvadmin, AChangeWhoseRecordIsLostIsNotReportedAsDone)
{
    // The policy lies outside the blocked folder, so the grant itself can succeed while its record
    // cannot.
    const QString policy = dir.filePath("security-policy.json");
    ASSERT_TRUE(testhooks::WriteProtectedFile(policy, R"({"format": "merovan-security-policy", "version": 1})"));
    const QString blocked = dir.filePath("blocked");
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));   // a file where the profile's folder would be
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A folder cannot be made below a plain file, whatever the rights of the account, so this also
    // holds when the tests run as root.
    env.insert("MEROVAN_PROFILE_DIR", blocked + "/profile");
    const ToolRun run = Tool({"grant", "anna", "57603", "--policy", policy}, QByteArray(), env);
    // 3 is neither success nor the 2 of a refused call: a script must not repeat the change as if
    // it had failed, nor take it as recorded.
    EXPECT_EQ(run.code, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("could not be kept either")) << run.err.toStdString();
    // It says which it is (down, not broken) and why.
    EXPECT_TRUE(run.err.contains("is down and cannot take the change's record")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("cannot be created")) << run.err.toStdString();
    CSecurityCheck check(policy);
    check.SetUserForTesting("anna");
    EXPECT_EQ(check.IsForbidden(57603, 0), 0) << "the change itself is made";
}

} // namespace

#endif
