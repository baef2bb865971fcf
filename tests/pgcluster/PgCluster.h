#pragma once
// A private PostgreSQL cluster for tests: initdb in a temporary folder, the server on a
// Unix socket in that folder only (no TCP port), peer authentication. PostgreSQL refuses
// to run as root: when the tests run as root the cluster runs as the package's
// "postgres" account. The account running the tests connects as the cluster's
// superuser (kSuperUser) or as itself; every other OS account as itself only.
//
// One cluster per test process, started on first use and stopped when the process
// ends; a watchdog stops it and removes its folder should the process die first.
// Every test takes a fresh database of its own (NewDatabase).

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <vector>

namespace pgtest {

inline constexpr const char* kSuperUser = "mvsuper";

class Cluster {
public:
    // The process's cluster, started when first asked for; nullptr with the reason when
    // the server programs are missing or the cluster does not start.
    static Cluster* Get(QString* why);

    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    QString SocketDir() const { return m_dir; }
    // "host=<socket folder> port=5432 dbname=<database>[ user=<user>]".
    QString Conninfo(const QString& database, const QString& user = QString()) const;
    // A new, empty database (owned by the superuser); empty with *error when it fails.
    QString NewDatabase(QString* error);

    // Runs SQL as the superuser on a database: the rows of the last statement, each
    // column as text (NULL as empty). False with the server's message.
    bool Exec(const QString& database, const QString& sql, std::vector<QStringList>* rows, QString* error);

    // A copy of a database, as an administrator keeps one (pg_dump, custom format), and
    // the database put back from such a copy in its place (dropped, made anew, restored).
    bool Dump(const QString& database, const QString& file, QString* error);
    bool Restore(const QString& database, const QString& file, QString* error);

    // The server killed (pg_ctl stop -m immediate), and started again (crash recovery).
    bool Kill(QString* error);
    bool Start(QString* error);
    // Whether the server the next Start starts waits for the disk at every commit (fsync
    // on, as a lab's server runs; a benchmark's figures need it). Tests leave it off.
    void SetDurable(bool durable) { m_durable = durable; }
    // What the server wrote to its log (for a failure's message).
    QString LogTail(int lines = 40) const;

private:
    Cluster() = default;
    bool Init(QString* why);
    bool Ctl(const QStringList& args, QString* error) const;
    void Stop();

    QString m_bin;      // the server programs' folder
    QString m_dir;      // the temporary folder: socket, data/, log
    bool m_asPostgres = false;
    bool m_durable = false;
    pid_t m_owner = 0;  // the process that started it (forked children never stop it)
    int m_watchdog = -1;
    int m_databases = 0;
};

// True when the tests run as root.
bool RunningAsRoot();
// Makes the OS account (a system account without a home or a login shell) when it is
// missing; false with the reason when it is missing and the tests do not run as root.
bool EnsureOsAccount(const QString& name, QString* why);
// Runs fn in a child process that has become the OS account (its groups, group and
// user); answers fn's answer as the child's exit status, or -1 when the child could not
// be made or did not end by itself. What fn writes to its text comes back in *report.
// The child ends without running the parent's exit handlers.
int RunAsAccount(const QString& account, const std::function<int(QString* report)>& fn, QString* report = nullptr);

// The same, started without waiting: several accounts' children at once, each waited
// for with Wait. Start answers false when the child could not be made.
class AccountRun {
public:
    AccountRun() = default;
    ~AccountRun();
    AccountRun(const AccountRun&) = delete;
    AccountRun& operator=(const AccountRun&) = delete;
    bool Start(const QString& account, const std::function<int(QString* report)>& fn);
    int Wait(QString* report = nullptr);

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

} // namespace pgtest

// Skips the current test (with the reason) when there is no cluster; else `var` points to it.
#define PGTEST_CLUSTER_OR_SKIP(var)                                                     \
    QString var##_why;                                                                  \
    pgtest::Cluster* var = pgtest::Cluster::Get(&var##_why);                            \
    if (!var)                                                                           \
        GTEST_SKIP() << "no PostgreSQL cluster: " << var##_why.toStdString()
