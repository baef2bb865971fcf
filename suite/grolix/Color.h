#pragma once
// Colour words of the plotting calls: 0x00BBGGRR, red in the low byte.

#include <QColor>
#include <QtGlobal>

namespace grolix {

inline QColor FromColorRef(quint32 c, int alpha = 255)
{
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff), alpha);
}

inline quint32 ToColorRef(const QColor& c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

}  // namespace grolix
