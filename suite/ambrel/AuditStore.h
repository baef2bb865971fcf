#pragma once
// The SQLite store behind CAmbrel: schema, hash-chained appends, verification.
// Internal to the compliance library; one AuditStore is one database connection.

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/AuditRecords.h"

struct sqlite3;
struct AmbrelVerifyResult;

namespace ambrel {

struct [[nodiscard]] StoreResult {
    long code = 0;
    QString text;
};

// Identity a session was registered with.
struct SessionInfo {
    QString computer;
    QString user;
    QString fullName;
    QString application;
    std::array<QString, 4> texts;
    QString device;
    QString priorHead;   // the database's head when the session began, kept with each commit
};

// What one commit writes. Null record lists are not part of the commit.
struct CommitBatch {
    const SessionInfo* session = nullptr;
    long long* sessionSeq = nullptr;   // 0: the session row is written first
    QString kind;
    QString fileName;
    QString folder;
    const std::vector<DBHistoryRecord>* history = nullptr;
    const std::vector<DBEventRecord>* events = nullptr;
    const std::vector<DBFileTrackingRecord>* fileTracking = nullptr;
};

// The profile values of the compliance database.
struct StoredSettings {
    QString strDatabasePath;
    bool bNotInUse = false;
    QString strDatabaseId;   // the database the administrator recorded (may be empty)
    int nBusyTimeoutMs = 0;  // 0: the built-in value
    int nWriteAttempts = 0;
};
StoredSettings ReadStoredSettings();

// Current schema version of the store.
inline constexpr int kSchemaVersion = 2;

class AuditStore {
public:
    AuditStore();
    ~AuditStore();
    AuditStore(const AuditStore&) = delete;
    AuditStore& operator=(const AuditStore&) = delete;

    // Opens (creating the folder, the file and the tables when new). A database that
    // exists but is not ours, is newer or is read-only opens with a refusal text. One
    // that cannot be opened, is missing while its head file or the system profile
    // (expectedId) shows that it existed, is another than expectedId, or disagrees with
    // its head file opens "down": nothing can be written, DownText says why.
    StoreResult Open(const QString& path, int busyTimeoutMs = 2000, int writeAttempts = 12,
                     const QString& expectedId = QString());
    StoreResult OpenReadOnly(const QString& path);
    QString RefusalText() const { return m_refusal; }
    QString DownText() const { return m_down; }
    bool IsOpen() const { return m_db != nullptr; }
    QString StoreId() const { return m_storeId; }
    // The heads found when the database was opened, as stored with each commit.
    QString OpenHeadsText() const;

    StoreResult WriteSession(const SessionInfo& info, long long* seq);
    StoreResult Commit(const CommitBatch& batch);
    StoreResult DataSets(QStringList& names);
    StoreResult CreateDataSet(const QString& name, const QString& description, const QString& user);
    StoreResult Verify(AmbrelVerifyResult& result);
    // After the chains and the commits check out: writes the head file anew from the
    // database as it is (an administrator's act, after a restore or a lost head file).
    StoreResult Seal(QString* storeId);


private:
    StoreResult Exec(const char* sql);
    StoreResult SqlError(const QString& what, int rc);
    StoreResult BeginWrite();
    StoreResult EndWrite();
    void Rollback();
    StoreResult EnsureSchema();
    StoreResult SwitchToWal();
    StoreResult InsertSession(const SessionInfo& info, long long* seq);
    ChainHeads ReadHeads();
    bool Lock(bool exclusive);
    void Unlock();
    QString HashAt(const QString& table, long long seq);
    StoreResult CheckHead(AmbrelVerifyResult& result);
    StoreResult CheckCommitCounts(AmbrelVerifyResult& result);
    StoreResult CheckChains(AmbrelVerifyResult& result);

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_refusal;
    QString m_down;
    QString m_storeId;
    ChainHeads m_before;      // heads when the open write began
    ChainHeads m_openHeads;   // heads when the database was opened
    int m_lockFd = -1;
    bool m_locked = false;
    bool m_inTransaction = false;
    int m_busyTimeoutMs = 2000;
    int m_writeAttempts = 12;
};

} // namespace ambrel
