// File-tracking records: one per file the program writes (the document, result files,
// exported methods, saved reports).
#include "app/core/MerovanApp.h"

#include <QDir>

#include <algorithm>

#include "compliance/AuditTrail.h"
#include "compliance/TrailGate.h"
#include "platform/PromptService.h"

namespace {

// Splits a path into its folder (with the closing separator) and its file name; either
// separator counts.
void SplitPath(const QString& strPath, QString& strFolder, QString& strName) {
    const qsizetype cut = std::max(strPath.lastIndexOf(u'/'), strPath.lastIndexOf(u'\\'));
    strFolder = strPath.left(cut + 1);
    strName = strPath.mid(cut + 1);
}

// The record of a file a report job wrote could not be kept: nothing ends because of it,
// so the message says what was lost rather than that the program will end.
QString FileTrackingLostText(const QString& strPath) {
    return QStringLiteral("The application has failed to create an instance of the compliance database service.\n"
                          " The record that %1 was written could not be kept in the audit trail.\n"
                          " Contact your System Administrator for assistance.")
        .arg(QDir::toNativeSeparators(strPath));
}

} // namespace

DBFileTrackingRecord CMerovanApp::MakeFileTrackingRecord(const QString& strPath, int nAction) const {
    DBFileTrackingRecord r;
    r.m_dtTimeStamp = CurrentOleTimeStamp();
    r.m_strComputerName = GetComputerName();
    r.m_strUserName = GetUserName();
    r.m_strFullName = GetFullName();
    r.m_strApplication = GetAppTitle();
    r.m_strDataSetName = GetDataSetName();
    r.m_nTrackingAction = nAction;
    SplitPath(strPath, r.m_strFolder, r.m_strFileName);
    return r;
}

void CMerovanApp::LogFileTracking(const QString& strPath, int nAction) {
    if (!m_bComplianceLogging)
        return;
    DBFileTrackingRecord r = MakeFileTrackingRecord(strPath, nAction);
    if (m_complianceSession.LogFileTrackingRecord(r) != 0)
        m_complianceSession.DisplayMsgBoxForLastError();
    // Everything that waits is committed with it, the work's history and events too.
    if (m_complianceSession.CommitAllRecords(r.m_strFileName, r.m_strFolder) != 0 && m_bComplianceLogging)
        m_complianceSession.DisplayMsgBoxForLastError();
}

void CMerovanApp::LogFileTrackingCommitted(const QString& strPath, int nAction) {
    if (!m_bComplianceLogging)
        return;
    DBFileTrackingRecord r = MakeFileTrackingRecord(strPath, nAction);
    CAmbrel session;
    if (session.Init() != 0) {
        platform::MessageBox(FileTrackingLostText(strPath), QString(), platform::kMB_OK);
        return;
    }
    (void)session.RegisterAppSession(GetComputerName(), GetUserName(), GetFullName(), GetAppTitle(), QString(), QString(),
                               QString(), QString(), QStringLiteral("Device Name"));
    if (session.LogFileTrackingRecord(r) != 0)
        session.DisplayMsgBoxForLastError();
    if (session.CommitAllRecords(r.m_strFileName, r.m_strFolder) != 0 && m_bComplianceLogging)
        session.DisplayMsgBoxForLastError();
}

int CMerovanApp::BeginDocumentSave(const QString& strPath, const QByteArray& sha256, int nAction, QString* pError) {
    if (!m_bComplianceLogging)
        return kSavePlain;
    const DBFileTrackingRecord file = MakeFileTrackingRecord(strPath, nAction);
    const DBEventRecord event =
        MakeEventRecord(QStringLiteral("Save Tallo file"), QuoteString(strPath), QString(), QString());
    const long rc = m_complianceSession.BeginSave(strPath, sha256, event, &file);
    if (rc == AMBREL_S_OK)
        return kSaveJournaled;
    if (rc == AMBREL_E_NOT_IN_USE)
        return kSavePlain;
    if (pError)
        *pError = QStringLiteral("Error saving file <%1>: its audit records cannot be kept, so it was not saved.\n%2")
                      .arg(QDir::toNativeSeparators(strPath), m_complianceSession.GetLastErrorText());
    return kSaveRefused;
}

void CMerovanApp::EndDocumentSave(const QString& strPath, bool bWritten) {
    if (m_complianceSession.EndSave(bWritten) != 0 && bWritten)
        m_complianceSession.DisplayMsgBoxForLastError();
    if (!bWritten)
        return;
    DBFileTrackingRecord r = MakeFileTrackingRecord(strPath, 0);
    // The trail took records a moment ago (the save's check); should it not take these,
    // the program keeps them, and the user is told that nothing more can be saved.
    if (m_complianceSession.CommitAllRecords(r.m_strFileName, r.m_strFolder) != 0)
        platform::MessageBox(TrailSavedButKeptText(m_complianceSession.GetTrailStatus(), QDir::toNativeSeparators(strPath)),
                             QStringLiteral("Audit trail"), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
}
