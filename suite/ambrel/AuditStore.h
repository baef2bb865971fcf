#pragma once
// The embedded SQLite store behind CAmbrel (Store.h): schema, hash-chained appends,
// verification. Internal to the compliance library; one AuditStore is one database
// connection.

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/AuditRecords.h"
#include "suite/ambrel/Store.h"

struct sqlite3;
struct AmbrelVerifyResult;

namespace ambrel {

struct VerifiedHead;
namespace tables {
class Appender;
}

// The profile values of the compliance database.
struct StoredSettings {
    QString strDatabasePath;
    bool bNotInUse = false;
    QString strDatabaseId;   // the database the administrator recorded (may be empty)
    int nBusyTimeoutMs = 0;  // 0: the built-in value
    int nWriteAttempts = 0;
    QString strServer;       // the compliance server's connection string (may be empty)
};
StoredSettings ReadStoredSettings();

// Current schema version of the store.
inline constexpr int kSchemaVersion = 2;

// The trail a trail restarted after a break continues (TrailRestart.cpp), as the new
// trail's identity records it and its first record says; no storeId: none.
struct Predecessor {
    QString storeId;    // the old trail's identity
    QString archive;    // its database, kept beside the new one (file name)
    QString sha256;     // of that file (empty: there was no database, its head file only)
    ChainHeads heads;   // its last records as the restart found them
    QString found;      // what its check found ("table events, record 31: ...")
    QString reason;     // the administrator's words, when he gave any
    bool IsEmpty() const { return storeId.isEmpty(); }
};

class AuditStore final : public Store {
public:
    AuditStore();
    ~AuditStore() override;
    AuditStore(const AuditStore&) = delete;
    AuditStore& operator=(const AuditStore&) = delete;

    // Opens (creating the folder, the file and the tables when new; every file of the
    // store group-writable). A database that exists but is not ours, is newer or is
    // read-only opens with a refusal text. One that cannot be opened, is missing while
    // its head file or the system profile (expectedId) shows that it existed, is another
    // than expectedId, disagrees with its head file, no longer holds what this
    // workstation's user verified of it (rewritten, rolled back or replaced), or whose
    // chains are broken since then (all of them the first time) opens "down": nothing
    // can be written, DownText says why.
    // wholeTrailRecords: the whole trail is verified while it holds at most that many
    // records (0: only what this workstation's user has not verified yet).
    StoreResult Open(const QString& path, int busyTimeoutMs = 2000, int writeAttempts = 12,
                     const QString& expectedId = QString(), long long wholeTrailRecords = 0);
    StoreResult OpenReadOnly(const QString& path);
    QString RefusalText() const override { return m_refusal; }
    QString DownText() const override { return m_down; }
    bool IsBroken() const override { return m_broken; }
    bool IsOpen() const override { return m_db != nullptr; }
    QString StoreId() const override { return m_storeId; }
    // The heads found when the database was opened, as stored with each commit.
    QString OpenHeadsText() const override;

    StoreResult WriteSession(const SessionInfo& info, long long* seq) override;
    StoreResult Commit(const CommitBatch& batch);
    // Several batches in one transaction, in order, each a commit of its own.
    StoreResult Commit(const std::vector<CommitBatch>& batches) override;
    StoreResult DataSets(QStringList& names) override;
    StoreResult CreateDataSet(const QString& name, const QString& description, const QString& user) override;
    // Every link of every chain, the head file and the records of every commit.
    StoreResult Verify(AmbrelVerifyResult& result) override;
    // After the chains and the commits check out: writes the head file anew from the
    // database as it is (an administrator's act, after a lost head file, or one older
    // than the database); refused while the head file names records the database does
    // not hold (a loss, which only the trail's restart after the break records).
    StoreResult Seal(QString* storeId);
    // The administrator's road back from a broken trail (CAmbrel::RestartTrail).
    static StoreResult RestartTrail(const QString& path, const QString& reason, const SessionInfo& admin,
                                    QString* archive, QString* newId);
    // The trail this one continues (empty when it was never restarted).
    const Predecessor& Continues() const { return m_predecessor; }
    // Why the trail no longer holds what was verified of it (empty: it does).
    QString ExtendsVerified(const VerifiedHead& verified);

private:
    StoreResult Exec(const char* sql);
    StoreResult SqlError(const QString& what, int rc);
    StoreResult BeginWrite();
    StoreResult EndWrite();
    void Rollback();
    StoreResult EnsureSchema();
    StoreResult SwitchToWal();
    StoreResult InsertSession(const SessionInfo& info, long long* seq);
    StoreResult InsertPredecessor();
    // After the write that held the notice: this user goes on from this trail.
    void NoticeWritten();
    // The last row of every chain; a reading that fails is kept in m_readFailure (and
    // so is one of HashAt), which ReadFailed answers and clears: a failed reading is
    // the store being unreachable or faulty, never a broken trail.
    ChainHeads ReadHeads();
    StoreResult ReadFailed();
    bool Lock(bool exclusive);
    void Unlock();
    QString HashAt(const QString& table, long long seq);
    bool HasCommitOfKind(const QString& kind, int* rc);
    StoreResult CheckHead(AmbrelVerifyResult& result);
    // Verify with the lock taken (lock) or held by the caller already.
    StoreResult VerifyAll(AmbrelVerifyResult& result, bool lock);
    // A trail that continues another: its first record names it as its identity
    // records it, and the archive is the file it names.
    StoreResult CheckContinuation(AmbrelVerifyResult& result);
    // What this user verified of an older trail that this one continues: still in the
    // archive that the restart kept, or a notice of what is not.
    bool ContinuesVerified(const VerifiedHead& verified, QString* notice);
    void ReadPredecessor();
    // The notice, with the session row that the write appends first.
    int AppendNotice(tables::Appender& app, long long sessionSeq, const SessionInfo& info);
    // The chains and the commits' records from the heads given on (all of them when
    // empty): the row at each given head must still be the one that was verified.
    StoreResult CheckCommitCounts(AmbrelVerifyResult& result, const ChainHeads& from = {});
    StoreResult CheckChains(AmbrelVerifyResult& result, const ChainHeads& from = {});
    // At opening, after the head file: the trail must still hold what this
    // workstation's user verified before (VerifiedHead.h), and the chains and commits
    // are checked from there on (all of them the first time, or at start-up while the
    // trail is small enough); once they check out, that point is moved on to the heads
    // of now.
    StoreResult CheckAtOpening(AmbrelVerifyResult& result, long long wholeTrailRecords);
    void RememberVerified();
    // A trail found broken stays down for this user until the administrator restarts it
    // after the break.
    void RememberBroken(const QString& why);
    QString KnownBroken();

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_refusal;
    QString m_down;
    bool m_broken = false;    // m_down says why the trail is broken
    QString m_storeId;
    ChainHeads m_before;      // heads when the open write began
    ChainHeads m_openHeads;   // heads when the database was opened
    Predecessor m_predecessor;
    // What this user verified of the trail this one continues and is not in its archive:
    // written into the trail with the session's first write, before the point this user
    // verified moves on to this trail.
    QString m_notice;
    QString m_noticeArchive;
    int m_readFailure = 0;   // SQLITE_OK
    int m_lockFd = -1;
    bool m_locked = false;
    bool m_inTransaction = false;
    int m_busyTimeoutMs = 2000;
    int m_writeAttempts = 12;
};

} // namespace ambrel
