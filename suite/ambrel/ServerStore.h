#pragma once
// The compliance server's store behind CAmbrel (Store.h, ServerSchema.h): one connection to the
// lab's PostgreSQL database. The server numbers, times and chains the rows and checks
// who writes them; this class hands it the records, reads the data sets and verifies
// the trail. A connection that is lost is made again at the next write; a commit whose
// answer was lost with the connection is looked for (by its batch id, under the
// server's lock) before it counts as failed, so that it is never written twice.
// Internal to the compliance library.

#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/Store.h"
#include "suite/ambrel/PgConnection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

struct AmbrelVerifyResult;

namespace ambrel {

class ServerStore final : public Store {
public:
    ServerStore() = default;
    ~ServerStore() override = default;
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    // Connects and checks that the database is a compliance database of a format this
    // program reads, and (expectedId) the one the system profile records. A database
    // that is not one, or a role the server does not let write, opens with a refusal;
    // another database, or a trail found broken, opens "down". A server that cannot be
    // reached now is tried again at the next write.
    // wholeTrailRecords: the whole trail is verified while it holds at most that many
    // records; otherwise (and with 0) the end of every chain is checked against its seals.
    StoreResult Open(const QString& conninfo, int busyTimeoutMs = 2000, int writeAttempts = 12,
                     const QString& expectedId = QString(), long long wholeTrailRecords = 0);

    QString RefusalText() const override { return m_refusal; }
    QString DownText() const override { return m_down; }
    // Down only for a trail found broken or another database than the recorded one.
    bool IsBroken() const override { return !m_down.isEmpty(); }
    bool IsOpen() const override { return m_checked; }
    QString StoreId() const override { return m_storeId; }
    QString OpenHeadsText() const override { return m_openHeads; }

    StoreResult WriteSession(const SessionInfo& info, long long* seq) override;
    StoreResult Commit(const CommitBatch& batch) { return Commit(std::vector<CommitBatch>{batch}); }
    // Several batches in one transaction, in order, each a commit of its own.
    StoreResult Commit(const std::vector<CommitBatch>& batches) override;
    StoreResult DataSets(QStringList& names) override;
    StoreResult CreateDataSet(const QString& name, const QString& description, const QString& user) override;
    StoreResult Verify(AmbrelVerifyResult& result) override;

private:
    // Connects (again) and checks the database once; the reason when it cannot.
    StoreResult Connect();
    // The store's refusal or its lost connection, when it has one (nothing more is tried).
    StoreResult Stopped() const;
    // Stopped(), else Connect().
    StoreResult Ready();
    StoreResult Failed(const QString& what, const pg::Result& r);
    // A session of the connected account as the server opens it (ServerCommit.cpp).
    StoreResult OpenSession(const SessionInfo& who, const QDateTime& started, qint64* seq);
    StoreResult WriteBatches(const std::vector<CommitBatch>& batches, const std::vector<QString>& ids,
                             qint64* sessionSeq, bool* inDoubt);
    // After a commit whose answer was lost: whether the batch is in the trail, asked
    // (under the server's lock) on a new connection; false with *known false when the
    // server cannot be reached to say.
    bool Written(const QString& batchId, bool* known);
    QString ReadHeads();
    StoreResult CheckEnds(AmbrelVerifyResult& result);
    // Whether the trail still extends what this account verified of it before (its
    // remembered heads, VerifiedHead.h): empty, or what is wrong.
    QString RememberedProblem();
    // The heads of now become what this account verified.
    void RememberHeads();

    pg::Connection m_conn;
    QString m_conninfo;
    QString m_refusal;
    QString m_down;
    QString m_storeId;
    QString m_expectedId;
    QString m_openHeads;
    QString m_seal;           // the last restore the administrator recorded
    bool m_checked = false;   // the database was reached and found to be ours
    int m_lockTimeoutMs = 24000;
    QDateTime m_registeredAt;   // when the session was registered (UTC)
    QDateTime m_liveStart;      // when the session began on the server (UTC)
};

// A store's verification of a server given by its connection string (the administrator's
// tool): 0, AMBREL_E_CHAIN_BROKEN with the first broken link, or the failure. It checks
// too that the trail extends what the running account verified of it before (a trail
// that does not is broken at the first remembered record it lost), and, when it is
// intact, remembers its heads of now as verified.
[[nodiscard]] StoreResult VerifyServer(const QString& conninfo, pg::Who who, AmbrelVerifyResult& result);

// The message of a trail that no longer extends what the account verified before.
QString RestoredText(const QString& where, const QString& problem);

// The name what an account verified of a server's trail is kept under (VerifiedHead.h).
QString ServerTrailName(const QString& storeId, const QString& seal);
// The last row of every chain on the server.
ChainHeads ReadServerHeads(pg::Connection& c);
// Whether the server's trail extends what the running account verified of it (by its
// identity and the administrator's last recorded restore): empty, or what is wrong and where.
QString RememberedProblemOn(pg::Connection& c, const QString& storeId, const QString& seal, QString* pTable = nullptr,
                            long long* pSeq = nullptr);
// The server's heads of now become what the running account verified.
void RememberServerHeads(pg::Connection& c, const QString& storeId, const QString& seal);

} // namespace ambrel
