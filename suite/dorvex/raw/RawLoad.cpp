// mzML reader: a hand-written streaming scanner over the file's bytes (read in chunks,
// or inflated for a gzip file, by a thread of its own) that collects each spectrum's and chromatogram's
// parameters and the places of their base64 arrays, and a pool of threads that decode
// the arrays batch by batch straight into contiguous blocks. Text that has been
// decoded is handed back to the system at once, so the peak memory stays close to the
// size of the decoded arrays.

#include "suite/dorvex/raw/RawData.h"
#include "suite/dorvex/raw/RawDecode.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>

static_assert(std::endian::native == std::endian::little, "the decoder assumes a little-endian host");

namespace mvraw {

namespace {

using sv = std::string_view;

// ---------------------------------------------------------------------------------
// File bytes: an anonymous mapping that a thread of its own fills with the file's text
// (read in chunks, or inflated for a gzip file) while the scanner reads what is already
// there. The file is never mapped: one that shrinks while it is read (an acquisition
// still writing, a copy being replaced) ends the text early, an ordinary "truncated"
// failure, where a mapping would kill the process. Release() returns pages that are no
// longer needed; the reader keeps at most a window ahead of the scanner.

std::atomic<size_t> g_memoryLimitForTests{0};
std::function<void(size_t)> g_readHookForTests;

// The memory a load may use: the physical memory, or less where the process is limited.
size_t MemoryLimit()
{
    if (const size_t forTests = g_memoryLimitForTests.load())
        return forTests;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    size_t limit = pages > 0 && page > 0 ? size_t(pages) * size_t(page) : size_t(8) << 30;
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        limit = std::min<size_t>(limit, size_t(rl.rlim_cur) / 2);
    return std::max<size_t>(limit, size_t(64) << 20);
}

class FileBytes {
public:
    ~FileBytes()
    {
        {
            std::lock_guard<std::mutex> lk(m_mu);
            m_stop = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_base)
            munmap(m_base, m_mapSize);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    enum Failure { kNoFailure, kDamagedGzip, kTooLarge, kShrank, kReadError };
    bool Open(const QString& path, int& code, QString& error);
    const char* data() const { return static_cast<const char*>(m_base); }
    bool IsGzip() const { return m_gzip; }
    // The size of the text as far as it is known before reading: the file's size, or
    // twice the compressed size of a gzip file.
    size_t ExpectedSize() const { return m_gzip ? m_fileSize * 2 : m_fileSize; }
    // After Failed(): why, as a sentence on the file.
    QString FailureText(const QString& path) const
    {
        switch (m_failure) {
        case kTooLarge:
            return QStringLiteral("Raw data file %1 inflates to more than the memory limit of %2 MB")
                .arg(path).arg(qint64(m_mapSize >> 20));
        case kShrank:
            return QStringLiteral("Raw data file %1 is truncated (it became shorter while it was read)").arg(path);
        case kReadError:
            return QStringLiteral("Raw data file %1 could not be read to its end").arg(path);
        default:
            return QStringLiteral("Raw data file %1 is a damaged or truncated gzip file").arg(path);
        }
    }
    // Bytes of text available now; all of them once Complete().
    size_t Available() const { return m_avail.load(std::memory_order_acquire); }
    bool Complete() const { return m_complete.load(std::memory_order_acquire); }
    // After Complete(): the text could not be read to its end (see FailureText).
    // Waits until more than `have` bytes are there or the text is complete.
    size_t WaitBeyond(size_t have)
    {
        std::unique_lock<std::mutex> lk(m_mu);
        m_cv.wait(lk, [&] { return Available() > have || Complete(); });
        return Available();
    }
    // Waits until at least k bytes are there or the text is complete.
    size_t WaitFor(size_t k)
    {
        size_t a = Available();
        while (a < k && !Complete())
            a = WaitBeyond(a);
        return Available();
    }
    void Release(size_t from, size_t to)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t a = (from + page - 1) / page * page;
        const size_t b = to / page * page;
        if (b > a && b <= m_mapSize)
            madvise(static_cast<char*>(m_base) + a, b - a, MADV_DONTNEED);
    }
    // The scanner has read the text up to `pos`: the reader may go a window beyond it.
    void Scanned(size_t pos)
    {
        {
            std::lock_guard<std::mutex> lk(m_mu);
            if (pos <= m_scanned)
                return;
            m_scanned = pos;
        }
        m_cv.notify_all();
    }
    // After a fault: whether the text could have been read to its end. A gzip stream is
    // inflated to its end (its damage explains whatever the text looked like); a plain
    // file is not read further, but a file now shorter than it was has shrunk.
    void Settle()
    {
        if (m_gzip) {
            {
                std::lock_guard<std::mutex> lk(m_mu);
                m_unthrottled = true;
            }
            m_cv.notify_all();
            WaitFor(~size_t(0));
            return;
        }
        {
            std::lock_guard<std::mutex> lk(m_mu);
            m_stop = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        struct stat st;
        std::lock_guard<std::mutex> lk(m_mu);
        if (fstat(m_fd, &st) == 0 && size_t(st.st_size) < m_fileSize)
            m_failure = kShrank;
        else if (m_failure == kReadError)
            m_failure = kNoFailure;  // stopped here, not a failure of the file
    }

private:
    void ReadAll();
    void InflateAll();
    // Reads up to n bytes of the file at its current offset; 0 at its end, -1 on an error.
    ssize_t ReadSome(unsigned char* to, size_t n);
    // Waits until the text produced is within the read-ahead window of the scanner;
    // false when the load is stopped.
    bool Throttle(size_t produced)
    {
        std::unique_lock<std::mutex> lk(m_mu);
        m_cv.wait(lk, [&] { return m_stop || m_unthrottled || produced < m_scanned + kReadAhead; });
        return !m_stop;
    }
    void Publish(size_t produced, bool complete, Failure failure = kNoFailure)
    {
        {
            std::lock_guard<std::mutex> lk(m_mu);
            if (complete)
                m_failure = failure;
            m_avail.store(produced, std::memory_order_release);
            if (complete)
                m_complete.store(true, std::memory_order_release);
        }
        m_cv.notify_all();
    }

    static constexpr size_t kReadAhead = size_t(256) << 20;
    void* m_base = nullptr;
    size_t m_mapSize = 0;
    int m_fd = -1;
    size_t m_fileSize = 0;
    bool m_gzip = false;
    std::thread m_thread;
    bool m_stop = false;
    bool m_unthrottled = false;
    size_t m_scanned = 0;
    std::atomic<size_t> m_avail{0};
    std::atomic<bool> m_complete{false};
    Failure m_failure = kNoFailure;
    mutable std::mutex m_mu;
    std::condition_variable m_cv;

public:
    bool Failed() const
    {
        std::lock_guard<std::mutex> lk(m_mu);
        return Complete() && m_failure != kNoFailure;
    }
};

bool FileBytes::Open(const QString& path, int& code, QString& error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        code = CRawfile::kErrUnreadable;
        error = QStringLiteral("Cannot open raw data file %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        code = CRawfile::kErrUnreadable;
        error = QStringLiteral("Cannot open raw data file %1: not a regular file").arg(path);
        return false;
    }
    m_fd = fd;
    m_fileSize = size_t(st.st_size);
    if (m_fileSize == 0) {
        code = CRawfile::kErrBadFormat;
        error = QStringLiteral("Raw data file %1 is empty").arg(path);
        return false;
    }
    unsigned char magic[2] = {0, 0};
    m_gzip = m_fileSize >= 2 && ::pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Address space for the text (pages are used only as written): the file's size, or
    // for a gzip file as much as the memory limit allows.
    const size_t reserve = m_gzip ? MemoryLimit() : m_fileSize;
    void* out = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (out == MAP_FAILED) {
        code = CRawfile::kErrUnreadable;
        error = QStringLiteral("Not enough memory to read %1").arg(path);
        return false;
    }
    m_base = out;
    m_mapSize = reserve;
    if (m_gzip)
        m_thread = std::thread([this] { InflateAll(); });
    else
        m_thread = std::thread([this] { ReadAll(); });
    return true;
}

ssize_t FileBytes::ReadSome(unsigned char* to, size_t n)
{
    for (;;) {
        const ssize_t r = ::read(m_fd, to, n);
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

void FileBytes::ReadAll()
{
    size_t got = 0;
    Failure failure = kNoFailure;
    while (got < m_fileSize) {
        if (!Throttle(got))
            break;
        if (g_readHookForTests)
            g_readHookForTests(got);
        const ssize_t r = ReadSome(static_cast<unsigned char*>(m_base) + got,
                                   std::min<size_t>(m_fileSize - got, size_t(4) << 20));
        if (r <= 0) {
            failure = r < 0 ? kReadError : kShrank;
            break;
        }
        got += size_t(r);
        Publish(got, false);
    }
    if (got < m_fileSize && failure == kNoFailure)
        failure = kReadError;  // stopped
    Publish(got, true, failure);
}

void FileBytes::InflateAll()
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, 15 + 16) != Z_OK) {
        Publish(0, true, kDamagedGzip);
        return;
    }
    std::vector<unsigned char> in(size_t(1) << 20);
    size_t produced = 0;
    bool eof = false;
    Failure failure = kDamagedGzip;
    auto refill = [&] {
        if (zs.avail_in > 0 || eof)
            return true;
        const ssize_t r = ReadSome(in.data(), in.size());
        if (r < 0)
            return false;
        eof = r == 0;
        zs.next_in = in.data();
        zs.avail_in = uInt(r);
        return true;
    };
    for (;;) {
        if (!Throttle(produced)) {
            failure = kReadError;
            break;
        }
        if (!refill()) {
            failure = kReadError;
            break;
        }
        if (produced == m_mapSize) {
            failure = kTooLarge;  // more text than the memory limit allows
            break;
        }
        // Steps of 1 MiB: the scanner follows closely.
        zs.next_out = static_cast<Bytef*>(m_base) + produced;
        zs.avail_out = uInt(std::min<size_t>(m_mapSize - produced, size_t(1) << 20));
        const uInt outBefore = zs.avail_out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += outBefore - zs.avail_out;
        if (rc == Z_STREAM_END) {
            // Concatenated gzip members continue the text.
            if (!refill()) {
                failure = kReadError;
                break;
            }
            if (zs.avail_in > 0 && inflateReset(&zs) == Z_OK) {
                Publish(produced, false);
                continue;
            }
            failure = kNoFailure;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && eof)
            break;  // input ended inside the stream
        Publish(produced, false);
    }
    inflateEnd(&zs);
    Publish(produced, true, failure);
}

// ---------------------------------------------------------------------------------
// Parameters collected while scanning.

enum ArrayKind { kArrOther = 0, kArrX = 1, kArrY = 2, kArrTime = 3 };
enum ValueType { kTypeUnknown = 0, kF32, kF64, kI32, kI64 };
enum Numpress { kNpNone = 0, kNpLinear, kNpPic, kNpSlof };

struct ArrayMeta {
    int kind = kArrOther;
    int type = kTypeUnknown;
    bool zlib = false;
    int numpress = kNpNone;
    bool seconds = true;     // time arrays
    bool unsupported = false;
    std::string unsupportedName;
    qint64 arrayLength = -1;
    qint64 encodedLength = -1;
    size_t textBegin = 0, textEnd = 0;   // base64 text in the file bytes
    bool present = false;
};

struct ItemMeta {
    bool isChrom = false;
    QString id;
    qint64 defaultLength = 0;
    // spectra
    int msLevel = -1;
    bool pda = false;
    bool msSpectrum = false;
    int scanMode = 0;        // 0 full, 1 SIM, 2 SRM
    int polarity = 0;
    double time = 0.0;
    bool timeSet = false;
    QString filter;
    double windowLow = 0.0, windowHigh = 0.0;
    bool windowSet = false;
    double precursorMz = 0.0;
    double productMz = 0.0;
    // chromatograms
    int chromKind = CRawfile::kChroOther;
    ArrayMeta x, y;
    size_t textBegin = 0, textEnd = 0;
};

struct Param {
    std::string accession, value, unitAccession, unitName, name;
    bool user = false;
};

// Context in which a parameter appears.
enum Ctx { kCtxNone, kCtxSpectrum, kCtxScan, kCtxScanWindow, kCtxPrecursor, kCtxSelectedIon,
           kCtxProduct, kCtxArray, kCtxChrom, kCtxSample, kCtxInstrument, kCtxRun, kCtxGroup };

double ToDouble(const std::string& s, bool* ok = nullptr)
{
    const char* b = s.c_str();
    char* e = nullptr;
    const double v = std::strtod(b, &e);
    const bool good = e != b && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

// A count or an index written in the file: decimal digits (blanks around them allowed)
// for a whole number from 0 to max. Anything else (a sign, a fraction, an exponent, a
// value out of range) is refused.
bool ParseCount(sv v, qint64 max, qint64& out)
{
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r'))
        v.remove_suffix(1);
    if (v.empty())
        return false;
    qint64 r = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return false;
        r = r * 10 + (c - '0');
        if (r > max)
            return false;
    }
    out = r;
    return true;
}

// Declared lengths beyond this are refused as values (they are bounded again by what an
// array's text can hold before anything is allocated).
constexpr qint64 kMaxCount = qint64(1) << 50;

bool IsMinuteUnit(const std::string& acc, const std::string& name)
{
    return acc == "UO:0000031" || acc == "MS:1000038" || name == "minute";
}

// ---------------------------------------------------------------------------------
// The scanner.

class Scanner {
public:
    explicit Scanner(FileBytes& src) : m_src(&src), m_b(src.data()), m_n(src.Available()) {}

    struct Tag {
        sv name;            // without namespace prefix
        bool end = false;
        bool empty = false; // <x/>
        size_t attrBegin = 0, attrEnd = 0;
        size_t begin = 0;   // offset of '<'
    };

    // Next element tag (start or end); skips text, comments, declarations, CDATA.
    // Returns false at the end of data; sets error on malformed markup.
    bool Next(Tag& t)
    {
        for (;;) {
            const void* lt = std::memchr(m_b + m_pos, '<', m_n - m_pos);
            if (!lt) {
                if (More())
                    continue;
                m_pos = m_n;
                return false;
            }
            size_t p = size_t(static_cast<const char*>(lt) - m_b);
            t.begin = p;
            // Enough bytes to tell the kind of markup (while more text is coming).
            if (p + 10 > m_n && More())
                continue;
            if (p + 1 >= m_n)
                return Fail(p, "the file is truncated (it ends in markup)");
            const char c = m_b[p + 1];
            // Markup that carries no data: processing instructions, comments, CDATA.
            struct Skipped { const char* open; const char* close; const char* unterminated; };
            static constexpr Skipped kSkipped[] = {
                {"<?", "?>", "unterminated processing instruction"},
                {"<!--", "-->", "unterminated comment"},
                {"<![CDATA[", "]]>", "unterminated CDATA section"},
            };
            const Skipped* skip = nullptr;
            for (const Skipped& k : kSkipped)
                if (StartsWith(p, k.open)) { skip = &k; break; }
            if (skip) {
                const size_t e = Find(p + std::strlen(skip->open), skip->close);
                if (e == npos) {
                    if (More())
                        continue;
                    return Fail(p, skip->unterminated);
                }
                m_pos = e + std::strlen(skip->close);
                continue;
            }
            if (c == '!') {
                if (StartsWith(p, "<!DOCTYPE")) {
                    // Internal subsets could declare entities; they are not supported.
                    size_t q = p + 9;
                    while (q < m_n && m_b[q] != '>' && m_b[q] != '[')
                        ++q;
                    if (q >= m_n) {
                        if (More())
                            continue;
                        return Fail(p, "unterminated document type declaration");
                    }
                    if (m_b[q] == '[')
                        return Fail(p, "document type declarations with an internal subset are not supported");
                    m_pos = q + 1;
                    continue;
                }
                return Fail(p, "unknown markup declaration");
            }
            size_t q = p + 1;
            t.end = false;
            if (m_b[q] == '/') {
                t.end = true;
                ++q;
            }
            const size_t nameStart = q;
            while (q < m_n && !IsSpace(m_b[q]) && m_b[q] != '>' && m_b[q] != '/')
                ++q;
            if (q >= m_n) {
                if (More())
                    continue;
                return Fail(p, "the file is truncated (it ends inside a tag)");
            }
            if (q == nameStart)
                return Fail(p, "tag without a name");
            sv name(m_b + nameStart, q - nameStart);
            const size_t colon = name.find(':');
            if (colon != sv::npos)
                name = name.substr(colon + 1);
            t.name = name;
            t.attrBegin = q;
            // Find the closing '>' outside quotes.
            char quote = 0;
            while (q < m_n) {
                const char ch = m_b[q];
                if (quote) {
                    if (ch == quote)
                        quote = 0;
                } else if (ch == '"' || ch == '\'') {
                    quote = ch;
                } else if (ch == '>') {
                    break;
                } else if (ch == '<') {
                    return Fail(p, "'<' inside a tag");
                }
                ++q;
            }
            if (q >= m_n) {
                if (More())
                    continue;
                return Fail(p, "the file is truncated (it ends inside a tag)");
            }
            t.empty = !t.end && q > t.attrBegin && m_b[q - 1] == '/';
            t.attrEnd = t.empty ? q - 1 : q;
            m_pos = q + 1;
            return true;
        }
    }

    // Text up to the next '<' (for <binary>).
    bool TextToNextTag(size_t& begin, size_t& end)
    {
        begin = m_pos;
        for (;;) {
            const void* lt = std::memchr(m_b + m_pos, '<', m_n - m_pos);
            if (lt) {
                end = size_t(static_cast<const char*>(lt) - m_b);
                m_pos = end;
                return true;
            }
            // Search on from where this search stopped when more text arrives.
            const size_t searched = m_n;
            if (!More())
                return false;
            m_pos = searched;
        }
    }

    // Calls f(key, value) for each attribute of a tag (values raw, entities not
    // decoded); stops early when f returns false.
    template <class F>
    void ForEachAttr(const Tag& t, F f) const
    {
        size_t q = t.attrBegin;
        while (q < t.attrEnd) {
            while (q < t.attrEnd && IsSpace(m_b[q]))
                ++q;
            const size_t ks = q;
            while (q < t.attrEnd && m_b[q] != '=' && !IsSpace(m_b[q]))
                ++q;
            sv k(m_b + ks, q - ks);
            while (q < t.attrEnd && IsSpace(m_b[q]))
                ++q;
            if (q >= t.attrEnd || m_b[q] != '=')
                return;
            ++q;
            while (q < t.attrEnd && IsSpace(m_b[q]))
                ++q;
            if (q >= t.attrEnd || (m_b[q] != '"' && m_b[q] != '\''))
                return;
            const char quote = m_b[q++];
            const size_t vs = q;
            const void* qe = std::memchr(m_b + q, quote, t.attrEnd - q);
            if (!qe)
                return;
            q = size_t(static_cast<const char*>(qe) - m_b);
            const size_t colon = k.find(':');
            if (colon != sv::npos && k.substr(0, colon) != "xmlns")
                k = k.substr(colon + 1);
            if (!f(k, sv(m_b + vs, q - vs)))
                return;
            ++q;
        }
    }

    // Attribute value (raw, entities not decoded) of a tag; false when absent.
    bool Attr(const Tag& t, sv key, sv& value) const
    {
        bool found = false;
        ForEachAttr(t, [&](sv k, sv v) {
            if (k != key)
                return true;
            value = v;
            found = true;
            return false;
        });
        return found;
    }

    size_t Pos() const { return m_pos; }
    // Skips `len` bytes of text when they end right before "</...binary>": the text is
    // then not read here at all (the decoding threads read it).
    bool SkipText(size_t len, size_t& begin, size_t& end)
    {
        const size_t e = m_pos + len;
        while (e + 64 > m_n && More()) {
        }
        if (len == 0 || e + 9 > m_n || m_b[e] != '<' || m_b[e + 1] != '/')
            return false;
        const void* gt = std::memchr(m_b + e, '>', std::min<size_t>(m_n - e, 64));
        if (!gt)
            return false;
        const sv closing(m_b + e + 2, size_t(static_cast<const char*>(gt) - (m_b + e + 2)));
        if (closing.size() < 6 || closing.substr(closing.size() - 6) != "binary")
            return false;
        begin = m_pos;
        end = e;
        m_pos = e;
        return true;
    }
    const std::string& Error() const { return m_error; }
    size_t ErrorOffset() const { return m_errorOffset; }

    bool Fail(size_t at, const char* what)
    {
        if (m_error.empty()) {
            m_error = what;
            m_errorOffset = at;
        }
        m_pos = m_n;
        return false;
    }

private:
    // Takes in text that arrived since; false when there is no more to come.
    bool More()
    {
        const size_t old = m_n;
        m_src->Scanned(old);
        size_t a = m_src->Available();
        if (a == old && !m_src->Complete())
            a = m_src->WaitBeyond(old);
        m_n = a;
        return m_n > old;
    }

    static constexpr size_t npos = size_t(-1);
    static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    bool StartsWith(size_t p, const char* s) const
    {
        const size_t l = std::strlen(s);
        return p + l <= m_n && std::memcmp(m_b + p, s, l) == 0;
    }
    size_t Find(size_t from, const char* s) const
    {
        const size_t l = std::strlen(s);
        if (from >= m_n)
            return npos;
        const void* r = memmem(m_b + from, m_n - from, s, l);
        return r ? size_t(static_cast<const char*>(r) - m_b) : npos;
    }

    FileBytes* m_src;
    const char* m_b;
    size_t m_n;
    size_t m_pos = 0;
    std::string m_error;
    size_t m_errorOffset = 0;
};

// Decodes XML character references and the five predefined entities.
std::string DecodeEntities(sv s)
{
    if (s.find('&') == sv::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const size_t semi = s.find(';', i);
        if (semi == sv::npos || semi - i > 12) {
            out += s[i];
            continue;
        }
        const sv ent = s.substr(i + 1, semi - i - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (!ent.empty() && ent[0] == '#') {
            const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            const std::string digits(ent.substr(hex ? 2 : 1));
            char* e = nullptr;
            const unsigned long cp = std::strtoul(digits.c_str(), &e, hex ? 16 : 10);
            if (digits.empty() || *e || cp == 0 || cp > 0x10FFFF) {
                out.append(s.substr(i, semi - i + 1));
            } else {
                const QByteArray u = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1).toUtf8();
                out.append(u.constData(), size_t(u.size()));
            }
        } else {
            out.append(s.substr(i, semi - i + 1));
        }
        i = semi;
    }
    return out;
}

// ---------------------------------------------------------------------------------
// Batches of spectra / chromatograms decoded by the pool.

struct DecodedItem {
    SpectrumRec spec;
    ChromRec chrom;
    bool isChrom = false;
    QString warning;
};

struct Batch {
    std::vector<ItemMeta> items;
    std::vector<DecodedItem> out;
    std::vector<Block> blocks;
    size_t textBegin = 0, textEnd = 0;
    std::string error;   // a decoding error (stops the load)
    size_t errorOffset = 0;  // where in the text the failing item starts
};

struct ThreadScratch {
    std::vector<unsigned char> b64;
    std::vector<unsigned char> raw;
    std::vector<double> vals;
    Inflater inflater;
};

size_t ElemSize(int type)
{
    switch (type) {
    case kF32: case kI32: return 4;
    case kF64: case kI64: return 8;
    default: return 0;
    }
}

// Decodes one array into sc.vals (as doubles) or, for the common exact cases, straight
// into dstD / dstF when given and large enough. Returns the element count, or -1 with
// why set.
qint64 DecodeArray(const char* text, const ArrayMeta& a, qint64 expected, ThreadScratch& sc,
                   std::string& why, double* dstD, float* dstF, size_t cap, bool& direct)
{
    direct = false;
    sc.vals.clear();
    if (!a.present)
        return 0;
    if (a.unsupported) {
        why = "unsupported array encoding \"" + a.unsupportedName + "\"";
        return -1;
    }
    sc.b64.clear();
    if (!DecodeBase64(text + a.textBegin, a.textEnd - a.textBegin, sc.b64)) {
        why = "invalid base64 text";
        return -1;
    }
    const std::vector<unsigned char>* bytes = &sc.b64;
    if (a.zlib && a.numpress == kNpNone && cap > 0 &&
        ((a.type == kF64 && dstD) || (a.type == kF32 && dstF))) {
        // The common case: inflate straight into the arrays.
        const size_t es = ElemSize(a.type);
        unsigned char* dst = a.type == kF64 ? reinterpret_cast<unsigned char*>(dstD) : reinterpret_cast<unsigned char*>(dstF);
        size_t produced = 0;
        const int rc = sc.inflater.InflateTo(sc.b64.data(), sc.b64.size(), dst, cap * es, produced);
        if (rc < 0) {
            why = "corrupt zlib data";
            return -1;
        }
        if (rc == 1) {
            if (produced % es != 0) {
                why = "array length is not a whole number of values";
                return -1;
            }
            direct = true;
            return qint64(produced / es);
        }
        // Longer than declared: inflate again into scratch memory below.
    }
    if (a.zlib) {
        size_t hint = expected > 0 ? size_t(expected) * std::max<size_t>(ElemSize(a.type), 8) : sc.b64.size() * 4;
        if (!sc.inflater.Inflate(sc.b64.data(), sc.b64.size(), hint, sc.raw)) {
            why = "corrupt zlib data";
            return -1;
        }
        bytes = &sc.raw;
    }
    const unsigned char* d = bytes->data();
    const size_t n = bytes->size();
    if (a.numpress != kNpNone) {
        bool ok = false;
        if (a.numpress == kNpLinear) ok = DecodeNumpressLinear(d, n, sc.vals, why);
        else if (a.numpress == kNpPic) ok = DecodeNumpressPic(d, n, sc.vals, why);
        else ok = DecodeNumpressSlof(d, n, sc.vals, why);
        return ok ? qint64(sc.vals.size()) : -1;
    }
    const size_t es = ElemSize(a.type);
    if (es == 0) {
        why = "array without a value type";
        return -1;
    }
    if (n % es != 0) {
        why = "array length is not a whole number of values";
        return -1;
    }
    const size_t count = n / es;
    if (a.type == kF64 && dstD && count <= cap) {
        std::memcpy(dstD, d, n);
        direct = true;
        return qint64(count);
    }
    if (a.type == kF32 && dstF && count <= cap) {
        std::memcpy(dstF, d, n);
        direct = true;
        return qint64(count);
    }
    if (dstD && count <= cap) {
        for (size_t i = 0; i < count; ++i) {
            if (a.type == kF32) { float f; std::memcpy(&f, d + 4 * i, 4); dstD[i] = f; }
            else if (a.type == kI32) { int32_t v; std::memcpy(&v, d + 4 * i, 4); dstD[i] = double(v); }
            else { int64_t v; std::memcpy(&v, d + 8 * i, 8); dstD[i] = double(v); }
        }
        direct = true;
        return qint64(count);
    }
    if (dstF && count <= cap) {
        for (size_t i = 0; i < count; ++i) {
            if (a.type == kF64) { double f; std::memcpy(&f, d + 8 * i, 8); dstF[i] = float(f); }
            else if (a.type == kI32) { int32_t v; std::memcpy(&v, d + 4 * i, 4); dstF[i] = float(v); }
            else { int64_t v; std::memcpy(&v, d + 8 * i, 8); dstF[i] = float(v); }
        }
        direct = true;
        return qint64(count);
    }
    sc.vals.resize(count);
    for (size_t i = 0; i < count; ++i) {
        switch (a.type) {
        case kF32: { float f; std::memcpy(&f, d + 4 * i, 4); sc.vals[i] = f; break; }
        case kF64: { std::memcpy(&sc.vals[i], d + 8 * i, 8); break; }
        case kI32: { int32_t v; std::memcpy(&v, d + 4 * i, 4); sc.vals[i] = double(v); break; }
        default: { int64_t v; std::memcpy(&v, d + 8 * i, 8); sc.vals[i] = double(v); break; }
        }
    }
    return qint64(count);
}

void DecodeBatchUnguarded(const char* text, Batch& b, ThreadScratch& sc);

void DecodeBatch(const char* text, Batch& b, ThreadScratch& sc)
{
    try {
        DecodeBatchUnguarded(text, b, sc);
    } catch (const std::bad_alloc&) {
        b.error = "not enough memory to decode the arrays";
        b.errorOffset = b.textBegin;
    } catch (const std::length_error&) {
        b.error = "not enough memory to decode the arrays";
        b.errorOffset = b.textBegin;
    }
}

void DecodeBatchUnguarded(const char* text, Batch& b, ThreadScratch& sc)
{
    // One block sized from the declared lengths; items whose real length is larger
    // get a block of their own.
    // A declared length is trusted only as far as the array's text could hold it
    // (deflate expands at most about 1032 times; the numeric compressions at most
    // two values per byte), so a wrong attribute cannot ask for absurd memory.
    size_t total = 0;
    std::vector<size_t> planned(b.items.size());
    for (size_t i = 0; i < b.items.size(); ++i) {
        const ItemMeta& m = b.items[i];
        qint64 len = m.x.arrayLength >= 0 ? m.x.arrayLength : m.defaultLength;
        const size_t bytes = (m.x.textEnd - m.x.textBegin) / 4 * 3 + 3;
        const size_t plausible = m.x.zlib ? bytes * 1032 / 4 : bytes * 2;
        if (len < 0)
            len = 0;
        planned[i] = std::min<size_t>(size_t(len), plausible);
        total += planned[i];
    }
    Block main;
    main.size = total;
    if (total) {
        main.x.reset(new double[total]);
        main.y.reset(new float[total]);
    }
    size_t used = 0;
    b.out.resize(b.items.size());
    std::vector<double> xs;
    for (size_t i = 0; i < b.items.size(); ++i) {
        const ItemMeta& m = b.items[i];
        DecodedItem& o = b.out[i];
        o.isChrom = m.isChrom;
        std::string why;
        const size_t cap = std::min(total - used, planned[i]);
        bool directX = false, directY = false;
        const qint64 declared = m.x.arrayLength >= 0 ? m.x.arrayLength : m.defaultLength;
        qint64 nx = DecodeArray(text, m.x, qint64(planned[i]), sc, why, main.x.get() + used, nullptr, cap, directX);
        if (nx < 0) {
            b.error = (m.isChrom ? "chromatogram \"" : "spectrum \"") + m.id.toStdString() + "\": " + why;
            b.errorOffset = m.textBegin;
            return;
        }
        if (!directX)
            xs.assign(sc.vals.begin(), sc.vals.end());
        const qint64 ydeclared = m.y.arrayLength >= 0 ? m.y.arrayLength : m.defaultLength;
        qint64 ny = DecodeArray(text, m.y, std::min<qint64>(ydeclared, qint64(planned[i])), sc, why, nullptr,
                                main.y.get() + used, cap, directY);
        if (ny < 0) {
            b.error = (m.isChrom ? "chromatogram \"" : "spectrum \"") + m.id.toStdString() + "\": " + why;
            b.errorOffset = m.textBegin;
            return;
        }
        if (nx != ny) {
            o.warning = QStringLiteral("%1 \"%2\": arrays of %3 and %4 values; the shorter length is used")
                            .arg(m.isChrom ? QStringLiteral("chromatogram") : QStringLiteral("spectrum"), m.id)
                            .arg(nx).arg(ny);
        } else if (declared != nx) {
            o.warning = QStringLiteral("%1 \"%2\": declares %3 values, holds %4")
                            .arg(m.isChrom ? QStringLiteral("chromatogram") : QStringLiteral("spectrum"), m.id)
                            .arg(declared).arg(nx);
        }
        const size_t count = size_t(std::min(nx, ny));
        double* dx;
        float* dy;
        if (directX && directY && count <= cap) {
            dx = main.x.get() + used;
            dy = main.y.get() + used;
            used += count;
        } else {
            // Gather into a block of this item's own.
            Block own;
            own.size = count;
            own.x.reset(new double[std::max<size_t>(count, 1)]);
            own.y.reset(new float[std::max<size_t>(count, 1)]);
            for (size_t k = 0; k < count; ++k) {
                own.x[k] = directX ? main.x[used + k] : xs[k];
                own.y[k] = directY ? main.y[used + k] : float(sc.vals[k]);
            }
            dx = own.x.get();
            dy = own.y.get();
            b.blocks.push_back(std::move(own));
        }
        if (m.isChrom) {
            if (m.x.present && m.x.seconds)
                for (size_t k = 0; k < count; ++k)
                    dx[k] /= 60.0;
        }
        // Keep x ascending (m/z, wavelength, time).
        bool sorted = true;
        for (size_t k = 1; k < count && sorted; ++k)
            sorted = !(dx[k] < dx[k - 1]);
        if (!sorted) {
            std::vector<size_t> idx(count);
            std::iota(idx.begin(), idx.end(), size_t(0));
            std::stable_sort(idx.begin(), idx.end(), [&](size_t p, size_t q) { return dx[p] < dx[q]; });
            std::vector<double> tx(count);
            std::vector<float> ty(count);
            for (size_t k = 0; k < count; ++k) {
                tx[k] = dx[idx[k]];
                ty[k] = dy[idx[k]];
            }
            std::copy(tx.begin(), tx.end(), dx);
            std::copy(ty.begin(), ty.end(), dy);
        }
        if (m.isChrom) {
            ChromRec& c = o.chrom;
            c.id = m.id;
            c.kind = m.chromKind;
            c.precursorMz = m.precursorMz;
            c.productMz = m.productMz;
            c.polarity = m.polarity;
            c.t = dx;
            c.y = dy;
            c.count = quint32(count);
        } else {
            SpectrumRec& s = o.spec;
            s.time = m.time;
            s.x = dx;
            s.y = dy;
            s.count = quint32(count);
            s.msLevel = qint16(m.pda ? 0 : (m.msLevel > 0 ? m.msLevel : 1));
            s.detector = qint8(m.pda ? CRawfile::kDetectorPDA : CRawfile::kDetectorMS);
            s.polarity = qint8(m.polarity);
            s.precursorMz = m.precursorMz;
            double tic = 0.0, bpI = 0.0, bpX = 0.0;
            for (size_t k = 0; k < count; ++k) {
                tic += dy[k];
                if (dy[k] > bpI) {
                    bpI = dy[k];
                    bpX = dx[k];
                }
            }
            s.totalSignal = tic;
            s.basePeakIntensity = bpI;
            s.basePeakMz = bpX;
            if (m.windowSet) {
                s.lowMass = m.windowLow;
                s.highMass = m.windowHigh;
            } else if (count) {
                s.lowMass = dx[0];
                s.highMass = dx[count - 1];
            }
        }
    }
    if (main.size)
        b.blocks.push_back(std::move(main));
}

// ---------------------------------------------------------------------------------

int LineOf(const char* b, size_t off)
{
    return int(std::count(b, b + off, '\n')) + 1;
}

struct Loader {
    QString path;
    FileBytes bytes;
    bool latin1 = false;
    QString Str(const std::string& s) const
    {
        return latin1 ? QString::fromLatin1(s.data(), qsizetype(s.size()))
                      : QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    QString Str(sv s) const { return Str(DecodeEntities(s)); }

    std::shared_ptr<const RawData> Run(int& code, QString& error);
};

std::shared_ptr<const RawData> Loader::Run(int& code, QString& error)
{
    if (!bytes.Open(path, code, error))
        return nullptr;
    const char* text = bytes.data();
    const size_t n = bytes.WaitFor(200);
    auto bad = [&](const QString& what) {
        code = CRawfile::kErrBadFormat;
        // A damaged gzip stream explains whatever the text looked like: find out how
        // the stream ends before reporting.
        bytes.Settle();
        if (bytes.Failed())
            error = bytes.FailureText(path);
        else
            error = QStringLiteral("Raw data file %1 cannot be read: %2").arg(path, what);
        return nullptr;
    };
    if (n >= 2 && ((uchar(text[0]) == 0xFF && uchar(text[1]) == 0xFE) || (uchar(text[0]) == 0xFE && uchar(text[1]) == 0xFF)))
        return bad(QStringLiteral("UTF-16 text is not supported"));
    {
        const size_t head = std::min<size_t>(n, 200);
        const sv h(text, head);
        const size_t enc = h.find("encoding=");
        if (enc != sv::npos && enc + 10 < h.size()) {
            std::string e(h.substr(enc + 10, 12));
            for (char& c : e)
                c = char(std::tolower(uchar(c)));
            latin1 = e.rfind("iso-8859-1", 0) == 0 || e.rfind("latin1", 0) == 0;
        }
    }

    auto data = std::make_shared<RawData>();
    Scanner sc(bytes);
    Scanner::Tag tag;
    std::vector<sv> stack;
    std::vector<Ctx> ctx;
    bool rootSeen = false;
    bool inRun = false;
    ItemMeta cur;
    bool inItem = false;
    ArrayMeta* curArray = nullptr;
    bool inScanWindow = false;
    std::string runDetectorHint;
    QHash<QString, std::vector<Param>> groups;
    QString groupId;
    std::vector<Param>* curGroup = nullptr;
    bool haveSample = false;
    QString sampleRef;
    struct SampleTexts { QString id, name, comment; };
    std::vector<SampleTexts> samples;
    bool inSample = false;
    bool inInstrument = false;
    bool precursorFromWindow = false;
    ArrayMeta arrayScratch;
    int precursorDepth = 0, productDepth = 0;
    QStringList warnings;
    qint64 declaredSpectra = -1, declaredChroms = -1;
    int itemOrdinal = 0;
    std::vector<qint64> indicesSeen, chromIndicesSeen;

    // Pool.
    unsigned hw = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    const size_t expectedText = bytes.ExpectedSize();
    const bool threaded = expectedText > (4u << 20) && hw > 1;
    std::mutex mu;
    std::condition_variable cvWork, cvDone;
    std::deque<Batch*> queue;
    std::vector<std::unique_ptr<Batch>> batches;
    size_t inFlight = 0;
    bool closing = false;
    // The first decoding fault in file order: batches after it are not decoded, batches
    // before it always are, so the same file always gives the same error.
    constexpr size_t kNoFault = ~size_t(0);
    std::atomic<size_t> faultAt{kNoFault};
    auto noteFault = [&](const Batch& b) {
        size_t cur = faultAt.load();
        while (b.errorOffset < cur && !faultAt.compare_exchange_weak(cur, b.errorOffset)) {
        }
    };
    // A fault the scanner found (markup, structure); it stops the scan.
    struct ScanFault {
        size_t offset = ~size_t(0);
        QString what;
    } scanFault;
    auto scanFail = [&](size_t offset, const QString& what) {
        scanFault.offset = offset;
        scanFault.what = what;
    };
    // A declared count that is not a whole number in range is not taken: the content
    // counts, as for any declaration that disagrees with it.
    auto badCount = [&](const char* attr, sv v) {
        if (warnings.size() < 100)
            warnings << QStringLiteral("%1 \"%2\" is not a count; it is ignored").arg(QLatin1String(attr), Str(v));
    };
    // Parameters taken from groups so far; a file may not grow without bound by them.
    qint64 expandedParams = 0;
    const qint64 maxExpandedParams = 1000000 + qint64(expectedText / 8);
    std::vector<std::thread> pool;
    if (threaded) {
        for (unsigned i = 0; i < hw; ++i)
            pool.emplace_back([&] {
                ThreadScratch scratch;
                for (;;) {
                    Batch* b = nullptr;
                    {
                        std::unique_lock<std::mutex> lk(mu);
                        cvWork.wait(lk, [&] { return closing || !queue.empty(); });
                        if (queue.empty())
                            return;
                        b = queue.front();
                        queue.pop_front();
                    }
                    if (b->textBegin < faultAt.load())
                        DecodeBatch(text, *b, scratch);
                    if (!b->error.empty())
                        noteFault(*b);
                    bytes.Release(b->textBegin, b->textEnd);
                    {
                        std::lock_guard<std::mutex> lk(mu);
                        --inFlight;
                    }
                    cvDone.notify_all();
                }
            });
    }
    ThreadScratch mainScratch;
    auto stopPool = [&] {
        {
            std::lock_guard<std::mutex> lk(mu);
            closing = true;
        }
        cvWork.notify_all();
        for (std::thread& t : pool)
            t.join();
        pool.clear();
    };
    std::unique_ptr<Batch> open(new Batch);
    const size_t kBatchBytes = 1u << 20;
    auto flush = [&] {
        if (open->items.empty())
            return;
        open->textBegin = open->items.front().textBegin;
        open->textEnd = open->items.back().textEnd;
        Batch* b = open.get();
        batches.push_back(std::move(open));
        open.reset(new Batch);
        if (threaded) {
            std::unique_lock<std::mutex> lk(mu);
            cvDone.wait(lk, [&] { return inFlight < size_t(hw) * 2; });
            ++inFlight;
            queue.push_back(b);
            lk.unlock();
            cvWork.notify_one();
        } else {
            if (b->textBegin < faultAt.load())
                DecodeBatch(text, *b, mainScratch);
            if (!b->error.empty())
                noteFault(*b);
            bytes.Release(b->textBegin, b->textEnd);
        }
    };

    auto applyParam = [&](const Param& p) {
        if (curGroup) {
            curGroup->push_back(p);
            return;
        }
        const std::string& a = p.accession;
        if (curArray) {
            ArrayMeta& ar = *curArray;
            if (a == "MS:1000514" || a == "MS:1000617") ar.kind = kArrX;
            else if (a == "MS:1000515") ar.kind = kArrY;
            else if (a == "MS:1000595") { ar.kind = kArrTime; ar.seconds = !IsMinuteUnit(p.unitAccession, p.unitName); }
            else if (a == "MS:1000521") ar.type = kF32;
            else if (a == "MS:1000523") ar.type = kF64;
            else if (a == "MS:1000519") ar.type = kI32;
            else if (a == "MS:1000522") ar.type = kI64;
            else if (a == "MS:1000574") ar.zlib = true;
            else if (a == "MS:1000576") {}
            else if (a == "MS:1002312") ar.numpress = kNpLinear;
            else if (a == "MS:1002313") ar.numpress = kNpPic;
            else if (a == "MS:1002314") ar.numpress = kNpSlof;
            else if (a == "MS:1002746") { ar.numpress = kNpLinear; ar.zlib = true; }
            else if (a == "MS:1002747") { ar.numpress = kNpPic; ar.zlib = true; }
            else if (a == "MS:1002748") { ar.numpress = kNpSlof; ar.zlib = true; }
            else if (a == "MS:1000520" || a == "MS:1000572" || a == "MS:1002478") {
                ar.unsupported = true;
                ar.unsupportedName = p.name.empty() ? a : p.name;
            }
            return;
        }
        if (inItem) {
            if (a == "MS:1000511") {
                qint64 level = -1;
                if (ParseCount(p.value, 100, level) && level > 0)
                    cur.msLevel = int(level);
            }
            else if (a == "MS:1000579") { cur.msSpectrum = true; if (cur.msLevel < 0) cur.msLevel = 1; }
            else if (a == "MS:1000580") cur.msSpectrum = true;
            else if (a == "MS:1000582") { cur.msSpectrum = true; cur.scanMode = 1; }
            else if (a == "MS:1000583") { cur.msSpectrum = true; cur.scanMode = 2; }
            else if (a == "MS:1000804" || a == "MS:1000805" || a == "MS:1000806" || a == "MS:1000807" ||
                     a == "MS:1000808" || a == "MS:1000809") cur.pda = true;
            else if (a == "MS:1000130") cur.polarity = 1;
            else if (a == "MS:1000129") cur.polarity = -1;
            else if (a == "MS:1000016") {
                bool ok = false;
                const double v = ToDouble(p.value, &ok);
                if (ok) {
                    cur.time = IsMinuteUnit(p.unitAccession, p.unitName) ? v : v / 60.0;
                    cur.timeSet = true;
                }
            }
            else if (a == "MS:1000512") cur.filter = Str(p.value);
            else if (a == "MS:1000501" && inScanWindow) { cur.windowLow = ToDouble(p.value); cur.windowSet = true; }
            else if (a == "MS:1000500" && inScanWindow) { cur.windowHigh = ToDouble(p.value); cur.windowSet = true; }
            else if (a == "MS:1000827" || a == "MS:1000744") {
                // The isolation window's target names the precursor; the selected ion's
                // m/z is used when there is no window.
                const double v = ToDouble(p.value);
                if (productDepth > 0) {
                    cur.productMz = v;
                } else if (precursorDepth > 0) {
                    if (a == "MS:1000827") { cur.precursorMz = v; precursorFromWindow = true; }
                    else if (!precursorFromWindow) cur.precursorMz = v;
                }
            }
            else if (cur.isChrom) {
                if (a == "MS:1000235") cur.chromKind = CRawfile::kChroTIC;
                else if (a == "MS:1000628") cur.chromKind = CRawfile::kChroBasePeak;
                else if (a == "MS:1001473") cur.chromKind = CRawfile::kChroSRM;
                else if (a == "MS:1001472" || a == "MS:1000627") cur.chromKind = CRawfile::kChroSIM;
                else if (a == "MS:1000812") cur.chromKind = CRawfile::kChroAbsorption;
                else if (a == "MS:1000813" || a == "MS:1000811") cur.chromKind = CRawfile::kChroEmission;
                else if (a == "MS:1003019") cur.chromKind = CRawfile::kChroPressure;
                else if (a == "MS:1003020") cur.chromKind = CRawfile::kChroFlow;
            }
            return;
        }
        if (inSample && !samples.empty()) {
            SampleTexts& s = samples.back();
            std::string nm = p.name;
            for (char& c : nm)
                c = char(std::tolower(uchar(c)));
            if (p.user && (nm == "description" || nm == "comment" || nm == "sample description" || nm == "sample comment"))
                s.comment = Str(p.value);
            else if (a == "MS:1000002" && s.name.isEmpty())
                s.name = Str(p.value);
            return;
        }
        if (inInstrument && data->info.instrument.isEmpty() && !p.user &&
            !(p.accession == "MS:1000031" && p.value.empty())) {
            data->info.instrument = !p.value.empty() ? Str(p.value) : Str(p.name);
            return;
        }
        if (inRun && p.user) {
            std::string nm = p.name;
            for (char& c : nm)
                c = char(std::tolower(uchar(c)));
            if (nm == "detector" || nm == "signal_quantity")
                runDetectorHint += " " + p.value;
        }
    };

    auto readParam = [&](const Scanner::Tag& t, bool user) {
        Param p;
        p.user = user;
        sc.ForEachAttr(t, [&](sv k, sv v) {
            if (k == "accession") p.accession.assign(v);
            else if (k == "value") p.value = DecodeEntities(v);
            else if (k == "unitAccession") p.unitAccession.assign(v);
            else if (k == "unitName") p.unitName.assign(v);
            else if (k == "name") p.name = DecodeEntities(v);
            return true;
        });
        applyParam(p);
    };

    while (sc.Next(tag)) {
        if (faultAt.load() != kNoFault || scanFault.offset != kNoFault)
            break;
        if (tag.end) {
            if (stack.empty() || stack.back() != tag.name) {
                scanFail(tag.begin, QStringLiteral("the XML is not well-formed (line %1: </%2> does not close <%3>)")
                                        .arg(LineOf(text, tag.begin))
                                        .arg(QString::fromUtf8(tag.name.data(), qsizetype(tag.name.size())))
                                        .arg(stack.empty() ? QString() : QString::fromUtf8(stack.back().data(), qsizetype(stack.back().size()))));
                break;
            }
            stack.pop_back();
        } else if (!tag.empty) {
            stack.push_back(tag.name);
            if (stack.size() > 200) {
                scanFail(tag.begin, QStringLiteral("elements nested too deeply"));
                break;
            }
        }
        const sv name = tag.name;
        if (!rootSeen) {
            if (tag.end)
                continue;
            if (name != "mzML" && name != "indexedmzML") {
                scanFail(tag.begin, QStringLiteral("not an mzML file (its root element is <%1>)")
                                        .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
                break;
            }
            rootSeen = true;
            continue;
        }
        if (tag.end) {
            if (name == "spectrum" || name == "chromatogram") {
                if (inItem) {
                    cur.textEnd = sc.Pos();
                    // Only the first m/z (or wavelength, or time) and intensity arrays count.
                    open->items.push_back(std::move(cur));
                    cur = ItemMeta();
                    if (open->items.back().textEnd - open->items.front().textBegin >= kBatchBytes ||
                        open->items.size() >= 512)
                        flush();
                }
                inItem = false;
            } else if (name == "binaryDataArray") {
                curArray = nullptr;
            } else if (name == "scanWindow") {
                inScanWindow = false;
            } else if (name == "precursor") {
                --precursorDepth;
            } else if (name == "product") {
                --productDepth;
            } else if (name == "referenceableParamGroup") {
                curGroup = nullptr;
            } else if (name == "sample") {
                inSample = false;
            } else if (name == "instrumentConfiguration") {
                inInstrument = false;
            } else if (name == "run") {
                inRun = false;
            }
            continue;
        }
        // Start (or empty) tags.
        if (name == "cvParam") {
            readParam(tag, false);
        } else if (name == "userParam") {
            readParam(tag, true);
        } else if (name == "referenceableParamGroupRef") {
            // A group is a plain list of parameters: one that refers to a group (itself,
            // or a chain of groups) is refused, and the expansion is bounded.
            if (curGroup) {
                scanFail(tag.begin, QStringLiteral("a referenceableParamGroup refers to a parameter group (line %1)")
                                        .arg(LineOf(text, tag.begin)));
                break;
            }
            sv v;
            if (sc.Attr(tag, "ref", v)) {
                const auto it = groups.constFind(Str(v));
                if (it != groups.constEnd()) {
                    expandedParams += qint64(it->size());
                    if (expandedParams > maxExpandedParams) {
                        scanFail(tag.begin, QStringLiteral("the parameter group references expand to more than %1 parameters")
                                                .arg(maxExpandedParams));
                        break;
                    }
                    for (const Param& p : *it)
                        applyParam(p);
                }
            }
        } else if (name == "binary") {
            if (curArray) {
                if (tag.empty) {
                    curArray->textBegin = curArray->textEnd = sc.Pos();
                } else {
                    size_t b = 0, e = 0;
                    if (!(curArray->encodedLength > 0 && sc.SkipText(size_t(curArray->encodedLength), b, e)) &&
                        !sc.TextToNextTag(b, e)) {
                        scanFail(tag.begin, QStringLiteral("the file ends inside binary data (truncated)"));
                        break;
                    }
                    curArray->textBegin = b;
                    curArray->textEnd = e;
                }
                curArray->present = true;
            }
        } else if (name == "binaryDataArray") {
            if (inItem) {
                // Decide the array's role when its parameters are known: keep a scratch
                // meta and assign it to x or y at the first <binary>.
                arrayScratch = ArrayMeta();
                sv v;
                if (sc.Attr(tag, "arrayLength", v) && !ParseCount(v, kMaxCount, arrayScratch.arrayLength))
                    badCount("arrayLength", v);
                if (sc.Attr(tag, "encodedLength", v) && !ParseCount(v, kMaxCount, arrayScratch.encodedLength))
                    badCount("encodedLength", v);
                curArray = &arrayScratch;
            }
        } else if (name == "spectrum" || name == "chromatogram") {
            if (!inRun)
                continue;
            cur = ItemMeta();
            inItem = !tag.empty;
            cur.isChrom = name == "chromatogram";
            cur.textBegin = tag.begin;
            sv v;
            if (sc.Attr(tag, "id", v))
                cur.id = Str(v);
            if (sc.Attr(tag, "defaultArrayLength", v) && !ParseCount(v, kMaxCount, cur.defaultLength))
                badCount("defaultArrayLength", v);
            if (sc.Attr(tag, "index", v)) {
                // An index that is not a count cannot be in order: -1 reports it so.
                qint64 index = -1;
                ParseCount(v, kMaxCount, index);
                (cur.isChrom ? chromIndicesSeen : indicesSeen).push_back(index);
            }
            ++itemOrdinal;
            precursorDepth = productDepth = 0;
            precursorFromWindow = false;
        } else if (name == "scanWindow") {
            inScanWindow = true;
        } else if (name == "precursor") {
            if (!tag.empty) ++precursorDepth;
        } else if (name == "product") {
            if (!tag.empty) ++productDepth;
        } else if (name == "spectrumList" || name == "chromatogramList") {
            sv v;
            qint64 count = -1;
            if (sc.Attr(tag, "count", v)) {
                if (ParseCount(v, kMaxCount, count))
                    (name == "spectrumList" ? declaredSpectra : declaredChroms) = count;
                else
                    badCount("count", v);
            }
        } else if (name == "referenceableParamGroup") {
            sv v;
            if (!tag.empty && sc.Attr(tag, "id", v))
                curGroup = &groups[Str(v)];
        } else if (name == "sample") {
            SampleTexts s;
            sv v;
            if (sc.Attr(tag, "id", v)) s.id = Str(v);
            if (sc.Attr(tag, "name", v)) s.name = Str(v);
            samples.push_back(s);
            inSample = !tag.empty;
        } else if (name == "instrumentConfiguration") {
            inInstrument = !tag.empty;
        } else if (name == "run") {
            inRun = !tag.empty;
            sv v;
            if (sc.Attr(tag, "id", v)) data->info.runId = Str(v);
            if (sc.Attr(tag, "sampleRef", v)) { sampleRef = Str(v); haveSample = true; }
            if (sc.Attr(tag, "startTimeStamp", v)) {
                const QString ts = Str(v).trimmed();
                QDateTime dt = QDateTime::fromString(ts, Qt::ISODateWithMs);
                if (!dt.isValid())
                    dt = QDateTime::fromString(ts, Qt::ISODate);
                if (dt.isValid()) {
                    // A time stamp without a zone is taken as written (no time-zone change).
                    if (dt.timeSpec() == Qt::LocalTime)
                        dt = QDateTime(dt.date(), dt.time(), Qt::UTC);
                    data->info.acquisitionDate = dt.toUTC();
                } else {
                    warnings << QStringLiteral("run start time stamp \"%1\" is not a date").arg(ts);
                }
            }
        }
        // An array's role: once its kind is known (after its cvParams) bind it.
        if (curArray && inItem && (name == "binary")) {
            ArrayMeta& a = *curArray;
            ArrayMeta* target = nullptr;
            if ((a.kind == kArrX || a.kind == kArrTime) && !cur.x.present)
                target = &cur.x;
            else if (a.kind == kArrY && !cur.y.present)
                target = &cur.y;
            if (target)
                *target = a;
        }
    }
    if (scanFault.offset == kNoFault && !sc.Error().empty())
        scanFail(sc.ErrorOffset(), QStringLiteral("the XML is not well-formed (line %1: %2)")
                                       .arg(LineOf(text, sc.ErrorOffset()))
                                       .arg(QString::fromStdString(sc.Error())));
    if (scanFault.offset == kNoFault && faultAt.load() == kNoFault) {
        if (!rootSeen)
            scanFail(sc.Pos(), QStringLiteral("no XML element found"));
        else if (!stack.empty())
            scanFail(sc.Pos(), QStringLiteral("the file is truncated (<%1> is not closed)")
                                   .arg(QString::fromUtf8(stack.back().data(), qsizetype(stack.back().size()))));
    }
    // Items read before the scan stopped are decoded as well: a fault among them comes
    // first in the file.
    flush();
    stopPool();
    const Batch* firstBad = nullptr;
    for (const auto& b : batches)
        if (!b->error.empty() && (!firstBad || b->errorOffset < firstBad->errorOffset))
            firstBad = b.get();
    if (firstBad && firstBad->errorOffset < scanFault.offset)
        return bad(QString::fromStdString(firstBad->error));
    if (scanFault.offset != kNoFault)
        return bad(scanFault.what);
    if (bytes.Failed())
        return bad(QString());

    // Assemble in file order.
    RawData& d = *data;
    QHash<QString, int> filterIndex;
    int precision = -1;
    auto filterOf = [&](const QString& f) {
        auto it = filterIndex.constFind(f);
        if (it != filterIndex.constEnd())
            return *it;
        const int i = int(d.filters.size());
        d.filters.push_back(f);
        filterIndex.insert(f, i);
        return i;
    };
    auto fmt = [](double v) { return QString::number(v, 'f', 2); };
    const QString polText[3] = {QStringLiteral("- "), QString(), QStringLiteral("+ ")};
    bool anyFileFilter = false;
    double lastTime = 0.0;
    bool missingTime = false;
    for (auto& b : batches) {
        for (size_t i = 0; i < b->items.size(); ++i) {
            const ItemMeta& m = b->items[i];
            DecodedItem& o = b->out[i];
            if (!o.warning.isEmpty())
                warnings << o.warning;
            if (m.isChrom) {
                ChromRec c = o.chrom;
                if (c.kind == CRawfile::kChroOther) {
                    const QString hint = QString::fromStdString(runDetectorHint).toUpper();
                    if (hint.contains(QLatin1String("UV")) || hint.contains(QLatin1String("ABSORB")) ||
                        hint.contains(QLatin1String("DAD")) || hint.contains(QLatin1String("PDA")))
                        c.kind = CRawfile::kChroAbsorption;
                }
                switch (c.kind) {
                case CRawfile::kChroAbsorption:
                case CRawfile::kChroEmission: c.detector = CRawfile::kDetectorAnalog; break;
                case CRawfile::kChroPressure:
                case CRawfile::kChroFlow: c.detector = CRawfile::kDetectorA2D; break;
                default: c.detector = CRawfile::kDetectorMS; break;
                }
                if (c.kind == CRawfile::kChroSRM || c.kind == CRawfile::kChroSIM) {
                    const QString pol = polText[c.polarity + 1];
                    const QString f = c.kind == CRawfile::kChroSRM
                        ? QStringLiteral("MS2 %1SRM %2 [%3-%3]").arg(pol, fmt(c.precursorMz), fmt(c.productMz))
                        : QStringLiteral("MS1 %1SIM [%2-%2]").arg(pol, fmt(c.precursorMz > 0 ? c.precursorMz : c.productMz));
                    c.filterIndex = filterOf(f);
                }
                d.chroms.push_back(c);
                continue;
            }
            SpectrumRec s = o.spec;
            if (!m.timeSet) {
                s.time = lastTime;
                missingTime = true;
            }
            lastTime = s.time;
            if (!m.id.isEmpty()) {
                s.nativeIdIndex = int(d.nativeIds.size());
                d.nativeIds.push_back(m.id);
            }
            if (s.detector == CRawfile::kDetectorMS) {
                QString f = m.filter.trimmed();
                if (!f.isEmpty()) {
                    anyFileFilter = true;
                    if (!filterIndex.contains(f)) {
                        // The decimals of the masses in the file's own filter texts.
                        static const QRegularExpression sep(QStringLiteral("[\\s\\[\\]@-]+"));
                        for (const QString& w : f.split(sep, Qt::SkipEmptyParts)) {
                            const int dot = w.indexOf(QLatin1Char('.'));
                            bool ok = false;
                            w.toDouble(&ok);
                            if (ok && dot >= 0)
                                precision = std::max(precision, std::min(6, int(w.size() - dot - 1)));
                        }
                    }
                } else {
                    const QString pol = polText[s.polarity + 1];
                    const QString range = m.windowSet ? QStringLiteral(" [%1-%2]").arg(fmt(m.windowLow), fmt(m.windowHigh)) : QString();
                    const int level = s.msLevel;
                    if (m.scanMode == 2)
                        f = QStringLiteral("MS%1 %2SRM %3%4").arg(std::max(level, 2)).arg(pol, fmt(m.precursorMz), range);
                    else if (m.scanMode == 1)
                        f = QStringLiteral("MS%1 %2SIM%3").arg(level).arg(pol, range);
                    else if (level >= 2)
                        f = QStringLiteral("MS%1 %2Full %3%4").arg(level).arg(pol, fmt(m.precursorMz), range);
                    else
                        f = QStringLiteral("MS%1 %2Full%3").arg(level).arg(pol, range);
                }
                s.filterIndex = filterOf(f);
            }
            d.spectra.push_back(s);
        }
        for (Block& blk : b->blocks) {
            d.decodedBytes += qint64(blk.size) * 12;
            d.blocks.push_back(std::move(blk));
        }
        b.reset();
    }
    batches.clear();
    if (missingTime)
        warnings << QStringLiteral("some spectra have no scan start time; the previous spectrum's time is used");
    const qint64 nSpec = qint64(d.spectra.size());
    const qint64 nChrom = qint64(d.chroms.size());
    if (declaredSpectra >= 0 && declaredSpectra != nSpec)
        warnings << QStringLiteral("the spectrum list declares %1 spectra and holds %2").arg(declaredSpectra).arg(nSpec);
    if (declaredChroms >= 0 && declaredChroms != nChrom)
        warnings << QStringLiteral("the chromatogram list declares %1 chromatograms and holds %2").arg(declaredChroms).arg(nChrom);
    for (size_t i = 0; i < indicesSeen.size(); ++i)
        if (indicesSeen[i] != qint64(i)) {
            warnings << QStringLiteral("spectrum index attributes are not numbered from 0 in order; file order is used");
            break;
        }
    for (size_t i = 0; i < chromIndicesSeen.size(); ++i)
        if (chromIndicesSeen[i] != qint64(i)) {
            warnings << QStringLiteral("chromatogram index attributes are not numbered from 0 in order; file order is used");
            break;
        }
    d.massPrecision = anyFileFilter ? std::max(2, precision) : 2;

    // Scans per detector in time order (stable: file order for equal times).
    for (size_t i = 0; i < d.spectra.size(); ++i)
        d.scansByDetector[d.spectra[i].detector].push_back(int(i));
    for (auto& v : d.scansByDetector)
        std::stable_sort(v.begin(), v.end(), [&](int a, int b) { return d.spectra[size_t(a)].time < d.spectra[size_t(b)].time; });

    // Summary.
    CRawfileInfo& info = d.info;
    const QFileInfo fi(path);
    info.fileName = path;
    info.fileSize = fi.size();
    info.fileModified = fi.lastModified().toUTC();
    for (const SampleTexts& s : samples)
        if (!haveSample || s.id == sampleRef || samples.size() == 1) {
            info.sampleName = s.name;
            info.sampleComment = s.comment;
            info.sampleId = s.id;
            break;
        }
    double t0 = std::numeric_limits<double>::infinity(), t1 = -t0;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const SpectrumRec& s : d.spectra) {
        t0 = std::min(t0, s.time);
        t1 = std::max(t1, s.time);
        info.detectorMask |= 1 << s.detector;
        if (s.detector == CRawfile::kDetectorMS && s.highMass > 0) {
            lo = std::min(lo, s.lowMass);
            hi = std::max(hi, s.highMass);
        }
    }
    for (const ChromRec& c : d.chroms) {
        if (c.count) {
            t0 = std::min(t0, c.t[0]);
            t1 = std::max(t1, c.t[c.count - 1]);
        }
        info.detectorMask |= 1 << c.detector;
    }
    info.runStart = std::isfinite(t0) ? t0 : 0.0;
    info.runEnd = std::isfinite(t1) ? t1 : 0.0;
    info.lowMass = std::isfinite(lo) ? lo : 0.0;
    info.highMass = std::isfinite(hi) ? hi : 0.0;
    info.numSpectra = int(nSpec);
    info.numChromatograms = int(nChrom);
    info.massPrecision = d.massPrecision;
    info.headerValue = (nSpec + nChrom) > 0 ? 8 : 0;
    d.warnings = warnings;
    code = CRawfile::kOk;
    error.clear();
    return data;
}

}  // namespace

void SetMemoryLimitForTests(size_t bytes)
{
    g_memoryLimitForTests = bytes;
}

void SetReadHookForTests(std::function<void(size_t)> hook)
{
    g_readHookForTests = std::move(hook);
}

std::shared_ptr<const RawData> LoadMzml(const QString& path, int& code, QString& error)
{
    Loader l;
    l.path = path;
    return l.Run(code, error);
}

bool ReadHead(const QString& path, const QByteArray& stopAt, qint64 maxBytes, QByteArray& out, QString& error)
{
    out.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open raw data file %1: %2").arg(path, f.errorString());
        return false;
    }
    QByteArray first = f.read(2);
    const bool gz = first.size() == 2 && uchar(first[0]) == 0x1f && uchar(first[1]) == 0x8b;
    f.seek(0);
    if (!gz) {
        while (out.size() < maxBytes) {
            const QByteArray chunk = f.read(64 * 1024);
            if (chunk.isEmpty())
                break;
            out += chunk;
            if (out.indexOf(stopAt, std::max<qsizetype>(0, out.size() - chunk.size() - stopAt.size())) >= 0)
                break;
        }
        return true;
    }
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    inflateInit2(&zs, 15 + 16);
    QByteArray in;
    char buf[65536];
    bool done = false;
    while (!done && out.size() < maxBytes) {
        if (zs.avail_in == 0) {
            in = f.read(65536);
            if (in.isEmpty())
                break;
            zs.next_in = reinterpret_cast<Bytef*>(in.data());
            zs.avail_in = uInt(in.size());
        }
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype got = qsizetype(sizeof buf - zs.avail_out);
        out.append(buf, got);
        if (out.indexOf(stopAt, std::max<qsizetype>(0, out.size() - got - stopAt.size())) >= 0)
            break;
        if (rc == Z_STREAM_END)
            done = true;
        else if (rc != Z_OK) {
            inflateEnd(&zs);
            error = QStringLiteral("Raw data file %1 is a damaged gzip file").arg(path);
            return false;
        }
    }
    inflateEnd(&zs);
    return true;
}

}  // namespace mvraw
