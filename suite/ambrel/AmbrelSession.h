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
#include "suite/ambrel/Store.h"

namespace ambrel {
// The journal a configuration's records wait in: the server's when one is named, else
// the embedded database's (empty: none).
inline QString JournalNameOf(const AmbrelConfig& config)
{
    return config.strServer.isEmpty() ? config.strDatabasePath : ServerJournalName(config.strServer);
}
} // namespace ambrel

struct CAmbrel::Impl {
    mutable std::mutex mutex;
    AmbrelConfig config;
    std::unique_ptr<ambrel::Store> store;   // the embedded database or the compliance server
    bool initialised = false;
    bool registered = false;
    long long sessionSeq = 0;      // the session's row once written
    ambrel::SessionInfo session;   // identity given at registration
    QString dataSetName;
    QString journalName() const { return ambrel::JournalNameOf(config); }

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
    // Commits the chosen kinds, after the journal's batches that count; on success the
    // committed records leave the session. Records the commit could not write go to the
    // journal (and leave the session), so that none is dropped.
    long Commit(bool withHistory, bool withEvents, bool withFiles, const QString& file, const QString& folder);
    // The chosen kinds of waiting records into the journal; they leave the session once
    // they are there. False (the records staying) when the journal cannot be written.
    // held: the journal this commit holds, whose lock the append takes over; batchId: the
    // id the failed commit was tried under (empty: a new one).
    // The pending records of the chosen kinds as a journal batch.
    ambrel::JournalBatch PendingBatch(bool withHistory, bool withEvents, bool withFiles, const QString& batchId) const;
    // After a commit the store refused for one batch's records: that batch set aside.
    long SetAsideRefused(bool withHistory, bool withEvents, bool withFiles, ambrel::JournalHold& journal,
                         const ambrel::StoreResult& refusal, const QString& liveId);
    bool KeepInJournal(bool withHistory, bool withEvents, bool withFiles, ambrel::JournalHold* held = nullptr,
                       const QString& batchId = QString());
    // The chosen kinds of waiting records leave the session.
    void Drop(bool withHistory, bool withEvents, bool withFiles);

    // A save in progress (BeginSave .. EndSave): its journal batch and how many waiting
    // records of each kind it took.
    std::unique_ptr<ambrel::JournalSave> save;
    size_t savedHistory = 0, savedEvents = 0, savedFiles = 0;
};
