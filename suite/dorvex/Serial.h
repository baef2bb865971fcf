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
#include <QCborStreamWriter>
#include <QCborValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dorvex::io {

struct ReadState {
    QString error;  // first error, empty while all is well
    // A file read in pieces (DecodeRecordInPieces): its bytes, its format's name (for
    // messages), the lists whose records may be left encoded (by their paths without
    // indices, "data.brackets") and where each record left encoded lies in the bytes.
    QByteArray source;
    QString format;
    QStringList pieceLists;
    struct Piece {
        qsizetype offset = 0, length = 0;
        QString list;  // the path of its list
    };
    std::vector<Piece> pieces;
    // When set, called with a piece's bytes once its record is read (CborIn::each): the
    // bytes are not needed again and their memory may be given back.
    std::function<void(qsizetype offset, qsizetype length)> consumed;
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
    // The same elements, read by `read` one after the other: a record a file read in
    // pieces left encoded is decoded for its turn and let go after it, so that no more
    // than one of them is held as a tree. Stops at the first false from read or error.
    void each(const char* key, const std::function<bool(CborIn&)>& read);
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
    // v itself, or the record it stands for when it is a piece left encoded (an error,
    // recorded, gives an empty map).
    QCborValue whole(const QCborValue& v);
    // Which piece v stands for, -1 when it is none.
    int PieceNumber(const QCborValue& v) const;
    QCborValue field(const char* key, const char* want);
    QCborValue find(const char* key);
    QCborMap m_map;
    QString m_path;
    std::shared_ptr<ReadState> m_state;
    // A large record's keys, taken once on its first look-up: its fields are then found
    // from where the last one was (records are read in the order they were written), not
    // by a search of the whole map for each.
    std::vector<QString> m_keys;
    qsizetype m_next = 0;
};

// Reads a record stored by position (a list of fields in a fixed order) one field after
// the other, with the checks and messages of CborIn; a field is named by its position
// ("rows[3][7]"). The list must hold exactly n fields (else "must hold n entries").
class ArrayIn {
public:
    ArrayIn(CborIn& owner, const QCborValue& value, QString path, qsizetype n);

    bool ok() const { return m_owner.ok(); }
    void fail(const QString& what) { m_owner.fail(what); }
    // The path of the next field / of field k.
    QString path() const { return path(m_next); }
    QString path(qsizetype k) const;

    double d();
    int i();
    qint64 i64();
    // An integer within lo..hi (else "is out of range").
    qint64 ranged(qint64 lo, qint64 hi);
    QString s();
    // The next field as it is (the caller checks it).
    QCborValue v();
    CborIn& owner() { return m_owner; }

private:
    CborIn& m_owner;
    QCborArray m_a;
    QString m_path;
    qsizetype m_next = 0;
};

QCborArray ToArray(const std::vector<double>& v);
QCborArray ToArray(const std::vector<int>& v);
QCborArray ToArray(const QStringList& v);

// Envelope. Encode gives the file bytes; Decode checks the envelope (foreign file,
// truncation, trailing bytes, format name, version) and hands back the data map.
// Numbers of the large files (the document, its brackets) are written in the shortest
// floating-point form that holds them exactly (half, single or double precision): most
// are 0 or small whole numbers. Read back, each is the same double to the last bit.
inline QCborValue::EncodingOptions CompactNumbers() { return QCborValue::UseFloat16; }

QByteArray EncodeFile(const QString& format, int version, const QCborMap& data,
                      QCborValue::EncodingOptions options = QCborValue::NoTransformation);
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

// A large file (a document of a thousand samples) read a record at a time: the envelope
// is checked as DecodeFile checks it, but a record of one of the lists named in
// `pieceLists` (their paths without indices, "data.brackets") whose encoding passes
// kPieceBytes stays encoded in `bytes` (a piece) until the reader reaches it through
// CborIn::each (or maps); inside it, records of the named lists stay encoded in turn. So
// the tree held at once is the file's other fields and one record of each named list,
// not the whole file beside what is made of it. What is read is what DecodeRecord reads.
constexpr qsizetype kPieceBytes = 64 * 1024;
// Test seam: records in lists are left encoded from `bytes` on (<= 0: kPieceBytes again),
// so that a small document is read in pieces too.
void SetPieceBytesForTests(qsizetype bytes);
bool DecodeFileInPieces(const QByteArray& bytes, const QString& format, int maxVersion, QCborMap& data,
                        int& version, QString& error, ReadState& state);

// consumed: ReadState::consumed (FileBytes::Release for a file read into FileBytes).
template <class Read>
bool DecodeRecordInPieces(const QByteArray& bytes, const QString& format, int maxVersion,
                          const QStringList& pieceLists,
                          const std::function<void(qsizetype, qsizetype)>& consumed, QString& error, int& code,
                          Read&& read)
{
    QCborMap data;
    int version = 0;
    auto state = std::make_shared<ReadState>();
    state->pieceLists = pieceLists;
    state->consumed = consumed;
    if (!DecodeFileInPieces(bytes, format, maxVersion, data, version, error, *state)) {
        code = version > maxVersion ? 4 : 3;
        return false;
    }
    CborIn in(data, QString(), state);
    read(in);
    if (!in.ok()) {
        error = in.error();
        code = 5;
        return false;
    }
    return true;
}

// The path of the first number in v (a file's bytes decoded) that is NaN or an
// infinity ("data.rows[3].dilution"), empty when there is none: such a number would make
// the file unreadable, so it is never written.
QString NonFiniteNumberIn(const QCborValue& v, const QString& path = QString());
// Whether every number in v is finite (NonFiniteNumberIn's question without the path).
bool AllNumbersFinite(const QCborValue& v);

// Writes a number as a QCborValue of it is written with these options; false (the number
// still written) when it is NaN or an infinity.
bool WriteNumber(QCborStreamWriter& w, double d, QCborValue::EncodingOptions options);

// One of the library's files written piece by piece: the envelope, then the data map's
// fields and their pieces one after the other, straight into the file, so that a large
// document is never held whole a second time (as a CBOR tree or as bytes). The bytes are
// those EncodeFile gives for the same map. Every piece is checked for numbers our readers
// refuse; the first one found is kept (NonFinite) and the file is then not used.
class StreamedFile {
public:
    explicit StreamedFile(QIODevice* device);
    // The tag, the envelope's map, its format and version, and the data map of `fields`.
    // options: how numbers are written (as EncodeFile's).
    void Begin(const QString& format, int version, qsizetype fields,
               QCborValue::EncodingOptions options = QCborValue::NoTransformation);
    void Key(const char* key);
    // A whole piece; path names it in the message about a refused number.
    void Value(const QCborValue& value, const QString& path);
    // A whole piece already checked and encoded elsewhere, with Options() (refused:
    // NonFiniteNumberIn's answer for it).
    void Encoded(const QByteArray& bytes, const QString& refused);
    void BeginArray(qsizetype n);
    void BeginMap(qsizetype n);
    void EndArray() {}
    void EndMap() {}
    // Closes the data map and the envelope.
    void End() {}
    const QString& NonFinite() const { return m_nonFinite; }
    QCborValue::EncodingOptions Options() const { return m_options; }

private:
    // The head of an item of a major type with its count or length (in the shortest
    // form, as every CBOR encoder writes it).
    void Head(unsigned major, quint64 n);
    void Text(const QString& s);

    QIODevice* m_device;
    QCborValue::EncodingOptions m_options = QCborValue::NoTransformation;
    QString m_nonFinite;
};

// Writes the file through `write` into a new file beside path that replaces the old one
// only when it is whole (every byte checked, flushed to the disk). False with the
// system's reason in error, or with the refused number's path in nonFinite; the old file
// is then untouched and nothing is left of the new one.
// beforeReplace (when given) gets the SHA-256 digest of the whole new file before it
// replaces the old one; false from it drops the new file (false, error empty).
bool WriteStreamedFileAtomic(const QString& path, const std::function<void(StreamedFile&)>& write, QString& error,
                             QString& nonFinite,
                             const std::function<bool(const QByteArray& sha256)>& beforeReplace = {});

// Atomic write (temporary file renamed over the old one when complete) and whole read.
// Test seam: the next WriteFileAtomic fails as a full disk would, after `bytes` bytes
// (-1 = off). Used to check that an interrupted save leaves the old file whole.
void SimulateWriteFailureForTests(qint64 bytes);

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString& error);
bool ReadWholeFile(const QString& path, QByteArray& bytes, QString& error, bool& notFound);

// A file's bytes in pages of their own, which a reader in pieces gives back as it is done
// with each piece (Release): a document of hundreds of megabytes is not held whole beside
// what is made of it. Bytes() stays valid while this lives; a released range reads as
// zeros.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();
    // ReadWholeFile's checks and messages.
    bool Read(const QString& path, QString& error, bool& notFound);
    QByteArray Bytes() const;
    // Gives back the whole pages inside [offset, offset + length).
    void Release(qsizetype offset, qsizetype length);

private:
    char* m_data = nullptr;
    qsizetype m_size = 0;
    size_t m_mapped = 0;
};

}  // namespace dorvex::io
