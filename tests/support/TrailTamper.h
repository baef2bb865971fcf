#pragma once
// A trail broken by hand, as an administrator going around the program could: the last
// commit of an embedded audit database and its records removed, their triggers dropped,
// while its head file still counts them ("records are missing at the end").

#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace testsupport {

// False with SQLite's message in *error.
inline bool CutLastCommit(const QString& dbPath, QString* error = nullptr) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open(QFile::encodeName(dbPath).constData(), &db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db,
                          "DROP TRIGGER IF EXISTS events_no_delete; DROP TRIGGER IF EXISTS history_no_delete; "
                          "DROP TRIGGER IF EXISTS file_tracking_no_delete; DROP TRIGGER IF EXISTS commits_no_delete; "
                          "DELETE FROM events WHERE commit_seq = (SELECT max(seq) FROM commits); "
                          "DELETE FROM history WHERE commit_seq = (SELECT max(seq) FROM commits); "
                          "DELETE FROM file_tracking WHERE commit_seq = (SELECT max(seq) FROM commits); "
                          "DELETE FROM commits WHERE seq = (SELECT max(seq) FROM commits);",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

} // namespace testsupport
