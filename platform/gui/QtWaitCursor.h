#pragma once
// Shows the wait cursor of the core's scoped guards through the application's override
// cursor.

namespace platform {
void InstallQtWaitCursor();
} // namespace platform
