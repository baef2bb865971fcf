#pragma once
// Batching: the scanned items are cut into batches (about 1 MiB of text or 512 items)
// that are decoded on the scanning thread for a small file, by a pool of threads for a
// large one. A decoded batch's text is released at once (MzmlText.h), so the peak
// memory stays close to the size of the decoded arrays.
//
// Faults are kept in file order: batches after the first decoding fault are not
// decoded, batches before it always are, so the same file always gives the same error.

#include "suite/dorvex/raw/MzmlDecode.h"
#include "suite/dorvex/raw/MzmlText.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mvraw::mzml {

// Test hook (see RawData.h): -1 automatic, 0 on the scanning thread, n decoding threads.
extern std::atomic<int> g_decodingThreadsForTests;

class BatchPool {
public:
    // Decoding threads for a text of this size: 0 (the scanning thread decodes) for a
    // small file, else one per core up to 16.
    static unsigned ThreadsFor(size_t expectedText);

    BatchPool(MzmlText& text, unsigned threads);
    ~BatchPool();
    BatchPool(const BatchPool&) = delete;
    BatchPool& operator=(const BatchPool&) = delete;

    // The item goes into the open batch, which is handed to decoding once full.
    void Add(ItemMeta&& item);
    // The open batch goes to decoding, then every batch is waited for.
    void Finish();
    // A decoding fault was found (so far).
    bool Faulted() const { return m_faultAt.load() != kNoFault; }
    // After Finish: the batch whose fault comes first in the file, or null.
    const Batch* FirstFault() const;
    // After Finish: the batches in file order.
    std::vector<std::unique_ptr<Batch>>& Batches() { return m_batches; }

private:
    static constexpr size_t kBatchBytes = size_t(1) << 20;
    static constexpr size_t kBatchItems = 512;
    static constexpr size_t kNoFault = ~size_t(0);

    void Flush();
    // Decodes a batch unless a fault comes before it, then releases its text.
    void Decode(Batch& b, ThreadScratch& scratch);
    void Work();

    MzmlText& m_text;
    const unsigned m_threads;
    std::unique_ptr<Batch> m_open = std::make_unique<Batch>();
    std::vector<std::unique_ptr<Batch>> m_batches;
    std::atomic<size_t> m_faultAt{kNoFault};
    ThreadScratch m_scratch;   // the scanning thread's, when it decodes

    std::mutex m_mu;
    std::condition_variable m_cvWork, m_cvDone;
    std::deque<Batch*> m_queue;
    size_t m_inFlight = 0;
    bool m_closing = false;
    std::vector<std::thread> m_pool;
};

}  // namespace mvraw::mzml
