#pragma once
// Reads an audit database the way a reviewer would: a read-only connection, every row of
// one query, each column as text (NULL as an empty string).

#include <QString>
#include <QStringList>
#include <vector>

namespace auditquery {

// Every row of `sql` on the database at `dbPath`; empty when the database cannot be opened
// or the query is wrong (`error`, when given, says why).
std::vector<QStringList> Query(const QString& dbPath, const QString& sql, QString* error = nullptr);

} // namespace auditquery
