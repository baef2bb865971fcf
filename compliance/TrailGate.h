#pragma once
// No output without its records. While the audit trail cannot take the records of an
// action (its store cannot be reached, its trail is broken, a write fails on a full
// disk), the program keeps them (in memory, and in the journal should it end first) and
// the analyst may go on working in memory; but nothing that depends on them reaches the
// disk before they reach the trail: the document is not saved, no report is printed or
// saved, nothing is exported, nothing is signed.
//
// The records the program keeps are written at the next commit of any kind, before
// every such command (TrailAcceptsOutput), and every kRetrySeconds while the main
// window is idle (RetryKeptRecords, run by the application).

#include <QString>

#include "suite/ambrel/Ambrel.h"

// How often the application tries again to write the records it keeps.
inline constexpr int kTrailRetrySeconds = 30;

// Before a command whose output depends on audit records (nOperation: its operation id,
// naming it in the message): what the program keeps is written and the trail asked
// whether it takes records now. False, with the message naming the cause and what to do
// shown through the prompt service, when it does not: the command then does nothing.
// True while no compliance database is in use.
bool TrailAcceptsOutput(unsigned nOperation);

// The texts. Head: which it is (broken, cannot be reached, a write failed, refused);
// the refusal of a command; the notice that work goes on in memory (at start-up too;
// for a trail that cannot be reached in the compliance library's connection-down
// words); the status bar's.
QString TrailStateHead(const AmbrelTrailStatus& status);
QString TrailRefusalText(const AmbrelTrailStatus& status, const QString& strCommand);
QString TrailNoticeText(const AmbrelTrailStatus& status);
QString TrailStatusBarText(const AmbrelTrailStatus& status);
// After a save whose records could not be written at once (the trail went away between
// the check and the commit): the document is saved, its records are kept.
QString TrailSavedButKeptText(const AmbrelTrailStatus& status, const QString& strPath);

// The application's session, as the status bar shows it (empty while it takes records or
// no compliance database is in use).
QString CurrentTrailStatusText();

// A change was logged: while the trail cannot take records the analyst is told so once
// (until a write gets through again), that the work goes on in memory and nothing can
// be saved. Only on the thread of the main window.
void NoteChangeWhileTrailUnwritable();

// Writes what the program keeps for the trail, when it keeps anything or last found the
// trail unwritable. Answers whether the trail takes records now. Losses of the journal
// found on the way are shown.
bool RetryKeptRecords();

// Shows (once each) the journal losses the last commits found.
void ShowJournalLosses();
