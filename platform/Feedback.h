#pragma once
// The default beep, which the core sounds when a long command has finished. The GUI
// installs the handler (the system beep); headless runs and tests count the calls.

#include <functional>

namespace platform {

void MessageBeep();
// The handler (an empty one does nothing).
void SetBeepHandler(std::function<void()> handler);
// Beeps sounded so far (tests).
int BeepCount();

} // namespace platform
