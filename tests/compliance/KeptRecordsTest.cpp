// What a commit cannot write is kept by the program, in memory and in the journal, and
// written first by the next commit that gets through; the journal is only the program's
// retry buffer: a batch removed from it is found out when it is replayed. A session
// whose registration did not get through keeps what it is given.
#include "ComplianceFixture.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "suite/ambrel/Journal.h"
#include "suite/ambrel/JournalRun.h"
#include <QDir>
#include <sqlite3.h>

namespace {

int ExecSql(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open(QFile::encodeName(path).constData(), &db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

DBEventRecord Event(const QString& text)
{
    DBEventRecord e;
    e.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    e.m_strComputerName = QStringLiteral("LAB-PC");
    e.m_strUserName = QStringLiteral("anna");
    e.m_strApplication = QStringLiteral("Merovan");
    e.m_strEvent = text;
    return e;
}

long Commit(CAmbrel& s, const QString& text)
{
    CDBEventArray batch;
    batch.Add(Event(text));
    EXPECT_EQ(s.LogEventRecords(batch), 0);
    return s.CommitEventRecords();
}

QList<QByteArray> JournalLines(const QString& db)
{
    QFile f(ambrel::JournalPath(db));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            lines << line;
    return lines;
}

bool WriteJournalLines(const QString& db, const QList<QByteArray>& lines)
{
    QFile f(ambrel::JournalPath(db));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QByteArray& line : lines)
        f.write(line + '\n');
    return true;
}

// A trail whose folder cannot be made (a plain file stands in its place) until the test
// removes the file: a store that cannot be opened, then one that can.
class KeptRecords : public ComplianceTest {
protected:
    void SetUp() override
    {
        ComplianceTest::SetUp();
        QFile blocker(dir.filePath(QStringLiteral("blocked")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        trail = dir.filePath(QStringLiteral("blocked/audit.db"));
        config.strDatabasePath = trail;
    }
    void Unblock() { ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("blocked")))); }
    long Open(CAmbrel& s)
    {
        const long rc = s.Init(config);
        if (rc != 0)
            return rc;
        return s.RegisterAppSession("LAB-PC", "anna", "Anna Berg", "Merovan", "NA", "NA", "NA", "NA", "Device Name");
    }
    std::vector<QStringList> Trail(const QString& sql) const { return Query(trail, sql); }

    QString trail;
    AmbrelConfig config;
};

TEST_F(KeptRecords, WhatACommitCannotWriteIsKeptAndWrittenFromMemoryWhenTheStoreOpens)
{
    CAmbrel s;
    ASSERT_EQ(Open(s), AMBREL_E_CONNECTION_DOWN);
    AmbrelTrailStatus status = s.GetTrailStatus();
    EXPECT_EQ(status.state, AmbrelTrailState::Unreachable);
    EXPECT_TRUE(status.cause.contains(QStringLiteral("cannot be created"))) << status.cause.toStdString();

    EXPECT_EQ(Commit(s, QStringLiteral("Open quantitation file")), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(Commit(s, QStringLiteral("Manual integration")), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(s.GetPendingEventCount(), 0);
    EXPECT_EQ(s.GetTrailStatus().nKeptRecords, 2);
    // Each kept batch is numbered in this run and names the first one still unwritten.
    const auto kept = ambrel::JournalHold(trail).Batches();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].run, ambrel::ThisRun());
    EXPECT_EQ(kept[0].number, 1);
    EXPECT_EQ(kept[1].number, 2);
    EXPECT_EQ(kept[1].first, 1);
    EXPECT_EQ(s.CheckTrail(), AMBREL_E_CONNECTION_DOWN);

    // The store can be made now: the next check opens it and writes what was kept.
    Unblock();
    EXPECT_EQ(s.CheckTrail(), 0) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(Trail(QStringLiteral("SELECT event FROM events ORDER BY seq")),
              (std::vector<QStringList>{{"Open quantitation file"}, {"Manual integration"}}));
    status = s.GetTrailStatus();
    EXPECT_EQ(status.state, AmbrelTrailState::Writable);
    EXPECT_EQ(status.nKeptRecords, 0);
    EXPECT_FALSE(QFileInfo::exists(ambrel::JournalPath(trail)));
    EXPECT_TRUE(AmbrelTakeJournalLosses().isEmpty());
}

// Removed from the journal while the program runs, a kept batch is written from its
// memory all the same, and the removal is recorded in the trail with it.
TEST_F(KeptRecords, ABatchRemovedFromTheJournalOfARunningProgramIsWrittenFromMemoryAndReported)
{
    CAmbrel s;
    ASSERT_EQ(Open(s), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(Commit(s, QStringLiteral("Authorization refused")), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(Commit(s, QStringLiteral("Manual integration")), AMBREL_E_CONNECTION_DOWN);
    QList<QByteArray> lines = JournalLines(trail);
    ASSERT_EQ(lines.size(), 2);
    lines.removeFirst();   // the refusal, taken out by hand
    ASSERT_TRUE(WriteJournalLines(trail, lines));

    Unblock();
    EXPECT_EQ(s.CheckTrail(), 0) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(Trail(QStringLiteral("SELECT event FROM events WHERE event <> 'Journal records missing' ORDER BY seq")),
              (std::vector<QStringList>{{"Authorization refused"}, {"Manual integration"}}));
    const auto reports = Trail(QStringLiteral("SELECT extra1, extra2 FROM events WHERE event = 'Journal records missing'"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], QStringLiteral("batch 1 of the program run %1").arg(ambrel::ThisRun()));
    EXPECT_TRUE(reports[0][1].contains(QStringLiteral("written from its memory")));
    const QStringList losses = AmbrelTakeJournalLosses();
    ASSERT_EQ(losses.size(), 1);
    EXPECT_TRUE(losses[0].contains(QStringLiteral("batch 1 of the program run"))) << losses[0].toStdString();
    EXPECT_TRUE(AmbrelTakeJournalLosses().isEmpty()) << "told once";
}

// A run that ended leaves its batches to the next commit; one removed from the middle
// is reported lost. While a run goes on its batches are its own: another run's commit
// leaves them in the journal.
TEST_F(KeptRecords, ARunThatEndedLeavesItsBatchesToTheNextCommitAndARemovedOneIsReportedLost)
{
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CAmbrel s;
        int failed = Open(s) == AMBREL_E_CONNECTION_DOWN ? 0 : 1;
        for (const char* text : {"First", "Second", "Third"})
            failed += Commit(s, QLatin1String(text)) == AMBREL_E_CONNECTION_DOWN ? 0 : 1;
        char c = char('0' + failed);
        (void)::write(ready[1], &c, 1);
        (void)::read(go[0], &c, 1);   // stays until the parent has committed once
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, '0');
    QList<QByteArray> lines = JournalLines(trail);
    ASSERT_EQ(lines.size(), 3);
    lines.removeAt(1);   // "Second", taken out by hand
    ASSERT_TRUE(WriteJournalLines(trail, lines));

    // The child's run goes on: its batches stay where they are.
    Unblock();
    CAmbrel s;
    ASSERT_EQ(Open(s), 0) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(Commit(s, QStringLiteral("Parent")), 0);
    EXPECT_EQ(JournalLines(trail).size(), 2);
    EXPECT_EQ(Trail(QStringLiteral("SELECT event FROM events ORDER BY seq")), (std::vector<QStringList>{{"Parent"}}));

    // It ended: the next commit writes them, and reports the one removed.
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(Commit(s, QStringLiteral("Later")), 0) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(Trail(QStringLiteral("SELECT event FROM events WHERE event <> 'Journal records missing' ORDER BY seq")),
              (std::vector<QStringList>{{"Parent"}, {"First"}, {"Third"}, {"Later"}}));
    const auto reports = Trail(QStringLiteral("SELECT extra1, extra2 FROM events WHERE event = 'Journal records missing'"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0][0].startsWith(QStringLiteral("batch 2 of 3 of the program run "))) << reports[0][0].toStdString();
    EXPECT_TRUE(reports[0][1].contains(QStringLiteral("lost")));
    EXPECT_FALSE(QFileInfo::exists(ambrel::JournalPath(trail)));
    EXPECT_EQ(AmbrelTakeJournalLosses().size(), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(go[0]);
    ::close(go[1]);
}

// A session whose registration the store refused (the file is not a compliance
// database) keeps what it is given, for the day the store takes it, instead of
// answering "not registered" until its records go with the program.
TEST_F(KeptRecords, ASessionThatCouldNotRegisterKeepsItsRecords)
{
    Unblock();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("blocked"))));
    ASSERT_EQ(ExecSql(trail, QStringLiteral("CREATE TABLE samples (name TEXT)")), 0);
    {
        CAmbrel tool;
        ASSERT_EQ(tool.Init(config), 0);
        EXPECT_EQ(tool.RegisterAppSession("LAB-PC", "anna", "Anna Berg", "makebatch", "", "", "", "", "Device Name"),
                  AMBREL_E_REFUSED);
        EXPECT_EQ(Commit(tool, QStringLiteral("Batch made")), AMBREL_E_REFUSED);
        EXPECT_EQ(tool.GetPendingEventCount(), 0);
        EXPECT_EQ(tool.GetTrailStatus().state, AmbrelTrailState::Refused);
        EXPECT_EQ(tool.GetTrailStatus().nKeptRecords, 1);
        EXPECT_EQ(ambrel::JournalHold(trail).Batches().size(), 1u);
    }

    // The administrator puts the compliance database in its place: the program's next
    // session writes what the refused one kept.
    ASSERT_TRUE(QFile::remove(trail));
    CAmbrel s;
    ASSERT_EQ(Open(s), 0) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(s.CheckTrail(), 0) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(Trail(QStringLiteral("SELECT event FROM events")), (std::vector<QStringList>{{"Batch made"}}));
}

} // namespace
