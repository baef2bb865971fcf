// The Reports dialog's commands: Print Reports, Select Samples and the template pick of
// a double-click on a template cell.
#include "reports/ReportsDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "document/ReportJobs.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "platform/Sync.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/setlan/Setlan.h"
#include "suite/tesmar/core/FileDialogs.h"

namespace {

// Handles the commands that reach beyond the dialog's own tables. Print Reports runs in a fixed
// order: save the grids into the working copy, check the run with PrintRefusal, get the document's
// authorization, commit the tables, start the job and close through accept. A failure in one of
// the first three steps leaves the dialog open and the bracket's method unchanged. A double-click
// on a template cell goes through PickTemplate and writes the chosen path into the working copy;
// on other cells the grid handles it.
bool AnySampleReportEnabled(const CProcMethod& method) {
    for (int i = 0; i < method.NumReports(); ++i)
        if (method.GetReport(i)->Enabled() != 0)
            return true;
    return false;
}

// An empty list also gives false; PrintRefusal tests the count before, so that an empty table and
// a fully disabled one get different messages.
bool AnySummaryReportEnabled(const CProcMethod& method) {
    for (int i = 0; i < method.NumSummaryReports(); ++i)
        if (method.GetSummaryReport(i)->Enabled() != 0)
            return true;
    return false;
}

// The control counts rows and columns from 1; 0 stays 0.
int FromOne(long n) {
    return n > 0 ? int(n - 1) : 0;
}

} // namespace

// Returns the first reason that applies. The tables are read from the working copy, so edits not
// yet committed count; the caller must have saved the grids and made sure that m_pWorkMethod is
// not null.
QString CReportsDlg::PrintRefusal() const {
    const bool bSample = m_chkSampleReports->isChecked();
    const bool bSummary = m_chkSummaryReports->isChecked();
    if (!bSample && !bSummary)
        return QStringLiteral("No report types selected for printing.");
    const CBracket* pBracket = CurrentBracket();
    const CProcMethod& work = *m_pWorkMethod;
    // Each ticked kind must be printable by itself: with both ticked, an empty summary table
    // refuses the sample reports too. Selected samples are asked for sample reports alone.
    if (bSample) {
        if (!pBracket || pBracket->NumSelectedSamples() < 1)
            return QStringLiteral("No samples selected for sample report printing.");
        if (work.NumReports() < 1)
            return QStringLiteral("No sample reports selected for printing.");
        if (!AnySampleReportEnabled(work))
            return QStringLiteral("No sample reports are enabled for printing.");
    }
    if (bSummary) {
        if (work.NumSummaryReports() < 1)
            return QStringLiteral("No summary reports selected for printing.");
        if (!AnySummaryReportEnabled(work))
            return QStringLiteral("No summary reports are enabled for printing.");
    }
    // A second job would be dropped by the running one: say so instead of closing on it.
    if (platform::NamedMutex::Exists(LoadStringRes(IDS_SAMPLE_JOB_MUTEX)))
        return QStringLiteral("A sample or summary report job is still running. Please wait until it has finished "
                              "before printing again.");
    return QString();
}

void CReportsDlg::OnPrintReports() {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    if (!pDoc || !m_pWorkMethod)
        return;
    // The controls are saved and the run checked before anyone is asked to sign or to
    // save, and before anything is copied or started.
    if (!UpdateData(true))
        return;
    const QString strRefusal = PrintRefusal();
    if (!strRefusal.isEmpty()) {
        platform::MessageBox(strRefusal, QString(), platform::kMB_OK | platform::kMB_ICONSTOP);
        return;
    }
    // A refusal here returns to the open dialog with the edits still in the working copy.
    if (!pDoc->AuthorizePrintReports())
        return;
    CommitTables();   // the job's copy of the bracket carries the edited tables
    if (CReportJobStarter* pStarter = GetReportJobStarter())
        pStarter->StartSampleJob(*CurrentBracket(), m_chkSampleReports->isChecked(), m_chkSummaryReports->isChecked());
    // Stores the switches, logs and closes as OK does; its own commit copies the same tables once
    // more.
    accept();
}

void CReportsDlg::OnSelectSamples() {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    // The title is refreshed only when the selection reports success.
    if (pDoc && pDoc->SelectReportSamples(CurrentBracket()))
        UpdateSelectedSamplesCaption();
}

// strPath is written only after a choice was confirmed; on a cancel it stays as it was.
bool CReportsDlg::PickTemplate(QString& strPath) {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    QString strFilter, strFileName, strProgram;
    // With an external program configured the dialog offers that program's templates, otherwise
    // all files.
    if (GetDremsaProgramPathName(strProgram) && !strProgram.isEmpty()) {
        strFilter = GetDremsaTemplateFilter() + u'|';
        strFileName = GetDremsaTemplateExtension();
    } else {
        strFilter = QStringLiteral("All Files (*.*)|*.*||");
        strFileName = QStringLiteral("*.*");
    }
    KWFileDialog dlg(true, QString(), strFileName, tesmar::kOfnHideReadOnly | tesmar::kOfnOverwritePrompt, strFilter);
    dlg.m_strTitle = QStringLiteral("Open Report Template");
    dlg.m_strInitialDir = pDoc ? pDoc->GetTemplatePath() : QString();
    if (dlg.DoModal() != platform::IDOK)
        return false;
    strPath = QDir::toNativeSeparators(dlg.GetPathName());
    // The template folder, with its trailing separator, for the document and the profile.
    QString strFolder = QDir::toNativeSeparators(QFileInfo(dlg.GetPathName()).absolutePath());
    if (!strFolder.endsWith(QDir::separator()))
        strFolder += QDir::separator();
    if (pDoc)
        pDoc->m_strTemplatePath = strFolder;
    // Takes effect at the pick, so the folder is remembered even when the dialog is cancelled
    // afterwards.
    platform::WriteProfileString(QStringLiteral("Options"), QStringLiteral("TemplatePath"), strFolder);
    return true;
}

void CReportsDlg::OnGridDblClick(CReportTableGrid& grid, long row, long col) {
    // The event counts from 1 and the grid's methods from 0: a double-click at row 2, column 7
    // becomes row 1, column 6, the template column of the sample grid.
    const int row0 = FromOne(row), col0 = FromOne(col);
    if (col0 != grid.TemplateColumn()) {
        grid.OnDblClick(row0, col0);
        return;
    }
    QString strPath;
    // The conditions run from left to right: no file dialog without a working copy, no change to
    // the row without a choice, and no redraw unless the grid took the name.
    if (m_pWorkMethod && PickTemplate(strPath) && grid.SetTemplateName(row0, strPath))
        grid.RefreshCells();
}

void CReportsDlg::OnSampleGridDblClick(long row, long col) {
    OnGridDblClick(m_gridReports, row, col);
}

void CReportsDlg::OnSummaryGridDblClick(long row, long col) {
    OnGridDblClick(m_gridSummaryReports, row, col);
}
