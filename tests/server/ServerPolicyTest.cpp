// The rights policy and the signers' credentials on the compliance server: written by
// the administrator's tool through the server's functions (each version of the policy
// kept, a bcrypt hash per signer made by the server), read by the security client of an
// analyst, whose signer's password the server checks and whose signature the server
// writes, naming the signer and the document signed with its SHA-256. Without a policy
// on the server every operation is refused.

#include "ServerTestSupport.h"

#include <QTemporaryDir>

#include "hooks/TestSystemProfile.h"
#include "platform/PromptService.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/sekvar/SecurityCheck.h"

using namespace server_test;

namespace {

constexpr unsigned kSave = 57603, kSaveAs = 57604, kPrint = 10780;

platform::ScriptedPrompts::DialogAnswer Sign(const QString& user, const QString& password)
{
    return [=](platform::DialogRequest& r) {
        r.out.insert(QStringLiteral("user"), user);
        r.out.insert(QStringLiteral("password"), password);
        r.out.insert(QStringLiteral("meaning"), QStringLiteral("Reviewed"));
        return platform::IDOK;
    };
}

class ServerPolicy : public ServerDatabase {
protected:
    void SetUp() override
    {
        ServerDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        // The analysts' workstation: its system profile names the server (and no
        // embedded trail), readable by them.
        profile = dir.filePath(QStringLiteral("merovan.ini"));
        testhooks::SystemProfileValues v;
        v.auditServer = Workstation();
        v.auditNotInUse = QStringLiteral("1");
        ASSERT_TRUE(testhooks::WriteSystemProfile(profile, v));
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::setPermissions(profile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        testhooks::SetTestSystemProfile(profile);
    }
    void TearDown() override
    {
        testhooks::SetTestSystemProfile(QString());
        ServerDatabase::TearDown();
    }
    void Tool(const QStringList& args, const QByteArray& input = QByteArray())
    {
        const ToolRun r = Mvadmin(args + QStringList{QStringLiteral("--server"), Administrator()}, input);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    // The security client of an analyst on his workstation: what check() reports.
    QString AsAnalyst(const QString& who, const std::function<void(CSecurityCheck&, QStringList&)>& check)
    {
        QString report;
        const int rc = pgtest::RunAsAccount(
            who,
            [&](QString* out) {
                platform::ScriptedPrompts prompts;
                platform::ScopedPrompts scope(prompts);
                CSecurityCheck client;
                QStringList failures;
                check(client, failures);
                failures += prompts.Failures();
                *out = failures.join(QLatin1Char('\n'));
                return failures.isEmpty() ? 0 : 1;
            },
            &report);
        return rc == 0 ? QString() : QStringLiteral("exit %1: %2").arg(rc).arg(report);
    }
    QTemporaryDir dir;
    QString profile;
};

TEST_F(ServerPolicy, TheAdministratorWritesItAndTheAnalystsClientFollowsIt)
{
    QString why;
    if (!TwoAnalysts(&why))
        GTEST_SKIP() << why.toStdString();
    // No policy on the server yet: every operation refused.
    EXPECT_EQ(AsAnalyst(kAnna,
                        [](CSecurityCheck& c, QStringList& f) {
                            if (c.IsPolicyLoaded() || !c.PolicyError().contains(QLatin1String("holds none")))
                                f << QStringLiteral("loaded without a policy: ") + c.PolicyError();
                            if (!c.IsForbidden(kSave, 0))
                                f << QStringLiteral("Save allowed without a policy");
                        }),
              QString());

    Tool({QStringLiteral("grant"), kAnna, QStringLiteral("*")});
    Tool({QStringLiteral("revoke"), kAnna, QString::number(kSaveAs)});
    Tool({QStringLiteral("grant"), kBert, QString::number(kPrint)});
    Tool({QStringLiteral("sign"), QString::number(kPrint), QStringLiteral("--signers"), QStringLiteral("1"),
          QStringLiteral("--meanings"), QStringLiteral("Reviewed")});
    Tool({QStringLiteral("credential"), kBert}, "bert-Secret-7\n");
    // Each version of the policy is kept; the credential is a bcrypt hash, set once.
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*), max(written_by) FROM merovan.policy")).at(0),
              (QStringList{"4", pgtest::kSuperUser}));
    const auto credentials = Rows(QStringLiteral("SELECT user_name, substr(hash, 1, 4) FROM merovan.credentials"));
    EXPECT_EQ(credentials, (std::vector<QStringList>{{kBert, "$2a$"}}));

    EXPECT_EQ(AsAnalyst(kAnna,
                        [](CSecurityCheck& c, QStringList& f) {
                            if (!c.IsPolicyLoaded()) {
                                f << c.PolicyError();
                                return;
                            }
                            if (c.IsForbidden(kSave, 0))
                                f << QStringLiteral("Save forbidden");
                            if (!c.IsForbidden(kSaveAs, 0))
                                f << QStringLiteral("Save As allowed after its revoke");
                        }),
              QString());

    // Printing needs bert's signature: the server refuses a wrong password, takes the right one.
    const QString document = dir.filePath(QStringLiteral("Batch.KVR"));
    {
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the saved batch");
    }
    QFile::setPermissions(document, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    EXPECT_EQ(AsAnalyst(kAnna,
                        [&](CSecurityCheck& c, QStringList& f) {
                            c.SetSignedFileProvider([&] { return document; });
                            platform::ScriptedPrompts prompts;
                            platform::ScopedPrompts scope(prompts);
                            prompts.ExpectDialog(QLatin1String(kAuthorizeDialogId), Sign(kBert, QStringLiteral("wrong")));
                            prompts.ExpectDialog(QLatin1String(kAuthorizeDialogId),
                                                 Sign(kBert, QStringLiteral("bert-Secret-7")));
                            if (c.IsAllowed(kPrint, 0, QStringLiteral("Authorize Print Reports"), QString(), 0) != 1)
                                f << QStringLiteral("printing refused with bert's signature");
                            if (c.GetSignatureList(1) != QStringList{kBert})
                                f << QStringLiteral("signers: ") + c.GetSignatureList(1).join(',');
                            if (prompts.Pending() != 0)
                                f << QStringLiteral("the wrong password was taken");
                            f += prompts.Failures();
                        }),
              QString());
    // The signature is the server's: in anna's session, naming bert, whom it checked, his
    // meaning, the operation and the document with its SHA-256; no event claims one.
    EXPECT_EQ(Rows(QStringLiteral("SELECT user_name, signer, meaning, operation, authorization_text, file_name, "
                                  "file_sha256 FROM merovan.signatures")),
              (std::vector<QStringList>{{kAnna, kBert, "Reviewed", "10780", "Authorize Print Reports", document,
                                         "c46c7196f9775ab7dc5311df9d215bc11b93d58406bd1670536b4ab6d9704e30"}}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM merovan.events WHERE event ILIKE '%signature%'")).at(0).at(0),
              "0");
    // Both checks of bert's password recorded by the server, as asked by anna.
    EXPECT_EQ(Rows(QStringLiteral("SELECT account, asked_by, succeeded FROM merovan.attempts ORDER BY id")),
              (std::vector<QStringList>{{kBert, kAnna, "f"}, {kBert, kAnna, "t"}}));
    AmbrelVerifyResult v;
    QString error;
    EXPECT_EQ(AmbrelServerVerify(Administrator(), v, &error), AMBREL_S_OK) << error.toStdString() << v.strProblem.toStdString();
}

} // namespace
