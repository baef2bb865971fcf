// The commit path of a compliance session: what the program keeps for the trail and what
// the journal holds of runs that ended go first, in the same transaction; what a commit
// cannot write is kept (in memory and in the journal); a save's records are journaled
// before the saved file replaces the old one.
#include "suite/ambrel/AmbrelSession.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

#include "platform/KillPoints.h"

using ambrel::CommitBatch;
using ambrel::CommitSource;
using ambrel::JournalBatch;
using ambrel::KeptBatch;

namespace {

// A history record's time is the commit's when the program gave none; a record that
// waits in the journal keeps the time it was handed over instead.
std::vector<DBHistoryRecord> TimedHistory(const std::vector<DBHistoryRecord>& records, size_t count)
{
    // The clock is read once, so the untimed records of one batch all get the same time. count
    // must not exceed records.size(), since it is not checked here.
    const double now = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    std::vector<DBHistoryRecord> out(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count));
    for (DBHistoryRecord& r : out)
        if (r.m_dtTimeStamp == 0.0)
            r.m_dtTimeStamp = now;
    return out;
}

// Removes the oldest count records and leaves those added behind them: with 5 records and a count
// of 3, the last 2 stay. The count is capped at the vector's size, so a vector that has become
// shorter is emptied and not overrun.
template <class T>
void EraseFirst(std::vector<T>& records, size_t count)
{
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(std::min(count, records.size())));
}

// "2, 3 and 5"
QString NumberList(const std::vector<int>& numbers)
{
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    // No number gives an empty text and one number stands alone; "and" needs at least two. For 2,
    // 3, 5 the "5" is taken off first, "2, 3" is joined, and the last is put back behind "and".
    if (texts.size() < 2)
        return texts.join(QString());
    const QString last = texts.takeLast();
    return texts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// A journal batch as one commit of the transaction, named after the batch.
CommitBatch JournalCommit(const CommitBatch& base, const JournalBatch& j)
{
    // The result points into j and does not copy its records, so j must stay alive and unmoved
    // until the store has finished the commit.
    CommitBatch b = base;
    b.kind = j.id.isEmpty() ? QStringLiteral("journal") : QStringLiteral("journal ") + j.id;
    // Only a batch with an id is marked once, as the id in its kind is what tells it from other
    // batches. One without an id is plainly "journal".
    b.once = !j.id.isEmpty();
    // A journal batch has no file of its own; the first file tracking record supplies it. Without
    // one, the name and folder of base stand.
    if (!j.fileTracking.empty()) {
        b.fileName = j.fileTracking.front().m_strFileName;
        b.folder = j.fileTracking.front().m_strFolder;
    }
    b.history = &j.history;
    b.events = &j.events;
    b.fileTracking = &j.fileTracking;
    return b;
}

} // namespace

// Copies the chosen records and leaves the session's own lists as they are, so the caller must
// call Drop once the copy is in good hands. Untimed history gets its time here, which is how a
// waiting record keeps the time it was handed over.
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

// Moves the chosen records from the session to the kept batches. The answer is the journal's error
// alone: empty when the batch was journaled, when there was nothing to keep, or when no journal is
// named. In that last case the records stay in the session's lists.
QString CAmbrel::Impl::KeepLive(bool withHistory, bool withEvents, bool withFiles, ambrel::JournalHold* held,
                                const QString& batchId)
{
    if (journalName().isEmpty())
        return QString();
    const JournalBatch batch = PendingBatch(withHistory, withEvents, withFiles, batchId);
    if (batch.IsEmpty())
        return QString();
    QString error;
    if (Kept().Keep(batch, held, &error))
        error.clear();
    // Dropped even when the journal could not be written, because the kept batches hold the
    // records in memory by then. Left in the session as well, they would go into the next commit
    // twice.
    Drop(withHistory, withEvents, withFiles);
    return error;
}

// The code returned is that of the failed commit in both cases; a journal that fails too only
// lengthens the text.
long CAmbrel::Impl::FailKept(long code, const QString& text, const QString& journalError)
{
    if (journalError.isEmpty())
        return Fail(code, text);
    return Fail(code, QStringLiteral("%1\nThe records are kept by the program, but the journal cannot be written (%2): "
                                     "they are lost should the program end before the audit trail takes them.")
                          .arg(text, journalError));
}

// The flags must be the ones the records were written or kept with: a list cleared under a wider
// flag is lost without a trace.
void CAmbrel::Impl::Drop(bool withHistory, bool withEvents, bool withFiles)
{
    if (withHistory)
        history.clear();
    if (withEvents)
        events.clear();
    if (withFiles)
        fileTracking.clear();
}

// Finds two kinds of loss: gaps in the batches of runs that ended, and batches this run put in the
// journal that are no longer there. It only builds the reports, each a batch with exactly one
// event, so that Commit can write them like any other batch. They are built anew at every commit.
std::vector<JournalBatch> CAmbrel::Impl::LossReports(const ambrel::JournalHold& journal,
                                                    const std::vector<KeptBatch>& kept) const
{
    const QString file = QDir::toNativeSeparators(ambrel::JournalPath(journalName()));
    auto report = [&](const QString& what, const QString& outcome) {
        DBEventRecord e;
        e.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
        e.m_strComputerName = session.computer;
        e.m_strUserName = session.user;
        e.m_strFullName = session.fullName;
        e.m_strApplication = session.application;
        e.m_strDataSetName = dataSetName;
        e.m_strEvent = QStringLiteral("Journal records missing");
        e.m_strDetail = QStringLiteral("\"%1\"").arg(file);
        e.m_strExtra1 = what;
        e.m_strExtra2 = outcome;
        JournalBatch b;
        b.id = ambrel::NewJournalBatchId();
        b.events.push_back(e);
        return b;
    };
    std::vector<JournalBatch> out;
    // For missing batches 2 and 3 with a last number of 5, the text reads "batches 2 and 3 of 5 of
    // the program run", followed by the run. A single missing number gives "batch".
    for (const ambrel::JournalGap& gap : journal.Gaps())
        out.push_back(report(QStringLiteral("batch%1 %2 of %3 of the program run %4")
                                 .arg(gap.missing.size() == 1 ? QString() : QStringLiteral("es"),
                                      NumberList(gap.missing))
                                 .arg(gap.last)
                                 .arg(gap.run),
                             QStringLiteral("removed from the journal after the run ended: lost")));
    const QStringList present = journal.OwnIds();
    std::vector<int> missing;
    // A kept batch that never reached the journal cannot be missing from it, hence the test of
    // inJournal. The batches reported here are still in memory and go into the same commit as
    // their report.
    for (const KeptBatch& k : kept)
        if (k.inJournal && !present.contains(k.batch.id))
            missing.push_back(k.batch.number);
    if (!missing.empty())
        out.push_back(report(QStringLiteral("batch%1 %2 of the program run %3")
                                 .arg(missing.size() == 1 ? QString() : QStringLiteral("es"), NumberList(missing),
                                      ambrel::ThisRun()),
                             QStringLiteral("removed from the journal while the program held them: written from "
                                            "its memory")));
    return out;
}

// Takes no lock, so the caller must hold the session's mutex. With all three flags false it still
// writes what waits in the journal and in memory, which is how CheckTrail uses it; the session's
// own records then stay pending.
long CAmbrel::Impl::Commit(bool withHistory, bool withEvents, bool withFiles, const QString& file,
                           const QString& folder)
{
    if (!initialised)
        return Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (config.bNotInUse)
        return Succeed();
    if (!registered) {
        // Zero means no refusal is known, so registration is simply still to come: the records
        // stay in the session and nothing is kept or journaled.
        if (refusedRegistration == 0)
            return Fail(AMBREL_E_NOT_REGISTERED, QStringLiteral("The compliance session has not been registered."));
        // A session the store refused: what it is given is kept, as for a store that is
        // down, for the day the store takes it.
        return FailKept(refusedRegistration, refusedRegistrationText, KeepLive(withHistory, withEvents, withFiles));
    }
    ambrel::KeptRecords& kept = Kept();
    // A connection known to be down is not tried. The records go to the kept batches before the
    // journal is opened for replay, so KeepLive gets no hold here, unlike the calls further down.
    if (!Down().isEmpty()) {
        const QString journalError = KeepLive(withHistory, withEvents, withFiles);
        kept.NoteAttempt(AMBREL_E_CONNECTION_DOWN, Down());
        return FailKept(AMBREL_E_CONNECTION_DOWN, Down(), journalError);
    }

    CommitBatch base;
    base.session = &session;
    base.sessionSeq = &sessionSeq;
    // The journal's batches of runs that ended (each a commit of its own that names it),
    // the report of batches removed from it, what this run keeps in memory, and the
    // commit's own records, in one transaction.
    ambrel::JournalHold journal(journalName(), ambrel::ThisRun());
    // A copy, because the commit batches point into it. It, the losses and the session's lists
    // must not change until the store has answered.
    const std::vector<KeptBatch> keptNow = kept.Batches();
    const std::vector<JournalBatch> losses = LossReports(journal, keptNow);
    // batches and sources grow in step, so an index the store refuses leads back to its origin.
    // With two replayed batches, one loss, one kept and the live one, a refused index of 3 is the
    // first kept batch.
    std::vector<CommitBatch> batches;
    std::vector<CommitSource> sources;
    QStringList written;
    for (size_t i = 0; i < journal.Batches().size(); ++i) {
        // Batches left out here make the two numberings differ, so the source stores the journal's
        // index i. If batch 0 is skipped, the first commit batch has source index 1.
        if (!journal.IsToReplay(i))
            continue;
        batches.push_back(JournalCommit(base, journal.Batches()[i]));
        sources.push_back({CommitSource::Replayed, i});
        written << journal.Batches()[i].id;
    }
    // The ids of the reports are not added to written: a report is made for this commit and has no
    // entry in the journal to clear.
    for (size_t i = 0; i < losses.size(); ++i) {
        batches.push_back(JournalCommit(base, losses[i]));
        sources.push_back({CommitSource::Loss, i});
    }
    // Listed apart from written, since these batches must leave the program's memory as well as
    // the journal.
    QStringList keptIds;
    for (size_t i = 0; i < keptNow.size(); ++i) {
        batches.push_back(JournalCommit(base, keptNow[i].batch));
        sources.push_back({CommitSource::Kept, i});
        keptIds << keptNow[i].batch.id;
    }
    CommitBatch live = base;
    // The id is chosen before the store is asked. If the commit fails, the records are kept or set
    // aside under this same id, so a later attempt names the same batch.
    live.batchId = ambrel::NewJournalBatchId();
    live.fileName = file;
    live.folder = folder;
    // A commit with neither history nor events, as CheckTrail makes, is named "events" too.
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
    sources.push_back({CommitSource::Live, 0});
    const ambrel::StoreResult r = store->Commit(batches);
    // Only a refusal that names its batch can be dealt with batch by batch, and setting aside
    // needs a journal name for its file. Other refusals take the ordinary failure path below.
    if (r.code == AMBREL_E_REFUSED && r.refusedBatch >= 0 && !journalName().isEmpty())
        return SetAsideRefused(sources, withHistory, withEvents, withFiles, journal, r, live.batchId);
    if (r.code != 0) {
        // Never dropped: what could not be written is kept.
        const QString journalError = KeepLive(withHistory, withEvents, withFiles, &journal, live.batchId);
        kept.NoteAttempt(r.code, r.text);
        return FailKept(r.code, r.text, journalError);
    }
    // Must come before Drop, as the live batch points at the lists that Drop clears.
    const bool wroteAny = std::any_of(batches.begin(), batches.end(), [](const CommitBatch& b) {
        return (b.history && !b.history->empty()) || (b.events && !b.events->empty()) ||
               (b.fileTracking && !b.fileTracking->empty());
    });
    if (wroteAny)
        platform::PassKillPoint("commit: committed");
    // Cleared only after the store has committed. If the program ends in between, the batches are
    // still in the journal and come up again under the same ids; the other order could lose them.
    journal.Clear(written + keptIds);
    kept.Written(keptIds);
    kept.NoteAttempt(0, QString());
    ambrel::ConnectionBack();
    Drop(withHistory, withEvents, withFiles);
    // Told only now because the text says the loss is in the trail, which is true only after a
    // commit that succeeded.
    for (const JournalBatch& loss : losses) {
        const DBEventRecord& e = loss.events.front();
        ambrel::NoteJournalLoss(QStringLiteral("Audit records were removed from the journal %1: %2 (%3). The loss is "
                                               "recorded in the audit trail.")
                                    .arg(e.m_strDetail, e.m_strExtra1, e.m_strExtra2));
    }
    return Succeed();
}

long CAmbrel::Impl::SetAsideRefused(const std::vector<CommitSource>& sources, bool withHistory, bool withEvents,
                                    bool withFiles, ambrel::JournalHold& journal,
                                    const ambrel::StoreResult& refusal, const QString& liveId)
{
    // Refused for its own records, a batch would be refused at every later commit, and
    // stop every one of them: it is set aside (kept, never dropped), and what else waits
    // is kept for the next commit. The commit answers the refusal.
    const size_t k = static_cast<size_t>(refusal.refusedBatch);
    // An index beyond the list is taken as the live batch. The caller has already ruled out a
    // negative one.
    const CommitSource source = k < sources.size() ? sources[k] : CommitSource{CommitSource::Live, 0};
    QString error;
    bool setAside = false;
    QString journalError;
    switch (source.kind) {
    case CommitSource::Replayed:
        // The live records were not the ones refused, but they were in the same transaction and so
        // were not written: they are kept for the next commit.
        journalError = KeepLive(withHistory, withEvents, withFiles, &journal, liveId);
        setAside = journal.SetAside(source.index, refusal.text, &error);
        break;
    case CommitSource::Kept: {
        journalError = KeepLive(withHistory, withEvents, withFiles, &journal, liveId);
        // Read again because KeepLive may have added the live batch. The index dates from the list
        // Commit saw, so it holds only while new batches go behind the old ones. b points into
        // this copy and stays valid when Written removes the batch below.
        const std::vector<KeptBatch> keptNow = Kept().Batches();
        if (source.index < keptNow.size()) {
            const JournalBatch& b = keptNow[source.index].batch;
            setAside = ambrel::SetAsideRefused(journalName(), b, refusal.text, &error);
            // The batch leaves the journal and memory only once it is in the file of refused
            // batches. If that write fails, it stays and goes into the next commit again.
            if (setAside) {
                journal.Clear({b.id});
                Kept().Written({b.id});
            }
        }
        break;
    }
    case CommitSource::Loss:
    case CommitSource::Live:
        // The live records are still in the session, so they are copied for setting aside and
        // dropped only if that worked; otherwise KeepLive takes them.
        setAside = ambrel::SetAsideRefused(journalName(), PendingBatch(withHistory, withEvents, withFiles, liveId),
                                           refusal.text, &error);
        if (setAside)
            Drop(withHistory, withEvents, withFiles);
        else
            journalError = KeepLive(withHistory, withEvents, withFiles, &journal, liveId);
        break;
    }
    Kept().NoteAttempt(refusal.code, refusal.text);
    const QString file = ambrel::RefusedBatchesPath(journalName());
    // The refusal's code is returned even when the batch was set aside, so the caller learns that
    // this commit wrote nothing. Both texts go in with one call of arg, so a "%2" inside the
    // store's text is not replaced.
    return FailKept(refusal.code,
                    setAside ? QStringLiteral("%1 The refused records were set aside in %2; later commits go on without them.")
                                   .arg(refusal.text, file)
                             : QStringLiteral("%1 The refused records could not be set aside (%2); they are kept.")
                                   .arg(refusal.text, error),
                    journalError);
}

long CAmbrel::CommitEventRecords()
{
    // History and file tracking records stay pending for a later commit.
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
    // The one commit of the three that also writes file tracking records.
    std::lock_guard lock(d->mutex);
    return d->Commit(true, true, true, strFileName, strFolder);
}

// ---------------------------------------------------------------------------
// The trail's state

AmbrelTrailStatus CAmbrel::GetTrailStatus() const
{
    std::lock_guard lock(d->mutex);
    AmbrelTrailStatus s;
    if (d->config.bNotInUse) {
        s.state = AmbrelTrailState::NotInUse;
        return s;
    }
    if (!d->initialised || !d->store) {
        s.state = AmbrelTrailState::Failing;
        s.cause = d->lastErrorText.isEmpty() ? QStringLiteral("The compliance session has not been initialised.")
                                             : d->lastErrorText;
        return s;
    }
    const ambrel::KeptRecords& kept = d->Kept();
    s.nKeptRecords = kept.RecordCount();
    s.bKeptInJournal = kept.AllInJournal();
    // The order of these tests decides what is reported when several things are wrong. With a
    // connection down and 4 records kept, the state is that of the connection, and the 4 shows
    // only in nKeptRecords.
    if (!d->store->RefusalText().isEmpty()) {
        s.state = AmbrelTrailState::Refused;
        s.cause = d->store->RefusalText();
    } else if (d->refusedRegistration != 0) {
        s.state = AmbrelTrailState::Refused;
        s.cause = d->refusedRegistrationText;
    } else if (!d->Down().isEmpty()) {
        s.state = d->store->IsBroken() ? AmbrelTrailState::Broken : AmbrelTrailState::Unreachable;
        s.cause = d->Down();
    } else if (kept.LastCode() == AMBREL_E_CONNECTION_DOWN) {
        // The connection no longer counts as down, but the last attempt failed for that reason.
        // This state stays until an attempt notes another outcome.
        s.state = AmbrelTrailState::Unreachable;
        s.cause = kept.LastText();
    } else if (kept.LastCode() != 0) {
        s.state = AmbrelTrailState::Failing;
        s.cause = kept.LastText();
    } else if (s.nKeptRecords > 0) {
        s.state = AmbrelTrailState::Failing;
        s.cause = QStringLiteral("%1 audit record(s) of this program wait to be written.").arg(s.nKeptRecords);
    }
    return s;
}

long CAmbrel::CheckTrail()
{
    std::lock_guard lock(d->mutex);
    if (!d->initialised)
        return d->Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (d->config.bNotInUse)
        return d->Succeed();
    if (!d->store->RefusalText().isEmpty())
        return d->Fail(AMBREL_E_REFUSED, d->store->RefusalText());
    ambrel::KeptRecords& kept = d->Kept();
    // Must precede the test of Down(), so that a connection that can be opened again passes the
    // check.
    d->ReopenWhenDown();
    if (!d->Down().isEmpty()) {
        kept.NoteAttempt(AMBREL_E_CONNECTION_DOWN, d->Down());
        return d->Fail(AMBREL_E_CONNECTION_DOWN, d->Down());
    }
    // What waits goes in first; a session that is not registered has no commit of its own.
    if (d->registered) {
        // No flag is set, so the session's pending records are not written; only what waits in the
        // journal and in memory goes in.
        if (const long rc = d->Commit(false, false, false, QString(), QString()); rc != 0)
            return rc;
    } else if (!kept.IsEmpty()) {
        return d->Fail(kept.LastCode() != 0 ? kept.LastCode() : AMBREL_E_NOT_REGISTERED, kept.LastText());
    }
    // Then the store is asked: a server that went away is found out here, before the
    // caller writes anything that depends on its records.
    QStringList names;
    // The names are not used: the query serves to make the store answer. Down() is tested again
    // afterwards, as the query may have found the connection gone and returned another code.
    const ambrel::StoreResult r = d->store->DataSets(names);
    if (r.code == AMBREL_E_CONNECTION_DOWN || r.code == AMBREL_E_REFUSED) {
        kept.NoteAttempt(r.code, r.text);
        return d->FromStore(r);
    }
    if (!d->Down().isEmpty()) {
        kept.NoteAttempt(AMBREL_E_CONNECTION_DOWN, d->Down());
        return d->Fail(AMBREL_E_CONNECTION_DOWN, d->Down());
    }
    // Clears the last failure, which GetTrailStatus would otherwise go on reporting.
    kept.NoteAttempt(0, QString());
    if (kept.IsEmpty())
        ambrel::ConnectionBack();
    return d->Succeed();
}

// ---------------------------------------------------------------------------
// Saves

long CAmbrel::BeginSave(const QString& strPath, const QByteArray& sha256, const DBEventRecord& saveEvent,
                        const DBFileTrackingRecord* pFileTracking)
{
    std::lock_guard lock(d->mutex);
    if (!d->initialised)
        return d->Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    // An error here, where a commit would answer success: without a database there is no journaled
    // save to begin.
    if (d->config.bNotInUse)
        return d->Fail(AMBREL_E_NOT_IN_USE, QStringLiteral("No compliance database is in use."));
    if (d->save)
        return d->Fail(AMBREL_E_INVALID_ARGUMENT, QStringLiteral("A save is in progress already."));
    // The batch is a copy; the session keeps its records until EndSave knows whether the file was
    // written. The save's own event goes into the batch alone.
    JournalBatch batch;
    batch.run = ambrel::ThisRun();
    batch.history = TimedHistory(d->history, d->history.size());
    batch.events = d->events;
    batch.events.push_back(saveEvent);
    batch.fileTracking = d->fileTracking;
    if (pFileTracking)
        batch.fileTracking.push_back(*pFileTracking);
    auto save = std::make_unique<ambrel::JournalSave>();
    QString error;
    // On failure nothing of the session has changed, so the records are still pending and
    // BeginSave can be called again.
    if (!save->Begin(d->journalName(), batch, strPath, sha256, &error))
        return d->Fail(AMBREL_E_JOURNAL, error);
    d->save = std::move(save);
    d->saveBatch = std::move(batch);
    // Counts of the session's lists, not of the batch: with 4 pending events the batch holds 5,
    // the save's own included, and savedEvents is 4.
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
    // Written: the save's records are the program's to write now (kept, and confirmed in
    // the journal); they leave the session.
    const bool ok = bWritten ? d->Kept().KeepConfirmed(std::move(d->saveBatch), *d->save, &error)
                             : d->save->End(false, &error);
    // Reset whatever the outcome, or the next BeginSave would find a save in progress. After a
    // save that was not written, the save's event goes with the batch while the session's records
    // stay pending.
    d->save.reset();
    d->saveBatch = JournalBatch();
    if (bWritten) {
        // Records added since BeginSave sit behind the counted ones and stay: with savedEvents at
        // 4 and 6 events now, the last 2 remain.
        EraseFirst(d->history, d->savedHistory);
        EraseFirst(d->events, d->savedEvents);
        EraseFirst(d->fileTracking, d->savedFiles);
    }
    return ok ? d->Succeed() : d->Fail(AMBREL_E_JOURNAL, error);
}

// ---------------------------------------------------------------------------
// Events committed at once

long AmbrelCommitEventsAtOnce(const AmbrelConfig& config, const QStringList& identity, const CDBEventArray& records,
                              bool* pJournaled, AmbrelTrailStatus* pStatus)
{
    if (pJournaled)
        *pJournaled = false;
    if (config.bNotInUse)
        return AMBREL_E_NOT_IN_USE;
    if (records.IsEmpty())
        return AMBREL_S_OK;
    // A list with fewer than nine entries is allowed; the missing ones are registered as empty
    // texts.
    auto at = [&identity](int i) { return i < identity.size() ? identity.at(i) : QString(); };
    const QString journal = ambrel::JournalNameOf(config);
    long rc = AMBREL_S_OK;
    bool keptBySession = false;
    QString why;
    {
        CAmbrel session;
        rc = session.Init(config);
        why = session.GetLastErrorText();
        if (rc == AMBREL_S_OK) {
            // A registration that did not get through is written with the commit; one the
            // store refused keeps the records all the same.
            (void)session.RegisterAppSession(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8));
            // A copy goes to the session, as records is needed again below if the session cannot
            // take or keep them.
            CDBEventArray batch = records;
            rc = session.LogEventRecords(batch);
            if (rc == AMBREL_S_OK) {
                // KeepLive empties the session's events when it keeps them, so a failed commit
                // with none pending has kept them. If some are pending, they would end with the
                // session, and are kept below.
                rc = session.CommitEventRecords();
                // A commit that failed kept the records itself.
                keptBySession = rc != AMBREL_S_OK && session.GetPendingEventCount() == 0;
            }
            if (pStatus)
                *pStatus = session.GetTrailStatus();
        }
    }
    if (rc == AMBREL_S_OK || journal.isEmpty())
        return rc;
    ambrel::KeptRecords& keeper = ambrel::KeptRecords::Of(journal);
    if (!keptBySession) {
        // No session could be made (or it could not take them): kept here.
        JournalBatch batch;
        // A record whose time is infinite or not a number is left out of the batch.
        for (const DBEventRecord& r : records)
            if (std::isfinite(r.m_dtTimeStamp))
                batch.events.push_back(r);
        // The result of Keep is not looked at, because AllInJournal below answers the same
        // question for the caller.
        QString error;
        (void)keeper.Keep(batch, nullptr, &error);
        keeper.NoteAttempt(rc, why);
        // The status was taken, if at all, before these records were kept, so its state, cause and
        // count are set again.
        if (pStatus) {
            pStatus->state = AmbrelTrailState::Unreachable;
            pStatus->cause = why;
            pStatus->nKeptRecords = keeper.RecordCount();
        }
    }
    // In the journal too: the memory of a short-lived session's program may end first.
    const bool kept = keeper.AllInJournal();
    // The keeper is asked about all it holds, so an earlier batch that is not in the journal makes
    // this false too. The return value stays the failure even when everything is journaled.
    if (pJournaled)
        *pJournaled = kept;
    return rc;
}
