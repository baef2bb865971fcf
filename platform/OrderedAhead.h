#pragma once

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Work on items 0..n-1 done on every core ahead of the item that takes it, at most
// `window` items ahead (so that only that many results are held at once); Take(i) waits
// for item i's. Items are taken in order. Leaving it early lets the work under way end
// and starts no other.
template <class T>
class OrderedAhead {
public:
    OrderedAhead(int n, int window, std::function<std::unique_ptr<T>(int)> read)
        : m_read(std::move(read)), m_slots(size_t(std::max(0, n))), m_ready(size_t(std::max(0, n)), 0), m_n(n),
          m_window(std::max(1, window))
    {
        const int workers = std::min(std::max(1, QThread::idealThreadCount()), std::max(0, n));
        for (int w = 0; w < workers; ++w)
            m_pool.emplace_back([this] { Work(); });
    }
    ~OrderedAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }
    OrderedAhead(const OrderedAhead&) = delete;
    OrderedAhead& operator=(const OrderedAhead&) = delete;

    std::unique_ptr<T> Take(int i)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ready[size_t(i)] != 0; });
        m_taken = std::max(m_taken, i + 1);
        m_changed.notify_all();
        return std::move(m_slots[size_t(i)]);
    }

private:
    void Work()
    {
        for (;;) {
            int r;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_next >= m_n || m_next < m_taken + m_window; });
                if (m_stop || m_next >= m_n)
                    return;
                r = m_next++;
            }
            std::unique_ptr<T> done = m_read(r);
            {
                std::lock_guard lock(m_mutex);
                m_slots[size_t(r)] = std::move(done);
                m_ready[size_t(r)] = 1;
            }
            m_changed.notify_all();
        }
    }

    std::function<std::unique_ptr<T>(int)> m_read;
    std::vector<std::unique_ptr<T>> m_slots;
    std::vector<char> m_ready;
    const int m_n;
    const int m_window;
    int m_next = 0;
    int m_taken = 0;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::jthread> m_pool;  // last: joined before the rest goes
};

}  // namespace platform
