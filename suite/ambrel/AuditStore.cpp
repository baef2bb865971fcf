#include "suite/ambrel/AuditStore.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"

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

namespace ambrel {
namespace {

// ---------------------------------------------------------------------------
// Table layout. Every audit table has, besides the columns below,
//   seq INTEGER PRIMARY KEY   1, 2, 3, ... without gaps
//   utc_time TEXT             UTC time of the commit, ISO 8601 with milliseconds
//   prev_hash TEXT, hash TEXT SHA-256 (hex) over the row and the previous row's hash

enum class Type { Text, Int, Real };

struct Column {
    const char* name;
    Type type;
};

struct TableDef {
    const char* name;
    std::vector<Column> columns;
};

// Texts are held as the UTF-8 bytes that are stored, so that the hash covers exactly
// what the database holds (a lone surrogate or a non-character included).
struct Value {
    Type type = Type::Text;
    QByteArray text;
    qint64 integer = 0;
    double real = 0.0;
};
Value T(const QString& s) { return Value{Type::Text, s.toUtf8(), 0, 0.0}; }
Value TBytes(QByteArray b) { return Value{Type::Text, std::move(b), 0, 0.0}; }
Value I(qint64 i) { return Value{Type::Int, QByteArray(), i, 0.0}; }
// -0.0 is stored as 0.0 (the store keeps a whole-number real as an integer).
Value R(double r) { return Value{Type::Real, QByteArray(), 0, r == 0.0 ? 0.0 : r}; }

using Row = std::vector<Value>;

const std::vector<Column> kIdentity = {
    {"computer", Type::Text}, {"user_name", Type::Text}, {"full_name", Type::Text},
    {"application", Type::Text}, {"data_set", Type::Text},
};

std::vector<Column> Concat(std::vector<Column> a, const std::vector<Column>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const TableDef& Sessions()
{
    static const TableDef t{"sessions",
                            {{"computer", Type::Text}, {"user_name", Type::Text}, {"full_name", Type::Text},
                             {"application", Type::Text}, {"text1", Type::Text}, {"text2", Type::Text},
                             {"text3", Type::Text}, {"text4", Type::Text}, {"device", Type::Text},
                             {"process_id", Type::Int}}};
    return t;
}

const TableDef& Commits()
{
    static const TableDef t{"commits",
                            {{"session_seq", Type::Int}, {"kind", Type::Text}, {"file_name", Type::Text},
                             {"folder", Type::Text}, {"history_count", Type::Int}, {"event_count", Type::Int},
                             {"file_tracking_count", Type::Int}, {"prior_head", Type::Text}}};
    return t;
}

const TableDef& History()
{
    static const TableDef t{
        "history",
        Concat(Concat({{"session_seq", Type::Int}, {"commit_seq", Type::Int}, {"record_time", Type::Real}}, kIdentity),
               {{"first_row", Type::Text}, {"last_row", Type::Text}, {"action", Type::Text}, {"item", Type::Text},
                {"old_value", Type::Text}, {"new_value", Type::Text}, {"file_name", Type::Text},
                {"component", Type::Text}, {"extra1", Type::Text}, {"extra2", Type::Text}, {"extra3", Type::Text}})};
    return t;
}

const TableDef& Events()
{
    static const TableDef t{
        "events",
        Concat(Concat({{"session_seq", Type::Int}, {"commit_seq", Type::Int}, {"event_type", Type::Int},
                       {"record_time", Type::Real}},
                      kIdentity),
               {{"extra1", Type::Text}, {"event", Type::Text}, {"extra2", Type::Text}, {"detail", Type::Text}})};
    return t;
}

const TableDef& FileTracking()
{
    static const TableDef t{
        "file_tracking",
        Concat(Concat({{"session_seq", Type::Int}, {"commit_seq", Type::Int}, {"record_time", Type::Real}}, kIdentity),
               {{"tracking_action", Type::Int}, {"file_name", Type::Text}, {"folder", Type::Text}})};
    return t;
}

const TableDef& DataSetsTable()
{
    static const TableDef t{"data_sets",
                            {{"name", Type::Text}, {"description", Type::Text}, {"created_by", Type::Text}}};
    return t;
}

const std::vector<const TableDef*>& AllTables()
{
    static const std::vector<const TableDef*> all = {&Sessions(), &Commits(), &History(),
                                                     &Events(), &FileTracking(), &DataSetsTable()};
    return all;
}

const char* SqlType(Type t)
{
    switch (t) {
    case Type::Text: return "TEXT";
    case Type::Int: return "INTEGER";
    case Type::Real: return "REAL";
    }
    return "TEXT";
}

QString CreateTableSql(const TableDef& t)
{
    QString sql = QStringLiteral("CREATE TABLE %1 (seq INTEGER PRIMARY KEY, utc_time TEXT NOT NULL")
                      .arg(QLatin1String(t.name));
    for (const Column& c : t.columns)
        sql += QStringLiteral(", %1 %2 NOT NULL").arg(QLatin1String(c.name), QLatin1String(SqlType(c.type)));
    sql += QStringLiteral(", prev_hash TEXT NOT NULL, hash TEXT NOT NULL) STRICT;");
    // Audit rows are never changed or removed.
    for (const char* op : {"UPDATE", "DELETE"}) {
        sql += QStringLiteral("CREATE TRIGGER %1_no_%2 BEFORE %3 ON %1 BEGIN "
                              "SELECT RAISE(ABORT, 'audit records cannot be changed or deleted'); END;")
                   .arg(QLatin1String(t.name), QString::fromLatin1(op).toLower(), QLatin1String(op));
    }
    return sql;
}

const QString kGenesisHash = QString(64, QLatin1Char('0'));

void AddBytes(QCryptographicHash& h, const QByteArray& bytes)
{
    const quint32 n = static_cast<quint32>(bytes.size());
    const char len[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    h.addData(QByteArrayView(len, 4));
    h.addData(bytes);
}

void AddInt(QCryptographicHash& h, qint64 v)
{
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char(quint64(v) >> (56 - 8 * i));
    h.addData(QByteArrayView(b, 8));
}

// SHA-256 (hex) over the table name, the row and the previous row's hash, each field
// length-prefixed so that no two different rows give the same input.
QString RowHash(const TableDef& t, qint64 seq, const QString& utc, const Row& row, const QString& prevHash)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    AddBytes(h, QByteArrayLiteral("merovan-audit-row/1"));
    AddBytes(h, QByteArray(t.name));
    AddInt(h, seq);
    AddBytes(h, utc.toUtf8());
    for (const Value& v : row) {
        switch (v.type) {
        case Type::Text:
            h.addData(QByteArrayView("T", 1));
            AddBytes(h, v.text);
            break;
        case Type::Int:
            h.addData(QByteArrayView("I", 1));
            AddInt(h, v.integer);
            break;
        case Type::Real:
            h.addData(QByteArrayView("R", 1));
            AddBytes(h, QByteArray::number(v.real, 'g', 17));
            break;
        }
    }
    AddBytes(h, prevHash.toLatin1());
    return QString::fromLatin1(h.result().toHex());
}

QString ColumnText(sqlite3_stmt* st, int i)
{
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
    const int n = sqlite3_column_bytes16(st, i) / 2;
    return p ? QString::fromUtf16(p, n) : QString();
}

QByteArray ColumnBytes(sqlite3_stmt* st, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? QByteArray(p, sqlite3_column_bytes(st, i)) : QByteArray();
}

int BindText(sqlite3_stmt* st, int i, const QString& s)
{
    return sqlite3_bind_text16(st, i, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

int BindBytes(sqlite3_stmt* st, int i, const QByteArray& b)
{
    return sqlite3_bind_text(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

// A prepared statement that finalizes itself.
class Stmt {
public:
    Stmt(sqlite3* db, const QString& sql) : m_rc(sqlite3_prepare16_v2(db, sql.utf16(), -1, &m_st, nullptr)) {}
    ~Stmt() { sqlite3_finalize(m_st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return m_rc == SQLITE_OK && m_st; }
    int rc() const { return m_rc; }
    sqlite3_stmt* get() const { return m_st; }
private:
    sqlite3_stmt* m_st = nullptr;
    int m_rc;
};

long CodeFor(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return AMBREL_E_CONNECTION_DOWN;
    case SQLITE_READONLY:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return AMBREL_E_REFUSED;
    default:
        return AMBREL_E_DATABASE;
    }
}

bool IsBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

void PauseBeforeRetry(int attempt)
{
    const int ms = 5 + attempt * 10 + static_cast<int>(QRandomGenerator::global()->bounded(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QString NowUtc()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Appends rows to the hash chains within the open write transaction, keeping the
// chain ends of the tables it touched.
class Appender {
public:
    Appender(sqlite3* db, QString utc) : m_db(db), m_utc(std::move(utc)) {}

    int Append(const TableDef& t, const Row& row, qint64* seqOut = nullptr)
    {
        auto it = m_heads.find(t.name);
        if (it == m_heads.end()) {
            Stmt q(m_db, QStringLiteral("SELECT seq, hash FROM %1 ORDER BY seq DESC LIMIT 1").arg(QLatin1String(t.name)));
            if (!q.ok())
                return q.rc();
            Head head{0, kGenesisHash};
            const int rc = sqlite3_step(q.get());
            if (rc == SQLITE_ROW) {
                head.seq = sqlite3_column_int64(q.get(), 0);
                head.hash = ColumnText(q.get(), 1);
            } else if (rc != SQLITE_DONE) {
                return rc;
            }
            it = m_heads.emplace(t.name, head).first;
        }
        Head& head = it->second;
        const qint64 seq = head.seq + 1;
        const QString hash = RowHash(t, seq, m_utc, row, head.hash);

        auto& insert = m_inserts[t.name];
        if (!insert) {
            QString sql = QStringLiteral("INSERT INTO %1 (seq, utc_time").arg(QLatin1String(t.name));
            QString marks = QStringLiteral("?, ?");
            for (const Column& c : t.columns) {
                sql += QStringLiteral(", ") + QLatin1String(c.name);
                marks += QStringLiteral(", ?");
            }
            sql += QStringLiteral(", prev_hash, hash) VALUES (") + marks + QStringLiteral(", ?, ?)");
            insert = std::make_unique<Stmt>(m_db, sql);
        }
        if (!insert->ok())
            return insert->rc();
        sqlite3_stmt* st = insert->get();
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        int i = 1;
        sqlite3_bind_int64(st, i++, seq);
        BindText(st, i++, m_utc);
        for (const Value& v : row) {
            switch (v.type) {
            case Type::Text: BindBytes(st, i++, v.text); break;
            case Type::Int: sqlite3_bind_int64(st, i++, v.integer); break;
            case Type::Real: sqlite3_bind_double(st, i++, v.real); break;
            }
        }
        BindText(st, i++, head.hash);
        BindText(st, i++, hash);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            return rc;
        head.seq = seq;
        head.hash = hash;
        if (seqOut)
            *seqOut = seq;
        return SQLITE_OK;
    }

    const QString& Utc() const { return m_utc; }

private:
    struct Head {
        qint64 seq;
        QString hash;
    };
    sqlite3* m_db;
    QString m_utc;
    std::map<std::string, Head> m_heads;
    std::map<std::string, std::unique_ptr<Stmt>> m_inserts;
};

Row SessionRow(const SessionInfo& s)
{
    return {T(s.computer), T(s.user), T(s.fullName), T(s.application), T(s.texts[0]), T(s.texts[1]),
            T(s.texts[2]), T(s.texts[3]), T(s.device), I(static_cast<qint64>(::getpid()))};
}


QString Describe(sqlite3* db, int rc)
{
    QString text = QString::fromUtf8(sqlite3_errstr(rc));
    if (db) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        if (!msg.isEmpty() && msg != text)
            text += QStringLiteral(" (") + msg + QLatin1Char(')');
    }
    return text;
}

} // namespace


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
        const QByteArray name = QFile::encodeName(m_path + QStringLiteral(".lock"));
        m_lockFd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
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

StoreResult AuditStore::Open(const QString& path, int busyTimeoutMs, int writeAttempts, const QString& expectedId)
{
    m_path = path;
    m_busyTimeoutMs = busyTimeoutMs > 0 ? busyTimeoutMs : 0;
    m_writeAttempts = writeAttempts > 0 ? writeAttempts : 1;
    m_refusal.clear();
    m_down.clear();
    const QString native = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    // A trail that existed is never replaced by a new, empty one.
    if (!info.exists()) {
        HeadFile head;
        bool headMissing = false;
        QString headError;
        ReadHeadFile(HeadFilePath(path), &head, &headMissing, &headError);
        if (!headMissing || !expectedId.isEmpty()) {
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
    const QByteArray file = QFile::encodeName(path);
    int rc = sqlite3_open_v2(file.constData(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        m_down = QStringLiteral("The compliance database %1 cannot be opened: %2").arg(native, Describe(m_db, rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return {};
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);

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
    if (!expectedId.isEmpty() && m_storeId != expectedId) {
        m_down = QStringLiteral("The compliance database %1 is not the one the system profile records (%2); "
                                "an administrator must restore the right database.")
                     .arg(native, expectedId);
        return {};
    }
    // The database must agree with its head file: nothing cut from its end, not an
    // older or another copy. A writer may commit while this looks, so a mismatch is
    // looked at again before it counts.
    AmbrelVerifyResult v;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!Lock(false)) {
            m_down = QStringLiteral("The compliance database %1 stayed busy.").arg(native);
            return {};
        }
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        const StoreResult h = CheckHead(v);
        if (h.code == 0)
            m_openHeads = ReadHeads();
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        Unlock();
        if (h.code == 0 || h.code != AMBREL_E_CHAIN_BROKEN) {
            if (h.code != 0)
                m_down = h.text;
            return {};
        }
        if (attempt == 2)
            m_down = QStringLiteral("The compliance database %1 does not match its head file: %2 "
                                    "(table %3, record %4). An administrator must check the audit trail.")
                         .arg(native, v.strProblem, v.strTable)
                         .arg(v.nSequence);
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
    Stmt q(m_db, QStringLiteral("SELECT value FROM meta WHERE key = 'store_id'"));
    if (q.ok() && sqlite3_step(q.get()) == SQLITE_ROW)
        m_storeId = ColumnText(q.get(), 0);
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
            m_before = ReadHeads();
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
    // The head is recorded before the commit with the head before it (should the
    // commit not get through, or the process end before the head is written again,
    // the database is at one of the two), and after the commit alone.
    HeadFile head;
    head.storeId = m_storeId;
    if (!m_storeId.isEmpty()) {
        head.heads = ReadHeads();
        head.previous = m_before;
        QString error;
        if (!WriteHeadFile(HeadFilePath(m_path), head, &error)) {
            Rollback();
            return StoreResult{AMBREL_E_CONNECTION_DOWN, error};
        }
    }
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < m_writeAttempts; ++attempt) {
        rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            m_inTransaction = false;
            if (!m_storeId.isEmpty()) {
                head.previous = head.heads;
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

StoreResult AuditStore::InsertSession(const SessionInfo& info, long long* seq)
{
    Appender app(m_db, NowUtc());
    qint64 s = 0;
    const int rc = app.Append(Sessions(), SessionRow(info), &s);
    if (rc != SQLITE_OK)
        return SqlError(QStringLiteral("Registering the session failed"), rc);
    *seq = s;
    return {};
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
    if (r.code == 0)
        *seq = s;
    return r;
}

StoreResult AuditStore::Commit(const CommitBatch& b)
{
    if (!m_db)
        return StoreResult{AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance database is not open.")};
    const qint64 nHistory = b.history ? static_cast<qint64>(b.history->size()) : 0;
    const qint64 nEvents = b.events ? static_cast<qint64>(b.events->size()) : 0;
    const qint64 nFiles = b.fileTracking ? static_cast<qint64>(b.fileTracking->size()) : 0;
    if (nHistory + nEvents + nFiles == 0)
        return {}; // nothing waits: nothing to write

    StoreResult r = BeginWrite();
    if (r.code != 0)
        return r;
    auto fail = [this](const QString& what, int rc) {
        StoreResult e = SqlError(what, rc);
        Rollback();
        return e;
    };

    Appender app(m_db, NowUtc());
    qint64 sessionSeq = *b.sessionSeq;
    int rc = SQLITE_OK;
    if (sessionSeq == 0) {
        rc = app.Append(Sessions(), SessionRow(*b.session), &sessionSeq);
        if (rc != SQLITE_OK)
            return fail(QStringLiteral("Registering the session failed"), rc);
    }
    qint64 commitSeq = 0;
    rc = app.Append(Commits(),
                    {I(sessionSeq), T(b.kind), T(b.fileName), T(b.folder), I(nHistory), I(nEvents), I(nFiles),
                     T(b.session->priorHead)},
                    &commitSeq);
    if (rc != SQLITE_OK)
        return fail(QStringLiteral("Writing the commit failed"), rc);

    const double commitOle = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    auto when = [commitOle](double t) { return t != 0.0 ? t : commitOle; };
    if (b.history) {
        for (const DBHistoryRecord& h : *b.history) {
            rc = app.Append(History(), {I(sessionSeq), I(commitSeq), R(when(h.m_dtTimeStamp)), T(h.m_strComputerName),
                                        T(h.m_strUserName), T(h.m_strFullName), T(h.m_strApplication),
                                        T(h.m_strDataSetName), T(h.m_strFirstRow), T(h.m_strLastRow),
                                        T(h.m_strAction), T(h.m_strItem), T(h.m_strOldValue), T(h.m_strNewValue),
                                        T(h.m_strFileName), T(h.m_strComponentName), T(h.m_strExtra1),
                                        T(h.m_strExtra2), T(h.m_strExtra3)});
            if (rc != SQLITE_OK)
                return fail(QStringLiteral("Writing a history record failed"), rc);
        }
    }
    if (b.events) {
        for (const DBEventRecord& e : *b.events) {
            rc = app.Append(Events(), {I(sessionSeq), I(commitSeq), I(e.m_nEventType), R(e.m_dtTimeStamp),
                                       T(e.m_strComputerName), T(e.m_strUserName), T(e.m_strFullName),
                                       T(e.m_strApplication), T(e.m_strDataSetName), T(e.m_strExtra1),
                                       T(e.m_strEvent), T(e.m_strExtra2), T(e.m_strDetail)});
            if (rc != SQLITE_OK)
                return fail(QStringLiteral("Writing an event record failed"), rc);
        }
    }
    if (b.fileTracking) {
        for (const DBFileTrackingRecord& f : *b.fileTracking) {
            rc = app.Append(FileTracking(), {I(sessionSeq), I(commitSeq), R(f.m_dtTimeStamp), T(f.m_strComputerName),
                                             T(f.m_strUserName), T(f.m_strFullName), T(f.m_strApplication),
                                             T(f.m_strDataSetName), I(f.m_nTrackingAction), T(f.m_strFileName),
                                             T(f.m_strFolder)});
            if (rc != SQLITE_OK)
                return fail(QStringLiteral("Writing a file-tracking record failed"), rc);
        }
    }
    r = EndWrite();
    if (r.code == 0)
        *b.sessionSeq = sessionSeq;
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
        if (q.ok() && sqlite3_step(q.get()) == SQLITE_ROW)
            h = ChainHead{sqlite3_column_int64(q.get(), 0), ColumnText(q.get(), 1)};
        heads[QLatin1String(t->name)] = h;
    }
    return heads;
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
    if (!q.ok())
        return QString();
    sqlite3_bind_int64(q.get(), 1, seq);
    return sqlite3_step(q.get()) == SQLITE_ROW ? ColumnText(q.get(), 0) : QString();
}

StoreResult AuditStore::CheckHead(AmbrelVerifyResult& result)
{
    auto broken = [&](const QString& table, long long seq, const QString& problem) {
        result.bIntact = false;
        result.strTable = table;
        result.nSequence = seq;
        result.strProblem = problem;
        return StoreResult{AMBREL_E_CHAIN_BROKEN,
                           QStringLiteral("The audit trail is broken in table %1 at record %2: %3")
                               .arg(table).arg(seq).arg(problem)};
    };
    const ChainHeads current = ReadHeads();
    HeadFile head;
    bool missing = false;
    QString error;
    const bool haveHead = ReadHeadFile(HeadFilePath(m_path), &head, &missing, &error);
    if (!haveHead && !missing)
        return broken(QStringLiteral("sessions"), 1, error);
    if (!haveHead) {
        // Without its head file only what the commits recorded of earlier heads is
        // confirmed; a database that holds nothing yet needs no head.
        ChainHeads confirmed;
        Stmt q(m_db, QStringLiteral("SELECT prior_head FROM commits ORDER BY seq"));
        while (q.ok() && sqlite3_step(q.get()) == SQLITE_ROW)
            for (const auto& [table, h] : HeadsFromText(ColumnText(q.get(), 0)))
                if (h.seq > confirmed[table].seq)
                    confirmed[table] = h;
        for (const TableDef* t : AllTables()) {
            const QString name = QLatin1String(t->name);
            const ChainHead& c = confirmed[name];
            if (c.seq > 0 && HashAt(name, c.seq) != c.hash)
                return broken(name, c.seq, QStringLiteral("the record differs from the head a later commit recorded"));
            if (current.at(name).seq > c.seq)
                return broken(name, c.seq + 1, QStringLiteral("the head file is missing; the records from here on "
                                                              "are not confirmed"));
        }
        return {};
    }
    if (head.storeId != m_storeId)
        return broken(QStringLiteral("sessions"), 1, QStringLiteral("the head file belongs to another database"));
    for (const TableDef* t : AllTables()) {
        const QString name = QLatin1String(t->name);
        const ChainHead cur = current.at(name);
        const auto hi = head.heads.find(name);
        const ChainHead h = hi != head.heads.end() ? hi->second : ChainHead{0, kGenesisHash};
        const auto pi = head.previous.find(name);
        const ChainHead p = pi != head.previous.end() ? pi->second : h;
        if (cur == h || cur == p)
            continue;
        if (cur.seq < h.seq && cur.seq == p.seq)
            return broken(name, p.seq, QStringLiteral("the last record differs from the head file"));
        if (cur.seq < h.seq)
            return broken(name, cur.seq + 1,
                          QStringLiteral("records are missing at the end (the head file shows %1)").arg(h.seq));
        if (cur.seq == h.seq)
            return broken(name, h.seq, QStringLiteral("the last record differs from the head file"));
        if (HashAt(name, h.seq) != h.hash)
            return broken(name, h.seq, QStringLiteral("the record differs from the head file"));
        return broken(name, h.seq + 1, QStringLiteral("the head file is older than the database; the records from "
                                                      "here on are not confirmed"));
    }
    return {};
}

StoreResult AuditStore::CheckCommitCounts(AmbrelVerifyResult& result)
{
    // Rows per commit as stored, and any row whose commit is not there.
    struct Count {
        const char* table;
        const char* column;
    };
    const Count counts[] = {{"history", "history_count"}, {"events", "event_count"},
                            {"file_tracking", "file_tracking_count"}};
    std::map<qint64, std::array<qint64, 3>> stored;
    for (int k = 0; k < 3; ++k) {
        Stmt q(m_db, QStringLiteral("SELECT commit_seq, count(*), min(seq) FROM %1 GROUP BY commit_seq")
                         .arg(QLatin1String(counts[k].table)));
        if (!q.ok())
            return SqlError(QStringLiteral("Reading the audit trail failed"), q.rc());
        while (sqlite3_step(q.get()) == SQLITE_ROW)
            stored[sqlite3_column_int64(q.get(), 0)][k] = sqlite3_column_int64(q.get(), 1);
    }
    auto broken = [&](const QString& table, qint64 seq, const QString& problem) {
        result.bIntact = false;
        result.strTable = table;
        result.nSequence = seq;
        result.strProblem = problem;
        return StoreResult{AMBREL_E_CHAIN_BROKEN,
                           QStringLiteral("The audit trail is broken in table %1 at record %2: %3")
                               .arg(table).arg(seq).arg(problem)};
    };
    Stmt q(m_db, QStringLiteral("SELECT seq, history_count, event_count, file_tracking_count FROM commits ORDER BY seq"));
    if (!q.ok())
        return SqlError(QStringLiteral("Reading the audit trail failed"), q.rc());
    while (sqlite3_step(q.get()) == SQLITE_ROW) {
        const qint64 seq = sqlite3_column_int64(q.get(), 0);
        const auto it = stored.find(seq);
        for (int k = 0; k < 3; ++k) {
            const qint64 want = sqlite3_column_int64(q.get(), 1 + k);
            const qint64 have = it != stored.end() ? it->second[k] : 0;
            if (want != have)
                return broken(QStringLiteral("commits"), seq,
                              QStringLiteral("the commit names %1 %2 records, the database holds %3")
                                  .arg(want)
                                  .arg(QLatin1String(counts[k].table))
                                  .arg(have));
        }
        if (it != stored.end())
            stored.erase(it);
    }
    if (!stored.empty()) {
        // Rows of a commit that is not there: name the first such row.
        for (int k = 0; k < 3; ++k) {
            Stmt r(m_db, QStringLiteral("SELECT min(seq) FROM %1 WHERE commit_seq NOT IN (SELECT seq FROM commits)")
                             .arg(QLatin1String(counts[k].table)));
            if (r.ok() && sqlite3_step(r.get()) == SQLITE_ROW && sqlite3_column_type(r.get(), 0) != SQLITE_NULL)
                return broken(QLatin1String(counts[k].table), sqlite3_column_int64(r.get(), 0),
                              QStringLiteral("the record's commit is missing"));
        }
    }
    return {};
}

StoreResult AuditStore::Verify(AmbrelVerifyResult& result)
{
    result = AmbrelVerifyResult();
    if (!m_db)
        return StoreResult{AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance database is not open.")};
    // One read transaction: a consistent snapshot while writers go on.
    sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    // The chains first, then the head (what is missing at the end), then whether every
    // commit holds the records it names.
    StoreResult r = CheckChains(result);
    if (r.code == 0)
        r = CheckHead(result);
    if (r.code == 0)
        r = CheckCommitCounts(result);
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    return r;
}

StoreResult AuditStore::Seal(QString* storeId)
{
    AmbrelVerifyResult result;
    if (!m_db)
        return StoreResult{AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance database is not open.")};
    sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    StoreResult r = CheckChains(result);
    if (r.code == 0)
        r = CheckCommitCounts(result);
    HeadFile head;
    head.storeId = m_storeId;
    head.heads = ReadHeads();
    head.previous = head.heads;
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (r.code != 0)
        return r;
    if (m_storeId.isEmpty())
        return StoreResult{AMBREL_E_REFUSED, QStringLiteral("The file %1 is not a compliance database.").arg(m_path)};
    QString error;
    if (!WriteHeadFile(HeadFilePath(m_path), head, &error))
        return StoreResult{AMBREL_E_DATABASE, error};
    *storeId = m_storeId;
    return {};
}

StoreResult AuditStore::CheckChains(AmbrelVerifyResult& result)
{
    auto broken = [&](const TableDef& t, qint64 seq, const QString& problem) {
        result.bIntact = false;
        result.strTable = QLatin1String(t.name);
        result.nSequence = seq;
        result.strProblem = problem;
        return StoreResult{AMBREL_E_CHAIN_BROKEN,
                           QStringLiteral("The audit trail is broken in table %1 at record %2: %3")
                               .arg(result.strTable).arg(seq).arg(problem)};
    };
    for (const TableDef* t : AllTables()) {
        QString sql = QStringLiteral("SELECT seq, utc_time");
        for (const Column& c : t->columns)
            sql += QStringLiteral(", ") + QLatin1String(c.name);
        sql += QStringLiteral(", prev_hash, hash FROM %1 ORDER BY seq").arg(QLatin1String(t->name));
        Stmt q(m_db, sql);
        if (!q.ok())
            return SqlError(QStringLiteral("Reading the audit trail failed"), q.rc());
        qint64 expected = 1;
        QString prev = kGenesisHash;
        int rc;
        const int n = static_cast<int>(t->columns.size());
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            const qint64 seq = sqlite3_column_int64(q.get(), 0);
            if (seq != expected)
                return broken(*t, expected, seq > expected ? QStringLiteral("records are missing")
                                                           : QStringLiteral("the sequence is out of order"));
            const QString utc = ColumnText(q.get(), 1);
            Row row;
            row.reserve(t->columns.size());
            for (int i = 0; i < n; ++i) {
                const int col = 2 + i;
                switch (t->columns[i].type) {
                case Type::Text: row.push_back(TBytes(ColumnBytes(q.get(), col))); break;
                case Type::Int: row.push_back(I(sqlite3_column_int64(q.get(), col))); break;
                case Type::Real: row.push_back(R(sqlite3_column_double(q.get(), col))); break;
                }
            }
            const QString prevStored = ColumnText(q.get(), 2 + n);
            const QString hashStored = ColumnText(q.get(), 3 + n);
            if (prevStored != prev)
                return broken(*t, seq, QStringLiteral("the link to the previous record does not match"));
            if (RowHash(*t, seq, utc, row, prev) != hashStored)
                return broken(*t, seq, QStringLiteral("the record's content does not match its hash"));
            prev = hashStored;
            ++expected;
            ++result.nRowsChecked;
        }
        if (rc != SQLITE_DONE)
            return SqlError(QStringLiteral("Reading the audit trail failed"), rc);
    }
    return {};
}

} // namespace ambrel
