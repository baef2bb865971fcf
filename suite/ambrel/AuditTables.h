#pragma once
// The tables of the audit store and the hash-chained rows: the layout, the hash of a
// row, prepared statements and the appender that extends the chains inside a write.
// Internal to the compliance library; shared by the store's opening, commit and
// verification files.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QString>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditStore.h"

namespace ambrel::tables {

// ---------------------------------------------------------------------------
// Table layout. Every audit table has, besides the columns below,
//   seq INTEGER PRIMARY KEY   1, 2, 3, ... without gaps
//   utc_time TEXT             UTC time of the commit, ISO 8601 with milliseconds
//   prev_hash TEXT, hash TEXT SHA-256 (hex) over the row and the previous row's hash

enum class Type { Text, Int, Real };

// The name goes into the SQL text unquoted, so it has to be a plain identifier.
struct Column {
    const char* name;
    Type type;
};

// The order of columns is binding: a Row holds its values in this order, and the name itself is
// part of every row's hash.
struct TableDef {
    const char* name;
    std::vector<Column> columns;
};

// Texts are held as the UTF-8 bytes that are stored, so that the hash covers exactly
// what the database holds (a lone surrogate or a non-character included).
struct Value {
    // Selects which one of the three members below counts; the other two keep their defaults and
    // are neither hashed nor bound.
    Type type = Type::Text;
    QByteArray text;
    qint64 integer = 0;
    double real = 0.0;
};
inline Value T(const QString& s) { return Value{Type::Text, s.toUtf8(), 0, 0.0}; }
// For bytes already in their stored form, such as ColumnBytes returns; they are taken over without
// a trip through QString.
inline Value TBytes(QByteArray b) { return Value{Type::Text, std::move(b), 0, 0.0}; }
inline Value I(qint64 i) { return Value{Type::Int, QByteArray(), i, 0.0}; }
// -0.0 is stored as 0.0 (the store keeps a whole-number real as an integer).
inline Value R(double r) { return Value{Type::Real, QByteArray(), 0, r == 0.0 ? 0.0 : r}; }

using Row = std::vector<Value>;

// History, Events and FileTracking copy these on their first call. Their position differs: they
// start at index 3 of a History or FileTracking row, but at index 4 of an Events row, where
// event_type comes before record_time.
inline const std::vector<Column> kIdentity = {
    {"computer", Type::Text}, {"user_name", Type::Text}, {"full_name", Type::Text},
    {"application", Type::Text}, {"data_set", Type::Text},
};

// The first list is taken by value, so the shared lists passed in stay unchanged.
inline std::vector<Column> Concat(std::vector<Column> a, const std::vector<Column>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const TableDef& Sessions()
{
    static const TableDef t{"sessions",
                            {{"computer", Type::Text}, {"user_name", Type::Text}, {"full_name", Type::Text},
                             {"application", Type::Text}, {"text1", Type::Text}, {"text2", Type::Text},
                             {"text3", Type::Text}, {"text4", Type::Text}, {"device", Type::Text},
                             {"process_id", Type::Int}}};
    return t;
}

inline const TableDef& Commits()
{
    static const TableDef t{"commits",
                            {{"session_seq", Type::Int}, {"kind", Type::Text}, {"file_name", Type::Text},
                             {"folder", Type::Text}, {"history_count", Type::Int}, {"event_count", Type::Int},
                             {"file_tracking_count", Type::Int}, {"prior_head", Type::Text}}};
    return t;
}

inline const TableDef& History()
{
    static const TableDef t{
        "history",
        Concat(Concat({{"session_seq", Type::Int}, {"commit_seq", Type::Int}, {"record_time", Type::Real}}, kIdentity),
               {{"first_row", Type::Text}, {"last_row", Type::Text}, {"action", Type::Text}, {"item", Type::Text},
                {"old_value", Type::Text}, {"new_value", Type::Text}, {"file_name", Type::Text},
                {"component", Type::Text}, {"extra1", Type::Text}, {"extra2", Type::Text}, {"extra3", Type::Text}})};
    return t;
}

inline const TableDef& Events()
{
    static const TableDef t{
        "events",
        Concat(Concat({{"session_seq", Type::Int}, {"commit_seq", Type::Int}, {"event_type", Type::Int},
                       {"record_time", Type::Real}},
                      kIdentity),
               {{"extra1", Type::Text}, {"event", Type::Text}, {"extra2", Type::Text}, {"detail", Type::Text}})};
    return t;
}

inline const TableDef& FileTracking()
{
    static const TableDef t{
        "file_tracking",
        Concat(Concat({{"session_seq", Type::Int}, {"commit_seq", Type::Int}, {"record_time", Type::Real}}, kIdentity),
               {{"tracking_action", Type::Int}, {"file_name", Type::Text}, {"folder", Type::Text}})};
    return t;
}

inline const TableDef& DataSetsTable()
{
    static const TableDef t{"data_sets",
                            {{"name", Type::Text}, {"description", Type::Text}, {"created_by", Type::Text}}};
    return t;
}

// Points at the function-local statics, which live until the program ends, so the pointers stay
// valid and can be compared.
inline const std::vector<const TableDef*>& AllTables()
{
    static const std::vector<const TableDef*> all = {&Sessions(), &Commits(), &History(),
                                                     &Events(), &FileTracking(), &DataSetsTable()};
    return all;
}

inline const char* SqlType(Type t)
{
    switch (t) {
    case Type::Text: return "TEXT";
    case Type::Int: return "INTEGER";
    case Type::Real: return "REAL";
    }
    return "TEXT";
}

// Returns three statements in one string, the table and its two triggers, so it needs a call that
// runs them all; a single prepare would compile only the first.
inline QString CreateTableSql(const TableDef& t)
{
    QString sql = QStringLiteral("CREATE TABLE %1 (seq INTEGER PRIMARY KEY, utc_time TEXT NOT NULL")
                      .arg(QLatin1String(t.name));
    for (const Column& c : t.columns)
        sql += QStringLiteral(", %1 %2 NOT NULL").arg(QLatin1String(c.name), QLatin1String(SqlType(c.type)));
    sql += QStringLiteral(", prev_hash TEXT NOT NULL, hash TEXT NOT NULL) STRICT;");
    // Audit rows are never changed or removed.
    for (const char* op : {"UPDATE", "DELETE"}) {
        // For sessions and UPDATE this gives the trigger sessions_no_update. ABORT undoes the
        // offending statement and makes it fail, while the surrounding transaction stays open for
        // the caller to end.
        sql += QStringLiteral("CREATE TRIGGER %1_no_%2 BEFORE %3 ON %1 BEGIN "
                              "SELECT RAISE(ABORT, 'audit records cannot be changed or deleted'); END;")
                   .arg(QLatin1String(t.name), QString::fromLatin1(op).toLower(), QLatin1String(op));
    }
    return sql;
}

// Stands as prev_hash of a table's first row, which has no predecessor; it has the length of a
// SHA-256 in hex.
inline const QString kGenesisHash = QString(64, QLatin1Char('0'));

// Without the length, "ab" followed by "c" would hash like "a" followed by "bc".
inline void AddBytes(QCryptographicHash& h, const QByteArray& bytes)
{
    const quint32 n = static_cast<quint32>(bytes.size());
    // Highest byte first by shifting, so the input is the same on every machine: 5 bytes give 0,
    // 0, 0, 5.
    const char len[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    h.addData(QByteArrayView(len, 4));
    h.addData(bytes);
}

// Always eight bytes, highest first, so no length is needed. For 256, i = 6 shifts by 8 and gives
// 1, and i = 7 gives 0.
inline void AddInt(QCryptographicHash& h, qint64 v)
{
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char(quint64(v) >> (56 - 8 * i));
    h.addData(QByteArrayView(b, 8));
}

// SHA-256 (hex) over the table name, the row and the previous row's hash, each field
// length-prefixed so that no two different rows give the same input.
inline QString RowHash(const TableDef& t, qint64 seq, const QString& utc, const Row& row, const QString& prevHash)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    AddBytes(h, QByteArrayLiteral("merovan-audit-row/1"));
    AddBytes(h, QByteArray(t.name));
    AddInt(h, seq);
    AddBytes(h, utc.toUtf8());
    // The letter before each value keeps types apart, so the integer 5 and the text "5" hash
    // differently. Column names are not hashed, only the order of the values.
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
            // 17 significant digits identify a double exactly, so a value read back unchanged
            // gives the same text. A negative zero would print with its sign, which is why R()
            // removes it first.
            AddBytes(h, QByteArray::number(v.real, 'g', 17));
            break;
        }
    }
    // Ties the row to its predecessor: a changed earlier row gets another hash, which no longer
    // fits the prev_hash of the next one.
    AddBytes(h, prevHash.toLatin1());
    return QString::fromLatin1(h.result().toHex());
}

inline QString ColumnText(sqlite3_stmt* st, int i)
{
    // The text has to be fetched before its size, because this call may convert the value to
    // UTF-16 and the byte count must be that of the converted form.
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
    const int n = sqlite3_column_bytes16(st, i) / 2;
    return p ? QString::fromUtf16(p, n) : QString();
}

// Gives the UTF-8 bytes as RowHash needs them; going through ColumnText could replace malformed
// sequences and so change the hash.
inline QByteArray ColumnBytes(sqlite3_stmt* st, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? QByteArray(p, sqlite3_column_bytes(st, i)) : QByteArray();
}

inline int BindText(sqlite3_stmt* st, int i, const QString& s)
{
    // SQLite expects the length in bytes, two per UTF-16 unit. SQLITE_TRANSIENT makes it copy the
    // text, so a temporary string may be passed.
    return sqlite3_bind_text16(st, i, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

inline int BindBytes(sqlite3_stmt* st, int i, const QByteArray& b)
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
    // Preparing empty SQL succeeds but yields no statement, hence both conditions.
    bool ok() const { return m_rc == SQLITE_OK && m_st; }
    int rc() const { return m_rc; }
    sqlite3_stmt* get() const { return m_st; }
private:
    // Must stay declared before m_rc: members are initialised in this order, and the prepare call
    // in m_rc's initialiser writes the handle here. The other way round, nullptr would overwrite
    // it.
    sqlite3_stmt* m_st = nullptr;
    int m_rc;
};

inline long CodeFor(int rc)
{
    // The low byte is the primary code, so extended codes fall in with their family: 517
    // (SQLITE_BUSY_SNAPSHOT) becomes 5, SQLITE_BUSY. SQLITE_OK would land in the default branch,
    // so only failures belong here.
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

inline bool IsBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

inline void PauseBeforeRetry(int attempt)
{
    // Attempt 0 waits 5 to 24 ms, attempt 3 waits 35 to 54 ms. The random part keeps competing
    // writers from retrying in step.
    const int ms = 5 + attempt * 10 + static_cast<int>(QRandomGenerator::global()->bounded(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline QString NowUtc()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Appends rows to the hash chains within the open write transaction, keeping the
// chain ends of the tables it touched.
class Appender {
public:
    // One time serves every row of this appender. Use a new one for each transaction: the cached
    // chain ends are wrong after a rollback or once another connection has appended.
    Appender(sqlite3* db, QString utc) : m_db(db), m_utc(std::move(utc)) {}

    int Append(const TableDef& t, const Row& row, qint64* seqOut = nullptr)
    {
        // The table is asked for its last row only on first use; later appends continue from the
        // cached end.
        auto it = m_heads.find(t.name);
        if (it == m_heads.end()) {
            Stmt q(m_db, QStringLiteral("SELECT seq, hash FROM %1 ORDER BY seq DESC LIMIT 1").arg(QLatin1String(t.name)));
            if (!q.ok())
                return q.rc();
            // Holds for an empty table, so its first row gets seq 1 and the genesis hash as
            // prev_hash.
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

        // Prepared once per table and reused. Sessions, with 10 columns of its own, gets 14 marks:
        // seq and utc_time in front, prev_hash and hash behind.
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
        // A statement that has been stepped must be reset before it accepts new bindings.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        int i = 1;
        sqlite3_bind_int64(st, i++, seq);
        BindText(st, i++, m_utc);
        // The row has to hold exactly one value per column: the value's own type picks the bind
        // call, and one too few or too many would shift the two hashes that follow.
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
        // Moved on only after the insert succeeded, so a failed append leaves the chain end where
        // it was.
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

// The order must match the columns of Sessions(); the process id is that of the running process.
inline Row SessionRow(const SessionInfo& s)
{
    return {T(s.computer), T(s.user), T(s.fullName), T(s.application), T(s.texts[0]), T(s.texts[1]),
            T(s.texts[2]), T(s.texts[3]), T(s.device), I(static_cast<qint64>(::getpid()))};
}


inline QString Describe(sqlite3* db, int rc)
{
    QString text = QString::fromUtf8(sqlite3_errstr(rc));
    if (db) {
        // SQLite keeps this message for the connection's most recent call, so Describe has to run
        // before anything else uses the connection.
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        if (!msg.isEmpty() && msg != text)
            text += QStringLiteral(" (") + msg + QLatin1Char(')');
    }
    return text;
}

} // namespace ambrel::tables
