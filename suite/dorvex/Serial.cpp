#include "suite/dorvex/Serial.h"

#include "platform/FileReplace.h"

#include <QCborStreamReader>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <openssl/evp.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cmath>
#include <limits>

namespace dorvex::io {

CborIn::CborIn(const QCborMap& map) : m_map(map), m_state(std::make_shared<ReadState>()) {}

QString CborIn::path(const char* key) const
{
    const QString k = QString::fromLatin1(key);
    return m_path.isEmpty() ? k : m_path + QLatin1Char('.') + k;
}

void CborIn::fail(const QString& what)
{
    if (m_state->error.isEmpty())
        m_state->error = what;
}

bool CborIn::has(const char* key) const
{
    return m_map.contains(QLatin1String(key));
}

QCborValue CborIn::find(const char* key)
{
    const QLatin1StringView k(key);
    const qsizetype n = m_map.size();
    constexpr qsizetype kSmall = 12;
    if (n < kSmall)
        return m_map.value(k);
    if (m_keys.empty()) {
        m_keys.reserve(size_t(n));
        for (auto it = m_map.constBegin(); it != m_map.constEnd(); ++it)
            m_keys.push_back(it.key().isString() ? it.key().toString() : QString());
    }
    for (qsizetype j = 0; j < n; ++j) {
        const qsizetype at = m_next + j < n ? m_next + j : m_next + j - n;
        if (m_keys[size_t(at)] == k) {
            m_next = at + 1;
            return (m_map.constBegin() + at).value();
        }
    }
    return QCborValue();
}

QCborValue CborIn::field(const char* key, const char* want)
{
    if (!ok())
        return QCborValue();
    const QCborValue v = find(key);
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
    if (v.isInteger()) return double(v.toInteger());
    if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
    fail(QStringLiteral("field \"%1\" is not %2").arg(path(key), v.isDouble() ? QStringLiteral("a finite number")
                                                                               : QStringLiteral("a number")));
    return 0.0;
}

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
    return CborIn(ok() ? v.toMap() : QCborMap(), path(key), m_state);
}

std::vector<CborIn> CborIn::maps(const char* key)
{
    std::vector<CborIn> out;
    const QCborArray a = arr(key);
    if (!ok()) return out;
    out.reserve(size_t(a.size()));
    for (qsizetype n = 0; n < a.size(); ++n) {
        const QString p = QStringLiteral("%1[%2]").arg(path(key)).arg(n);
        if (!a.at(n).isMap()) {
            fail(QStringLiteral("field \"%1\" is not a record").arg(p));
            out.clear();
            return out;
        }
        out.emplace_back(a.at(n).toMap(), p, m_state);
    }
    return out;
}

std::vector<double> CborIn::doubles(const char* key)
{
    std::vector<double> out;
    const QCborArray a = arr(key);
    if (!ok()) return out;
    for (qsizetype n = 0; n < a.size(); ++n) {
        const QCborValue v = a.at(n);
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
    return m_a.at(m_next++);
}

double ArrayIn::d()
{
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
    const qsizetype dot = format.lastIndexOf(u'.');
    if (dot <= 0 || format.at(dot - 1).isSpace())
        return format;
    return format.left(dot) + u' ' + format.mid(dot);
}

} // namespace

bool DecodeFile(const QByteArray& bytes, const QString& format, int maxVersion, QCborMap& data,
                int& version, QString& error)
{
    version = 0;
    if (bytes.isEmpty()) {
        error = QStringLiteral("the file is empty");
        return false;
    }
    // Our files are one CBOR map, possibly behind the self-describe tag.
    const int major = (uchar(bytes[0]) >> 5) & 7;
    if (major != 5 && major != 6) {
        error = QStringLiteral("the file is not a %1 file").arg(ReadableFormat(format));
        return false;
    }
    // Read exactly one item and check that nothing follows it.
    QCborStreamReader reader(bytes);
    const QCborValue top = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError) {
        const bool truncated = reader.lastError() == QCborError::EndOfFile;
        error = truncated ? QStringLiteral("the file is truncated")
                          : QStringLiteral("the file is not a %1 file (damaged encoding: %2)")
                                .arg(ReadableFormat(format), reader.lastError().toString());
        return false;
    }
    if (reader.currentOffset() != bytes.size()) {
        error = QStringLiteral("the file has unexpected data after its end");
        return false;
    }
    QCborValue v = top;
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

namespace {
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


namespace {
std::atomic<qint64> g_failAfter{-1};
}

void SimulateWriteFailureForTests(qint64 bytes)
{
    g_failAfter = bytes;
}

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString& error)
{
    if (g_failAfter.exchange(-1) >= 0) {
        error = QStringLiteral("cannot write %1: no space left on the device").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // Every byte is checked (a write cut short by a full disk or the file-size limit
    // fails), and the new file replaces the old one only once it is on the disk.
    QString why;
    if (!platform::WriteFileReplacing(path, bytes, &why)) {
        error = why.startsWith(QLatin1String("Cannot write")) ? QStringLiteral("c") + why.mid(1) : why;
        return false;
    }
    return true;
}

bool ReadWholeFile(const QString& path, QByteArray& bytes, QString& error, bool& notFound)
{
    notFound = false;
    QFileInfo fi(path);
    if (!fi.exists()) {
        notFound = true;
        error = QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (fi.isDir()) {
        error = QStringLiteral("%1 is a folder, not a file").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // Our documents are a few megabytes; anything near this size is not one of them.
    constexpr qint64 kMaxFileSize = qint64(1) << 30;
    if (fi.size() > kMaxFileSize) {
        error = QStringLiteral("%1 is too large (%2 bytes) to be one of the program's files")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(fi.size());
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return true;
}

StreamedFile::StreamedFile(QIODevice* device) : m_device(device) {}

void StreamedFile::Head(unsigned major, quint64 n)
{
    char b[9];
    int len = 1;
    const char m = char(major << 5);
    if (n < 24) {
        b[0] = char(m | char(n));
    } else {
        const int bytes = n <= 0xff ? 1 : n <= 0xffff ? 2 : n <= 0xffffffffull ? 4 : 8;
        b[0] = char(m | char(bytes == 1 ? 24 : bytes == 2 ? 25 : bytes == 4 ? 26 : 27));
        for (int k = 0; k < bytes; ++k)
            b[1 + k] = char((n >> (8 * (bytes - 1 - k))) & 0xff);
        len = 1 + bytes;
    }
    m_device->write(b, len);
}

void StreamedFile::Text(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    Head(3, quint64(utf8.size()));
    m_device->write(utf8);
}

void StreamedFile::Begin(const QString& format, int version, qsizetype fields, QCborValue::EncodingOptions options)
{
    m_options = options;
    // As EncodeFile: the self-describe tag, then {"format", "version", "data"}.
    Head(6, quint64(QCborKnownTags::Signature));
    Head(5, 3);
    Text(QStringLiteral("format"));
    Text(format);
    Text(QStringLiteral("version"));
    Head(0, quint64(version));
    Text(QStringLiteral("data"));
    Head(5, quint64(fields));
}

void StreamedFile::Key(const char* key)
{
    Text(QString::fromLatin1(key));
}

void StreamedFile::Value(const QCborValue& value, const QString& path)
{
    if (m_nonFinite.isEmpty())
        m_nonFinite = NonFiniteNumberIn(value, path);
    m_device->write(value.toCbor(m_options));
}

void StreamedFile::Encoded(const QByteArray& bytes, const QString& refused)
{
    if (m_nonFinite.isEmpty())
        m_nonFinite = refused;
    m_device->write(bytes);
}

void StreamedFile::BeginArray(qsizetype n)
{
    Head(4, quint64(n));
}

void StreamedFile::BeginMap(qsizetype n)
{
    Head(5, quint64(n));
}

namespace {

// Writes through to a file and keeps the SHA-256 digest of everything written. The
// encoder hands over a few bytes at a time: they are gathered into large pieces, which a
// thread of its own hashes and writes while the next are put together.
class HashingWriter : public QIODevice {
public:
    explicit HashingWriter(QIODevice* file) : m_file(file), m_hash(EVP_MD_CTX_new())
    {
        m_good = m_hash && EVP_DigestInit_ex(m_hash.get(), EVP_sha256(), nullptr) == 1;
        m_pending.reserve(kPiece);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        m_thread = std::thread([this] { Run(); });
    }
    ~HashingWriter() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // Writes what is gathered and waits until every piece is in the file; false when the
    // file took less.
    bool Flush()
    {
        Hand();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_queue.empty() && !m_busy; });
        return m_good;
    }
    // Of everything written; call after Flush.
    QByteArray Digest() const
    {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int n = 0;
        if (!m_hash || EVP_DigestFinal_ex(m_hash.get(), reinterpret_cast<unsigned char*>(digest.data()), &n) != 1)
            return QByteArray();
        digest.resize(qsizetype(n));
        return digest;
    }

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        m_pending.append(data, size);
        if (m_pending.size() >= kPiece && !Hand())
            return -1;
        return size;
    }
    qint64 readData(char*, qint64) override { return -1; }

private:
    // Queues the gathered piece, waiting while the writer is kAhead pieces behind; false
    // once a write failed.
    bool Hand()
    {
        std::unique_lock lock(m_mutex);
        if (!m_pending.isEmpty()) {
            m_changed.wait(lock, [&] { return m_queue.size() < kAhead; });
            m_queue.push_back(std::move(m_pending));
            m_pending = QByteArray();
            m_pending.reserve(kPiece);
            m_changed.notify_all();
        }
        return m_good;
    }
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_done || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            QByteArray piece = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            const bool good = m_good;
            lock.unlock();
            m_changed.notify_all();
            bool whole = false;
            if (good) {
                const qint64 n = m_file->write(piece);
                whole = n == piece.size() && EVP_DigestUpdate(m_hash.get(), piece.constData(), size_t(n)) == 1;
            }
            lock.lock();
            m_good = m_good && whole;
            m_busy = false;
            m_changed.notify_all();
        }
    }

    static constexpr qsizetype kPiece = 1 << 20;
    static constexpr size_t kAhead = 8;
    QIODevice* m_file;
    struct FreeDigest {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, FreeDigest> m_hash;  // SHA-256; the writer thread's while it runs
    QByteArray m_pending;       // the encoder's
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    bool m_busy = false;
    bool m_good = true;
    bool m_done = false;
    std::thread m_thread;
};

}  // namespace

bool WriteStreamedFileAtomic(const QString& path, const std::function<void(StreamedFile&)>& write, QString& error,
                             QString& nonFinite, const std::function<bool(const QByteArray& sha256)>& beforeReplace)
{
    nonFinite.clear();
    const QString shown = QDir::toNativeSeparators(path);
    if (g_failAfter.exchange(-1) >= 0) {
        error = QStringLiteral("cannot write %1: no space left on the device").arg(shown);
        return false;
    }
    const QFileInfo info(path);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX.new"));
    if (!file.open()) {
        error = QStringLiteral("cannot write %1: %2").arg(shown, file.errorString());
        return false;
    }
    // The new file takes the old one's permissions, as a replacing write does.
    if (info.exists())
        file.setPermissions(QFile(path).permissions());
    else
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::WriteGroup | QFileDevice::ReadOther);
    HashingWriter hashing(&file);
    {
        StreamedFile out(&hashing);
        write(out);
        nonFinite = out.NonFinite();
    }
    const bool whole = hashing.Flush();
    const qint64 written = file.pos();
    if (!nonFinite.isEmpty())
        return false;
    // Every byte reached the file: a write cut short fails here.
    if (!whole || !file.flush() || file.error() != QFileDevice::NoError || file.size() != written) {
        error = QStringLiteral("cannot write %1: %2").arg(shown, file.errorString());
        return false;
    }
    error.clear();
    if (beforeReplace && !beforeReplace(hashing.Digest()))
        return false;
    file.setAutoRemove(false);
    const QString finished = file.fileName();
    file.close();
    QString why;
    if (!platform::ReplaceWithFinishedFile(finished, path, &why)) {
        error = why.startsWith(QLatin1String("Cannot write")) ? QStringLiteral("c") + why.mid(1) : why;
        return false;
    }
    return true;
}

}  // namespace dorvex::io
