#pragma once
// The compliance server's set-up and the rights it keeps (ServerSchema.h): what the
// administrator's tool does on the server, and what the security client reads of it.
// Every call connects by the connection string given (the administrator's, which may
// name the role to act as; or a workstation's from the system profile) and answers 0
// or an AMBREL_E_* code with the reason in *pError.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Sets up an empty database: the roles, the schemas, the tables and their functions.
// Needs a superuser's connection; refused when the database is set up already.
// strTimeZone: the lab's time zone (empty: the server's own), in which every action time
// of the trail is local time.
[[nodiscard]] long AmbrelServerInit(const QString& strConninfo, const QString& strTimeZone, QString* pStoreId,
                                    QString* pError);
// Makes a database of the former format (2) one of this program's, in place, every
// record kept (a superuser's connection). *pReport says what changed, naming the
// records of administrators' accounts that format 2 had written through the owner role.
[[nodiscard]] long AmbrelServerUpgrade(const QString& strConninfo, QString* pReport, QString* pError);

// Makes the database strConninfo names when the server has none of that name (a
// superuser's connection; *pMade tells whether it was made).
[[nodiscard]] long AmbrelServerCreateDatabase(const QString& strConninfo, bool* pMade, QString* pError);
// A connection string as a workstation names the server: the administrator's without
// its user (each analyst connects as his own account); with a database of its own when
// strDatabase is given. Empty with *pError when the string cannot be read.
QString AmbrelWorkstationConninfo(const QString& strConninfo, const QString& strDatabase, QString* pError);

// Makes the login role of an analyst (named as his OS account) a member of the analysts'
// group; an existing role is made a member.
[[nodiscard]] long AmbrelServerAddUser(const QString& strConninfo, const QString& strAccount, QString* pError);
// Makes the login role of an administrator (his OS account) a member of the owner role,
// whose members write the policy and the credentials through the server's functions and
// record their changes in the trail as themselves. An analyst is never one.
[[nodiscard]] long AmbrelServerAddAdministrator(const QString& strConninfo, const QString& strAccount,
                                                QString* pError);

// The rights policy in force (the last version written); empty when none was written.
[[nodiscard]] long AmbrelServerReadPolicy(const QString& strConninfo, bool bAdministrator, QByteArray* pPolicy,
                                          QString* pError);
// Writes a new version of the policy (an administrator).
[[nodiscard]] long AmbrelServerWritePolicy(const QString& strConninfo, const QByteArray& policy, QString* pError);

// Sets a signer's password (an administrator): the server hashes it and keeps the hash,
// refusing one shorter than the policy's minimum; *pHad tells whether the signer had one.
[[nodiscard]] long AmbrelServerWriteCredential(const QString& strConninfo, const QString& strAccount,
                                               const QString& strPassword, bool* pHad, QString* pError);
// Unlocks a signer locked after too many failed checks; *pFailures: how many there were.
[[nodiscard]] long AmbrelServerUnlock(const QString& strConninfo, const QString& strAccount, int* pFailures,
                                      QString* pError);
struct AmbrelAccountState {
    bool bHasCredential = false;
    int nFailures = 0;
    bool bLocked = false;
    int nLockAfter = 5;
};
[[nodiscard]] long AmbrelServerAccountState(const QString& strConninfo, const QString& strAccount,
                                            AmbrelAccountState* pState, QString* pError);
// Records that the database was put back from a copy (an administrator, after checking
// it): what the workstations verified of it before binds them no longer.
[[nodiscard]] long AmbrelServerRecordRestore(const QString& strConninfo, const QString& strReason, QString* pError);

// A signer's password checked by the compliance server and, when it is right and the
// caller names no reason to refuse, the signature the server writes itself, naming the
// account it verified and what was signed. The password never leaves the server checked
// against it; the caller wipes its copy.
struct AmbrelServerSignRequest {
    // The nine texts of RegisterAppSession (computer, user, full name, application, four
    // further texts, device) of the short-lived session the signature is given in.
    QStringList identity;
    QString strDataSet;
    QString strSigner;
    QString strPassword;
    QString strRefusal;   // why a right password gives no signature (empty: it gives one)
    QString strMeaning;
    unsigned nOperation = 0;
    QString strAuthorization;
    QString strFile;         // the document or report signed (empty: none)
    QString strFileSha256;   // its SHA-256, hex (empty: none)
};
struct AmbrelServerSignAnswer {
    enum Kind { kSigned, kRefused, kWrong, kLocked, kExpired };
    Kind answer = kWrong;
    QString strSigner;       // the account the server checked (empty: none with a credential)
    QString strSignerName;   // the name the policy gives him
    long long nSignature = 0;
    int nFailures = 0;       // failed checks since the account was last unlocked
    int nLockAfter = 5;
    QDateTime time;          // the signature's time (local)
};
[[nodiscard]] long AmbrelServerSign(const QString& strConninfo, const AmbrelServerSignRequest& request,
                                    AmbrelServerSignAnswer* pAnswer, QString* pError);

struct AmbrelVerifyResult;
// The administrator's check of the server's trail (the tool's own recomputation, not
// the server's functions): 0, AMBREL_E_CHAIN_BROKEN with the first broken link, or
// the failure with its reason.
[[nodiscard]] long AmbrelServerVerify(const QString& strConninfo, AmbrelVerifyResult& result, QString* pError);
// The identity (store_id) of the server's database, read as the connection allows.
[[nodiscard]] long AmbrelServerStoreId(const QString& strConninfo, bool bAdministrator, QString* pStoreId,
                                       QString* pError);

// The batches of records the compliance server refused for their own content that were
// set aside from this account's journal of that server: how many, and the file that
// keeps them (*pFile, also when there are none).
int AmbrelServerRefusedBatches(const QString& strConninfo, QString* pFile);

// The system profile's "Compliance" / "Server": the connection string of the lab's
// compliance server, empty when the workstation keeps its trail in its own database;
// and "Compliance" / "ServerId", the identity of the server's database the
// administrator recorded (the embedded database's is "DatabaseId").
inline constexpr const char* kAmbrelServerValue = "Server";
inline constexpr const char* kAmbrelServerIdValue = "ServerId";
QString AmbrelConfiguredServer();
