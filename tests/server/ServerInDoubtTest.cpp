// A commit whose answer is lost with the connection, the server then staying away: the
// session cannot know whether the commit went through, keeps its records in the journal,
// and the next commit that gets through writes them only if they are not in the trail
// already. A relay between the session and the server (a Unix socket of its own) loses
// the answer of one COMMIT and then turns connections away for a while.

#include "ServerTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"

using namespace server_test;

namespace {

// Opens a stream socket on a file system path, listening when listen is true and connected to a
// listener there when it is false. The caller owns the descriptor that comes back and must close
// it. Each failure gives -1, with the descriptor already closed if one had been opened.
int UnixSocket(const QString& path, bool listen)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name must leave room for its terminating zero, which comes from the zeroed struct
    // because the copy below brings none. With the 108 bytes Linux gives sun_path, 107 bytes fit
    // and 108 are turned down.
    if (name.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) {
        ::close(fd);
        return -1;
    }
    std::memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const auto* a = reinterpret_cast<const sockaddr*>(&addr);
    const bool ok = listen ? ::bind(fd, a, sizeof addr) == 0 && ::listen(fd, 16) == 0
                           : ::connect(fd, a, sizeof addr) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Passes bytes unchanged between the session and the server, with one thread accepting and one
// more per connection. The test's thread arms the loss through atomics. The pump that sees the
// COMMIT drops the answer, starts the time away and ends, and the accept loop then closes
// newcomers until that time is over.
class Relay {
public:
    Relay(const QString& listenPath, const QString& serverPath) : m_server(serverPath)
    {
        m_listen = UnixSocket(listenPath, true);
        // The thread starts in the constructor body, when the members it uses are all initialised.
        // If the socket could not be opened there is no thread, and IsListening() tells the
        // caller.
        if (m_listen >= 0)
            m_accept = std::thread([this] { AcceptLoop(); });
    }
    ~Relay()
    {
        m_stop = true;
        // The accept thread is joined first because it adds to m_pumps; only after that can the
        // list be walked without a race. The listening descriptor is closed last, when no thread
        // polls it any more.
        if (m_accept.joinable())
            m_accept.join();
        for (std::thread& t : m_pumps)
            t.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    bool IsListening() const { return m_listen >= 0; }
    // The next COMMIT reaches the server, its answer is dropped with both ends of the
    // connection, and new connections are turned away for `away`.
    void LoseNextCommitAnswer(std::chrono::milliseconds away)
    {
        m_away = away;
        // Set after m_away, so a pump that finds the flag raised also reads the new duration.
        m_loseCommit = true;
    }
    bool Lost() const { return m_lost; }
    bool Away() const { return std::chrono::steady_clock::now() < AwayUntil(); }

private:
    std::chrono::steady_clock::time_point AwayUntil() const
    {
        std::lock_guard lock(m_mutex);
        return m_awayUntil;
    }
    void AcceptLoop()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The 50 ms limit lets the loop look at m_stop again when nobody connects, which
            // bounds the wait in the destructor.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // While away, a connection is still accepted and then closed at once, so the session
            // sees it end without an answer. A server that cannot be reached is treated the same
            // way.
            const int server = Away() ? -1 : UnixSocket(m_server, false);
            if (server < 0) {
                ::close(client);
                continue;
            }
            m_pumps.emplace_back([this, client, server] { Pump(client, server); });
        }
    }
    void Pump(int client, int server)
    {
        char buffer[65536];
        bool dropping = false;   // the COMMIT went on: its answer is not handed back
        while (!m_stop) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            // Any event counts, not just POLLIN: a hang-up or an error also leads to the read,
            // which then returns 0 or less and ends the pump.
            if (p[0].revents) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                // The length 7 takes in the zero byte after the word, so the statement text must
                // end there: "COMMIT" as a whole query matches, "COMMITTED" does not. The word
                // must arrive within one read.
                if (m_loseCommit && QByteArray::fromRawData(buffer, n).contains(QByteArray("COMMIT", 7))) {
                    // Lowered at once so that a single COMMIT is caught and later ones pass.
                    m_loseCommit = false;
                    dropping = true;
                }
                if (::write(server, buffer, static_cast<size_t>(n)) != n)
                    break;
            }
            if (p[1].revents) {
                const ssize_t n = ::read(server, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                if (dropping) {
                    {
                        // The time away is set, and m_lost after it, before the sockets are closed
                        // below. A session that notices the broken connection and reconnects at
                        // once is therefore already turned away.
                        std::lock_guard lock(m_mutex);
                        m_awayUntil = std::chrono::steady_clock::now() + m_away.load();
                    }
                    m_lost = true;
                    break;
                }
                if (::write(client, buffer, static_cast<size_t>(n)) != n)
                    break;
            }
        }
        ::close(client);
        ::close(server);
    }

    QString m_server;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_loseCommit{false};
    std::atomic<bool> m_lost{false};
    std::atomic<std::chrono::milliseconds> m_away{std::chrono::milliseconds(0)};
    // Guards m_awayUntil, written by a pump and read by the accept loop and the test; mutable so
    // the const readers can lock it.
    mutable std::mutex m_mutex;
    // Starts at the clock's epoch, so Away() is false until an answer has been lost.
    std::chrono::steady_clock::time_point m_awayUntil;
    std::thread m_accept;
    std::vector<std::thread> m_pumps;
};

DBEventRecord Event(const QString& user, const QString& text)
{
    DBEventRecord e;
    e.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    e.m_strUserName = user;
    e.m_strApplication = QStringLiteral("Merovan");
    e.m_strEvent = text;
    return e;
}

TEST_F(ServerDatabase, ACommitWhoseAnswerIsLostIsWrittenOnceFromTheJournal)
{
    QString why;
    if (!TwoAnalysts(&why))
        GTEST_SKIP() << "two OS accounts are needed: " << why.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.filePath(kAnna);
    ASSERT_TRUE(QDir().mkpath(home));
    const passwd* pw = ::getpwnam(kAnna.toLocal8Bit().constData());
    ASSERT_NE(pw, nullptr);
    // The account needs to own this directory to create the relay's socket and the profile in it.
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), pw->pw_uid, pw->pw_gid), 0);
    // A temporary directory is open to its owner alone; others need access here to reach the home
    // inside it.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString port = QRegularExpression(QStringLiteral("port=(\\d+)")).match(Workstation()).captured(1);
    ASSERT_FALSE(port.isEmpty());
    // libpq takes a host that is a directory and looks there for .s.PGSQL.<port>. With port 5433,
    // the relay listens on .s.PGSQL.5433 in home, and the same port number leads to it instead of
    // the server.
    const QString socketName = QStringLiteral(".s.PGSQL.") + port;
    const QString server = QDir(cluster->SocketDir()).filePath(socketName);
    const QString workstation = QStringLiteral("host=%1 port=%2 dbname=%3").arg(home, port, database);

    QString report;
    const int rc = pgtest::RunAsAccount(
        kAnna,
        [&](QString* out) {
            // Declared before the session, so it is destroyed after it and outlives the session's
            // connections.
            Relay relay(QDir(home).filePath(socketName), server);
            if (!relay.IsListening()) {
                *out = QStringLiteral("the relay does not listen");
                return 1;
            }
            // The workstation's profile: the server through the relay; a write waits a
            // second at most for the server to come back.
            const QString profile = QDir(home).filePath(QStringLiteral("merovan.ini"));
            testhooks::SystemProfileValues v;
            v.auditServer = workstation;
            v.auditBusyTimeoutMs = QStringLiteral("100");
            v.auditWriteAttempts = QStringLiteral("1");
            if (!testhooks::WriteSystemProfile(profile, v)) {
                *out = QStringLiteral("no profile");
                return 1;
            }
            testhooks::SetTestSystemProfile(profile);
            platform::SetProfileRoot(home);
            CAmbrel s;
            long r = s.Init();
            if (r == AMBREL_S_OK)
                r = s.RegisterAppSession(QStringLiteral("WS1"), kAnna, kAnna, QStringLiteral("Merovan"), QString(),
                                         QString(), QString(), QString(), QStringLiteral("test"));
            auto commit = [&](const QString& text) {
                CDBEventArray a;
                a.Add(Event(kAnna, text));
                const long logged = s.LogEventRecords(a);
                return logged != AMBREL_S_OK ? logged : s.CommitEventRecords();
            };
            if (r == AMBREL_S_OK)
                r = commit(QStringLiteral("before"));
            if (r != AMBREL_S_OK) {
                *out = QStringLiteral("before: %1").arg(s.GetLastErrorText());
                return 1;
            }
            // Ten seconds outlast the second a write may wait, so the commit fails while the
            // server is still away.
            relay.LoseNextCommitAnswer(std::chrono::seconds(10));
            r = commit(QStringLiteral("in doubt"));
            // Lost() shows that the failure came from the dropped answer and not from some other
            // broken connection.
            if (r != AMBREL_E_CONNECTION_DOWN || s.GetPendingEventCount() != 0 || !relay.Lost()) {
                *out = QStringLiteral("in doubt: 0x%1 %2, %3 waiting, answer lost: %4")
                           .arg(static_cast<unsigned long>(r), 8, 16, QLatin1Char('0'))
                           .arg(s.GetLastErrorText())
                           .arg(s.GetPendingEventCount())
                           .arg(relay.Lost());
                return 1;
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            // Waits out the rest of the ten seconds; the two minutes only keep a failing run from
            // hanging.
            while (relay.Away() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            r = commit(QStringLiteral("after"));
            if (r != AMBREL_S_OK) {
                *out = QStringLiteral("after: %1").arg(s.GetLastErrorText());
                return 1;
            }
            return 0;
        },
        &report);
    ASSERT_EQ(rc, 0) << report.toStdString();
    QStringList events;
    for (const QStringList& row : Rows(QStringLiteral("SELECT event FROM merovan.events ORDER BY seq")))
        events << row.value(0);
    // A replay that did not look in the trail first would give "before, in doubt, in doubt,
    // after".
    EXPECT_EQ(events.join(QLatin1String(", ")).toStdString(), "before, in doubt, after");
}

} // namespace
