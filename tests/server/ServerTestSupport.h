#pragma once
// Helpers of the compliance server's tests: a fresh database on the test cluster, set up
// by the administrator's tool, and the lab's two analysts (two OS accounts).

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "pgcluster/PgCluster.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditRecords.h"
#include "suite/ambrel/PgConnection.h"

namespace server_test {

// The two analysts of the tests (OS accounts made when the tests run as root).
inline const QString kAnna = QStringLiteral("mvanna");
inline const QString kBert = QStringLiteral("mvbert");

struct ToolRun {
    int code = -1;
    QString out, err;
};
// The account running the test.
QString Me();
// An event of the user's, made now on workstation WS1.
DBEventRecord Event(const QString& user, const QString& text);

// Runs the administrator's tool (input: its standard input; profileDir: its profile
// folder, by default one of the tool's own).
ToolRun Mvadmin(const QStringList& args, const QByteArray& input = QByteArray(), const QString& profileDir = QString());

class ServerDatabase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The compliance database's set-up on the fresh database (the administrator's tool
    // by default).
    virtual void SetUpSchema();
    // The account running the test as an analyst of the server.
    void AddMeAsAnalyst();
    // What a workstation's system profile names (no user: each analyst is himself).
    QString Workstation() const { return cluster->Conninfo(database); }
    // The administrator's connection (the cluster's superuser).
    QString Administrator() const { return cluster->Conninfo(database, QLatin1String(pgtest::kSuperUser)); }
    // Both analysts' OS accounts and login roles; false with the reason when the accounts
    // cannot be made (not root): the caller skips.
    bool TwoAnalysts(QString* why);
    // Rows of a query run by the superuser.
    std::vector<QStringList> Rows(const QString& sql);

    pgtest::Cluster* cluster = nullptr;
    QString database;
    QTemporaryDir profileDir;
};

// The lab's workstation: the two analysts (skipped without their OS accounts), a system
// profile naming the server, readable by them, and each analyst's own folder (his
// journal, what he verified) below the test's.
class ServerWorkstations : public ServerDatabase {
protected:
    void SetUp() override;
    void TearDown() override;
    QString HomeOf(const QString& who) const { return dir.filePath(who); }
    // The events of the trail, in commit order: "user|event".
    QStringList TrailEvents();

    QTemporaryDir dir;
};

// In the child that has become `who`: a session of the application's kind, its journal in
// the analyst's own folder (claimed: the user name the registration gives instead).
struct Analyst {
    Analyst(const QString& home, const QString& who, const QString& claimed = QString());
    long Commit(const QString& user, const QString& text);
    CAmbrel session;
    long init = -1;
    long registered = -1;
};
// "0x80002107".
QString Code(long rc);

// The server's functions as the program calls them, in SQL, on the connection's account.
// A session on workstation LAB-PC for the application Merovan, begun at `started` (an
// invalid time: now); its number, or 0 with *error.
long long OpenSession(ambrel::pg::Connection& c, QString* error, const QString& fullName = QString(),
                      const QDateTime& started = QDateTime());
// A record as the program hands it to the server: its action time (OLE date of local
// time and that time's offset from UTC) and its fields.
QJsonObject RecordJson(const QDateTime& when, const QJsonObject& fields);
// One commit of the records in the session; the commit's number, or 0 with *error (the
// server's SQLSTATE and message).
long long AppendCommit(ambrel::pg::Connection& c, long long session, const QJsonArray& history,
                       const QJsonArray& events, QString* error);
// One commit of one event of now in a session of its own. The session's number, or 0 with
// *error.
long long CommitOneEvent(ambrel::pg::Connection& c, const QString& event, QString* error);

} // namespace server_test
