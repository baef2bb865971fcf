#pragma once
// mvadmin server ...: setting up the lab's compliance server and keeping it.
//
//   mvadmin server init [--server CONNINFO] [--database NAME] [--time-zone ZONE]
//                       [--analyst OSUSER]... [--admin OSUSER] [--profile F]
//         The one command that sets the compliance server up. Without --server, on
//         this machine (as root): Debian's PostgreSQL cluster is made or started when it
//         is not running, the database NAME (default merovan) is made, and the rest is
//         done as the cluster's superuser. With --server, a superuser's connection to the
//         lab's server (the database is made when it is missing). Then: the roles, the
//         schema and its functions; the administrator's login role (--admin, default the
//         account running the tool) and each analyst's (--analyst, default the account
//         behind sudo); the rights policy of the policy file when the server holds none;
//         the system profile's (or F's) "Compliance" / "Server" (the connection string
//         without a user: each analyst connects as himself) and "ServerId" (the database's
//         identity); the set-up recorded in the trail. Run again, it changes nothing that
//         is set up already.
//   mvadmin server add-user OSUSER [--server CONNINFO]    an analyst's login role
//   mvadmin server add-admin OSUSER [--server CONNINFO]   an administrator's login role
//   mvadmin server upgrade [--server CONNINFO]   a database of the former format made
//         one of this program's in place, every record kept (a superuser's connection;
//         without --server the machine's cluster, as its superuser)
//   mvadmin server record-restore REASON [--server CONNINFO]
//         after the database was put back from a copy and checked: the workstations no
//         longer hold it to what they verified before (recorded in the trail)
//
// CONNINFO is a libpq connection string that names no password; without --server the
// system profile's "Compliance" / "Server" is used (except for init and upgrade).

#include <QString>
#include <QStringList>

namespace mvadmin {

struct ToolAnswer {
    int code = 0;   // 0 done, 2 wrong use or an error
    QString out;    // for standard output
    QString err;    // for standard error (without the "mvadmin: " prefix)
};

// The server commands; args are what follows "server". Empty answer text and code 2:
// wrong use (the caller prints the usage).
ToolAnswer ServerCommand(QStringList args);

} // namespace mvadmin
