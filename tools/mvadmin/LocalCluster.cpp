/*
 * Finds or brings up this machine's PostgreSQL cluster through Debian's pg_* tools, and runs a
 * callback under the postgres account. EnsureLocalCluster reads the cluster list, creates or
 * starts a cluster if it must, and returns a connection string. RunAsClusterSuperuser forks so
 * that only the child gives up root; the callback's text comes back through a pipe and its answer
 * as the exit status. The string names postgres over the local socket, so a connection made with
 * it belongs inside such a callback.
 */
#include "LocalCluster.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace mvadmin {
namespace {

constexpr const char* kSuperuserAccount = "postgres";
constexpr const char* kSocketFolder = "/var/run/postgresql";

bool Run(const QString& program, const QStringList& args, QString* out, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(20000) || !p.waitForFinished(180000)) {
        *error = QStringLiteral("%1 did not run: %2").arg(program, p.errorString());
        return false;
    }
    *out = QString::fromLocal8Bit(p.readAll());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3").arg(program, args.join(QLatin1Char(' ')), out->trimmed());
        return false;
    }
    return true;
}

// The newest version of the server installed ("15").
QString NewestVersion()
{
    QString best;
    // Versions are compared as numbers, so 15 beats 9, which text order would not give. A folder
    // name that is not a whole number counts as 0 and is taken only while nothing else has been
    // found.
    for (const QString& v : QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/postgres").arg(v)) &&
            (best.isEmpty() || v.toInt() > best.toInt()))
            best = v;
    return best;
}

} // namespace

QString EnsureLocalCluster(const QString& database, QString* what, QString* error)
{
    if (::geteuid() != 0) {
        *error = QStringLiteral("setting up this machine's compliance server needs root (sudo)");
        return QString();
    }
    QString out;
    // "15 main 5432 online postgres /var/lib/postgresql/15/main /var/log/..."
    if (!Run(QStringLiteral("pg_lsclusters"), {QStringLiteral("--no-header")}, &out, error))
        return QString();
    QStringList cluster;
    // The first usable line is taken, and any later online one replaces it: with 14 down and 15
    // online the result is 15, with both down it is 14, and of several online the last wins.
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() >= 4 && (cluster.isEmpty() || f[3].startsWith(QLatin1String("online"))))
            cluster = f;
    }
    if (cluster.isEmpty()) {
        const QString version = NewestVersion();
        if (version.isEmpty()) {
            *error = QStringLiteral("no PostgreSQL server is installed (scripts/setup installs the package)");
            return QString();
        }
        if (!Run(QStringLiteral("pg_createcluster"), {QStringLiteral("--start"), version, QStringLiteral("main")}, &out,
                 error))
            return QString();
        *what = QStringLiteral("PostgreSQL %1 cluster main made and started").arg(version);
        // The new cluster's port and state come from listing again. The inner call reports into
        // the scratch string out, so the caller's "made and started" stays in *what.
        return EnsureLocalCluster(database, &out, error);
    }
    if (!cluster[3].startsWith(QLatin1String("online"))) {
        if (!Run(QStringLiteral("pg_ctlcluster"), {cluster[0], cluster[1], QStringLiteral("start")}, &out, error))
            return QString();
        *what = QStringLiteral("PostgreSQL %1 cluster %2 started").arg(cluster[0], cluster[1]);
    } else if (what->isEmpty()) {
        *what = QStringLiteral("PostgreSQL %1 cluster %2 running").arg(cluster[0], cluster[1]);
    }
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
        .arg(QLatin1String(kSocketFolder), cluster[2], QLatin1String(kSuperuserAccount), database);
}

int RunAsClusterSuperuser(const std::function<int(QString* report)>& fn, QString* report)
{
    const passwd* pw = ::getpwnam(kSuperuserAccount);
    if (!pw) {
        *report = QStringLiteral("there is no account %1").arg(QLatin1String(kSuperuserAccount));
        return -1;
    }
    // Copied at once, because getpwnam's record is static storage that a later lookup may
    // overwrite.
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (child == 0) {
        ::close(fds[0]);
        // 125 is the exit status when the account cannot be taken. Groups are dropped first and
        // the user id last, since after setuid the process no longer has the right to change its
        // groups.
        int answer = 125;
        QString text;
        if (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 && ::chdir("/") == 0)
            answer = fn(&text);
        else
            text = QStringLiteral("the account %1 cannot be taken").arg(QLatin1String(kSuperuserAccount));
        const QByteArray bytes = text.toUtf8();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fds[1], bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::close(fds[1]);
        ::_exit(answer);
    }
    ::close(fds[1]);
    // Read to the end before waiting: a child with a report larger than the pipe holds would block
    // in write while the parent blocked in waitpid. The end is seen only because the parent has
    // closed its own writing end.
    QByteArray bytes;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        bytes.append(buf, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    *report = QString::fromUtf8(bytes);
    // An exit status keeps only the low 8 bits, so fn's answers must lie in 0 to 255 to come back
    // unchanged.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace mvadmin
