// The cheap check that a raw file is whole: its end is read, not the file.

#include "suite/dorvex/raw/Rawfile.h"

#include <QFile>

#include <algorithm>

bool CRawfile::EndsWhole(const QString& path, QString* error)
{
    const QString resolved = ResolvePath(path);
    if (resolved.isEmpty())
        return true;
    {
        QFile f(resolved);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray head = f.read(2);
            if (head.size() == 2 && uchar(head[0]) == 0x1f && uchar(head[1]) == 0x8b)
                return true;
            // The root's end tag (</mzML>, </indexedmzML>) is the last markup of a whole
            // file; what may follow it is white space.
            const qint64 kTail = 4096;
            f.seek(std::max<qint64>(0, f.size() - kTail));
            if (f.read(kTail).contains("mzML>"))
                return true;
        }
    }
    // The end is missing (or the file could not be opened): the reader says why.
    const CRawfile raw(resolved, 0);
    if (!raw.IsError())
        return true;
    if (error)
        *error = raw.GetErrorMessage();
    return false;
}
