// Compliance sessions on the lab's server, through the same road as the application's:
// the system profile names the server, CAmbrel writes there. Two analysts each commit and
// neither can write in the other's name (the server names the account connected, whatever
// a record or a session says); eight processes commit at once while the server
// is killed and started again, and nothing they were told was committed is lost, what
// they made while it was down reaches it from their journals in order, and the trail
// verifies.

#include "ServerTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <thread>

#include <pwd.h>
#include <unistd.h>

#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"

using namespace server_test;

namespace {

using ServerSession = ServerWorkstations;

TEST_F(ServerSession, EachAnalystCommitsAsHimselfAndNeverInTheOthersName)
{
    for (const auto& [who, other] : {std::pair{kAnna, kBert}, std::pair{kBert, kAnna}}) {
        QString report;
        const int rc = pgtest::RunAsAccount(
            who,
            [&, who = who, other = other](QString* out) {
                Analyst a(HomeOf(who), who);
                if (a.init != AMBREL_S_OK || a.registered != AMBREL_S_OK) {
                    *out = QStringLiteral("init %1, register %2: %3")
                               .arg(Code(a.init), Code(a.registered), a.session.GetLastErrorText());
                    return 1;
                }
                if (!a.session.IsOnServer()) {
                    *out = QStringLiteral("the session is not on the server");
                    return 1;
                }
                if (const long c = a.Commit(who, QStringLiteral("own")); c != AMBREL_S_OK) {
                    *out = QStringLiteral("own commit %1: %2").arg(Code(c), a.session.GetLastErrorText());
                    return 1;
                }
                // A record in the other's name, in his own session: the server writes it as
                // his, the account connected.
                const long forged = a.Commit(other, QStringLiteral("forged record"));
                if (forged != AMBREL_S_OK) {
                    *out = QStringLiteral("forged record: %1 %2").arg(Code(forged), a.session.GetLastErrorText());
                    return 1;
                }
                // A session registered in the other's name: his as well.
                Analyst impostor(HomeOf(who), who, other);
                if (impostor.registered != AMBREL_S_OK ||
                    impostor.Commit(other, QStringLiteral("in a session claimed for the other")) != AMBREL_S_OK) {
                    *out = QStringLiteral("session in the other's name: %1 %2")
                               .arg(Code(impostor.registered), impostor.session.GetLastErrorText());
                    return 1;
                }
                return 0;
            },
            &report);
        EXPECT_EQ(rc, 0) << who.toStdString() << ": " << report.toStdString();
    }
    EXPECT_EQ(TrailEvents(), (QStringList{kAnna + QStringLiteral("|own"), kAnna + QStringLiteral("|forged record"),
                                          kAnna + QStringLiteral("|in a session claimed for the other"),
                                          kBert + QStringLiteral("|own"), kBert + QStringLiteral("|forged record"),
                                          kBert + QStringLiteral("|in a session claimed for the other")}));
    for (const QStringList& row : Rows(QStringLiteral("SELECT DISTINCT user_name FROM merovan.sessions")))
        EXPECT_TRUE(row.value(0) == kAnna || row.value(0) == kBert) << row.value(0).toStdString();
    AmbrelVerifyResult v;
    QString error;
    EXPECT_EQ(AmbrelServerVerify(Administrator(), v, &error), AMBREL_S_OK) << error.toStdString();
}

// Eight processes (four of each analyst) commit one event at a time; the server is killed
// and started again while they run. A commit that answered 0 is in the trail; one that
// answered "connection down" left its record in the journal, which a later commit wrote.
TEST_F(ServerSession, EightWritersLoseNothingWhenTheServerIsKilled)
{
    constexpr int kProcesses = 8;
    constexpr int kCommits = 1000;
    std::vector<std::unique_ptr<pgtest::AccountRun>> runs;
    for (int p = 0; p < kProcesses; ++p) {
        const QString who = p % 2 ? kBert : kAnna;
        auto run = std::make_unique<pgtest::AccountRun>();
        ASSERT_TRUE(run->Start(who, [this, who, p](QString* out) {
            Analyst a(HomeOf(who), who);
            if (a.init != AMBREL_S_OK ||
                (a.registered != AMBREL_S_OK && a.registered != AMBREL_E_CONNECTION_DOWN)) {
                *out = QStringLiteral("init %1, register %2: %3")
                           .arg(Code(a.init), Code(a.registered), a.session.GetLastErrorText());
                return 1;
            }
            int acknowledged = 0, journaled = 0;
            for (int i = 0; i < kCommits; ++i) {
                const long rc = a.Commit(who, QStringLiteral("p%1 #%2").arg(p).arg(i));
                if (rc == AMBREL_S_OK)
                    ++acknowledged;
                else if (rc == AMBREL_E_CONNECTION_DOWN && a.session.GetPendingEventCount() == 0)
                    ++journaled;
                else {
                    *out = QStringLiteral("commit %1: %2 %3").arg(i).arg(Code(rc), a.session.GetLastErrorText());
                    return 1;
                }
            }
            // The journal is written out by the first commit that gets through.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
            long rc = a.session.CommitEventRecords();
            while (rc != AMBREL_S_OK && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                rc = a.session.CommitEventRecords();
            }
            *out = QStringLiteral("%1 %2").arg(acknowledged).arg(journaled);
            if (rc != AMBREL_S_OK)
                *out += QStringLiteral(" journal not written: ") + a.session.GetLastErrorText();
            return rc == AMBREL_S_OK ? 0 : 1;
        }));
        runs.push_back(std::move(run));
    }

    // Kill the server once a quarter of the commits are in, start it again a moment later.
    QString error;
    const auto waitFor = [&](int events) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<QStringList> rows;
            QString ignored;
            if (cluster->Exec(database, QStringLiteral("SELECT count(*) FROM merovan.events"), &rows, &ignored) &&
                !rows.empty() && rows.front().value(0).toInt() >= events)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    EXPECT_TRUE(waitFor(kProcesses * kCommits / 4)) << cluster->LogTail().toStdString();
    EXPECT_TRUE(cluster->Kill(&error)) << error.toStdString();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(cluster->Start(&error)) << error.toStdString() << cluster->LogTail().toStdString();

    int acknowledged = 0, journaled = 0;
    for (int p = 0; p < kProcesses; ++p) {
        QString report;
        const int rc = runs[static_cast<size_t>(p)]->Wait(&report);
        EXPECT_EQ(rc, 0) << "process " << p << ": " << report.toStdString();
        const QStringList counts = report.split(QLatin1Char(' '));
        acknowledged += counts.value(0).toInt();
        journaled += counts.value(1).toInt();
    }
    EXPECT_EQ(acknowledged + journaled, kProcesses * kCommits);
    EXPECT_GT(journaled, 0) << "no record was made while the server was down";

    // Every record once; each process's records in the order it made them.
    const QStringList trail = TrailEvents();
    EXPECT_EQ(trail.size(), kProcesses * kCommits);
    const QRegularExpression pattern(QStringLiteral("^(\\w+)\\|p(\\d+) #(\\d+)$"));
    std::map<int, int> next;
    for (const QString& e : trail) {
        const QRegularExpressionMatch m = pattern.match(e);
        ASSERT_TRUE(m.hasMatch()) << e.toStdString();
        const int p = m.captured(2).toInt();
        EXPECT_EQ(m.captured(1), p % 2 ? kBert : kAnna) << e.toStdString();
        ASSERT_EQ(m.captured(3).toInt(), next[p]) << "process " << p << " out of order or twice: " << e.toStdString();
        ++next[p];
    }
    // One commit order for every writer, and the chains check out.
    const std::vector<QStringList> gaps = Rows(QStringLiteral(
        "SELECT count(*), min(seq), max(seq) FROM merovan.commits"));
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].value(1), QStringLiteral("1"));
    EXPECT_EQ(gaps[0].value(0), gaps[0].value(2));
    AmbrelVerifyResult v;
    EXPECT_EQ(AmbrelServerVerify(Administrator(), v, &error), AMBREL_S_OK) << error.toStdString();
    EXPECT_TRUE(v.bIntact) << v.strTable.toStdString() << " " << v.nSequence << ": " << v.strProblem.toStdString();
}

} // namespace
