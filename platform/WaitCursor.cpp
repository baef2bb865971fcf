#include "platform/WaitCursor.h"

namespace platform {
namespace {
WaitCursorHook g_hook = nullptr;
int g_depth = 0;
} // namespace

CWaitCursor::CWaitCursor() {
    if (g_depth++ == 0 && g_hook)
        g_hook(true);
}

CWaitCursor::~CWaitCursor() {
    if (--g_depth == 0 && g_hook)
        g_hook(false);
}

WaitCursorHook SetWaitCursorHook(WaitCursorHook hook) {
    WaitCursorHook previous = g_hook;
    g_hook = hook;
    return previous;
}

int WaitCursorDepth() {
    return g_depth;
}

} // namespace platform
