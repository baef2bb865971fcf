#include "suite/dorvex/raw/MzmlBatches.h"

#include <algorithm>

namespace mvraw::mzml {

std::atomic<int> g_decodingThreadsForTests{-1};

unsigned BatchPool::ThreadsFor(size_t expectedText)
{
    const int forTests = g_decodingThreadsForTests.load();
    if (forTests >= 0)
        return unsigned(forTests);
    const unsigned hw = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    return expectedText > (size_t(4) << 20) && hw > 1 ? hw : 0;
}

BatchPool::BatchPool(MzmlText& text, unsigned threads) : m_text(text), m_threads(threads)
{
    for (unsigned i = 0; i < m_threads; ++i)
        m_pool.emplace_back([this] { Work(); });
}

BatchPool::~BatchPool()
{
    {
        std::lock_guard<std::mutex> lk(m_mu);
        m_closing = true;
    }
    m_cvWork.notify_all();
    for (std::thread& t : m_pool)
        t.join();
}

void BatchPool::Add(ItemMeta&& item)
{
    m_open->items.push_back(std::move(item));
    if (m_open->items.back().textEnd - m_open->items.front().textBegin >= kBatchBytes ||
        m_open->items.size() >= kBatchItems)
        Flush();
}

void BatchPool::Flush()
{
    if (m_open->items.empty())
        return;
    m_open->textBegin = m_open->items.front().textBegin;
    m_open->textEnd = m_open->items.back().textEnd;
    Batch* b = m_open.get();
    m_batches.push_back(std::move(m_open));
    m_open = std::make_unique<Batch>();
    if (m_threads == 0) {
        Decode(*b, m_scratch);
        return;
    }
    std::unique_lock<std::mutex> lk(m_mu);
    m_cvDone.wait(lk, [&] { return m_inFlight < size_t(m_threads) * 2; });
    ++m_inFlight;
    m_queue.push_back(b);
    lk.unlock();
    m_cvWork.notify_one();
}

void BatchPool::Finish()
{
    Flush();
    {
        std::lock_guard<std::mutex> lk(m_mu);
        m_closing = true;
    }
    m_cvWork.notify_all();
    for (std::thread& t : m_pool)
        t.join();
    m_pool.clear();
}

void BatchPool::Decode(Batch& b, ThreadScratch& scratch)
{
    if (b.textBegin < m_faultAt.load())
        DecodeBatch(m_text.data(), b, scratch);
    if (!b.error.empty()) {
        size_t cur = m_faultAt.load();
        while (b.errorOffset < cur && !m_faultAt.compare_exchange_weak(cur, b.errorOffset)) {
        }
    }
    m_text.Release(b.textBegin, b.textEnd);
}

void BatchPool::Work()
{
    ThreadScratch scratch;
    for (;;) {
        Batch* b = nullptr;
        {
            std::unique_lock<std::mutex> lk(m_mu);
            m_cvWork.wait(lk, [&] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            b = m_queue.front();
            m_queue.pop_front();
        }
        Decode(*b, scratch);
        {
            std::lock_guard<std::mutex> lk(m_mu);
            --m_inFlight;
        }
        m_cvDone.notify_all();
    }
}

const Batch* BatchPool::FirstFault() const
{
    const Batch* first = nullptr;
    for (const auto& b : m_batches)
        if (!b->error.empty() && (!first || b->errorOffset < first->errorOffset))
            first = b.get();
    return first;
}

}  // namespace mvraw::mzml
