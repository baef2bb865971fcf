#pragma once
// This machine's PostgreSQL (Debian's packages): its cluster, made or started when it is
// not running, and work done as the cluster's superuser account ("postgres", which peer
// authentication on the Unix socket lets in as the database's superuser).

#include <QString>

#include <functional>

namespace mvadmin {

// The running cluster's superuser connection string ("host=/var/run/postgresql port=5432
// user=postgres dbname=DATABASE"); a cluster is made (the newest version installed) when
// there is none, started when it is down. Empty with *error. Needs root.
QString EnsureLocalCluster(const QString& database, QString* what, QString* error);

// Runs fn in a child process that has become the cluster's superuser account; fn's
// answer (its text comes back in *report), or -1 when the child could not run.
int RunAsClusterSuperuser(const std::function<int(QString* report)>& fn, QString* report);

} // namespace mvadmin
