#include "ServerCommands.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"

namespace mvadmin {
namespace {

ToolAnswer Error(const QString& text)
{
    return ToolAnswer{2, QString(), text};
}

ToolAnswer Init(const QStringList& args)
{
    if (args.size() != 1 || args.first().isEmpty())
        return ToolAnswer{2, QString(), QString()};
    QString id, error;
    if (AmbrelServerInit(args.first(), &id, &error) != AMBREL_S_OK)
        return Error(error);
    return ToolAnswer{0, QStringLiteral("compliance server set up (identity %1)").arg(id), QString()};
}

ToolAnswer AddUser(QStringList args)
{
    QString server = AmbrelConfiguredServer();
    const qsizetype i = args.indexOf(QStringLiteral("--server"));
    if (i >= 0) {
        if (i + 1 >= args.size())
            return ToolAnswer{2, QString(), QString()};
        server = args.at(i + 1);
        args.remove(i, 2);
    }
    if (args.size() != 1)
        return ToolAnswer{2, QString(), QString()};
    if (server.isEmpty())
        return Error(QStringLiteral("the system profile names no compliance server (\"Compliance\" / \"Server\"); "
                                    "name one with --server"));
    QString error;
    if (AmbrelServerAddUser(server, args.first(), &error) != AMBREL_S_OK)
        return Error(error);
    return ToolAnswer{0, QStringLiteral("%1 may write to the compliance server").arg(args.first()), QString()};
}

} // namespace

ToolAnswer ServerCommand(QStringList args)
{
    if (args.isEmpty())
        return ToolAnswer{2, QString(), QString()};
    const QString verb = args.takeFirst();
    if (verb == QLatin1String("init"))
        return Init(args);
    if (verb == QLatin1String("add-user"))
        return AddUser(args);
    return ToolAnswer{2, QString(), QString()};
}

} // namespace mvadmin
