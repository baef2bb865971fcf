#pragma once
// Reading the audit trail as a reviewer reads it: the history, event and file-tracking
// records of a compliance database, filtered, in the order the actions happened, with
// each record's time of action and time of commit. The trail is read where the
// writers write it: the lab's compliance server when the system profile names one
// (every analyst's records), else the workstation's embedded database, opened
// read-only. Nothing in either changes. The filter's texts reach SQL only as bound
// parameters.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "suite/ambrel/Ambrel.h"

// Which records are read. Empty texts and invalid times leave their part open.
struct AmbrelTrailFilter {
    QString strDataSet;     // the data set, exactly
    QString strUser;        // the account or the full name, whole, in any case
    QString strFile;        // a part of the file (history: its file; event: its detail; file record: its path)
    QString strComponent;   // a part of the component's name (records without one do not match)
    QDateTime from;         // the action's time, from ...
    QDateTime to;           // ... to (both included)

    bool IsEmpty() const;
    // "data set Study 1; user anna; from 2026-01-01 00:00:00 +01:00", or "all records".
    QString Describe() const;
};

struct AmbrelTrailRecord {
    enum Kind { kHistory, kEvent, kFileTracking };
    Kind kind = kHistory;
    long long nSequence = 0;   // the record's number in its table
    long long nCommit = 0;     // the commit that wrote it
    QDateTime actionTime;      // when the action was taken (local)
    QDateTime commitTime;      // when the record was committed (local)
    QString strUser;
    QString strFullName;
    QString strComputer;
    QString strApplication;
    QString strDataSet;
    QString strWhat;           // history: the item; event: the event; file record: what was done
    QString strAction;         // history: "Edit", "Modify", ...
    QString strOldValue;
    QString strNewValue;
    QString strRows;           // history: "3", "3-7"; else empty
    QString strFile;
    QString strComponent;
    QString strDetails;        // the further texts, "NA" ones left out, joined by " | "
    // An electronic signature: who signed (account, and the name that signed when it
    // differs). The record itself is written under the session's user.
    QString strSigner;
    QString strSignerName;
    // The archived trail the record is in (its file name), when the trail read was
    // restarted after a break and continues it; empty for the trail itself.
    QString strTrail;

    // "History", "Event", "File".
    QString KindText() const;
    // "Anna Berg (anna)"; the account alone when there is no full name.
    QString UserText() const;
};

// What a reading says about the database itself.
struct AmbrelTrailSource {
    QString strDatabasePath;     // the database file, or AmbrelTrailPlace::Describe() of a server
    QString strStoreId;          // the database's identity
    long nVerifyCode = 0;        // CAmbrel::VerifyDatabase's answer
    AmbrelVerifyResult verify;
    QStringList dataSets;        // the data sets made in it and those its records name
    QString VerifyText() const;  // "intact (N records checked)" or "BROKEN: ..."
    // A trail restarted after a break (AmbrelRestartTrail) continues an archived one,
    // and that one may continue another: each archive as it is read and verified now,
    // the most recent first, with what the restart found of it and the administrator's
    // reason.
    std::vector<AmbrelTrailSource> continues;
    QString strFoundAtRestart;
    QString strRestartReason;
    // One line per archived trail: "the archived trail F (identity I), restarted after
    // a break (found: ...; reason: ...): BROKEN in ...".
    QStringList ContinuesText() const;
};

// Where a trail is read: the compliance server when one is named, else the embedded
// database file.
struct AmbrelTrailPlace {
    QString strDatabasePath;       // the embedded database (no server named)
    QString strServer;             // the compliance server's connection string
    bool bAdministrator = false;   // the administrator's tool: the string may name its role
    bool IsServer() const { return !strServer.isEmpty(); }
    bool IsEmpty() const { return strServer.isEmpty() && strDatabasePath.isEmpty(); }
    // The database's path, or "compliance server (dbname=merovan host=db1)" (the
    // connection string in the one spelling the program gives it).
    QString Describe() const;
};

// The trail of a configuration's store, as the writers choose it (the server when one is
// named): empty when no compliance database is in use. The configured trail is
// AmbrelTrailPlaceOf(AmbrelConfig::FromSettings()) (system profile only).
AmbrelTrailPlace AmbrelTrailPlaceOf(const AmbrelConfig& config);

// A reader of one trail. Every answer is 0, or AMBREL_E_INIT_FAILED (the database
// cannot be opened), AMBREL_E_CONNECTION_DOWN (the compliance server cannot be reached
// or was lost while reading), AMBREL_E_REFUSED (not a compliance database, or a role
// that may not read it) or AMBREL_E_DATABASE, with the reason in *pError: a trail that
// could not be read whole is never answered as an empty or a shorter one.
class AmbrelTrailReader {
public:
    virtual ~AmbrelTrailReader() = default;
    // The records the filter lets through, in the order the actions happened.
    [[nodiscard]] virtual long Read(const AmbrelTrailFilter& filter, std::vector<AmbrelTrailRecord>* pRecords,
                                    QString* pError) = 0;
    // The database's identity, its data sets and the check of its hash chains.
    [[nodiscard]] virtual long ReadSource(AmbrelTrailSource* pSource, QString* pError) = 0;
};
std::unique_ptr<AmbrelTrailReader> AmbrelTrailReaderFor(const AmbrelTrailPlace& place);

// The embedded database's trail at strPath (AmbrelTrailReaderFor a place naming it).
// Reads the records the filter lets through; 0, or AMBREL_E_INIT_FAILED (the database
// cannot be opened), AMBREL_E_REFUSED (not a compliance database) or AMBREL_E_DATABASE,
// with the reason in *pError.
[[nodiscard]] long AmbrelReadTrail(const QString& strPath, const AmbrelTrailFilter& filter,
                                   std::vector<AmbrelTrailRecord>* pRecords, QString* pError);
// The database's identity, its data sets and the check of its hash chains.
[[nodiscard]] long AmbrelReadTrailSource(const QString& strPath, AmbrelTrailSource* pSource, QString* pError);

// The administrator's one road back from a broken embedded trail (mvadmin
// restart-trail). While no program has the database at strPath open, the trail is kept
// as it is under a name of its own beside it (strPath.broken-yyyyMMdd-HHmmss, with its
// head file), and a new trail takes its place whose first record, in the name of the
// session identity (the nine texts of RegisterAppSession), is the break: what its check
// found, strReason, the archive and its SHA-256, and the last record of every chain of
// the old trail. A trail that checks out is restarted only with a reason. 0 with
// *pArchive and the new trail's identity in *pStoreId, else the failure's code and
// *pError.
[[nodiscard]] long AmbrelRestartTrail(const QString& strPath, const QString& strReason, const QStringList& identity,
                                      QString* pArchive, QString* pStoreId, QString* pError);

// What the user running this program verified before of the embedded trail at strPath
// (VerifiedHead.h), held against the trail as it is: 0 when the trail still holds it
// (or he verified none of it), AMBREL_E_CHAIN_BROKEN with the reason in *pWhy when it
// was rewritten, rolled back or replaced. Nothing is remembered anew.
[[nodiscard]] long AmbrelCheckVerifiedBefore(const QString& strPath, QString* pWhy);

// The detail of an "Electronic signature" record: "rroe (Rick Roe): Approved", the
// account alone where the signing name is the same ("rroe: Approved"), no meaning where
// none was given ("rroe (Rick Roe)").
extern const QString kAmbrelSignatureEvent;
QString AmbrelSignatureDetail(const QString& strUser, const QString& strPrintedName, const QString& strMeaning);
// The signer of such a detail: the account, and the signing name (empty when the detail
// gives none). False when the text names no signer.
bool AmbrelSignatureSigner(const QString& strDetail, QString* pUser, QString* pPrintedName);

// A time as the trail shows it: local, with its offset from UTC
// ("2026-12-24 17:40:50 +01:00"); empty for an invalid time.
QString AmbrelTimeText(const QDateTime& time);

// The columns of the trail (CSV and the trail window show them all), and a record's
// cells in that order.
QStringList AmbrelTrailColumns();
QStringList AmbrelTrailCells(const AmbrelTrailRecord& record);
// The columns a page or a terminal has room for (indices into AmbrelTrailColumns).
std::vector<int> AmbrelTrailCompactColumns();
// The records as CSV (RFC 4180: a header line, quoted cells, CRLF line ends).
QByteArray AmbrelTrailCsv(const std::vector<AmbrelTrailRecord>& records);
// The records as a text table for a terminal, each cell cut to maxWidth characters.
QString AmbrelTrailTable(const std::vector<AmbrelTrailRecord>& records, int maxWidth = 28);
