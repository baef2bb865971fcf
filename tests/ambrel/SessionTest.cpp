// Sessions of the compliance database: records wait in the session until a commit or
// a discard, registration result codes, data sets, last error.

#include <QSettings>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "AmbrelTestSupport.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"

#include <sqlite3.h>

using namespace ambrel_test;

namespace {

class AmbrelSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("audit.db"));
    }
    QTemporaryDir dir;
    QString db;
};

TEST_F(AmbrelSession, RecordsWaitUntilTheirCommitAndEachCommitTakesItsKinds)
{
    CAmbrel s;
    ASSERT_EQ(OpenSession(s, db), 0);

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

    // Nothing is in the database before a commit.
    EXPECT_EQ(Count(db, QStringLiteral("history")), 0);
    EXPECT_EQ(Count(db, QStringLiteral("events")), 0);

    // Events only.
    ASSERT_EQ(s.CommitEventRecords(), 0);
    EXPECT_EQ(Count(db, QStringLiteral("events")), 1);
    EXPECT_EQ(Count(db, QStringLiteral("history")), 0);
    EXPECT_EQ(s.GetPendingHistoryCount(), 2);

    // History only; the file tracking record still waits.
    ASSERT_EQ(s.CommitHistoryRecords(QString(), QString()), 0);
    EXPECT_EQ(Count(db, QStringLiteral("history")), 2);
    EXPECT_EQ(Count(db, QStringLiteral("file_tracking")), 0);
    EXPECT_EQ(s.GetPendingFileTrackingCount(), 1);

    // Everything.
    ASSERT_EQ(s.CommitAllRecords(QStringLiteral("Run1.KVR"), QStringLiteral("/data/")), 0);
    EXPECT_EQ(Count(db, QStringLiteral("file_tracking")), 1);

    const auto rows = Query(db, QStringLiteral("SELECT item, old_value, new_value, user_name, data_set, component "
                                               "FROM history ORDER BY seq"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"Mass", "100.1", "100.2", "anna", "Study 1", "Caffeine"}));
    EXPECT_EQ(rows[1], (QStringList{"Width", "NA", "5", "anna", "Study 1", "Caffeine"}));
    const auto ft = Query(db, QStringLiteral("SELECT tracking_action, file_name, folder FROM file_tracking"));
    EXPECT_EQ(ft.at(0), (QStringList{"16", "Run1.KVR", "/data/"}));

    // Every committed row has a UTC time, a sequence number and a hash.
    const auto meta = Query(db, QStringLiteral("SELECT seq, utc_time, length(hash) FROM history ORDER BY seq"));
    EXPECT_EQ(meta[0][0], "1");
    EXPECT_EQ(meta[1][0], "2");
    EXPECT_TRUE(meta[0][1].endsWith('Z')) << meta[0][1].toStdString();
    EXPECT_EQ(meta[0][2], "64");

    // A history record without a time stamp gets the commit time.
    const auto t = Query(db, QStringLiteral("SELECT record_time FROM history"));
    EXPECT_GT(t[0][0].toDouble(), 40000.0);

    AmbrelVerifyResult v;
    EXPECT_EQ(s.VerifyAuditTrail(v), 0);
    EXPECT_TRUE(v.bIntact);
    EXPECT_EQ(Query(db, QStringLiteral("PRAGMA journal_mode")).at(0).at(0), "wal");
}

TEST_F(AmbrelSession, DiscardDropsEverythingWaiting)
{
    CAmbrel s;
    ASSERT_EQ(OpenSession(s, db), 0);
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
        EXPECT_EQ(Count(db, QString::fromLatin1(table)), 0) << table;

    // Records logged after the discard are committed as usual.
    EXPECT_EQ(s.LogHistoryRecords(h), 0);
    EXPECT_EQ(s.CommitAllRecords(QString(), QString()), 0);
    EXPECT_EQ(Count(db, QStringLiteral("history")), 1);
}

TEST_F(AmbrelSession, RecordsLoggedBeforeRegistrationAreKeptForTheFirstCommit)
{
    // A document opened from the command line logs before the session is registered.
    CAmbrel s;
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Open quantitation file")));
    EXPECT_EQ(s.LogEventRecords(e), 0);
    EXPECT_EQ(s.CommitEventRecords(), AMBREL_E_NOT_INITIALISED);
    ASSERT_EQ(s.Init(ConfigFor(db)), 0);
    EXPECT_EQ(s.CommitEventRecords(), AMBREL_E_NOT_REGISTERED);
    EXPECT_EQ(s.GetPendingEventCount(), 1);
    ASSERT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0);
    EXPECT_EQ(s.CommitEventRecords(), 0);
    EXPECT_EQ(Count(db, QStringLiteral("events")), 1);
}

TEST_F(AmbrelSession, RegistrationIsStoredWithItsNineTexts)
{
    CAmbrel s;
    ASSERT_EQ(s.Init(ConfigFor(db)), 0);
    ASSERT_EQ(s.RegisterAppSession("PC", "anna", "Anna Berg", "Merovan", "t1", "t2", "t3", "t4", "Device Name"), 0);
    EXPECT_GT(s.GetSessionId(), 0);
    const auto rows = Query(db, QStringLiteral("SELECT computer, user_name, full_name, application, text1, text2, "
                                               "text3, text4, device FROM sessions"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList{"PC", "anna", "Anna Berg", "Merovan", "t1", "t2", "t3", "t4", "Device Name"}));
}

TEST_F(AmbrelSession, NotInUseAnswersItsCodeAndTouchesNoDatabase)
{
    AmbrelConfig c = ConfigFor(db);
    c.bNotInUse = true;
    CAmbrel s;
    EXPECT_EQ(s.Init(c), 0);
    EXPECT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
              AMBREL_E_NOT_IN_USE);
    EXPECT_EQ(0x80002110L, AMBREL_E_NOT_IN_USE);
    CDBHistoryArray h;
    h.Add(History(QStringLiteral("Mass"), QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_EQ(s.LogHistoryRecords(h), 0);
    EXPECT_EQ(s.CommitAllRecords(QString(), QString()), 0);
    EXPECT_EQ(s.GetPendingHistoryCount(), 0);
    EXPECT_FALSE(QFile::exists(db));
    EXPECT_TRUE(s.GetDatabasePath().isEmpty());
}

TEST_F(AmbrelSession, ConfigurationComesFromTheSystemProfileOnly)
{
    const QString profile = dir.filePath(QStringLiteral("profile"));
    platform::SetProfileRoot(profile);
    const AmbrelConfig def = AmbrelConfig::FromSettings();
    EXPECT_EQ(def.strDatabasePath, QDir(profile).filePath(QStringLiteral("Dravell/Merovan/audit.db")));
    EXPECT_EQ(def.strDatabasePath, AmbrelConfig::DefaultDatabasePath());
    EXPECT_FALSE(def.bNotInUse);

    // An environment variable names nothing.
    qputenv("MEROVAN_AUDIT_DB", db.toLocal8Bit());
    EXPECT_EQ(AmbrelConfig::FromSettings().strDatabasePath, def.strDatabasePath);
    qunsetenv("MEROVAN_AUDIT_DB");
    // Nor do a user's own value or libpq's variables put the session on a server.
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::User, "Compliance", "Server", "host=/tmp dbname=audit"));
    qputenv("PGHOST", "/tmp");
    qputenv("PGDATABASE", "audit");
    EXPECT_TRUE(AmbrelConfig::FromSettings().strServer.isEmpty());
    qunsetenv("PGHOST");
    qunsetenv("PGDATABASE");

    // A folder, then a whole path, named by the administrator (through his tool).
    platform::AllowSystemProfileWrites(true);
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::MachineAdmin, "Compliance", "AuditFolder",
                                     dir.filePath(QStringLiteral("trail"))));
    EXPECT_EQ(AmbrelConfig::FromSettings().strDatabasePath, dir.filePath(QStringLiteral("trail/audit.db")));
    const QString fromProfile = dir.filePath(QStringLiteral("shared/audit.db"));
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::MachineAdmin, "Compliance", "AuditDatabase", fromProfile));
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::MachineAdmin, "Compliance", "Server",
                                     " host=/run/merovan dbname=audit "));
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::MachineAdmin, "Compliance", "DatabaseNotInUse", "1"));
    platform::AllowSystemProfileWrites(false);
    AmbrelConfig c = AmbrelConfig::FromSettings();
    EXPECT_EQ(c.strDatabasePath, fromProfile);
    EXPECT_EQ(c.strServer, QStringLiteral("host=/run/merovan dbname=audit"));
    EXPECT_TRUE(c.bNotInUse);
    CAmbrel s;
    EXPECT_EQ(s.Init(), 0);
    EXPECT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
              AMBREL_E_NOT_IN_USE);
    platform::SetProfileRoot(TestProfileRoot());
}

TEST_F(AmbrelSession, UserCopyOfMachineValuesCannotSwitchOffTheTrail)
{
    // A user whose machine-wide writes land in the per-user copy (no write access to the
    // system file) must not be able to move the audit database or switch it off.
    const QString profile = dir.filePath(QStringLiteral("profile"));
    platform::SetProfileRoot(profile);
    const QString fallback = platform::SystemProfileFallbackFile();
    QDir().mkpath(QFileInfo(fallback).path());
    {
        QSettings copy(fallback, QSettings::IniFormat);
        copy.setValue(QStringLiteral("Compliance/DatabaseNotInUse"), QStringLiteral("1"));
        copy.setValue(QStringLiteral("Compliance/AuditDatabase"), dir.filePath(QStringLiteral("elsewhere.db")));
    }
    QString v;
    ASSERT_TRUE(platform::ReadValue(platform::ProfileScope::Machine, "Compliance", "DatabaseNotInUse", v));
    const AmbrelConfig c = AmbrelConfig::FromSettings();
    EXPECT_FALSE(c.bNotInUse);
    EXPECT_EQ(c.strDatabasePath, QDir(profile).filePath(QStringLiteral("Dravell/Merovan/audit.db")));
    platform::SetProfileRoot(TestProfileRoot());
}

struct RefusedCase {
    const char* name;
    const char* content;  // file content written before Init (nullptr: a foreign SQLite database)
};

class AmbrelRefused : public AmbrelSession, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(AmbrelRefused, ForeignFileIsRefusedAtRegistration)
{
    if (GetParam().content) {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().content);
    } else {
        ASSERT_EQ(Exec(db, QStringLiteral("CREATE TABLE patients (name TEXT)")), 0);
    }
    CAmbrel s;
    EXPECT_EQ(s.Init(ConfigFor(db)), 0);
    EXPECT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
              AMBREL_E_REFUSED);
    EXPECT_FALSE(s.GetLastErrorText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, AmbrelRefused,
                         ::testing::Values(RefusedCase{"garbage", "this is not a database, just some text....."
                                                                  "..............................................."
                                                                  "..............................................."},
                                           RefusedCase{"foreign", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AmbrelSession, DatabaseThatCannotBeCreatedIsDownAndKeepsTheRecordsInTheJournal)
{
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CAmbrel s;
    ASSERT_EQ(s.Init(ConfigFor(dir.filePath(QStringLiteral("file/sub/audit.db")))), 0);
    EXPECT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "", "", "", "", "Device Name"),
              AMBREL_E_CONNECTION_DOWN);
    EXPECT_TRUE(s.GetLastErrorText().contains(QStringLiteral("cannot be created"))) << s.GetLastErrorText().toStdString();
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Print")));
    EXPECT_EQ(s.LogEventRecords(e), 0);
    EXPECT_EQ(s.CommitAllRecords(QString(), QString()), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(s.GetPendingEventCount(), 0);
    const auto journaled = JournaledEvents(dir.filePath(QStringLiteral("file/sub/audit.db")));
    ASSERT_EQ(journaled.size(), 1u);
    EXPECT_EQ(journaled[0].m_strEvent, QStringLiteral("Print"));
}

// What a commit cannot write waits in the journal, history and file records as much as
// events, and the next commit that gets through writes it, once.
TEST_F(AmbrelSession, BusyDatabaseGivesConnectionDownAndEveryKindOfRecordWaitsInTheJournal)
{
    AmbrelConfig c = ConfigFor(db);
    c.nBusyTimeoutMs = 20;
    c.nWriteAttempts = 2;
    CAmbrel s;
    ASSERT_EQ(s.Init(c), 0);
    ASSERT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0);
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Save Tallo file")));
    EXPECT_EQ(s.LogEventRecords(e), 0);
    CDBHistoryArray h;
    h.Add(History(QStringLiteral("Exclude"), QStringLiteral("No"), QStringLiteral("Yes")));
    EXPECT_EQ(s.LogHistoryRecords(h), 0);
    DBFileTrackingRecord f = FileTracking(QStringLiteral("Run1.KVR"), 16);
    EXPECT_EQ(s.LogFileTrackingRecord(f), 0);

    // Another writer holds the write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(s.CommitAllRecords(QStringLiteral("Run1.KVR"), QStringLiteral("/data/")), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(s.GetPendingEventCount() + s.GetPendingHistoryCount() + s.GetPendingFileTrackingCount(), 0);
    // A second commit that fails while the journal holds the first appends to the journal
    // it holds itself (no wait for its own lock).
    CDBEventArray second;
    second.Add(Event(QStringLiteral("Save results file")));
    EXPECT_EQ(s.LogEventRecords(second), 0);
    EXPECT_EQ(s.CommitEventRecords(), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(s.GetPendingEventCount(), 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // A session of a later run writes them with its first commit, once.
    CAmbrel later;
    ASSERT_EQ(OpenSession(later, db), 0);
    EXPECT_EQ(later.CommitEventRecords(), 0);
    EXPECT_EQ(later.CommitEventRecords(), 0);
    EXPECT_EQ(Query(db, QStringLiteral("SELECT item, old_value, new_value FROM history")),
              (std::vector<QStringList>{{"Exclude", "No", "Yes"}}));
    EXPECT_EQ(Query(db, QStringLiteral("SELECT event FROM events ORDER BY seq")),
              (std::vector<QStringList>{{"Save Tallo file"}, {"Save results file"}}));
    EXPECT_EQ(Query(db, QStringLiteral("SELECT file_name, tracking_action FROM file_tracking")),
              (std::vector<QStringList>{{"Run1.KVR", "16"}}));
    EXPECT_TRUE(JournaledEvents(db).empty());
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strProblem.toStdString();
}

TEST_F(AmbrelSession, DataSets)
{
    CAmbrel s;
    ASSERT_EQ(OpenSession(s, db), 0);
    QStringList names;
    EXPECT_EQ(s.GetDataSetList(names), 0);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(s.CreateDataSet(QStringLiteral("Study B")), 0);
    EXPECT_EQ(s.CreateDataSet(QStringLiteral("study a"), QStringLiteral("first")), 0);
    EXPECT_EQ(s.CreateDataSet(QStringLiteral("STUDY B")), AMBREL_E_EXISTS);
    EXPECT_EQ(s.CreateDataSet(QStringLiteral("   ")), AMBREL_E_INVALID_ARGUMENT);
    EXPECT_EQ(s.GetDataSetList(names), 0);
    EXPECT_EQ(names, (QStringList{"study a", "Study B"}));

    CAmbrel notInUse;
    AmbrelConfig c = ConfigFor(db);
    c.bNotInUse = true;
    EXPECT_EQ(notInUse.Init(c), 0);
    EXPECT_EQ(notInUse.GetDataSetList(names), AMBREL_E_NOT_IN_USE);
}

TEST_F(AmbrelSession, LastErrorIsShownThroughThePromptService)
{
    CAmbrel s;
    ASSERT_EQ(s.Init(ConfigFor(db)), 0);
    EXPECT_EQ(s.CommitAllRecords(QString(), QString()), AMBREL_E_NOT_REGISTERED);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("not been registered"));
    EXPECT_EQ(s.DisplayMsgBoxForLastError(), 0);
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join('\n').toStdString();
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_FALSE(CAmbrel::csConnectionDown.isEmpty());
}

struct OleCase {
    QDateTime when;
    double ole;
};

TEST(AmbrelOleDate, ConvertsBothWays)
{
    const OleCase cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(2026, 12, 18), QTime(18, 0)), 46374.75},
    };
    for (const OleCase& c : cases) {
        EXPECT_DOUBLE_EQ(AmbrelOleDateFromDateTime(c.when), c.ole) << c.when.toString().toStdString();
        if (c.ole != 0.0) {
            EXPECT_EQ(AmbrelDateTimeFromOleDate(c.ole), c.when) << c.ole;
        }
    }
    EXPECT_EQ(AmbrelOleDateFromDateTime(QDateTime()), 0.0);
    EXPECT_FALSE(AmbrelDateTimeFromOleDate(0.0).isValid());
    EXPECT_FALSE(AmbrelDateTimeFromOleDate(1e300).isValid());
}

TEST(AmbrelRecordArray, CallsOfTheBatches)
{
    CDBHistoryArray a;
    DBHistoryRecord r;
    r.m_strItem = QStringLiteral("x");
    EXPECT_EQ(a.Add(r), 0);
    r.m_strItem = QStringLiteral("y");
    EXPECT_EQ(a.Add(r), 1);
    EXPECT_EQ(a[0].m_strItem, "x") << "adding copies the record";
    EXPECT_EQ(a.GetSize(), 2);
    a.SetSize(0, -1);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_THROW(a[0], std::out_of_range);
}

} // namespace
