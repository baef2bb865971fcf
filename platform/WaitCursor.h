#pragma once
// The system's wait cursor for the length of an operation: a scoped guard. Guards nest;
// the cursor that was in place comes back when the outermost guard ends, on every way
// out. The GUI installs the hook that shows the cursor; headless, only the depth is kept.

namespace platform {

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// Called with true when the outermost guard starts, false when it ends.
using WaitCursorHook = void (*)(bool bWait);
// Installs the hook (null: none); answers the previous one.
WaitCursorHook SetWaitCursorHook(WaitCursorHook hook);
// Guards alive now (UI thread only).
int WaitCursorDepth();

} // namespace platform
