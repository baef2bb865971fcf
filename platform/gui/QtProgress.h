#pragma once
// Shows the core's long jobs in a modal progress dialog with Cancel (shown once a job
// has taken half a second), the window repainted meanwhile.

namespace platform {
void InstallQtProgressDialog();
} // namespace platform
