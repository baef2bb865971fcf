#include "suite/dorvex/raw/NameEscapes.h"

namespace {

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The escape at text[at] ("_x" n hex digits "_", n 4 or 8): its length, and its
// character in *code; 0 when there is none (or it names no character).
qsizetype EscapeAt(const QString& text, qsizetype at, char32_t* code) {
    if (text.mid(at, 2) != QLatin1String("_x"))
        return 0;
    for (const int n : {4, 8}) {
        const qsizetype end = at + 2 + n;
        if (end >= text.size() || text[end] != u'_')
            continue;
        bool hex = true;
        for (qsizetype i = at + 2; i < end && hex; ++i)
            hex = IsHexDigit(text[i]);
        if (!hex)
            continue;
        const qint64 v = QStringView(text).mid(at + 2, n).toLongLong(nullptr, 16);
        if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return 0;
        *code = char32_t(v);
        return n + 3;
    }
    return 0;
}

} // namespace

QString DecodeNameEscapes(const QString& strId) {
    if (!strId.contains(QLatin1String("_x")))
        return strId;
    QString out;
    out.reserve(strId.size());
    for (qsizetype i = 0; i < strId.size();) {
        char32_t code = 0;
        if (const qsizetype n = EscapeAt(strId, i, &code)) {
            out += QString::fromUcs4(&code, 1);
            i += n;
        } else {
            out += strId[i++];
        }
    }
    return out;
}
