/*
 * Runs processes that write to one audit trail, kills them at random moments and checks that
 * nothing they reported is missing. Each writer is a child that tells its parent, a line at a time
 * over a pipe, what became of a commit after the commit returned. RunRound gathers those lines
 * into the acked and kept sets, and Compare then looks for each told mark in the database. A
 * record found there but never told is no error, since a kill can fall between the commit and its
 * line.
 */
#include "KillRounds.h"

#include <QDateTime>
#include <QElapsedTimer>

#include "tests/auditquery/AuditQuery.h"

#include <algorithm>
#include <set>
#include <vector>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace storekill {

// The parent keeps only the read end: with its own copy of the write end open it would never see
// the end of the pipe when the child dies. The child leaves by _exit, so it can't go on into the
// parent's tests or run its exit handlers.
Started Fork(const std::function<void(int out)>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        body(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    return Started{pid, fds[0]};
}

void Tell(int out, const QByteArray& line)
{
    const QByteArray whole = line + '\n';
    // A write may take only part of the line, so it goes on from where it stopped. A failure other
    // than an interruption ends the process, so no further commits follow that the parent couldn't
    // hear of.
    qsizetype done = 0;
    while (done < whole.size()) {
        const ssize_t n = ::write(out, whole.constData() + done, size_t(whole.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(9);
        done += n;
    }
}

namespace {

struct Running {
    const WriterKind* kind = nullptr;
    Started started;
    // Milliseconds on the round's clock, not since this writer's own start.
    qint64 killAt = 0;
    bool killed = false;
    // Separate from killed: a killed writer's pipe still holds lines to read, and a writer that
    // ended by itself is still due its kill.
    bool open = true;
    // The bytes after the last newline. A line cut off by the kill stays here and is never
    // counted.
    QByteArray partial;
};

// The whole lines read so far.
void Take(Running& r, Told* told)
{
    char buffer[4096];
    const ssize_t n = ::read(r.started.out, buffer, sizeof buffer);
    // Zero is the end of the pipe and closes it, as an error does; an interrupted read leaves it
    // open for the next poll.
    if (n <= 0) {
        if (n == 0 || errno != EINTR) {
            r.open = false;
            ::close(r.started.out);
        }
        return;
    }
    r.partial.append(buffer, n);
    qsizetype end;
    while ((end = r.partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(r.partial.left(end));
        r.partial.remove(0, end + 1);
        // Puts the writer's kind in place of the first word: "ack w-2-5" from the kind "tool"
        // becomes "tool w-2-5". Compare cuts at the first space again, so a kind's name must not
        // hold one.
        const QString mark = r.kind->name + QLatin1Char(' ') + line.section(QLatin1Char(' '), 1);
        if (line.startsWith(QLatin1String("ack "))) {
            told->acked.insert(mark);
        } else if (line.startsWith(QLatin1String("kept "))) {
            told->kept.insert(mark);
        }
    }
}

} // namespace

void RunRound(const std::vector<WriterKind>& writers, int round, std::mt19937& random, Told* told)
{
    std::vector<Running> running;
    QElapsedTimer clock;
    clock.start();
    for (const WriterKind& w : writers) {
        Running r;
        r.kind = &w;
        // Drawn before the start, so a writer that fails to start doesn't shift the draws of those
        // after it. A draw of 200 with a slowness of 3 gives a kill at 600 ms.
        r.killAt = std::uniform_int_distribution<int>(w.killFromMs, w.killToMs)(random) * Slowness();
        r.started = w.start(round);
        if (r.started.pid > 0)
            running.push_back(r);
    }
    for (;;) {
        std::vector<pollfd> fds;
        // Runs parallel to fds: of[i] is the writer behind fds[i]. The pointers hold because
        // running no longer grows.
        std::vector<Running*> of;
        qint64 next = -1;
        for (Running& r : running) {
            if (r.open) {
                fds.push_back(pollfd{r.started.out, POLLIN, 0});
                of.push_back(&r);
            }
            if (!r.killed && (next < 0 || r.killAt < next))
                next = r.killAt;
        }
        // The round ends only when every pipe has been read to its end and every writer has had
        // its kill.
        if (fds.empty() && next < 0)
            break;
        // Sleeps until the next kill is due: with one at 500 ms and the clock at 420 it waits 80
        // ms at most, and an overdue kill gives 0. Once all are killed, only pipes are left to
        // wait for.
        const int wait = next < 0 ? 1000 : int(std::max<qint64>(0, next - clock.elapsed()));
        if (::poll(fds.data(), fds.size(), wait) > 0)
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    Take(*of[i], told);
        // Children are reaped only after the loop, so the pid of a writer that has already ended
        // can't have passed to another process.
        for (Running& r : running)
            if (!r.killed && clock.elapsed() >= r.killAt) {
                ::kill(r.started.pid, SIGKILL);
                r.killed = true;
            }
    }
    for (Running& r : running) {
        int status = 0;
        while (::waitpid(r.started.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

namespace {

// A record in the name of the identity, marked; now.
template <class Record>
Record Marked(const QStringList& identity)
{
    // The identity is in the order of RegisterAppSession's arguments; position 2, the full name,
    // is not used here.
    Record r;
    r.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    r.m_strComputerName = identity.value(0);
    r.m_strUserName = identity.value(1);
    r.m_strApplication = identity.value(3);
    return r;
}

DBHistoryRecord MarkedHistory(const QStringList& identity, const QString& mark)
{
    DBHistoryRecord h = Marked<DBHistoryRecord>(identity);
    h.m_strItem = QStringLiteral("Kill test");
    h.m_strAction = QStringLiteral("Edit");
    h.m_strOldValue = QStringLiteral("NA");
    // Compare reads the mark back from this column, and an event's mark from its detail.
    h.m_strNewValue = mark;
    return h;
}

DBEventRecord MarkedEvent(const QStringList& identity, const QString& mark)
{
    DBEventRecord e = Marked<DBEventRecord>(identity);
    e.m_strEvent = QStringLiteral("Kill test");
    e.m_strDetail = mark;
    return e;
}

} // namespace

// Doesn't return: it runs until the kill, or exits with 2 when Init fails, 3 when registering
// fails for another reason than a connection that is down, and 4 when a failed commit leaves
// history records pending.
void WriteUntilKilled(int out, const AmbrelConfig& config, const QStringList& id, const QString& name, int round)
{
    // The count is advanced by the inner loop alone and carries on over sessions: the first
    // commits 0 to 6, the next 7 to 13, so no mark comes twice in a round.
    for (int i = 0;;) {
        // A session that ends now and then, as a tool's run or a program that is closed
        // does: its process's last connection closes while the others write.
        CAmbrel s;
        if (s.Init(config) != 0)
            ::_exit(2);
        const long reg = s.RegisterAppSession(id.value(0), id.value(1), id.value(2), id.value(3), id.value(4),
                                              id.value(5), id.value(6), id.value(7), id.value(8));
        if (reg != 0 && reg != AMBREL_E_CONNECTION_DOWN)
            ::_exit(3);
        for (const int end = i + 7; i < end; ++i) {
            const QString mark = QStringLiteral("%1-%2-%3").arg(name).arg(round).arg(i);
            CDBHistoryArray h;
            h.Add(MarkedHistory(id, mark));
            CDBEventArray e;
            e.Add(MarkedEvent(id, mark + QStringLiteral("-session")));
            (void)s.LogHistoryRecords(h);
            (void)s.LogEventRecords(e);
            const long rc = s.CommitAllRecords(QString(), QString());
            // Told only after the commit has answered. A failed commit with nothing left pending
            // counts as kept: its records wait in the journal for a later commit.
            if (rc == 0)
                Tell(out, "ack " + mark.toUtf8());
            else if (s.GetPendingHistoryCount() == 0)
                Tell(out, "kept " + mark.toUtf8());
            else
                ::_exit(4);
            // At 4, 9, 14 and so on, an event is also committed without the session. Its "lost"
            // answer is in neither set, as Take passes over such lines.
            if (i % 5 == 4) {
                CDBEventArray brief;
                brief.Add(MarkedEvent(id, mark + QStringLiteral("-brief")));
                bool journaled = false;
                const long b = AmbrelCommitEventsAtOnce(config, id, brief, &journaled);
                Tell(out, (b == 0 ? "ack " : journaled ? "kept " : "lost ") + mark.toUtf8() + "-brief");
            }
        }
    }
}

Outcome Compare(const QString& db, const Told& told)
{
    std::set<QString> inTrail;
    for (const QStringList& row : auditquery::Query(db, QStringLiteral("SELECT new_value FROM history")))
        inTrail.insert(row.value(0));
    for (const QStringList& row : auditquery::Query(db, QStringLiteral("SELECT detail FROM events")))
        inTrail.insert(row.value(0));
    // The program's saves: each has a file record of its own, whichever session
    // committed it (a save whose records wait in the journal is written by the next
    // commit of any), timed to the second it was made in.
    std::multiset<double> saved;
    for (const QStringList& row : auditquery::Query(db, QStringLiteral("SELECT record_time FROM file_tracking")))
        saved.insert(row.value(0).toDouble());
    const auto isProgram = [](const QString& mark) { return mark.startsWith(QLatin1String("program ")); };
    // "tool w-0-4" gives "w-0-4" and "w-0-4-session", while "tool w-0-4-brief" gives itself alone.
    const auto mark = [](const QString& told) {
        const QString m = told.section(QLatin1Char(' '), 1);
        // A writer's commit holds its history record and its event: both must be there.
        return m.endsWith(QLatin1String("-brief")) ? QStringList{m} : QStringList{m, m + QStringLiteral("-session")};
    };
    Outcome o;
    for (const QString& t : told.acked) {
        if (isProgram(t))
            continue;
        ++o.acked;
        for (const QString& m : mark(t))
            if (!inTrail.count(m)) {
                ++o.lost;
                if (o.missing.size() < 10)
                    o.missing << t;
                // One missing record is enough: a commit that lost both still counts as one loss.
                break;
            }
    }
    for (const QString& t : told.kept) {
        if (isProgram(t))
            continue;
        ++o.kept;
        for (const QString& m : mark(t))
            if (!inTrail.count(m)) {
                ++o.lostKept;
                break;
            }
    }
    // Each save told gets a record of its own: the earliest one left in its time, the
    // saves taken in the order their times end.
    std::vector<std::pair<double, double>> saves;
    for (const QString& t : told.acked) {
        if (!isProgram(t))
            continue;
        // Fields 2 and 3 are the start and end of the save, as day numbers.
        const QStringList f = t.split(QLatin1Char(' '));
        saves.emplace_back(f.value(2).toDouble(), f.value(3).toDouble());
    }
    // With records at 11 and 15 and saves over 10 to 12 and 10 to 20, the one ending at 12 takes
    // 11 and leaves 15 to the other. The other way round, the longer save would take 11 and the
    // shorter would seem lost.
    std::sort(saves.begin(), saves.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    constexpr double kSecond = 1.0 / 86400.0;
    for (const auto& [from, to] : saves) {
        ++o.acked;
        ++o.programAcks;
        // A record's time may lie up to a second before the save began, as it is cut to whole
        // seconds; the hundredth of a second at the end allows for rounding.
        const auto it = saved.lower_bound(from - kSecond);
        if (it != saved.end() && *it <= to + kSecond / 100) {
            // Erases this one record, not all of equal time, so two saves in the same second need
            // two records.
            saved.erase(it);
        } else {
            ++o.lost;
            if (o.missing.size() < 10)
                o.missing << QStringLiteral("program save between %1 and %2").arg(from, 0, 'f', 8).arg(to, 0, 'f', 8);
        }
    }
    return o;
}

int Rounds()
{
    const int asked = qEnvironmentVariableIntValue("MEROVAN_KILL_ROUNDS");
    // An unset or unreadable variable reads as 0 and takes the default below.
    if (asked > 0)
        return asked;
#if defined(__SANITIZE_ADDRESS__)
    return 15;   // the same road, several times slower
#else
    return 60;
#endif
}

int Slowness()
{
#if defined(__SANITIZE_ADDRESS__)
    return 3;
#else
    return 1;
#endif
}

unsigned Seed()
{
    bool ok = false;
    // The flag tells a seed of 0 from no seed, so 0 can be asked for too.
    const unsigned asked = qEnvironmentVariable("MEROVAN_KILL_SEED").toUInt(&ok);
    if (ok)
        return asked;
    return unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
}

} // namespace storekill
