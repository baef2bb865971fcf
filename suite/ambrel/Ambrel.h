#pragma once
// CAmbrel: one session with the compliance (audit) database.
//
// A session is initialised (Init), registered with the identity of its user
// (RegisterAppSession), collects records (Log...Records) and writes them when it
// commits, or drops them when it discards. Records a commit cannot write (the database
// busy, gone, refusing writes, or its trail broken) are never dropped: the program keeps
// them in memory, and in the user's local journal (Journal.h) should it end first, and
// the next commit of any of its sessions to that trail that gets through writes them
// first (CheckTrail tries at once). Opening a database verifies its trail since this
// user last did (all of it the first time); a broken trail is never written to, and
// GetTrailStatus tells it from one that cannot be reached. A session whose registration
// did not get through keeps its identity and writes its session row with its first
// commit; what it is given meanwhile is kept like any record a commit could not write.
// Records wait in the session itself, not in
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
// Where the database is, read from the system profile only (platform/Profile.h):
// "Compliance" / "AuditDatabase", else "audit.db" in the folder "Compliance" /
// "AuditFolder", else in the built-in audit folder (/var/lib/merovan/audit). The value
// "Compliance" / "DatabaseNotInUse" (non-zero) says that no compliance database is in
// use: RegisterAppSession then answers AMBREL_E_NOT_IN_USE and the session accepts and
// drops its records. "Compliance" / "DatabaseId" records the database the
// administrator set up: a missing or other database is then refused. "BusyTimeoutMs"
// and "WriteAttempts" set how long a write waits for a busy database.
//
// "Compliance" / "Server" (a libpq connection string, naming no password: peer
// authentication on a Unix socket, or the user's own ~/.pgpass or Kerberos, and
// sslmode=verify-full over TCP) puts the session on the lab's compliance server instead
// of the embedded database. Either store is behind the same session: pending records, the
// user's journal while the store cannot be reached, its replay in order at the next
// commit that gets through, and AMBREL_E_CONNECTION_DOWN are the same for both. The
// journal of a server is the user's own on his workstation, one per server.

#include "platform/OleDate.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

#include "suite/ambrel/AuditRecords.h"

struct AmbrelTrailPlace;

// Result codes (0 = success).
enum : long {
    AMBREL_S_OK = 0,
    AMBREL_E_INIT_FAILED = 0x80002101L,      // the database could not be opened or created
    AMBREL_E_NOT_INITIALISED = 0x80002102L,  // Init has not succeeded on this session
    AMBREL_E_INVALID_ARGUMENT = 0x80002103L, // e.g. an empty data-set name
    AMBREL_E_REFUSED = 0x80002104L,          // the database refuses the session (read-only, foreign or newer format)
    AMBREL_E_NOT_REGISTERED = 0x80002105L,   // commit before RegisterAppSession
    AMBREL_E_DATABASE = 0x80002106L,         // an SQL statement failed
    AMBREL_E_CONNECTION_DOWN = 0x80002107L,  // the database stayed busy or unreachable, or its trail is broken; records kept
    AMBREL_E_EXISTS = 0x80002108L,           // a data set of that name exists
    AMBREL_E_CHAIN_BROKEN = 0x80002109L,     // verify found a broken hash link
    AMBREL_E_NOT_IN_USE = 0x80002110L,       // no compliance database is in use
    AMBREL_E_JOURNAL = 0x80002111L,          // the local journal cannot be written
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

// Whether the trail takes records, as this program last found it (GetTrailStatus).
enum class AmbrelTrailState {
    NotInUse,      // no compliance database is in use
    Writable,      // the last write got through and nothing waits to be written
    Unreachable,   // the store cannot be reached or opened, or stays busy
    Broken,        // the trail fails its checks (or is not the recorded one): nothing is written to it
    Failing,       // a write failed for another reason (a full disk, an error of the store)
    Refused,       // the store refuses this session
};
struct AmbrelTrailStatus {
    AmbrelTrailState state = AmbrelTrailState::Writable;
    QString cause;          // the store's own words (empty while writable)
    int nKeptRecords = 0;   // records this program keeps that the trail has not taken yet
    bool bKeptInJournal = true;   // every one of them is in the journal too (not in memory alone)
    bool CanWrite() const { return state == AmbrelTrailState::Writable || state == AmbrelTrailState::NotInUse; }
};

// Where the store is and whether it is in use, as read from the settings.
struct AmbrelConfig {
    QString strDatabasePath;
    bool bNotInUse = false;
    // The compliance server's connection string; when set, the session writes there and
    // not to strDatabasePath.
    QString strServer;
    // A write that finds the database busy waits up to nBusyTimeoutMs per attempt and
    // tries nWriteAttempts times before the session answers AMBREL_E_CONNECTION_DOWN.
    int nBusyTimeoutMs = 2000;
    int nWriteAttempts = 12;

    // The identity the database must carry (the system profile's record); empty: any.
    QString strExpectedId;

    // Opening verifies the trail from where this user last verified it on. With a
    // non-zero value (the application's start-up) it verifies the whole trail instead
    // while the trail holds at most that many records.
    long long nWholeTrailRecords = 0;
    static constexpr long long kWholeTrailAtStartUp = 250000;

    // Reads the system profile values named above.
    static AmbrelConfig FromSettings();
    // audit.db in the built-in audit folder of the system profile.
    static QString DefaultDatabasePath();
};

// Profile names of the settings (section and values).
inline constexpr const char* kAmbrelSettingsSection = "Compliance";
inline constexpr const char* kAmbrelDatabasePathValue = "AuditDatabase";
inline constexpr const char* kAmbrelNotInUseValue = "DatabaseNotInUse";
inline constexpr const char* kAmbrelFolderValue = "AuditFolder";
inline constexpr const char* kAmbrelDatabaseIdValue = "DatabaseId";
inline constexpr const char* kAmbrelBusyTimeoutValue = "BusyTimeoutMs";
inline constexpr const char* kAmbrelWriteAttemptsValue = "WriteAttempts";

class CAmbrel {
public:
    CAmbrel();
    ~CAmbrel();
    CAmbrel(const CAmbrel&) = delete;
    CAmbrel& operator=(const CAmbrel&) = delete;

    // The library's text for a connection that is down.
    static const QString csConnectionDown;

    // Reads the settings and opens the database (creating it and its tables when new).
    [[nodiscard]] long Init();
    // Same with an explicit configuration (tools and tests).
    [[nodiscard]] long Init(const AmbrelConfig& config);

    // Registers the session: computer, user, full name, application, four further
    // texts and the device. AMBREL_E_NOT_IN_USE when no database is in use.
    [[nodiscard]] long RegisterAppSession(const QString& strComputer, const QString& strUser, const QString& strFullName,
                            const QString& strApplication, const QString& strText1, const QString& strText2,
                            const QString& strText3, const QString& strText4, const QString& strDevice);

    // Records wait in the session until a commit or a discard. The arrays are copied,
    // not emptied (the caller empties its own batch).
    [[nodiscard]] long LogHistoryRecords(CDBHistoryArray& records);
    [[nodiscard]] long LogEventRecords(CDBEventArray& records);
    [[nodiscard]] long LogFileTrackingRecord(DBFileTrackingRecord& record);

    // Commits the waiting event records.
    [[nodiscard]] long CommitEventRecords();
    // Commits the waiting history records; the texts name the file the work was saved
    // to (may be empty) and are stored with the commit.
    [[nodiscard]] long CommitHistoryRecords(const QString& strFileName, const QString& strFolder);
    // Commits everything waiting (history, events, file tracking) in one transaction.
    [[nodiscard]] long CommitAllRecords(const QString& strFileName, const QString& strFolder);
    // Drops everything waiting.
    [[nodiscard]] long DiscardAllRecords();

    // A save of a file whose commit must not be lost to a crash or a kill: before the
    // file replaces the old one, everything waiting in the session, the save's event
    // record and its file-tracking record (may be null) go into the user's journal as
    // the save of strPath, whose new content has the SHA-256 sha256. Then EndSave says
    // whether the file was written: the records leave the session for the journal, and
    // the next commit that gets through writes them (CommitAllRecords at once); or it
    // was not: the journal drops them and they wait in the session as before. A process
    // killed in between leaves a save that the next commit settles by the file's content.
    // AMBREL_E_JOURNAL when the journal cannot be written (nothing changes then).
    [[nodiscard]] long BeginSave(const QString& strPath, const QByteArray& sha256, const DBEventRecord& saveEvent,
                                 const DBFileTrackingRecord* pFileTracking);
    [[nodiscard]] long EndSave(bool bWritten);

    // What this program knows of the trail now, without asking the store: whether it
    // takes records, why not, and how many records the program keeps for it. The records
    // of every session of the program to the same trail count.
    AmbrelTrailStatus GetTrailStatus() const;
    // Writes what the program keeps for the trail (and what the journal holds of runs
    // that ended), then asks the store whether a write would get through now. 0 when
    // the trail takes records; otherwise the code, GetTrailStatus and the last error
    // saying why.
    [[nodiscard]] long CheckTrail();

    // Shows the text of the last error in a message box (through the prompt service).
    long DisplayMsgBoxForLastError();   // shows the text; always 0
    [[nodiscard]] long GetLastError() const;
    QString GetLastErrorText() const;

    // Data sets offered by the data-set dialog.
    [[nodiscard]] long GetDataSetList(QStringList& names);
    [[nodiscard]] long CreateDataSet(const QString& strName, const QString& strDescription = QString());
    // The data set the session's records belong to (informational; the records carry
    // their own data-set name).
    void SetDataSetName(const QString& strName);
    QString GetDataSetName() const;

    // Checks every hash chain; AMBREL_E_CHAIN_BROKEN with the first broken link.
    [[nodiscard]] long VerifyAuditTrail(AmbrelVerifyResult& result);
    [[nodiscard]] static long VerifyDatabase(const QString& strPath, AmbrelVerifyResult& result);
    // An administrator's act: a new, empty store at strPath (the file must not exist,
    // nor its head file: a trail that existed is restored, never started anew).
    [[nodiscard]] static long CreateDatabase(const QString& strPath, QString* pError);
    // An administrator's act after a check (a head file lost, or older than the
    // database): the head file is written anew from the database; pStoreId takes its
    // identity. Refused while the chains or the commits do not check out, or while the
    // head file names records the database does not hold (the trail is then restarted
    // after the break: RestartTrail).
    [[nodiscard]] static long SealDatabase(const QString& strPath, QString* pStoreId, QString* pError);

    // State.
    bool IsInitialised() const;
    bool IsRegistered() const;
    bool IsInUse() const;            // false when the settings say "not in use"
    // The embedded database's path (the administrator's calls on a database file take
    // it); it says nothing of where the trail is while the session is on a server
    // (IsOnServer): the trail's readers take GetTrailPlace.
    QString GetDatabasePath() const;
    // Where this session's trail is read (Trail.h): the server it writes to, else its
    // database file; empty when no compliance database is in use.
    AmbrelTrailPlace GetTrailPlace() const;
    bool IsOnServer() const;         // the session's store is the compliance server
    long long GetSessionId() const;  // 0 before registration
    int GetPendingHistoryCount() const;
    int GetPendingEventCount() const;
    int GetPendingFileTrackingCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Writes event records at once through a short-lived session of their own, registered
// with the nine texts of RegisterAppSession (computer, user, full name, application,
// four further texts, device). Records the database cannot take now (busy, gone,
// refusing, down or its trail broken) are kept in the user's local journal, which the
// next commit that gets through to that database writes first. Answers 0 when written now, else the
// failure's code (AMBREL_E_INIT_FAILED: no session could be made); *pJournaled tells
// whether the records wait in the journal.
// *pStatus (when given) takes the trail's state as that session found it.
[[nodiscard]] long AmbrelCommitEventsAtOnce(const AmbrelConfig& config, const QStringList& identity,
                                            const CDBEventArray& records, bool* pJournaled = nullptr,
                                            AmbrelTrailStatus* pStatus = nullptr);

// Shows the connection-down message (CAmbrel::csConnectionDown, with the cause when
// given) through the prompt service, once until a write gets through again.
void AmbrelTellConnectionDown(const QString& strCause = QString());
// Shows a text of the caller's that the trail cannot take records, under the same rule:
// once until a write gets through again.
void AmbrelTellTrailUnwritable(const QString& strText);
// Batches found removed from a journal when it was replayed (each a text for the user),
// given once; the loss itself is recorded in the trail with the replay.
QStringList AmbrelTakeJournalLosses();
// The caller showed the connection-down message itself (start-up does).
void AmbrelConnectionDownShown();
