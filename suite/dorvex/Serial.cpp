/*
 * Decodes CBOR files into values checked for type and range, and encodes maps into the envelope
 * that is checked on reading. DecodeFile builds the whole tree at once. DecodeFileInPieces puts a
 * private tag in place of each large record of the named lists and notes its byte range in
 * ReadState::pieces, and CborIn::each and maps later turn such a tag back into a record through
 * whole. Readers made from one another share one ReadState, so the first error makes their later
 * typed reads return zero or empty values. The pieceLists must be set before decoding, and the
 * source bytes must stay readable until the last piece is read.
 */
#include "suite/dorvex/Serial.h"

#include <QCborStreamReader>

#include <atomic>
#include <cmath>
#include <limits>

namespace dorvex::io {

// A reader made this way starts its own error state. Its source is null, so PieceNumber and whole
// treat a tag in its map as an ordinary value.
CborIn::CborIn(const QCborMap& map) : m_map(map), m_state(std::make_shared<ReadState>()) {}

QString CborIn::path(const char* key) const
{
    const QString k = QString::fromLatin1(key);
    return m_path.isEmpty() ? k : m_path + QLatin1Char('.') + k;
}

void CborIn::fail(const QString& what)
{
    // Later errors are often only consequences of the first, so they are dropped. The text is
    // stored as given, which is why callers put the path into it. An empty text would leave ok()
    // true.
    if (m_state->error.isEmpty())
        m_state->error = what;
}

bool CborIn::has(const char* key) const
{
    // Looks only for the key, even after an error. A key that holds null counts as present, so
    // iOpt and sOpt then report a wrong type instead of giving the default.
    return m_map.contains(QLatin1String(key));
}

QCborValue CborIn::find(const char* key)
{
    const QLatin1StringView k(key);
    const qsizetype n = m_map.size();
    constexpr qsizetype kSmall = 12;
    // With fewer than 12 entries the map's own search is cheap enough, and no key list is built.
    if (n < kSmall)
        return m_map.value(k);
    // The key list is tied to m_map by position and is filled only once, so m_map must not change
    // after the first look-up here.
    if (m_keys.empty()) {
        m_keys.reserve(size_t(n));
        // A key that is not a string still takes a slot, so that index `at` in m_keys and in m_map
        // mean the same entry.
        for (auto it = m_map.constBegin(); it != m_map.constEnd(); ++it)
            m_keys.push_back(it.key().isString() ? it.key().toString() : QString());
    }
    for (qsizetype j = 0; j < n; ++j) {
        // Searches in a circle from the entry after the last hit. With n = 20 and m_next = 5, j =
        // 0..14 tries entries 5..19 and j = 15..19 tries 0..4. Fields asked for in stored order
        // are hit at j = 0, while an absent key costs a full round and leaves m_next where it was.
        const qsizetype at = m_next + j < n ? m_next + j : m_next + j - n;
        if (m_keys[size_t(at)] == k) {
            // May become n after the last entry. The next search then wraps to entry 0 at once.
            m_next = at + 1;
            return (m_map.constBegin() + at).value();
        }
    }
    return QCborValue();
}

QCborValue CborIn::field(const char* key, const char* want)
{
    // The getters built on field rely on this: once an error is held nothing is looked up, and
    // they return their zero or empty value without a second message.
    if (!ok())
        return QCborValue();
    const QCborValue v = find(key);
    // A key whose stored value is CBOR undefined is reported as missing too, although has() finds
    // it.
    if (v.isUndefined()) {
        fail(QStringLiteral("field \"%1\" is missing").arg(path(key)));
        return QCborValue();
    }
    Q_UNUSED(want);
    return v;
}

double CborIn::d(const char* key)
{
    const QCborValue v = field(key, "number");
    if (!ok()) return 0.0;
    // An integer is accepted as a number, since a whole number may have been stored as one. Beyond
    // 2^53 the conversion to double can round.
    if (v.isInteger()) return double(v.toInteger());
    if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
    fail(QStringLiteral("field \"%1\" is not %2").arg(path(key), v.isDouble() ? QStringLiteral("a finite number")
                                                                               : QStringLiteral("a number")));
    return 0.0;
}

// Stricter than d() and doubles(): an integer element is refused. No error is recorded, so the
// caller decides what a false means. On false, out may already hold the elements before the bad
// one.
bool CborIn::numbers(const QCborValue& v, qsizetype n, double* out)
{
    if (!v.isArray())
        return false;
    const QCborArray a = v.toArray();
    if (a.size() != n)
        return false;
    for (qsizetype k = 0; k < n; ++k) {
        if (!a.at(k).isDouble() || !std::isfinite(a.at(k).toDouble()))
            return false;
        out[k] = a.at(k).toDouble();
    }
    return true;
}

qint64 CborIn::i64(const char* key)
{
    const QCborValue v = field(key, "integer");
    if (!ok()) return 0;
    if (v.isInteger()) return v.toInteger();
    fail(QStringLiteral("field \"%1\" is not an integer").arg(path(key)));
    return 0;
}

int CborIn::i(const char* key)
{
    const qint64 v = i64(key);
    if (!ok()) return 0;
    // The comparison is made in 64 bits before the cast, so 2147483648 is reported as out of range
    // instead of wrapping to a negative int.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        fail(QStringLiteral("field \"%1\" is out of range").arg(path(key)));
        return 0;
    }
    return int(v);
}

unsigned CborIn::u(const char* key)
{
    const qint64 v = i64(key);
    if (!ok()) return 0;
    // Negative values are refused here, because the cast would turn -1 into 4294967295.
    if (v < 0 || v > qint64(std::numeric_limits<unsigned>::max())) {
        fail(QStringLiteral("field \"%1\" is out of range").arg(path(key)));
        return 0;
    }
    return unsigned(v);
}

bool CborIn::b(const char* key)
{
    const QCborValue v = field(key, "bool");
    if (!ok()) return false;
    if (v.isBool()) return v.toBool();
    fail(QStringLiteral("field \"%1\" is not a boolean").arg(path(key)));
    return false;
}

QString CborIn::s(const char* key)
{
    const QCborValue v = field(key, "text");
    if (!ok()) return QString();
    if (v.isString()) return v.toString();
    fail(QStringLiteral("field \"%1\" is not a text").arg(path(key)));
    return QString();
}

QByteArray CborIn::bytes(const char* key)
{
    const QCborValue v = field(key, "bytes");
    if (!ok()) return QByteArray();
    if (v.isByteArray()) return v.toByteArray();
    fail(QStringLiteral("field \"%1\" is not a byte string").arg(path(key)));
    return QByteArray();
}

QCborArray CborIn::arr(const char* key)
{
    const QCborValue v = field(key, "array");
    if (!ok()) return QCborArray();
    if (v.isArray()) return v.toArray();
    fail(QStringLiteral("field \"%1\" is not a list").arg(path(key)));
    return QCborArray();
}

CborIn CborIn::map(const char* key)
{
    const QCborValue v = field(key, "map");
    if (ok() && !v.isMap())
        fail(QStringLiteral("field \"%1\" is not a record").arg(path(key)));
    // After a failure the caller still gets a reader, with an empty map and the shared state. Its
    // typed reads return defaults, so nested reads need no check of their own in between.
    return CborIn(ok() ? v.toMap() : QCborMap(), path(key), m_state);
}

std::vector<CborIn> CborIn::maps(const char* key)
{
    std::vector<CborIn> out;
    // Unlike each(), this decodes all the records and holds them together, and it does not call
    // consumed. For a long list of pieces that gives up the memory saving.
    const QCborArray a = arr(key);
    if (!ok()) return out;
    out.reserve(size_t(a.size()));
    for (qsizetype n = 0; n < a.size(); ++n) {
        const QString p = QStringLiteral("%1[%2]").arg(path(key)).arg(n);
        // An element may be a piece tag. It has to be resolved before the isMap test, which a tag
        // would fail.
        const QCborValue v = whole(a.at(n));
        if (!ok()) {
            // No partial list is handed out: an error in record 5 drops the records 0 to 4 as
            // well.
            out.clear();
            return out;
        }
        if (!v.isMap()) {
            fail(QStringLiteral("field \"%1\" is not a record").arg(p));
            out.clear();
            return out;
        }
        out.emplace_back(v.toMap(), p, m_state);
    }
    return out;
}

void CborIn::each(const char* key, const std::function<bool(CborIn&)>& read)
{
    const QCborArray a = arr(key);
    for (qsizetype n = 0; ok() && n < a.size(); ++n) {
        const QString p = QStringLiteral("%1[%2]").arg(path(key)).arg(n);
        // Created empty and filled inside the block below, so that v is gone before read runs and
        // the element's map is the one reference left here to the decoded record.
        CborIn element(QCborMap(), p, m_state);
        {
            const QCborValue v = whole(a.at(n));
            if (!ok())
                return;
            if (!v.isMap()) {
                fail(QStringLiteral("field \"%1\" is not a record").arg(p));
                return;
            }
            // Set before any look-up on element, so its key list is still empty and will be built
            // from this map.
            element.m_map = v.toMap();
        }
        // A false from read ends the loop without recording an error, and the piece's bytes are
        // then not given back.
        if (!read(element))
            return;
        // A piece is read once: its bytes are given back.
        if (const int piece = PieceNumber(a.at(n)); piece >= 0 && m_state->consumed) {
            // Looked up only after read has returned: reading nested lists can add to pieces and
            // move the vector, which would leave an earlier reference dangling.
            const ReadState::Piece& p = m_state->pieces[size_t(piece)];
            m_state->consumed(p.offset, p.length);
        }
    }
}

std::vector<double> CborIn::doubles(const char* key)
{
    std::vector<double> out;
    const QCborArray a = arr(key);
    if (!ok()) return out;
    for (qsizetype n = 0; n < a.size(); ++n) {
        const QCborValue v = a.at(n);
        // Floating-point values are tested first, and NaN or an infinity fails both branches and
        // ends in the error below. Integers are converted as d() does.
        if (v.isDouble() && std::isfinite(v.toDouble())) out.push_back(v.toDouble());
        else if (v.isInteger()) out.push_back(double(v.toInteger()));
        else {
            fail(QStringLiteral("field \"%1[%2]\" is not %3")
                     .arg(path(key))
                     .arg(n)
                     .arg(v.isDouble() ? QStringLiteral("a finite number") : QStringLiteral("a number")));
            out.clear();
            return out;
        }
    }
    return out;
}

std::vector<int> CborIn::ints(const char* key)
{
    std::vector<int> out;
    const QCborArray a = arr(key);
    if (!ok()) return out;
    for (qsizetype n = 0; n < a.size(); ++n) {
        const QCborValue v = a.at(n);
        // A floating-point 3.0 is refused, since only CBOR integers count. Wrong type and out of
        // range share one message here, unlike in i().
        if (!v.isInteger() || v.toInteger() < std::numeric_limits<int>::min()
            || v.toInteger() > std::numeric_limits<int>::max()) {
            fail(QStringLiteral("field \"%1[%2]\" is not an integer").arg(path(key)).arg(n));
            out.clear();
            return out;
        }
        out.push_back(int(v.toInteger()));
    }
    return out;
}

QStringList CborIn::strings(const char* key)
{
    QStringList out;
    const QCborArray a = arr(key);
    if (!ok()) return out;
    for (qsizetype n = 0; n < a.size(); ++n) {
        const QCborValue v = a.at(n);
        if (!v.isString()) {
            fail(QStringLiteral("field \"%1[%2]\" is not a text").arg(path(key)).arg(n));
            return QStringList();
        }
        out.append(v.toString());
    }
    return out;
}

int CborIn::iOpt(const char* key, int def)
{
    return has(key) ? i(key) : def;
}

QString CborIn::sOpt(const char* key, const QString& def)
{
    return has(key) ? s(key) : def;
}

ArrayIn::ArrayIn(CborIn& owner, const QCborValue& value, QString path, qsizetype n)
    : m_owner(owner), m_path(std::move(path))
{
    // When the owner already holds an error, the value is not examined and m_a stays empty. The
    // typed reads then return defaults.
    if (!ok())
        return;
    if (!value.isArray())
        fail(QStringLiteral("field \"%1\" is not a list").arg(m_path));
    else if (value.toArray().size() != n)
        fail(QStringLiteral("field \"%1\" must hold %2 entries").arg(m_path).arg(n));
    else
        m_a = value.toArray();
}

QString ArrayIn::path(qsizetype k) const
{
    return QStringLiteral("%1[%2]").arg(m_path).arg(k);
}

QCborValue ArrayIn::v()
{
    if (!ok())
        return QCborValue();
    // The position moves only while no error is held. Reading past the last field gives an
    // undefined value, which the typed readers then report as a wrong type.
    return m_a.at(m_next++);
}

double ArrayIn::d()
{
    // Taken before v() moves m_next on, so that the message names the field just read: for the
    // eighth field k is 7, while m_next is already 8.
    const qsizetype k = m_next;
    const QCborValue x = v();
    if (!ok()) return 0.0;
    if (x.isInteger()) return double(x.toInteger());
    if (x.isDouble() && std::isfinite(x.toDouble())) return x.toDouble();
    fail(QStringLiteral("field \"%1\" is not %2").arg(path(k), x.isDouble() ? QStringLiteral("a finite number")
                                                                          : QStringLiteral("a number")));
    return 0.0;
}

qint64 ArrayIn::i64()
{
    const qsizetype k = m_next;
    const QCborValue x = v();
    if (!ok()) return 0;
    if (x.isInteger()) return x.toInteger();
    fail(QStringLiteral("field \"%1\" is not an integer").arg(path(k)));
    return 0;
}

qint64 ArrayIn::ranged(qint64 lo, qint64 hi)
{
    const qsizetype k = m_next;
    const qint64 x = i64();
    if (ok() && (x < lo || x > hi))
        fail(QStringLiteral("field \"%1\" is out of range").arg(path(k)));
    return ok() ? x : 0;
}

int ArrayIn::i()
{
    // The cast cannot lose anything: ranged returns a value within the int limits, or 0 after an
    // error.
    return int(ranged(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString ArrayIn::s()
{
    const qsizetype k = m_next;
    const QCborValue x = v();
    if (!ok()) return QString();
    if (x.isString()) return x.toString();
    fail(QStringLiteral("field \"%1\" is not a text").arg(path(k)));
    return QString();
}

// Whole numbers stay floating-point elements here: 2.0 is appended as a double, not as an integer.
// CborIn::numbers depends on that, as it refuses integers.
QCborArray ToArray(const std::vector<double>& v)
{
    QCborArray a;
    for (double x : v) a.append(x);
    return a;
}

QCborArray ToArray(const std::vector<int>& v)
{
    QCborArray a;
    for (int x : v) a.append(x);
    return a;
}

QCborArray ToArray(const QStringList& v)
{
    QCborArray a;
    for (const QString& x : v) a.append(x);
    return a;
}

QByteArray EncodeFile(const QString& format, int version, const QCborMap& data, QCborValue::EncodingOptions options)
{
    // QCborMap keeps the order of insertion, so format and version come before data in the bytes.
    QCborMap top;
    top.insert(QStringLiteral("format"), format);
    top.insert(QStringLiteral("version"), version);
    top.insert(QStringLiteral("data"), data);
    // Self-describe tag (0xd9d9f7) marks the bytes as CBOR for anyone who looks.
    return QCborValue(QCborKnownTags::Signature, top).toCbor(options);
}

namespace {

// A format as the user knows its files: "Merovan .KVR" for the format word "Merovan.KVR".
QString ReadableFormat(const QString& format)
{
    // The last dot counts: "a.b.KVR" becomes "a.b .KVR". A word without a dot (-1), with only a
    // leading one (0) or with a space already before it is returned unchanged.
    const qsizetype dot = format.lastIndexOf(u'.');
    if (dot <= 0 || format.at(dot - 1).isSpace())
        return format;
    return format.left(dot) + u' ' + format.mid(dot);
}

// A private tag: a record left encoded, by its number in ReadState::pieces. None of our
// files holds a tag but the self-describe one in front.
constexpr quint64 kPieceTag = 0x4d765063;
// Bounds the recursion of SkipItem and PieceReader::Item, whose depth the file decides. Depth 64
// is still read and 65 gives NestingTooDeep; a tag uses up a level as a container does.
constexpr int kMaxNesting = 64;
// Atomic because it is shared by all decodes. Each PieceReader copies it once, so a change does
// not reach a reader already at work.
std::atomic<qsizetype> g_pieceBytes{kPieceBytes};

QString DamagedEncoding(const QString& format, QCborError e)
{
    return e == QCborError::EndOfFile ? QStringLiteral("the file is truncated")
                                      : QStringLiteral("the file is not a %1 file (damaged encoding: %2)").arg(ReadableFormat(format), e.toString());
}

// The head of the CBOR item at `at`: its major type, its argument (count, length or
// value) and where what follows the head starts; false when the bytes end first
// (error EndOfFile) or the head is none CBOR has. indefinite: a string or container of
// no stated length (ended by a break).
struct Head {
    int major = 0;
    quint64 argument = 0;
    bool indefinite = false;
    qsizetype next = 0;
};
bool ReadHead(const char* data, qsizetype at, qsizetype end, Head& h, QCborError& error)
{
    if (at >= end) {
        error = QCborError{QCborError::EndOfFile};
        return false;
    }
    const uchar first = uchar(data[at]);
    // The top three bits are the major type and the low five the info. For 0x19 that is major 0
    // and info 25.
    h.major = first >> 5;
    const int info = first & 31;
    h.indefinite = false;
    h.next = at + 1;
    if (info < 24) {
        h.argument = quint64(info);
        return true;
    }
    if (info == 31) {
        // A break (major 7) ends an indefinite item; tags and numbers have no such form.
        h.indefinite = true;
        if (h.major == 0 || h.major == 1 || h.major == 6) {
            error = QCborError{QCborError::IllegalNumber};
            return false;
        }
        return true;
    }
    if (info > 27) {
        error = QCborError{QCborError::IllegalNumber};
        return false;
    }
    // Info 24, 25, 26 and 27 mean 1, 2, 4 and 8 bytes of argument, highest byte first. The bytes
    // 19 01 00 give (1 << 8) | 0 = 256.
    const int bytes = 1 << (info - 24);
    if (end - h.next < bytes) {
        error = QCborError{QCborError::EndOfFile};
        return false;
    }
    h.argument = 0;
    for (int k = 0; k < bytes; ++k)
        h.argument = (h.argument << 8) | uchar(data[h.next + k]);
    h.next += bytes;
    return true;
}

constexpr uchar kBreak = 0xff;

// Where the item that starts at `at` ends, from the heads alone (nothing is decoded);
// -1 with the error when the bytes end first or are no CBOR.
qsizetype SkipItem(const char* data, qsizetype at, qsizetype end, QCborError& error, int depth = 0)
{
    if (depth > kMaxNesting) {
        error = QCborError{QCborError::NestingTooDeep};
        return -1;
    }
    Head h;
    if (!ReadHead(data, at, end, h, error))
        return -1;
    qsizetype pos = h.next;
    switch (h.major) {
    case 0:
    case 1:
    case 7:
        // ReadHead lets a break through as an indefinite major 7. It is refused here because the
        // loops below look for their break before they call SkipItem. A map that breaks off after
        // a key also ends up here.
        if (h.indefinite) {  // a break outside an indefinite item
            error = QCborError{QCborError::UnexpectedBreak};
            return -1;
        }
        // The argument was the value (a simple type, or a float's bytes).
        return pos;
    case 2:
    case 3:
        if (!h.indefinite) {
            // Compared unsigned and before the cast: a length above the qsizetype range would turn
            // negative and move the position backwards.
            if (h.argument > quint64(end - pos)) {
                error = QCborError{QCborError::EndOfFile};
                return -1;
            }
            return pos + qsizetype(h.argument);
        }
        // Chunks of the same type up to the break.
        for (;;) {
            if (pos >= end) {
                error = QCborError{QCborError::EndOfFile};
                return -1;
            }
            if (uchar(data[pos]) == kBreak)
                return pos + 1;
            Head chunk;
            if (!ReadHead(data, pos, end, chunk, error))
                return -1;
            // A chunk must itself have a stated length, so chunked strings do not nest and this
            // loop needs no recursion.
            if (chunk.major != h.major || chunk.indefinite) {
                error = QCborError{QCborError::IllegalType};
                return -1;
            }
            if (chunk.argument > quint64(end - chunk.next)) {
                error = QCborError{QCborError::EndOfFile};
                return -1;
            }
            pos = chunk.next + qsizetype(chunk.argument);
        }
    case 6:
        // A tag has exactly one item behind it. Counting it as a level also bounds a long chain of
        // tags.
        return SkipItem(data, pos, end, error, depth + 1);
    default: {  // 4 list, 5 map
        const int per = h.major == 5 ? 2 : 1;
        if (h.indefinite) {
            for (;;) {
                if (pos >= end) {
                    error = QCborError{QCborError::EndOfFile};
                    return -1;
                }
                if (uchar(data[pos]) == kBreak)
                    return pos + 1;
                for (int k = 0; k < per && pos >= 0; ++k)
                    pos = SkipItem(data, pos, end, error, depth + 1);
                if (pos < 0)
                    return -1;
            }
        }
        // Every element takes a byte at least: a count past the bytes is a cut file.
        if (h.argument > quint64(end - pos)) {
            error = QCborError{QCborError::EndOfFile};
            return -1;
        }
        // The check above keeps the product from overflowing. It is only a first bound for a map:
        // a count of 5 with 6 bytes left passes it, but needs 10 items and fails in SkipItem with
        // EndOfFile.
        for (quint64 n = 0; n < h.argument * quint64(per); ++n) {
            pos = SkipItem(data, pos, end, error, depth + 1);
            if (pos < 0)
                return -1;
        }
        return pos;
    }
    }
}

// Puts together the item of state.source that starts at `begin` (and ends by `limit`;
// `end` receives where it ends), at `path` (the keys that lead to it): a record of a list
// named in state.pieceLists whose encoding passes the piece size is left encoded as a
// piece; a list or record on the way to such a list is put together element by element;
// anything else is read as QCborValue reads it.
class PieceReader {
public:
    explicit PieceReader(ReadState& state) : m_state(state), m_data(state.source.constData()) {}

    // Callers pass their own position as both begin and end. That works because begin is a copy,
    // though after an error their position is -1.
    QCborValue Item(qsizetype begin, qsizetype limit, qsizetype& end, const QString& path, bool inPieceList,
                    int depth = 0)
    {
        end = -1;
        Head h;
        if (depth > kMaxNesting) {
            m_error = QCborError{QCborError::NestingTooDeep};
            return QCborValue();
        }
        if (!ReadHead(m_data, begin, limit, h, m_error))
            return QCborValue();
        if (h.major == 6) {
            // The path is passed on unchanged, so the self-describe tag in front does not hide the
            // lists below it. A tagged record in a piece list is not made a piece.
            const QCborValue tagged = Item(h.next, limit, end, path, false, depth + 1);
            return ok() ? QCborValue(QCborTag(h.argument), tagged) : QCborValue();
        }
        if (inPieceList && h.major == 5) {
            // Its extent from its heads alone: a small record is read as it stands.
            end = SkipItem(m_data, begin, limit, m_error);
            if (end < 0)
                return QCborValue();
            // With the default of 65536, a record of exactly that many bytes is read at once and
            // one of 65537 becomes a piece.
            if (end - begin > m_pieceBytes) {
                m_state.pieces.push_back({begin, end - begin, path});
                // The placeholder holds the index of the entry just added. Entries are not removed
                // while the file is being read, so the number stays valid.
                return QCborValue(QCborTag(kPieceTag), qint64(m_state.pieces.size() - 1));
            }
            return Whole(begin, end, end);
        }
        if ((h.major != 4 && h.major != 5) || !LeadsToPieces(path))
            return Whole(begin, limit, end);
        const bool list = h.major == 4;
        const bool pieces = list && m_state.pieceLists.contains(path);
        QCborArray a;
        QCborMap m;
        qsizetype pos = h.next;
        // ok() must come first: after an error pos is -1 and may not be used as an index. A stated
        // count larger than the bytes ends when Item meets the limit.
        for (quint64 n = 0; ok() && (h.indefinite ? pos < limit && uchar(m_data[pos]) != kBreak : n < h.argument); ++n) {
            // Nothing read after an error is kept (a value QCborValue could not read is
            // not one a container may hold).
            if (list) {
                const QCborValue element = Item(pos, limit, pos, path, pieces, depth + 1);
                if (ok())
                    a.append(element);
                continue;
            }
            // The path "?" is meant to match no named list, so that a key is read whole. A key
            // that is not a string also puts "?" into the path of its value.
            const QCborValue key = Item(pos, limit, pos, QStringLiteral("?"), false, depth + 1);
            if (!ok())
                break;
            const QString k = key.isString() ? key.toString() : QStringLiteral("?");
            const QCborValue value = Item(pos, limit, pos, path.isEmpty() ? k : path + u'.' + k, false, depth + 1);
            if (ok())
                m.insert(key, value);
        }
        if (ok() && h.indefinite) {
            // The loop also stops at the limit, so a missing break is told apart here from one
            // that must be stepped over.
            if (pos >= limit)
                m_error = QCborError{QCborError::EndOfFile};
            else
                ++pos;
        }
        end = ok() ? pos : -1;
        return list ? QCborValue(a) : QCborValue(m);
    }
    bool ok() const { return m_error == QCborError::NoError; }
    QCborError error() const { return m_error; }

private:
    // The one item at begin (ending by limit) as QCborValue reads it; end: where it ends.
    QCborValue Whole(qsizetype begin, qsizetype limit, qsizetype& end)
    {
        QCborStreamReader r(m_data + begin, limit - begin);
        QCborValue v = QCborValue::fromCbor(r);
        if (r.lastError() != QCborError::NoError) {
            if (ok())
                m_error = r.lastError();
            end = -1;
            return QCborValue();
        }
        // The stream reader counts from the start of its own range, so begin is added to get back
        // to a position in the source.
        end = begin + r.currentOffset();
        return v;
    }

    // Whether a list named in state.pieceLists is path or lies inside it: only then is an
    // item taken apart (anything else is read whole, as DecodeFile reads it).
    bool LeadsToPieces(const QString& path) const
    {
        if (path.isEmpty())
            return true;
        for (const QString& list : m_state.pieceLists)
            if (list == path || (list.startsWith(path) && list.at(path.size()) == u'.'))
                return true;
        return false;
    }

    ReadState& m_state;
    const char* m_data;
    const qsizetype m_pieceBytes = g_pieceBytes.load();
    QCborError m_error{QCborError::NoError};
};

// The envelope's checks on the file's top item: its data map, format and version.
bool OpenEnvelope(const QCborValue& top, const QString& format, int maxVersion, QCborMap& data, int& version,
                  QString& error)
{
    QCborValue v = top;
    // The tag is optional: a bare map is accepted as well.
    if (v.isTag() && v.tag() == QCborTag(QCborKnownTags::Signature))
        v = v.taggedValue();
    if (!v.isMap()) {
        error = QStringLiteral("the file is not a %1 file").arg(ReadableFormat(format));
        return false;
    }
    const QCborMap m = v.toMap();
    const QCborValue f = m.value(QStringLiteral("format"));
    if (!f.isString()) {
        error = QStringLiteral("the file is not a %1 file").arg(ReadableFormat(format));
        return false;
    }
    if (f.toString() != format) {
        error = QStringLiteral("the file is a %1 file, not a %2 file").arg(ReadableFormat(f.toString()), ReadableFormat(format));
        return false;
    }
    const QCborValue ver = m.value(QStringLiteral("version"));
    if (!ver.isInteger() || ver.toInteger() < 1) {
        error = QStringLiteral("the file has no valid format version");
        return false;
    }
    if (ver.toInteger() > maxVersion) {
        // Set although the read fails, because DecodeRecord tells a newer file from a damaged one
        // by version > maxVersion: version 5 with a maximum of 3 gives code 4. The cap keeps the
        // cast within int, and the test holds for a maxVersion below 1000000.
        version = ver.toInteger() > 1000000 ? 1000000 : int(ver.toInteger());
        error = QStringLiteral("the file has format version %1, newer than this program reads (%2)")
                    .arg(ver.toInteger())
                    .arg(maxVersion);
        return false;
    }
    version = int(ver.toInteger());
    const QCborValue d = m.value(QStringLiteral("data"));
    if (!d.isMap()) {
        error = QStringLiteral("field \"data\" is missing");
        return false;
    }
    data = d.toMap();
    return true;
}

// Whether the bytes can be one of our files at all: one CBOR map, possibly behind the
// self-describe tag.
bool LooksLikeOurFile(const QByteArray& bytes, const QString& format, QString& error)
{
    if (bytes.isEmpty()) {
        error = QStringLiteral("the file is empty");
        return false;
    }
    // Major 5 is a map and 6 a tag. A JSON text beginning with "{" (0x7b) gives 3, so it is called
    // a foreign file and not a damaged one.
    const int major = (uchar(bytes[0]) >> 5) & 7;
    if (major != 5 && major != 6) {
        error = QStringLiteral("the file is not a %1 file").arg(ReadableFormat(format));
        return false;
    }
    return true;
}

}  // namespace

void SetPieceBytesForTests(qsizetype bytes)
{
    g_pieceBytes = bytes > 0 ? bytes : kPieceBytes;
}

bool DecodeFile(const QByteArray& bytes, const QString& format, int maxVersion, QCborMap& data,
                int& version, QString& error)
{
    // Cleared first, so that a failure before the version is read does not look like a newer
    // version to DecodeRecord.
    version = 0;
    if (!LooksLikeOurFile(bytes, format, error))
        return false;
    // Read exactly one item and check that nothing follows it.
    QCborStreamReader reader(bytes);
    const QCborValue top = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError) {
        error = DamagedEncoding(format, reader.lastError());
        return false;
    }
    // The reader stops after one item, so appended bytes cause no decoding error and show only in
    // the offset.
    if (reader.currentOffset() != bytes.size()) {
        error = QStringLiteral("the file has unexpected data after its end");
        return false;
    }
    return OpenEnvelope(top, format, maxVersion, data, version, error);
}

bool DecodeFileInPieces(const QByteArray& bytes, const QString& format, int maxVersion, QCborMap& data,
                        int& version, QString& error, ReadState& state)
{
    version = 0;
    if (!LooksLikeOurFile(bytes, format, error))
        return false;
    // Must be set before the PieceReader is made, which takes its data pointer from it. The byte
    // array is shared, not copied, so the piece offsets refer to the caller's memory.
    state.source = bytes;
    state.format = format;
    state.pieces.clear();
    // Everything but the pieces is read here, and the pieces' heads are stepped over: a
    // file cut short or with data after its end is told before anything is made of it.
    PieceReader pieces(state);
    qsizetype end = -1;
    const QCborValue top = pieces.Item(0, bytes.size(), end, QString(), false);
    if (!pieces.ok()) {
        error = DamagedEncoding(format, pieces.error());
        return false;
    }
    if (end != bytes.size()) {
        error = QStringLiteral("the file has unexpected data after its end");
        return false;
    }
    return OpenEnvelope(top, format, maxVersion, data, version, error);
}

int CborIn::PieceNumber(const QCborValue& v) const
{
    // A null source means that the data was not decoded in pieces, so the tag has no meaning
    // there.
    if (!v.isTag() || v.tag() != QCborTag(kPieceTag) || m_state->source.isNull())
        return -1;
    // A tagged value that is not an integer gives -1, and the bounds are tested in 64 bits before
    // the number is cut to int.
    const qint64 n = v.taggedValue().toInteger(-1);
    return n >= 0 && n < qint64(m_state->pieces.size()) ? int(n) : -1;
}

QCborValue CborIn::whole(const QCborValue& v)
{
    if (!v.isTag() || v.tag() != QCborTag(kPieceTag) || m_state->source.isNull())
        return v;
    const qint64 n = PieceNumber(v);
    if (n < 0) {
        fail(QStringLiteral("the file is not a %1 file (a record refers to no place in it)").arg(ReadableFormat(m_state->format)));
        // Callers must look at ok() first: an empty map would pass their isMap test as a record
        // without fields.
        return QCborMap();
    }
    // A copy, because decoding this record can add nested pieces to the same vector and move its
    // entries.
    const ReadState::Piece piece = m_state->pieces[size_t(n)];
    PieceReader pieces(*m_state);
    qsizetype end = -1;
    // The last argument must be false, or a record over the piece size would come back as another
    // placeholder. Passing the list's path lets named lists inside the record be found, and their
    // large records become pieces in turn.
    QCborValue record = pieces.Item(piece.offset, piece.offset + piece.length, end, piece.list, false);
    // The extent came from the heads alone. A different end now means that the bytes no longer
    // hold the record that was measured.
    if (pieces.ok() && end != piece.offset + piece.length) {
        fail(QStringLiteral("the file is not a %1 file (a record is not where it was found)").arg(ReadableFormat(m_state->format)));
        return QCborMap();
    }
    if (!pieces.ok()) {
        fail(DamagedEncoding(m_state->format, pieces.error()));
        return QCborMap();
    }
    return record;
}

namespace {
// Goes depth first in stored order and returns at the first hit. A tag adds nothing to the path, a
// list adds "[i]" and a map adds its key after a dot.
QString NonFiniteNumberAt(const QCborValue& v, const QString& path)
{
    if (v.isDouble())
        return std::isfinite(v.toDouble()) ? QString() : path;
    if (v.isTag())
        return NonFiniteNumberAt(v.taggedValue(), path);
    if (v.isArray()) {
        const QCborArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QString found = NonFiniteNumberAt(a.at(i), QStringLiteral("%1[%2]").arg(path).arg(i));
            if (!found.isEmpty())
                return found;
        }
    } else if (v.isMap()) {
        const QCborMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) {
            const QString key = it.key().toString();
            const QString found = NonFiniteNumberAt(it.value(), path.isEmpty() ? key : path + QLatin1Char('.') + key);
            if (!found.isEmpty())
                return found;
        }
    }
    return QString();
}
}  // namespace

// Builds no path strings, which keeps the usual case of a clean file cheap. Only map values are
// checked, not keys, and a value that is no number counts as finite.
bool AllNumbersFinite(const QCborValue& v)
{
    if (v.isDouble())
        return std::isfinite(v.toDouble());
    if (v.isTag())
        return AllNumbersFinite(v.taggedValue());
    if (v.isArray()) {
        const QCborArray a = v.toArray();
        for (const QCborValue& e : a)
            if (!AllNumbersFinite(e))
                return false;
    } else if (v.isMap()) {
        const QCborMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (!AllNumbersFinite(it.value()))
                return false;
    }
    return true;
}

bool WriteNumber(QCborStreamWriter& w, double d, QCborValue::EncodingOptions options)
{
    // Written even when it is refused: leaving it out would make a container with a stated count
    // one item short.
    QCborValue(d).toCbor(w, options);
    return std::isfinite(d);
}

QString NonFiniteNumberIn(const QCborValue& v, const QString& path)
{
    // The path is put together only for a file that holds such a number.
    if (AllNumbersFinite(v))
        return QString();
    return NonFiniteNumberAt(v, path);
}

}  // namespace dorvex::io
