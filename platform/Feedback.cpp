#include "platform/Feedback.h"

#include <QMutex>
#include <atomic>

namespace platform {

namespace {

QMutex g_mutex;
std::function<void()> g_beep;
std::atomic<int> g_count{0};

} // namespace

void MessageBeep() {
    ++g_count;
    std::function<void()> fn;
    {
        QMutexLocker lock(&g_mutex);
        fn = g_beep;
    }
    if (fn)
        fn();
}

void SetBeepHandler(std::function<void()> handler) {
    QMutexLocker lock(&g_mutex);
    g_beep = std::move(handler);
}

int BeepCount() {
    return g_count.load();
}

} // namespace platform
