#pragma once
// What a compliance session needs of the store that keeps its trail: the embedded SQLite
// database of one workstation (AuditStore.h) or the lab's compliance server
// (ServerStore.h). The session (AmbrelSession.h) holds one Store and knows nothing else
// of it: pending records, the journal and its replay, and the connection-down message
// are the session's, whichever store writes. Internal to the compliance library.

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "suite/ambrel/AuditRecords.h"

struct AmbrelVerifyResult;

namespace ambrel {

struct [[nodiscard]] StoreResult {
    long code = 0;
    QString text;
    // With AMBREL_E_REFUSED from a commit: the index of the batch the store refused for
    // its own records (a record in another's name), which no later attempt would write;
    // -1 when the refusal is not one batch's (the account, the database).
    int refusedBatch = -1;
};

// Identity a session was registered with.
struct SessionInfo {
    QString computer;
    QString user;
    QString fullName;
    QString application;
    std::array<QString, 4> texts;
    QString device;
    QString priorHead;   // the store's head when the session began, kept with each commit
};

// What one commit writes. Null record lists are not part of the commit.
struct CommitBatch {
    const SessionInfo* session = nullptr;
    long long* sessionSeq = nullptr;   // 0: the session row is written first
    QString kind;
    // Written only when no commit of this kind is in the trail yet (a journal batch,
    // whose kind names it).
    bool once = false;
    // The id a store that keeps one (the server) knows the commit by; the same id names
    // the records in the journal should the commit's outcome stay unknown, so that they
    // are never written twice. Empty: the store makes one.
    QString batchId;
    QString fileName;
    QString folder;
    const std::vector<DBHistoryRecord>* history = nullptr;
    const std::vector<DBEventRecord>* events = nullptr;
    const std::vector<DBFileTrackingRecord>* fileTracking = nullptr;
};

class Store {
public:
    virtual ~Store() = default;

    // Why the store refuses this session (not ours, a newer format, no right to write);
    // empty when it takes it.
    virtual QString RefusalText() const = 0;
    // Why nothing can be written now (another store than the recorded one, a broken
    // trail); empty when writes may go through. A server that cannot be reached at this
    // moment is not "down" here: each write tries it again.
    virtual QString DownText() const = 0;
    // Of a store that is down: whether its trail is broken (it fails its checks, or is
    // not the one recorded), as opposed to one that cannot be reached or opened.
    virtual bool IsBroken() const { return false; }
    // The store was reached and found to be ours (its trail can be read and verified).
    virtual bool IsOpen() const = 0;
    virtual QString StoreId() const = 0;
    // The heads found when the store was opened, as stored with each commit.
    virtual QString OpenHeadsText() const = 0;

    virtual StoreResult WriteSession(const SessionInfo& info, long long* seq) = 0;
    // Several batches in one transaction, in order, each a commit of its own; a batch
    // marked once that is in the trail already is left out. On success every batch's
    // session number is the session row's. AMBREL_E_CONNECTION_DOWN when the store
    // could not be reached or stayed busy: nothing of the batches was written.
    virtual StoreResult Commit(const std::vector<CommitBatch>& batches) = 0;
    virtual StoreResult DataSets(QStringList& names) = 0;
    virtual StoreResult CreateDataSet(const QString& name, const QString& description, const QString& user) = 0;
    // Every link of every chain and the records of every commit.
    virtual StoreResult Verify(AmbrelVerifyResult& result) = 0;
};

} // namespace ambrel
