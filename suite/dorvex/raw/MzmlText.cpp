/*
 * A reader thread started by Open appends text to one mapping and publishes how many bytes are
 * ready; other threads read only below that count. m_mu and m_cv carry the progress both ways:
 * Publish wakes those waiting for text, Scanned wakes a reader held in Throttle. m_releaseMu
 * separately guards the record of released spans that LineOf needs. After a fault the order is
 * Settle, then Failed, then FailureText, because the reason is final only when the reader has
 * finished.
 */
#include "suite/dorvex/raw/MzmlText.h"

#include "suite/dorvex/raw/Rawfile.h"

#include <QFile>

#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace mvraw::mzml {

// Zero means no override.
std::atomic<size_t> g_memoryLimitForTests{0};
// Called by ReadAll on the reader thread before each chunk, with the bytes read so far; the gzip
// path does not call it.
std::function<void(size_t)> g_readHookForTests;

// Without an answer from the system 8 GiB are assumed. Only half of an address space limit is
// used, as the process needs room for more than the text: 16 GiB of memory with a limit of 4 GiB
// gives 2 GiB. The floor of 64 MiB is applied last and does not bind a test's value.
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

namespace {

size_t CountNewlines(const char* b, size_t n)
{
    size_t count = 0;
    const char* const end = b + n;
    while (b < end) {
        const void* nl = std::memchr(b, '\n', size_t(end - b));
        if (!nl)
            break;
        ++count;
        b = static_cast<const char*>(nl) + 1;
    }
    return count;
}

}  // namespace

MzmlText::~MzmlText()
{
    // The reader writes into the mapping and reads from m_fd, so it must have ended before either
    // goes.
    StopReader();
    if (m_base)
        munmap(m_base, m_mapSize);
    if (m_fd >= 0)
        ::close(m_fd);
}

// The flag is set under the lock so that Throttle cannot test it, miss the change and then sleep
// through the notification. A second call finds nothing to join, which lets the destructor follow
// Settle.
void MzmlText::StopReader()
{
    {
        std::lock_guard<std::mutex> lk(m_mu);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool MzmlText::Open(const QString& path, int& code, QString& error)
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
    // From here the destructor closes the descriptor; the returns above had to do it or had none.
    m_fd = fd;
    m_fileSize = size_t(st.st_size);
    if (m_fileSize == 0) {
        code = CRawfile::kErrBadFormat;
        error = QStringLiteral("Raw data file %1 is empty").arg(path);
        return false;
    }
    unsigned char magic[2] = {0, 0};
    // pread leaves the file offset at 0, where the reader thread starts.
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
    // The thread starts last, since it uses the descriptor, the mapping and its size from its
    // first step.
    if (m_gzip)
        m_thread = std::thread([this] { InflateAll(); });
    else
        m_thread = std::thread([this] { ReadAll(); });
    return true;
}

size_t MzmlText::WaitBeyond(size_t have)
{
    std::unique_lock<std::mutex> lk(m_mu);
    m_cv.wait(lk, [&] { return Available() > have || Complete(); });
    return Available();
}

// One wake-up may bring less than k bytes, hence the loop. The result is below k when the text
// ends earlier.
size_t MzmlText::WaitFor(size_t k)
{
    size_t a = Available();
    while (a < k && !Complete())
        a = WaitBeyond(a);
    return Available();
}

void MzmlText::Scanned(size_t pos)
{
    {
        std::lock_guard<std::mutex> lk(m_mu);
        if (pos <= m_scanned)
            return;
        m_scanned = pos;
    }
    m_cv.notify_all();
}

// Only whole pages go, because the partial ones at either end hold text of neighbours. With pages
// of 4096 bytes, [5000, 13000) releases [8192, 12288); a span holding no whole page releases
// nothing.
void MzmlText::Release(size_t from, size_t to)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t a = (from + page - 1) / page * page;
    const size_t b = to / page * page;
    if (b <= a || b > m_mapSize)
        return;
    // The span is this batch's alone: its newlines can be counted without the lock.
    const size_t newlines = CountNewlines(data() + a, b - a);
    // Dropping the pages and recording the span happen under one lock, so LineOf never counts over
    // zeroed pages it does not know about.
    std::lock_guard<std::mutex> lk(m_releaseMu);
    madvise(static_cast<char*>(m_base) + a, b - a, MADV_DONTNEED);
    m_released.emplace(a, Released{b, newlines});
}

// Counts the kept text between spans and adds the stored counts of the released ones. With 10
// newlines before a span that held 50, and 3 after it up to the offset, the line is 64; an offset
// inside the span gives 11.
int MzmlText::LineOf(size_t offset) const
{
    std::lock_guard<std::mutex> lk(m_releaseMu);
    offset = std::min(offset, Available());
    size_t lines = 0, pos = 0;
    for (const auto& [start, span] : m_released) {
        if (start >= offset)
            break;
        lines += CountNewlines(data() + pos, start - pos);
        if (span.end > offset)
            return int(lines) + 1;
        lines += span.newlines;
        pos = span.end;
    }
    lines += CountNewlines(data() + pos, offset - pos);
    return int(lines) + 1;
}

void MzmlText::Settle()
{
    if (m_gzip) {
        {
            // The scanner has stopped, so nothing would move the read-ahead window any more;
            // without lifting it the wait below could last forever. No text reaches the size
            // waited for, so that wait ends only with completion.
            std::lock_guard<std::mutex> lk(m_mu);
            m_unthrottled = true;
        }
        m_cv.notify_all();
        WaitFor(~size_t(0));
        return;
    }
    StopReader();
    struct stat st;
    std::lock_guard<std::mutex> lk(m_mu);
    if (fstat(m_fd, &st) == 0 && size_t(st.st_size) < m_fileSize)
        m_failure = kShrank;
    else if (m_failure == kReadError)
        m_failure = kNoFailure;  // stopped here, not a failure of the file
}

bool MzmlText::Failed() const
{
    std::lock_guard<std::mutex> lk(m_mu);
    return Complete() && m_failure != kNoFailure;
}

QString MzmlText::FailureText(const QString& path) const
{
    switch (m_failure) {
    case kTooLarge:
        // This failure comes from InflateAll alone, where the size of the mapping is the memory
        // limit.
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

// With the scanner at 10 MiB the reader holds once it has produced 266 MiB. The test comes before
// a step, so the text may run past the window by up to one step.
bool MzmlText::Throttle(size_t produced)
{
    std::unique_lock<std::mutex> lk(m_mu);
    m_cv.wait(lk, [&] { return m_stop || m_unthrottled || produced < m_scanned + kReadAhead; });
    return !m_stop;
}

// The release stores pair with the acquire loads in Available and Complete: whoever sees the count
// also sees the bytes. The reason and the count are stored before m_complete, so both are final
// for those who see it set.
void MzmlText::Publish(size_t produced, bool complete, Failure failure)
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

ssize_t MzmlText::ReadSome(unsigned char* to, size_t n)
{
    for (;;) {
        const ssize_t r = ::read(m_fd, to, n);
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

void MzmlText::ReadAll()
{
    size_t got = 0;
    Failure failure = kNoFailure;
    while (got < m_fileSize) {
        if (!Throttle(got))
            break;
        if (g_readHookForTests)
            g_readHookForTests(got);
        // Never reads past the size found by Open, which is also the size of the mapping; bytes
        // appended to the file since then are left out. An end of file before that size means the
        // file has shrunk.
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

void MzmlText::InflateAll()
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // 15 is the largest window, and adding 16 makes zlib accept the gzip format only.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) {
        Publish(0, true, kDamagedGzip);
        return;
    }
    std::vector<unsigned char> in(size_t(1) << 20);
    size_t produced = 0;
    bool eof = false;
    // Damage is the default reason, so the exits below that set nothing else report it.
    Failure failure = kDamagedGzip;
    // Reads only when the previous input is used up. At the end of the file it still returns true,
    // with no input left; false means a read error.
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
        // Checked before inflating, as a full mapping would leave zlib no room for output and the
        // loop no progress.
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
        // Z_BUF_ERROR only says that this call could make no progress. It is fatal only when the
        // file has no more input to give.
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && eof)
            break;  // input ended inside the stream
        Publish(produced, false);
    }
    inflateEnd(&zs);
    // Also published after a failure: the text inflated before the damage stays readable, and
    // waiting threads are woken.
    Publish(produced, true, failure);
}

}  // namespace mvraw::mzml
