// The compliance server's store: opening, what this account verified before, the commit's
// retries and the data sets.
#include "suite/ambrel/ServerStore.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/ServerSchema.h"
#include "suite/ambrel/VerifiedHead.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <thread>

namespace ambrel {
namespace {

using pg::P;

qint64 SizeOf(const auto* list)
{
    return list ? static_cast<qint64>(list->size()) : 0;
}

// The batch id a commit is known by: a journal batch's own ("journal <id>"), else the one
// the session gave it, else a new one.
QString BatchIdOf(const CommitBatch& b)
{
    if (b.once && b.kind.startsWith(QLatin1String("journal ")))
        return b.kind.mid(8);
    if (!b.batchId.isEmpty())
        return b.batchId;
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

StoreResult ServerStore::Failed(const QString& what, const pg::Result& r)
{
    const long code = pg::CodeFor(r, m_conn);
    const QString why = m_conn.IsBroken() ? m_conn.ErrorText() : r.Message();
    return StoreResult{code, QStringLiteral("%1 on the compliance server (%2): %3").arg(what, m_conn.Where(), why)};
}

StoreResult ServerStore::Open(const QString& conninfo, int busyTimeoutMs, int writeAttempts, const QString& expectedId,
                              long long wholeTrailRecords)
{
    m_conninfo = conninfo;
    m_expectedId = expectedId;
    m_lockTimeoutMs = std::max(1000, std::max(1, busyTimeoutMs) * std::max(1, writeAttempts));
    m_refusal.clear();
    m_down.clear();
    m_checked = false;
    pg::Params params;
    QString error;
    if (!pg::CheckConninfo(conninfo, pg::Who::Analyst, &params, &error)) {
        m_refusal = error;
        return StoreResult{AMBREL_E_REFUSED, m_refusal};
    }
    StoreResult r = Connect();
    if (r.code == AMBREL_E_REFUSED)
        return r;
    if (r.code != 0 || !m_down.isEmpty())
        return {};   // down: tried again at the next write (or, with another identity, never)
    // The trail must check out before anything is added to it.
    AmbrelVerifyResult v;
    long long rows = 0;
    {
        pg::Result count = m_conn.Exec(QStringLiteral(
            "SELECT (SELECT count(*) FROM merovan.history) + (SELECT count(*) FROM merovan.events) + "
            "(SELECT count(*) FROM merovan.commits)"));
        rows = count.Ok() && count.Rows() == 1 ? count.Int(0, 0) : 0;
    }
    const StoreResult check =
        wholeTrailRecords > 0 && rows <= wholeTrailRecords ? Verify(v) : CheckEnds(v);
    if (check.code == AMBREL_E_CHAIN_BROKEN)
        m_down = QStringLiteral("The audit trail on the compliance server (%1) is broken (table %2, record %3: %4). "
                                "An administrator must check it; nothing is written to it until then.")
                     .arg(m_conn.Where(), v.strTable)
                     .arg(v.nSequence)
                     .arg(v.strProblem);
    // A trail this account cannot check is not written to either (a server that went
    // away meanwhile is tried again at the next write).
    else if (check.code != 0 && check.code != AMBREL_E_CONNECTION_DOWN)
        m_down = QStringLiteral("The audit trail on the compliance server (%1) cannot be checked (%2). An "
                                "administrator must check it; nothing is written to it until then.")
                     .arg(m_conn.Where(), check.text);
    // What this account verified before must still be there: a trail that no longer
    // extends it was rolled back or put back from an older copy, whatever its own links say.
    if (check.code == 0)
        if (const QString problem = RememberedProblem(); !problem.isEmpty())
            m_down = RestoredText(m_conn.Where(), problem);
    m_openHeads = ReadHeads();
    if (check.code == 0 && m_down.isEmpty())
        RememberHeads();
    return {};
}

StoreResult ServerStore::Connect()
{
    if (m_checked && m_conn.IsOpen())
        return {};
    QString error;
    if (!m_conn.Open(m_conninfo, pg::Who::Analyst, &error))
        return StoreResult{AMBREL_E_CONNECTION_DOWN, error};
    // A write waits this long for the server's lock, then counts as not done.
    pg::Result r = m_conn.Exec(QStringLiteral("SELECT set_config('lock_timeout', $1, false)"),
                               {P(QString::number(m_lockTimeoutMs) + QStringLiteral("ms"))});
    if (!r.Ok())
        return Failed(QStringLiteral("Setting up the connection failed"), r);
    if (m_checked)
        return {};
    r = m_conn.Exec(QStringLiteral("SELECT key, value FROM merovan.meta"));
    if (!r.Ok()) {
        const QString state = r.State();
        if (state == QLatin1String("42P01") || state == QLatin1String("3F000")) {
            m_refusal = server::NotAComplianceDatabaseText(m_conn.Where(), r.Message());
            return StoreResult{AMBREL_E_REFUSED, m_refusal};
        }
        if (state == QLatin1String("42501")) {
            m_refusal = QStringLiteral("The compliance server (%1) does not let this account write to the audit trail "
                                       "(an administrator adds it: mvadmin server add-user).")
                            .arg(m_conn.Where());
            return StoreResult{AMBREL_E_REFUSED, m_refusal};
        }
        return Failed(QStringLiteral("Reading the database's identity failed"), r);
    }
    QString format, schema, id;
    for (int i = 0; i < r.Rows(); ++i) {
        const QString key = r.Text(i, 0);
        if (key == QLatin1String("format"))
            format = r.Text(i, 1);
        else if (key == QLatin1String("schema"))
            schema = r.Text(i, 1);
        else if (key == QLatin1String("store_id"))
            id = r.Text(i, 1);
    }
    if (format != QLatin1String(server::kFormat) || id.isEmpty()) {
        m_refusal = server::NotAComplianceDatabaseText(m_conn.Where(), QString());
        return StoreResult{AMBREL_E_REFUSED, m_refusal};
    }
    if (schema.toInt() != server::kSchemaVersion) {
        m_refusal = server::FormatRefusal(m_conn.Where(), schema);
        return StoreResult{AMBREL_E_REFUSED, m_refusal};
    }
    m_storeId = id;
    // The administrator's last record of a restore: what was verified before it no longer binds.
    r = m_conn.Exec(QStringLiteral("SELECT seal FROM merovan.restores ORDER BY seq DESC LIMIT 1"));
    if (!r.Ok())
        return Failed(QStringLiteral("Reading the database's restores failed"), r);
    m_seal = r.Rows() == 1 ? r.Text(0, 0) : QString();
    if (!m_expectedId.isEmpty() && id != m_expectedId)
        m_down = QStringLiteral("The compliance database %1 is not the one the system profile records (%2); "
                                "an administrator must restore the right database.")
                     .arg(m_conn.Where(), m_expectedId);
    m_checked = true;
    return {};
}

QString ServerStore::ReadHeads()
{
    return HeadsToText(ReadServerHeads(m_conn));
}

QString ServerStore::RememberedProblem()
{
    return RememberedProblemOn(m_conn, m_storeId, m_seal);
}

void ServerStore::RememberHeads()
{
    RememberServerHeads(m_conn, m_storeId, m_seal);
}

ChainHeads ReadServerHeads(pg::Connection& c)
{
    // One statement for every chain's last row (a chain without rows has none).
    QStringList parts;
    ChainHeads heads;
    for (const server::Table* t : server::ChainedTables()) {
        parts << QStringLiteral("(SELECT '%1', seq, hash FROM merovan.%1 ORDER BY seq DESC LIMIT 1)")
                     .arg(QLatin1String(t->name));
        heads[QLatin1String(t->name)] = ChainHead{0, server::kGenesisHash};
    }
    pg::Result r = c.Exec(parts.join(QStringLiteral(" UNION ALL ")));
    for (int i = 0; r.Ok() && i < r.Rows(); ++i)
        heads[r.Text(i, 0)] = ChainHead{r.Int(i, 1), r.Text(i, 2)};
    return heads;
}

QString ServerTrailName(const QString& storeId, const QString& seal)
{
    // Its identity, wherever the server is reached: a copy restored into another database
    // is still the same trail. After a restore the administrator recorded, what was
    // verified before it binds no more.
    return QStringLiteral("server:store ") + storeId + (seal.isEmpty() ? QString() : QStringLiteral(" restore ") + seal);
}

QString RememberedProblemOn(pg::Connection& c, const QString& storeId, const QString& seal, QString* pTable,
                            long long* pSeq)
{
    VerifiedHead v;
    if (storeId.isEmpty() || !ReadVerifiedHead(ServerTrailName(storeId, seal), &v))
        return {};
    const TrailExtension e = CheckExtends(v, storeId, ReadServerHeads(c), [&c](const QString& table, long long seq) {
        // Only the trail's own tables are asked for, whatever the file says.
        for (const server::Table* t : server::ChainedTables())
            if (table == QLatin1String(t->name)) {
                pg::Result r = c.Exec(QStringLiteral("SELECT hash FROM merovan.%1 WHERE seq = $1").arg(table),
                                      {pg::P(qint64(seq))});
                return r.Ok() && r.Rows() == 1 ? r.Text(0, 0) : QString();
            }
        return QString();
    });
    if (e.Extends())
        return {};
    if (pTable)
        *pTable = e.table;
    if (pSeq)
        *pSeq = e.verified;
    return e.Text();
}

void RememberServerHeads(pg::Connection& c, const QString& storeId, const QString& seal)
{
    if (storeId.isEmpty())
        return;
    // Lost, it only means that a later restore of an older copy is found by the others.
    (void)WriteVerifiedHead(ServerTrailName(storeId, seal), VerifiedHead{storeId, ReadServerHeads(c), QString()});
}

QString RestoredText(const QString& where, const QString& problem)
{
    return QStringLiteral("The audit trail on the compliance server (%1) no longer holds what this account verified "
                          "of it before: %2. An older copy of the compliance database may have been put back. An "
                          "administrator must check it (mvadmin verify --server) and, where a copy was put back on "
                          "purpose, record that (mvadmin server record-restore); nothing is written to it until then.")
        .arg(where, problem);
}

StoreResult ServerStore::Stopped() const
{
    if (!m_refusal.isEmpty())
        return StoreResult{AMBREL_E_REFUSED, m_refusal};
    if (!m_down.isEmpty())
        return StoreResult{AMBREL_E_CONNECTION_DOWN, m_down};
    return {};
}

StoreResult ServerStore::Ready()
{
    if (StoreResult r = Stopped(); r.code != 0)
        return r;
    return Connect();
}

bool ServerStore::Written(const QString& batchId, bool* known)
{
    *known = false;
    // The server restarting: a new connection is tried for as long as a write waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_lockTimeoutMs);
    for (int attempt = 0;; ++attempt) {
        QString error;
        if (m_conn.Open(m_conninfo, pg::Who::Analyst, &error)) {
            pg::Result r = m_conn.Exec(QStringLiteral("SELECT merovan.batch_written($1)"), {P(batchId)});
            if (r.Ok() && r.Rows() == 1) {
                *known = true;
                return r.Text(0, 0) == QLatin1String("t");
            }
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50 + attempt * 50, 500)));
    }
}

StoreResult ServerStore::Commit(const std::vector<CommitBatch>& batches)
{
    if (StoreResult r = Stopped(); r.code != 0)
        return r;
    bool any = false;
    for (const CommitBatch& b : batches)
        any = any || SizeOf(b.history) + SizeOf(b.events) + SizeOf(b.fileTracking) > 0;
    if (!any)
        return {};
    std::vector<QString> ids;
    for (const CommitBatch& b : batches)
        ids.push_back(BatchIdOf(b));
    StoreResult r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        r = Connect();
        if (r.code != 0)
            return r;
        if (r = Stopped(); r.code != 0)
            return r;
        qint64 sessionSeq = 0;
        bool inDoubt = false;
        r = WriteBatches(batches, ids, &sessionSeq, &inDoubt);
        if (r.code == 0) {
            if (sessionSeq != 0)
                for (const CommitBatch& b : batches)
                    *b.sessionSeq = sessionSeq;
            RememberHeads();
            return r;
        }
        if (inDoubt) {
            // The last batch written is in the trail when its commit got through.
            QString last;
            for (size_t k = 0; k < batches.size(); ++k)
                if (SizeOf(batches[k].history) + SizeOf(batches[k].events) + SizeOf(batches[k].fileTracking) > 0)
                    last = ids[k];
            bool known = false;
            if (Written(last, &known)) {
                if (sessionSeq != 0)
                    for (const CommitBatch& b : batches)
                        *b.sessionSeq = sessionSeq;
                RememberHeads();
                return {};
            }
            if (!known)
                return r;   // the server stays away: the caller keeps the records
            // Not in the trail: written again on the new connection, once.
            continue;
        }
        // A connection lost before the commit: nothing was written; once more on a new one.
        if (r.code != AMBREL_E_CONNECTION_DOWN || !m_conn.IsBroken())
            return r;
    }
    return r;
}

StoreResult ServerStore::DataSets(QStringList& names)
{
    names.clear();
    if (StoreResult r = Connect(); r.code != 0)
        return r;
    pg::Result r = m_conn.Exec(QStringLiteral("SELECT name FROM merovan.data_sets ORDER BY lower(name), seq"));
    if (!r.Ok())
        return Failed(QStringLiteral("Reading the data sets failed"), r);
    for (int i = 0; i < r.Rows(); ++i)
        names << r.Text(i, 0);
    return {};
}

} // namespace ambrel
