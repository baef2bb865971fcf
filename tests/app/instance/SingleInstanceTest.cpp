// The single-instance hand-over between two real processes, and the request format.
#include "app/instance/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

// Runs a helper program as two separate processes that meet in a temporary folder of the test's
// own. The processes report through a shared log file and their exit codes, so the tests check the
// order of log lines and not timing.
class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("log.txt"));
        // setProcessEnvironment replaces the whole environment, so the system's variables are
        // copied first and the folder is added to them.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("MEROVAN_INSTANCE_DIR"), m_dir.path());
    }
    void TearDown() override {
        // A helper still running is killed and waited for here, before the members are destroyed
        // and its folder is removed.
        if (m_first.state() != QProcess::NotRunning) {
            m_first.kill();
            m_first.waitForFinished(5000);
        }
    }

    // A log that does not exist yet counts as empty, so callers can poll while the helper is still
    // starting.
    QStringList Log() const {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Starts the first instance and waits until it listens.
    // With a gate file the first instance does not listen until the file exists.
    void StartFirst(const QString& listenGate = QString()) {
        // The gate goes into a copy. Put into m_env, it would also reach the second instance
        // started by RunSecond.
        QProcessEnvironment env = m_env;
        if (!listenGate.isEmpty())
            env.insert(QStringLiteral("MV_HELPER_LISTEN_GATE"), listenGate);
        m_first.setProcessEnvironment(env);
        m_first.start(QStringLiteral(MV_INSTANCE_HELPER), {m_log});
        ASSERT_TRUE(m_first.waitForStarted(5000));
        // A gated helper cannot report "listening" yet, so waiting for it would run into the time
        // limit. The caller has to wait for a sign of its own.
        if (!listenGate.isEmpty())
            return;
        QElapsedTimer t;
        t.start();
        while (!Log().contains(QStringLiteral("listening")) && t.elapsed() < 10000)
            QThread::msleep(20);
        ASSERT_TRUE(Log().contains(QStringLiteral("listening")));
    }

    // Runs a second instance to its end; answers its exit code.
    int RunSecond(const QStringList& extra, QStringList* logAtExit = nullptr) {
        // Returns -1 if the process does not start or is not finished after 20 seconds. The log is
        // read right after the exit, so it shows what the first instance had done by then.
        QProcess second;
        second.setProcessEnvironment(m_env);
        second.start(QStringLiteral(MV_INSTANCE_HELPER), QStringList{m_log} + extra);
        if (!second.waitForFinished(20000))
            return -1;
        if (logAtExit)
            *logAtExit = Log();
        return second.exitCode();
    }

    QTemporaryDir m_dir;
    QString m_log;
    QProcessEnvironment m_env;
    QProcess m_first;
};

// Exit code 3 is what the helper returns after a completed hand-over. The blank and the two
// non-ASCII letters check that the path survives the way between the processes unchanged.
TEST_F(HandOverTest, SecondStartWithPathOpensItInTheFirstAndEndsAfterwards) {
    StartFirst();
    const QString path = QStringLiteral("/data/Run 1/Batch \u00e9\u4e2d.KVR");
    QStringList logAtExit;
    EXPECT_EQ(RunSecond({path}, &logAtExit), 3);
    // The first instance logs the open before it answers: the second one ended only
    // after the request had been handled.
    EXPECT_EQ(logAtExit, (QStringList{"listening", "activate", "open " + path}));
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

// Without a path the log stops at "activate": no open request with an empty path may follow.
TEST_F(HandOverTest, SecondStartWithoutPathOnlyBringsTheFirstForward) {
    StartFirst();
    QStringList logAtExit;
    EXPECT_EQ(RunSecond({}, &logAtExit), 3);
    EXPECT_EQ(logAtExit, (QStringList{"listening", "activate"}));
}

// The second start finds the lock taken but nobody listening. It must end with 4 instead of 3, and
// its path must not be opened.
TEST_F(HandOverTest, SecondStartBeforeTheFirstListensEndsQuietly) {
    const QString gate = m_dir.filePath(QStringLiteral("listen-now"));
    StartFirst(gate);
    // The first process has taken the lock and waits for the gate before it listens.
    QElapsedTimer t;
    t.start();
    // Waiting for the lock file makes sure the first process holds its claim. A second one started
    // sooner could take the lock itself and become the first.
    while (!QFile::exists(m_dir.filePath("Merovan-" + merovan::CSingleInstance::AccountName() + ".lock"))
           && t.elapsed() < 20000)
        QThread::msleep(20);
    QStringList logAtExit;
    EXPECT_EQ(RunSecond({QStringLiteral("/x.kvr")}, &logAtExit), 4);
    EXPECT_FALSE(logAtExit.contains(QStringLiteral("open /x.kvr")));
    // The file's existence is enough to let the first instance go on, so nothing is written to it.
    // TearDown then stops the process.
    QFile open(gate);
    EXPECT_TRUE(open.open(QIODevice::WriteOnly));
}

// SIGKILL cannot be caught, so the first instance has no chance to release its lock or remove its
// files.
TEST_F(HandOverTest, LockOfACrashedInstanceIsTakenOver) {
    StartFirst();
    ::kill(static_cast<pid_t>(m_first.processId()), SIGKILL);
    ASSERT_TRUE(m_first.waitForFinished(5000));
    // The old log already contains "listening". If it stayed, StartFirst would return at once
    // without proof that the new process listens.
    QFile::remove(m_log);
    StartFirst();   // must claim the lock and listen again
    // The new instance ends itself on this request, so a clean exit also shows that it was
    // serving.
    EXPECT_EQ(RunSecond({QStringLiteral("quit")}), 3);
    EXPECT_TRUE(m_first.waitForFinished(5000));
}

TEST_F(HandOverTest, OversizedRequestIsRefusedAndTheInstanceKeepsServing) {
    StartFirst();
    // This object never claims anything. It has the same name and folder as the helper, so it
    // yields the path of the helper's socket.
    merovan::CSingleInstance probe(QStringLiteral("Merovan"), m_dir.path());
    {
        QLocalSocket s;
        s.connectToServer(probe.ServerPath());
        ASSERT_TRUE(s.waitForConnected(3000));
        // The body is two bytes over the limit.
        s.write(merovan::BuildRequest(merovan::kRequestOpenFile,
                                      QByteArray(merovan::kMaxRequestBytes + 2, 'a')));
        s.waitForBytesWritten(3000);
        // The instance closes the connection without answering.
        QElapsedTimer t;
        t.start();
        // waitForReadyRead also handles the disconnect, so the loop sees the state change without
        // a running event loop. It gives up after five seconds.
        while (s.state() == QLocalSocket::ConnectedState && t.elapsed() < 5000)
            s.waitForReadyRead(100);
        EXPECT_EQ(s.bytesAvailable(), 0);
        EXPECT_NE(s.state(), QLocalSocket::ConnectedState);
    }
    EXPECT_FALSE(Log().join(u'|').contains(QStringLiteral("open a")));
    // A normal request after the refused one proves that just that connection was closed and the
    // instance still listens.
    EXPECT_EQ(RunSecond({QStringLiteral("/ok.sld")}), 3);
    EXPECT_TRUE(Log().contains(QStringLiteral("open /ok.sld")));
}

// The path has 13 characters of two bytes each, and the terminator adds one more: (13 + 1) * 2 =
// 28 bytes.
TEST(OpenRequestFormat, PathRoundTripsWithItsTerminator) {
    const QString path = QStringLiteral("C:/a b/\u00fc\u00df.kvr");
    const QByteArray body = merovan::EncodeOpenPath(path);
    EXPECT_EQ(body.size(), (path.size() + 1) * 2);   // the byte count includes the zero
    EXPECT_EQ(body.right(2), QByteArray(2, '\0'));
    EXPECT_EQ(merovan::DecodeOpenPath(body), path);
}

// The first body holds "ab", a zero, "cd" and a zero, 12 bytes in all, and decoding stops after
// "ab". The second loses its terminator and gains one byte: of 5 bytes, two whole characters are
// decoded and the last is left over. An empty body gives an empty path.
TEST(OpenRequestFormat, DecodeStopsAtTheFirstZeroAndIgnoresAnOddByte) {
    QByteArray body = merovan::EncodeOpenPath(QStringLiteral("ab"));
    body += merovan::EncodeOpenPath(QStringLiteral("cd"));
    EXPECT_EQ(merovan::DecodeOpenPath(body), QStringLiteral("ab"));
    QByteArray odd = merovan::EncodeOpenPath(QStringLiteral("xy")).left(4) + 'z';
    EXPECT_EQ(merovan::DecodeOpenPath(odd), QStringLiteral("xy"));
    EXPECT_EQ(merovan::DecodeOpenPath(QByteArray()), QString());
}

// Both a null pointer and a socket that was never connected are answered with false.
TEST(OpenRequestFormat, NothingIsSentWithoutAConnectedTarget) {
    EXPECT_FALSE(merovan::SendOpenFileRequest(nullptr, QStringLiteral("/a")));
    QLocalSocket unconnected;
    EXPECT_FALSE(merovan::SendOpenFileRequest(&unconnected, QStringLiteral("/a")));
}

} // namespace

namespace {

// Failed has to stay distinct from HeldByOther. A caller that mixed them up would try to hand its
// path to an instance that does not exist.
TEST(Claim, UnwritableFolderIsAFailureNotAnotherInstance) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file where the folder should be: the lock cannot be made there.
    const QString notADir = dir.filePath("file");
    // Opening for writing creates the file, and nothing needs to be in it.
    QFile f(notADir);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    merovan::CSingleInstance instance(QStringLiteral("Merovan"), notADir);
    EXPECT_EQ(instance.TryClaimEx(), merovan::CSingleInstance::Claim::Failed);
    EXPECT_FALSE(instance.ClaimError().isEmpty());
}

// The lock also excludes a second object in the same process. The first object must stay alive
// while the second one tries.
TEST(Claim, SecondObjectInTheSameFolderSeesTheHolder) {
    QTemporaryDir dir;
    merovan::CSingleInstance first(QStringLiteral("Merovan"), dir.path());
    ASSERT_EQ(first.TryClaimEx(), merovan::CSingleInstance::Claim::Claimed);
    merovan::CSingleInstance second(QStringLiteral("Merovan"), dir.path());
    EXPECT_EQ(second.TryClaimEx(), merovan::CSingleInstance::Claim::HeldByOther);
}

} // namespace
