// Tamper evidence on a copy of an audit database: a changed row, a row taken from the
// middle, the tail cut, a commit row removed, the head file removed, older or of
// another database, the whole database replaced by an older copy. Each is reported
// with the first broken sequence number, and each stops logging when the application
// starts (connection down: nothing is appended, the records wait in the journal).
// On either store: a store the system profile does not record is down, every record
// the program can write verifies, and a record time that is not a number is refused
// when it is logged.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "StoreFixture.h"
#include "suite/ambrel/AuditHead.h"

using namespace ambrel_test;

namespace {

// Copies the database with its write-ahead log and head file.
void CopyTrail(const QString& from, const QString& to)
{
    for (const char* suffix : {"", "-wal", "-shm", ".head"}) {
        QFile::remove(to + QLatin1String(suffix));
        if (QFile::exists(from + QLatin1String(suffix))) {
            ASSERT_TRUE(QFile::copy(from + QLatin1String(suffix), to + QLatin1String(suffix)));
        }
    }
}

class AmbrelTrail : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("audit.db"));
        older = dir.filePath(QStringLiteral("older.db"));
        // Session 1: three commits of a history, an event and a file record each.
        Session(3);
        CopyTrail(db, older);
        // Session 2: one more commit.
        Session(1);
        AmbrelVerifyResult v;
        ASSERT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strProblem.toStdString();
    }
    void Session(int commits)
    {
        CAmbrel s;
        ASSERT_EQ(OpenSession(s, db), 0);
        for (int i = 0; i < commits; ++i)
            ASSERT_EQ(CommitOneOfEach(s, i), 0) << i;
    }
    // Runs statements with the audit tables' triggers dropped.
    void Sql(const QString& statements)
    {
        QString sql;
        for (const char* t : {"sessions", "commits", "history", "events", "file_tracking"})
            sql += QStringLiteral("DROP TRIGGER %1_no_update; DROP TRIGGER %1_no_delete; ").arg(QLatin1String(t));
        QString message;
        ASSERT_EQ(Exec(db, sql + statements, &message), 0) << message.toStdString();
    }
    QTemporaryDir dir;
    QString db;
    QString older;   // the trail after session 1
};

class AmbrelTamperTable;

struct TamperCase {
    const char* name;
    void (*tamper)(AmbrelTamperTable*);
    const char* table;
    long long firstBroken;
};

class AmbrelTamperTable : public AmbrelTrail, public ::testing::WithParamInterface<TamperCase> {
public:
    using AmbrelTrail::Sql;
    QString Db() const { return db; }
    QString Older() const { return older; }
    QString Dir(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

TEST_P(AmbrelTamperTable, ReportsTheFirstBrokenSequenceNumber)
{
    const TamperCase& c = GetParam();
    c.tamper(this);
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), AMBREL_E_CHAIN_BROKEN);
    EXPECT_FALSE(v.bIntact);
    EXPECT_EQ(v.strTable, QLatin1String(c.table)) << v.strProblem.toStdString();
    EXPECT_EQ(v.nSequence, c.firstBroken) << v.strProblem.toStdString();
    EXPECT_FALSE(v.strProblem.isEmpty());

    // The application's start-up verifies the whole trail: the trail is down, nothing
    // is ever appended to it, and the records wait in the journal.
    const long long events = Count(db, QStringLiteral("events"));
    const long long commits = Count(db, QStringLiteral("commits"));
    {
        CAmbrel s;
        AmbrelConfig startUp = ConfigFor(db);
        startUp.nWholeTrailRecords = AmbrelConfig::kWholeTrailAtStartUp;
        ASSERT_EQ(s.Init(startUp), 0);
        EXPECT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
                  AMBREL_E_CONNECTION_DOWN);
        EXPECT_TRUE(s.GetLastErrorText().contains(QStringLiteral("record %1").arg(c.firstBroken)))
            << s.GetLastErrorText().toStdString();
        CDBEventArray e;
        e.Add(Event(QStringLiteral("After")));
        EXPECT_EQ(s.LogEventRecords(e), 0);
        EXPECT_EQ(s.CommitEventRecords(), AMBREL_E_CONNECTION_DOWN);
        EXPECT_EQ(s.GetPendingEventCount(), 0);
    }
    // Later sessions of this user (events committed at once) know it is broken too.
    CAmbrel later;
    EXPECT_EQ(OpenSession(later, db), AMBREL_E_CONNECTION_DOWN);
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Later")));
    EXPECT_EQ(later.LogEventRecords(e), 0);
    EXPECT_EQ(later.CommitEventRecords(), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(Count(db, QStringLiteral("events")), events);
    EXPECT_EQ(Count(db, QStringLiteral("commits")), commits);
    ASSERT_EQ(JournaledEvents(db).size(), 2u);
    EXPECT_EQ(JournaledEvents(db)[0].m_strEvent, QStringLiteral("After"));
}

// Session 1 wrote session 1 and commits 1-3 (history, events, file records 1-3);
// session 2 wrote session 2 and commit 4 (records 4).
INSTANTIATE_TEST_SUITE_P(
    Cases, AmbrelTamperTable,
    ::testing::Values(
        TamperCase{"row_changed",
                   [](AmbrelTamperTable* t) { t->Sql("UPDATE history SET new_value = '999' WHERE seq = 2"); },
                   "history", 2},
        TamperCase{"middle_row_deleted", [](AmbrelTamperTable* t) { t->Sql("DELETE FROM events WHERE seq = 2"); },
                   "events", 2},
        TamperCase{"tail_cut",
                   [](AmbrelTamperTable* t) {
                       t->Sql("DELETE FROM history WHERE seq = 4; DELETE FROM commits WHERE seq = 4");
                   },
                   "commits", 4},
        TamperCase{"commit_row_removed", [](AmbrelTamperTable* t) { t->Sql("DELETE FROM commits WHERE seq = 2"); },
                   "commits", 2},
        TamperCase{"head_file_removed",
                   [](AmbrelTamperTable* t) { ASSERT_TRUE(QFile::remove(ambrel::HeadFilePath(t->Db()))); },
                   "sessions", 2},
        TamperCase{"head_file_older",
                   [](AmbrelTamperTable* t) {
                       QFile::remove(ambrel::HeadFilePath(t->Db()));
                       ASSERT_TRUE(QFile::copy(ambrel::HeadFilePath(t->Older()), ambrel::HeadFilePath(t->Db())));
                   },
                   "sessions", 2},
        TamperCase{"database_older",
                   [](AmbrelTamperTable* t) {
                       const QString head = ambrel::HeadFilePath(t->Db());
                       ASSERT_TRUE(QFile::rename(head, head + ".keep"));
                       CopyTrail(t->Older(), t->Db());
                       QFile::remove(head);
                       ASSERT_TRUE(QFile::rename(head + ".keep", head));
                   },
                   "sessions", 2},
        TamperCase{"head_file_of_another_database",
                   [](AmbrelTamperTable* t) {
                       const QString other = t->Dir("other.db");
                       CAmbrel s;
                       ASSERT_EQ(OpenSession(s, other), 0);
                       QFile::remove(ambrel::HeadFilePath(t->Db()));
                       ASSERT_TRUE(QFile::copy(ambrel::HeadFilePath(other), ambrel::HeadFilePath(t->Db())));
                   },
                   "sessions", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AmbrelTrail, MissingDatabaseIsNeverStartedAnew)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(db + QLatin1String(suffix));
    CAmbrel s;
    EXPECT_EQ(OpenSession(s, db), AMBREL_E_CONNECTION_DOWN);
    EXPECT_TRUE(s.GetLastErrorText().contains(QStringLiteral("is missing"))) << s.GetLastErrorText().toStdString();
    EXPECT_FALSE(QFile::exists(db));

    // Without a head file the system profile's record of the database still counts.
    QFile::remove(ambrel::HeadFilePath(db));
    AmbrelConfig c = ConfigFor(db);
    c.strExpectedId = QStringLiteral("5f0e4c4e-1d6b-4a55-9a51-6f1b0f1d7c11");
    CAmbrel t;
    ASSERT_EQ(t.Init(c), 0);
    EXPECT_EQ(t.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
              AMBREL_E_CONNECTION_DOWN);
    EXPECT_FALSE(QFile::exists(db));
}

TEST_F(AmbrelTrail, AdministratorSealsARestoredTrailButNotABrokenOne)
{
    QFile::remove(ambrel::HeadFilePath(db));
    QString id, error;
    ASSERT_EQ(CAmbrel::SealDatabase(db, &id, &error), 0) << error.toStdString();
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strProblem.toStdString();
    Sql("UPDATE events SET detail = 'x' WHERE seq = 3");
    EXPECT_EQ(CAmbrel::SealDatabase(db, &id, &error), AMBREL_E_CHAIN_BROKEN);
}

// The same trail on either store.
class TrailOnStore : public BothStores {
protected:
    void SetUp() override
    {
        BothStores::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int commits : {3, 1}) {
            CAmbrel s;
            ASSERT_EQ(Open(s), 0) << s.GetLastErrorText().toStdString();
            for (int i = 0; i < commits; ++i)
                ASSERT_EQ(CommitOneOfEach(s, i), 0) << i;
        }
    }
};
AMBREL_ON_BOTH_STORES(TrailOnStore);

TEST_P(TrailOnStore, StoreTheProfileDoesNotRecordIsDown)
{
    AmbrelConfig c = Config();
    c.strExpectedId = QStringLiteral("5f0e4c4e-1d6b-4a55-9a51-6f1b0f1d7c11");
    CAmbrel s;
    ASSERT_EQ(s.Init(c), 0);
    EXPECT_EQ(s.RegisterAppSession("PC", TestUser(), "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
              AMBREL_E_CONNECTION_DOWN);
    EXPECT_TRUE(s.GetLastErrorText().contains(c.strExpectedId)) << s.GetLastErrorText().toStdString();
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Print")));
    EXPECT_EQ(s.LogEventRecords(e), 0);
    EXPECT_EQ(s.CommitEventRecords(), AMBREL_E_CONNECTION_DOWN);
    EXPECT_EQ(Count(QStringLiteral("events")), 4);
    // The administrator records it: the embedded store's seal says its identity; the
    // server's is the one its set-up gave it.
    QString id = StoreId();
    if (!OnServer()) {
        QString error;
        ASSERT_EQ(CAmbrel::SealDatabase(db, &id, &error), 0) << error.toStdString();
    }
    ASSERT_FALSE(id.isEmpty());
    c.strExpectedId = id;
    CAmbrel t;
    ASSERT_EQ(t.Init(c), 0);
    EXPECT_EQ(t.RegisterAppSession("PC", TestUser(), "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0)
        << t.GetLastErrorText().toStdString();
    // The first commit that gets through writes the journal's event too.
    EXPECT_EQ(t.CommitEventRecords(), 0);
    EXPECT_EQ(Count(QStringLiteral("events")), 5);
}

TEST_P(TrailOnStore, EveryRecordTheProgramCanWriteVerifies)
{
    const QString texts[] = {
        QString(QChar(0xFFFF)),                                  // a non-character
        QString(QChar(0xD800)),                                  // a lone high surrogate
        QString(QChar(0xDC00)) + QStringLiteral("x"),            // a lone low surrogate
        QString::fromUtf16(u"\U0001F600 \u00e9\u4e2d"),          // a pair and other planes
        QString(QChar(0)) + QStringLiteral("after a NUL"),
        QString(5000, QChar(u'\u03bc')),
        QString(),
    };
    // The server takes no action time but one of now (an OLE date of 0 takes the commit's).
    const std::vector<double> times = OnServer() ? std::vector<double>{0.0, -0.0}
                                                 : std::vector<double>{0.0, -0.0, 45000.5, -657434.0, 2958465.99998843,
                                                                       1e-300};
    CAmbrel s;
    ASSERT_EQ(Open(s), 0);
    for (const QString& t : texts) {
        CDBHistoryArray h;
        DBHistoryRecord r = History(t, t, t + QStringLiteral("!"));
        r.m_strComponentName = t;
        h.Add(r);
        CDBEventArray e;
        e.Add(Event(t, t));
        ASSERT_EQ(s.LogHistoryRecords(h), 0);
        ASSERT_EQ(s.LogEventRecords(e), 0);
    }
    for (double when : times) {
        CDBEventArray e;
        DBEventRecord r = Event(QStringLiteral("Timed"));
        r.m_dtTimeStamp = when;
        e.Add(r);
        ASSERT_EQ(s.LogEventRecords(e), 0);
    }
    ASSERT_EQ(s.CommitAllRecords(QStringLiteral("\uFFFF.KVR"), QString(QChar(0xD801))), 0) << s.GetLastErrorText().toStdString();
    AmbrelVerifyResult v;
    EXPECT_EQ(Verify(v), 0) << v.strTable.toStdString() << " " << v.nSequence << " "
                                                 << v.strProblem.toStdString();
    EXPECT_TRUE(v.bIntact);
    // What follows a NUL is kept: the embedded store keeps the NUL, the server's text
    // cannot hold one and keeps U+FFFD in its place (event 9: the fifth text).
    const QString bytes = OnServer() ? QStringLiteral("upper(encode(convert_to(detail, 'UTF8'), 'hex'))")
                                     : QStringLiteral("hex(detail)");
    const QByteArray after = QByteArray("after a NUL").toHex().toUpper();
    EXPECT_EQ(Query(QStringLiteral("SELECT %1 FROM events WHERE seq = 9").arg(bytes)),
              (std::vector<QStringList>{{QString::fromLatin1((OnServer() ? "EFBFBD" : "00") + after)}}));
}

TEST_P(TrailOnStore, RecordTimeThatIsNotANumberIsRefusedWhenLogged)
{
    CAmbrel s;
    ASSERT_EQ(Open(s), 0);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        CDBEventArray e;
        DBEventRecord r = Event(QStringLiteral("Bad time"));
        r.m_dtTimeStamp = bad;
        e.Add(r);
        e.Add(Event(QStringLiteral("Good time")));
        EXPECT_EQ(s.LogEventRecords(e), AMBREL_E_INVALID_ARGUMENT);
        EXPECT_TRUE(s.GetLastErrorText().contains(QStringLiteral("not a number"))) << s.GetLastErrorText().toStdString();
        CDBHistoryArray h;
        DBHistoryRecord hr = History(QStringLiteral("Mass"), QStringLiteral("1"), QStringLiteral("2"));
        hr.m_dtTimeStamp = bad;
        h.Add(hr);
        EXPECT_EQ(s.LogHistoryRecords(h), AMBREL_E_INVALID_ARGUMENT);
        DBFileTrackingRecord f = FileTracking(QStringLiteral("a.KVR"), 0);
        f.m_dtTimeStamp = bad;
        EXPECT_EQ(s.LogFileTrackingRecord(f), AMBREL_E_INVALID_ARGUMENT);
    }
    // The session goes on: the good records commit, and so do later ones.
    ASSERT_EQ(s.CommitAllRecords(QString(), QString()), 0);
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Later")));
    ASSERT_EQ(s.LogEventRecords(e), 0);
    ASSERT_EQ(s.CommitEventRecords(), 0);
    EXPECT_EQ(Count(QStringLiteral("events")), 4 + 3 + 1);
    AmbrelVerifyResult v;
    EXPECT_EQ(Verify(v), 0);
}

} // namespace
