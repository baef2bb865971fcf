/*
 * Gives the compliance database tests their profile folder, their ready-made records and sessions,
 * and a way into the database beside the code under test. The profile root is set once for the
 * whole test program, before the first test runs. Records and sessions share one user, computer
 * and application name, so a record built here matches the session OpenSession registers. Query,
 * Exec and Count go to the database by its path and need no session.
 */
#include "tests/auditquery/AuditQuery.h"
#include "AmbrelTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include "platform/Profile.h"
#include "suite/ambrel/Journal.h"

namespace ambrel_test {

namespace {

// The user's journals and what he verified of each trail lie in a folder of the test's
// own, never in the account's home.
class ProfileEnvironment : public ::testing::Environment {
public:
    void SetUp() override { platform::SetProfileRoot(TestProfileRoot()); }
    void TearDown() override { platform::SetProfileRoot(QString()); }
};
// Registered while statics are initialised, which is before main can run the tests. GoogleTest
// takes ownership of the object and deletes it, so nothing here may.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ProfileEnvironment);

} // namespace

QString TestProfileRoot()
{
    // Made at the first call and shared by the whole process; the folder is removed when the
    // static is destroyed at exit. A forked child that ends by _exit or a kill runs no destructors
    // and so leaves the folder to its parent.
    static QTemporaryDir dir;
    return dir.path();
}

std::vector<DBEventRecord> JournaledEvents(const QString& dbPath)
{
    std::vector<DBEventRecord> out;
    // Held until the events are copied out; the result is one flat list in batch order, without
    // the batch borders.
    ambrel::JournalHold hold(dbPath);
    for (const ambrel::JournalBatch& b : hold.Batches())
        out.insert(out.end(), b.events.begin(), b.events.end());
    return out;
}

std::vector<QStringList> Query(const QString& dbPath, const QString& sql)
{
    return auditquery::Query(dbPath, sql);
}

int Exec(const QString& dbPath, const QString& sql, QString* message)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        // Waits up to five seconds for another connection's lock before the statement fails as
        // busy.
        sqlite3_busy_timeout(db, 5000);
        char* err = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        rc = sqlite3_exec(db, utf8.constData(), nullptr, nullptr, &err);
        if (message)
            *message = err ? QString::fromUtf8(err) : QString();
        sqlite3_free(err);
    }
    // SQLite usually hands back a handle even when the open failed, so it is closed on both paths;
    // closing null does nothing.
    sqlite3_close(db);
    return rc;
}

long long Count(const QString& dbPath, const QString& table)
{
    const auto rows = Query(dbPath, QStringLiteral("SELECT count(*) FROM ") + table);
    // A count(*) gives a row even for an empty table, so -1 means the query gave no answer, while
    // 0 means no records.
    return rows.empty() ? -1 : rows.front().value(0).toLongLong();
}

QString TestUser()
{
    // Looked up once: getpwuid's answer lives in a buffer the next call overwrites, and
    // the tests make records from several threads at once (a torn name is a record in
    // somebody else's name, which the server rightly refuses).
    static const QString user = [] {
        const passwd* pw = ::getpwuid(::geteuid());
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("anna");
    }();
    return user;
}

AmbrelConfig ConfigFor(const QString& path)
{
    AmbrelConfig c;
    c.strDatabasePath = path;
    return c;
}

long OpenSession(CAmbrel& s, const QString& path)
{
    // Init has to succeed before the session is registered; the first code that isn't 0 is
    // answered.
    const long rc = s.Init(ConfigFor(path));
    if (rc != 0)
        return rc;
    return s.RegisterAppSession(QStringLiteral("LAB-PC"), TestUser(), QStringLiteral("Anna Berg"),
                                QStringLiteral("Merovan"), QStringLiteral("NA"), QStringLiteral("NA"),
                                QStringLiteral("NA"), QStringLiteral("NA"), QStringLiteral("Device Name"));
}

DBHistoryRecord History(const QString& item, const QString& oldValue, const QString& newValue)
{
    DBHistoryRecord r;
    r.m_strComputerName = QStringLiteral("LAB-PC");
    r.m_strUserName = TestUser();
    r.m_strFullName = QStringLiteral("Anna Berg");
    r.m_strApplication = QStringLiteral("Merovan");
    r.m_strDataSetName = QStringLiteral("Study 1");
    r.m_strFirstRow = QStringLiteral("1");
    r.m_strLastRow = QStringLiteral("1");
    r.m_strAction = QStringLiteral("Edit");
    r.m_strItem = item;
    r.m_strOldValue = oldValue;
    r.m_strNewValue = newValue;
    r.m_strFileName = QStringLiteral("run1.mzML");
    r.m_strComponentName = QStringLiteral("Caffeine");
    r.m_strExtra1 = r.m_strExtra2 = r.m_strExtra3 = QStringLiteral("NA");
    return r;
}

double RecentTime()
{
    // Taken anew at each call, so a record built after its session was opened carries a time no
    // earlier than the session's start, as long as the clock isn't set back.
    return AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
}

DBEventRecord Event(const QString& event, const QString& detail)
{
    DBEventRecord r;
    r.m_dtTimeStamp = RecentTime();
    r.m_strComputerName = QStringLiteral("LAB-PC");
    r.m_strUserName = TestUser();
    r.m_strApplication = QStringLiteral("Merovan");
    r.m_strEvent = event;
    r.m_strDetail = detail;
    return r;
}

DBFileTrackingRecord FileTracking(const QString& name, int action)
{
    DBFileTrackingRecord r;
    r.m_dtTimeStamp = RecentTime();
    r.m_strUserName = TestUser();
    r.m_nTrackingAction = action;
    r.m_strFileName = name;
    r.m_strFolder = QStringLiteral("/data/");
    return r;
}

long CommitOneOfEach(CAmbrel& s, int i)
{
    CDBHistoryArray h;
    h.Add(History(QStringLiteral("Mass"), QString::number(i), QString::number(i + 1)));
    CDBEventArray e;
    e.Add(Event(QStringLiteral("Manual integration"), QStringLiteral("\"/data/run.mzML\"")));
    DBFileTrackingRecord f = FileTracking(QStringLiteral("Run1.KVR"), 0);
    // The braces run all three calls, left to right, before the loop looks at a code, so a failing
    // history call doesn't keep the event and the file record from being logged. The commit is
    // reached only when all three gave 0.
    for (long rc : {s.LogHistoryRecords(h), s.LogEventRecords(e), s.LogFileTrackingRecord(f)})
        if (rc != 0)
            return rc;
    return s.CommitAllRecords(QStringLiteral("Run1.KVR"), QStringLiteral("/data/"));
}

} // namespace ambrel_test
