#pragma once
// A security policy for tests: everyone may do everything, except the operations given
// a right of their own ("greyed", "forbidden", "hidden").

#include <QList>
#include <QPair>
#include <QString>

namespace testsupport {

bool WritePolicy(const QString& path, const QList<QPair<unsigned, QString>>& rights = {});

} // namespace testsupport
