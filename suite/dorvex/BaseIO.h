#pragma once
// Base of the library's file objects (quantitation document, bracket, sequence, result
// file, processing method, calibration file).
//
// Write-on-destroy: an object destroyed while its save flag is set writes itself to its
// file (each concrete class calls WriteIfFlagged from its destructor). Reading a file
// never sets the flag, so an object that was only read is never rewritten. SaveToDisk
// writes while the flag is set and leaves the flag as it is.
// Every write goes to a temporary file in the same folder that replaces the old file only
// when it is complete, so a failed save leaves the old file whole.

#include <QByteArray>
#include <QString>

#include <functional>
namespace dorvex::io {
class StreamedFile;
}

// What an object knows of its file as it read or last wrote it: another program that
// saves the file later changes it (size, time, and the SHA-256 tells a touched file from
// a changed one).
struct CFileIdentity {
    qint64 size = -1;          // -1: nothing known
    qint64 modifiedNs = 0;     // the file's modification time, in nanoseconds
    QByteArray sha256;
    bool IsKnown() const { return size >= 0; }
};

class CBaseIO {
public:
    CBaseIO() = default;
    CBaseIO(const CBaseIO&) = default;
    CBaseIO& operator=(const CBaseIO&) = default;
    virtual ~CBaseIO() = default;

    QString FileName() const { return m_strFileName; }
    void FileName(const QString& path) { m_strFileName = path; }

    // Non-zero: the file was not read / the object is unusable.
    int IsError() const { return m_nError != 0 ? 1 : 0; }
    int GetErrorCode() const { return m_nError; }
    QString GetErrorMessage() const { return m_strError; }
    void ClearError() { m_nError = 0; m_strError.clear(); }
    // The file named at construction did not exist.
    bool IsNotFound() const { return m_bNotFound; }

    // Save flag (write-on-destroy) and the second flag word.
    int GetSaveFlag() const { return m_nSaveFlag; }
    void SetSaveFlag(int on) { m_nSaveFlag = on; if (on) m_nSecondFlag = 0; }
    void ClearSaveFlag() { m_nSaveFlag = 0; }
    int GetSecondFlag() const { return m_nSecondFlag; }
    void SetSecondFlag(int v) { m_nSecondFlag = v; }

    // Writes the object while its save flag is set. Non-zero = success (0 when the flag
    // is clear, no file name is set or the write failed; the error word then says why).
    // A successful write clears the error word (e.g. "not found" of a new file).
    int SaveToDisk();
    // The same, with a step between the encoding and the write: beforeWrite gets the
    // SHA-256 digest of the bytes that will replace the file; false from it ends the save
    // unwritten (0).
    int SaveToDisk(const std::function<bool(const QByteArray& sha256)>& beforeWrite);

    // The file as this object read or last wrote it (unknown before either).
    const CFileIdentity& KnownIdentity() const { return m_identity; }
    // True when the file at path holds other bytes than the ones this object read from
    // or wrote to it (another program saved it since); false when nothing is known, the
    // file is not there, or path is another file.
    bool ChangedOnDisk(const QString& path) const;
    // Takes the file at path as it is now for the one this object read, as a program that
    // reads it again after a restart would (a recovery, a test's restart).
    void RememberFile(const QString& path);
    // The SHA-256 of a file's bytes (empty when it cannot be read).
    static QByteArray FileSha256(const QString& path);

    // Error codes.
    enum : int {
        kErrNone = 0,
        kErrNotFound = 1,
        kErrRead = 2,
        kErrFormat = 3,   // not one of our files, wrong format name, damaged encoding
        kErrVersion = 4,  // written by a newer version
        kErrContent = 5,  // a field is missing or has the wrong type
        kErrWrite = 6,
        kErrNoName = 7,
    };

protected:
    // Serialises the object into the file bytes.
    virtual QByteArray Encode() const = 0;
    // Files large enough to matter write themselves piece by piece straight into the
    // file (the same bytes as Encode); the others answer false and are encoded whole.
    virtual bool EncodeStreamed(dorvex::io::StreamedFile&) const { return false; }
    virtual bool Streams() const { return false; }
    // Reads path into the object; sets the error word and text on failure.
    bool ReadFrom(const QString& path);
    // Parses file bytes; returns false with a message (without the file name).
    virtual bool Decode(const QByteArray& bytes, QString& error, int& code) = 0;
    // Files large enough to matter are read a record at a time from bytes whose pieces
    // the reading gives back through `consumed` as it is done with them (Serial.h,
    // DecodeRecordInPieces); the others answer false and are decoded whole.
    virtual bool ReadsInPieces() const { return false; }
    virtual bool DecodeInPieces(const QByteArray& bytes, const std::function<void(qsizetype, qsizetype)>& consumed,
                                QString& error, int& code)
    {
        Q_UNUSED(consumed);
        return Decode(bytes, error, code);
    }
    void SetError(int code, const QString& text) { m_nError = code; m_strError = text; }
    void WriteIfFlagged();

    QString m_strFileName;
    int m_nError = 0;
    QString m_strError;
    bool m_bNotFound = false;
    int m_nSaveFlag = 0;
    int m_nSecondFlag = 0;
    CFileIdentity m_identity;
    QString m_strIdentityPath;   // the file m_identity describes
};
