/*
 * Builds a private application session in one folder: a profile root, a system profile naming an
 * audit database, a policy file and the identity held in theApp, and then the compliance session
 * on top of them. Paths and identity are set first because the session start follows from them.
 * The first step that fails ends the start with its message, and what earlier steps set stays in
 * place.
 */
#include "bench/session/BenchSession.h"

#include "app/core/MerovanApp.h"
#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "suite/sekvar/SecurityCheck.h"
#include "tests/support/PolicyFile.h"

#include <QDir>

namespace benchsupport {

bool StartBenchSession(const QString& folder, const BenchUser& who, QString* error)
{
    // Stores the reason only if the caller passed a string, and returns false so that a failing
    // step can end in one statement.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QDir dir(folder);
    // mkpath also succeeds when the folder exists already, so a folder can be used again.
    if (!QDir().mkpath(dir.filePath(QStringLiteral("profile"))))
        return fail(QStringLiteral("cannot make the profile folder in %1").arg(folder));
    platform::SetProfileRoot(dir.filePath(QStringLiteral("profile")));
    // The program takes its audit store from the system profile only.
    const QString ini = dir.filePath(QStringLiteral("merovan.ini"));
    testhooks::SetTestSystemProfile(ini);
    testhooks::SystemProfileValues values;
    values.auditDatabase = dir.filePath(QStringLiteral("audit.db"));
    if (!testhooks::WriteSystemProfile(ini, values))
        return fail(QStringLiteral("cannot write the system profile %1").arg(ini));
    const QString policy = dir.filePath(QStringLiteral("policy.json"));
    if (!testsupport::WritePolicy(policy))
        return fail(QStringLiteral("cannot write the security policy %1").arg(policy));
    // Deleting a null pointer does nothing, so this serves a first start as well as a repeated
    // one.
    delete theApp.m_pSecurity;
    theApp.m_pSecurity = new CSecurityCheck(policy);
    theApp.m_strComputerName = who.computer;
    theApp.m_strUserName = who.user;
    theApp.m_strFullName = who.fullName;
    theApp.m_strAppTitle = QStringLiteral("Merovan");
    theApp.SetDataSetName(who.dataSet);
    theApp.m_bComplianceLogging = true;
    if (const long rc = theApp.m_complianceSession.Init(); rc != 0)
        return fail(QStringLiteral("the compliance session did not start (code %1)").arg(rc));
    if (const long rc = theApp.m_complianceSession.RegisterAppSession(who.computer, who.user, who.fullName,
                                                                      QStringLiteral("Merovan"), "NA", "NA", "NA", "NA",
                                                                      "Device Name");
        rc != 0)
        return fail(QStringLiteral("the application session was not registered (code %1)").arg(rc));
    return true;
}

void EndBenchSession()
{
    delete theApp.m_pSecurity;
    // Cleared so that a second call, or the next start, does not delete the same object twice.
    theApp.m_pSecurity = nullptr;
    testhooks::SetTestSystemProfile(QString());
    platform::SetProfileRoot(QString());
}

}  // namespace benchsupport
