// The rows of the audit log report, read from the audit database without changing it.
#include "reports/ReportThreads.h"

#include <sqlite3.h>

QList<QStringList> ReadAuditRows(const QString& strDatabase, const QString& strDataSet, int nLimit) {
    QList<QStringList> rows;
    if (strDatabase.isEmpty())
        return rows;
    sqlite3* db = nullptr;
    const QByteArray path = strDatabase.toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 2000);
    // Changes and events of the data set, newest last; both tables share the time column.
    static const char* const kSql =
        "SELECT utc_time, user_name, 'Change', item || ': ' || old_value || ' -> ' || new_value, file_name, component "
        "FROM history WHERE data_set = ?1 "
        "UNION ALL SELECT utc_time, user_name, 'Event', event, detail, '' FROM events WHERE data_set = ?1 "
        "ORDER BY 1 DESC LIMIT ?2";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, kSql, -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray set = strDataSet.toUtf8();
        sqlite3_bind_text(st, 1, set.constData(), int(set.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, nLimit);
        rows << QStringList{QStringLiteral("Time (UTC)"), QStringLiteral("User"), QStringLiteral("Kind"),
                            QStringLiteral("What"), QStringLiteral("File"), QStringLiteral("Component")};
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < 6; ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row << (t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString());
            }
            rows << row;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}
