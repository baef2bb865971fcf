/*
 * Routes beeps and status texts to handlers installed at run time, and records both even when no
 * handler is set. One mutex guards the handlers and the text; the count is atomic.
 */
#include "platform/Feedback.h"

#include <QMutex>
#include <atomic>

namespace platform {

namespace {

QMutex g_mutex;
std::function<void()> g_beep;
std::atomic<int> g_count{0};
std::function<void(const QString&, int)> g_status;
QString g_lastStatus;

} // namespace

void MessageBeep() {
    ++g_count;
    std::function<void()> fn;
    {
        QMutexLocker lock(&g_mutex);
        fn = g_beep;
    }
    // The copy is called after the lock is released, so a handler may call back into these
    // functions without deadlocking on the non-recursive mutex.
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

void StatusMessage(const QString& text, int nTimeoutMs) {
    std::function<void(const QString&, int)> fn;
    {
        QMutexLocker lock(&g_mutex);
        g_lastStatus = text;
        fn = g_status;
    }
    if (fn)
        fn(text, nTimeoutMs);
}

void SetStatusMessageHandler(std::function<void(const QString&, int)> handler) {
    QMutexLocker lock(&g_mutex);
    g_status = std::move(handler);
}

QString LastStatusMessage() {
    QMutexLocker lock(&g_mutex);
    return g_lastStatus;
}

} // namespace platform
