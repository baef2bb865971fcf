#include "compliance/UserRights.h"

#include "compliance/AppServices.h"
#include "compliance/TrailGate.h"
#include "platform/PromptService.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/setlan/Setlan.h"

const QString kOperationNotAllowedMessage = QStringLiteral(
    "This operation is not allowed. \n Please see your system administrator to change your authorization settings");
const QString kUseSecurityWarningsValue = QStringLiteral("Use Security Warnings");
const QString kForbiddenReason = QStringLiteral("The operation is not allowed for this account.");

namespace {

struct ApplicationOperation {
    unsigned id;
    const char* authorization;
    const char* refusal;
};

constexpr ApplicationOperation kApplicationOperations[] = {
    {ops::kRunApplication, "Authorize Application",
     "Operation: Run Application\n\nYou are not authorized to use this application.\n\n"
     "Contact your System Administrator for assistance."},
    {ops::kChangeDataSetName, "Authorize Change name",
     "Operation: Change name\n\nYou are not authorized to change names.\n\n"
     "Contact your System Administrator for assistance."},
};

} // namespace

bool IsOperationAllowed(unsigned nOperation, bool bWarn, CSecurityCheck* pSecurity, QString strAuthorization,
                        QString strDetail)
{
    // No security client: nothing can vouch for the user, so nothing guarded runs.
    if (!pSecurity)
        return false;
    // A signature is a record of the trail: nobody is asked to sign while it cannot take one.
    if (pSecurity->RequiresSignatures(nOperation) && !TrailAcceptsOutput(nOperation))
        return false;
    return pSecurity->IsAllowed(nOperation, 0, strAuthorization, strDetail, bWarn ? 1 : 0) != 0;
}

bool IsControlHidden(unsigned nId, CSecurityCheck* pSecurity)
{
    if (!pSecurity)
        return true;
    return pSecurity->IsControlHidden(nId, 0) != 0;
}

bool IsCommandForbidden(unsigned nId, CSecurityCheck* pSecurity)
{
    if (!pSecurity)
        return true;
    return pSecurity->IsForbidden(nId, 0) != 0;
}

bool IsControlGreyed(unsigned nId, CSecurityCheck* pSecurity)
{
    if (!pSecurity)
        return true;
    return pSecurity->IsControlGreyed(nId, 0) != 0;
}

int GetUseSecurityWarnings(QString strAppKey)
{
    int value = 0;
    CFRegKey key(HKEY_CURRENT_USER, strAppKey, 1, 1);
    key.ReadInt(kUseSecurityWarningsValue, value);
    return value;
}

bool AuthorizeOperation(unsigned nOperation, bool bShowMessage, QString strAppKey, CSecurityCheck* pSecurity,
                        QString strUnused1, QString strUnused2)
{
    (void)strUnused1;
    (void)strUnused2;
    // The value is read before every authorization, also when no message is wanted.
    const int useWarnings = GetUseSecurityWarnings(strAppKey);
    const bool warn = bShowMessage && useWarnings != 0;
    for (const ApplicationOperation& op : kApplicationOperations) {
        if (op.id != nOperation)
            continue;
        if (IsOperationAllowed(nOperation, warn, pSecurity, QString::fromLatin1(op.authorization), QString()))
            return true;
        // The client warns of its refusal when asked to; without a client nothing has
        // warned, so the refusal is always explained here.
        if (bShowMessage && (!warn || !pSecurity))
            platform::MessageBox(QString::fromLatin1(op.refusal), QString(), platform::kMB_OK);
        return false;
    }
    return true;
}

void ShowOperationNotAllowed()
{
    platform::MessageBox(kOperationNotAllowedMessage, QString(), platform::kMB_OK);
}

bool AuthorizeGuardedCommand(unsigned nOperation, const QString& strAuthorization, const QString& strDetail)
{
    const ops::OperationInfo* info = ops::FindOperation(nOperation);
    if (info && (info->checks & ops::kCheckApplication))
        return AuthorizeOperation(nOperation, true, AppServices().GetAppKey(), AppServices().GetSecurityClient());
    CSecurityCheck* pSecurity = AppServices().GetSecurityClient();
    const QString text = !strAuthorization.isEmpty() ? strAuthorization : ops::AuthorizationText(nOperation);
    if (info && (info->checks & ops::kCheckForbiddenFirst) && IsCommandForbidden(nOperation, pSecurity)) {
        // Refused before any authorization: recorded as the client records its refusals.
        if (pSecurity)
            pSecurity->RecordRefusal(nOperation, text, kForbiddenReason);
        ShowOperationNotAllowed();
        return false;
    }
    // Output that depends on audit records waits for a trail that takes them, before
    // anyone is asked to authorize or to sign.
    if (info && (info->checks & ops::kCheckTrail) && !TrailAcceptsOutput(nOperation))
        return false;
    const bool warn = GetUseSecurityWarnings(AppServices().GetAppKey()) != 0;
    return IsOperationAllowed(nOperation, warn, pSecurity, text, strDetail);
}
