#pragma once
// The abort signal of report jobs: set when the user closes the main window and chooses
// to abort running jobs; reset when that close is cancelled, so that later jobs run.
// Jobs hold a shared reference and test it.

#include <atomic>
#include <memory>

class CAbortEvent {
public:
    void Set() { m_bSet.store(true, std::memory_order_release); }
    void Reset() { m_bSet.store(false, std::memory_order_release); }
    bool IsSet() const { return m_bSet.load(std::memory_order_acquire); }
private:
    std::atomic<bool> m_bSet{false};
};

using CAbortEventPtr = std::shared_ptr<CAbortEvent>;
