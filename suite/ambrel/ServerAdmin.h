#pragma once
// The compliance server's set-up and the rights it keeps (ServerSchema.h): what the
// administrator's tool does on the server, and what the security client reads of it.
// Every call connects by the connection string given (the administrator's, which may
// name the role to act as; or a workstation's from the system profile) and answers 0
// or an AMBREL_E_* code with the reason in *pError.

#include <QByteArray>
#include <QString>

// Sets up an empty database: the roles, the schemas, the tables and their functions.
// Needs a superuser's connection; refused when the database is set up already.
[[nodiscard]] long AmbrelServerInit(const QString& strConninfo, QString* pStoreId, QString* pError);

// Makes the login role of an analyst (named as his OS account) a member of the analysts'
// group; an existing role is made a member.
[[nodiscard]] long AmbrelServerAddUser(const QString& strConninfo, const QString& strAccount, QString* pError);

// The rights policy in force (the last version written); empty when none was written.
[[nodiscard]] long AmbrelServerReadPolicy(const QString& strConninfo, bool bAdministrator, QByteArray* pPolicy,
                                          QString* pError);
// Writes a new version of the policy (as the owner role).
[[nodiscard]] long AmbrelServerWritePolicy(const QString& strConninfo, const QByteArray& policy, QString* pError);

// Writes a signer's credential (a bcrypt hash, "$2a$...", as the owner role); *pHad
// tells whether the signer had one before.
[[nodiscard]] long AmbrelServerWriteCredential(const QString& strConninfo, const QString& strAccount,
                                               const QString& strHash, bool* pHad, QString* pError);
// The server's check of a signer's password: *pYes, or an error when it cannot answer.
[[nodiscard]] long AmbrelServerCheckCredential(const QString& strConninfo, const QString& strAccount,
                                               const QString& strPassword, bool* pYes, QString* pError);

struct AmbrelVerifyResult;
// The administrator's check of the server's trail (the tool's own recomputation, not
// the server's functions): 0, AMBREL_E_CHAIN_BROKEN with the first broken link, or
// the failure with its reason.
[[nodiscard]] long AmbrelServerVerify(const QString& strConninfo, AmbrelVerifyResult& result, QString* pError);

// The batches of records the compliance server refused for their own content that were
// set aside from this account's journal of that server: how many, and the file that
// keeps them (*pFile, also when there are none).
int AmbrelServerRefusedBatches(const QString& strConninfo, QString* pFile);

// The system profile's "Compliance" / "Server": the connection string of the lab's
// compliance server, empty when the workstation keeps its trail in its own database.
inline constexpr const char* kAmbrelServerValue = "Server";
QString AmbrelConfiguredServer();
