#pragma once
// Audit records of the program: history (field-change) records and event records,
// filled with the identity of the session (computer, user, full name, application
// title, data set: read afresh from the application object for every record) and
// handed to the application's compliance session, where they wait for a commit or a
// discard, or committed at once through a short-lived session of their own.
//
// Audit vocabulary: action "Edit" for numbers and texts, "Modify" for choices,
// "Add", "Delete", "Apply to all files"; "NA" for an empty value or context text and
// for a row number of 0 or less.

#include <QString>

#include "suite/dorvex/NumberFormat.h"
#include <ctime>
#include <cstddef>

#include "platform/OleDate.h"
#include "suite/ambrel/AuditRecords.h"

// The message shown when a short-lived compliance session cannot be created.
extern const QString kComplianceServiceFailedMessage;

// --- History records ---------------------------------------------------------

// History records carry the time they are built (the action's time); the store keeps the
// commit's time beside it.
//
// One history record logged into the application's session when the value changed.
// An empty strOld is set to "NA" (in the caller's string), an empty strNew is taken as
// "NA"; equal texts (exact comparison) log nothing. With bUpdateOld strOld takes the
// new value once a record was written. Always true.
bool LogHistoryChange(QString& strOld, QString strNew, QString strItem, QString strAction, bool bUpdateOld,
                      int nFirstRow, int nLastRow, QString strFile, QString strComponent, QString strExtra1,
                      QString strExtra2, QString strExtra3);
// The same for two integers ("%i" texts). Always true.
bool LogHistoryChangeInt(int nOld, int nNew, QString strItem, QString strAction, int nFirstRow, int nLastRow,
                         QString strFile, QString strComponent, QString strExtra1, QString strExtra2,
                         QString strExtra3);
// The same for two numbers shown with nDecimals decimals; numbers whose texts are
// equal log nothing. Always true.
bool LogHistoryChangeDouble(double dOld, double dNew, QString strItem, QString strAction, int nDecimals,
                            int nFirstRow, int nLastRow, QString strFile, QString strComponent, QString strExtra1,
                            QString strExtra2, QString strExtra3);
// One history record appended to the caller's pending batch when the value changed
// (values taken as they are, no "NA"); nothing is logged.
void AddHistoryChange(CDBHistoryArray& batch, QString& strOld, QString strNew, QString strItem, QString strAction,
                      bool bUpdateOld, int nFirstRow, int nLastRow, QString strFile, QString strComponent,
                      QString strExtra1, QString strExtra2, QString strExtra3);
// Logs a whole batch into the application's session and empties it; false for an
// empty batch.
bool LogHistoryRecords(CDBHistoryArray& batch);

// --- Event records -----------------------------------------------------------

// One event record logged into the application's session and committed at once (one
// the database cannot take now waits for the session's next commit). Safe to call from
// a worker thread: the session locks itself.
void LogEvent(QString strEvent, QString strDetail, QString strExtra1, QString strExtra2);
// Gives up the history records that wait in the application's session (work left
// unsaved): events that still wait are committed first, and the discard is itself the
// event "Changes discarded" with the number of records given up (none when nothing
// waited). strDetail: the quoted path of the document, or empty. Answers that number.
int DiscardWaitingRecords(const QString& strDetail);
// One event record written and committed at once through a session of its own.
// Safe to call from a worker thread.
void LogEventCommitted(QString strEvent, QString strDetail, QString strExtra1, QString strExtra2);
// The event record both build (identity, texts, the local time now).
DBEventRecord MakeEventRecord(const QString& strEvent, const QString& strDetail, const QString& strExtra1,
                              const QString& strExtra2);

// --- Time stamps ---------------------------------------------------------------

// A time in seconds as local calendar time and then as an OLE automation date, to the
// second; 0.0 when either conversion fails.
using platform::OleDateFromTime;
// The local time now as an OLE date (0.0 when it cannot be converted).
double CurrentOleTimeStamp();

// --- Texts for audit values ----------------------------------------------------

// The text with a double quote added at its start and at its end where missing.
QString QuoteString(QString strText);

// FormatDoubleTrimmed (double, decimals) is the data library's (NumberFormat.h).
// The same into a caller's buffer, cut to its size and always terminated.
bool FormatDoubleTrimmed(double dValue, wchar_t* pszBuffer, std::size_t nBufferChars, int nDecimals);
template <std::size_t N>
bool FormatDoubleTrimmed(double dValue, wchar_t (&szBuffer)[N], int nDecimals)
{
    return FormatDoubleTrimmed(dValue, szBuffer, N, nDecimals);
}

// The item labels of the first and second mass or wavelength range field of a
// chromatogram trace type.
void GetMassRangeFieldLabels(QString& strLabel1, QString& strLabel2, int nTraceType, bool bSecondRange);
