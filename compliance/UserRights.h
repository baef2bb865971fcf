#pragma once
// Thin wrappers through which the program asks the security client (CSecurityCheck)
// about user rights, the per-user "Use Security Warnings" switch, and the
// authorization of the application-level operations that carry refusal messages of
// their own.
//
// Every guarded command follows one order: commands with an outright forbidden state
// (File Save, File Save As, print reports) ask IsForbidden first and show the shared
// not-allowed message; then the authorization with warn = "Use Security Warnings" is
// non-zero; a refusal ends the command without change (AuthorizeGuardedCommand).
//
// Without a security client every right is refused: operations are not allowed, and
// commands are forbidden and hidden.

#include <QString>

#include "compliance/OperationIds.h"

class CSecurityCheck;

// The message shown when a guarded command is forbidden outright.
extern const QString kOperationNotAllowedMessage;
// The per-user value that says whether the security client warns of a refusal.
extern const QString kUseSecurityWarningsValue;
// The reason recorded for a command refused as forbidden outright.
extern const QString kForbiddenReason;

// The client's IsAllowed (nOperation, 0, strAuthorization, strDetail, bWarn);
// false without a client.
bool IsOperationAllowed(unsigned nOperation, bool bWarn, CSecurityCheck* pSecurity, QString strAuthorization,
                        QString strDetail);
// The client's IsControlHidden (nId, 0); true without a client.
bool IsControlHidden(unsigned nId, CSecurityCheck* pSecurity);
// The client's IsForbidden (nId, 0); true without a client.
bool IsCommandForbidden(unsigned nId, CSecurityCheck* pSecurity);
// The client's IsControlGreyed (nId, 0); true without a client.
bool IsControlGreyed(unsigned nId, CSecurityCheck* pSecurity);

// "Use Security Warnings" under the current user's key strAppKey (created when
// missing); 0 when absent. Read afresh on every call.
int GetUseSecurityWarnings(QString strAppKey);

// Authorization of run the application (10972) and change the data set name (11189)
// with their own texts and refusal messages; true for any other id. A refusal shows
// its own message when bShowMessage is set and the client did not warn (warnings off,
// or no client at all). The two trailing texts are accepted and not used.
bool AuthorizeOperation(unsigned nOperation, bool bShowMessage, QString strAppKey, CSecurityCheck* pSecurity,
                        QString strUnused1 = QString(), QString strUnused2 = QString());

// Shows the shared not-allowed message (OK button, no icon).
void ShowOperationNotAllowed();

// The whole order of checks of a guarded command, with the application's client and
// key: forbidden check with message (where the command has one), then authorization
// with its text from the operation table (or strAuthorization when given). True when
// the command may run. A forbidden command's refusal is recorded in the audit trail as
// "Authorization refused", as every refusal of the client is.
bool AuthorizeGuardedCommand(unsigned nOperation, const QString& strAuthorization = QString(),
                             const QString& strDetail = QString());
