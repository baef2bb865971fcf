#pragma once
// Helpers of the compliance database tests: a fresh database per test and direct
// SQL reads of what was stored.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "suite/ambrel/Ambrel.h"

namespace ambrel_test {

// Every row of a query, each column as text.
std::vector<QStringList> Query(const QString& dbPath, const QString& sql);
// Runs a statement on its own connection; answers the SQLite result code and the message.
int Exec(const QString& dbPath, const QString& sql, QString* message = nullptr);
// A count(*) query.
long long Count(const QString& dbPath, const QString& table);

AmbrelConfig ConfigFor(const QString& path);

// The user the test's records and sessions name: the OS account running the tests (the
// compliance server takes records only in the connected account's name).
QString TestUser();

// The profile root of the test program (set for every test: the journals and what the
// user verified of each trail lie below it).
QString TestProfileRoot();
// The event records that wait in the user's journal for the database.
std::vector<DBEventRecord> JournaledEvents(const QString& dbPath);

// Initialises and registers a session on the database.
long OpenSession(CAmbrel& s, const QString& path);

// The time of now, as a record's own action time: the compliance server takes no action
// time from before its session began.
double RecentTime();

DBHistoryRecord History(const QString& item, const QString& oldValue, const QString& newValue);
DBEventRecord Event(const QString& event, const QString& detail = QString());
DBFileTrackingRecord FileTracking(const QString& name, int action);

// Commit number i of a run of a session: a history ("Mass" from i to i + 1), an event and
// a file record, committed for "Run1.KVR"; answers the first failing call's code, else 0.
long CommitOneOfEach(CAmbrel& s, int i);

} // namespace ambrel_test
