// The head file beside an embedded trail says where every chain ends, and nothing in it
// goes unchecked: an edited hash, an invented count, a line it never holds are each
// reported by verify and keep the program from writing. No writer leaves it wrong: a
// writer killed between its head file and its commit, or between its commit and the
// head file that follows, leaves a trail that verifies and goes on; a check made while
// others write, and the administrator's new head file written while they do, find the
// two in step.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AmbrelTestSupport.h"
#include "KillRounds.h"
#include "platform/KillPoints.h"
#include "suite/ambrel/AuditHead.h"

using namespace ambrel_test;

namespace {

class HeadFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        MakeTrail(QStringLiteral("audit.db"));
    }
    // A trail of three commits.
    void MakeTrail(const QString& name)
    {
        db = dir.filePath(name);
        CAmbrel s;
        ASSERT_EQ(OpenSession(s, db), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(CommitOneOfEach(s, i), 0);
    }
    QByteArray Head() const
    {
        QFile f(ambrel::HeadFilePath(db));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void SetHead(const QByteArray& text) const
    {
        QFile f(ambrel::HeadFilePath(db));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QTemporaryDir dir;
    QString db;
};

struct HeadEdit {
    const char* name;
    QByteArray (*edit)(QByteArray head);
    const char* problem;
};

QByteArray Replace(QByteArray head, const char* pattern, const QString& with)
{
    QString text = QString::fromLatin1(head);
    text.replace(QRegularExpression(QLatin1String(pattern), QRegularExpression::MultilineOption), with);
    return text.toLatin1();
}

TEST_F(HeadFile, EveryEditIsReportedByVerifyAndKeepsTheProgramFromWriting)
{
    const HeadEdit edits[] = {
        {"a head's hash", [](QByteArray h) { return Replace(h, "^(head events 3) [0-9a-f]+$", "\\1 " + QString(64, 'e')); },
         "the last record differs from the head file"},
        {"an invented count", [](QByteArray h) { return Replace(h, "^head events 3 ", "head events 999 "); },
         "records are missing at the end (the head file shows 999)"},
        {"a seal", [](QByteArray h) { return h + "seal 5f0e4c4e-1d6b-4a55-9a51-6f1b0f1d7c11\n"; },
         "its head file is not valid"},
        {"an earlier version's before line", [](QByteArray h) { return h + "before events 2 " + QByteArray(64, 'b') + "\n"; },
         "its head file is not valid"},
        {"a table the database does not have",
         [](QByteArray h) { return h + "head signatures 1 " + QByteArray(64, 'a') + "\n"; },
         "the head file names a table the database does not have (signatures)"},
        {"a pending head beside a made-up one",
         [](QByteArray h) {
             return Replace(h, "^head events 3 ([0-9a-f]+)$", "head events 3 " + QString(64, 'c') + "\npending events 3 \\1");
         },
         "the last record differs from the head file"},
    };
    for (const HeadEdit& e : edits) {
        SCOPED_TRACE(e.name);
        // A trail of its own each time: the program remembers a trail it found broken.
        MakeTrail(QStringLiteral("audit-%1.db").arg(&e - edits));
        const QByteArray original = Head();
        ASSERT_TRUE(original.contains("\nhead events 3 ")) << original.constData();
        const QByteArray edited = e.edit(original);
        ASSERT_NE(edited, original);
        SetHead(edited);
        AmbrelVerifyResult v;
        EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), AMBREL_E_CHAIN_BROKEN);
        EXPECT_TRUE(v.strProblem.contains(QLatin1String(e.problem))) << v.strProblem.toStdString();
        CAmbrel s;
        EXPECT_EQ(OpenSession(s, db), AMBREL_E_CONNECTION_DOWN) << s.GetLastErrorText().toStdString();
    }
}

// The child commits once and stops at the point; killed there, it leaves the trail that
// its next user finds.
struct KillPointCase {
    const char* point;
    long long commits;   // in the trail afterwards
};

const char* g_point = nullptr;
int g_report = -1;

void StopAt(const char* name)
{
    if (std::strcmp(name, g_point) != 0)
        return;
    (void)::write(g_report, "k", 1);
    for (;;)
        ::pause();
}

TEST_F(HeadFile, AWriterKilledBesideItsCommitLeavesATrailThatVerifiesAndGoesOn)
{
    const KillPointCase cases[] = {{"store: head pending", 3}, {"store: committed", 4}};
    long long before = 3;
    for (const KillPointCase& c : cases) {
        SCOPED_TRACE(c.point);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            CAmbrel s;
            if (OpenSession(s, db) != 0)
                ::_exit(2);
            g_point = c.point;
            g_report = fds[1];
            platform::SetKillPointHandler(StopAt);
            (void)CommitOneOfEach(s, 10);
            ::_exit(3);
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char k = 0;
        const bool reached = ::poll(&p, 1, 30000) == 1 && ::read(fds[0], &k, 1) == 1;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        ASSERT_TRUE(reached);
        EXPECT_EQ(Count(db, QStringLiteral("commits")), before + (c.commits - 3));
        AmbrelVerifyResult v;
        EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strProblem.toStdString();
        CAmbrel next;
        EXPECT_EQ(OpenSession(next, db), 0) << next.GetLastErrorText().toStdString();
        EXPECT_EQ(CommitOneOfEach(next, 11), 0);
        EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strProblem.toStdString();
        EXPECT_FALSE(Head().contains("pending")) << "at rest the head file names the heads alone";
        before = Count(db, QStringLiteral("commits"));
    }
}

// A trail that cannot be read now (another process holds the database alone) is
// down for the check and for the program, never broken: once it can be read again it
// verifies and takes records.
TEST_F(HeadFile, ATrailThatCannotBeReadNowIsDownNeverBroken)
{
    const storekill::Started holder = storekill::Fork([this](int out) {
        sqlite3* h = nullptr;
        if (sqlite3_open(QFile::encodeName(db).constData(), &h) != SQLITE_OK ||
            sqlite3_exec(h, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM events", nullptr,
                         nullptr, nullptr) != SQLITE_OK)
            ::_exit(2);
        storekill::Tell(out, "held");
        for (;;)
            ::pause();
    });
    ASSERT_GT(holder.pid, 0);
    char c = 0;
    pollfd p{holder.out, POLLIN, 0};
    ASSERT_TRUE(::poll(&p, 1, 20000) == 1 && ::read(holder.out, &c, 1) == 1);
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), AMBREL_E_CONNECTION_DOWN) << v.strProblem.toStdString();
    {
        AmbrelConfig busy = ConfigFor(db);
        busy.nBusyTimeoutMs = 50;
        busy.nWriteAttempts = 2;
        busy.nWholeTrailRecords = AmbrelConfig::kWholeTrailAtStartUp;
        CAmbrel s;
        ASSERT_EQ(s.Init(busy), 0);
        EXPECT_EQ(s.RegisterAppSession("PC", TestUser(), "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
                  AMBREL_E_CONNECTION_DOWN);
        EXPECT_FALSE(s.GetLastErrorText().contains(QLatin1String("broken"))) << s.GetLastErrorText().toStdString();
    }
    ::kill(holder.pid, SIGKILL);
    int status = 0;
    ::waitpid(holder.pid, &status, 0);
    ::close(holder.out);
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strProblem.toStdString();
    CAmbrel s;
    EXPECT_EQ(OpenSession(s, db), 0) << s.GetLastErrorText().toStdString();
    EXPECT_EQ(CommitOneOfEach(s, 3), 0);
}

// While another process commits as fast as it can: verify never finds the head file out
// of step, and the administrator's new head file (for one that went missing) leaves the
// trail whole.
TEST_F(HeadFile, ChecksAndANewHeadFileWhileAnotherProcessWritesFindTheTwoInStep)
{
    const storekill::Started writer = storekill::Fork([this](int out) {
        storekill::WriteUntilKilled(out, ConfigFor(db),
                                    {"PC", TestUser(), "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"},
                                    QStringLiteral("w"), 0);
    });
    ASSERT_GT(writer.pid, 0);
    // One more of its commits between one check and the next.
    const auto nextCommit = [&writer] {
        pollfd p{writer.out, POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 20000) == 1 && ::read(writer.out, &c, 1) == 1)
            if (c == '\n')
                return true;
        return false;
    };
    int broken = 0, sealed = 0;
    QString first;
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(nextCommit());
        AmbrelVerifyResult v;
        const long rc = CAmbrel::VerifyDatabase(db, v);
        if (rc != 0 && ++broken == 1)
            first = v.strProblem;
        if (i % 6 == 5) {
            QFile::remove(ambrel::HeadFilePath(db));
            QString id, error;
            sealed += CAmbrel::SealDatabase(db, &id, &error) == 0;
        }
    }
    ::kill(writer.pid, SIGKILL);
    int status = 0;
    ::waitpid(writer.pid, &status, 0);
    ::close(writer.out);
    EXPECT_EQ(broken, 0) << first.toStdString();
    EXPECT_EQ(sealed, 5);
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strProblem.toStdString();
    EXPECT_GT(Count(db, QStringLiteral("commits")), 10);
}

} // namespace
