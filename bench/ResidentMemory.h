#pragma once
// The resident memory of this process (bytes), from /proc; 0 when it cannot be read.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace benchsupport {

inline double ResidentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> v = f.readAll().split(' ');
    return v.size() > 1 ? v[1].toDouble() * double(sysconf(_SC_PAGESIZE)) : 0.0;
}

} // namespace benchsupport
