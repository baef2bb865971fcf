#pragma once
// The ";"-separated fields of the signature and created-by lines that report jobs hand to
// their templates. A field is written with every "\" as "\\" and every ";" as "\;", so
// that a name or a meaning that holds a ";" is read back whole and the fields after it
// stay in their places.

#include <QString>
#include <QStringList>

namespace morlen {

// The field as it is written between separators.
QString EscapeListField(const QString& strField);
// The fields of a line, each as it was before it was escaped. A line without "\" splits
// exactly as at every ";".
QStringList SplitListFields(const QString& strLine);

} // namespace morlen
