// Commits of audit records: the rows of one or more batches appended to the hash
// chains in one write transaction, each batch a commit row of its own.
#include "suite/ambrel/AuditStore.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditTables.h"

namespace ambrel {

using namespace tables;

namespace {

// A list pointer may be null: a batch leaves out the kinds it does not carry, and these count as 0
// records.
qint64 SizeOf(const auto* list)
{
    return list ? static_cast<qint64>(list->size()) : 0;
}

} // namespace

// The copied batch still points to the caller's session number, so the number a first commit
// assigns reaches the caller this way too.
StoreResult AuditStore::Commit(const CommitBatch& batch)
{
    return Commit(std::vector<CommitBatch>{batch});
}

// False has two meanings: no such commit, or a reading that failed. Only *rc tells them apart, so
// a caller looks at it before the answer.
bool AuditStore::HasCommitOfKind(const QString& kind, int* rc)
{
    Stmt q(m_db, QStringLiteral("SELECT 1 FROM commits WHERE kind = ? LIMIT 1"));
    if (!q.ok()) {
        *rc = q.rc();
        return false;
    }
    BindText(q.get(), 1, kind);
    // A row found and no row found are both a reading that worked; other step results are passed
    // on as the failure.
    const int step = sqlite3_step(q.get());
    *rc = step == SQLITE_ROW || step == SQLITE_DONE ? SQLITE_OK : step;
    return step == SQLITE_ROW;
}

// All batches go in or none does: the first row that fails rolls back everything, session row
// included, and the callers' session numbers stay as they were.
StoreResult AuditStore::Commit(const std::vector<CommitBatch>& batches)
{
    if (!m_db)
        return StoreResult{AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance database is not open.")};
    bool any = false;
    for (const CommitBatch& b : batches)
        any = any || SizeOf(b.history) + SizeOf(b.events) + SizeOf(b.fileTracking) > 0;
    if (!any)
        return {}; // nothing waits: nothing to write

    // From here the lock file is held and a transaction is open. Every way out has to pass through
    // Rollback or EndWrite, or other writers would stay locked out.
    StoreResult r = BeginWrite();
    if (r.code != 0)
        return r;
    // The error is put into words before the rollback, while the connection still stands as the
    // failed statement left it.
    auto fail = [this](const QString& what, int rc) {
        StoreResult e = SqlError(what, rc);
        Rollback();
        return e;
    };

    Appender app(m_db, NowUtc());
    const double commitOle = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    // A history record without a time gets the commit's: 0.0 becomes commitOle, 45000.5 stays
    // 45000.5. The time is taken once, so all such records of one call carry the same one.
    auto when = [commitOle](double t) { return t != 0.0 ? t : commitOle; };
    // The session row is written with the first commit that gets through.
    qint64 sessionSeq = 0;
    int rc = SQLITE_OK;
    for (const CommitBatch& b : batches) {
        const qint64 nHistory = SizeOf(b.history);
        const qint64 nEvents = SizeOf(b.events);
        const qint64 nFiles = SizeOf(b.fileTracking);
        if (nHistory + nEvents + nFiles == 0)
            continue;
        // A journal batch that an earlier commit wrote (its process ended before it could
        // empty the journal) is not written twice.
        if (b.once) {
            // Looked up inside the write transaction, so no other session can write the same batch
            // between this check and the append. The kind alone identifies the batch, so a batch
            // marked once needs a kind of its own.
            const bool there = HasCommitOfKind(b.kind, &rc);
            if (rc != SQLITE_OK)
                return fail(QStringLiteral("Reading the commits failed"), rc);
            if (there)
                continue;
        }
        // The first batch that is really written decides the session for the whole call. If it
        // brings 0, a session row is appended, say number 12, and the batches after it are written
        // under 12 as well, without a second session row.
        if (sessionSeq == 0) {
            sessionSeq = *b.sessionSeq;
            if (sessionSeq == 0) {
                rc = app.Append(Sessions(), SessionRow(*b.session), &sessionSeq);
                if (rc == SQLITE_OK)
                    rc = AppendNotice(app, sessionSeq, *b.session);
                if (rc != SQLITE_OK)
                    return fail(QStringLiteral("Registering the session failed"), rc);
            }
        }
        qint64 commitSeq = 0;
        // The commit row comes before its records because each of them stores commitSeq. It also
        // states how many of each kind follow, for example 3, 0 and 1.
        rc = app.Append(Commits(),
                        {I(sessionSeq), T(b.kind), T(b.fileName), T(b.folder), I(nHistory), I(nEvents), I(nFiles),
                         T(b.session->priorHead)},
                        &commitSeq);
        if (rc != SQLITE_OK)
            return fail(QStringLiteral("Writing the commit failed"), rc);
        if (b.history) {
            for (const DBHistoryRecord& h : *b.history) {
                // Values are given by position, without column names: their order here must stay
                // in step with the table's definition.
                rc = app.Append(History(),
                                {I(sessionSeq), I(commitSeq), R(when(h.m_dtTimeStamp)), T(h.m_strComputerName),
                                 T(h.m_strUserName), T(h.m_strFullName), T(h.m_strApplication), T(h.m_strDataSetName),
                                 T(h.m_strFirstRow), T(h.m_strLastRow), T(h.m_strAction), T(h.m_strItem),
                                 T(h.m_strOldValue), T(h.m_strNewValue), T(h.m_strFileName), T(h.m_strComponentName),
                                 T(h.m_strExtra1), T(h.m_strExtra2), T(h.m_strExtra3)});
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
                rc = app.Append(FileTracking(), {I(sessionSeq), I(commitSeq), R(f.m_dtTimeStamp),
                                                 T(f.m_strComputerName), T(f.m_strUserName), T(f.m_strFullName),
                                                 T(f.m_strApplication), T(f.m_strDataSetName),
                                                 I(f.m_nTrackingAction), T(f.m_strFileName), T(f.m_strFolder)});
                if (rc != SQLITE_OK)
                    return fail(QStringLiteral("Writing a file-tracking record failed"), rc);
            }
        }
    }
    // Still 0 means that no batch got as far as needing a session. The rollback frees the lock and
    // leaves the head file alone; the caller gets success, since its records are already stored.
    if (sessionSeq == 0) {
        Rollback();   // every batch was in the trail already
        return {};
    }
    // EndWrite rolls back by itself when it fails, so its result is only passed on.
    r = EndWrite();
    if (r.code == 0) {
        // Handed out only after the commit: a number from a rolled-back write would make the next
        // commit skip the session row and refer to one that does not exist. Batches that were
        // skipped get the number too.
        for (const CommitBatch& b : batches)
            *b.sessionSeq = sessionSeq;
        // The notice may be forgotten only now; had the commit failed, it would have to go in with
        // the next attempt.
        NoticeWritten();
    }
    return r;
}

} // namespace ambrel
