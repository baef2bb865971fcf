#pragma once
// Points on the roads that must survive a kill at any moment (a save and its audit
// records, a commit): a test stops or kills the process there to see what a crash
// leaves. Nothing happens unless a test has set a handler.

namespace platform {

using KillPointHandler = void (*)(const char* name);

// Named points: "save: journaled" (the save's records are in the journal, the file not
// yet written), "save: written" (the file replaced, its records not yet committed),
// "commit: committed" (a commit is in the database, the journal not yet emptied);
// "store: head pending" (the embedded store's head file names a write's heads as
// pending, the write not yet committed), "store: committed" (the write committed, the
// head file not yet written again).
void PassKillPoint(const char* name);
// Tests: the handler called at each point (null: none).
void SetKillPointHandler(KillPointHandler handler);

} // namespace platform
