#include "suite/ambrel/AuditStore.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/AuditTables.h"
#include "suite/ambrel/StoreFiles.h"

#include "platform/KillPoints.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <map>
#include <thread>
#include <utility>

namespace ambrel {

using namespace tables;


AuditStore::AuditStore() = default;

AuditStore::~AuditStore()
{
    if (m_inTransaction)
        Rollback();
    if (m_db)
        sqlite3_close_v2(m_db);
    Unlock();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

// Writers hold the lock file (audit.db.lock) from before their transaction until the
// head file is written after it, so that heads are written in the order of the
// commits; a session that checks the head at opening holds it shared.
bool AuditStore::Lock(bool exclusive)
{
    if (m_lockFd < 0) {
        const QString lockPath = m_path + QStringLiteral(".lock");
        const QByteArray name = QFile::encodeName(lockPath);
        if (exclusive)
            (void)CreateStoreFile(lockPath, nullptr);
        m_lockFd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (m_lockFd < 0)
            m_lockFd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (m_lockFd < 0)
            return !exclusive;   // a reader without the lock file checks without it
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::max(200, m_busyTimeoutMs * m_writeAttempts));
    for (int attempt = 0;; ++attempt) {
        if (::flock(m_lockFd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            m_locked = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return !exclusive;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        PauseBeforeRetry(attempt < 5 ? attempt : 5);
    }
}

void AuditStore::Unlock()
{
    if (m_locked && m_lockFd >= 0)
        ::flock(m_lockFd, LOCK_UN);
    m_locked = false;
}

StoreResult AuditStore::SqlError(const QString& what, int rc)
{
    return StoreResult{CodeFor(rc), QStringLiteral("%1 in the compliance database %2: %3")
                                        .arg(what, QDir::toNativeSeparators(m_path), Describe(m_db, rc))};
}

StoreResult AuditStore::Exec(const char* sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        return SqlError(QStringLiteral("A statement failed"), rc);
    return {};
}

StoreResult AuditStore::Open(const QString& path, int busyTimeoutMs, int writeAttempts, const QString& expectedId,
                             long long wholeTrailRecords)
{
    m_path = path;
    m_busyTimeoutMs = busyTimeoutMs > 0 ? busyTimeoutMs : 0;
    m_writeAttempts = writeAttempts > 0 ? writeAttempts : 1;
    m_refusal.clear();
    m_down.clear();
    m_broken = false;
    const QString native = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    // A trail that existed is never replaced by a new, empty one.
    if (!info.exists()) {
        HeadFile head;
        bool headMissing = false;
        QString headError;
        ReadHeadFile(HeadFilePath(path), &head, &headMissing, &headError);
        // A session that made the new database at this very moment wrote its head file
        // after the database file: a head file with the file there now is no loss.
        if ((!headMissing || !expectedId.isEmpty()) && !QFileInfo::exists(path)) {
            m_broken = true;
            m_down = QStringLiteral("The compliance database %1 is missing, although %2. No new audit trail is "
                                    "started in its place; an administrator must restore the database.")
                         .arg(native, !headMissing ? QStringLiteral("its head file shows that it existed")
                                                   : QStringLiteral("the system profile records it"));
            return {};
        }
    }
    if (!QDir().mkpath(info.absolutePath())) {
        m_down = QStringLiteral("The folder of the compliance database %1 cannot be created.").arg(native);
        return {};
    }
    // A new database file is made group-writable before SQLite opens it (SQLite gives
    // its write-ahead log and shared memory the database file's mode); files an earlier
    // version made with its creator's umask are shared when their owner opens them.
    QString createError;
    if (!CreateStoreFile(path, &createError)) {
        m_down = QStringLiteral("The compliance database %1 cannot be created: %2").arg(native, createError);
        return {};
    }
    ShareStoreFiles(path);
    // A connection comes into being only while no other trail is being put in the
    // database's place (the administrator's restart holds the lock while it does): once
    // it has read, it holds SQLite's shared lock on the database, which the restart
    // looks for.
    if (!Lock(false)) {
        m_down = QStringLiteral("The compliance database %1 stayed busy.").arg(native);
        return {};
    }
    const QByteArray file = QFile::encodeName(path);
    int rc = sqlite3_open_v2(file.constData(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
        // A file that is not a database answers here, and again when its tables are read.
        (void)sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    Unlock();
    if (rc != SQLITE_OK) {
        m_down = QStringLiteral("The compliance database %1 cannot be opened: %2").arg(native, Describe(m_db, rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return {};
    }

    if (sqlite3_db_readonly(m_db, "main") == 1) {
        m_refusal = QStringLiteral("The compliance database %1 is read-only.").arg(QDir::toNativeSeparators(path));
        return StoreResult{AMBREL_E_REFUSED, m_refusal};
    }
    // The tables first, so that a file that is not ours is left as it is.
    StoreResult r = EnsureSchema();
    // WAL: readers never wait for the writer; synchronous FULL: a commit that has
    // returned survives a crash of the process or of the machine.
    if (r.code == 0)
        r = SwitchToWal();
    if (r.code == 0)
        r = Exec("PRAGMA synchronous=FULL");
    if (r.code == AMBREL_E_REFUSED || r.code == AMBREL_E_DATABASE) {
        // Not a database of ours, or one we cannot write: the session is refused.
        if (m_refusal.isEmpty())
            m_refusal = r.text;
        return StoreResult{AMBREL_E_REFUSED, m_refusal};
    }
    if (r.code != 0) {
        m_down = r.text;
        return {};
    }
    ReadPredecessor();
    if (!expectedId.isEmpty() && m_storeId != expectedId) {
        m_broken = true;
        m_down = QStringLiteral("The compliance database %1 is not the one the system profile records (%2); "
                                "an administrator must restore the right database.")
                     .arg(native, expectedId);
        return {};
    }
    // The database must agree with its head file: nothing cut from its end, not an
    // older or another copy. A writer may commit while this looks, so a mismatch is
    // looked at again before it counts.
    // The write-ahead log and shared memory, made by SQLite with the database's mode,
    // get its group too.
    ShareStoreFiles(path);
    AmbrelVerifyResult v;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!Lock(false)) {
            m_down = QStringLiteral("The compliance database %1 stayed busy.").arg(native);
            return {};
        }
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        StoreResult h = CheckHead(v);
        const bool headBroken = h.code == AMBREL_E_CHAIN_BROKEN;
        // A trail that is broken is never written to: what this workstation has not
        // verified yet is verified now, unless this user found it broken before.
        const QString known = h.code == 0 ? KnownBroken() : QString();
        if (h.code == 0 && known.isEmpty())
            h = CheckAtOpening(v, wholeTrailRecords);
        if (h.code == 0) {
            m_openHeads = ReadHeads();
            h = ReadFailed();
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        Unlock();
        if (!known.isEmpty()) {
            m_broken = true;
            m_down = known;
            return {};
        }
        if (h.code == 0) {
            // What this user verified of an older trail and its archive lacks goes into
            // this trail first (AppendNotice); only then is this trail his to go on from.
            if (m_notice.isEmpty())
                RememberVerified();
            return {};
        }
        if (h.code != AMBREL_E_CHAIN_BROKEN) {
            m_down = h.text;
            return {};
        }
        if (!headBroken) {
            m_down = QStringLiteral("The audit trail of the compliance database %1 is broken: %2 (table %3, "
                                    "record %4). Nothing is written to it; an administrator must check the audit "
                                    "trail (mvadmin verify).")
                         .arg(native, v.strProblem, v.strTable)
                         .arg(v.nSequence);
            break;
        }
        if (attempt == 2)
            m_down = QStringLiteral("The compliance database %1 does not match its head file: %2 "
                                    "(table %3, record %4). An administrator must check the audit trail.")
                         .arg(native, v.strProblem, v.strTable)
                         .arg(v.nSequence);
    }
    if (!m_down.isEmpty()) {
        m_broken = true;
        RememberBroken(m_down);
    }
    return {};
}

StoreResult AuditStore::SwitchToWal()
{
    // Sessions that open a new database at the same moment all ask for the switch;
    // the one that gets it first changes the file, the others then find WAL in force.
    // The switch can answer "busy" without waiting, so it is retried for as long as a
    // write would wait.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::max(1000, m_busyTimeoutMs * m_writeAttempts));
    int rc = SQLITE_OK;
    for (int attempt = 0;; ++attempt) {
        Stmt q(m_db, QStringLiteral("PRAGMA journal_mode=WAL"));
        rc = q.ok() ? sqlite3_step(q.get()) : q.rc();
        if (rc == SQLITE_ROW) {
            if (ColumnText(q.get(), 0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
                return {};
            rc = SQLITE_BUSY; // the mode did not change: try again
        }
        if (!IsBusy(rc) || std::chrono::steady_clock::now() >= deadline)
            break;
        PauseBeforeRetry(attempt < 5 ? attempt : 5);
    }
    if (IsBusy(rc))
        return StoreResult{AMBREL_E_CONNECTION_DOWN,
                           QStringLiteral("The compliance database %1 stayed busy.").arg(QDir::toNativeSeparators(m_path))};
    return SqlError(QStringLiteral("Switching to write-ahead logging failed"), rc);
}

StoreResult AuditStore::OpenReadOnly(const QString& path)
{
    m_path = path;
    const QByteArray file = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        StoreResult r = SqlError(QStringLiteral("Opening failed"), rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        r.code = AMBREL_E_INIT_FAILED;
        return r;
    }
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    {
        // A database that cannot be read now (another holds it, the disk fails) is not
        // one without an identity.
        Stmt q(m_db, QStringLiteral("SELECT value FROM meta WHERE key = 'store_id'"));
        const int step = q.ok() ? sqlite3_step(q.get()) : q.rc();
        if (step == SQLITE_ROW)
            m_storeId = ColumnText(q.get(), 0);
        else if (IsBusy(step) || (step & 0xff) == SQLITE_IOERR)
            return SqlError(QStringLiteral("Reading the database failed"), step);
    }
    ReadPredecessor();
    return {};
}

StoreResult AuditStore::BeginWrite()
{
    if (!Lock(true))
        return StoreResult{AMBREL_E_CONNECTION_DOWN,
                           QStringLiteral("The compliance database %1 stayed busy.").arg(QDir::toNativeSeparators(m_path))};
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < m_writeAttempts; ++attempt) {
        rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            m_inTransaction = true;
            m_readFailure = SQLITE_OK;
            m_before = ReadHeads();
            if (m_storeId.isEmpty())
                m_readFailure = SQLITE_OK;   // a new database: no tables yet, no chain
            if (StoreResult failed = ReadFailed(); failed.code != 0) {
                Rollback();
                return failed;
            }
            return {};
        }
        if (!IsBusy(rc))
            break;
        PauseBeforeRetry(attempt);
    }
    Unlock();
    return SqlError(QStringLiteral("A write could not start"), rc);
}

StoreResult AuditStore::EndWrite()
{
    // The heads about to be committed are recorded as pending beside the committed
    // ones before the commit (should the commit not get through, or the process end
    // before the file is written again, the database is at one of the two), and alone
    // after it.
    HeadFile head;
    head.storeId = m_storeId;
    if (!m_storeId.isEmpty()) {
        head.heads = m_before;
        head.pending = ReadHeads();
        // Heads that could not be read are never written as if they were the trail's.
        if (StoreResult failed = ReadFailed(); failed.code != 0) {
            Rollback();
            return failed;
        }
        QString error;
        if (!WriteHeadFile(HeadFilePath(m_path), head, &error)) {
            Rollback();
            return StoreResult{AMBREL_E_CONNECTION_DOWN, error};
        }
        platform::PassKillPoint("store: head pending");
    }
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < m_writeAttempts; ++attempt) {
        rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            m_inTransaction = false;
            if (!m_storeId.isEmpty()) {
                platform::PassKillPoint("store: committed");
                head.heads = std::move(head.pending);
                head.pending.clear();
                QString error;
                (void)WriteHeadFile(HeadFilePath(m_path), head, &error);   // the first one still holds
            }
            Unlock();
            return {};
        }
        if (!IsBusy(rc))
            break;
        PauseBeforeRetry(attempt);
    }
    StoreResult r = SqlError(QStringLiteral("A commit failed"), rc);
    Rollback();
    return r;
}

void AuditStore::Rollback()
{
    if (m_db && sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
    Unlock();
}

StoreResult AuditStore::EnsureSchema()
{
    auto readState = [this](int* tables, QString* format, int* version) -> int {
        *tables = 0;
        format->clear();
        *version = 0;
        {
            Stmt q(m_db, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table'"));
            if (!q.ok())
                return q.rc();
            const int rc = sqlite3_step(q.get());
            if (rc != SQLITE_ROW)
                return rc;
            *tables = sqlite3_column_int(q.get(), 0);
        }
        if (*tables == 0)
            return SQLITE_OK;
        Stmt q(m_db, QStringLiteral("SELECT key, value FROM meta"));
        if (!q.ok())
            return SQLITE_OK; // no meta table: not ours
        int rc;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            const QString key = ColumnText(q.get(), 0);
            if (key == QLatin1String("format"))
                *format = ColumnText(q.get(), 1);
            else if (key == QLatin1String("schema"))
                *version = ColumnText(q.get(), 1).toInt();
            else if (key == QLatin1String("store_id"))
                m_storeId = ColumnText(q.get(), 1);
        }
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    };

    int tables = 0, version = 0;
    QString format;
    int rc = readState(&tables, &format, &version);
    if (rc != SQLITE_OK)
        return SqlError(QStringLiteral("Reading the tables failed"), rc);

    if (tables == 0) {
        StoreResult r = BeginWrite();
        if (r.code != 0)
            return r;
        rc = readState(&tables, &format, &version); // another session may have been first
        if (rc != SQLITE_OK) {
            Rollback();
            return SqlError(QStringLiteral("Reading the tables failed"), rc);
        }
        if (tables == 0) {
            QString sql = QStringLiteral(
                "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL) STRICT;"
                "CREATE TRIGGER meta_no_update BEFORE UPDATE ON meta BEGIN "
                "SELECT RAISE(ABORT, 'audit records cannot be changed or deleted'); END;"
                "CREATE TRIGGER meta_no_delete BEFORE DELETE ON meta BEGIN "
                "SELECT RAISE(ABORT, 'audit records cannot be changed or deleted'); END;");
            for (const TableDef* t : AllTables())
                sql += CreateTableSql(*t);
            const QString storeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            sql += QStringLiteral("INSERT INTO meta (key, value) VALUES ('format', 'merovan-audit'), ('schema', '%1'), "
                                  "('store_id', '%2');")
                       .arg(kSchemaVersion)
                       .arg(storeId);
            const QByteArray utf8 = sql.toUtf8();
            r = Exec(utf8.constData());
            if (r.code == 0 && !m_predecessor.IsEmpty())
                r = InsertPredecessor();
            if (r.code != 0) {
                Rollback();
                return r;
            }
            format = QStringLiteral("merovan-audit");
            version = kSchemaVersion;
            m_storeId = storeId;
        }
        r = EndWrite();
        if (r.code != 0)
            return r;
    }
    if (format != QLatin1String("merovan-audit")) {
        m_refusal = QStringLiteral("The file %1 is not a compliance database.").arg(QDir::toNativeSeparators(m_path));
        return StoreResult{AMBREL_E_REFUSED, m_refusal};
    }
    if (version == kSchemaVersion && m_storeId.isEmpty()) {
        m_refusal = QStringLiteral("The compliance database %1 has no identity.").arg(QDir::toNativeSeparators(m_path));
        return StoreResult{AMBREL_E_REFUSED, m_refusal};
    }
    if (version != kSchemaVersion) {
        m_refusal = QStringLiteral("The compliance database %1 has format %2; this program reads format %3.")
                        .arg(QDir::toNativeSeparators(m_path))
                        .arg(version)
                        .arg(kSchemaVersion);
        return StoreResult{AMBREL_E_REFUSED, m_refusal};
    }
    return {};
}

StoreResult AuditStore::InsertPredecessor()
{
    const Predecessor& p = m_predecessor;
    const std::pair<const char*, QString> rows[] = {
        {"continues", p.storeId},        {"continues_file", p.archive}, {"continues_sha256", p.sha256},
        {"continues_heads", HeadsToText(p.heads)}, {"continues_found", p.found}, {"continues_reason", p.reason}};
    for (const auto& [key, value] : rows) {
        Stmt q(m_db, QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"));
        if (!q.ok())
            return SqlError(QStringLiteral("Recording the trail it continues failed"), q.rc());
        BindText(q.get(), 1, QString::fromLatin1(key));
        BindText(q.get(), 2, value);
        const int rc = sqlite3_step(q.get());
        if (rc != SQLITE_DONE)
            return SqlError(QStringLiteral("Recording the trail it continues failed"), rc);
    }
    return {};
}

StoreResult AuditStore::InsertSession(const SessionInfo& info, long long* seq)
{
    Appender app(m_db, NowUtc());
    qint64 s = 0;
    int rc = app.Append(Sessions(), SessionRow(info), &s);
    if (rc == SQLITE_OK)
        rc = AppendNotice(app, s, info);
    if (rc != SQLITE_OK)
        return SqlError(QStringLiteral("Registering the session failed"), rc);
    *seq = s;
    return {};
}

void AuditStore::NoticeWritten()
{
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    RememberVerified();
}

StoreResult AuditStore::WriteSession(const SessionInfo& info, long long* seq)
{
    if (!m_db)
        return StoreResult{AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance database is not open.")};
    StoreResult r = BeginWrite();
    if (r.code != 0)
        return r;
    long long s = 0;
    r = InsertSession(info, &s);
    if (r.code != 0) {
        Rollback();
        return r;
    }
    r = EndWrite();
    if (r.code == 0) {
        *seq = s;
        NoticeWritten();
    }
    return r;
}

StoreResult AuditStore::DataSets(QStringList& names)
{
    names.clear();
    if (!m_db)
        return StoreResult{AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance database is not open.")};
    Stmt q(m_db, QStringLiteral("SELECT name FROM data_sets ORDER BY name COLLATE NOCASE, seq"));
    if (!q.ok())
        return SqlError(QStringLiteral("Reading the data sets failed"), q.rc());
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW)
        names << ColumnText(q.get(), 0);
    if (rc != SQLITE_DONE)
        return SqlError(QStringLiteral("Reading the data sets failed"), rc);
    return {};
}

StoreResult AuditStore::CreateDataSet(const QString& name, const QString& description, const QString& user)
{
    if (!m_db)
        return StoreResult{AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance database is not open.")};
    StoreResult r = BeginWrite();
    if (r.code != 0)
        return r;
    {
        Stmt q(m_db, QStringLiteral("SELECT count(*) FROM data_sets WHERE name = ? COLLATE NOCASE"));
        if (!q.ok()) {
            r = SqlError(QStringLiteral("Reading the data sets failed"), q.rc());
            Rollback();
            return r;
        }
        BindText(q.get(), 1, name);
        const int rc = sqlite3_step(q.get());
        if (rc != SQLITE_ROW) {
            r = SqlError(QStringLiteral("Reading the data sets failed"), rc);
            Rollback();
            return r;
        }
        if (sqlite3_column_int(q.get(), 0) > 0) {
            Rollback();
            return StoreResult{AMBREL_E_EXISTS, QStringLiteral("A data set named \"%1\" exists already.").arg(name)};
        }
    }
    Appender app(m_db, NowUtc());
    const int rc = app.Append(DataSetsTable(), {T(name), T(description), T(user)});
    if (rc != SQLITE_OK) {
        r = SqlError(QStringLiteral("Creating the data set failed"), rc);
        Rollback();
        return r;
    }
    return EndWrite();
}

ChainHeads AuditStore::ReadHeads()
{
    ChainHeads heads;
    for (const TableDef* t : AllTables()) {
        Stmt q(m_db, QStringLiteral("SELECT seq, hash FROM %1 ORDER BY seq DESC LIMIT 1").arg(QLatin1String(t->name)));
        ChainHead h{0, kGenesisHash};
        const int rc = q.ok() ? sqlite3_step(q.get()) : q.rc();
        if (rc == SQLITE_ROW)
            h = ChainHead{sqlite3_column_int64(q.get(), 0), ColumnText(q.get(), 1)};
        else if (rc != SQLITE_DONE)
            m_readFailure = rc;   // never an empty chain: the reading failed
        heads[QLatin1String(t->name)] = h;
    }
    return heads;
}

StoreResult AuditStore::ReadFailed()
{
    if (m_readFailure == SQLITE_OK)
        return {};
    const int rc = std::exchange(m_readFailure, SQLITE_OK);
    return SqlError(QStringLiteral("Reading the audit trail failed"), rc);
}

QString AuditStore::OpenHeadsText() const
{
    return HeadsToText(m_openHeads);
}

QString AuditStore::HashAt(const QString& table, long long seq)
{
    if (seq == 0)
        return kGenesisHash;
    Stmt q(m_db, QStringLiteral("SELECT hash FROM %1 WHERE seq = ?").arg(table));
    if (!q.ok()) {
        m_readFailure = q.rc();
        return QString();
    }
    sqlite3_bind_int64(q.get(), 1, seq);
    const int rc = sqlite3_step(q.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_readFailure = rc;   // not "no such record": the reading failed
    return rc == SQLITE_ROW ? ColumnText(q.get(), 0) : QString();
}

} // namespace ambrel
