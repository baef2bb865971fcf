#include "suite/dorvex/BaseIO.h"

#include "suite/dorvex/Serial.h"

#include <QCborValue>
#include <QCryptographicHash>
#include <QDir>

int CBaseIO::SaveToDisk()
{
    return SaveToDisk(nullptr);
}

int CBaseIO::SaveToDisk(const std::function<bool(const QByteArray& sha256)>& beforeWrite)
{
    if (!m_nSaveFlag)
        return 0;
    if (m_strFileName.isEmpty()) {
        SetError(kErrNoName, QStringLiteral("The file cannot be saved: it has no name."));
        return 0;
    }
    // Our readers refuse NaN and the infinities: a file holding one could not be opened
    // again, so it is not written and the old file stays.
    QString error;
    QString nonFinite;
    if (Streams()) {
        // Written piece by piece into the new file, which replaces the old one once
        // whole and once beforeWrite agreed.
        bool refused = false;
        const bool written = dorvex::io::WriteStreamedFileAtomic(
            m_strFileName, [this](dorvex::io::StreamedFile& f) { EncodeStreamed(f); }, error, nonFinite,
            [&](const QByteArray& sha256) {
                refused = beforeWrite && !beforeWrite(sha256);
                return !refused;
            });
        if (refused)
            return 0;
        if (!written && nonFinite.isEmpty()) {
            SetError(kErrWrite, QStringLiteral("Error saving file <%1>: %2")
                                    .arg(QDir::toNativeSeparators(m_strFileName), error));
            return 0;
        }
    }
    const QByteArray bytes = Streams() ? QByteArray() : Encode();
    if (!Streams())
        nonFinite = dorvex::io::NonFiniteNumberIn(QCborValue::fromCbor(bytes));
    if (!nonFinite.isEmpty()) {
        SetError(kErrWrite, QStringLiteral("Error saving file <%1>: field \"%2\" is not a finite number")
                                .arg(QDir::toNativeSeparators(m_strFileName), nonFinite));
        return 0;
    }
    if (!Streams()) {
        if (beforeWrite && !beforeWrite(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)))
            return 0;
        if (!dorvex::io::WriteFileAtomic(m_strFileName, bytes, error)) {
            SetError(kErrWrite, QStringLiteral("Error saving file <%1>: %2")
                                    .arg(QDir::toNativeSeparators(m_strFileName), error));
            return 0;
        }
    }
    // The object now matches its file: an earlier read error (a new file that did not
    // exist yet) no longer applies.
    ClearError();
    m_bNotFound = false;
    return 1;
}

void CBaseIO::WriteIfFlagged()
{
    if (m_nSaveFlag)
        SaveToDisk();
}

bool CBaseIO::ReadFrom(const QString& path)
{
    m_strFileName = path;
    QByteArray bytes;
    dorvex::io::FileBytes pieces;
    QString error;
    bool notFound = false;
    const QString shown = QDir::toNativeSeparators(path);
    const bool read = ReadsInPieces() ? pieces.Read(path, error, notFound)
                                      : dorvex::io::ReadWholeFile(path, bytes, error, notFound);
    if (!read) {
        m_bNotFound = notFound;
        SetError(notFound ? kErrNotFound : kErrRead,
                 notFound ? QStringLiteral("File <%1> was not found.").arg(shown)
                          : QStringLiteral("Error reading file <%1>: %2").arg(shown, error));
        return false;
    }
    int code = kErrFormat;
    const bool decoded =
        ReadsInPieces()
            ? DecodeInPieces(pieces.Bytes(), [&pieces](qsizetype at, qsizetype n) { pieces.Release(at, n); }, error, code)
            : Decode(bytes, error, code);
    if (!decoded) {
        SetError(code, QStringLiteral("Error reading file <%1>: %2").arg(shown, error));
        return false;
    }
    ClearError();
    return true;
}
