#pragma once
// mvadmin server ...: setting up the lab's compliance server.
//
//   mvadmin server init CONNINFO              sets up the empty database CONNINFO names
//                                             (a superuser's connection): roles, tables,
//                                             the functions that keep the trail
//   mvadmin server add-user OSUSER [--server CONNINFO]
//                                             the analyst's login role (his OS account's
//                                             name), in the analysts' group
//
// CONNINFO is a libpq connection string that names no password; without --server the
// system profile's "Compliance" / "Server" is used.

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
