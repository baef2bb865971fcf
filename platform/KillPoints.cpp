/*
 * Keeps one atomic handler pointer; a pass loads it once, so test and call see the same handler.
 */
#include "platform/KillPoints.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<KillPointHandler> g_handler{nullptr};
}

void PassKillPoint(const char* name)
{
    if (const KillPointHandler handler = g_handler.load())
        handler(name);
}

void SetKillPointHandler(KillPointHandler handler)
{
    g_handler = handler;
}

} // namespace platform
