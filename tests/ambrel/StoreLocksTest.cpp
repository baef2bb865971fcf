// An open session keeps SQLite's locks on the database for as long as it is open, whatever
// else its process does with the store: another session of its own opening and ending,
// the store's files shared with the audit group, the trail read or checked. Without
// them another process that closes its last connection takes the database for unused,
// checkpoints it and removes the write-ahead log under the session, whose later commits
// then go to a file nobody else sees and are lost when it is killed, while its head file
// runs ahead ("records are missing at the end").
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AmbrelTestSupport.h"
#include "suite/ambrel/StoreFiles.h"
#include "suite/ambrel/Trail.h"

using namespace ambrel_test;

namespace {

// Whether another process finds a lock of this one on the byte range of the file (a
// process never sees its own locks as conflicting, so a child asks).
bool LockedByThisProcess(const QString& file, off_t start, off_t length)
{
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        struct flock l{};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = start;
        l.l_len = length;
        if (fd < 0 || ::fcntl(fd, F_GETLK, &l) != 0)
            ::_exit(2);
        ::_exit(l.l_type != F_UNLCK && l.l_pid == self ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The shared lock every connection holds on the database file, and the one on its
// shared memory that tells a newcomer the memory is in use.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;
constexpr off_t kShmInUse = 128;

struct Doing {
    const char* name;
    std::function<void(const QString& db)> act;
};

TEST(StoreLocks, AnOpenSessionKeepsItsLocksWhateverElseItsProcessDoes)
{
    const Doing cases[] = {
        {"the store's files shared", [](const QString& db) { ambrel::ShareStoreFiles(db); }},
        {"another session of the process opens, commits and ends",
         [](const QString& db) {
             CAmbrel other;
             ASSERT_EQ(OpenSession(other, db), 0);
             ASSERT_EQ(CommitOneOfEach(other, 7), 0);
         }},
        {"the trail read and checked",
         [](const QString& db) {
             std::vector<AmbrelTrailRecord> records;
             QString error;
             ASSERT_EQ(AmbrelReadTrail(db, AmbrelTrailFilter(), &records, &error), 0) << error.toStdString();
             AmbrelVerifyResult v;
             ASSERT_EQ(CAmbrel::VerifyDatabase(db, v), 0);
         }},
    };
    for (const Doing& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("audit.db"));
        CAmbrel s;
        ASSERT_EQ(OpenSession(s, db), 0);
        ASSERT_EQ(CommitOneOfEach(s, 0), 0);
        ASSERT_TRUE(LockedByThisProcess(db, kSharedFirst, kSharedSize)) << "a session holds the database";
        ASSERT_TRUE(LockedByThisProcess(db + "-shm", kShmInUse, 1));
        c.act(db);
        EXPECT_TRUE(LockedByThisProcess(db, kSharedFirst, kSharedSize));
        EXPECT_TRUE(LockedByThisProcess(db + "-shm", kShmInUse, 1));
        EXPECT_EQ(CommitOneOfEach(s, 1), 0);
    }
}

// A writer process that, besides its session, once runs a short-lived session of its
// own (as a report job's event does); meanwhile another process opens the trail,
// commits and ends. Every commit the writer saw succeed is in the trail after it is
// killed, and the trail is whole.
TEST(StoreLocks, CommitsOfAWriterWhoseProcessRanAShortSessionSurviveItsKill)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("audit.db"));
    {
        CAmbrel first;
        ASSERT_EQ(OpenSession(first, db), 0);
        ASSERT_EQ(CommitOneOfEach(first, 0), 0);
    }
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        CAmbrel s;
        if (OpenSession(s, db) != 0 || CommitOneOfEach(s, 1) != 0)
            ::_exit(2);
        {
            CAmbrel brief;
            if (OpenSession(brief, db) != 0 || CommitOneOfEach(brief, 2) != 0)
                ::_exit(3);
        }
        char c = 'r';
        (void)::write(fromChild[1], &c, 1);
        if (::read(toChild[0], &c, 1) != 1)
            ::_exit(4);
        for (int i = 10; i < 13; ++i) {
            if (CommitOneOfEach(s, i) != 0)
                ::_exit(5);
            c = char('0' + i - 10);   // acknowledged: the commit returned
            (void)::write(fromChild[1], &c, 1);
        }
        for (;;)
            ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1);
    ASSERT_EQ(c, 'r');
    {
        // Another process: it opens the trail, commits and ends.
        const pid_t other = ::fork();
        if (other == 0) {
            bool done = false;
            {
                CAmbrel s;   // closed before the process ends: its last connection
                done = OpenSession(s, db) == 0 && CommitOneOfEach(s, 5) == 0;
            }
            ::_exit(done ? 0 : 1);
        }
        int status = 0;
        ::waitpid(other, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    c = 'g';
    ASSERT_EQ(::write(toChild[1], &c, 1), 1);
    int acknowledged = 0;
    pollfd p{fromChild[0], POLLIN, 0};
    while (acknowledged < 3 && ::poll(&p, 1, 20000) == 1 && ::read(fromChild[0], &c, 1) == 1)
        ++acknowledged;
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_EQ(acknowledged, 3);

    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strTable.toStdString() << " " << v.nSequence << ": "
                                                 << v.strProblem.toStdString();
    // Commits 0, 1, 2 (the short session), 5 (the other process), 10 to 12.
    EXPECT_EQ(Count(db, QStringLiteral("commits")), 7);
    EXPECT_EQ(Query(db, QStringLiteral("SELECT count(*) FROM history WHERE new_value IN ('11', '12', '13')")),
              (std::vector<QStringList>{{"3"}}));
    CAmbrel after;
    EXPECT_EQ(OpenSession(after, db), 0) << after.GetLastErrorText().toStdString();
}

} // namespace
