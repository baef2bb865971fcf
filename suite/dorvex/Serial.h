#pragma once
// Reading and writing the library's records as CBOR maps.
//
// Every file of the library is one CBOR map {"format": name, "version": n, "data": map}.
// Records write themselves into a QCborMap and read themselves back through CborIn,
// which checks presence and type of every field and keeps the first error with the
// field's path ("rows[3].sampleName"), so a damaged file gives one clear message.

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace dorvex::io {

struct ReadState {
    QString error;  // first error, empty while all is well
};

class CborIn {
public:
    CborIn(const QCborMap& map, QString path, std::shared_ptr<ReadState> state)
        : m_map(map), m_path(std::move(path)), m_state(std::move(state)) {}
    explicit CborIn(const QCborMap& map);

    bool ok() const { return m_state->error.isEmpty(); }
    const QString& error() const { return m_state->error; }
    void fail(const QString& what);  // records "<path>: what" when no error is held yet

    bool has(const char* key) const;

    double d(const char* key);
    int i(const char* key);
    qint64 i64(const char* key);
    unsigned u(const char* key);
    bool b(const char* key);
    QString s(const char* key);
    QByteArray bytes(const char* key);
    QCborArray arr(const char* key);
    CborIn map(const char* key);
    // Elements of an array field that must all be maps.
    std::vector<CborIn> maps(const char* key);
    // Numbers are finite: NaN and the infinities are refused like a wrong type.
    // Elements of an array field that must all be numbers / integers / strings.
    std::vector<double> doubles(const char* key);
    std::vector<int> ints(const char* key);
    QStringList strings(const char* key);

    // Optional variants: the default when the key is absent, an error on a wrong type.
    int iOpt(const char* key, int def);
    QString sOpt(const char* key, const QString& def);

    // Whether v is a list of exactly n finite floating-point numbers (into out).
    static bool numbers(const QCborValue& v, qsizetype n, double* out);

    // A reader for a record found elsewhere (an array element), sharing the error state.
    CborIn sub(const QCborMap& map, const QString& subPath) const { return CborIn(map, subPath, m_state); }

    const QCborMap& raw() const { return m_map; }
    QString path(const char* key) const;

private:
    QCborValue field(const char* key, const char* want);
    QCborMap m_map;
    QString m_path;
    std::shared_ptr<ReadState> m_state;
};

QCborArray ToArray(const std::vector<double>& v);
QCborArray ToArray(const std::vector<int>& v);
QCborArray ToArray(const QStringList& v);

// Envelope. Encode gives the file bytes; Decode checks the envelope (foreign file,
// truncation, trailing bytes, format name, version) and hands back the data map.
QByteArray EncodeFile(const QString& format, int version, const QCborMap& data);
bool DecodeFile(const QByteArray& bytes, const QString& format, int maxVersion,
                QCborMap& data, int& version, QString& error);

// Decodes a file envelope and reads its data map with `read` (a callable taking CborIn&).
// code receives the CBaseIO error code on failure (3 format, 4 version, 5 content).
// version receives the file's version (a reader of several versions converts the older).
template <class Read>
bool DecodeRecord(const QByteArray& bytes, const QString& format, int maxVersion, QString& error,
                  int& code, int& version, Read&& read)
{
    QCborMap data;
    version = 0;
    if (!DecodeFile(bytes, format, maxVersion, data, version, error)) {
        code = version > maxVersion ? 4 : 3;
        return false;
    }
    CborIn in(data);
    read(in);
    if (!in.ok()) {
        error = in.error();
        code = 5;
        return false;
    }
    return true;
}

template <class Read>
bool DecodeRecord(const QByteArray& bytes, const QString& format, int maxVersion, QString& error,
                  int& code, Read&& read)
{
    int version = 0;
    return DecodeRecord(bytes, format, maxVersion, error, code, version, std::forward<Read>(read));
}

// The path of the first number in v (a file's bytes decoded) that is NaN or an
// infinity ("data.rows[3].dilution"), empty when there is none: such a number would make
// the file unreadable, so it is never written.
QString NonFiniteNumberIn(const QCborValue& v, const QString& path = QString());

// Atomic write (temporary file renamed over the old one when complete) and whole read.
// Test seam: the next WriteFileAtomic fails as a full disk would, after `bytes` bytes
// (-1 = off). Used to check that an interrupted save leaves the old file whole.
void SimulateWriteFailureForTests(qint64 bytes);

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString& error);
bool ReadWholeFile(const QString& path, QByteArray& bytes, QString& error, bool& notFound);

}  // namespace dorvex::io
