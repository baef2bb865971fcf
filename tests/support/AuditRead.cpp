/*
 * Runs one query against an SQLite file opened read-only and returns its rows as text; a failed
 * open or prepare gives an empty list, the same as no match.
 */
#include "tests/support/AuditRead.h"

#include <QFile>

#include <sqlite3.h>

namespace testsupport {

std::vector<QStringList> ReadAuditRows(const QString& database, const char* sql) {
    std::vector<QStringList> rows;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList row;
                // An SQL NULL arrives as a null pointer and becomes a null QString, so columns
                // keep their positions.
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
                rows.push_back(row);
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return rows;
}

} // namespace testsupport
