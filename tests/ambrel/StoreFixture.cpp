/*
 * Gives each test its own trail on whichever store its parameter names, and lets it read, verify,
 * block or alter that trail outside the session under test. On the embedded store the trail is an
 * SQLite file in the test's temporary directory; on the server it is a database cloned from a
 * template that the first server test of the process builds. The helpers rely on SetUp having
 * filled the paths and connection strings. TearDown gives up the write lock before it drops the
 * clone.
 */
#include "StoreFixture.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <mutex>

#include <sqlite3.h>

#include "AmbrelTestSupport.h"
#include "pgcluster/PgCluster.h"
#include "suite/ambrel/Journal.h"
#include "suite/ambrel/PgConnection.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/ambrel/ServerStore.h"

namespace ambrel_test {
namespace {

// Tamper turns off the triggers of these tables and no others. As meta is not listed, statements
// that change it still meet its own triggers.
const char* const kChainedTables[] = {"sessions", "commits", "history", "events", "file_tracking", "data_sets"};

// The compliance database every server test copies: set up once per test process by the
// administrator's call, with the test's own account added as an analyst.
struct ServerTemplate {
    pgtest::Cluster* cluster = nullptr;
    QString name;
    QString failure;   // why there is none (the cluster or the set-up failed)
    bool skip = false; // no cluster at all: the server's runs are skipped
    int copies = 0;
};

// Builds the template on the first call and hands back the same result, good or bad, on later
// ones. A failed set-up is therefore reported by each server test without being tried again.
ServerTemplate& Template()
{
    static std::mutex mutex;
    static ServerTemplate t;
    static bool tried = false;
    std::lock_guard lock(mutex);
    if (tried)
        return t;
    // Set before the work starts, so the early returns below also count as the one attempt.
    tried = true;
    QString why;
    t.cluster = pgtest::Cluster::Get(&why);
    if (!t.cluster) {
        t.skip = true;
        t.failure = QStringLiteral("no PostgreSQL cluster: ") + why;
        return t;
    }
    t.name = QStringLiteral("ambrel_template_%1").arg(::getpid());
    if (!t.cluster->Exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ") + t.name, nullptr, &why)) {
        t.failure = why;
        return t;
    }
    const QString admin = t.cluster->Conninfo(t.name, QLatin1String(pgtest::kSuperUser));
    QString id;
    // The short circuit adds the user only once the set-up has returned 0, and leaves in why the
    // message of the step that failed.
    if (AmbrelServerInit(admin, QString(), &id, &why) != 0 || AmbrelServerAddUser(admin, TestUser(), &why) != 0)
        t.failure = why;
    return t;
}

} // namespace

BothStores::BothStores() = default;
BothStores::~BothStores() = default;

void BothStores::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    db = dir.filePath(QStringLiteral("audit.db"));
    if (!OnServer())
        return;
    ServerTemplate& t = Template();
    // Must come before the check of failure, which is also filled when there is no cluster: the
    // other order would turn a skip into a failed test.
    if (t.skip)
        GTEST_SKIP() << t.failure.toStdString();
    ASSERT_TRUE(t.failure.isEmpty()) << t.failure.toStdString();
    m_cluster = t.cluster;
    // In process 4711 the first clone is ambrel_4711_1 and the next ambrel_4711_2.
    database = QStringLiteral("ambrel_%1_%2").arg(::getpid()).arg(++t.copies);
    QString error;
    // PostgreSQL refuses to copy a template while another session is connected to it, so no
    // connection to the template may be left open.
    ASSERT_TRUE(m_cluster->Exec(QStringLiteral("postgres"),
                                QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(database, t.name), nullptr, &error))
        << error.toStdString();
    // Each copy is a trail of its own: what a workstation verified of another copy's
    // trail is not this one's.
    ASSERT_TRUE(m_cluster->Exec(database,
                                QStringLiteral("ALTER TABLE merovan.meta DISABLE TRIGGER USER; "
                                               "UPDATE merovan.meta SET value = gen_random_uuid()::text "
                                               "WHERE key = 'store_id'; ALTER TABLE merovan.meta ENABLE TRIGGER USER"),
                                nullptr, &error))
        << error.toStdString();
    conninfo = m_cluster->Conninfo(database);
}

void BothStores::TearDown()
{
    ReleaseWriteLock();
    if (m_cluster && !database.isEmpty()) {
        QString error;
        EXPECT_TRUE(m_cluster->Exec(QStringLiteral("postgres"),
                                    QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database), nullptr, &error))
            << error.toStdString();
    }
}

AmbrelConfig BothStores::Config() const
{
    AmbrelConfig c;
    if (OnServer())
        c.strServer = conninfo;
    else
        c.strDatabasePath = db;
    return c;
}

// A failed Init ends here with its code, and the error text stays in s for the caller to read.
long BothStores::Open(CAmbrel& s) const
{
    const long rc = s.Init(Config());
    if (rc != 0)
        return rc;
    return s.RegisterAppSession(QStringLiteral("LAB-PC"), TestUser(), QStringLiteral("Anna Berg"),
                                QStringLiteral("Merovan"), QStringLiteral("NA"), QStringLiteral("NA"),
                                QStringLiteral("NA"), QStringLiteral("NA"), QStringLiteral("Device Name"));
}

QString BothStores::JournalKey() const
{
    return OnServer() ? ambrel::ServerJournalName(conninfo) : db;
}

std::vector<QStringList> BothStores::Query(const QString& sql) const
{
    if (!OnServer())
        return ambrel_test::Query(db, sql);
    std::vector<QStringList> rows;
    QString error;
    // The search path lets one SQL text with bare table names serve both stores. A failure is
    // recorded without stopping the test, because gtest's ASSERT macros need a void function.
    EXPECT_TRUE(m_cluster->Exec(database, QStringLiteral("SET search_path = merovan; ") + sql, &rows, &error))
        << sql.toStdString() << ": " << error.toStdString();
    return rows;
}

// count(*) yields a row even for an empty table, so -1 means the query itself gave nothing.
long long BothStores::Count(const QString& table) const
{
    const auto rows = Query(QStringLiteral("SELECT count(*) FROM ") + table);
    return rows.empty() ? -1 : rows.front().value(0).toLongLong();
}

long BothStores::Verify(AmbrelVerifyResult& v) const
{
    if (!OnServer())
        return CAmbrel::VerifyDatabase(db, v);
    const ambrel::StoreResult r = ambrel::VerifyServer(m_cluster->Conninfo(database, QLatin1String(pgtest::kSuperUser)),
                                                       ambrel::pg::Who::Administrator, v);
    // A problem already described by the verification is kept; the result's text only fills an
    // empty one.
    if (r.code != 0 && v.strProblem.isEmpty())
        v.strProblem = r.text;
    return r.code;
}

QString BothStores::StoreId() const
{
    const auto rows = Query(QStringLiteral("SELECT value FROM meta WHERE key = 'store_id'"));
    return rows.empty() ? QString() : rows.front().value(0);
}

void BothStores::HoldWriteLock()
{
    if (!OnServer()) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &other), SQLITE_OK);
        // Stored before the lock is attempted, so that ReleaseWriteLock closes the handle even if
        // BEGIN fails.
        m_sqliteLocker = other;
        // IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would wait for the first
        // write.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        return;
    }
    // Every commit on the server takes the writer's row first.
    m_locker = std::make_unique<ambrel::pg::Connection>();
    QString error;
    ASSERT_TRUE(m_locker->Open(m_cluster->Conninfo(database, QLatin1String(pgtest::kSuperUser)),
                               ambrel::pg::Who::Administrator, &error))
        << error.toStdString();
    // The row lock lasts until its transaction ends; without BEGIN it would be gone as soon as the
    // SELECT finished.
    ASSERT_TRUE(m_locker->Exec(QStringLiteral("BEGIN")).Ok());
    const ambrel::pg::Result r = m_locker->Exec(QStringLiteral("SELECT 1 FROM merovan.writer WHERE id = 1 FOR UPDATE"));
    ASSERT_TRUE(r.Ok()) << r.Message().toStdString();
}

// Can be called with no lock held or twice in a row, as when a test releases the lock itself and
// TearDown follows.
void BothStores::ReleaseWriteLock()
{
    if (m_sqliteLocker) {
        auto* other = static_cast<sqlite3*>(m_sqliteLocker);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        m_sqliteLocker = nullptr;
    }
    if (m_locker) {
        (void)m_locker->Exec(QStringLiteral("ROLLBACK"));
        m_locker.reset();
    }
}

// The embedded triggers stay dropped afterwards, whereas the server's are enabled again before the
// commit.
void BothStores::Tamper(const QString& statements)
{
    QString sql;
    if (!OnServer()) {
        for (const char* t : kChainedTables)
            sql += QStringLiteral("DROP TRIGGER IF EXISTS %1_no_update; DROP TRIGGER IF EXISTS %1_no_delete; ")
                       .arg(QLatin1String(t));
        QString message;
        ASSERT_EQ(Exec(db, sql + statements, &message), 0) << message.toStdString();
        return;
    }
    // Everything runs in one transaction: if a statement fails, neither the change nor the
    // disabled triggers are kept.
    QString off, on;
    for (const char* t : kChainedTables) {
        off += QStringLiteral("ALTER TABLE merovan.%1 DISABLE TRIGGER USER; ").arg(QLatin1String(t));
        on += QStringLiteral("ALTER TABLE merovan.%1 ENABLE TRIGGER USER; ").arg(QLatin1String(t));
    }
    // As the server's superuser: nobody else may change the trail (its keeper owns it).
    sql = QStringLiteral("BEGIN; SET LOCAL search_path = merovan; ") + off + statements +
          QStringLiteral("; ") + on + QStringLiteral("COMMIT");
    QString error;
    ASSERT_TRUE(m_cluster->Exec(database, sql, nullptr, &error)) << error.toStdString();
}

} // namespace ambrel_test
