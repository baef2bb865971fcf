#include "platform/Progress.h"

#include <mutex>
#include <thread>

namespace platform {

namespace {

std::mutex g_mu;
ProgressDisplayFactory g_factory;
std::atomic<int> g_running{0};

} // namespace

void SetProgressDisplayFactory(ProgressDisplayFactory factory) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_factory = std::move(factory);
}

int JobsRunning() { return g_running.load(); }

ProgressScope::ProgressScope(const QString& label, int total) : m_total(total) {
    ++g_running;
    ProgressDisplayFactory factory;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        factory = g_factory;
    }
    if (factory)
        m_display = factory(label, total);
}

ProgressScope::~ProgressScope() {
    m_display.reset();
    --g_running;
}

bool ProgressScope::Step(int done) {
    if (m_display && !m_cancel.load() && !m_display->Update(done, m_total))
        m_cancel = true;
    return !m_cancel.load();
}

void ProgressScope::RunAside(const std::function<void()>& work, const std::atomic<int>& done) {
    if (!m_display) {
        work();
        return;
    }
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        work();
        finished = true;
    });
    while (!finished.load()) {
        Step(done.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    worker.join();
    Step(done.load());
}

} // namespace platform
