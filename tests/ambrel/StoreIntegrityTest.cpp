// Integrity of the audit store: append-only tables, the hash chain and its check,
// concurrent short-lived sessions, and a writer killed in the middle of its commits.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AmbrelTestSupport.h"

using namespace ambrel_test;

namespace {

class AmbrelStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("audit.db"));
    }
    // One commit of everything: a history, an event, a file record and a data set.
    void Fill()
    {
        CAmbrel s;
        ASSERT_EQ(OpenSession(s, db), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(CommitOneOfEach(s, i), 0) << i;
        ASSERT_EQ(s.CreateDataSet(QStringLiteral("Study 1")), 0);
    }
    QTemporaryDir dir;
    QString db;
};

const char* const kAuditTables[] = {"sessions", "commits", "history", "events", "file_tracking", "data_sets", "meta"};

TEST_F(AmbrelStore, UpdateAndDeleteAreRefusedOnEveryAuditTable)
{
    Fill();
    for (const char* table : kAuditTables) {
        const QString t = QString::fromLatin1(table);
        const long long before = Count(db, t);
        ASSERT_GT(before, 0) << table;
        const QString column = t == QLatin1String("meta") ? QStringLiteral("value") : QStringLiteral("utc_time");
        QString message;
        EXPECT_NE(Exec(db, QStringLiteral("UPDATE %1 SET %2 = 'x'").arg(t, column), &message), 0) << table;
        EXPECT_TRUE(message.contains(QStringLiteral("cannot be changed"))) << message.toStdString();
        EXPECT_NE(Exec(db, QStringLiteral("DELETE FROM %1").arg(t)), 0) << table;
        EXPECT_EQ(Count(db, t), before) << table;
    }
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0);
    EXPECT_TRUE(v.bIntact);
    EXPECT_GT(v.nRowsChecked, 10);
}

struct TamperCase {
    const char* name;
    const char* table;
    const char* sql;          // run with the table's triggers dropped
    long long brokenSeq;
};

class AmbrelTamper : public AmbrelStore, public ::testing::WithParamInterface<TamperCase> {};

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

TEST_F(AmbrelStore, EightThreadsOfShortLivedSessionsLoseNothing)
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
                if (OpenSession(s, db) != 0) {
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
    const auto rows = Query(db, QStringLiteral("SELECT detail FROM events"));
    std::set<QString> details;
    for (const auto& r : rows)
        details.insert(r[0]);
    EXPECT_EQ(details.size(), static_cast<size_t>(kThreads * kCommitsPerThread));
    EXPECT_EQ(Count(db, QStringLiteral("sessions")), kThreads * kCommitsPerThread);
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strProblem.toStdString();
}

TEST_F(AmbrelStore, OneSessionUsedFromSeveralThreadsKeepsEveryRecord)
{
    CAmbrel s;
    ASSERT_EQ(OpenSession(s, db), 0);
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
    EXPECT_EQ(Count(db, QStringLiteral("events")), 200);
}

// A child process commits one event per commit and reports each acknowledged commit
// through a pipe; it is killed with SIGKILL while it is writing.
TEST_F(AmbrelStore, WriterKilledDuringCommitsLeavesAcknowledgedRecordsAndAValidChain)
{
    Fill(); // an existing trail before the writer starts
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const QByteArray path = db.toLocal8Bit();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        CAmbrel s;
        if (OpenSession(s, QString::fromLocal8Bit(path)) != 0)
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
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strTable.toStdString() << " " << v.nSequence << " "
                                                 << v.strProblem.toStdString();
    const auto rows = Query(db, QStringLiteral("SELECT detail FROM events WHERE event = 'Killed writer'"));
    std::set<QString> details;
    for (const auto& r : rows)
        details.insert(r[0]);
    for (int i = 0; i <= last; ++i)
        for (int k = 0; k < 5; ++k)
            ASSERT_TRUE(details.count(QStringLiteral("%1.%2").arg(i).arg(k))) << "acknowledged record " << i;
    // Each commit is whole: as many history records as groups of five events.
    const long long hist = Query(db, QStringLiteral("SELECT count(*) FROM history WHERE item = 'Killed writer'"))
                               .at(0).at(0).toLongLong();
    EXPECT_EQ(static_cast<long long>(details.size()), hist * 5);

    // The database goes on working after the crash.
    CAmbrel s;
    ASSERT_EQ(OpenSession(s, db), 0);
    CDBEventArray e;
    e.Add(Event(QStringLiteral("After the crash")));
    EXPECT_EQ(s.LogEventRecords(e), 0);
    EXPECT_EQ(s.CommitEventRecords(), 0);
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0);
}

} // namespace
