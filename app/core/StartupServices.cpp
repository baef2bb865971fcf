#include "app/core/StartupServices.h"

#include "platform/System.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include "app/core/AppTexts.h"
#include "compliance/AppServices.h"
#include "compliance/TrailGate.h"
#include "compliance/UserRights.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/sekvar/SecurityCheck.h"

namespace {
const QString kDataSetKey = QStringLiteral("\\DataSetList\\DataSetListDlg");
const QString kSelectedName = QStringLiteral("Selected Name");
} // namespace

CSecurityCheck* CStartupServices::CreateSecurityClient() {
    // The policy is the administrator's (scripts/setup installs one); without a
    // protected, valid one every guarded operation is refused, and the user is told
    // why once, here.
    auto* client = new CSecurityCheck();
    // A signature names the document that is open, as it is on the disk.
    client->SetSignedFileProvider([] {
        const CMerovanDoc* pDoc = AppServices().GetDocument();
        return pDoc ? pDoc->GetPathName() : QString();
    });
    if (!client->IsPolicyLoaded())
        platform::MessageBox(client->PolicyError(), QStringLiteral("Security"),
                             platform::kMB_OK | platform::kMB_ICONSTOP);
    return client;
}

void CStartupServices::LogSystemEvent(CSecurityCheck* pSecurity, const QString& strApplication,
                                      const QString& strEvent) {
    if (pSecurity)
        pSecurity->LogSystemEvent(strApplication, strEvent, QString(), QString());
}

bool CStartupServices::AuthorizeOperation(unsigned nOperation, bool bShowMessage, const QString& strAppKey,
                                          CSecurityCheck* pSecurity, const QString& strText,
                                          const QString& strDetail) {
    return ::AuthorizeOperation(nOperation, bShowMessage, strAppKey, pSecurity, strText, strDetail);
}

bool CStartupServices::IsCommandForbidden(unsigned nId, CSecurityCheck* pSecurity) {
    return ::IsCommandForbidden(nId, pSecurity);
}

bool CStartupServices::IsControlHidden(unsigned nId, CSecurityCheck* pSecurity) {
    return ::IsControlHidden(nId, pSecurity);
}

bool CStartupServices::IsAuthorizationTurnedOn(CSecurityCheck* pSecurity) {
    return pSecurity && pSecurity->IsAuthorizationTurnedOn() != 0;
}

QString CStartupServices::SecurityUserName(CSecurityCheck* pSecurity) {
    return pSecurity ? pSecurity->UserName() : QString();
}

QString CStartupServices::SecurityFullName(CSecurityCheck* pSecurity) {
    return pSecurity ? pSecurity->FullName() : QString();
}

void CStartupServices::SetAuditDatabase(CSecurityCheck* pSecurity, CAmbrel* pSession, const QString& strDataSet) {
    if (pSecurity)
        pSecurity->SetAuditDatabase(pSession, strDataSet);
}

long CStartupServices::ComplianceInit(CAmbrel& session) {
    // The application's session verifies the whole trail at start-up (while it is small
    // enough to afford), every later session what came since.
    AmbrelConfig config = AmbrelConfig::FromSettings();
    config.nWholeTrailRecords = AmbrelConfig::kWholeTrailAtStartUp;
    return session.Init(config);
}

long CStartupServices::ComplianceRegister(CAmbrel& session, const QStringList& t) {
    auto at = [&t](int i) { return i < t.size() ? t.at(i) : QString(); };
    return session.RegisterAppSession(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8));
}

void CStartupServices::ComplianceLastErrorBox(CAmbrel& session) {
    (void)session.DisplayMsgBoxForLastError();
}

QString CStartupServices::ConnectionDownText(CAmbrel& session) {
    AmbrelConnectionDownShown();   // records that cannot be written later need not say it again
    return TrailNoticeText(session.GetTrailStatus());
}

QString CStartupServices::ConnectFailedText(CAmbrel& session) {
    const QString why = session.GetLastErrorText();
    return why.isEmpty() ? app::ComplianceConnectFailedText()
                         : app::ComplianceConnectFailedText() + QStringLiteral("\n\n") + why;
}

QString CStartupServices::OsUserName() {
    return platform::UserName().left(256);
}

QString CStartupServices::ComputerName() {
    return QSysInfo::machineHostName().left(256);
}

QString CStartupServices::ReadSelectedDataSet() {
    // The key is created when missing (in the user's own copy of the machine-wide
    // values: the program never writes the system profile). The value itself is written
    // when a data set is chosen.
    if (!platform::KeyExists(platform::ProfileScope::Machine, kDataSetKey))
        platform::CreateKey(platform::ProfileScope::Machine, kDataSetKey);
    QString name;
    platform::ReadValue(platform::ProfileScope::Machine, kDataSetKey, kSelectedName, name);
    return name;
}

void CStartupServices::WriteSelectedDataSet(const QString& strName) {
    platform::WriteValue(platform::ProfileScope::Machine, kDataSetKey, kSelectedName, strName);
}
