// The commit path of a compliance session: what waits in the journal goes first, in
// the same transaction; what a commit cannot write goes to the journal; a save's
// records are journaled before the saved file replaces the old one.
#include "suite/ambrel/AmbrelSession.h"

#include <QDateTime>

#include "platform/KillPoints.h"

using ambrel::CommitBatch;
using ambrel::JournalBatch;

namespace {

// A history record's time is the commit's when the program gave none; a record that
// waits in the journal keeps the time it was handed over instead.
std::vector<DBHistoryRecord> TimedHistory(const std::vector<DBHistoryRecord>& records, size_t count)
{
    const double now = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    std::vector<DBHistoryRecord> out(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count));
    for (DBHistoryRecord& r : out)
        if (r.m_dtTimeStamp == 0.0)
            r.m_dtTimeStamp = now;
    return out;
}

template <class T>
void EraseFirst(std::vector<T>& records, size_t count)
{
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(std::min(count, records.size())));
}

} // namespace

JournalBatch CAmbrel::Impl::PendingBatch(bool withHistory, bool withEvents, bool withFiles,
                                        const QString& batchId) const
{
    JournalBatch batch;
    batch.id = batchId;
    if (withHistory)
        batch.history = TimedHistory(history, history.size());
    if (withEvents)
        batch.events = events;
    if (withFiles)
        batch.fileTracking = fileTracking;
    return batch;
}

bool CAmbrel::Impl::KeepInJournal(bool withHistory, bool withEvents, bool withFiles, ambrel::JournalHold* held,
                                   const QString& batchId)
{
    if (journalName().isEmpty())
        return false;
    const JournalBatch batch = PendingBatch(withHistory, withEvents, withFiles, batchId);
    if (batch.IsEmpty())
        return true;
    QString error;
    if (!(held ? held->Append(batch, &error) : ambrel::AppendToJournal(journalName(), batch, &error)))
        return false;
    Drop(withHistory, withEvents, withFiles);
    return true;
}

void CAmbrel::Impl::Drop(bool withHistory, bool withEvents, bool withFiles)
{
    if (withHistory)
        history.clear();
    if (withEvents)
        events.clear();
    if (withFiles)
        fileTracking.clear();
}

long CAmbrel::Impl::Commit(bool withHistory, bool withEvents, bool withFiles, const QString& file,
                           const QString& folder)
{
    if (!initialised)
        return Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (config.bNotInUse)
        return Succeed();
    if (!registered)
        return Fail(AMBREL_E_NOT_REGISTERED, QStringLiteral("The compliance session has not been registered."));
    if (!Down().isEmpty()) {
        (void)KeepInJournal(withHistory, withEvents, withFiles);
        return Fail(AMBREL_E_CONNECTION_DOWN, Down());
    }

    CommitBatch base;
    base.session = &session;
    base.sessionSeq = &sessionSeq;
    // Records journaled while the database could not take them go first, each batch a
    // commit of its own that names it.
    ambrel::JournalHold journal(journalName());
    std::vector<CommitBatch> batches;
    for (const JournalBatch& j : journal.Batches()) {
        CommitBatch b = base;
        b.kind = j.id.isEmpty() ? QStringLiteral("journal") : QStringLiteral("journal ") + j.id;
        b.once = !j.id.isEmpty();
        if (!j.fileTracking.empty()) {
            b.fileName = j.fileTracking.front().m_strFileName;
            b.folder = j.fileTracking.front().m_strFolder;
        }
        b.history = &j.history;
        b.events = &j.events;
        b.fileTracking = &j.fileTracking;
        batches.push_back(b);
    }
    CommitBatch live = base;
    live.batchId = ambrel::NewJournalBatchId();
    live.fileName = file;
    live.folder = folder;
    live.kind = withHistory && withEvents ? QStringLiteral("all")
                : withHistory            ? QStringLiteral("history")
                                         : QStringLiteral("events");
    if (withHistory)
        live.history = &history;
    if (withEvents)
        live.events = &events;
    if (withFiles)
        live.fileTracking = &fileTracking;
    batches.push_back(live);
    const ambrel::StoreResult r = store->Commit(batches);
    if (r.code == AMBREL_E_REFUSED && r.refusedBatch >= 0 && !journalName().isEmpty())
        return SetAsideRefused(withHistory, withEvents, withFiles, journal, r, live.batchId);
    if (r.code != 0) {
        // Never dropped: what could not be written waits in the journal.
        (void)KeepInJournal(withHistory, withEvents, withFiles, &journal, live.batchId);
        return Fail(r.code, r.text);
    }
    platform::PassKillPoint("commit: committed");
    journal.Clear();
    ambrel::ConnectionBack();
    Drop(withHistory, withEvents, withFiles);
    return Succeed();
}

long CAmbrel::Impl::SetAsideRefused(bool withHistory, bool withEvents, bool withFiles, ambrel::JournalHold& journal,
                                    const ambrel::StoreResult& refusal, const QString& liveId)
{
    // Refused for its own records, a batch would be refused at every later commit, and
    // stop every one of them: it is set aside (kept, never dropped), and what else waits
    // goes to the journal for the next commit. The commit answers the refusal.
    const size_t k = static_cast<size_t>(refusal.refusedBatch);
    QString error;
    bool setAside = false;
    if (k < journal.Batches().size()) {
        (void)KeepInJournal(withHistory, withEvents, withFiles, &journal, liveId);
        setAside = journal.SetAside(k, refusal.text, &error);
    } else {
        setAside = ambrel::SetAsideRefused(journalName(), PendingBatch(withHistory, withEvents, withFiles, liveId),
                                           refusal.text, &error);
        if (setAside)
            Drop(withHistory, withEvents, withFiles);
        else
            (void)KeepInJournal(withHistory, withEvents, withFiles, &journal, liveId);
    }
    const QString file = ambrel::RefusedBatchesPath(journalName());
    return Fail(refusal.code,
                setAside ? QStringLiteral("%1 The refused records were set aside in %2; later commits go on without them.")
                               .arg(refusal.text, file)
                         : QStringLiteral("%1 The refused records could not be set aside (%2); they wait in the journal.")
                               .arg(refusal.text, error));
}

long CAmbrel::CommitEventRecords()
{
    std::lock_guard lock(d->mutex);
    return d->Commit(false, true, false, QString(), QString());
}

long CAmbrel::CommitHistoryRecords(const QString& strFileName, const QString& strFolder)
{
    std::lock_guard lock(d->mutex);
    return d->Commit(true, false, false, strFileName, strFolder);
}

long CAmbrel::CommitAllRecords(const QString& strFileName, const QString& strFolder)
{
    std::lock_guard lock(d->mutex);
    return d->Commit(true, true, true, strFileName, strFolder);
}

// ---------------------------------------------------------------------------
// Saves

long CAmbrel::BeginSave(const QString& strPath, const QByteArray& sha256, const DBEventRecord& saveEvent,
                        const DBFileTrackingRecord* pFileTracking)
{
    std::lock_guard lock(d->mutex);
    if (!d->initialised)
        return d->Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (d->config.bNotInUse)
        return d->Fail(AMBREL_E_NOT_IN_USE, QStringLiteral("No compliance database is in use."));
    if (d->save)
        return d->Fail(AMBREL_E_INVALID_ARGUMENT, QStringLiteral("A save is in progress already."));
    JournalBatch batch;
    batch.history = TimedHistory(d->history, d->history.size());
    batch.events = d->events;
    batch.events.push_back(saveEvent);
    batch.fileTracking = d->fileTracking;
    if (pFileTracking)
        batch.fileTracking.push_back(*pFileTracking);
    auto save = std::make_unique<ambrel::JournalSave>();
    QString error;
    if (!save->Begin(d->journalName(), batch, strPath, sha256, &error))
        return d->Fail(AMBREL_E_JOURNAL, error);
    d->save = std::move(save);
    d->savedHistory = d->history.size();
    d->savedEvents = d->events.size();
    d->savedFiles = d->fileTracking.size();
    return d->Succeed();
}

long CAmbrel::EndSave(bool bWritten)
{
    std::lock_guard lock(d->mutex);
    if (!d->save)
        return d->Fail(AMBREL_E_INVALID_ARGUMENT, QStringLiteral("No save is in progress."));
    QString error;
    const bool ok = d->save->End(bWritten, &error);
    d->save.reset();
    // Written: the records the save took wait in the journal now, no longer here.
    if (bWritten) {
        EraseFirst(d->history, d->savedHistory);
        EraseFirst(d->events, d->savedEvents);
        EraseFirst(d->fileTracking, d->savedFiles);
    }
    return ok ? d->Succeed() : d->Fail(AMBREL_E_JOURNAL, error);
}

// ---------------------------------------------------------------------------
// Events committed at once

long AmbrelCommitEventsAtOnce(const AmbrelConfig& config, const QStringList& identity, const CDBEventArray& records,
                              bool* pJournaled)
{
    if (pJournaled)
        *pJournaled = false;
    if (config.bNotInUse)
        return AMBREL_E_NOT_IN_USE;
    if (records.IsEmpty())
        return AMBREL_S_OK;
    auto at = [&identity](int i) { return i < identity.size() ? identity.at(i) : QString(); };
    long rc = AMBREL_S_OK;
    bool journaled = false;
    {
        CAmbrel session;
        rc = session.Init(config);
        if (rc == AMBREL_S_OK) {
            rc = session.RegisterAppSession(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8));
            // A registration that did not get through is written with the commit.
            if (rc == AMBREL_S_OK || rc == AMBREL_E_CONNECTION_DOWN) {
                CDBEventArray batch = records;
                rc = session.LogEventRecords(batch);
                if (rc == AMBREL_S_OK) {
                    rc = session.CommitEventRecords();
                    // A commit that failed put the records into the journal itself.
                    journaled = rc != AMBREL_S_OK && session.GetPendingEventCount() == 0;
                }
            }
        }
    }
    if (rc == AMBREL_S_OK || ambrel::JournalNameOf(config).isEmpty())
        return rc;
    if (!journaled) {
        JournalBatch batch;
        for (const DBEventRecord& r : records)
            if (std::isfinite(r.m_dtTimeStamp))
                batch.events.push_back(r);
        QString error;
        journaled = ambrel::AppendToJournal(ambrel::JournalNameOf(config), batch, &error);
    }
    if (pJournaled)
        *pJournaled = journaled;
    return rc;
}
