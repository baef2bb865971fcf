// Verification of the audit store: the hash chains, the head file, the records each
// commit names; and the administrator's seal.
#include "suite/ambrel/AuditStore.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/AuditTables.h"
#include "suite/ambrel/Journal.h"

#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <array>
#include <map>

namespace ambrel {

using namespace tables;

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
    m_seal = head.seal;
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

StoreResult AuditStore::CheckCommitCounts(AmbrelVerifyResult& result, const ChainHeads& from)
{
    const auto fromSeq = [&from](const char* table) {
        const auto it = from.find(QLatin1String(table));
        return it != from.end() ? it->second.seq : 0;
    };
    const qint64 fromCommit = fromSeq("commits");
    // Rows per commit as stored, and any row whose commit is not there.
    struct Count {
        const char* table;
        const char* column;
    };
    const Count counts[] = {{"history", "history_count"}, {"events", "event_count"},
                            {"file_tracking", "file_tracking_count"}};
    std::map<qint64, std::array<qint64, 3>> stored;
    for (int k = 0; k < 3; ++k) {
        // The records of the commits after the given head were all written after that
        // head's records: a range of sequence numbers, read without a scan.
        Stmt q(m_db, QStringLiteral("SELECT commit_seq, count(*), min(seq) FROM %1 WHERE seq > ? "
                                    "GROUP BY commit_seq")
                         .arg(QLatin1String(counts[k].table)));
        if (!q.ok())
            return SqlError(QStringLiteral("Reading the audit trail failed"), q.rc());
        sqlite3_bind_int64(q.get(), 1, fromSeq(counts[k].table));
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
    Stmt q(m_db, QStringLiteral("SELECT seq, history_count, event_count, file_tracking_count FROM commits "
                                "WHERE seq > ? ORDER BY seq"));
    if (!q.ok())
        return SqlError(QStringLiteral("Reading the audit trail failed"), q.rc());
    sqlite3_bind_int64(q.get(), 1, fromCommit);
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
            Stmt r(m_db, QStringLiteral("SELECT min(seq) FROM %1 WHERE seq > ? AND commit_seq NOT IN "
                                        "(SELECT seq FROM commits)")
                             .arg(QLatin1String(counts[k].table)));
            if (r.ok())
                sqlite3_bind_int64(r.get(), 1, fromSeq(counts[k].table));
            if (r.ok() && sqlite3_step(r.get()) == SQLITE_ROW && sqlite3_column_type(r.get(), 0) != SQLITE_NULL)
                return broken(QLatin1String(counts[k].table), sqlite3_column_int64(r.get(), 0),
                              QStringLiteral("the record's commit is missing"));
        }
        // Records added later to a commit verified before.
        for (const auto& [commitSeq, have] : stored)
            if (commitSeq >= 1 && commitSeq <= fromCommit)
                return broken(QStringLiteral("commits"), commitSeq,
                              QStringLiteral("records were added to the commit after it was verified"));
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
    // A new seal: what workstations verified of the database before no longer binds them.
    head.seal = QUuid::createUuid().toString(QUuid::WithoutBraces);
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

StoreResult AuditStore::CheckChains(AmbrelVerifyResult& result, const ChainHeads& from)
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
        // From the row verified before on: it must be the very row that was verified.
        const auto start = from.find(QLatin1String(t->name));
        const ChainHead since = start != from.end() ? start->second : ChainHead{0, kGenesisHash};
        if (since.seq > 0 && HashAt(QLatin1String(t->name), since.seq) != since.hash)
            return broken(*t, since.seq, QStringLiteral("the record differs from the one verified before on this "
                                                        "workstation, or it is gone"));
        QString sql = QStringLiteral("SELECT seq, utc_time");
        for (const Column& c : t->columns)
            sql += QStringLiteral(", ") + QLatin1String(c.name);
        sql += QStringLiteral(", prev_hash, hash FROM %1 WHERE seq > ? ORDER BY seq").arg(QLatin1String(t->name));
        Stmt q(m_db, sql);
        if (!q.ok())
            return SqlError(QStringLiteral("Reading the audit trail failed"), q.rc());
        sqlite3_bind_int64(q.get(), 1, since.seq);
        qint64 expected = since.seq + 1;
        QString prev = since.seq > 0 ? since.hash : kGenesisHash;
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

namespace {

// What this workstation's user verified of a database: its identity, the seal of its
// head file, the heads of its chains, and why it was found broken (empty: it was not).
struct Verified {
    QString storeId;
    QString seal;
    ChainHeads heads;
    QString broken;
};

QString VerifiedPath(const QString& databasePath)
{
    QString path = JournalPath(databasePath);
    path.chop(int(QStringLiteral(".jsonl").size()));
    return path + QStringLiteral(".verified");
}

bool ReadVerified(const QString& path, Verified* v)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.read(64 * 1024).split('\n');
    if (lines.size() < 5 || lines[0] != "merovan-audit-verified 1" || !lines[1].startsWith("store ") ||
        !lines[2].startsWith("seal ") || !lines[3].startsWith("heads ") || !lines[4].startsWith("broken "))
        return false;
    v->storeId = QString::fromLatin1(lines[1].mid(6));
    v->seal = QString::fromLatin1(lines[2].mid(5));
    v->heads = HeadsFromText(QString::fromLatin1(lines[3].mid(6)));
    v->broken = QString::fromUtf8(QByteArray::fromPercentEncoding(lines[4].mid(7)));
    return !v->storeId.isEmpty();
}

void WriteVerified(const QString& path, const Verified& v)
{
    const QByteArray text = "merovan-audit-verified 1\nstore " + v.storeId.toLatin1() + "\nseal " + v.seal.toLatin1() +
                            "\nheads " + HeadsToText(v.heads).toLatin1() + "\nbroken " +
                            v.broken.toUtf8().toPercentEncoding() + '\n';
    // Lost, it costs a longer check at the next opening, nothing else.
    if (QDir().mkpath(QFileInfo(path).absolutePath()))
        (void)platform::WriteFileReplacing(path, text, nullptr);
}

} // namespace

// What this user verified before of this very database, as it stands since its last
// seal; nothing when the database is another or was sealed anew since.
static bool VerifiedOfThisDatabase(const QString& databasePath, const QString& storeId, const QString& seal,
                                   Verified* v)
{
    return ReadVerified(VerifiedPath(databasePath), v) && v->storeId == storeId && v->seal == seal;
}

StoreResult AuditStore::CheckAtOpening(AmbrelVerifyResult& result, long long wholeTrailRecords)
{
    // Only what came after the heads this user verified needs verifying now; the whole
    // trail at start-up, while it is small enough to afford.
    Verified v;
    ChainHeads from;
    if (VerifiedOfThisDatabase(m_path, m_storeId, m_seal, &v))
        from = v.heads;
    if (wholeTrailRecords > 0) {
        long long records = 0;
        for (const auto& [table, head] : ReadHeads())
            records += head.seq;
        if (records <= wholeTrailRecords)
            from.clear();
    }
    StoreResult r = CheckChains(result, from);
    if (r.code == 0)
        r = CheckCommitCounts(result, from);
    return r;
}

void AuditStore::RememberVerified()
{
    // An empty trail leaves nothing to remember.
    bool empty = true;
    for (const auto& [table, head] : m_openHeads)
        empty = empty && head.seq == 0;
    if (m_storeId.isEmpty() || empty)
        return;
    Verified old;
    if (VerifiedOfThisDatabase(m_path, m_storeId, m_seal, &old) && old.heads == m_openHeads && old.broken.isEmpty())
        return;
    WriteVerified(VerifiedPath(m_path), Verified{m_storeId, m_seal, m_openHeads, QString()});
}

QString AuditStore::KnownBroken()
{
    Verified v;
    return VerifiedOfThisDatabase(m_path, m_storeId, m_seal, &v) ? v.broken : QString();
}

void AuditStore::RememberBroken(const QString& why)
{
    if (m_storeId.isEmpty())
        return;
    Verified v;
    if (!VerifiedOfThisDatabase(m_path, m_storeId, m_seal, &v))
        v = Verified{m_storeId, m_seal, ChainHeads(), QString()};
    if (v.broken == why)
        return;
    v.broken = why;
    WriteVerified(VerifiedPath(m_path), v);
}

} // namespace ambrel
