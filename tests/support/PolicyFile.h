#pragma once
// A security policy for tests: everyone may do everything, except the operations given
// a right of their own ("greyed", "forbidden", "hidden"); the operations in `signed` ask
// one signer for an electronic signature.

#include <QList>
#include <QPair>
#include <QString>

namespace testsupport {

bool WritePolicy(const QString& path, const QList<QPair<unsigned, QString>>& rights = {},
                 const QList<unsigned>& signedOperations = {});

} // namespace testsupport
