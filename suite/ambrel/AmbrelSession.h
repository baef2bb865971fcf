#pragma once
// The state of one compliance session (CAmbrel's inside), shared by the session's
// files: Ambrel.cpp (set-up, logging, data sets, verification) and SessionCommit.cpp
// (commits, the journal, saves). Internal to the compliance library.

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/Journal.h"
#include "suite/ambrel/JournalRun.h"
#include "suite/ambrel/Store.h"

namespace ambrel {
// The journal a configuration's records wait in: the server's when one is named, else
// the embedded database's (empty: none).
inline QString JournalNameOf(const AmbrelConfig& config)
{
    return config.strServer.isEmpty() ? config.strDatabasePath : ServerJournalName(config.strServer);
}
// Where each batch of a commit comes from.
struct CommitSource {
    enum Kind { Replayed, Loss, Kept, Live } kind;
    size_t index;   // into the journal's batches, the loss reports, or the kept batches
};
} // namespace ambrel

struct CAmbrel::Impl {
    mutable std::mutex mutex;
    AmbrelConfig config;
    std::unique_ptr<ambrel::Store> store;   // the embedded database or the compliance server
    bool initialised = false;
    bool registered = false;
    // A registration the store refused: its code and words (0: none was refused).
    long refusedRegistration = 0;
    QString refusedRegistrationText;
    long long sessionSeq = 0;      // the session's row once written
    ambrel::SessionInfo session;   // identity given at registration
    QString dataSetName;
    QString journalName() const { return ambrel::JournalNameOf(config); }
    // What the program keeps for this session's trail.
    ambrel::KeptRecords& Kept() const { return ambrel::KeptRecords::Of(journalName()); }

    std::vector<DBHistoryRecord> history;
    std::vector<DBEventRecord> events;
    std::vector<DBFileTrackingRecord> fileTracking;

    long lastError = 0;
    QString lastErrorText;

    long Fail(long code, const QString& text)
    {
        lastError = code;
        lastErrorText = text;
        return code;
    }
    // Records wait in the session until a commit or a discard; a session whose database
    // is not in use takes them and drops them.
    // A record whose time is not a number would make every later commit of the
    // session fail: it is refused here, and the session goes on.
    template <class Pending, class Records>
    long Stage(Pending& pending, const Records& records)
    {
        std::lock_guard lock(mutex);
        int refused = 0;
        for (const auto& r : records) {
            if (!std::isfinite(r.m_dtTimeStamp)) {
                ++refused;
                continue;
            }
            if (!(config.bNotInUse && initialised))
                pending.push_back(r);
        }
        if (refused > 0)
            return Fail(AMBREL_E_INVALID_ARGUMENT,
                        QStringLiteral("%1 audit record(s) refused: the record time is not a number.").arg(refused));
        return Succeed();
    }
    // Opens the store the configuration names (Init); the result says how it went.
    std::unique_ptr<ambrel::Store> OpenStore(ambrel::StoreResult* result) const;
    // A store that is down but not broken is opened again (CheckTrail).
    void ReopenWhenDown();
    // The store cannot take records: why, or empty.
    QString Down() const { return store ? store->DownText() : QString(); }
    long Succeed()
    {
        lastError = 0;
        lastErrorText.clear();
        return 0;
    }
    long FromStore(const ambrel::StoreResult& r)
    {
        return r.code == 0 ? Succeed() : Fail(r.code, r.text);
    }
    // Commits the chosen kinds, after what the program keeps for the trail and the
    // journal's batches of runs that ended; on success the committed records leave the
    // session. Records the commit could not write are kept (KeepLive), so that none is
    // dropped.
    long Commit(bool withHistory, bool withEvents, bool withFiles, const QString& file, const QString& folder);
    // The pending records of the chosen kinds as a journal batch.
    ambrel::JournalBatch PendingBatch(bool withHistory, bool withEvents, bool withFiles, const QString& batchId) const;
    // After a commit the store refused for one batch's records: that batch set aside.
    long SetAsideRefused(const std::vector<ambrel::CommitSource>& sources, bool withHistory, bool withEvents,
                         bool withFiles, ambrel::JournalHold& journal, const ambrel::StoreResult& refusal,
                         const QString& liveId);
    // The chosen kinds of waiting records leave the session for what the program keeps
    // (and its journal line, through `held` when the commit holds the journal). The
    // reason when the journal could not be written (the records are kept in memory).
    QString KeepLive(bool withHistory, bool withEvents, bool withFiles, ambrel::JournalHold* held = nullptr,
                     const QString& batchId = QString());
    // A failure's words, with what became of the records.
    long FailKept(long code, const QString& text, const QString& journalError);
    // The chosen kinds of waiting records leave the session.
    void Drop(bool withHistory, bool withEvents, bool withFiles);
    // Events that record batches found removed from the journal: of runs that ended, and
    // of this run (which writes its own from memory).
    std::vector<ambrel::JournalBatch> LossReports(const ambrel::JournalHold& journal,
                                                  const std::vector<ambrel::KeptBatch>& kept) const;

    // A save in progress (BeginSave .. EndSave): its journal batch and how many waiting
    // records of each kind it took.
    std::unique_ptr<ambrel::JournalSave> save;
    ambrel::JournalBatch saveBatch;
    size_t savedHistory = 0, savedEvents = 0, savedFiles = 0;
};
