// One workstation, several lab users, one trail: two OS users of the audit folder's group
// (made for the test where it runs as the super-user) both commit, whatever their umask;
// in a folder that is sticky (as set-up made it before) the second user's records wait in
// his journal and reach the trail once the folder is shared. And what a user verified of
// the trail binds it: an older copy put back with its own head file, which verifies by
// itself, is noticed until the administrator seals it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AmbrelTestSupport.h"
#include "platform/Profile.h"
#include "platform/System.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/Trail.h"

using namespace ambrel_test;

namespace {

QString Tool(const QString& name)
{
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

bool RunTool(const QString& tool, const QStringList& args)
{
    const platform::ProcessResult r = platform::RunProcess(Tool(tool), args, 60000, QString(), true);
    return r.started && r.exitCode == 0;
}

// What a lab user's run does: one history record committed; its answer as exit code.
enum Outcome { kCommitted = 0, kInitFailed = 1, kDownJournaled = 3, kDownKept = 4, kOther = 5 };

class SharedWorkstation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "two OS users can only be made by the super-user";
        for (const char* tool : {"groupadd", "useradd", "userdel", "groupdel"})
            if (Tool(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        const QString stem = QStringLiteral("mvt%1").arg(::getpid());
        m_group = stem;
        ASSERT_TRUE(RunTool(QStringLiteral("groupadd"), {m_group}));
        m_madeGroup = true;
        const group* g = ::getgrnam(m_group.toLatin1().constData());
        ASSERT_NE(g, nullptr);
        m_gid = g->gr_gid;
        for (const char* suffix : {"a", "b"}) {
            const QString name = stem + QLatin1String(suffix);
            ASSERT_TRUE(RunTool(QStringLiteral("useradd"), {"-M", "-N", "-g", m_group, "-s", "/usr/sbin/nologin", name}));
            m_users << name;
            const passwd* p = ::getpwnam(name.toLatin1().constData());
            ASSERT_NE(p, nullptr);
            m_uids.push_back(p->pw_uid);
            // Each user's own profile (his journal, what he verified).
            const QString home = m_dir.filePath(name);
            ASSERT_TRUE(QDir().mkpath(home));
            ASSERT_EQ(::chown(QFile::encodeName(home).constData(), p->pw_uid, m_gid), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
        }
        // The audit folder as set-up makes it: root's, the users' group, setgid.
        m_folder = m_dir.filePath(QStringLiteral("audit"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        ASSERT_EQ(::chown(QFile::encodeName(m_folder).constData(), 0, m_gid), 0);
        SetFolderMode(02770);
    }
    void TearDown() override
    {
        for (const QString& name : m_users)
            RunTool(QStringLiteral("userdel"), {name});
        if (m_madeGroup)
            RunTool(QStringLiteral("groupdel"), {m_group});
    }
    void SetFolderMode(mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(m_folder).constData(), mode), 0);
    }
    QString Db() const { return m_folder + QStringLiteral("/audit.db"); }

    // User i's run in a process of his own, with his umask.
    int CommitAs(int i, mode_t mask, const QString& value)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const gid_t gid = m_gid;
            if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(m_uids[size_t(i)]) != 0)
                ::_exit(kOther);
            ::umask(mask);
            platform::SetProfileRoot(m_dir.filePath(m_users[i]));
            AmbrelConfig c = ConfigFor(Db());
            c.nBusyTimeoutMs = 200;
            c.nWriteAttempts = 5;
            CAmbrel s;
            if (s.Init(c) != 0)
                ::_exit(kInitFailed);
            const long reg = s.RegisterAppSession("bench-07", m_users[i], "", "Merovan", "NA", "NA", "NA", "NA",
                                                  "Device Name");
            if (reg != 0 && reg != AMBREL_E_CONNECTION_DOWN)
                ::_exit(kOther);
            CDBHistoryArray h;
            DBHistoryRecord r = History(QStringLiteral("Exclude"), QStringLiteral("No"), value);
            r.m_strUserName = m_users[i];
            h.Add(r);
            (void)s.LogHistoryRecords(h);
            const long rc = s.CommitHistoryRecords(QString(), QString());
            if (rc == 0)
                ::_exit(kCommitted);
            if (rc == AMBREL_E_CONNECTION_DOWN)
                ::_exit(s.GetPendingHistoryCount() == 0 ? kDownJournaled : kDownKept);
            ::_exit(kOther);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    QTemporaryDir m_dir;
    QString m_group;
    gid_t m_gid = 0;
    bool m_madeGroup = false;
    QStringList m_users;
    std::vector<uid_t> m_uids;
    QString m_folder;
};

TEST_F(SharedWorkstation, TwoLabUsersOfTheAuditGroupBothCommit)
{
    // The folder sticky, as set-up made it before: the second user cannot replace the
    // first one's head file, and his records wait in his journal.
    SetFolderMode(03770);
    EXPECT_EQ(CommitAs(0, 077, QStringLiteral("a1")), kCommitted);
    EXPECT_EQ(CommitAs(1, 022, QStringLiteral("b1")), kDownJournaled);

    // Shared as set-up makes it now: both write, and the second user's waiting record
    // goes in with his next commit.
    SetFolderMode(02770);
    EXPECT_EQ(CommitAs(1, 022, QStringLiteral("b2")), kCommitted);
    EXPECT_EQ(CommitAs(0, 077, QStringLiteral("a2")), kCommitted);
    EXPECT_EQ(CommitAs(1, 077, QStringLiteral("b3")), kCommitted);

    EXPECT_EQ(Query(Db(), QStringLiteral("SELECT user_name, new_value FROM history ORDER BY seq")),
              (std::vector<QStringList>{{m_users[0], "a1"}, {m_users[1], "b1"}, {m_users[1], "b2"},
                                        {m_users[0], "a2"}, {m_users[1], "b3"}}));
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(Db(), v), 0) << v.strProblem.toStdString();
    // Every file of the store: the group's to read and write, whoever made it.
    const QStringList files = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(files.contains("audit.db") && files.contains("audit.db.head") && files.contains("audit.db.lock"))
        << files.join(' ').toStdString();
    for (const QString& f : files) {
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(QDir(m_folder).filePath(f)).constData(), &st), 0) << f.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0660u) << f.toStdString();
        EXPECT_EQ(st.st_gid, m_gid) << f.toStdString();
    }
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
