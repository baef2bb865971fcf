/*
 * Makes the OS group, users and folders that a shared-workstation test needs, and runs test code
 * under those users' identities. SetUp stops at the first step that fails and records what it made
 * as it goes, so that TearDown can remove a half-finished set. Test code runs in forked children
 * that give up the super-user's rights for good, while the test process keeps them for the
 * clean-up.
 */
#include "LabUsers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Profile.h"
#include "platform/System.h"

namespace ambrel_test {

namespace {

// Looks in these four folders only, not in PATH; the answer is empty when the tool is in none of
// them.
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

} // namespace

void SharedWorkstation::SetUp()
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two OS users can only be made by the super-user";
    for (const char* tool : {"groupadd", "useradd", "userdel", "groupdel"})
        if (Tool(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(m_dir.isValid());
    // QTemporaryDir makes its folder for the owner alone; without this the two users could not
    // reach their homes or the audit folder below it.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    // The process id keeps the names of test programs running at the same time apart.
    const QString stem = QStringLiteral("mvt%1").arg(::getpid());
    m_group = stem;
    ASSERT_TRUE(RunTool(QStringLiteral("groupadd"), {m_group}));
    // Set as soon as the group exists: gtest calls TearDown even after a failed or skipped SetUp.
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

void SharedWorkstation::TearDown()
{
    // Users first: groupdel refuses a group that is still a user's primary group.
    for (const QString& name : m_users)
        RunTool(QStringLiteral("userdel"), {name});
    if (m_madeGroup)
        RunTool(QStringLiteral("groupdel"), {m_group});
}

void SharedWorkstation::SetFolderMode(mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(m_folder).constData(), mode), 0);
}

QString SharedWorkstation::Home(int i) const
{
    return m_dir.filePath(m_users.value(i));
}

QStringList SharedWorkstation::Identity(int i) const
{
    return {QStringLiteral("bench-07"), User(i), QString(), QStringLiteral("Merovan"), "NA", "NA", "NA", "NA",
            QStringLiteral("Device Name")};
}

void SharedWorkstation::Become(int i, mode_t mask) const
{
    const gid_t gid = m_gid;
    // The user id goes last, because after it the process may no longer change its groups. Exit
    // code 99 tells that the change failed, so bodies should not answer with it.
    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(m_uids[size_t(i)]) != 0)
        ::_exit(99);
    ::umask(mask);
    platform::SetProfileRoot(Home(i));
}

int SharedWorkstation::RunAs(int i, mode_t mask, const std::function<int()>& body) const
{
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit leaves out the exit handlers and stream buffers the child inherited from the test
        // process.
        Become(i, mask);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only the low eight bits of the body's answer arrive here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

storekill::Started SharedWorkstation::StartAs(int i, mode_t mask, const std::function<void(int out)>& body) const
{
    return storekill::Fork([&](int out) {
        Become(i, mask);
        body(out);
    });
}

} // namespace ambrel_test
