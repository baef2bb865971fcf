// The compliance server's store: opening, sessions, commits and data sets.
#include "suite/ambrel/ServerStore.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/ServerSchema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

#include <chrono>
#include <thread>

namespace ambrel {
namespace {

using pg::P;
using pg::Param;

// Text as the server stores it: UTF-8, which holds no NUL (a NUL becomes U+FFFD).
Param Text(const QString& s)
{
    if (!s.contains(QChar(0)))
        return P(s);
    QString copy = s;
    copy.replace(QChar(0), QChar(0xFFFD));
    return P(copy);
}

// Rows of one table in statements of at most this many rows.
constexpr int kRowsPerStatement = 400;

// An INSERT of n rows of the given columns: "($1, $2), ($3, $4)".
QString InsertSql(const char* table, const QStringList& columns, int rows)
{
    QString sql = QStringLiteral("INSERT INTO merovan.%1 (%2) VALUES ").arg(QLatin1String(table), columns.join(QStringLiteral(", ")));
    int n = 0;
    for (int r = 0; r < rows; ++r) {
        sql += r ? QStringLiteral(", (") : QStringLiteral("(");
        for (int c = 0; c < columns.size(); ++c)
            sql += (c ? QStringLiteral(", $") : QStringLiteral("$")) + QString::number(++n);
        sql += QLatin1Char(')');
    }
    return sql;
}

const QStringList kHistoryColumns = {
    QStringLiteral("session_seq"), QStringLiteral("record_time"), QStringLiteral("computer"),
    QStringLiteral("user_name"), QStringLiteral("full_name"), QStringLiteral("application"),
    QStringLiteral("data_set"), QStringLiteral("first_row"), QStringLiteral("last_row"), QStringLiteral("action"),
    QStringLiteral("item"), QStringLiteral("old_value"), QStringLiteral("new_value"), QStringLiteral("file_name"),
    QStringLiteral("component"), QStringLiteral("extra1"), QStringLiteral("extra2"), QStringLiteral("extra3")};
const QStringList kEventColumns = {
    QStringLiteral("session_seq"), QStringLiteral("event_type"), QStringLiteral("record_time"),
    QStringLiteral("computer"), QStringLiteral("user_name"), QStringLiteral("full_name"),
    QStringLiteral("application"), QStringLiteral("data_set"), QStringLiteral("extra1"), QStringLiteral("event"),
    QStringLiteral("extra2"), QStringLiteral("detail")};
const QStringList kFileColumns = {
    QStringLiteral("session_seq"), QStringLiteral("record_time"), QStringLiteral("computer"),
    QStringLiteral("user_name"), QStringLiteral("full_name"), QStringLiteral("application"),
    QStringLiteral("data_set"), QStringLiteral("tracking_action"), QStringLiteral("file_name"),
    QStringLiteral("folder")};

void AddHistory(std::vector<Param>& p, qint64 session, double when, const DBHistoryRecord& h)
{
    p.insert(p.end(), {P(session), pg::PReal(when), Text(h.m_strComputerName), Text(h.m_strUserName),
                       Text(h.m_strFullName), Text(h.m_strApplication), Text(h.m_strDataSetName),
                       Text(h.m_strFirstRow), Text(h.m_strLastRow), Text(h.m_strAction), Text(h.m_strItem),
                       Text(h.m_strOldValue), Text(h.m_strNewValue), Text(h.m_strFileName),
                       Text(h.m_strComponentName), Text(h.m_strExtra1), Text(h.m_strExtra2), Text(h.m_strExtra3)});
}

void AddEvent(std::vector<Param>& p, qint64 session, const DBEventRecord& e)
{
    p.insert(p.end(), {P(session), P(qint64(e.m_nEventType)), pg::PReal(e.m_dtTimeStamp), Text(e.m_strComputerName),
                       Text(e.m_strUserName), Text(e.m_strFullName), Text(e.m_strApplication),
                       Text(e.m_strDataSetName), Text(e.m_strExtra1), Text(e.m_strEvent), Text(e.m_strExtra2),
                       Text(e.m_strDetail)});
}

void AddFile(std::vector<Param>& p, qint64 session, const DBFileTrackingRecord& f)
{
    p.insert(p.end(), {P(session), pg::PReal(f.m_dtTimeStamp), Text(f.m_strComputerName), Text(f.m_strUserName),
                       Text(f.m_strFullName), Text(f.m_strApplication), Text(f.m_strDataSetName),
                       P(qint64(f.m_nTrackingAction)), Text(f.m_strFileName), Text(f.m_strFolder)});
}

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
    m_openHeads = ReadHeads();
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
    if (!m_expectedId.isEmpty() && id != m_expectedId)
        m_down = QStringLiteral("The compliance database %1 is not the one the system profile records (%2); "
                                "an administrator must restore the right database.")
                     .arg(m_conn.Where(), m_expectedId);
    m_checked = true;
    return {};
}

QString ServerStore::ReadHeads()
{
    ChainHeads heads;
    for (const server::Table* t : server::ChainedTables()) {
        pg::Result r = m_conn.Exec(
            QStringLiteral("SELECT seq, hash FROM merovan.%1 ORDER BY seq DESC LIMIT 1").arg(QLatin1String(t->name)));
        ChainHead h{0, server::kGenesisHash};
        if (r.Ok() && r.Rows() == 1)
            h = ChainHead{r.Int(0, 0), r.Text(0, 1)};
        heads[QLatin1String(t->name)] = h;
    }
    return HeadsToText(heads);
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

StoreResult ServerStore::WriteSession(const SessionInfo& info, long long* seq)
{
    if (StoreResult r = Ready(); r.code != 0)
        return r;
    pg::Result r = m_conn.Exec(
        QStringLiteral("INSERT INTO merovan.sessions (computer, user_name, full_name, application, text1, text2, "
                       "text3, text4, device, process_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) "
                       "RETURNING seq"),
        {Text(info.computer), Text(info.user), Text(info.fullName), Text(info.application), Text(info.texts[0]),
         Text(info.texts[1]), Text(info.texts[2]), Text(info.texts[3]), Text(info.device),
         P(qint64(QCoreApplication::applicationPid()))});
    if (!r.Ok())
        return Failed(QStringLiteral("Registering the session failed"), r);
    *seq = r.Int(0, 0);
    return {};
}

StoreResult ServerStore::WriteBatches(const std::vector<CommitBatch>& batches, const std::vector<QString>& ids,
                                      qint64* sessionSeq, bool* inDoubt)
{
    *inDoubt = false;
    auto fail = [this](const QString& what, const pg::Result& r) {
        StoreResult e = Failed(what, r);
        if (!m_conn.IsBroken())
            (void)m_conn.Exec(QStringLiteral("ROLLBACK"));
        return e;
    };
    pg::Result r = m_conn.Exec(QStringLiteral("BEGIN"));
    if (!r.Ok())
        return fail(QStringLiteral("A write could not start"), r);
    const double commitOle = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    *sessionSeq = 0;
    bool wrote = false;
    for (size_t k = 0; k < batches.size(); ++k) {
        const CommitBatch& b = batches[k];
        if (SizeOf(b.history) + SizeOf(b.events) + SizeOf(b.fileTracking) == 0)
            continue;
        // A journal batch that an earlier commit wrote is not written twice.
        if (b.once) {
            r = m_conn.Exec(QStringLiteral("SELECT merovan.batch_written($1)"), {P(ids[k])});
            if (!r.Ok())
                return fail(QStringLiteral("Reading the commits failed"), r);
            if (r.Text(0, 0) == QLatin1String("t"))
                continue;
        }
        if (*sessionSeq == 0) {
            *sessionSeq = *b.sessionSeq;
            if (*sessionSeq == 0) {
                const SessionInfo& s = *b.session;
                r = m_conn.Exec(QStringLiteral("INSERT INTO merovan.sessions (computer, user_name, full_name, "
                                               "application, text1, text2, text3, text4, device, process_id) VALUES "
                                               "($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING seq"),
                                {Text(s.computer), Text(s.user), Text(s.fullName), Text(s.application),
                                 Text(s.texts[0]), Text(s.texts[1]), Text(s.texts[2]), Text(s.texts[3]),
                                 Text(s.device), P(qint64(QCoreApplication::applicationPid()))});
                if (!r.Ok())
                    return fail(QStringLiteral("Registering the session failed"), r);
                *sessionSeq = r.Int(0, 0);
            }
        }
        // The records first, then their commit: the server counts them into it.
        auto insert = [&](const char* table, const QStringList& columns, qint64 n, const auto& add,
                          const char* what) -> StoreResult {
            for (qint64 from = 0; from < n; from += kRowsPerStatement) {
                const int rows = static_cast<int>(std::min<qint64>(kRowsPerStatement, n - from));
                std::vector<Param> params;
                params.reserve(static_cast<size_t>(rows * columns.size()));
                for (int i = 0; i < rows; ++i)
                    add(params, static_cast<size_t>(from + i));
                pg::Result ins = m_conn.Exec(InsertSql(table, columns, rows), params);
                if (!ins.Ok()) {
                    StoreResult e = fail(QString::fromLatin1(what), ins);
                    // Refused by the append trigger's check of the record itself (not for
                    // want of a right): this batch would be refused at every attempt.
                    if (e.code == AMBREL_E_REFUSED && ins.Context().contains(QLatin1String("merovan.append_")))
                        e.refusedBatch = static_cast<int>(k);
                    return e;
                }
            }
            return {};
        };
        StoreResult e = insert("history", kHistoryColumns, SizeOf(b.history),
                               [&](std::vector<Param>& p, size_t i) {
                                   const DBHistoryRecord& h = (*b.history)[i];
                                   AddHistory(p, *sessionSeq, h.m_dtTimeStamp != 0.0 ? h.m_dtTimeStamp : commitOle, h);
                               },
                               "Writing a history record failed");
        if (e.code == 0)
            e = insert("events", kEventColumns, SizeOf(b.events),
                       [&](std::vector<Param>& p, size_t i) { AddEvent(p, *sessionSeq, (*b.events)[i]); },
                       "Writing an event record failed");
        if (e.code == 0)
            e = insert("file_tracking", kFileColumns, SizeOf(b.fileTracking),
                       [&](std::vector<Param>& p, size_t i) { AddFile(p, *sessionSeq, (*b.fileTracking)[i]); },
                       "Writing a file-tracking record failed");
        if (e.code != 0)
            return e;
        r = m_conn.Exec(QStringLiteral("INSERT INTO merovan.commits (session_seq, kind, file_name, folder, "
                                       "prior_head, batch_id) VALUES ($1, $2, $3, $4, $5, $6)"),
                        {P(*sessionSeq), Text(b.kind), Text(b.fileName), Text(b.folder), Text(b.session->priorHead),
                         P(ids[k])});
        if (!r.Ok())
            return fail(QStringLiteral("Writing the commit failed"), r);
        wrote = true;
    }
    if (!wrote) {
        (void)m_conn.Exec(QStringLiteral("ROLLBACK"));   // every batch was in the trail already
        *sessionSeq = 0;
        return {};
    }
    r = m_conn.Exec(QStringLiteral("COMMIT"));
    if (!r.Ok()) {
        // The server may have committed before the connection went: not known yet.
        *inDoubt = m_conn.IsBroken() || r.State().isEmpty();
        return Failed(QStringLiteral("A commit failed"), r);
    }
    return {};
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

StoreResult ServerStore::CreateDataSet(const QString& name, const QString& description, const QString& user)
{
    if (StoreResult r = Ready(); r.code != 0)
        return r;
    pg::Result r = m_conn.Exec(
        QStringLiteral("INSERT INTO merovan.data_sets (name, description, created_by) VALUES ($1, $2, $3)"),
        {Text(name), Text(description), Text(user)});
    if (!r.Ok() && r.State() == QLatin1String("23505"))
        return StoreResult{AMBREL_E_EXISTS, QStringLiteral("A data set named \"%1\" exists already.").arg(name)};
    if (!r.Ok())
        return Failed(QStringLiteral("Creating the data set failed"), r);
    return {};
}

} // namespace ambrel
