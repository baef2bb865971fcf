// The security client: rights from the policy file, fail-closed behaviour, electronic
// signatures through the prompt service, the default policy of a first start.

#include "tests/auditquery/AuditQuery.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/Journal.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "hooks/TestSystemProfile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::IDCANCEL;
using platform::IDOK;

// A hash that is quick to compute in tests (SHA-512 with few rounds).
QString QuickHash(const QString& password)
{
    // The "$6$" scheme accepts no round count below 1000, so this is the cheapest hash it can
    // give; the fixture makes two of them each time it writes the credential file.
    return sekvar::HashPassword(password, "$6$", 1000);
}

// Writes through the protected-file helper because the client refuses a policy that others could
// change; a plain write would leave the result to the umask. ASSERT_TRUE needs a void function and
// leaves only this helper, so after a failed write the calling test still runs on.
void WriteFile(const QString& path, const QByteArray& data)
{
    ASSERT_TRUE(testhooks::WriteProtectedFile(path, data));
}

// Fixture that gives each test its own folder, system profile path and scripted prompts. A test
// writes its policy, creates a client, queues the prompts it expects in order, calls the client
// and then checks the answer, the signature lists or the audit rows. No policy file exists until a
// test writes one.
class Sekvar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Both profile roots are redirected before a client exists, so no test reads or changes
        // the settings of the account that runs it.
        platform::SetProfileRoot(dir.filePath(QStringLiteral("profile")));
        // The test's system profile: credentials, policy and audit folder beside it.
        testhooks::SetTestSystemProfile(SystemProfile());
        // Only the path is set here. A test that creates a client without writing this file gets
        // the missing-policy behaviour, which some tests rely on.
        policy = dir.filePath(QStringLiteral("policy.json"));
        // From here until TearDown the client's dialogs and messages are answered from the script
        // in prompts, so no real window opens.
        scope = std::make_unique<platform::ScopedPrompts>(prompts);
    }
    void TearDown() override
    {
        // The scripted prompts are uninstalled first, then the profile overrides are cleared, so
        // nothing set by this test reaches the next one.
        scope.reset();
        testhooks::SetTestSystemProfile(QString());
        platform::SetProfileRoot(QString());
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join('\n').toStdString();
        // An expected prompt that was never asked for fails the test here. This makes each
        // ExpectDialog and ExpectMessage an assertion of its own: three queued dialogs mean that
        // exactly three must have been shown.
        EXPECT_EQ(prompts.Pending(), 0);
    }
    // The policy used by most tests: anna may do everything but 57604 (hidden) and
    // 10561 (greyed); the reviewers may sign print reports; everyone else nothing.
    void WriteLabPolicy(const QByteArray& signatures = "[]")
    {
        // The signatures argument is spliced in as raw JSON and must be a complete array; the
        // default "[]" asks for no signature at all. The rules overlap on purpose: 57603 is both
        // forbidden for trainees and allowed for analysts, and carl is in both groups.
        WriteFile(policy, R"({
          "format": "merovan-security-policy", "version": 1,
          "credentials": "credentials",
          "users": { "anna": { "fullName": "Anna Berg", "groups": ["analysts"] },
                     "ben":  { "fullName": "Ben Ott",   "groups": ["reviewers"] },
                     "carl": { "groups": ["analysts", "trainees"] } },
          "rules": [
            { "users": ["anna"], "operations": ["*"], "right": "allowed" },
            { "users": ["anna"], "operations": [57604], "right": "hidden" },
            { "groups": ["analysts"], "operations": [10561], "right": "greyed" },
            { "groups": ["reviewers"], "operations": [10780, 57603], "right": "allowed" },
            { "groups": ["trainees"], "operations": [57603], "right": "forbidden" },
            { "groups": ["analysts"], "operations": [57603], "right": "allowed" },
            { "users": ["*"], "operations": [57601], "right": "allowed" }
          ],
          "signatures": )" + signatures + "}");
        // One "account:hash" line for each signer, after a comment line. carl gets no line, so no
        // password can be right for him. The file sits beside the policy, where its relative name
        // "credentials" is looked up.
        WriteFile(dir.filePath(QStringLiteral("credentials")),
                  ("# signers\nanna:" + QuickHash(QStringLiteral("anna-secret")) + "\nben:" +
                   QuickHash(QStringLiteral("ben-secret")) + "\n")
                      .toUtf8());
    }
    // The folder of this path matters as much as the file: the default policy and the credentials
    // are looked for beside it.
    QString SystemProfile() const { return dir.filePath(QStringLiteral("merovan.ini")); }
    void WriteSystemProfile(const testhooks::SystemProfileValues& v)
    {
        ASSERT_TRUE(testhooks::WriteSystemProfile(SystemProfile(), v));
    }
    // Makes a file or folder belong to an analyst rather than to root or the
    // administrator: as root it is given to another account; otherwise the file is
    // the test user's already, and the system profile names root's account alone.
    void GiveToAnalyst(const QString& path)
    {
        // Only root can give a file away, so the two branches reach the same state from opposite
        // sides: as root the owner changes, otherwise the owner stays and the profile stops
        // counting that owner as administrator. Either way the client must find an owner it does
        // not accept.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        } else {
            testhooks::SystemProfileValues v;
            v.administrator = QStringLiteral("root");
            WriteSystemProfile(v);
        }
    }
    // Rows come back in the order of seq, the order in which the events were recorded, so tests
    // can compare whole lists. The columns of each row follow the SELECT, so a test that passes
    // its own SQL must index by that SQL.
    std::vector<QStringList> Events(const QString& db, const char* sql = "SELECT event, extra1, extra2 FROM events ORDER BY seq")
    {
        return auditquery::Query(db, QString::fromUtf8(sql));
    }

    // The test's audit database, and a session on it that the client logs into for the
    // data set "Study 1"; false when the session cannot be opened.
    QString AuditDb() const { return dir.filePath(QStringLiteral("audit.db")); }
    bool OpenAudit(CAmbrel& session, CSecurityCheck& c)
    {
        AmbrelConfig config;
        config.strDatabasePath = AuditDb();
        // Init reports success as 0, the reverse of the bool returned here.
        if (session.Init(config) != 0)
            return false;
        // Attaching the session also brings in events the client logged earlier, when it knew no
        // database. Tests therefore may call this before or after the first events.
        c.SetAuditDatabase(&session, QStringLiteral("Study 1"));
        return true;
    }

    // The given name stands in for the account that runs the test, so rights and audit records are
    // those of that user. Write the policy first; a test that rewrites the policy also makes a new
    // client.
    std::unique_ptr<CSecurityCheck> Client(const QString& user)
    {
        auto c = std::make_unique<CSecurityCheck>(policy);
        c->SetUserForTesting(user);
        return c;
    }

    // Declared first and so destroyed last: the folder is deleted with everything in it only after
    // the other members are gone.
    QTemporaryDir dir;
    QString policy;
    platform::ScriptedPrompts prompts;
    // Declared after prompts, which it refers to, so that it is destroyed before them even if
    // TearDown did not reset it.
    std::unique_ptr<platform::ScopedPrompts> scope;
};

// The name becomes the suffix of the test name, so it may hold only letters, digits and
// underscores and must be unique in its list.
struct BrokenPolicyCase {
    const char* name;
    const char* content;  // nullptr: no file
};

class SekvarBrokenPolicy : public Sekvar, public ::testing::WithParamInterface<BrokenPolicyCase> {};

// A policy that cannot be used must act as one that refuses everything, not as one that is absent.
// The operations checked are a sample, among them 57601, which the lab policy allows to everyone.
TEST_P(SekvarBrokenPolicy, DeniesEveryGuardedOperation)
{
    // A null content leaves the file out, while "" creates an empty file. These are two different
    // failures, so the test must be for null and not for emptiness.
    if (GetParam().content)
        WriteFile(policy, GetParam().content);
    CSecurityCheck c(policy);
    EXPECT_FALSE(c.IsPolicyLoaded());
    EXPECT_FALSE(c.PolicyError().isEmpty());
    for (unsigned op : {10972u, 57603u, 57601u, 10780u}) {
        // The last argument asks for a warning. With 0 the refusal has to be silent, so no message
        // is scripted for this loop.
        EXPECT_EQ(c.IsAllowed(op, 0, QStringLiteral("Authorize Save tallo file"), QString(), 0), 0) << op;
        EXPECT_NE(c.IsForbidden(op, 0), 0) << op;
        EXPECT_NE(c.IsControlGreyed(op, 0), 0) << op;
        // Refused controls stay visible but greyed. Hiding needs a rule with the right "hidden",
        // and a broken policy has none to offer.
        EXPECT_EQ(c.IsControlHidden(op, 0), 0) << op;
    }
    // Authorization still counts as turned on. Reporting 0 here could lead a caller to skip its
    // checks just when the policy is unusable.
    EXPECT_NE(c.IsAuthorizationTurnedOn(), 0);
    // With a warning the refusal is explained once.
    prompts.ExpectMessage(IDOK, QStringLiteral("Authorize Save tallo file"));
    EXPECT_EQ(c.IsAllowed(57603, 0, QStringLiteral("Authorize Save tallo file"), QString(), 1), 0);
}

// The cases go from no file, through unreadable text and a wrong header, to sound JSON with a
// single bad entry. In the last group the whole policy must be refused: skipping only the bad rule
// could silently drop a prohibition. "attempts": 0 counts as such an error too, since nobody could
// ever sign under it.
INSTANTIATE_TEST_SUITE_P(
    Policies, SekvarBrokenPolicy,
    ::testing::Values(BrokenPolicyCase{"missing", nullptr}, BrokenPolicyCase{"empty", ""},
                      BrokenPolicyCase{"not_json", "{ users: anna"},
                      BrokenPolicyCase{"wrong_format", R"({"format": "other", "version": 1})"},
                      BrokenPolicyCase{"newer_version", R"({"format": "merovan-security-policy", "version": 2})"},
                      BrokenPolicyCase{"bad_right", R"({"format": "merovan-security-policy", "version": 1,
                          "rules": [{"users": ["*"], "operations": ["*"], "right": "maybe"}]})"},
                      BrokenPolicyCase{"bad_operation", R"({"format": "merovan-security-policy", "version": 1,
                          "rules": [{"users": ["*"], "operations": [-5], "right": "allowed"}]})"},
                      BrokenPolicyCase{"rule_without_subject", R"({"format": "merovan-security-policy", "version": 1,
                          "rules": [{"operations": ["*"], "right": "allowed"}]})"},
                      BrokenPolicyCase{"no_attempts", R"({"format": "merovan-security-policy", "version": 1,
                          "signatures": [{"operations": [10780], "attempts": 0}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case takes a policy that loads and spoils one property of the file or its folder. The
// reason is compared as a part of the error text, so the rest of the message may change freely.
struct UnprotectedCase {
    const char* name;
    const char* reason;   // part of the message
    // A plain function pointer, so the lambdas in the list below cannot capture; what they need
    // comes in as the fixture and the two paths.
    void (*spoil)(class Sekvar* t, const QString& policy, const QString& folder);
};

// The spoiling lambdas stand outside the class, and GiveToAnalyst is protected in the base, so it
// is made public here for them.
class SekvarUnprotected : public Sekvar, public ::testing::WithParamInterface<UnprotectedCase> {
public:
    using Sekvar::GiveToAnalyst;
};

TEST_P(SekvarUnprotected, RefusesEveryGuardedOperationWithTheReason)
{
    // A subfolder of its own, because some cases change the owner or mode of the folder, and the
    // system profile in the main folder must not be affected.
    const QString folder = dir.filePath(QStringLiteral("rights"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("policy.json"));
    WriteFile(path, sekvar::DefaultPolicyJson(QStringLiteral("anna")));
    {
        // Control step: the untouched file has to load, otherwise the refusal below could come
        // from something other than the spoiled property.
        CSecurityCheck trusted(path);
        ASSERT_TRUE(trusted.IsPolicyLoaded()) << trusted.PolicyError().toStdString();
    }
    // Must run before the next client is created, since that client has to meet the file in its
    // spoiled state.
    GetParam().spoil(this, path, folder);
    CSecurityCheck c(path);
    // The policy text was made for anna, so if it were taken into force she would have her rights.
    // Her refusals below can thus come only from the missing protection.
    c.SetUserForTesting(QStringLiteral("anna"));
    EXPECT_FALSE(c.IsPolicyLoaded());
    EXPECT_TRUE(c.PolicyError().contains(QStringLiteral("is not protected"))) << c.PolicyError().toStdString();
    EXPECT_TRUE(c.PolicyError().contains(QLatin1String(GetParam().reason))) << c.PolicyError().toStdString();
    for (unsigned op : {10972u, 57603u, 57601u, 10780u}) {
        EXPECT_EQ(c.IsAllowed(op, 0, QStringLiteral("Authorize"), QString(), 0), 0) << op;
        EXPECT_NE(c.IsForbidden(op, 0), 0) << op;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SekvarUnprotected,
    ::testing::Values(
        UnprotectedCase{"missing", "it does not exist",
                        [](Sekvar*, const QString& p, const QString&) { QFile::remove(p); }},
        UnprotectedCase{"writable_by_others", "other users may change it",
                        [](Sekvar*, const QString& p, const QString&) {
                            // The owner is unchanged here, so write access for others alone must
                            // be enough to refuse the file. The next case does the same for the
                            // group.
                            QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadOther | QFileDevice::WriteOther);
                        }},
        UnprotectedCase{"writable_by_the_group", "other users may change it",
                        [](Sekvar*, const QString& p, const QString&) {
                            QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadGroup | QFileDevice::WriteGroup);
                        }},
        UnprotectedCase{"owned_by_the_user", "it is owned by",
                        [](Sekvar* t, const QString& p, const QString&) {
                            // The downcast is valid because the test passes its own this, which is
                            // always a SekvarUnprotected.
                            static_cast<SekvarUnprotected*>(t)->GiveToAnalyst(p);
                        }},
        UnprotectedCase{"folder_others_may_write", "other users may change its folder",
                        [](Sekvar*, const QString&, const QString& f) {
                            ::chmod(QFile::encodeName(f).constData(), 0777);
                        }},
        UnprotectedCase{"folder_owned_by_the_user", "its folder is owned by",
                        [](Sekvar* t, const QString&, const QString& f) {
                            // The file itself keeps a proper owner. The folder matters because
                            // whoever owns it can delete the file and put another in its place.
                            static_cast<SekvarUnprotected*>(t)->GiveToAnalyst(f);
                        }},
        UnprotectedCase{"not_a_file", "not a plain file",
                        [](Sekvar*, const QString& p, const QString&) {
                            // A folder takes the place of the file under the same name, so the
                            // path still exists and the client has to look at the kind of entry,
                            // not only at its presence.
                            QFile::remove(p);
                            QDir().mkpath(p);
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// Counterpart of the case with mode 0777, which is refused. With the sticky bit only the owner of
// an entry, the owner of the folder or root may rename or delete it, so others can add files
// beside the policy but cannot replace it.
TEST_F(Sekvar, StickyFolderOthersMayWriteStillProtectsTheFile)
{
    const QString folder = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The mode is set with chmod because the mode of a new folder is cut down by the umask, and
    // the sticky bit would be missing.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const QString path = QDir(folder).filePath(QStringLiteral("policy.json"));
    WriteFile(path, sekvar::DefaultPolicyJson(QStringLiteral("anna")));
    CSecurityCheck c(path);
    EXPECT_TRUE(c.IsPolicyLoaded()) << c.PolicyError().toStdString();
}

// The expected values are 1 or 0 but are compared as yes or no, since any non-zero result of the
// client counts as yes.
struct RightCase {
    const char* user;
    unsigned op;
    int allowed, forbidden, hidden, greyed;
};

// The subject of a rule weighs more than its operation. For anna and 10561 the group rule names
// the exact id and says greyed, yet her own "*" rule wins and allows it. Only between rules for
// the same subject does the exact id beat "*", as with 57604.
TEST_F(Sekvar, RightsFollowTheMostSpecificRule)
{
    WriteLabPolicy();
    // A control that is greyed or hidden is also forbidden, so each row that is not allowed has
    // forbidden set to 1. "nobody" does not appear in the policy at all and is reached only by the
    // rule for "*" users.
    const RightCase cases[] = {
        {"anna", 57603, 1, 0, 0, 0},   // her "*" rule
        {"anna", 57604, 0, 1, 1, 0},   // her own rule for the id beats her "*" rule
        {"anna", 10561, 1, 0, 0, 0},   // a user rule beats a group rule
        {"ben", 10780, 1, 0, 0, 0},    // group rule
        {"ben", 57604, 0, 1, 0, 1},    // no rule: the default (forbidden, greyed)
        {"carl", 10561, 0, 1, 0, 1},   // greyed for analysts
        {"carl", 57603, 0, 1, 0, 1},   // two group rules of equal rank: the stricter wins
        {"nobody", 57601, 1, 0, 0, 0}, // everyone
        {"nobody", 57603, 0, 1, 0, 1},
    };
    for (const RightCase& c : cases) {
        // A new client for each row, so that no state of the previous user can influence the
        // answer.
        auto client = Client(QString::fromLatin1(c.user));
        ASSERT_TRUE(client->IsPolicyLoaded()) << client->PolicyError().toStdString();
        SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.op));
        EXPECT_EQ(client->IsAllowed(c.op, 0, QStringLiteral("Authorize"), QString(), 0) != 0, c.allowed != 0);
        EXPECT_EQ(client->IsForbidden(c.op, 0) != 0, c.forbidden != 0);
        EXPECT_EQ(client->IsControlHidden(c.op, 0) != 0, c.hidden != 0);
        EXPECT_EQ(client->IsControlGreyed(c.op, 0) != 0, c.greyed != 0);
    }
    EXPECT_EQ(Client(QStringLiteral("anna"))->FullName(), "Anna Berg");
}

// Answers the signature dialog with a user, a password and a meaning.
platform::ScriptedPrompts::DialogAnswer Sign(const QString& user, const QString& password, const QString& meaning,
                                             QVariantMap* seen = nullptr)
{
    // The values are captured by copy, since the answer runs long after Sign has returned. The
    // pointer seen is copied as well, so the map it points to must live until the dialog has been
    // asked.
    return [=](platform::DialogRequest& r) {
        if (seen)
            *seen = r.in;
        // The answer only fills in fields and presses OK. Whether the password is right is decided
        // by the client afterwards.
        r.out.insert(QStringLiteral("user"), user);
        r.out.insert(QStringLiteral("password"), password);
        r.out.insert(QStringLiteral("meaning"), meaning);
        return IDOK;
    };
}

TEST_F(Sekvar, SignatureRefusesAWrongPasswordAndAcceptsTheRightOne)
{
    // No "attempts" is given, and the three refused tries below show the default of three.
    WriteLabPolicy(R"([{ "operations": [10780], "signers": 1, "meanings": ["Reviewed", "Approved"] }])");
    auto c = Client(QStringLiteral("anna"));
    ASSERT_TRUE(c->IsPolicyLoaded()) << c->PolicyError().toStdString();

    // Three wrong passwords: refused (the client warns, as asked).
    QVariantMap first, third;
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "wrong", "Reviewed", &first));
    // Differs from the right password only in the case of the last letter, so a comparison that
    // ignored case would accept it.
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "anna-secreT", "Reviewed"));
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "", "Reviewed", &third));
    prompts.ExpectMessage(IDOK, QStringLiteral("Authorize Print Reports"));
    // The last argument is 1, so after the third failure the client shows the message scripted
    // above and then returns 0.
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QStringLiteral("\"a.KVR\""), 1), 0);
    EXPECT_EQ(first.value("user").toString(), "anna");
    EXPECT_EQ(first.value("meanings").toStringList(), (QStringList{"Reviewed", "Approved"}));
    // The first dialog has nothing to explain; a later one carries the reason why the try before
    // it failed.
    EXPECT_TRUE(first.value("reason").toString().isEmpty());
    EXPECT_FALSE(third.value("reason").toString().isEmpty());
    EXPECT_TRUE(c->GetSignatureList(1).isEmpty());

    // A wrong password, then the right one.
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "wrong", "Approved"));
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "anna-secret", "Approved"));
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 1), 1);
    // The number selects a column of the accepted signatures: 1 the accounts, 2 the full names, 3
    // the meanings. Column 4 also has one entry for each signature, and 5 is empty.
    EXPECT_EQ(c->GetSignatureList(1), QStringList{"anna"});
    EXPECT_EQ(c->GetSignatureList(2), QStringList{"Anna Berg"});
    EXPECT_EQ(c->GetSignatureList(3), QStringList{"Approved"});
    EXPECT_EQ(c->GetSignatureList(4).size(), 1);
    EXPECT_TRUE(c->GetSignatureList(5).isEmpty());

    // An operation that needs no signature clears the lists of the previous one.
    EXPECT_EQ(c->IsAllowed(57603, 0, QStringLiteral("Authorize Save tallo file"), QString(), 0), 1);
    // Without this clearing, a caller could print the signer of the earlier report on a later,
    // unsigned one.
    EXPECT_TRUE(c->GetSignatureList(1).isEmpty());

    // No password is ever shown to the dialog.
    for (const auto& q : prompts.Questions())
        for (auto it = q.in.begin(); it != q.in.end(); ++it)
            EXPECT_FALSE(it.value().toString().contains(QStringLiteral("secret"))) << it.key().toStdString();
}

// The scripted dialogs and the Pending check hold the count from both sides: with "attempts" 2,
// exactly two dialogs appear before the refusal.
TEST_F(Sekvar, EachSignerTriesAsOftenAsThePolicySays)
{
    for (int attempts : {1, 2}) {
        SCOPED_TRACE(attempts);
        WriteLabPolicy(QStringLiteral(R"([{ "operations": [10780], "attempts": %1 }])").arg(attempts).toUtf8());
        auto c = Client(QStringLiteral("anna"));
        // Each dialog overwrites this map, so after the loop it holds what the last one was shown.
        // attemptsLeft is 1 there because the number includes the try being made.
        QVariantMap last;
        for (int k = 0; k < attempts; ++k)
            prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "wrong", "", &last));
        EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 0);
        EXPECT_EQ(last.value("attemptsLeft").toInt(), 1);
        // Checked inside the loop as well as in TearDown, so that a dialog left over from one
        // round cannot answer the next.
        EXPECT_EQ(prompts.Pending(), 0);
    }
}

// A dialog that checks each signer itself through the client's verifier (as the GUI's
// does): the client goes by its own record of the checks, not by the dialog's answer.
platform::ScriptedPrompts::DialogAnswer SignThroughVerifier(QList<QStringList> entries, int answer,
                                                             QList<QVariantMap>* answers)
{
    return [=](platform::DialogRequest& r) {
        // The verifier travels in the dialog's input as a QVariant, so the dialog can have a
        // signer checked without ever seeing a hash.
        const SignatureVerifier verifier = r.in.value(QStringLiteral("verify")).value<SignatureVerifier>();
        // Each entry is user, password and meaning, in this order. The replies are appended, so a
        // list used for several dialogs keeps growing and only last() belongs surely to the
        // newest.
        for (const QStringList& e : entries)
            answers->append(verifier.check({{"user", e[0]}, {"password", e[1]}, {"meaning", e[2]}}));
        // Nothing is written to r.out, so a client that looked there for a name and password would
        // find none.
        return answer;
    };
}

// One dialog may collect all signatures. The first try fails and leaves 2 of 3 attempts, anna then
// signs, her second signature is turned down although the password is right, and ben completes the
// pair. "final" becomes true when no further entry is needed, whether by success or by refusal.
TEST_F(Sekvar, DialogThatVerifiesEachSignerItself)
{
    WriteLabPolicy(R"([{ "operations": [10780], "signers": 2, "meanings": ["Reviewed", "Approved"] }])");
    auto c = Client(QStringLiteral("anna"));
    QList<QVariantMap> answers;
    prompts.ExpectDialog(kAuthorizeDialogId,
                         SignThroughVerifier({{"anna", "wrong", "Reviewed"}, {"anna", "anna-secret", "Reviewed"},
                                              {"anna", "anna-secret", "Approved"}, {"ben", "ben-secret", "Approved"}},
                                             IDOK, &answers));
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 1);
    ASSERT_EQ(answers.size(), 4);
    EXPECT_FALSE(answers[0].value("ok").toBool());
    EXPECT_EQ(answers[0].value("attemptsLeft").toInt(), 2);
    EXPECT_TRUE(answers[1].value("ok").toBool());
    EXPECT_EQ(answers[1].value("name").toString(), "Anna Berg");   // the printed name shown back
    EXPECT_FALSE(answers[1].value("final").toBool());
    EXPECT_EQ(answers[2].value("reason").toString(), "Each signature needs another signer.");
    EXPECT_TRUE(answers[3].value("final").toBool());
    EXPECT_EQ(c->GetSignatureList(2), (QStringList{"Anna Berg", "Ben Ott"}));
    EXPECT_EQ(c->GetSignatureList(3), (QStringList{"Reviewed", "Approved"}));

    // OK before everyone signed: the next signer is asked; a cancel then refuses.
    prompts.ExpectDialog(kAuthorizeDialogId, SignThroughVerifier({{"anna", "anna-secret", "Reviewed"}}, IDOK, &answers));
    QVariantMap second;
    // The empty entry serves to capture what the client passes on: signer 2 is due and one
    // signature is already listed. It fails as a signature, so the client asks again and gets the
    // cancel.
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("", "", "", &second));
    prompts.ExpectDialog(kAuthorizeDialogId, IDCANCEL);
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 0);
    EXPECT_EQ(second.value("signer").toInt(), 2);
    EXPECT_EQ(second.value("signed").toList().size(), 1);
    // anna's signature had been accepted, but the operation was refused as a whole, so no partial
    // list may remain.
    EXPECT_TRUE(c->GetSignatureList(1).isEmpty());

    // Refused by the verifier: the dialog's OK changes nothing.
    prompts.ExpectDialog(kAuthorizeDialogId,
                         SignThroughVerifier({{"anna", "x", "Reviewed"}, {"anna", "y", "Reviewed"}, {"anna", "z", "Reviewed"}},
                                             IDOK, &answers));
    // Three wrong passwords use up the signer's attempts inside the dialog. The client must
    // neither take the OK as consent nor open another dialog.
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 0);
    EXPECT_TRUE(answers.last().value("final").toBool());
}

TEST_F(Sekvar, SecondSignerMustBeAnotherPersonWithTheRight)
{
    WriteLabPolicy(R"([{ "operations": [10780], "signers": 2 }])");
    auto c = Client(QStringLiteral("anna"));
    QVariantMap second;
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "anna-secret", "Performed"));
    // The repeat uses up one try of the second signer but leaves the first signature standing, so
    // ben can still complete the pair.
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "anna-secret", "Reviewed", &second)); // same person
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("ben", "ben-secret", "Reviewed"));
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 1);
    EXPECT_EQ(second.value("signer").toInt(), 2);
    EXPECT_EQ(c->GetSignatureList(1), (QStringList{"anna", "ben"}));
    EXPECT_EQ(c->GetSignatureList(3), (QStringList{"Performed", "Reviewed"}));

    // carl has a credential-less account and no right to 10780: never accepted.
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "anna-secret", "Performed"));
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("carl", "anything", "Reviewed"));
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("carl", "anything", "Reviewed"));
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("carl", "anything", "Reviewed"));
    // Three tries by carl exhaust the second signer's attempts, and the operation is refused
    // although anna had signed correctly.
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 0);
}

// The signature records are written under the session's user: each must name its own
// signer, by account and by the name that signs, and its meaning.
TEST_F(Sekvar, EachSignatureRecordNamesItsSignerAndMeaning)
{
    WriteLabPolicy(R"([{ "operations": [10780], "signers": 2 }])");
    const QString db = AuditDb();
    auto c = Client(QStringLiteral("anna"));
    CAmbrel session;
    ASSERT_TRUE(OpenAudit(session, *c));
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "anna-secret", "Performed"));
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("ben", "ben-secret", "Reviewed"));
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 1);
    // Both rows carry anna in the user columns, as she owns the session. Only the third value
    // tells that ben gave the second signature, in the form "account (full name): meaning".
    const std::vector<QStringList> expected = {
        {"Electronic signature", "Authorize Print Reports", "anna (Anna Berg): Performed", "anna", "Anna Berg"},
        {"Electronic signature", "Authorize Print Reports", "ben (Ben Ott): Reviewed", "anna", "Anna Berg"},
    };
    EXPECT_EQ(Events(db, "SELECT event, extra1, extra2, user_name, full_name FROM events ORDER BY seq"), expected);
}

// Under a rule that offers no meanings a signer may give none: the record then names the
// signer alone, with no empty meaning after it.
TEST_F(Sekvar, ASignatureWithoutAMeaningNamesTheSignerAlone)
{
    struct Case {
        const char* name;
        QString meaning;   // as typed
        QString detail;
    };
    // The typed meaning is trimmed before it is recorded: three spaces count as none, and "
    // Checked " is stored as "Checked".
    const Case cases[] = {
        {"none_typed", "", "ben (Ben Ott)"},
        {"only_spaces_typed", "   ", "ben (Ben Ott)"},
        {"one_typed", " Checked ", "ben (Ben Ott): Checked"},
    };
    WriteLabPolicy(R"([{ "operations": [10780], "signers": 1 }])");
    const QString db = AuditDb();
    // The session belongs to anna while ben signs alone: a rule for one signer does not demand
    // that it be the logged-in user.
    auto c = Client(QStringLiteral("anna"));
    CAmbrel session;
    ASSERT_TRUE(OpenAudit(session, *c));
    size_t seen = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompts.ExpectDialog(kAuthorizeDialogId, Sign("ben", "ben-secret", k.meaning));
        EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 1);
        const std::vector<QStringList> all = Events(db, "SELECT event, extra2 FROM events ORDER BY seq");
        // The database keeps the rows of the earlier cases, so each case has to add exactly one.
        // As an ASSERT it also makes sure that back() has a row to return.
        ASSERT_EQ(all.size(), seen + 1);
        EXPECT_EQ(all.back(), (QStringList{"Electronic signature", k.detail}));
        seen = all.size();
    }
}

// A signer whose password is right but who may not sign (no right to the operation, or
// signed already) is refused, and the refusal is in the trail under that signer's name.
TEST_F(Sekvar, ARefusedSignerIsRecorded)
{
    struct Case {
        const char* name;
        unsigned operation;
        std::vector<platform::ScriptedPrompts::DialogAnswer> answers;
        int allowed;
        std::vector<QStringList> events;   // event, extra2
    };
    // In the first case anna may sign 10574 through her "*" rule, while the reviewers' rule covers
    // only 10780 and 57603, so ben is turned down. Her signature stays in the trail even though
    // the operation is refused in the end. In the second case both hold the right to 10780, and
    // only the repeated signer is refused.
    const Case cases[] = {
        {"no_right", 10574,
         {Sign("anna", "anna-secret", "Performed"), Sign("ben", "ben-secret", "Reviewed"),
          [](platform::DialogRequest&) { return IDCANCEL; }},
         0,
         {{"Electronic signature", "anna (Anna Berg): Performed"},
          {"Authorization refused", "ben: ben has no right to sign this operation."},
          {"Authorization refused", "The signature was cancelled."}}},
        {"signed_already", 10780,
         {Sign("anna", "anna-secret", "Performed"), Sign("anna", "anna-secret", "Reviewed"),
          Sign("ben", "ben-secret", "Reviewed")},
         1,
         {{"Electronic signature", "anna (Anna Berg): Performed"},
          {"Authorization refused", "anna: Each signature needs another signer."},
          {"Electronic signature", "ben (Ben Ott): Reviewed"}}},
    };
    WriteLabPolicy(R"([{ "operations": [10574, 10780], "signers": 2, "meanings": ["Performed", "Reviewed"] }])");
    const QString db = AuditDb();
    auto c = Client(QStringLiteral("anna"));
    CAmbrel session;
    ASSERT_TRUE(OpenAudit(session, *c));
    size_t seen = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const auto& a : k.answers)
            prompts.ExpectDialog(kAuthorizeDialogId, a);
        EXPECT_EQ(c->IsAllowed(k.operation, 0, QStringLiteral("Authorize it"), QString(), 0), k.allowed);
        EXPECT_EQ(prompts.Pending(), 0);
        const std::vector<QStringList> all = Events(db, "SELECT event, extra2 FROM events ORDER BY seq");
        // Takes the rows added by this case. The min keeps the start within the vector if there
        // are fewer rows than before, so that the test fails on the comparison and does not read
        // past the end.
        EXPECT_EQ(std::vector<QStringList>(all.begin() + std::ptrdiff_t(std::min(seen, all.size())), all.end()), k.events);
        seen = all.size();
    }
}

TEST_F(Sekvar, CancelledSignatureRefusesWithoutWarning)
{
    // "*" makes every operation need a signature, and without "signers" a single dialog is enough.
    WriteLabPolicy(R"([{ "operations": ["*"] }])");
    auto c = Client(QStringLiteral("anna"));
    prompts.ExpectDialog(kAuthorizeDialogId, IDCANCEL);
    // A warning is asked for, yet no message is scripted: whoever cancels knows why nothing
    // happened and needs no explanation.
    EXPECT_EQ(c->IsAllowed(57603, 0, QStringLiteral("Authorize Save tallo file"), QString(), 1), 0);
}

TEST_F(Sekvar, MissingOrUnprotectedCredentialFileRefusesSignatures)
{
    WriteLabPolicy(R"([{ "operations": [10780] }])");
    const QString cred = dir.filePath(QStringLiteral("credentials"));
    // Changed after WriteLabPolicy, which writes the file protected. The policy itself stays
    // sound, so only the signature can fail.
    QFile::setPermissions(cred, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteOther);
    auto c = Client(QStringLiteral("anna"));
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "anna-secret", ""));
    // The password is right, so the refusal comes from the state of the file. Only one dialog is
    // scripted: further tries could not succeed and must not be offered.
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 0);
    QFile::remove(cred);
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "anna-secret", ""));
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 0);
}

TEST_F(Sekvar, PasswordHashes)
{
    for (const char* prefix : {"$y$", "$6$"}) {
        // The round count of 1000 is given only for "$6$"; the other scheme gets 0. The non-ASCII
        // letter in the password checks that hashing and checking encode the text alike.
        const QString hash = sekvar::HashPassword(QStringLiteral("pässword"), prefix, prefix[1] == '6' ? 1000 : 0);
        ASSERT_TRUE(hash.startsWith(QLatin1String(prefix))) << hash.toStdString();
        EXPECT_TRUE(sekvar::CheckPassword(QStringLiteral("pässword"), hash));
        EXPECT_FALSE(sekvar::CheckPassword(QStringLiteral("passwort"), hash));
        EXPECT_FALSE(sekvar::CheckPassword(QString(), hash));
    }
    // A credential that is not a valid hash, such as the usual mark of a locked account, must
    // match no password. Nor may an empty one mean that no password is needed.
    EXPECT_FALSE(sekvar::CheckPassword(QStringLiteral("x"), QStringLiteral("!locked")));
    EXPECT_FALSE(sekvar::CheckPassword(QStringLiteral("x"), QString()));
}

TEST_F(Sekvar, OnlyTheSystemProfileNamesThePolicyAndNoneIsEverWritten)
{
    // The default: security-policy.json beside the system profile. Missing: refused.
    const QString fixed = dir.filePath(QStringLiteral("security-policy.json"));
    // Neither file exists at this point; the configured paths follow from the place of the system
    // profile alone.
    EXPECT_EQ(CSecurityCheck::ConfiguredPolicyPath(), fixed);
    EXPECT_EQ(CSecurityCheck::ConfiguredCredentialPath(), dir.filePath(QStringLiteral("credentials")));

    // A permissive policy the user named in the environment or in a per-user value
    // changes nothing.
    const QString mine = dir.filePath(QStringLiteral("mine.json"));
    // A protected and valid policy that gives the current account its rights, so only the way it
    // is named can keep it from taking effect. The last part of the test uses the same file
    // successfully.
    WriteFile(mine, sekvar::DefaultPolicyJson(sekvar::CurrentOsUser()));
    // The environment belongs to the whole test process, so the variable is removed again below.
    qputenv("MEROVAN_POLICY", mine.toLocal8Bit());
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::User, "Security", "PolicyFile", mine));
    {
        // The per-user copy of machine-wide values (what a user without write access
        // to the system profile writes).
        QSettings copy(platform::SystemProfileFallbackFile(), QSettings::IniFormat);
        // QSettings writes to disk at the latest when it is destroyed, so the enclosing block
        // makes sure the value is in the file before the client starts.
        copy.setValue(QStringLiteral("Security/PolicyFile"), mine);
    }
    {
        // Built without a path, so the client has to find the policy by itself, as the program
        // does.
        CSecurityCheck c;
        EXPECT_EQ(c.PolicyPath(), fixed);
        EXPECT_FALSE(c.IsPolicyLoaded());
        EXPECT_TRUE(c.PolicyError().contains(QStringLiteral("is not protected: it does not exist")))
            << c.PolicyError().toStdString();
        EXPECT_EQ(c.IsAllowed(10972, 0, QStringLiteral("Authorize Application"), QString(), 0), 0);
    }
    qunsetenv("MEROVAN_POLICY");
    EXPECT_FALSE(QFileInfo::exists(fixed)) << "the program never writes a policy";

    // The administrator names another policy in the system profile.
    testhooks::SystemProfileValues v;
    v.policyFile = mine;
    WriteSystemProfile(v);
    CSecurityCheck c;
    EXPECT_EQ(c.PolicyPath(), mine);
    EXPECT_TRUE(c.IsPolicyLoaded()) << c.PolicyError().toStdString();
    // The policy was made for the account that runs the test, and no other user is set here, so
    // the names match. The list includes 57604, hidden from anna in the lab policy, and 1, which
    // no rule above names.
    for (unsigned op : {10972u, 57603u, 57604u, 10780u, 1u})
        EXPECT_EQ(c.IsAllowed(op, 0, QStringLiteral("Authorize"), QString(), 0), 1) << op;
}

TEST_F(Sekvar, PolicyNotInForceIsRecordedInTheAuditTrail)
{
    const QString db = AuditDb();
    {
        // The fault is found while no database is attached, so the client has to keep the event
        // until it can be written.
        CSecurityCheck c(policy);   // no such file
        CAmbrel session;
        ASSERT_TRUE(OpenAudit(session, c));
    }
    // Read only after the client and the session have ended, so that the trail is complete. One
    // row means that the fault is recorded once, not at each step that meets it.
    const auto events = Events(db);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][0], "Rights policy not in force");
    EXPECT_EQ(events[0][1], QDir::toNativeSeparators(policy));
    EXPECT_TRUE(events[0][2].contains(QStringLiteral("does not exist"))) << events[0][2].toStdString();
}

TEST_F(Sekvar, RefusedStartIsRecordedWhenTheClientEnds)
{
    {
        // No session is ever attached here. The block ends the client, and that is when its held
        // events must be written, or a refused start would leave no trace.
        CSecurityCheck c(policy);
        c.LogSystemEvent(QStringLiteral("Merovan"), QStringLiteral("Application started"), QString(), QString());
        EXPECT_EQ(c.IsAllowed(10972, 0, QStringLiteral("Authorize Application"), QString(), 0), 0);
    }
    // Without a session the events go to the database named by the settings, not to the one the
    // other tests open.
    const QString db = AmbrelConfig::FromSettings().strDatabasePath;
    QStringList names;
    for (const QStringList& e : Events(db))
        names << e[0];
    // The policy fault comes first because it was met on construction, before the two calls that
    // logged the others.
    EXPECT_EQ(names, (QStringList{"Rights policy not in force", "Application started", "Authorization refused"}));
}

TEST_F(Sekvar, FailedSignatureRecordsTheNameOnlyOfAKnownUser)
{
    WriteLabPolicy(R"([{ "operations": [10780], "signers": 1 }])");
    const QString db = AuditDb();
    auto c = Client(QStringLiteral("anna"));
    CAmbrel session;
    ASSERT_TRUE(OpenAudit(session, *c));
    // A password typed into the name field, then a known signer with a wrong password.
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("Tr0ub4dor&3", "", ""));
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("ben", "wrong", ""));
    prompts.ExpectDialog(kAuthorizeDialogId, IDCANCEL);
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 0);
    // Each failed check, then the cancel, is an "Authorization refused" record.
    const auto events = Events(db, "SELECT extra1, extra2 FROM events WHERE event = 'Authorization refused' ORDER BY seq");
    ASSERT_EQ(events.size(), 3u);
    for (const auto& e : events)
        EXPECT_EQ(e[0], "Authorize Print Reports");
    // The reason reads the same for an unknown name and for a wrong password, so it does not give
    // away which names exist.
    EXPECT_EQ(events[0][1], "unknown user: The user name or password is not correct.");
    EXPECT_EQ(events[1][1], "ben: The user name or password is not correct.");
    EXPECT_EQ(events[2][1], "The signature was cancelled.");
    // Goes over every event and also the detail column, so the mistyped text may not slip in
    // through another kind of record either.
    for (const auto& e : Events(db, "SELECT extra1, extra2, detail FROM events"))
        EXPECT_FALSE(e.join(' ').contains(QStringLiteral("Tr0ub4dor"))) << e.join(' ').toStdString();
}

TEST_F(Sekvar, EventsOfABusyDatabaseReachItLaterAndTheUserIsTold)
{
    WriteLabPolicy(R"([{ "operations": [10780], "signers": 1 }])");
    testhooks::SystemProfileValues v;
    // Short limits make a write to the locked database give up after 2 tries of about 20 ms. They
    // must be in the system profile before the audit session is opened.
    v.auditBusyTimeoutMs = QStringLiteral("20");
    v.auditWriteAttempts = QStringLiteral("2");
    WriteSystemProfile(v);
    const QString db = AuditDb();
    auto c = Client(QStringLiteral("anna"));
    CAmbrel session;
    ASSERT_TRUE(OpenAudit(session, *c));

    // Another connection holds the write lock.
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &blocker), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once without changing anything. Other connections
    // can still read, which is why Events works below while the client's writes fail.
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    prompts.ExpectMessage(IDOK, CAmbrel::csConnectionDown);   // told once
    EXPECT_EQ(c->IsAllowed(57604, 0, QStringLiteral("Authorize Save tallo file as"), QString(), 0), 0);
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "anna-secret", "Approved"));
    // Two events fail to be written, but only one message is scripted. The signature itself still
    // counts: a busy database delays the record and does not refuse the operation.
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 1);
    EXPECT_TRUE(Events(db).empty());

    ASSERT_EQ(sqlite3_exec(blocker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(blocker);
    // The next event after the lock is gone also carries the held ones with it; nothing else has
    // to be called.
    c->LogSystemEvent(QStringLiteral("Merovan"), QStringLiteral("Application stopped"), QString(), QString());
    QStringList names;
    for (const QStringList& e : Events(db))
        names << e[0] + '|' + e[1];
    // The held events come first and in their original order, so the trail reads as if the
    // database had never been busy. The last entry ends in a bare "|" because that event has no
    // extra1.
    EXPECT_EQ(names, (QStringList{"Authorization refused|Authorize Save tallo file as",
                                  "Electronic signature|Authorize Print Reports", "Application stopped|"}));
    // Once the events are in the database no journal may remain, or they could be taken over a
    // second time.
    EXPECT_FALSE(QFileInfo::exists(ambrel::JournalPath(db)));
}

TEST_F(Sekvar, SecurityEventsGoToTheAuditDatabaseOnceItIsKnown)
{
    WriteLabPolicy(R"([{ "operations": [10780] }])");
    const QString db = AuditDb();
    auto c = Client(QStringLiteral("anna"));
    // Logged before any session exists, as at a real start, where the audit database is known only
    // later.
    c->LogSystemEvent(QStringLiteral("Merovan"), QStringLiteral("Application started"), QString(), QString());
    prompts.ExpectDialog(kAuthorizeDialogId, Sign("anna", "anna-secret", "Approved"));
    EXPECT_EQ(c->IsAllowed(10780, 0, QStringLiteral("Authorize Print Reports"), QString(), 0), 1);

    CAmbrel session;
    // Must hand over both waiting events before the next one is logged, otherwise the order
    // checked at the end would not hold.
    ASSERT_TRUE(OpenAudit(session, *c));
    c->LogSystemEvent(QStringLiteral("Merovan"), QStringLiteral("Application stopped"), QString(), QString());

    QStringList events;
    for (const QStringList& row : Events(db, "SELECT event, extra2, user_name, data_set FROM events ORDER BY seq")) {
        events << row[0];
        EXPECT_FALSE(row[1].contains(QStringLiteral("secret")));
        EXPECT_EQ(row[2], QStringLiteral("anna"));
        // The waiting events were logged before the data set was known, so they receive its name
        // when the session is attached.
        EXPECT_EQ(row[3], QStringLiteral("Study 1"));
    }
    EXPECT_EQ(events, (QStringList{"Application started", "Electronic signature", "Application stopped"}));
}

} // namespace
