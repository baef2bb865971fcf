// The rights wrappers, "Use Security Warnings", the application-level authorizations
// and the order of checks of a guarded command.

#include "ComplianceFixture.h"

#include "compliance/UserRights.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "suite/setlan/Setlan.h"

namespace {

// AnswersAndMessages compares the shown text with this one for equality, so a changed word or
// blank line fails there. The change_name_refused row further down spells the same text out again
// and has to follow it.
const QString kChangeNameRefusal = QStringLiteral(
    "Operation: Change name\n\nYou are not authorized to change names.\n\nContact your System Administrator for "
    "assistance.");
const QString kRunRefusal = QStringLiteral(
    "Operation: Run Application\n\nYou are not authorized to use this application.\n\nContact your System "
    "Administrator for assistance.");

class UserRights : public ComplianceTest {
protected:
    // The application key is the name SetWarnings writes under. AuthorizeOperation is handed that
    // name in its call, while AuthorizeGuardedCommand gets none, so the guarded-command tests
    // count on the key set here.
    void SetUp() override
    {
        ComplianceTest::SetUp();
        theApp.m_strAppKey = QStringLiteral("Merovan");
    }
    // A client whose user has every right (allowed = true) or none.
    std::unique_ptr<CSecurityCheck> Client(bool allowed)
    {
        // Both clients get the same policy text, written for anna; what makes one of them refuse
        // is the user set below, ben, whom that policy was not made for. Two file names let a test
        // hold both clients at once without one rewriting the other's file.
        const QString path = dir.filePath(allowed ? QStringLiteral("all.json") : QStringLiteral("none.json"));
        QFile f(path);
        // EXPECT instead of ASSERT, because a fatal gtest assertion returns without a value and
        // does not compile in a function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sekvar::DefaultPolicyJson(QStringLiteral("anna")));
        // Closed before the client is made: QFile buffers what is written, and a client reading
        // the path earlier could find an empty or partial policy.
        f.close();
        auto c = std::make_unique<CSecurityCheck>(path);
        c->SetUserForTesting(allowed ? QStringLiteral("anna") : QStringLiteral("ben"));
        return c;
    }
    void SetWarnings(int value)
    {
        CFRegKey key(HKEY_CURRENT_USER, QStringLiteral("Merovan"), 1, 1);
        ASSERT_NE(key.WriteInt(kUseSecurityWarningsValue, value), 0);
    }
};

TEST_F(UserRights, WithoutAClientEverythingIsRefused)
{
    EXPECT_FALSE(IsOperationAllowed(57603, false, nullptr, "Authorize Save tallo file", ""));
    EXPECT_TRUE(IsControlHidden(57601, nullptr));
    EXPECT_TRUE(IsCommandForbidden(57601, nullptr));
    EXPECT_TRUE(IsControlGreyed(57601, nullptr));
}

TEST_F(UserRights, GuardedOperationIsRefusedWhenThePolicyFileIsMissing)
{
    // The file is not written anywhere, so this client exists but has no policy to read. That has
    // to end in refusal, not in a client that allows everything because it found no rule against
    // it.
    CSecurityCheck client(dir.filePath(QStringLiteral("no-such-policy.json")));
    EXPECT_FALSE(IsOperationAllowed(57603, false, &client, "Authorize Save tallo file", ""));
    EXPECT_TRUE(IsCommandForbidden(57603, &client));
    EXPECT_FALSE(IsControlHidden(57603, &client)) << "refused commands stay visible, greyed";
    EXPECT_TRUE(IsControlGreyed(57603, &client));
}

TEST_F(UserRights, WrappersPassTheClientsAnswers)
{
    auto yes = Client(true);
    auto no = Client(false);
    EXPECT_TRUE(IsOperationAllowed(10574, false, yes.get(), "Authorize Delete Component option", ""));
    EXPECT_FALSE(IsOperationAllowed(10574, false, no.get(), "Authorize Delete Component option", ""));
    EXPECT_FALSE(IsCommandForbidden(10781, yes.get()));
    EXPECT_TRUE(IsCommandForbidden(10781, no.get()));
    EXPECT_FALSE(IsControlHidden(10781, yes.get()));
}

TEST_F(UserRights, UseSecurityWarningsIsReadAfreshAndAbsentMeansZero)
{
    EXPECT_EQ(GetUseSecurityWarnings(QStringLiteral("Merovan")), 0);
    // Checked before the first SetWarnings, which opens the same key itself and could hide whether
    // the read had created it.
    EXPECT_TRUE(platform::KeyExists(platform::ProfileScope::User, QStringLiteral("Merovan")))
        << "the key is created when missing";
    SetWarnings(1);
    EXPECT_EQ(GetUseSecurityWarnings(QStringLiteral("Merovan")), 1);
    SetWarnings(0);
    EXPECT_EQ(GetUseSecurityWarnings(QStringLiteral("Merovan")), 0);
    EXPECT_EQ(GetUseSecurityWarnings(QStringLiteral("Other")), 0);
}

// One row of the table below: the call's inputs, then its answer and the messages it may show. No
// row sets both ownMessage and clientWarns, since a refusal is explained by one side or by none.
// The value of allowed has no effect when noClient is set.
struct AuthorizeCase {
    const char* name;
    unsigned op;
    bool showMessage;
    int warnings;        // "Use Security Warnings"
    bool allowed;        // the client allows
    bool expected;
    const char* ownMessage;      // our refusal message, or nullptr
    bool clientWarns;            // the client's own warning is shown
    bool noClient = false;       // asked without a security client
};

class AuthorizeOperationCases : public UserRights, public ::testing::WithParamInterface<AuthorizeCase> {};

TEST_P(AuthorizeOperationCases, AnswersAndMessages)
{
    const AuthorizeCase& c = GetParam();
    SetWarnings(c.warnings);
    auto client = c.noClient ? nullptr : Client(c.allowed);
    if (c.clientWarns)
        prompts.ExpectMessage(platform::IDOK, QStringLiteral("You are not authorized to perform this operation"));
    if (c.ownMessage)
        prompts.ExpectMessage(platform::IDOK, QString::fromUtf8(c.ownMessage));
    EXPECT_EQ(AuthorizeOperation(c.op, c.showMessage, QStringLiteral("Merovan"), client.get(), "ignored", "ignored"),
              c.expected);
    // An unexpected message fails here too: run_refused_silent_with_warnings gives 0 + 0, so a
    // single warning from the client is one too many. The assertion below also stops the test
    // before first() or last() would be called on an empty list.
    const int asked = (c.clientWarns ? 1 : 0) + (c.ownMessage ? 1 : 0);
    ASSERT_EQ(prompts.Questions().size(), static_cast<size_t>(asked));
    if (c.ownMessage) {
        EXPECT_EQ(prompts.Questions().last().text, QString::fromUtf8(c.ownMessage));
        EXPECT_EQ(prompts.Questions().last().flags, platform::kMB_OK) << "OK button, no icon";
    }
    if (c.clientWarns) {
        const char* text = c.op == 10972 ? "Authorize Application" : "Authorize Change name";
        EXPECT_TRUE(prompts.Questions().first().text.contains(QString::fromLatin1(text)));
    }
}

// The rows keep bare const char pointers, so the strings behind them need static storage; the
// c_str() of a temporary would dangle by the time the tests run. Within one file, objects like
// these are initialized in order of definition, so both must stay below the QStrings they are made
// from.
const std::string kRun = kRunRefusal.toStdString();
const std::string kName = kChangeNameRefusal.toStdString();

// In these rows only 10972 and 11189 are really decided; another id is allowed even by a refusing
// client or with none. For those two, showMessage false silences everything. With it true,
// warnings 1 lets the client explain and leaves our text out, while warnings 0 shows ours: 11189,
// true, 1 gives one client message, and 11189, true, 0 gives our text. Without a client ours
// appears even with warnings 1.
INSTANTIATE_TEST_SUITE_P(
    Operations, AuthorizeOperationCases,
    ::testing::Values(
        AuthorizeCase{"other_id_refused_client", 10973, true, 0, false, true, nullptr, false},
        AuthorizeCase{"other_id_any", 57603, false, 1, false, true, nullptr, false},
        AuthorizeCase{"change_name_refused_own_message", 11189, true, 0, false, false, kName.c_str(), false},
        AuthorizeCase{"change_name_refused_client_warns", 11189, true, 1, false, false, nullptr, true},
        AuthorizeCase{"change_name_allowed", 11189, true, 0, true, true, nullptr, false},
        AuthorizeCase{"run_refused_silent", 10972, false, 0, false, false, nullptr, false},
        AuthorizeCase{"run_refused_silent_with_warnings", 10972, false, 1, false, false, nullptr, false},
        AuthorizeCase{"run_refused_own_message", 10972, true, 0, false, false, kRun.c_str(), false},
        AuthorizeCase{"run_allowed", 10972, true, 1, true, true, nullptr, false},
        // Without a client nothing is allowed, and nothing but our own message can
        // explain the refusal.
        AuthorizeCase{"run_no_client", 10972, true, 0, false, false, kRun.c_str(), false, true},
        AuthorizeCase{"change_name_no_client_warnings_on", 11189, true, 1, false, false, kName.c_str(), false, true},
        AuthorizeCase{"change_name_no_client_silent", 11189, false, 1, false, false, nullptr, false, true},
        AuthorizeCase{"other_id_no_client", 10780, true, 1, false, true, nullptr, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserRights, WarningsValueChangedWhileRunningCountsAtTheNextAuthorization)
{
    // One client serves both calls, so the stored value is the sole difference between them; a
    // copy of it held since the first call would show our own text twice.
    auto client = Client(false);
    SetWarnings(0);
    prompts.ExpectMessage(platform::IDOK, kChangeNameRefusal);
    EXPECT_FALSE(AuthorizeOperation(11189, true, QStringLiteral("Merovan"), client.get()));
    SetWarnings(1);
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("Authorize Change name"));
    EXPECT_FALSE(AuthorizeOperation(11189, true, QStringLiteral("Merovan"), client.get()));
    EXPECT_FALSE(prompts.Questions().last().text.contains(QStringLiteral("You are not authorized to change names")));
}

TEST_F(UserRights, GuardedCommandAsksForbiddenFirstThenAuthorizes)
{
    // This test writes no warnings value, so it reads as 0 and the client keeps quiet about the
    // second command.
    auto no = Client(false);
    theApp.m_pSecurity = no.get();
    // File Save forbidden: the shared message, and no authorization.
    prompts.ExpectMessage(platform::IDOK, kOperationNotAllowedMessage);
    EXPECT_FALSE(AuthorizeGuardedCommand(ops::kFileSave));
    EXPECT_EQ(prompts.Questions().last().text, kOperationNotAllowedMessage);
    // A command without a forbidden state is refused silently (warnings off).
    EXPECT_FALSE(AuthorizeGuardedCommand(ops::kDeleteComponent));

    auto yes = Client(true);
    theApp.m_pSecurity = yes.get();
    EXPECT_TRUE(AuthorizeGuardedCommand(ops::kFileSave));
    EXPECT_TRUE(AuthorizeGuardedCommand(ops::kAddSample));
    // Cleared while both clients still exist: they are destroyed when the test returns, and the
    // application object outlives it.
    theApp.m_pSecurity = nullptr;
}

// Which security client a guarded command meets.
enum class ClientKind {
    None,      // no client at all
    Refusing,  // a user without any right
    Allowing,  // a user with every right
    Signing,   // every right, but each authorization asks for a signature (cancelled)
};

// At most one of the last four fields is set in a row, because a command stops at the first check
// that refuses it. The test relies on this when it looks at the prompt with first().
struct GuardedCase {
    const char* name;
    unsigned op;
    ClientKind client;
    int warnings;             // "Use Security Warnings"
    bool expected;
    bool sharedMessage;       // the not-allowed message of a forbidden command
    bool signatureDialog;     // the client's authorization prompt was reached
    bool clientWarns;         // the client's own warning of a refusal
    const char* ownMessage;   // the refusal message of an application-level operation
};

class GuardedCommandCases : public UserRights, public ::testing::WithParamInterface<GuardedCase> {};

TEST_P(GuardedCommandCases, ChecksInOrderAndShowsOnlyTheirMessages)
{
    const GuardedCase& c = GetParam();
    SetWarnings(c.warnings);
    std::unique_ptr<CSecurityCheck> client;
    // The rule gives anna every right, so the forbidden check passes; the signature entry covers
    // every operation too, so the authorization that follows has to ask. That separates the two
    // checks, which a plainly refusing client cannot do for a command with a forbidden state.
    if (c.client == ClientKind::Signing) {
        const QString path = dir.filePath(QStringLiteral("signing.json"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({ "format": "merovan-security-policy", "version": 1, "credentials": "credentials",
                     "rules": [ { "users": ["anna"], "operations": ["*"], "right": "allowed" } ],
                     "signatures": [ { "operations": ["*"] } ] })");
        f.close();
        client = std::make_unique<CSecurityCheck>(path);
        client->SetUserForTesting(QStringLiteral("anna"));
        // A policy that did not load would refuse as well, so the cause is ruled out here before
        // the answer is looked at.
        ASSERT_TRUE(client->IsPolicyLoaded()) << client->PolicyError().toStdString();
    } else if (c.client != ClientKind::None) {
        client = Client(c.client == ClientKind::Allowing);
    }
    theApp.m_pSecurity = client.get();

    const QString text = ops::AuthorizationText(c.op);
    if (c.sharedMessage)
        prompts.ExpectMessage(platform::IDOK, kOperationNotAllowedMessage);
    if (c.signatureDialog)
        prompts.ExpectDialog(QString::fromLatin1(kAuthorizeDialogId), platform::IDCANCEL);
    if (c.clientWarns)
        prompts.ExpectMessage(platform::IDOK, text);
    if (c.ownMessage)
        prompts.ExpectMessage(platform::IDOK, QString::fromUtf8(c.ownMessage));

    EXPECT_EQ(AuthorizeGuardedCommand(c.op), c.expected);

    const auto asked = prompts.Questions();
    // The sum holds the order in place: save_forbidden expects 1 with warnings on, and if
    // authorization still ran after the forbidden check, the client's warning would make it 2.
    ASSERT_EQ(asked.size(), (c.sharedMessage ? 1 : 0) + (c.signatureDialog ? 1 : 0) + (c.clientWarns ? 1 : 0) +
                                (c.ownMessage ? 1 : 0));
    if (c.sharedMessage) {
        EXPECT_EQ(asked.first().text, kOperationNotAllowedMessage);
        EXPECT_EQ(asked.first().flags, platform::kMB_OK) << "OK button, no icon";
    }
    if (c.signatureDialog) {
        EXPECT_EQ(asked.first().in.value(QStringLiteral("authorization")).toString(), text)
            << "the authorization text of the operation table reaches the client";
    }
    theApp.m_pSecurity = nullptr;
}

// Whether a command has a forbidden check decides what a missing client shows. 57603 has one, so
// save_no_client ends in the shared message; 10571 has none, so add_sample_no_client is refused
// without a word even with warnings 1, since the warning is the client's and there is no client.
INSTANTIATE_TEST_SUITE_P(
    Commands, GuardedCommandCases,
    ::testing::Values(
        // Forbidden outright: the shared message, and no authorization (the client
        // would warn with warnings on).
        GuardedCase{"save_forbidden", 57603, ClientKind::Refusing, 1, false, true, false, false, nullptr},
        GuardedCase{"save_as_forbidden", 57604, ClientKind::Refusing, 1, false, true, false, false, nullptr},
        GuardedCase{"print_forbidden", 10780, ClientKind::Refusing, 0, false, true, false, false, nullptr},
        // No forbidden state: the refusal is the client's, with or without its warning.
        GuardedCase{"delete_component_refused_warns", 10574, ClientKind::Refusing, 1, false, false, false, true,
                    nullptr},
        GuardedCase{"delete_component_refused_silent", 10574, ClientKind::Refusing, 0, false, false, false, false,
                    nullptr},
        // Not forbidden: the authorization prompt comes after the forbidden check.
        GuardedCase{"save_prompted_and_cancelled", 57603, ClientKind::Signing, 1, false, false, true, false, nullptr},
        GuardedCase{"export_prompted_and_cancelled", 10579, ClientKind::Signing, 0, false, false, true, false,
                    nullptr},
        GuardedCase{"save_allowed", 57603, ClientKind::Allowing, 1, true, false, false, false, nullptr},
        GuardedCase{"copy_rows_allowed", 10561, ClientKind::Allowing, 0, true, false, false, false, nullptr},
        // Without a client every guarded command is refused.
        GuardedCase{"save_no_client", 57603, ClientKind::None, 1, false, true, false, false, nullptr},
        GuardedCase{"add_sample_no_client", 10571, ClientKind::None, 1, false, false, false, false, nullptr},
        // The application-level operations keep their own refusal messages.
        GuardedCase{"change_name_refused", 11189, ClientKind::Refusing, 0, false, false, false, false,
                    "Operation: Change name\n\nYou are not authorized to change names.\n\nContact your System "
                    "Administrator for assistance."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserRights, GuardedCommandReadsTheWarningsValueEveryTime)
{
    auto client = Client(false);
    theApp.m_pSecurity = client.get();
    SetWarnings(0);
    EXPECT_FALSE(AuthorizeGuardedCommand(ops::kCopySampleRows));
    EXPECT_TRUE(prompts.Questions().isEmpty());
    SetWarnings(1);
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("Authorize Copy rows"));
    EXPECT_FALSE(AuthorizeGuardedCommand(ops::kCopySampleRows));
    EXPECT_EQ(prompts.Questions().size(), 1);
    theApp.m_pSecurity = nullptr;
}

TEST(OperationTable, TextsOfTheGuardedCommands)
{
    const std::pair<unsigned, const char*> cases[] = {
        {10972, "Authorize Application"},         {11189, "Authorize Change name"},
        {57603, "Authorize Save tallo file"},     {57604, "Authorize Save tallo file as"},
        {10780, "Authorize Print Reports"},       {10574, "Authorize Delete Component option"},
        {10579, "Authorize Export processing method"}, {10916, "Authorize Save all result files"},
        {10921, "Authorize Create short Excel report"}, {10922, "Authorize Create long Excel report"},
        {10561, "Authorize Copy rows"},           {10560, "Authorize Delete sample rows"},
        {10571, "Authorize Add sample"},          {10781, ""},
        {57601, ""},                              {12345, ""},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(ops::AuthorizationText(id), QString::fromLatin1(text)) << id;
    // Each id must be in the table, since the result is dereferenced. The bit marks commands whose
    // forbidden state is checked before they are authorized, as save_forbidden shows for 57603.
    for (unsigned id : {57603u, 57604u, 10780u, 10560u})
        EXPECT_TRUE(ops::FindOperation(id)->checks & ops::kCheckForbiddenFirst) << id;
}

} // namespace
