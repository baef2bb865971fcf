#pragma once
// The services that start-up asks in its fixed order: the security client and the
// rights checks, the compliance session, the operating system's identity and the
// machine-wide data-set key. The application object calls them only through this
// class, so the whole start-up decision table runs against a scripted stand-in in
// tests; CStartupServices itself uses the real security client, compliance session
// and settings.

#include <QString>
#include <QStringList>

class CAmbrel;
class CSecurityCheck;

class CStartupServices {
public:
    virtual ~CStartupServices() = default;

    // --- security client ---
    // Creates the client; a policy that is not in force is explained in a message.
    virtual CSecurityCheck* CreateSecurityClient();
    virtual void LogSystemEvent(CSecurityCheck* pSecurity, const QString& strApplication,
                                const QString& strEvent);
    virtual bool AuthorizeOperation(unsigned nOperation, bool bShowMessage, const QString& strAppKey,
                                    CSecurityCheck* pSecurity, const QString& strText,
                                    const QString& strDetail);
    virtual bool IsCommandForbidden(unsigned nId, CSecurityCheck* pSecurity);
    // The client's own hidden answer (no client: hidden).
    virtual bool IsControlHidden(unsigned nId, CSecurityCheck* pSecurity);
    virtual bool IsAuthorizationTurnedOn(CSecurityCheck* pSecurity);
    virtual QString SecurityUserName(CSecurityCheck* pSecurity);
    virtual QString SecurityFullName(CSecurityCheck* pSecurity);
    virtual void SetAuditDatabase(CSecurityCheck* pSecurity, CAmbrel* pSession, const QString& strDataSet);

    // --- compliance session ---
    virtual long ComplianceInit(CAmbrel& session);
    virtual long ComplianceRegister(CAmbrel& session, const QStringList& texts);
    virtual void ComplianceLastErrorBox(CAmbrel& session);
    // The message of a registration that answered connection down: which it is (the
    // trail cannot be reached, or is broken), its cause, and what goes on.
    virtual QString ConnectionDownText(CAmbrel& session);
    // The message of a registration the database refused, with its cause.
    virtual QString ConnectFailedText(CAmbrel& session);
    // The data-set library's initialisation (on every data-set choice).
    virtual void DataSetLibraryInit() {}

    // --- operating system ---
    virtual QString OsUserName();
    virtual QString ComputerName();

    // --- machine-wide data-set key "\DataSetList\DataSetListDlg" ---
    // Reads "Selected Name" (empty when absent); the key is not created by reading.
    virtual QString ReadSelectedDataSet();
    virtual void WriteSelectedDataSet(const QString& strName);
};
