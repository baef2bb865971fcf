// A compliance session on either store: records wait in the session until a commit or a
// discard, each commit takes its kinds, registration and its texts, data sets, a store
// that is not ours, a store that cannot be reached or stays busy (the records wait in
// the journal and the next commit that gets through writes them, once).

#include "StoreFixture.h"

#include <QDir>
#include <QFile>

#include "pgcluster/PgCluster.h"
#include "suite/ambrel/Journal.h"

using namespace ambrel_test;

namespace {

class SessionOnStore : public BothStores {};
AMBREL_ON_BOTH_STORES(SessionOnStore);

TEST_P(SessionOnStore, RecordsWaitUntilTheirCommitAndEachCommitTakesItsKinds)
{
    CAmbrel s;
    ASSERT_EQ(Open(s), 0) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(s.IsOnServer(), OnServer());

    CDBHistoryArray h;
    h.Add(History(QStringLiteral("Mass"), QStringLiteral("100.1"), QStringLiteral("100.2")));
    h.Add(History(QStringLiteral("Width"), QStringLiteral("NA"), QStringLiteral("5")));
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Manual integration")));
    DBFileTrackingRecord f = FileTracking(QStringLiteral("Run1.KVR"), kFileTrackingReplaced);
    ASSERT_EQ(s.LogHistoryRecords(h), 0);
    ASSERT_EQ(s.LogEventRecords(e), 0);
    ASSERT_EQ(s.LogFileTrackingRecord(f), 0);
    EXPECT_EQ(h.GetSize(), 2) << "the caller empties its own batch";

    // Nothing is in the trail before a commit.
    EXPECT_EQ(Count(QStringLiteral("history")), 0);
    EXPECT_EQ(Count(QStringLiteral("events")), 0);

    // Events only.
    ASSERT_EQ(s.CommitEventRecords(), 0) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(Count(QStringLiteral("events")), 1);
    EXPECT_EQ(Count(QStringLiteral("history")), 0);
    EXPECT_EQ(s.GetPendingHistoryCount(), 2);

    // History only; the file tracking record still waits.
    ASSERT_EQ(s.CommitHistoryRecords(QString(), QString()), 0);
    EXPECT_EQ(Count(QStringLiteral("history")), 2);
    EXPECT_EQ(Count(QStringLiteral("file_tracking")), 0);
    EXPECT_EQ(s.GetPendingFileTrackingCount(), 1);

    // Everything.
    ASSERT_EQ(s.CommitAllRecords(QStringLiteral("Run1.KVR"), QStringLiteral("/data/")), 0);
    EXPECT_EQ(Count(QStringLiteral("file_tracking")), 1);
    EXPECT_EQ(Count(QStringLiteral("commits")), 3);

    const auto rows = Query(QStringLiteral("SELECT item, old_value, new_value, user_name, data_set, component "
                                           "FROM history ORDER BY seq"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"Mass", "100.1", "100.2", TestUser(), "Study 1", "Caffeine"}));
    EXPECT_EQ(rows[1], (QStringList{"Width", "NA", "5", TestUser(), "Study 1", "Caffeine"}));
    const auto ft = Query(QStringLiteral("SELECT tracking_action, file_name, folder FROM file_tracking"));
    EXPECT_EQ(ft.at(0), (QStringList{"16", "Run1.KVR", "/data/"}));

    // Every committed row has a UTC time, a sequence number and a hash.
    const auto meta = Query(QStringLiteral("SELECT seq, utc_time, length(hash) FROM history ORDER BY seq"));
    EXPECT_EQ(meta[0][0], "1");
    EXPECT_EQ(meta[1][0], "2");
    EXPECT_TRUE(meta[0][1].endsWith('Z')) << meta[0][1].toStdString();
    EXPECT_EQ(meta[0][2], "64");
    // Each record belongs to its commit, and the commits count their records.
    EXPECT_EQ(Query(QStringLiteral("SELECT commit_seq FROM history ORDER BY seq")),
              (std::vector<QStringList>{{"2"}, {"2"}}));
    EXPECT_EQ(Query(QStringLiteral("SELECT seq, history_count, event_count, file_tracking_count FROM commits "
                                   "ORDER BY seq")),
              (std::vector<QStringList>{{"1", "0", "1", "0"}, {"2", "2", "0", "0"}, {"3", "0", "0", "1"}}));

    // A history record without a time stamp gets the commit time; an event keeps its own.
    const auto t = Query(QStringLiteral("SELECT record_time FROM history"));
    EXPECT_GT(t[0][0].toDouble(), 40000.0);
    const double own = Query(QStringLiteral("SELECT record_time FROM events")).at(0).at(0).toDouble();
    EXPECT_LT(own, t[0][0].toDouble()) << "the event's time is the commit's";
    EXPECT_NEAR(own, RecentTime(), 60.0 / 86400);

    AmbrelVerifyResult v;
    EXPECT_EQ(s.VerifyAuditTrail(v), 0) << v.strProblem.toStdString();
    EXPECT_TRUE(v.bIntact);
    EXPECT_EQ(Verify(v), 0) << v.strProblem.toStdString();
    if (!OnServer()) {
        EXPECT_EQ(Query(QStringLiteral("PRAGMA journal_mode")).at(0).at(0), "wal");
    }
}

TEST_P(SessionOnStore, DiscardDropsEverythingWaiting)
{
    CAmbrel s;
    ASSERT_EQ(Open(s), 0);
    CDBHistoryArray h;
    h.Add(History(QStringLiteral("Mass"), QStringLiteral("1"), QStringLiteral("2")));
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Manual integration")));
    DBFileTrackingRecord f = FileTracking(QStringLiteral("Run1.KVR"), kFileTrackingNew);
    EXPECT_EQ(s.LogHistoryRecords(h), 0);
    EXPECT_EQ(s.LogEventRecords(e), 0);
    EXPECT_EQ(s.LogFileTrackingRecord(f), 0);

    EXPECT_EQ(s.DiscardAllRecords(), 0);
    EXPECT_EQ(s.CommitAllRecords(QString(), QString()), 0);
    for (const char* table : {"history", "events", "file_tracking", "commits"})
        EXPECT_EQ(Count(QString::fromLatin1(table)), 0) << table;

    // Records logged after the discard are committed as usual.
    EXPECT_EQ(s.LogHistoryRecords(h), 0);
    EXPECT_EQ(s.CommitAllRecords(QString(), QString()), 0);
    EXPECT_EQ(Count(QStringLiteral("history")), 1);
}

TEST_P(SessionOnStore, RecordsLoggedBeforeRegistrationAreKeptForTheFirstCommit)
{
    // A document opened from the command line logs before the session is registered.
    CAmbrel s;
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Open quantitation file")));
    EXPECT_EQ(s.LogEventRecords(e), 0);
    EXPECT_EQ(s.CommitEventRecords(), AMBREL_E_NOT_INITIALISED);
    ASSERT_EQ(s.Init(Config()), 0);
    EXPECT_EQ(s.CommitEventRecords(), AMBREL_E_NOT_REGISTERED);
    EXPECT_EQ(s.GetPendingEventCount(), 1);
    ASSERT_EQ(s.RegisterAppSession("PC", TestUser(), "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0);
    EXPECT_EQ(s.CommitEventRecords(), 0);
    EXPECT_EQ(Count(QStringLiteral("events")), 1);
}

TEST_P(SessionOnStore, RegistrationIsStoredWithItsNineTexts)
{
    CAmbrel s;
    ASSERT_EQ(s.Init(Config()), 0);
    ASSERT_EQ(s.RegisterAppSession("PC", TestUser(), "Anna Berg", "Merovan", "t1", "t2", "t3", "t4", "Device Name"), 0)
        << s.GetLastErrorText().toStdString();
    EXPECT_GT(s.GetSessionId(), 0);
    const auto rows = Query(QStringLiteral("SELECT computer, user_name, full_name, application, text1, text2, "
                                           "text3, text4, device FROM sessions"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList{"PC", TestUser(), "Anna Berg", "Merovan", "t1", "t2", "t3", "t4", "Device Name"}));
    EXPECT_EQ(Query(QStringLiteral("SELECT seq FROM sessions")).at(0).at(0), QString::number(s.GetSessionId()));
}

// The server takes records only in the connected account's name: a session or a record
// that names another is written as the connected account's, the server's own stamp. The
// embedded store has no way to know who writes and takes the name given.
TEST_P(SessionOnStore, ARecordInAnotherUsersNameIsTheWritersOnTheServer)
{
    CAmbrel other;
    ASSERT_EQ(other.Init(Config()), 0);
    const long reg =
        other.RegisterAppSession("PC", QStringLiteral("someone-else"), "", "Merovan", "NA", "NA", "NA", "NA", "Device Name");
    EXPECT_EQ(reg, 0L) << other.GetLastErrorText().toStdString();

    CAmbrel s;
    ASSERT_EQ(Open(s), 0);
    CDBEventArray e;
    DBEventRecord r = Event(QStringLiteral("Print"));
    r.m_strUserName = QStringLiteral("someone-else");
    e.Add(r);
    ASSERT_EQ(s.LogEventRecords(e), 0);
    EXPECT_EQ(s.CommitEventRecords(), 0L) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(Query(QStringLiteral("SELECT user_name FROM events")),
              (std::vector<QStringList>{{OnServer() ? TestUser() : QStringLiteral("someone-else")}}));
    EXPECT_EQ(Query(QStringLiteral("SELECT user_name FROM sessions ORDER BY seq")),
              (std::vector<QStringList>{{OnServer() ? TestUser() : QStringLiteral("someone-else")}, {TestUser()}}));
}

TEST_P(SessionOnStore, NotInUseAnswersItsCodeAndTouchesNoStore)
{
    AmbrelConfig c = Config();
    c.bNotInUse = true;
    CAmbrel s;
    EXPECT_EQ(s.Init(c), 0);
    EXPECT_EQ(s.RegisterAppSession("PC", TestUser(), "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
              AMBREL_E_NOT_IN_USE);
    EXPECT_EQ(0x80002110L, AMBREL_E_NOT_IN_USE);
    CDBHistoryArray h;
    h.Add(History(QStringLiteral("Mass"), QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_EQ(s.LogHistoryRecords(h), 0);
    EXPECT_EQ(s.CommitAllRecords(QString(), QString()), 0);
    EXPECT_EQ(s.GetPendingHistoryCount(), 0);
    EXPECT_FALSE(s.IsOnServer());
    EXPECT_TRUE(s.GetDatabasePath().isEmpty());
    QStringList names;
    EXPECT_EQ(s.GetDataSetList(names), AMBREL_E_NOT_IN_USE);
    EXPECT_FALSE(QFile::exists(db));
    if (OnServer()) {
        for (const char* table : {"sessions", "commits", "history"})
            EXPECT_EQ(Count(QString::fromLatin1(table)), 0) << table;
    }
}

TEST_P(SessionOnStore, DataSets)
{
    CAmbrel s;
    ASSERT_EQ(Open(s), 0);
    QStringList names;
    EXPECT_EQ(s.GetDataSetList(names), 0);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(s.CreateDataSet(QStringLiteral("Study B")), 0) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(s.CreateDataSet(QStringLiteral("study a"), QStringLiteral("first")), 0);
    EXPECT_EQ(s.CreateDataSet(QStringLiteral("STUDY B")), AMBREL_E_EXISTS);
    EXPECT_EQ(s.CreateDataSet(QStringLiteral("   ")), AMBREL_E_INVALID_ARGUMENT);
    EXPECT_EQ(s.GetDataSetList(names), 0);
    EXPECT_EQ(names, (QStringList{"study a", "Study B"}));
    EXPECT_EQ(Query(QStringLiteral("SELECT name, description, created_by FROM data_sets ORDER BY seq")),
              (std::vector<QStringList>{{"Study B", "", TestUser()}, {"study a", "first", TestUser()}}));
    AmbrelVerifyResult v;
    EXPECT_EQ(Verify(v), 0) << v.strProblem.toStdString();
}

// A store that is not a compliance store: a database of something else.
TEST_P(SessionOnStore, AStoreOfSomethingElseIsRefusedAtRegistration)
{
    AmbrelConfig c = Config();
    QString other;
    pgtest::Cluster* cluster = nullptr;
    if (OnServer()) {
        QString why;
        cluster = pgtest::Cluster::Get(&why);
        ASSERT_NE(cluster, nullptr) << why.toStdString();
        other = cluster->NewDatabase(&why);
        ASSERT_FALSE(other.isEmpty()) << why.toStdString();
        ASSERT_TRUE(cluster->Exec(other, QStringLiteral("CREATE TABLE patients (name text); "
                                                        "GRANT SELECT ON patients TO PUBLIC"),
                                  nullptr, &why))
            << why.toStdString();
        c.strServer = cluster->Conninfo(other);
    } else {
        ASSERT_EQ(Exec(db, QStringLiteral("CREATE TABLE patients (name TEXT)")), 0);
    }
    {
        CAmbrel s;
        EXPECT_EQ(s.Init(c), 0);
        EXPECT_EQ(s.RegisterAppSession("PC", TestUser(), "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
                  AMBREL_E_REFUSED);
        EXPECT_TRUE(s.GetLastErrorText().contains(QStringLiteral("not a compliance database")) ||
                    !OnServer())
            << s.GetLastErrorText().toStdString();
        EXPECT_FALSE(s.GetLastErrorText().isEmpty());
    }
    if (cluster) {
        QString why;
        EXPECT_TRUE(cluster->Exec(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(other),
                                  nullptr, &why))
            << why.toStdString();
    }
}

// A store that cannot be reached (a file that cannot be made; no server where the
// profile says, or no such database on it: the server's store never makes one) gives a
// session that is down: its records wait in the journal.
TEST_P(SessionOnStore, StoreThatCannotBeReachedIsDownAndKeepsTheRecordsInTheJournal)
{
    struct Case {
        AmbrelConfig config;
        QString journal;
        QString text;   // what the session's last error says
    };
    std::vector<Case> cases;
    if (OnServer()) {
        Case none;
        none.config.strServer = QStringLiteral("host=%1 port=5432 dbname=%2").arg(dir.path(), database);
        none.text = QStringLiteral("compliance server");
        cases.push_back(none);
        Case missing;
        missing.config.strServer = conninfo + QStringLiteral("_missing");
        missing.text = QStringLiteral("does not exist");
        cases.push_back(missing);
        for (Case& c : cases)
            c.journal = ambrel::ServerJournalName(c.config.strServer);
    } else {
        QFile blocker(dir.filePath(QStringLiteral("file")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Case c;
        c.config.strDatabasePath = dir.filePath(QStringLiteral("file/sub/audit.db"));
        c.journal = c.config.strDatabasePath;
        c.text = QStringLiteral("cannot be created");
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.journal.toStdString());
        CAmbrel s;
        ASSERT_EQ(s.Init(c.config), 0);
        EXPECT_EQ(s.RegisterAppSession("PC", TestUser(), "", "Merovan", "", "", "", "", "Device Name"),
                  AMBREL_E_CONNECTION_DOWN);
        EXPECT_TRUE(s.GetLastErrorText().contains(c.text)) << s.GetLastErrorText().toStdString();
        CDBEventArray e;
        e.Add(Event(QStringLiteral("Print")));
        EXPECT_EQ(s.LogEventRecords(e), 0);
        EXPECT_EQ(s.CommitAllRecords(QString(), QString()), AMBREL_E_CONNECTION_DOWN);
        EXPECT_EQ(s.GetPendingEventCount(), 0);
        const auto journaled = JournaledEvents(c.journal);
        ASSERT_EQ(journaled.size(), 1u);
        EXPECT_EQ(journaled[0].m_strEvent, QStringLiteral("Print"));
    }
    if (OnServer()) {
        EXPECT_TRUE(Query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1_missing'").arg(database)).empty());
    }
}

// What a commit cannot write waits in the journal, history and file records as much as
// events, and the next commit that gets through writes it, once.
TEST_P(SessionOnStore, BusyStoreGivesConnectionDownAndEveryKindOfRecordWaitsInTheJournal)
{
    AmbrelConfig c = Config();
    c.nBusyTimeoutMs = 20;
    c.nWriteAttempts = 2;
    CAmbrel s;
    ASSERT_EQ(s.Init(c), 0);
    ASSERT_EQ(s.RegisterAppSession("PC", TestUser(), "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0);
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Save Tallo file")));
    EXPECT_EQ(s.LogEventRecords(e), 0);
    CDBHistoryArray h;
    h.Add(History(QStringLiteral("Exclude"), QStringLiteral("No"), QStringLiteral("Yes")));
    EXPECT_EQ(s.LogHistoryRecords(h), 0);
    DBFileTrackingRecord f = FileTracking(QStringLiteral("Run1.KVR"), 16);
    EXPECT_EQ(s.LogFileTrackingRecord(f), 0);

    HoldWriteLock();
    EXPECT_EQ(s.CommitAllRecords(QStringLiteral("Run1.KVR"), QStringLiteral("/data/")), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(s.GetPendingEventCount() + s.GetPendingHistoryCount() + s.GetPendingFileTrackingCount(), 0);
    // A second commit that fails while the journal holds the first appends to the journal
    // it holds itself (no wait for its own lock).
    CDBEventArray second;
    second.Add(Event(QStringLiteral("Save results file")));
    EXPECT_EQ(s.LogEventRecords(second), 0);
    EXPECT_EQ(s.CommitEventRecords(), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(s.GetPendingEventCount(), 0);
    EXPECT_EQ(Journaled().size(), 2u);
    ReleaseWriteLock();

    // A session of a later run writes them with its first commit, once.
    CAmbrel later;
    ASSERT_EQ(Open(later), 0);
    EXPECT_EQ(later.CommitEventRecords(), 0);
    EXPECT_EQ(later.CommitEventRecords(), 0);
    EXPECT_EQ(Query(QStringLiteral("SELECT item, old_value, new_value FROM history")),
              (std::vector<QStringList>{{"Exclude", "No", "Yes"}}));
    EXPECT_EQ(Query(QStringLiteral("SELECT event FROM events ORDER BY seq")),
              (std::vector<QStringList>{{"Save Tallo file"}, {"Save results file"}}));
    EXPECT_EQ(Query(QStringLiteral("SELECT file_name, tracking_action FROM file_tracking")),
              (std::vector<QStringList>{{"Run1.KVR", "16"}}));
    // Each journal batch is a commit of its own, named after its batch.
    const auto kinds = Query(QStringLiteral("SELECT kind FROM commits ORDER BY seq"));
    ASSERT_EQ(kinds.size(), 2u);
    for (const QStringList& k : kinds)
        EXPECT_TRUE(k.at(0).startsWith(QLatin1String("journal "))) << k.at(0).toStdString();
    EXPECT_TRUE(Journaled().empty());
    AmbrelVerifyResult v;
    EXPECT_EQ(Verify(v), 0) << v.strProblem.toStdString();
}

} // namespace
