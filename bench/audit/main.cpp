// Opening the audit store, as the application's start-up does and as every later
// session does, on trails of 10,000 to 1,000,000 records in a private folder:
//   - WholeTrail: the start-up's verification of every chain, head and commit (which
//     start-up does while the trail holds at most 250,000 records);
//   - SinceVerified: a later session's verification of what came since this user last
//     verified the trail (here: one commit of 100 records);
//   - JournaledCommit: a commit whose 100 history records waited in the journal (a
//     save's, confirmed).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <limits>
#include <map>
#include <memory>

#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"

namespace {

DBHistoryRecord Record(int i)
{
    DBHistoryRecord r;
    r.m_strComputerName = QStringLiteral("bench-07");
    r.m_strUserName = QStringLiteral("jdoe");
    r.m_strFullName = QStringLiteral("Jane Doe");
    r.m_strApplication = QStringLiteral("Merovan");
    r.m_strDataSetName = QStringLiteral("Study A");
    r.m_strFirstRow = QString::number(i % 96 + 1);
    r.m_strLastRow = r.m_strFirstRow;
    r.m_strAction = QStringLiteral("Edit");
    r.m_strItem = QStringLiteral("Expected RT");
    r.m_strOldValue = QString::number(i);
    r.m_strNewValue = QString::number(i + 1);
    r.m_strFileName = QStringLiteral("S%1.raw").arg(i % 96);
    r.m_strComponentName = QStringLiteral("Component %1").arg(i % 20);
    r.m_strExtra1 = r.m_strExtra2 = r.m_strExtra3 = QStringLiteral("NA");
    return r;
}

long Register(CAmbrel& s)
{
    return s.RegisterAppSession("bench-07", "jdoe", "Jane Doe", "Merovan", "NA", "NA", "NA", "NA", "Device Name");
}

void Commit(CAmbrel& s, int first, int count)
{
    CDBHistoryArray h;
    for (int i = first; i < first + count; ++i)
        h.Add(Record(i));
    (void)s.LogHistoryRecords(h);
    (void)s.CommitHistoryRecords(QString(), QString());
}

// A trail of about n history records (commits of 1,000), made once per size.
struct Trail {
    QTemporaryDir dir;
    QString db;
    explicit Trail(int n) : db(dir.filePath(QStringLiteral("audit.db")))
    {
        platform::SetProfileRoot(dir.filePath(QStringLiteral("profile")));
        CAmbrel s;
        AmbrelConfig c;
        c.strDatabasePath = db;
        (void)s.Init(c);
        (void)Register(s);
        for (int i = 0; i < n; i += 1000)
            Commit(s, i, 1000);
    }
};

Trail& TrailOf(int n)
{
    static std::map<int, std::unique_ptr<Trail>> trails;
    auto& t = trails[n];
    if (!t)
        t = std::make_unique<Trail>(n);
    platform::SetProfileRoot(t->dir.filePath(QStringLiteral("profile")));
    return *t;
}

AmbrelConfig Config(const Trail& t, long long whole)
{
    AmbrelConfig c;
    c.strDatabasePath = t.db;
    c.nWholeTrailRecords = whole;
    return c;
}

void WholeTrail(benchmark::State& state)
{
    Trail& t = TrailOf(int(state.range(0)));
    for (auto _ : state) {
        CAmbrel s;
        // Every record verified, whatever the size (the start-up's limit set aside).
        if (s.Init(Config(t, std::numeric_limits<long long>::max())) != 0 || Register(s) != 0)
            state.SkipWithError("the trail did not open");
    }
    state.counters["records"] = double(state.range(0));
}

void SinceVerified(benchmark::State& state)
{
    Trail& t = TrailOf(int(state.range(0)));
    int next = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            CAmbrel writer;   // one commit of 100 records since this user verified the trail
            (void)writer.Init(Config(t, 0));
            (void)Register(writer);
            Commit(writer, next, 100);
            next += 100;
        }
        state.ResumeTiming();
        CAmbrel s;
        if (s.Init(Config(t, 0)) != 0 || Register(s) != 0)
            state.SkipWithError("the trail did not open");
    }
}

void JournaledCommit(benchmark::State& state)
{
    Trail& t = TrailOf(10000);
    const AmbrelConfig config = Config(t, 0);
    int next = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The records of a save, journaled and the save confirmed, not yet committed.
            CAmbrel s;
            (void)s.Init(config);
            (void)Register(s);
            CDBHistoryArray h;
            for (int i = next; i < next + 100; ++i)
                h.Add(Record(i));
            next += 100;
            (void)s.LogHistoryRecords(h);
            (void)s.BeginSave(t.dir.filePath(QStringLiteral("none.KVR")), QByteArray(), DBEventRecord(), nullptr);
            (void)s.EndSave(true);
        }
        CAmbrel s;
        (void)s.Init(config);
        (void)Register(s);
        state.ResumeTiming();
        if (s.CommitEventRecords() != 0)
            state.SkipWithError("the journal was not written");
    }
}

} // namespace

BENCHMARK(WholeTrail)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SinceVerified)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(JournaledCommit)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
