// One committed event on the compliance server against the embedded store, and commits
// per second with 8 writers, each writer a store of its own (its own connection, or its
// own handle on the database file), one event per commit:
//   - CommitLatency/Server, CommitLatency/Embedded: the time of each commit, its median
//     and 99th percentile (counters median_us, p99_us);
//   - EightWriters/Server, EightWriters/Embedded: 8 threads committing at once (counters
//     commits_per_s, and failed: the commits refused after waiting their time for the
//     store).
// The server is a private cluster in a temporary folder (tests/pgcluster), on its Unix
// socket, restarted with fsync on as a lab's server runs (the embedded store waits for
// the disk at every commit too). Where PostgreSQL's server programs are missing the
// server's benchmarks stop with the reason.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "pgcluster/PgCluster.h"
#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditStore.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/ambrel/ServerStore.h"

namespace {

constexpr int kWriters = 8;
constexpr int kCommitsPerWriter = 250;

QString Me()
{
    // Once: getpwuid's buffer is shared by every thread that calls it.
    static const QString me = [] {
        const passwd* pw = ::getpwuid(::geteuid());
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }();
    return me;
}

// A compliance database on the private cluster, this account one of its analysts.
struct Server {
    pgtest::Cluster* cluster = nullptr;
    QString conninfo;   // a workstation's
    QString why;        // why there is none
};

Server& TheServer()
{
    static Server s = [] {
        Server out;
        out.cluster = pgtest::Cluster::Get(&out.why);
        if (!out.cluster) {
            out.why = QStringLiteral("no PostgreSQL cluster: ") + out.why;
            return out;
        }
        QString error, id;
        out.cluster->SetDurable(true);
        if (!out.cluster->Kill(&error) || !out.cluster->Start(&error)) {
            out.why = error;
            out.cluster = nullptr;
            return out;
        }
        const QString db = out.cluster->NewDatabase(&error);
        const QString admin = out.cluster->Conninfo(db, QLatin1String(pgtest::kSuperUser));
        if (db.isEmpty() || AmbrelServerInit(admin, QString(), &id, &error) != 0 || AmbrelServerAddUser(admin, Me(), &error) != 0) {
            out.why = error;
            out.cluster = nullptr;
            return out;
        }
        out.conninfo = out.cluster->Conninfo(db);
        return out;
    }();
    return s;
}

// The embedded store's database, in a temporary folder with its own profile folder.
struct Embedded {
    QTemporaryDir dir;
    QString db = dir.filePath(QStringLiteral("audit.db"));
};

Embedded& TheEmbedded()
{
    static Embedded e;
    platform::SetProfileRoot(e.dir.filePath(QStringLiteral("profile")));
    return e;
}

// A writer: its store, its session and one event to commit again and again.
template <class Store>
struct Writer {
    Store store;
    ambrel::SessionInfo session;
    long long sessionSeq = 0;
    std::vector<DBEventRecord> events{1};

    explicit Writer(int n)
    {
        session.computer = QStringLiteral("bench-%1").arg(n);
        session.user = Me();
        session.application = QStringLiteral("Merovan");
        session.texts = {QStringLiteral("NA"), QStringLiteral("NA"), QStringLiteral("NA"), QStringLiteral("NA")};
        session.device = QStringLiteral("Device Name");
        DBEventRecord& e = events[0];
        // Now: the server takes no action time from before its session began.
        e.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
        e.m_strComputerName = session.computer;
        e.m_strUserName = session.user;
        e.m_strApplication = session.application;
        e.m_strDataSetName = QStringLiteral("Study A");
        e.m_strEvent = QStringLiteral("Save results file");
        e.m_strDetail = QStringLiteral("\"/data/Study A/S01.RST\"");
    }
    bool Open(const QString& where, QString* error)
    {
        const ambrel::StoreResult r = store.Open(where);
        *error = r.code != 0 ? r.text : !store.RefusalText().isEmpty() ? store.RefusalText() : store.DownText();
        return error->isEmpty();
    }
    ambrel::StoreResult Commit()
    {
        ambrel::CommitBatch b;
        b.session = &session;
        b.sessionSeq = &sessionSeq;
        b.kind = QStringLiteral("events");
        b.events = &events;
        return store.Commit(b);
    }
};

template <class Store>
QString Where()
{
    if constexpr (std::is_same_v<Store, ambrel::ServerStore>)
        return TheServer().conninfo;
    else
        return TheEmbedded().db;
}

template <class Store>
bool Ready(benchmark::State& state)
{
    if constexpr (std::is_same_v<Store, ambrel::ServerStore>) {
        if (!TheServer().cluster) {
            state.SkipWithError(TheServer().why.toLocal8Bit().constData());
            return false;
        }
    }
    return true;
}

template <class Store>
void CommitLatency(benchmark::State& state)
{
    if (!Ready<Store>(state))
        return;
    Writer<Store> w(0);
    QString error;
    if (!w.Open(Where<Store>(), &error) || w.Commit().code != 0) {   // the session row written first
        state.SkipWithError(error.isEmpty() ? "the first commit failed" : error.toLocal8Bit().constData());
        return;
    }
    std::vector<double> us;
    us.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const ambrel::StoreResult r = w.Commit();
        const auto t1 = std::chrono::steady_clock::now();
        if (r.code != 0) {
            state.SkipWithError(r.text.toLocal8Bit().constData());
            return;
        }
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    const size_t n = us.size();
    state.counters["median_us"] = n % 2 ? us[n / 2] : (us[n / 2 - 1] + us[n / 2]) / 2;
    state.counters["p99_us"] = us[std::min(n - 1, static_cast<size_t>(std::ceil(0.99 * double(n))) - 1)];
}

template <class Store>
void EightWriters(benchmark::State& state)
{
    if (!Ready<Store>(state))
        return;
    std::vector<std::unique_ptr<Writer<Store>>> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.push_back(std::make_unique<Writer<Store>>(i + 1));
        QString error;
        if (!writers.back()->Open(Where<Store>(), &error) || writers.back()->Commit().code != 0) {
            state.SkipWithError(error.isEmpty() ? "the first commit failed" : error.toLocal8Bit().constData());
            return;
        }
    }
    std::atomic<int> failed{0};
    std::chrono::duration<double> wall{0};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (auto& w : writers)
            threads.emplace_back([&w, &failed] {
                for (int i = 0; i < kCommitsPerWriter; ++i)
                    if (w->Commit().code != 0)
                        ++failed;
            });
        for (auto& t : threads)
            t.join();
        wall += std::chrono::steady_clock::now() - t0;
    }
    // A commit that waited too long for the others is not done (a session keeps its
    // records for the next commit): counted, and left out of the rate.
    state.counters["failed"] = double(failed.load());
    state.counters["commits_per_s"] = (double(state.iterations()) * kWriters * kCommitsPerWriter - failed.load()) / wall.count();
}

} // namespace

BENCHMARK_TEMPLATE(CommitLatency, ambrel::AuditStore)->Name("CommitLatency/Embedded")->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(CommitLatency, ambrel::ServerStore)->Name("CommitLatency/Server")->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(EightWriters, ambrel::AuditStore)->Name("EightWriters/Embedded")->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(EightWriters, ambrel::ServerStore)->Name("EightWriters/Server")->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
