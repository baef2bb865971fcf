#pragma once
// The default beep, which the core sounds when a long command has finished, and a
// passing message for the main window's status bar (what a command has just done). The
// GUI installs the handlers (the system beep, the status bar); headless runs and tests
// count the beeps and keep the last message.

#include <QString>

#include <functional>

namespace platform {

void MessageBeep();
// The handler (an empty one does nothing).
void SetBeepHandler(std::function<void()> handler);
// Beeps sounded so far (tests).
int BeepCount();

// Shows the text in the status bar for the given time (nothing without a handler).
void StatusMessage(const QString& text, int nTimeoutMs = 5000);
// The handler (an empty one removes it).
void SetStatusMessageHandler(std::function<void(const QString&, int)> handler);
// The last message asked for (tests).
QString LastStatusMessage();

} // namespace platform
