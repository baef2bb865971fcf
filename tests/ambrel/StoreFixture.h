#pragma once
// The tests of the compliance session that are about the store's behaviour run against
// both stores: the embedded SQLite database of one workstation and the lab's compliance
// server (a fresh database on the test process's private PostgreSQL cluster, copied from
// one set up once by the administrator's call). Where PostgreSQL's server programs are
// missing the server's runs are skipped with the reason.
//
// The server's runs of a test program are named "Server/..." and run in one process
// (one cluster for all of them); see CMakeLists.txt.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AmbrelTestSupport.h"
#include "suite/ambrel/Ambrel.h"

namespace pgtest {
class Cluster;
}
namespace ambrel::pg {
class Connection;
}

namespace ambrel_test {

enum class StoreKind { Embedded, Server };
inline void PrintTo(StoreKind kind, std::ostream* os)
{
    *os << (kind == StoreKind::Server ? "the compliance server" : "the embedded store");
}

class BothStores : public ::testing::TestWithParam<StoreKind> {
protected:
    BothStores();
    ~BothStores() override;
    void SetUp() override;
    void TearDown() override;

    bool OnServer() const { return GetParam() == StoreKind::Server; }
    // The session's configuration for the test's trail.
    AmbrelConfig Config() const;
    // Init with Config() and registration as the test's user.
    long Open(CAmbrel& s) const;
    // What the trail's journal is known by (JournaledEvents).
    QString JournalKey() const;
    std::vector<DBEventRecord> Journaled() const { return JournaledEvents(JournalKey()); }

    // Rows of a query on the trail's tables (named without a schema), read by the
    // administrator; each column as text.
    std::vector<QStringList> Query(const QString& sql) const;
    long long Count(const QString& table) const;
    // The administrator's verification of the whole trail: 0 or AMBREL_E_CHAIN_BROKEN.
    long Verify(AmbrelVerifyResult& v) const;
    // The identity the trail carries (what a system profile records of it).
    QString StoreId() const;

    // Another writer takes the store's write lock and holds it until Release.
    void HoldWriteLock();
    void ReleaseWriteLock();

    // Changes the trail as an administrator going around the program: the statements
    // run with the audit tables' refusals turned off (SQLite: their triggers dropped;
    // the server: as the owner role, their triggers disabled).
    void Tamper(const QString& statements);

    // The server's database and connection string (empty on the embedded store).
    QString database;
    QString conninfo;
    QTemporaryDir dir;
    QString db;   // the embedded store's file (on the server: not used)

private:
    pgtest::Cluster* m_cluster = nullptr;
    std::unique_ptr<ambrel::pg::Connection> m_locker;
    void* m_sqliteLocker = nullptr;
};

// Instantiates a BothStores test suite on each store: "Embedded/Suite.Test" and
// "Server/Suite.Test".
#define AMBREL_ON_BOTH_STORES(suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(Embedded, suite, ::testing::Values(::ambrel_test::StoreKind::Embedded), \
                             [](const auto&) { return std::string("Embedded"); });                \
    INSTANTIATE_TEST_SUITE_P(Server, suite, ::testing::Values(::ambrel_test::StoreKind::Server),     \
                             [](const auto&) { return std::string("Server"); })

} // namespace ambrel_test
