// Integrity of the audit store, on either store: the trail's rows cannot be changed or
// removed, a broken trail is never written to, concurrent short-lived sessions, one
// session used from several threads, and a writer killed in the middle of its commits.
// Also the embedded store's hash chain checked after changes made to its file.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "StoreFixture.h"
#include "suite/ambrel/PgConnection.h"

using namespace ambrel_test;

namespace {

// One commit of everything: a history, an event, a file record and a data set.
long Fill(CAmbrel& s)
{
    for (int i = 0; i < 3; ++i)
        if (const long rc = CommitOneOfEach(s, i))
            return rc;
    return s.CreateDataSet(QStringLiteral("Study 1"));
}

class AmbrelStore : public BothStores {
protected:
    void Fill()
    {
        CAmbrel s;
        ASSERT_EQ(Open(s), 0) << s.GetLastErrorText().toStdString();
        ASSERT_EQ(::Fill(s), 0) << s.GetLastErrorText().toStdString();
    }
};
AMBREL_ON_BOTH_STORES(AmbrelStore);

const char* const kAuditTables[] = {"sessions", "commits", "history", "events", "file_tracking", "data_sets", "meta"};

// The embedded store's triggers refuse the change; the server refuses it to an analyst
// (no right to change a row of the trail, or to empty a table).
TEST_P(AmbrelStore, UpdateAndDeleteAreRefusedOnEveryAuditTable)
{
    Fill();
    std::unique_ptr<ambrel::pg::Connection> analyst;
    if (OnServer()) {
        analyst = std::make_unique<ambrel::pg::Connection>();
        QString error;
        ASSERT_TRUE(analyst->Open(conninfo, ambrel::pg::Who::Analyst, &error)) << error.toStdString();
    }
    for (const char* table : kAuditTables) {
        const QString t = QString::fromLatin1(table);
        const long long before = Count(t);
        ASSERT_GT(before, 0) << table;
        const QString column = t == QLatin1String("meta") ? QStringLiteral("value") : QStringLiteral("utc_time");
        if (analyst) {
            for (const QString& sql : {QStringLiteral("UPDATE merovan.%1 SET %2 = 'x'").arg(t, column),
                                       QStringLiteral("DELETE FROM merovan.%1").arg(t),
                                       QStringLiteral("TRUNCATE merovan.%1").arg(t)}) {
                const ambrel::pg::Result r = analyst->Exec(sql);
                EXPECT_FALSE(r.Ok()) << sql.toStdString();
                EXPECT_EQ(r.State(), QStringLiteral("42501")) << sql.toStdString() << ": " << r.Message().toStdString();
            }
        } else {
            QString message;
            EXPECT_NE(Exec(db, QStringLiteral("UPDATE %1 SET %2 = 'x'").arg(t, column), &message), 0) << table;
            EXPECT_TRUE(message.contains(QStringLiteral("cannot be changed"))) << message.toStdString();
            EXPECT_NE(Exec(db, QStringLiteral("DELETE FROM %1").arg(t)), 0) << table;
        }
        EXPECT_EQ(Count(t), before) << table;
    }
    AmbrelVerifyResult v;
    EXPECT_EQ(Verify(v), 0) << v.strProblem.toStdString();
    EXPECT_TRUE(v.bIntact);
    EXPECT_GT(v.nRowsChecked, 10);
}

// A trail found broken when the application starts is down: nothing is appended to it,
// and the records wait in the journal, in this session and in later ones.
TEST_P(AmbrelStore, ABrokenTrailIsDownAndItsRecordsWaitInTheJournal)
{
    Fill();
    Tamper(QStringLiteral("UPDATE history SET new_value = '999' WHERE seq = 2"));
    AmbrelVerifyResult v;
    EXPECT_EQ(Verify(v), AMBREL_E_CHAIN_BROKEN);
    EXPECT_EQ(v.strTable, QStringLiteral("history")) << v.strProblem.toStdString();
    EXPECT_EQ(v.nSequence, 2);
    const long long events = Count(QStringLiteral("events"));
    const long long commits = Count(QStringLiteral("commits"));
    AmbrelConfig startUp = Config();
    startUp.nWholeTrailRecords = AmbrelConfig::kWholeTrailAtStartUp;
    for (const char* event : {"After", "Later"}) {
        CAmbrel s;
        ASSERT_EQ(s.Init(startUp), 0);
        EXPECT_EQ(s.RegisterAppSession("PC", TestUser(), "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
                  AMBREL_E_CONNECTION_DOWN);
        EXPECT_TRUE(s.GetLastErrorText().contains(QStringLiteral("record 2"))) << s.GetLastErrorText().toStdString();
        CDBEventArray e;
        e.Add(Event(QLatin1String(event)));
        EXPECT_EQ(s.LogEventRecords(e), 0);
        EXPECT_EQ(s.CommitEventRecords(), AMBREL_E_CONNECTION_DOWN);
        EXPECT_EQ(s.GetPendingEventCount(), 0);
    }
    EXPECT_EQ(Count(QStringLiteral("events")), events);
    EXPECT_EQ(Count(QStringLiteral("commits")), commits);
    const auto journaled = Journaled();
    ASSERT_EQ(journaled.size(), 2u);
    EXPECT_EQ(journaled[0].m_strEvent, QStringLiteral("After"));
    EXPECT_EQ(journaled[1].m_strEvent, QStringLiteral("Later"));
}

// Changes made to the SQLite file with its triggers dropped (the server's counterpart,
// as its owner role, is tests/server's tamper table).
class EmbeddedTamper : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("audit.db"));
    }
    void Fill()
    {
        CAmbrel s;
        ASSERT_EQ(OpenSession(s, db), 0);
        ASSERT_EQ(::Fill(s), 0);
    }
    QTemporaryDir dir;
    QString db;
};

struct TamperCase {
    const char* name;
    const char* table;
    const char* sql;          // run with the table's triggers dropped
    long long brokenSeq;
};

class AmbrelTamper : public EmbeddedTamper, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(AmbrelTamper, VerifyReportsTheFirstBrokenLink)
{
    Fill();
    const TamperCase& c = GetParam();
    const QString t = QString::fromLatin1(c.table);
    ASSERT_EQ(Exec(db, QStringLiteral("DROP TRIGGER %1_no_update; DROP TRIGGER %1_no_delete; %2")
                           .arg(t, QString::fromLatin1(c.sql))),
              0);
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), AMBREL_E_CHAIN_BROKEN);
    EXPECT_FALSE(v.bIntact);
    EXPECT_EQ(v.strTable, t);
    EXPECT_EQ(v.nSequence, c.brokenSeq);
    EXPECT_FALSE(v.strProblem.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AmbrelTamper,
    ::testing::Values(
        TamperCase{"changed_value", "history", "UPDATE history SET new_value = '999' WHERE seq = 2", 2},
        TamperCase{"changed_hash_too", "history",
                   "UPDATE history SET new_value = '999', hash = lower(hex(randomblob(32))) WHERE seq = 2", 2},
        TamperCase{"removed_row", "events", "DELETE FROM events WHERE seq = 2", 2},
        TamperCase{"changed_number", "file_tracking", "UPDATE file_tracking SET tracking_action = 16 WHERE seq = 3", 3},
        TamperCase{"changed_time", "commits", "UPDATE commits SET utc_time = '2001-01-01T00:00:00.000Z' WHERE seq = 1",
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(AmbrelStore, EightThreadsOfShortLivedSessionsLoseNothing)
{
    constexpr int kThreads = 8;
    constexpr int kCommitsPerThread = 12;
    std::mutex mutex;
    QStringList failures;
    auto fail = [&](const CAmbrel& s, const char* step) {
        std::lock_guard lock(mutex);
        failures << QStringLiteral("%1: %2").arg(QLatin1String(step), s.GetLastErrorText());
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCommitsPerThread; ++i) {
                CAmbrel s; // a short-lived session per record, as a report worker makes
                if (Open(s) != 0) {
                    fail(s, "open");
                    continue;
                }
                CDBEventArray e;
                e.Add(Event(QStringLiteral("Save results file"), QStringLiteral("%1/%2").arg(t).arg(i)));
                EXPECT_EQ(s.LogEventRecords(e), 0);
                if (s.CommitEventRecords() != 0)
                    fail(s, "commit");
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    const auto rows = Query(QStringLiteral("SELECT detail FROM events"));
    std::set<QString> details;
    for (const auto& r : rows)
        details.insert(r[0]);
    EXPECT_EQ(details.size(), static_cast<size_t>(kThreads * kCommitsPerThread));
    EXPECT_EQ(Count(QStringLiteral("events")), kThreads * kCommitsPerThread) << "a record written twice";
    EXPECT_EQ(Count(QStringLiteral("sessions")), kThreads * kCommitsPerThread);
    // One order of commits for every writer: numbered 1..n, their times never going back.
    const auto commits = Query(QStringLiteral("SELECT seq, utc_time FROM commits ORDER BY seq"));
    ASSERT_EQ(commits.size(), static_cast<size_t>(kThreads * kCommitsPerThread));
    for (size_t i = 0; i < commits.size(); ++i) {
        EXPECT_EQ(commits[i].at(0), QString::number(i + 1));
        if (i > 0) {
            EXPECT_LE(commits[i - 1].at(1), commits[i].at(1)) << "commit " << i + 1;
        }
    }
    AmbrelVerifyResult v;
    EXPECT_EQ(Verify(v), 0) << v.strProblem.toStdString();
}

TEST_P(AmbrelStore, OneSessionUsedFromSeveralThreadsKeepsEveryRecord)
{
    CAmbrel s;
    ASSERT_EQ(Open(s), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&s, t] {
            for (int i = 0; i < 50; ++i) {
                CDBEventArray e;
                e.Add(Event(QStringLiteral("Print"), QStringLiteral("%1/%2").arg(t).arg(i)));
                EXPECT_EQ(s.LogEventRecords(e), 0);
                if (i % 10 == 9) {
                    EXPECT_EQ(s.CommitEventRecords(), 0);
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(s.CommitEventRecords(), 0);
    EXPECT_EQ(Count(QStringLiteral("events")), 200);
}

// A child process commits one event per commit and reports each acknowledged commit
// through a pipe; it is killed with SIGKILL while it is writing.
TEST_P(AmbrelStore, WriterKilledDuringCommitsLeavesAcknowledgedRecordsAndAValidChain)
{
    Fill(); // an existing trail before the writer starts
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        CAmbrel s;
        if (Open(s) != 0)
            _exit(2);
        for (int i = 0; i < 20000; ++i) {
            CDBEventArray e;
            for (int k = 0; k < 5; ++k)
                e.Add(Event(QStringLiteral("Killed writer"), QStringLiteral("%1.%2").arg(i).arg(k)));
            CDBHistoryArray h;
            h.Add(History(QStringLiteral("Killed writer"), QString::number(i), QString::number(i + 1)));
            EXPECT_EQ(s.LogEventRecords(e), 0);
            EXPECT_EQ(s.LogHistoryRecords(h), 0);
            if (s.CommitAllRecords(QString(), QString()) != 0)
                _exit(3);
            const int ack = i;
            if (write(fds[1], &ack, sizeof ack) != static_cast<ssize_t>(sizeof ack))
                _exit(4);
        }
        _exit(5);
    }
    close(fds[1]);
    int last = -1;
    int got = 0;
    // Let it run for a while, then kill it at whatever point it has reached.
    while (got < 40) {
        int ack = 0;
        const ssize_t n = read(fds[0], &ack, sizeof ack);
        if (n != static_cast<ssize_t>(sizeof ack))
            break;
        last = ack;
        ++got;
    }
    usleep(static_cast<useconds_t>(200 + (getpid() % 7) * 300));
    kill(pid, SIGKILL);
    // Acknowledgements sent before the kill still count.
    int ack = 0;
    while (read(fds[0], &ack, sizeof ack) == static_cast<ssize_t>(sizeof ack))
        last = ack;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << status;
    ASSERT_GE(last, 39);

    AmbrelVerifyResult v;
    EXPECT_EQ(Verify(v), 0) << v.strTable.toStdString() << " " << v.nSequence << " "
                                                 << v.strProblem.toStdString();
    const auto rows = Query(QStringLiteral("SELECT detail FROM events WHERE event = 'Killed writer'"));
    std::set<QString> details;
    for (const auto& r : rows)
        details.insert(r[0]);
    for (int i = 0; i <= last; ++i)
        for (int k = 0; k < 5; ++k)
            ASSERT_TRUE(details.count(QStringLiteral("%1.%2").arg(i).arg(k))) << "acknowledged record " << i;
    // Each commit is whole: as many history records as groups of five events.
    const long long hist = Query(QStringLiteral("SELECT count(*) FROM history WHERE item = 'Killed writer'"))
                               .at(0).at(0).toLongLong();
    EXPECT_EQ(static_cast<long long>(details.size()), hist * 5);

    // The database goes on working after the crash.
    CAmbrel s;
    ASSERT_EQ(Open(s), 0);
    CDBEventArray e;
    e.Add(Event(QStringLiteral("After the crash")));
    EXPECT_EQ(s.LogEventRecords(e), 0);
    EXPECT_EQ(s.CommitEventRecords(), 0);
    EXPECT_EQ(Verify(v), 0);
}

} // namespace
