#include "suite/dorvex/NumberFormat.h"

#include <QLocale>
#include <charconv>
#include <string>

#include "suite/dorvex/MassRange.h"
#include <cmath>

void OV_STRING_FORMAT_NumberToString(double value, QString& text, int width, int decimals,
                                     unsigned flags, int)
{
    if (std::isnan(value)) { text = QStringLiteral("NaN"); return; }
    if (std::isinf(value)) { text = value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf"); return; }
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    const QLocale c = QLocale::c();
    QString s = c.toString(value, 'f', decimals);
    // A value that rounds to zero is written without a sign.
    if (s.startsWith(QLatin1Char('-'))) {
        bool allZero = true;
        for (int i = 1; i < s.size(); ++i)
            if (s[i] != QLatin1Char('0') && s[i] != QLatin1Char('.')) { allZero = false; break; }
        if (allZero) s.remove(0, 1);
    }
    const int limit = width > 0 ? width : 40;
    if (s.size() > limit)
        s = c.toString(value, 'e', decimals);
    if (!(flags & OV_FMT_TRIM) && width > 0 && s.size() < width)
        s = s.rightJustified(width, QLatin1Char(' '));
    text = s;
}

double OV_STRING_FORMAT_StringToNumber(const QString& text, bool* ok)
{
    bool good = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &good);
    // "nan" and "inf" parse, but no field takes them for a number.
    good = good && std::isfinite(v);
    if (ok) *ok = good;
    return good ? v : 0.0;
}

QString FormatDoubleTrimmed(double dValue, int nDecimals)
{
    const int decimals = nDecimals < 0 ? 0 : nDecimals > 9 ? 9 : nDecimals;
    // Locale-independent printf "%.<n>f" and "%12.<n>g" ('.' as decimal point).
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, dValue, std::chars_format::fixed, decimals);
    std::string text = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
    if (text.empty() || text.size() > 12) {
        r = std::to_chars(buf, buf + sizeof buf, dValue, std::chars_format::general, decimals);
        text = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
        if (text.size() < 12)
            text.insert(0, 12 - text.size(), ' ');
    }
    QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (out.startsWith(QLatin1Char(' ')))
        out.remove(QLatin1Char(' '));
    return out;
}

QChar ListSeparator()
{
    // Neither Qt nor the C library names a list separator: a locale that writes decimals
    // with a comma separates lists with a semicolon.
    return QLocale().decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
}

QString SignalToNoiseText(double dRatio)
{
    if (dRatio == -1.0)
        return QStringLiteral("NA");
    if (dRatio > 0.0) {
        QString text;
        OV_STRING_FORMAT_NumberToString(dRatio, text, 25, 2, OV_FMT_FIXED | OV_FMT_TRIM);
        return text;
    }
    return QStringLiteral("INF");
}

QString FormatMassRangeList(QString* pText, const OV_RngStruct<double>& ranges, int nDecimals)
{
    const QChar separator = ListSeparator();
    QString text;
    for (int i = 0; i < ranges.Count(); ++i) {
        if (i > 0) {
            text += separator;
            text += QLatin1Char(' ');
        }
        text += FormatDoubleTrimmed(ranges[i].first, nDecimals);
        if (ranges[i].second != ranges[i].first)
            text += QLatin1Char('-') + FormatDoubleTrimmed(ranges[i].second, nDecimals);
    }
    if (text.isEmpty())
        text = QStringLiteral("NA");
    if (pText)
        *pText = text;
    return text;
}
