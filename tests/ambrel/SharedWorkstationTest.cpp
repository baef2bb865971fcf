// One workstation, several lab users, one trail: two OS users of the audit folder's group
// (made for the test where it runs as the super-user) both commit, whatever their umask;
// in a folder that is sticky (as set-up made it before) the second user's records wait in
// his journal and reach the trail once the folder is shared. And what a user verified of
// the trail binds it: an older copy put back with its own head file, which verifies by
// itself, is noticed until the administrator restarts the trail after the break.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "AmbrelTestSupport.h"
#include "LabUsers.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/Trail.h"

using namespace ambrel_test;

namespace {

// What a lab user's run does: one history record committed; its answer as exit code.
enum Outcome { kCommitted = 0, kInitFailed = 1, kDownJournaled = 3, kDownKept = 4, kOther = 5 };

// User i's run in a process of his own, with his umask: one history record committed.
int CommitAs(const SharedWorkstation& w, int i, mode_t mask, const QString& value)
{
    return w.RunAs(i, mask, [&] {
        AmbrelConfig c = ConfigFor(w.Db());
        c.nBusyTimeoutMs = 200;
        c.nWriteAttempts = 5;
        CAmbrel s;
        if (s.Init(c) != 0)
            return int(kInitFailed);
        const long reg = s.RegisterAppSession("bench-07", w.User(i), "", "Merovan", "NA", "NA", "NA", "NA",
                                              "Device Name");
        if (reg != 0 && reg != AMBREL_E_CONNECTION_DOWN)
            return int(kOther);
        CDBHistoryArray h;
        DBHistoryRecord r = History(QStringLiteral("Exclude"), QStringLiteral("No"), value);
        r.m_strUserName = w.User(i);
        h.Add(r);
        (void)s.LogHistoryRecords(h);
        const long rc = s.CommitHistoryRecords(QString(), QString());
        if (rc == 0)
            return int(kCommitted);
        if (rc == AMBREL_E_CONNECTION_DOWN)
            return int(s.GetPendingHistoryCount() == 0 ? kDownJournaled : kDownKept);
        return int(kOther);
    });
}

TEST_F(SharedWorkstation, TwoLabUsersOfTheAuditGroupBothCommit)
{
    // The folder sticky, as set-up made it before: the second user cannot replace the
    // first one's head file, and his records wait in his journal.
    SetFolderMode(03770);
    EXPECT_EQ(CommitAs(*this, 0, 077, QStringLiteral("a1")), kCommitted);
    EXPECT_EQ(CommitAs(*this, 1, 022, QStringLiteral("b1")), kDownJournaled);

    // Shared as set-up makes it now: both write, and the second user's waiting record
    // goes in with his next commit.
    SetFolderMode(02770);
    EXPECT_EQ(CommitAs(*this, 1, 022, QStringLiteral("b2")), kCommitted);
    EXPECT_EQ(CommitAs(*this, 0, 077, QStringLiteral("a2")), kCommitted);
    EXPECT_EQ(CommitAs(*this, 1, 077, QStringLiteral("b3")), kCommitted);

    EXPECT_EQ(Query(Db(), QStringLiteral("SELECT user_name, new_value FROM history ORDER BY seq")),
              (std::vector<QStringList>{{User(0), "a1"}, {User(1), "b1"}, {User(1), "b2"},
                                        {User(0), "a2"}, {User(1), "b3"}}));
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(Db(), v), 0) << v.strProblem.toStdString();
    // Every file of the store: the group's to read and write, whoever made it.
    const QStringList files = QDir(Folder()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(files.contains("audit.db") && files.contains("audit.db.head") && files.contains("audit.db.lock"))
        << files.join(' ').toStdString();
    for (const QString& f : files) {
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(QDir(Folder()).filePath(f)).constData(), &st), 0) << f.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0660u) << f.toStdString();
        EXPECT_EQ(st.st_gid, Group()) << f.toStdString();
    }
}

// Two OS users' writers on the trail, killed at random moments round after round (a
// third of the rounds of the store's kill test): no acknowledged commit lost, no
// trail broken, whoever wrote last.
TEST_F(SharedWorkstation, TwoUsersWritersKilledAtRandomLoseNothingAndBreakNothing)
{
    const int rounds = std::max(3, storekill::Rounds() / 3);
    const unsigned seed = storekill::Seed();
    std::cout << "two users' kill rounds: " << rounds << ", seed " << seed << std::endl;
    std::mt19937 random(seed);
    const AmbrelConfig config = ConfigFor(Db());
    const auto writer = [&](const QString& name, int user) {
        return storekill::WriterKind{name,
                                     [=, this](int round) {
                                         return StartAs(user, user == 0 ? 077 : 022, [=, this](int out) {
                                             storekill::WriteUntilKilled(out, config, Identity(user), name, round);
                                         });
                                     },
                                     50, 1500};
    };
    const std::vector<storekill::WriterKind> writers = {writer("a", 0), writer("b", 1), writer("b2", 1)};
    // As each user's program opens it: 0, or 1 when the trail is down for him.
    const auto opens = [&](int user, bool commit) {
        return RunAs(user, 022, [&] {
            CAmbrel s;
            AmbrelConfig c = config;
            c.nWholeTrailRecords = AmbrelConfig::kWholeTrailAtStartUp;
            const QStringList id = Identity(user);
            return s.Init(c) == 0 &&
                           s.RegisterAppSession(id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8]) == 0 &&
                           (!commit || s.CommitAllRecords(QString(), QString()) == 0)
                       ? 0
                       : 1;
        });
    };
    storekill::Told told;
    QStringList broken;
    for (int round = 0; round < rounds && broken.isEmpty(); ++round) {
        storekill::RunRound(writers, round, random, &told);
        AmbrelVerifyResult v;
        if (CAmbrel::VerifyDatabase(Db(), v) != 0)
            broken << QStringLiteral("round %1: %2").arg(round).arg(v.strProblem);
        for (int user : {0, 1})
            if (opens(user, false) != 0)
                broken << QStringLiteral("round %1: down for %2").arg(round).arg(User(user));
    }
    // Each user's next session writes what waits in his journal.
    for (int user : {0, 1})
        if (opens(user, true) != 0)
            broken << QStringLiteral("after the rounds: down for %1").arg(User(user));
    const storekill::Outcome o = storekill::Compare(Db(), told);
    std::cout << "two users' kill test: " << rounds << " rounds, " << o.acked << " commits acknowledged, " << o.kept
              << " kept in the journal, " << o.lost << " lost, " << o.lostKept << " kept lost, " << broken.size()
              << " trails broken" << std::endl;
    EXPECT_TRUE(broken.isEmpty()) << broken.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(o.lost, 0) << o.missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(o.lostKept, 0);
    EXPECT_GT(o.acked, rounds);
}

// Per user, what he verified of the trail: an older copy of the database put back with
// its own head file verifies by itself, but not against what this user verified since,
// and a head file the administrator writes anew changes nothing of that. The trail
// restarted after the break goes on, and what this user verified that the archive lacks
// is written into the new trail in his name.
TEST(VerifiedTrail, AnOlderCopyPutBackIsReportedUntilTheTrailIsRestartedAfterTheBreak)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("audit.db"));
    {
        CAmbrel s;
        ASSERT_EQ(OpenSession(s, db), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(CommitOneOfEach(s, i), 0);
    }
    const QString older = dir.filePath(QStringLiteral("older"));
    ASSERT_TRUE(QDir().mkpath(older));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral(".head")}) {
        if (QFile::exists(db + suffix)) {
            ASSERT_TRUE(QFile::copy(db + suffix, older + "/audit.db" + suffix));
        }
    }
    {
        CAmbrel s;
        ASSERT_EQ(OpenSession(s, db), 0);
        ASSERT_EQ(CommitOneOfEach(s, 3), 0);
    }
    {
        CAmbrel s;   // verifies the four commits
        ASSERT_EQ(OpenSession(s, db), 0);
    }
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral(".head")})
        QFile::remove(db + suffix);
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral(".head")}) {
        if (QFile::exists(older + "/audit.db" + suffix)) {
            ASSERT_TRUE(QFile::copy(older + "/audit.db" + suffix, db + suffix));
        }
    }
    AmbrelVerifyResult v;
    ASSERT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << "the copy verifies by itself";

    for (const char* step : {"put back", "with a head file written anew"}) {
        SCOPED_TRACE(step);
        CAmbrel s;
        EXPECT_EQ(OpenSession(s, db), AMBREL_E_CONNECTION_DOWN);
        EXPECT_TRUE(s.GetLastErrorText().contains(QStringLiteral("it was rolled back: table commits ends at record 3, "
                                                                 "this workstation verified it to record 4")))
            << s.GetLastErrorText().toStdString();
        QString before;
        EXPECT_EQ(AmbrelCheckVerifiedBefore(db, &before), AMBREL_E_CHAIN_BROKEN);
        QString id, error;
        ASSERT_EQ(CAmbrel::SealDatabase(db, &id, &error), 0) << error.toStdString();
    }

    QString archive, id, error;
    ASSERT_EQ(AmbrelRestartTrail(db, QStringLiteral("an older copy was put back"),
                                 {"PC", "root-admin", "", "mvadmin", "", "", "", "", "Administrator's tool"}, &archive,
                                 &id, &error),
              0)
        << error.toStdString();
    CAmbrel t;
    EXPECT_EQ(OpenSession(t, db), 0) << t.GetLastErrorText().toStdString();
    EXPECT_EQ(CommitOneOfEach(t, 4), 0);
    const auto events = Query(db, QStringLiteral("SELECT user_name, event, extra1 FROM events ORDER BY seq"));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].mid(0, 2), (QStringList{"root-admin", "Audit trail restarted after a break"}));
    EXPECT_EQ(events[1].mid(0, 2), (QStringList{TestUser(), "Verified records missing after a break"}));
    EXPECT_TRUE(events[1][2].contains(QStringLiteral("it was rolled back"))) << events[1][2].toStdString();
    EXPECT_EQ(CAmbrel::VerifyDatabase(db, v), 0) << v.strProblem.toStdString();
    EXPECT_EQ(AmbrelCheckVerifiedBefore(db, &error), 0) << error.toStdString();
    // The next session of this user has nothing more to say.
    CAmbrel u;
    EXPECT_EQ(OpenSession(u, db), 0);
    EXPECT_EQ(CommitOneOfEach(u, 5), 0);
    EXPECT_EQ(Count(db, QStringLiteral("events")), 4);
}

} // namespace
