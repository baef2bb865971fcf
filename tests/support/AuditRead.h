#pragma once
// The rows a test reads back from an audit database, each column as text.

#include <QString>
#include <QStringList>

#include <vector>

namespace testsupport {

std::vector<QStringList> ReadAuditRows(const QString& database, const char* sql);

} // namespace testsupport
