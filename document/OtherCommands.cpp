// The document's commands on the audit and rights side and those that hand work to the
// main frame: data-set name, audit trail viewer, file summary, e-signature lists, the
// state of the report commands, the pane rebuild and the Reports dialog.
#include "document/MerovanDoc.h"

#include <atomic>

#include "compliance/AppServices.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/Trail.h"
#include "compliance/AuditTrail.h"
#include "compliance/OperationIds.h"
#include "compliance/UserRights.h"
#include "document/ReportJobs.h"
#include "platform/WaitCursor.h"
#include "platform/PromptService.h"
#include "platform/Sync.h"
#include "platform/System.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/setlan/Setlan.h"
#include "suite/tesmar/core/FileDialogs.h"

namespace {

constexpr unsigned kIdsDriverMutex = 10123;

std::atomic<CReportJobStarter*> g_starter{nullptr};

} // namespace

CReportJobStarter* SetReportJobStarter(CReportJobStarter* pStarter) {
    return g_starter.exchange(pStarter);
}

CReportJobStarter* GetReportJobStarter() {
    return g_starter.load();
}

// ---------------------------------------------------------------------------------
// Data set and audit trail

void CMerovanDoc::OnChangeDataSetName() {
    if (!AuthorizeOperation(ID_CHANGE_DATASET_NAME, true, App().GetAppKey(), App().GetSecurityClient(),
                            QStringLiteral("Authorize File Change Job"), QString()))
        return;
    App().SelectDataSet(true);
}

void CMerovanDoc::OnUpdateChangeDataSetName(platform::CmdUI& ui) {
    if (!App().IsComplianceLogging()) {
        ui.Enable(false);
        return;
    }
    // The machine-wide label, read without creating the key.
    QString strLabel = QStringLiteral("Study");
    CFRegKey key(HKEY_LOCAL_MACHINE, QStringLiteral("\\DataSetList\\DataSetVals"), 0, 0);
    if (key.IsValid())
        key.ReadStr(QStringLiteral("Display Name"), strLabel);
    ui.SetText(QStringLiteral("&Change %1 Name...").arg(strLabel));
    ui.Enable(true);
}

void CMerovanDoc::OnAuditTrail() {
    // Reading the trail is a right of its own.
    if (!AuthorizeGuardedCommand(ops::kAuditTrail))
        return;
    platform::DialogRequest req;
    req.id = QString::fromLatin1(kDlgAuditTrail);
    const AmbrelTrailPlace place = App().GetComplianceSession().GetTrailPlace();
    req.in.insert(QStringLiteral("database"), place.strDatabasePath);
    req.in.insert(QStringLiteral("server"), place.strServer);
    req.in.insert(QStringLiteral("dataSet"), App().GetDataSetName());
    req.in.insert(QStringLiteral("application"), App().GetAppTitle());
    (void)platform::Prompts().RunDialog(req);
}

void CMerovanDoc::OnUpdateAuditTrail(platform::CmdUI& ui) {
    ui.Enable(true);
}

void CMerovanDoc::OnFileSummaryInfo() {
    if (!m_pKVRFile)
        return;
    CHeader& header = m_pKVRFile->GetHeader();
    CSummaryInfoDlg dlg(header, nullptr, QString());
    if (dlg.DoModal() != platform::IDOK)
        return;
    bool bChanged = false;
    if (header.ReadDesc() != dlg.m_strDescription) {
        QString strOld = header.ReadDesc();
        LogHistoryChange(strOld, dlg.m_strDescription, QStringLiteral("File Summary Info."), QStringLiteral("Edit"),
                         true, 0, 0, QString(), QString(), QString(), QString(), QString());
        bChanged = true;
    }
    bChanged = bChanged || header.WhoCreatedId() != dlg.m_strCreator;
    header.WriteDesc(dlg.m_strDescription);
    header.WhoCreatedId(dlg.m_strCreator);
    // The header reaches the file with the next save, so the change is saved or
    // prompted for.
    if (bChanged)
        SetModifiedFlag(true);
}

void CMerovanDoc::RefreshSignatureLists() {
    m_signatures1.clear();
    m_signatures2.clear();
    m_signatures3.clear();
    m_signatures4.clear();
    CSecurityCheck* pSecurity = App().GetSecurityClient();
    if (!pSecurity)
        return;
    // Crosswise: the document's lists 1-4 from the client's 2, 1, 4, 3.
    m_signatures1 = pSecurity->GetSignatureList(2);
    m_signatures2 = pSecurity->GetSignatureList(1);
    m_signatures3 = pSecurity->GetSignatureList(4);
    m_signatures4 = pSecurity->GetSignatureList(3);
}

// ---------------------------------------------------------------------------------
// Report commands

void CMerovanDoc::OnUpdateReportCommands(platform::CmdUI& ui, bool bMenuOrToolbar) {
    const unsigned nId = ui.Id();
    const bool bPrintCommand =
        nId == ID_PRINT_ALL_REPORTS || nId == ID_PRINT_SAMPLE_REPORTS || nId == ID_PRINT_SUMMARY_REPORTS;
    CSecurityCheck* pSecurity = App().GetSecurityClient();
    if (bPrintCommand && bMenuOrToolbar && IsCommandForbidden(ops::kPrintReports, pSecurity)) {
        if (IsControlGreyed(ops::kPrintReports, pSecurity))
            ui.Enable(false);
        else if (IsControlHidden(ops::kPrintReports, pSecurity))
            ui.SetVisible(false);
        // Neither greyed nor hidden: the command keeps the state it is shown in (the
        // print path refuses it with its message).
        return;
    }
    ui.Enable(!platform::NamedMutex::Exists(LoadStringRes(kIdsDriverMutex)));
}

void CMerovanDoc::PostBuildViews() {
    platform::CWaitCursor wait;
    SetStatusMode(2);
    PostToMainWindow(ID_BUILD_VIEWS);
}

void CMerovanDoc::OnReportsDialog() {
    {
        platform::CWaitCursor wait;
        SetStatusMode(2);
    }
    platform::CWaitCursor wait;
    PostToMainWindow(ID_SHOW_REPORTS_DIALOG);
}
