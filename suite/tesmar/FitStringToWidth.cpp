/*
 * Measures the whole text first, then shortened starts with dots, and at last the dots alone.
 */
#include "suite/tesmar/FitStringToWidth.h"

#include <QFontMetrics>

QString FitStringToWidth(const QString& text, const QFont& font, int nWidth)
{
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(text) <= nWidth)
        return text;
    const QString dots = QStringLiteral("...");
    // Longest start that fits with the dots, found by halving.
    int lo = 0, hi = int(text.size());
    while (lo < hi) {
        // Rounding up keeps mid above lo: with lo 3 and hi 4, rounding down would try 3 again
        // without end.
        const int mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(text.left(mid) + dots) <= nWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo == 0) {
        QString d = dots;
        while (!d.isEmpty() && fm.horizontalAdvance(d) > nWidth)
            d.chop(1);
        return d;
    }
    return text.left(lo) + dots;
}
