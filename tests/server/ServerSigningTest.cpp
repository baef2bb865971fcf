// A signer's password on the compliance server: checked by the server alone, one check of
// an account at a time with its pause, each recorded before it is made and counted
// whatever the caller does with its transaction, the account locked after the policy's
// failures in a row until the administrator unlocks it, no password shorter than the
// policy's minimum set; and the signature written by the check that passed.

#include "ServerTestSupport.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"

using namespace server_test;
using ambrel::pg::Connection;
using ambrel::pg::P;
using ambrel::pg::Who;

namespace {

const QString kSigner = QStringLiteral("mvsigner");
const QString kPassword = QStringLiteral("signer-password-1");

class ServerSigning : public ServerDatabase {
protected:
    void SetUp() override
    {
        ServerDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AddMeAsAnalyst();
        QString error;
        bool had = false;
        ASSERT_EQ(AmbrelServerWriteCredential(Administrator(), kSigner, kPassword, &had, &error), 0)
            << error.toStdString();
    }
    AmbrelServerSignAnswer Sign(const QString& password, QString* error = nullptr)
    {
        AmbrelServerSignRequest r;
        r.identity = {QStringLiteral("LAB-PC"), Me(), QString(), QStringLiteral("Merovan"), QString(), QString(),
                      QString(), QString(), QStringLiteral("Security client")};
        r.strDataSet = QStringLiteral("Study 1");
        r.strSigner = kSigner;
        r.strPassword = password;
        r.strMeaning = QStringLiteral("Approved");
        r.nOperation = 10780;
        r.strAuthorization = QStringLiteral("Authorize Print Reports");
        r.strFile = QStringLiteral("/data/Batch.KVR");
        r.strFileSha256 = QString(64, QLatin1Char('a'));
        AmbrelServerSignAnswer a;
        QString why;
        EXPECT_EQ(AmbrelServerSign(Workstation(), r, &a, &why), 0) << why.toStdString();
        if (error)
            *error = why;
        return a;
    }
    QString Count(const QString& sql) { return Rows(sql).at(0).at(0); }
};

TEST_F(ServerSigning, FortyParallelWrongPasswordsCheckAtMostFiveAndRecordEveryOne)
{
    constexpr int kGuesses = 40;
    // expired: a check begun before one the server made already, which it no longer makes.
    std::atomic<int> wrong{0}, locked{0}, expired{0}, other{0};
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> guesses;
    for (int i = 0; i < kGuesses; ++i)
        guesses.emplace_back([&, i] {
            const AmbrelServerSignAnswer a = Sign(QStringLiteral("guess number %1").arg(i));
            (a.answer == AmbrelServerSignAnswer::kWrong     ? wrong
             : a.answer == AmbrelServerSignAnswer::kLocked  ? locked
             : a.answer == AmbrelServerSignAnswer::kExpired ? expired
                                                            : other)++;
        });
    for (std::thread& g : guesses)
        g.join();
    // At most five checked before the lock; one begun before a later one that was checked
    // first is never checked, and counts as a failure all the same: the rest are locked.
    EXPECT_GE(wrong, 1);
    EXPECT_LE(wrong, 5);
    EXPECT_LE(wrong + expired, 5);
    EXPECT_EQ(wrong + expired + locked, kGuesses);
    EXPECT_EQ(other, 0);
    EXPECT_GE(t.elapsed(), wrong * 2000) << "the failed checks did not wait for each other";
    // Every one recorded: the account, the workstation, who asked.
    EXPECT_EQ(Rows(QStringLiteral("SELECT account, workstation, asked_by, count(*) FROM merovan.attempts "
                                  "GROUP BY 1, 2, 3")),
              (std::vector<QStringList>{{kSigner, "LAB-PC", Me(), QString::number(kGuesses)}}));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM merovan.signatures")), "0");

    // Locked: the right password too, until the administrator unlocks the account.
    EXPECT_EQ(Sign(kPassword).answer, AmbrelServerSignAnswer::kLocked);
    const ToolRun unlock = Mvadmin({QStringLiteral("unlock"), kSigner, QStringLiteral("--server"), Administrator()});
    EXPECT_EQ(unlock.code, 0) << unlock.err.toStdString();
    EXPECT_TRUE(unlock.out.contains(QStringLiteral("mvsigner unlocked"))) << unlock.out.toStdString();
    const AmbrelServerSignAnswer a = Sign(kPassword);
    EXPECT_EQ(a.answer, AmbrelServerSignAnswer::kSigned);
    EXPECT_EQ(a.strSigner, kSigner);
    EXPECT_EQ(Rows(QStringLiteral("SELECT user_name, signer, meaning, file_name FROM merovan.signatures")),
              (std::vector<QStringList>{{Me(), kSigner, "Approved", "/data/Batch.KVR"}}));
}

// A client that rolls back the transaction of each check learns its answer but takes no
// check back: the checks still count, the record of each was committed before it.
TEST_F(ServerSigning, AChecksTransactionRolledBackStillCounts)
{
    Connection c;
    QString error;
    ASSERT_TRUE(c.Open(Workstation(), Who::Analyst, &error)) << error.toStdString();
    const long long session = OpenSession(c, &error);
    ASSERT_NE(session, 0) << error.toStdString();
    const QDateTime now = QDateTime::currentDateTime();
    const auto begin = [&] {
        const ambrel::pg::Result r = c.Exec(QStringLiteral("SELECT merovan.begin_check($1, 'LAB-PC', 'Merovan', $2)"),
                                            {P(qint64(session)), P(kSigner)});
        EXPECT_TRUE(r.Ok()) << r.Message().toStdString();
        return r.Int(0, 0);
    };
    const auto sign = [&](qint64 attempt, const QString& password) {
        return c.Exec(QStringLiteral("SELECT answer FROM merovan.sign($1, $2, '', 'Approved', 10780, 'Authorize', '', "
                                     "'', 'S', $3, $4)"),
                      {P(attempt), P(password), ambrel::pg::PReal(AmbrelOleDateFromDateTime(now)),
                       P(qint64(now.offsetFromUtc()))});
    };
    std::vector<qint64> attempts;
    const auto guessRolledBack = [&](int i) {
        attempts.push_back(begin());
        ASSERT_TRUE(c.Exec(QStringLiteral("BEGIN")).Ok());
        const ambrel::pg::Result r = sign(attempts.back(), QStringLiteral("guess %1").arg(i));
        ASSERT_TRUE(r.Ok()) << r.Message().toStdString();
        EXPECT_EQ(r.Text(0, 0), QStringLiteral("wrong"));
        ASSERT_TRUE(c.Exec(QStringLiteral("ROLLBACK")).Ok());
    };
    for (int i = 0; i < 4; ++i)
        guessRolledBack(i);
    // A check whose transaction was rolled back is made already: it is not made again.
    EXPECT_EQ(sign(attempts.front(), kPassword).Text(0, 0), QStringLiteral("expired"));
    guessRolledBack(4);
    EXPECT_EQ(sign(begin(), kPassword).Text(0, 0), QStringLiteral("locked"));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM merovan.attempts WHERE account = 'mvsigner'")), "6");
    EXPECT_EQ(Rows(QStringLiteral("SELECT failures, locked FROM merovan.account_state('mvsigner')")),
              (std::vector<QStringList>{{"5", "t"}}));
}

// The policy's minimum length holds for every password the server keeps; a signer's
// account that has no credential is checked (and recorded without its name) as long as
// a wrong password takes.
TEST_F(ServerSigning, PasswordsShorterThanThePolicysMinimumAreNotKept)
{
    QString error;
    bool had = false;
    const struct {
        const char* name;
        QByteArray policy;   // empty: none written
        QString password;
        long code;
    } cases[] = {
        {"default_minimum_refuses_seven", {}, QStringLiteral("seven77"), AMBREL_E_INVALID_ARGUMENT},
        {"default_minimum_takes_eight", {}, QStringLiteral("eight888"), AMBREL_S_OK},
        {"policy_minimum_refuses_eleven",
         R"({"format": "merovan-security-policy", "version": 1, "passwords": {"minimumLength": 12}})",
         QStringLiteral("eleven11111"), AMBREL_E_INVALID_ARGUMENT},
        {"policy_minimum_takes_twelve", {}, QStringLiteral("twelve121212"), AMBREL_S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.policy.isEmpty()) {
            ASSERT_EQ(AmbrelServerWritePolicy(Administrator(), c.policy, &error), 0) << error.toStdString();
        }
        EXPECT_EQ(AmbrelServerWriteCredential(Administrator(), QStringLiteral("mvshort"), c.password, &had, &error),
                  c.code)
            << error.toStdString();
        if (c.code != AMBREL_S_OK) {
            EXPECT_TRUE(error.contains(QLatin1String("a password needs at least"))) << error.toStdString();
        }
    }
    // Through the tool as well.
    const ToolRun r = Mvadmin({QStringLiteral("credential"), QStringLiteral("mvshort"), QStringLiteral("--server"),
                               Administrator()},
                              "too-short\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("a password needs at least 12 characters"))) << r.err.toStdString();
}

} // namespace
