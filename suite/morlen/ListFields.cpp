/*
 * Writes and reads list fields in which a backslash guards the character after it.
 */
#include "suite/morlen/ListFields.h"

namespace morlen {

QString EscapeListField(const QString& strField) {
    QString out;
    out.reserve(strField.size());
    for (const QChar c : strField) {
        if (c == u'\\' || c == u';')
            out += u'\\';
        out += c;
    }
    return out;
}

QStringList SplitListFields(const QString& strLine) {
    QStringList fields;
    QString field;
    for (qsizetype i = 0; i < strLine.size(); ++i) {
        const QChar c = strLine.at(i);
        // The line a\;b;c gives "a;b" and "c". A backslash at the very end guards nothing and is
        // kept.
        if (c == u'\\' && i + 1 < strLine.size()) {
            field += strLine.at(++i);
        } else if (c == u';') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no separator after it, so an empty line gives one empty field.
    fields << field;
    return fields;
}

} // namespace morlen
