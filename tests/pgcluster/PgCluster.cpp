#include "pgcluster/PgCluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <libpq-fe.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace pgtest {
namespace {

constexpr const char* kServerAccount = "postgres";
constexpr int kPort = 5432;

// The folder of initdb, pg_ctl and postgres: one on the path, else the newest of
// Debian's versioned folders.
QString ServerPrograms()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (!onPath.isEmpty()) {
        const QString dir = QFileInfo(QFileInfo(onPath).canonicalFilePath()).absolutePath();
        if (QFileInfo::exists(dir + QStringLiteral("/pg_ctl")) && QFileInfo::exists(dir + QStringLiteral("/postgres")))
            return dir;
    }
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); });
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFileInfo::exists(dir + QStringLiteral("/initdb")) && QFileInfo::exists(dir + QStringLiteral("/pg_ctl")))
            return dir;
    }
    return QString();
}

QString CurrentAccountName()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

bool WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

std::unique_ptr<Cluster>& Instance()
{
    static std::unique_ptr<Cluster> instance;
    return instance;
}

void StopAtExit()
{
    Instance().reset();
}

} // namespace

Cluster* Cluster::Get(QString* why)
{
    static std::mutex mutex;
    static QString failure;
    std::lock_guard lock(mutex);
    if (Instance())
        return Instance().get();
    if (!failure.isEmpty()) {
        *why = failure;
        return nullptr;
    }
    std::unique_ptr<Cluster> c(new Cluster());
    if (!c->Init(&failure)) {
        *why = failure;
        return nullptr;
    }
    Instance() = std::move(c);
    std::atexit(StopAtExit);
    return Instance().get();
}

bool Cluster::Init(QString* why)
{
    m_owner = ::getpid();
    m_bin = ServerPrograms();
    if (m_bin.isEmpty()) {
        *why = QStringLiteral("the PostgreSQL server programs (initdb, pg_ctl) are not installed");
        return false;
    }
    m_asPostgres = RunningAsRoot();
    const passwd* server = m_asPostgres ? ::getpwnam(kServerAccount) : nullptr;
    if (m_asPostgres && !server) {
        *why = QStringLiteral("running as root, but there is no \"%1\" account to run the server").arg(kServerAccount);
        return false;
    }
    // A short path: the socket's path must stay below the system's limit.
    QByteArray templ = "/tmp/mv-pg-XXXXXX";
    if (!::mkdtemp(templ.data())) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    m_dir = QString::fromLocal8Bit(templ);
    // Other accounts reach the socket; the data folder itself is the server's alone.
    ::chmod(templ.constData(), 0755);
    if (server && ::chown(templ.constData(), server->pw_uid, server->pw_gid) != 0) {
        *why = QStringLiteral("%1 cannot be given to the server's account").arg(m_dir);
        return false;
    }

    // The watchdog: when this process ends without stopping the cluster (killed, or
    // crashed), the pipe's end closes, and the watchdog stops the server and removes the
    // folder. It has a session of its own, so that a signal to this process's group
    // does not end it too.
    int fds[2];
    if (::pipe(fds) != 0) {
        *why = QStringLiteral("no pipe for the watchdog");
        return false;
    }
    const QString ctl = m_bin + QStringLiteral("/pg_ctl");
    QString stop = QStringLiteral("'%1' -D '%2/data' -m fast -w -t 60 stop").arg(ctl, m_dir);
    if (m_asPostgres)
        stop = QStringLiteral("runuser -u %1 -- ").arg(QLatin1String(kServerAccount)) + stop;
    const QByteArray script =
        QStringLiteral("cat >/dev/null; %1 >/dev/null 2>&1; rm -rf '%2'").arg(stop, m_dir).toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        *why = QStringLiteral("no watchdog process");
        return false;
    }
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    m_watchdog = fds[1];

    QString error;
    const QString data = m_dir + QStringLiteral("/data");
    QProcess initdb;
    QStringList args = {QStringLiteral("-D"), data, QStringLiteral("-U"), QLatin1String(kSuperUser),
                        QStringLiteral("-A"), QStringLiteral("peer"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                        QStringLiteral("--locale=C"), QStringLiteral("--no-sync")};
    if (m_asPostgres) {
        args.prepend(m_bin + QStringLiteral("/initdb"));
        args = QStringList{QStringLiteral("-u"), QLatin1String(kServerAccount), QStringLiteral("--")} + args;
        initdb.start(QStringLiteral("runuser"), args);
    } else {
        initdb.start(m_bin + QStringLiteral("/initdb"), args);
    }
    if (!initdb.waitForFinished(180000) || initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0) {
        *why = QStringLiteral("initdb failed: %1").arg(QString::fromLocal8Bit(initdb.readAllStandardError()));
        return false;
    }
    // Peer authentication on the socket only. The account running the tests may also act
    // as the superuser; everyone else is who the system says.
    const QByteArray hba = "local all all peer map=merovan\n";
    const QByteArray ident = QStringLiteral("merovan %1 %2\nmerovan /^(.*)$ \\1\n")
                                 .arg(CurrentAccountName(), QLatin1String(kSuperUser))
                                 .toLocal8Bit();
    if (!WriteText(data + QStringLiteral("/pg_hba.conf"), hba) ||
        !WriteText(data + QStringLiteral("/pg_ident.conf"), ident)) {
        *why = QStringLiteral("the authentication files of %1 cannot be written").arg(data);
        return false;
    }
    if (server) {
        for (const char* name : {"/pg_hba.conf", "/pg_ident.conf"})
            if (::chown(QFile::encodeName(data + QLatin1String(name)).constData(), server->pw_uid, server->pw_gid) != 0) {
                *why = QStringLiteral("the authentication files cannot be given to the server's account");
                return false;
            }
    }
    if (!Start(&error)) {
        *why = error;
        return false;
    }
    return true;
}

Cluster::~Cluster()
{
    if (::getpid() == m_owner)
        Stop();
}

void Cluster::Stop()
{
    QString error;
    (void)Ctl({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")}, &error);
    // The watchdog removes the folder once the pipe closes.
    if (m_watchdog >= 0)
        ::close(m_watchdog);
    m_watchdog = -1;
}

bool Cluster::Ctl(const QStringList& args, QString* error) const
{
    QStringList all = {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-w"),
                       QStringLiteral("-t"), QStringLiteral("120")};
    all += args;
    QProcess p;
    // pg_ctl start leaves the server running with its output in the log file: nothing of
    // it must keep this process's pipes open.
    p.setStandardInputFile(QProcess::nullDevice());
    if (m_asPostgres) {
        all.prepend(m_bin + QStringLiteral("/pg_ctl"));
        all = QStringList{QStringLiteral("-u"), QLatin1String(kServerAccount), QStringLiteral("--")} + all;
        p.start(QStringLiteral("runuser"), all);
    } else {
        p.start(m_bin + QStringLiteral("/pg_ctl"), all);
    }
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("pg_ctl %1 failed: %2%3\n%4")
                     .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAllStandardError()),
                          QString::fromLocal8Bit(p.readAllStandardOutput()), LogTail());
        return false;
    }
    return true;
}

bool Cluster::Start(QString* error)
{
    // A private test cluster's settings: the socket in the folder, no TCP; little
    // memory, and (unless durable) no waiting for the disk (a killed server still finds
    // every acknowledged commit in the operating system's cache).
    const QString options = QStringLiteral("-k %1 -c listen_addresses='' -p %2 -c fsync=%3 "
                                           "-c shared_buffers=16MB -c max_connections=80 "
                                           "-c unix_socket_permissions=0777")
                                .arg(m_dir)
                                .arg(kPort)
                                .arg(QLatin1String(m_durable ? "on" : "off"));
    return Ctl({QStringLiteral("-l"), m_dir + QStringLiteral("/log"), QStringLiteral("-o"), options,
                QStringLiteral("start")},
               error);
}

bool Cluster::Kill(QString* error)
{
    return Ctl({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")}, error);
}

QString Cluster::LogTail(int lines) const
{
    QFile f(m_dir + QStringLiteral("/log"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QStringList all = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

QString Cluster::Conninfo(const QString& database, const QString& user) const
{
    QString c = QStringLiteral("host=%1 port=%2 dbname=%3").arg(m_dir).arg(kPort).arg(database);
    if (!user.isEmpty())
        c += QStringLiteral(" user=") + user;
    return c;
}

bool Cluster::Exec(const QString& database, const QString& sql, std::vector<QStringList>* rows, QString* error)
{
    PGconn* conn = PQconnectdb(Conninfo(database, QLatin1String(kSuperUser)).toUtf8().constData());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (!ok)
        *error = QString::fromUtf8(PQerrorMessage(conn));
    if (ok) {
        PGresult* r = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType st = PQresultStatus(r);
        ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
        if (!ok)
            *error = QString::fromUtf8(PQresultErrorMessage(r));
        if (ok && rows) {
            rows->clear();
            for (int i = 0; i < PQntuples(r); ++i) {
                QStringList row;
                for (int k = 0; k < PQnfields(r); ++k)
                    row << QString::fromUtf8(PQgetvalue(r, i, k));
                rows->push_back(row);
            }
        }
        PQclear(r);
    }
    PQfinish(conn);
    return ok;
}

namespace {
// Runs one of the server's programs as the test's account (connecting as the superuser).
bool RunProgram(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(20000) || !p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}
} // namespace

bool Cluster::Dump(const QString& database, const QString& file, QString* error)
{
    return RunProgram(m_bin + QStringLiteral("/pg_dump"),
                      {QStringLiteral("--format=custom"), QStringLiteral("--file=") + file,
                       QStringLiteral("--dbname=") + Conninfo(database, QLatin1String(kSuperUser))},
                      error);
}

bool Cluster::Restore(const QString& database, const QString& file, QString* error)
{
    if (!Exec(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database), nullptr, error) ||
        !Exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database), nullptr, error))
        return false;
    return RunProgram(m_bin + QStringLiteral("/pg_restore"),
                      {QStringLiteral("--exit-on-error"), QStringLiteral("--dbname=") +
                                                              Conninfo(database, QLatin1String(kSuperUser)),
                       file},
                      error);
}

QString Cluster::NewDatabase(QString* error)
{
    const QString name = QStringLiteral("test_%1_%2").arg(::getpid()).arg(++m_databases);
    if (!Exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name), nullptr, error))
        return QString();
    return name;
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

bool EnsureOsAccount(const QString& name, QString* why)
{
    const QByteArray n = name.toLocal8Bit();
    if (::getpwnam(n.constData()))
        return true;
    if (!RunningAsRoot()) {
        *why = QStringLiteral("the OS account %1 is missing, and only root may make it").arg(name);
        return false;
    }
    QProcess p;
    p.start(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                        QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), name});
    p.waitForFinished(60000);
    // Another test process may have made it at the same moment.
    if (::getpwnam(n.constData()))
        return true;
    *why = QStringLiteral("useradd %1 failed: %2").arg(name, QString::fromLocal8Bit(p.readAllStandardError()));
    return false;
}

bool AccountRun::Start(const QString& account, const std::function<int(QString* report)>& fn)
{
    const QByteArray n = account.toLocal8Bit();
    const passwd* pw = ::getpwnam(n.constData());
    if (!pw || m_pid > 0)
        return false;
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (::geteuid() != uid) {
            if (::initgroups(n.constData(), gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        }
        QString text;
        const int rc = fn(&text);
        const QByteArray bytes = text.toUtf8();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t w = ::write(fds[1], bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (w <= 0)
                break;
            done += w;
        }
        ::_exit(rc & 0xff);
    }
    ::close(fds[1]);
    m_pid = pid;
    m_fd = fds[0];
    return true;
}

int AccountRun::Wait(QString* report)
{
    if (m_pid <= 0)
        return -1;
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t r = ::read(m_fd, buffer, sizeof buffer);
        if (r > 0)
            text.append(buffer, r);
        else if (r == 0 || errno != EINTR)
            break;
    }
    ::close(m_fd);
    m_fd = -1;
    if (report)
        *report = QString::fromUtf8(text);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

AccountRun::~AccountRun()
{
    if (m_pid > 0)
        (void)Wait();
}

int RunAsAccount(const QString& account, const std::function<int(QString* report)>& fn, QString* report)
{
    AccountRun run;
    if (!run.Start(account, fn))
        return -1;
    return run.Wait(report);
}

} // namespace pgtest
