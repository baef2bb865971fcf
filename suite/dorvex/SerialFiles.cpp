// The library's files on the disk: atomic writes, whole reads, and a large document
// written piece by piece straight into its file (Serial.h).

#include "suite/dorvex/Serial.h"

#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace dorvex::io {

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

namespace {

// Our documents are a few megabytes; anything near this size is not one of them.
constexpr qint64 kMaxFileSize = qint64(1) << 30;

// Whether path names a file we may read whole (its size in size); the message when not.
bool CheckReadable(const QString& path, qint64& size, QString& error, bool& notFound)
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
    if (fi.size() > kMaxFileSize) {
        error = QStringLiteral("%1 is too large (%2 bytes) to be one of the program's files")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(fi.size());
        return false;
    }
    size = fi.size();
    return true;
}

QString CannotRead(const QString& path, const QFile& f)
{
    return QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
}

}  // namespace

bool ReadWholeFile(const QString& path, QByteArray& bytes, QString& error, bool& notFound)
{
    qint64 size = 0;
    if (!CheckReadable(path, size, error, notFound))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = CannotRead(path, f);
        return false;
    }
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = CannotRead(path, f);
        return false;
    }
    return true;
}

FileBytes::~FileBytes()
{
    if (m_data)
        ::munmap(m_data, m_mapped);
}

bool FileBytes::Read(const QString& path, QString& error, bool& notFound)
{
    qint64 size = 0;
    if (!CheckReadable(path, size, error, notFound))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = CannotRead(path, f);
        return false;
    }
    // Pages of the process's own (not a view of the file, which another program could
    // cut short under the reader), taken as the file is read.
    const size_t mapped = size_t(std::max<qint64>(size, 1));
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        error = QStringLiteral("cannot read %1: not enough memory").arg(QDir::toNativeSeparators(path));
        return false;
    }
    m_data = static_cast<char*>(p);
    m_mapped = mapped;
    qint64 got = 0;
    while (got < size) {
        const qint64 n = f.read(m_data + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    // A file that grew or shrank while it was read is read again by nobody: it is refused.
    if (f.error() != QFileDevice::NoError || got != size || !f.atEnd()) {
        error = f.error() != QFileDevice::NoError ? CannotRead(path, f)
                                                  : QStringLiteral("cannot read %1: it changed while it was read")
                                                        .arg(QDir::toNativeSeparators(path));
        return false;
    }
    m_size = size;
    return true;
}

QByteArray FileBytes::Bytes() const
{
    return m_data ? QByteArray::fromRawData(m_data, m_size) : QByteArray();
}

void FileBytes::Release(qsizetype offset, qsizetype length)
{
    static const qsizetype page = qsizetype(::sysconf(_SC_PAGESIZE));
    if (!m_data || offset < 0 || length <= 0 || offset + length > m_size)
        return;
    const qsizetype first = (offset + page - 1) / page * page;
    const qsizetype last = (offset + length) / page * page;
    if (last > first)
        ::madvise(m_data + first, size_t(last - first), MADV_DONTNEED);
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
    explicit HashingWriter(platform::NewFileBeside* file) : m_file(file), m_hash(EVP_MD_CTX_new())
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
                whole = m_file->Write(piece.constData(), piece.size()) &&
                        EVP_DigestUpdate(m_hash.get(), piece.constData(), size_t(piece.size())) == 1;
            }
            lock.lock();
            m_good = m_good && whole;
            m_busy = false;
            m_changed.notify_all();
        }
    }

    static constexpr qsizetype kPiece = 1 << 20;
    static constexpr size_t kAhead = 8;
    platform::NewFileBeside* m_file;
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
    // The new file takes the old one's permissions, as a replacing write does; a new one
    // is the owner's and the group's to write, the others' to read.
    platform::FileReplaceOptions options;
    if (!info.exists())
        options.mode = 0664;
    platform::NewFileBeside file(path, options);
    if (file.Failure() != 0) {
        error = QStringLiteral("cannot write %1: %2").arg(shown, platform::SystemErrorText(file.Failure()));
        return false;
    }
    HashingWriter hashing(&file);
    {
        StreamedFile out(&hashing);
        write(out);
        nonFinite = out.NonFinite();
    }
    const bool whole = hashing.Flush();
    if (!nonFinite.isEmpty())
        return false;
    // Every byte reached the file: a write cut short fails here, with the system's words
    // for it ("No space left on device", "File too large").
    if (!whole) {
        error = QStringLiteral("cannot write %1: %2")
                    .arg(shown, platform::SystemErrorText(file.Failure() ? file.Failure() : EIO));
        return false;
    }
    error.clear();
    if (beforeReplace && !beforeReplace(hashing.Digest()))
        return false;
    QString why;
    if (!file.PutInPlace(&why)) {
        error = why.startsWith(QLatin1String("Cannot write")) ? QStringLiteral("c") + why.mid(1) : why;
        return false;
    }
    return true;
}

}  // namespace dorvex::io
