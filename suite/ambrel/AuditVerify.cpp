// Verification of the audit store: the hash chains, the head file, the records each
// commit names, what this workstation's user verified before; and the head file the
// administrator writes anew.
#include "suite/ambrel/AuditStore.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/AuditTables.h"
#include "suite/ambrel/VerifiedHead.h"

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
    m_readFailure = SQLITE_OK;
    auto broken = [&](const QString& table, long long seq, const QString& problem) {
        if (m_readFailure != SQLITE_OK)
            return ReadFailed();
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
        return ReadFailed();
    }
    if (head.storeId != m_storeId)
        return broken(QStringLiteral("sessions"), 1, QStringLiteral("the head file belongs to another database"));
    for (const ChainHeads* named : {&head.heads, &head.pending})
        for (const auto& [table, h] : *named)
            if (!current.count(table))
                return broken(QStringLiteral("sessions"), 1,
                              QStringLiteral("the head file names a table the database does not have (%1)").arg(table));
    const auto headOf = [](const ChainHeads& heads, const QString& table) {
        const auto it = heads.find(table);
        return it != heads.end() ? it->second : ChainHead{0, kGenesisHash};
    };
    // A write that ended before its commit left its pending heads beside the committed
    // ones, which the database is at; one that ended after it, before the file named
    // its heads alone, left the database at the pending ones, whose committed heads
    // are then records it holds.
    bool atCommitted = true, atPending = !head.pending.empty();
    for (const auto& [table, cur] : current) {
        atCommitted = atCommitted && cur == headOf(head.heads, table);
        atPending = atPending && cur == headOf(head.pending, table);
    }
    if (atCommitted || atPending) {
        for (const auto& [table, cur] : current) {
            const ChainHead h = headOf(head.heads, table);
            if (!head.pending.empty() && headOf(head.pending, table).seq < h.seq)
                return broken(table, h.seq, QStringLiteral("the head file's pending head lies before its head"));
            if (atPending && h.seq > 0 && HashAt(table, h.seq) != h.hash)
                return broken(table, h.seq, QStringLiteral("the record differs from the head file"));
        }
        return ReadFailed();
    }
    for (const TableDef* t : AllTables()) {
        const QString name = QLatin1String(t->name);
        const ChainHead cur = current.at(name);
        const ChainHead h = headOf(head.heads, name);
        if (cur == h)
            continue;
        if (cur.seq < h.seq)
            return broken(name, cur.seq + 1,
                          QStringLiteral("records are missing at the end (the head file shows %1)").arg(h.seq));
        if (cur.seq == h.seq)
            return broken(name, h.seq, QStringLiteral("the last record differs from the head file"));
        if (h.seq > 0 && HashAt(name, h.seq) != h.hash)
            return broken(name, h.seq, QStringLiteral("the record differs from the head file"));
        return broken(name, h.seq + 1, QStringLiteral("the head file is older than the database; the records from "
                                                      "here on are not confirmed"));
    }
    return ReadFailed();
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
        int rc;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW)
            stored[sqlite3_column_int64(q.get(), 0)][k] = sqlite3_column_int64(q.get(), 1);
        if (rc != SQLITE_DONE)
            return SqlError(QStringLiteral("Reading the audit trail failed"), rc);
    }
    auto broken = [&](const QString& table, qint64 seq, const QString& problem) {
        if (m_readFailure != SQLITE_OK)
            return ReadFailed();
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
    int step;
    while ((step = sqlite3_step(q.get())) == SQLITE_ROW) {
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
    if (step != SQLITE_DONE)
        return SqlError(QStringLiteral("Reading the audit trail failed"), step);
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
    return VerifyAll(result, true);
}

StoreResult AuditStore::VerifyAll(AmbrelVerifyResult& result, bool lock)
{
    result = AmbrelVerifyResult();
    if (!m_db)
        return StoreResult{AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance database is not open.")};
    // One read transaction: a consistent snapshot while writers go on. Its first
    // reading, and the head file's, are made while no write is between its two head
    // files (the lock writers hold), so that the two agree.
    if (lock && !Lock(false))
        return StoreResult{AMBREL_E_CONNECTION_DOWN, QStringLiteral("The compliance database %1 stayed busy.")
                                                         .arg(QDir::toNativeSeparators(m_path))};
    sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    AmbrelVerifyResult headResult;
    const StoreResult head = CheckHead(headResult);
    if (lock)
        Unlock();
    // The chains first, then the head (what is missing at the end), then whether every
    // commit holds the records it names, then the trail it continues.
    StoreResult r = CheckChains(result);
    if (r.code == 0 && head.code != 0) {
        const long long checked = result.nRowsChecked;
        r = head;
        result = headResult;
        result.nRowsChecked = checked;
    }
    if (r.code == 0)
        r = CheckCommitCounts(result);
    if (r.code == 0)
        r = CheckContinuation(result);
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    return r;
}

StoreResult AuditStore::Seal(QString* storeId)
{
    AmbrelVerifyResult result;
    if (!m_db)
        return StoreResult{AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance database is not open.")};
    if (m_storeId.isEmpty())
        return StoreResult{AMBREL_E_REFUSED, QStringLiteral("The file %1 is not a compliance database.").arg(m_path)};
    m_readFailure = SQLITE_OK;
    // As a writer: no write may come between the heads read here and the file written.
    if (!Lock(true))
        return StoreResult{AMBREL_E_CONNECTION_DOWN, QStringLiteral("The compliance database %1 stayed busy.")
                                                         .arg(QDir::toNativeSeparators(m_path))};
    sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    StoreResult r = CheckChains(result);
    if (r.code == 0)
        r = CheckCommitCounts(result);
    // A head file that names records the database does not hold, or others in their
    // place, tells of a loss that no new head file may hide: that trail takes the road
    // back (a trail restarted after the break). A missing head file, or one the
    // database has gone past, is written anew.
    if (r.code == 0) {
        HeadFile old;
        bool missing = false;
        QString unreadable;
        if (ReadHeadFile(HeadFilePath(m_path), &old, &missing, &unreadable) && old.storeId == m_storeId) {
            const ChainHeads now = ReadHeads();
            for (const auto& [table, h] : old.heads) {
                const ChainHead cur = now.count(table) ? now.at(table) : ChainHead{};
                if (cur.seq < h.seq || (h.seq > 0 && HashAt(table, h.seq) != h.hash)) {
                    result.bIntact = false;
                    result.strTable = table;
                    result.nSequence = std::min(cur.seq + 1, h.seq);
                    result.strProblem = QStringLiteral("the head file names records the database does not hold");
                    r = StoreResult{AMBREL_E_CHAIN_BROKEN,
                                    QStringLiteral("The head file of %1 names records it does not hold (table %2, "
                                                   "record %3): its trail is restarted after the break "
                                                   "(mvadmin restart-trail), never given a new head file.")
                                        .arg(QDir::toNativeSeparators(m_path), table)
                                        .arg(h.seq)};
                    break;
                }
            }
        }
    }
    HeadFile head;
    head.storeId = m_storeId;
    head.heads = ReadHeads();
    // A reading that failed says nothing of the trail, and writes no head file.
    if (m_readFailure != SQLITE_OK)
        r = ReadFailed();
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    QString error;
    if (r.code == 0 && !WriteHeadFile(HeadFilePath(m_path), head, &error))
        r = StoreResult{AMBREL_E_DATABASE, error};
    Unlock();
    if (r.code != 0)
        return r;
    *storeId = m_storeId;
    return {};
}

StoreResult AuditStore::CheckChains(AmbrelVerifyResult& result, const ChainHeads& from)
{
    auto broken = [&](const TableDef& t, qint64 seq, const QString& problem) {
        if (m_readFailure != SQLITE_OK)
            return ReadFailed();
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

StoreResult AuditStore::CheckAtOpening(AmbrelVerifyResult& result, long long wholeTrailRecords)
{
    // What this user verified before must still be there, unchanged, however the trail's
    // own chains and head file read; then only what came after it needs verifying now,
    // or the whole trail at start-up while it is small enough to afford.
    m_readFailure = SQLITE_OK;
    const ChainHeads now = ReadHeads();
    ChainHeads from;
    VerifiedHead verified;
    if (ReadVerifiedHead(m_path, &verified)) {
        const TrailExtension e = CheckExtends(verified, m_storeId, now, [this](const QString& table, long long seq) {
            return HashAt(table, seq);
        });
        if (StoreResult failed = ReadFailed(); failed.code != 0)
            return failed;
        // Another trail in its place: the one the administrator restarted after a break,
        // when it continues what this user verified, is his to go on with.
        QString notice;
        if (e.kind == TrailExtension::kReplaced && ContinuesVerified(verified, &notice)) {
            m_notice = notice;
        } else if (!e.Extends()) {
            result.bIntact = false;
            result.strTable = e.table.isEmpty() ? QStringLiteral("sessions") : e.table;
            result.nSequence = e.kind == TrailExtension::kRolledBack ? e.now + 1 : std::max(1LL, e.verified);
            result.strProblem = e.Text();
            return StoreResult{AMBREL_E_CHAIN_BROKEN, e.Text()};
        } else {
            from = verified.heads;
        }
    }
    if (wholeTrailRecords > 0) {
        long long records = 0;
        for (const auto& [table, head] : now)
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
    VerifiedHead old;
    if (ReadVerifiedHead(m_path, &old) && old.trailId == m_storeId && old.heads == m_openHeads && old.broken.isEmpty())
        return;
    // Lost, it costs a longer check at the next opening, nothing else.
    (void)WriteVerifiedHead(m_path, VerifiedHead{m_storeId, m_openHeads, QString()});
}

QString AuditStore::KnownBroken()
{
    VerifiedHead v;
    return ReadVerifiedHead(m_path, &v) && v.trailId == m_storeId ? v.broken : QString();
}

void AuditStore::RememberBroken(const QString& why)
{
    // What was verified stays as it was (and with it the identity of the trail that was
    // verified, should another stand in its place).
    VerifiedHead v;
    if (!ReadVerifiedHead(m_path, &v)) {
        if (m_storeId.isEmpty())
            return;
        v = VerifiedHead{m_storeId, ChainHeads(), QString()};
    }
    if (v.broken == why)
        return;
    v.broken = why;
    (void)WriteVerifiedHead(m_path, v);
}

} // namespace ambrel
