#include "suite/dorvex/BaseIO.h"

#include "suite/dorvex/Serial.h"

#include <QCborValue>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Size and modification time of path; size -1 when it is not there.
CFileIdentity Stat(const QString& path)
{
    CFileIdentity id;
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        id.size = qint64(st.st_size);
        id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return id;
}

bool SameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

}  // namespace

QByteArray CBaseIO::FileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return QByteArray();
    return hash.result();
}

void CBaseIO::RememberFile(const QString& path)
{
    m_identity = Stat(path);
    m_identity.sha256 = FileSha256(path);
    m_strIdentityPath = path;
}

bool CBaseIO::ChangedOnDisk(const QString& path) const
{
    if (!m_identity.IsKnown() || !SameFile(path, m_strIdentityPath))
        return false;
    const CFileIdentity now = Stat(path);
    if (!now.IsKnown())
        return false;
    if (now.size == m_identity.size && now.modifiedNs == m_identity.modifiedNs)
        return false;
    // Touched or rewritten: the bytes decide.
    const QByteArray sha = FileSha256(path);
    return sha.isEmpty() || sha != m_identity.sha256;
}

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
    QByteArray writtenSha;
    if (Streams()) {
        // Written piece by piece into the new file, which replaces the old one once
        // whole and once beforeWrite agreed.
        bool refused = false;
        const bool written = dorvex::io::WriteStreamedFileAtomic(
            m_strFileName, [this](dorvex::io::StreamedFile& f) { EncodeStreamed(f); }, error, nonFinite,
            [&](const QByteArray& sha256) {
                writtenSha = sha256;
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
        writtenSha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        if (beforeWrite && !beforeWrite(writtenSha))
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
    m_identity = Stat(m_strFileName);
    m_identity.sha256 = writtenSha;
    m_strIdentityPath = m_strFileName;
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
    const CFileIdentity before = Stat(path);
    const bool read = ReadsInPieces() ? pieces.Read(path, error, notFound)
                                      : dorvex::io::ReadWholeFile(path, bytes, error, notFound);
    if (!read) {
        m_bNotFound = notFound;
        SetError(notFound ? kErrNotFound : kErrRead,
                 notFound ? QStringLiteral("File <%1> was not found.").arg(shown)
                          : QStringLiteral("Error reading file <%1>: %2").arg(shown, error));
        return false;
    }
    // What was read: the size and time from before the bytes, so that a write between
    // the two is told by the bytes' digest later.
    m_identity = before;
    m_identity.sha256 = QCryptographicHash::hash(ReadsInPieces() ? pieces.Bytes() : bytes, QCryptographicHash::Sha256);
    m_strIdentityPath = path;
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
