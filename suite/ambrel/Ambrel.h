#pragma once
// CAmbrel: one session with the compliance (audit) database.
//
// A session is initialised (Init), registered with the identity of its user
// (RegisterAppSession), collects records (Log...Records) and writes them when it
// commits, or drops them when it discards. Records wait in the session itself, not in
// an open database transaction, so a short-lived session of a worker thread never
// waits for the application's session. A commit writes its records in one
// transaction; every committed row carries a UTC time stamp, a sequence number and
// a SHA-256 chained to the previous row of its table, and the audit tables refuse
// UPDATE and DELETE.
//
// Every call answers a long: 0 for success, else one of the AMBREL_E_* codes. Every
// call is safe to make from several threads on one session (the session locks
// itself); separate sessions on separate threads write to the same database at once.
//
// Where the database is: the environment variable MEROVAN_AUDIT_DB, else the
// machine-wide profile value "Compliance" / "AuditDatabase", else "audit.db" in the
// user's data folder (Dravell/Merovan). The machine-wide value "Compliance" /
// "DatabaseNotInUse" (non-zero) says that no compliance database is in use:
// RegisterAppSession then answers AMBREL_E_NOT_IN_USE and the session accepts and
// drops its records.

#include "platform/OleDate.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

#include "suite/ambrel/AuditRecords.h"

// Result codes (0 = success).
enum : long {
    AMBREL_S_OK = 0,
    AMBREL_E_INIT_FAILED = 0x80002101L,      // the database could not be opened or created
    AMBREL_E_NOT_INITIALISED = 0x80002102L,  // Init has not succeeded on this session
    AMBREL_E_INVALID_ARGUMENT = 0x80002103L, // e.g. an empty data-set name
    AMBREL_E_REFUSED = 0x80002104L,          // the database refuses the session (read-only, foreign or newer format)
    AMBREL_E_NOT_REGISTERED = 0x80002105L,   // commit before RegisterAppSession
    AMBREL_E_DATABASE = 0x80002106L,         // an SQL statement failed
    AMBREL_E_CONNECTION_DOWN = 0x80002107L,  // the database stayed busy or unreachable; records kept
    AMBREL_E_EXISTS = 0x80002108L,           // a data set of that name exists
    AMBREL_E_CHAIN_BROKEN = 0x80002109L,     // verify found a broken hash link
    AMBREL_E_NOT_IN_USE = 0x80002110L,       // no compliance database is in use
};

// OLE automation dates of the audit store (platform/OleDate.h): an invalid date-time
// gives 0.0; 0.0 converts back to an invalid QDateTime; local time.
inline double AmbrelOleDateFromDateTime(const QDateTime& dateTime) { return platform::OleDateFromDateTime(dateTime); }
inline QDateTime AmbrelDateTimeFromOleDate(double dOleDate) { return platform::DateTimeFromOleDate(dOleDate); }

// Outcome of a check of the hash chains.
struct AmbrelVerifyResult {
    bool bIntact = true;       // every link holds
    QString strTable;          // table of the first broken link (empty when intact)
    long long nSequence = 0;   // sequence number of the first broken row
    QString strProblem;        // what is wrong with it
    long long nRowsChecked = 0;
};

// Where the store is and whether it is in use, as read from the settings.
struct AmbrelConfig {
    QString strDatabasePath;
    bool bNotInUse = false;
    // A write that finds the database busy waits up to nBusyTimeoutMs per attempt and
    // tries nWriteAttempts times before the session answers AMBREL_E_CONNECTION_DOWN.
    int nBusyTimeoutMs = 2000;
    int nWriteAttempts = 12;

    // Reads the environment override and the profile values named above.
    static AmbrelConfig FromSettings();
    // The default database path: Dravell/Merovan/audit.db in the user's data folder
    // (below the profile root when the profile is redirected, as tests do).
    static QString DefaultDatabasePath();
};

// Profile names of the settings (section and values).
inline constexpr const char* kAmbrelSettingsSection = "Compliance";
inline constexpr const char* kAmbrelDatabasePathValue = "AuditDatabase";
inline constexpr const char* kAmbrelNotInUseValue = "DatabaseNotInUse";
inline constexpr const char* kAmbrelDatabaseEnv = "MEROVAN_AUDIT_DB";

class CAmbrel {
public:
    CAmbrel();
    ~CAmbrel();
    CAmbrel(const CAmbrel&) = delete;
    CAmbrel& operator=(const CAmbrel&) = delete;

    // The library's text for a connection that is down.
    static const QString csConnectionDown;

    // Reads the settings and opens the database (creating it and its tables when new).
    long Init();
    // Same with an explicit configuration (tools and tests).
    long Init(const AmbrelConfig& config);

    // Registers the session: computer, user, full name, application, four further
    // texts and the device. AMBREL_E_NOT_IN_USE when no database is in use.
    long RegisterAppSession(const QString& strComputer, const QString& strUser, const QString& strFullName,
                            const QString& strApplication, const QString& strText1, const QString& strText2,
                            const QString& strText3, const QString& strText4, const QString& strDevice);

    // Records wait in the session until a commit or a discard. The arrays are copied,
    // not emptied (the caller empties its own batch).
    long LogHistoryRecords(CDBHistoryArray& records);
    long LogEventRecords(CDBEventArray& records);
    long LogFileTrackingRecord(DBFileTrackingRecord& record);

    // Commits the waiting event records.
    long CommitEventRecords();
    // Commits the waiting history records; the texts name the file the work was saved
    // to (may be empty) and are stored with the commit.
    long CommitHistoryRecords(const QString& strFileName, const QString& strFolder);
    // Commits everything waiting (history, events, file tracking) in one transaction.
    long CommitAllRecords(const QString& strFileName, const QString& strFolder);
    // Drops everything waiting.
    long DiscardAllRecords();

    // Shows the text of the last error in a message box (through the prompt service).
    long DisplayMsgBoxForLastError();
    long GetLastError() const;
    QString GetLastErrorText() const;

    // Data sets offered by the data-set dialog.
    long GetDataSetList(QStringList& names);
    long CreateDataSet(const QString& strName, const QString& strDescription = QString());
    // The data set the session's records belong to (informational; the records carry
    // their own data-set name).
    void SetDataSetName(const QString& strName);
    QString GetDataSetName() const;

    // Checks every hash chain; AMBREL_E_CHAIN_BROKEN with the first broken link.
    long VerifyAuditTrail(AmbrelVerifyResult& result);
    static long VerifyDatabase(const QString& strPath, AmbrelVerifyResult& result);

    // State.
    bool IsInitialised() const;
    bool IsRegistered() const;
    bool IsInUse() const;            // false when the settings say "not in use"
    QString GetDatabasePath() const;
    long long GetSessionId() const;  // 0 before registration
    int GetPendingHistoryCount() const;
    int GetPendingEventCount() const;
    int GetPendingFileTrackingCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
