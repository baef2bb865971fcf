#pragma once
// Shows the core's long jobs in a modal progress dialog with Cancel (shown once a job
// has taken half a second), the window repainted meanwhile and taking no input but the
// job's own (JobInputGate.h).

namespace platform {
void InstallQtProgressDialog();
} // namespace platform
