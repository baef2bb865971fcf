#pragma once
// The text of one mzML file while it is loaded, and who may look at it for how long.
//
// MzmlText owns the text: an anonymous mapping that a thread of its own fills with the
// file's bytes (read in chunks, or inflated for a gzip file) while the scanner reads
// what is already there. The file itself is never mapped: one that shrinks while it is
// read (an acquisition still writing, a copy being replaced) ends the text early, an
// ordinary "truncated" failure, where a mapping would kill the process. The reader
// keeps at most a window ahead of the scanner.
//
// Lifetime of the text, the one rule every part of the loader keeps:
//   - The text lives as long as the MzmlText (the whole load); data() never moves.
//   - A batch of spectra and chromatograms owns the span from its first item's start
//     to its last item's end. Once the batch is decoded its span is given back to the
//     system (Release): the pages then read as zeros. Nothing but the batch's own
//     decoding may look into that span: the scanner keeps no pointer into text it has
//     passed (the names of the open elements are copies, see ElementStack), and the
//     assembly of the index reads only decoded arrays and copied texts.
//   - Text between batches (list and run tags, the index list) is never released.
//   - The newlines of released text are counted before it goes, so LineOf() gives the
//     real line of any offset the scanner reports.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <sys/types.h>

namespace mvraw::mzml {

// The memory a load may use: the physical memory, or less where the process is limited
// (or what a test set).
size_t MemoryLimit();

// Test hooks (see RawData.h).
extern std::atomic<size_t> g_memoryLimitForTests;
extern std::function<void(size_t)> g_readHookForTests;

class MzmlText {
public:
    MzmlText() = default;
    MzmlText(const MzmlText&) = delete;
    MzmlText& operator=(const MzmlText&) = delete;
    ~MzmlText();

    // Opens the file and starts its reader; false with code and error set.
    bool Open(const QString& path, int& code, QString& error);
    const char* data() const { return static_cast<const char*>(m_base); }
    bool IsGzip() const { return m_gzip; }
    // The size of the text as far as it is known before reading: the file's size, or
    // twice the compressed size of a gzip file.
    size_t ExpectedSize() const { return m_gzip ? m_fileSize * 2 : m_fileSize; }

    // Bytes of text available now; all of them once Complete().
    size_t Available() const { return m_avail.load(std::memory_order_acquire); }
    bool Complete() const { return m_complete.load(std::memory_order_acquire); }
    // Waits until more than `have` bytes are there or the text is complete.
    size_t WaitBeyond(size_t have);
    // Waits until at least k bytes are there or the text is complete.
    size_t WaitFor(size_t k);
    // The scanner has read the text up to `pos`: the reader may go a window beyond it.
    void Scanned(size_t pos);

    // Gives back the whole pages of [from, to), text a decoded batch owned, after
    // counting its newlines. Safe from any thread; spans never overlap.
    void Release(size_t from, size_t to);
    // The line (from 1) of a text offset, counted over the text as it was read. An
    // offset inside released text gives the line where that released span began.
    int LineOf(size_t offset) const;

    // After a fault: whether the text could have been read to its end. A gzip stream is
    // inflated to its end (its damage explains whatever the text looked like); a plain
    // file is not read further, but a file now shorter than it was has shrunk.
    void Settle();
    // After Complete(): the text could not be read to its end (see FailureText).
    bool Failed() const;
    // After Failed(): why, as a sentence on the file.
    QString FailureText(const QString& path) const;

private:
    enum Failure { kNoFailure, kDamagedGzip, kTooLarge, kShrank, kReadError };

    void ReadAll();
    void InflateAll();
    // Reads up to n bytes of the file at its current offset; 0 at its end, -1 on an error.
    ssize_t ReadSome(unsigned char* to, size_t n);
    // Waits until the text produced is within the read-ahead window of the scanner;
    // false when the load is stopped.
    bool Throttle(size_t produced);
    void Publish(size_t produced, bool complete, Failure failure = kNoFailure);
    void StopReader();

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

    // Released spans: start -> (end, newlines in [start, end)).
    struct Released {
        size_t end;
        size_t newlines;
    };
    std::map<size_t, Released> m_released;
    mutable std::mutex m_releaseMu;
};

}  // namespace mvraw::mzml
