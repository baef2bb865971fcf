// The sample and summary report job: every enabled report row of the bracket's method
// runs its template (through the template driver or the external report program) with a
// data sample list file, sample by sample, then the summary reports.
#include "reports/ReportThreads.h"
#include "suite/tivrak/ReportData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <thread>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "platform/Sync.h"
#include "platform/System.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/setlan/Setlan.h"
#include "suite/tivrak/DataSampleList.h"
#include "suite/tivrak/ReportTemplate.h"
#include "suite/tivrak/WordDriver.h"

namespace reportjobs {
// StartThread calls JobStarted once per job, and ThreadProc calls JobEnded on both of its ways
// out; keep the two paired.
void JobStarted();
void JobEnded();
}

namespace {

// The string resource whose text names the mutex that ThreadProc claims; jobs that load the same
// text exclude each other.
constexpr unsigned kIdsDriverMutex = 10123;

// A stored folder as this system writes it: "/" separators, no closing one.
QString FolderOf(QString strFolder) {
    strFolder.replace(u'\\', u'/');
    // The length test keeps a lone "/" as it is, so the root folder does not turn into an empty
    // string. "D:\Data\Run1\" becomes "D:/Data/Run1".
    while (strFolder.size() > 1 && strFolder.endsWith(u'/'))
        strFolder.chop(1);
    return strFolder;
}

// The template's base name (no folder, no extension).
QString TemplateBaseName(QString strTemplate) {
    strTemplate.replace(u'\\', u'/');
    // Just the last extension goes: "Forms\Std.v2.dot" gives "Std.v2". The backslashes are turned
    // first because QFileInfo takes them as separators on Windows alone.
    return QFileInfo(strTemplate).completeBaseName();
}

// Whether report j applies to a row of this sample type.
bool AppliesToSampleType(const CReport& report, int nType) {
    // Types 3 to 7 are the kinds of standard and share one flag; a blank (1) goes by Other(). A
    // type outside 0 to 7 gets no report.
    switch (nType) {
    case 0: return report.Unknowns() != 0;
    case 1: return report.Other() != 0;
    case 2: return report.QCs() != 0;
    case 3: case 4: case 5: case 6: case 7: return report.Standards() != 0;
    default: return false;
    }
}

} // namespace

// Turns a report's template name into a path without promising that the file exists; callers test
// that themselves. An empty name comes back empty.
QString CMerovanReportThread::ResolveTemplate(const QString& strTemplate, const QString& strRawFolder) const {
    QString path = strTemplate;
    path.replace(u'\\', u'/');
    if (path.isEmpty() || QFileInfo(path).isAbsolute())
        return path;
    // A template named without a folder lies beside the method, else beside the data.
    const QString method = m_pProcMethod ? QString(m_pProcMethod->FileName()).replace(u'\\', u'/') : QString();
    // A method path that is not absolute is passed over, since its folder would be taken relative
    // to the process's current directory. With method "/m/a.pmd" and template "Std.dot",
    // "/m/Std.dot" is used if it exists, else the file in the raw folder.
    if (!method.isEmpty() && QFileInfo(method).isAbsolute()) {
        const QString beside = QFileInfo(method).path() + u'/' + path;
        if (QFileInfo::exists(beside))
            return beside;
    }
    return strRawFolder + u'/' + path;
}

// Runs on the caller's side, before the thread exists. The job keeps its own CBracket object and
// takes the user, signature and printer values into m_context here, so the report steps read those
// from the context. The status is registered here too, because ThreadProc uses it from its first
// line.
CMerovanReportThread::CMerovanReportThread(const CBracket& bracket)
    : m_pBracket(std::make_unique<CBracket>(bracket)), m_wordDriver(std::make_unique<CGRD_WordDriver>()) {
    m_pTalloFile = m_pBracket->GetTalloFile();
    m_pTalloFile->ClearSaveFlag();
    m_pProcMethod = m_pBracket->ProcMethod();
    m_pDoc = AppServices().GetDocument();
    m_context = CReportJobContext::FromDocument(m_pDoc);
    m_pStatus = RegisterReportJob(QStringLiteral("Sample and summary reports"));
}

CMerovanReportThread::~CMerovanReportThread() = default;

// Call this before StartThread: the job thread uses the driver in GenerateWordReport, and the swap
// takes no lock. The driver held so far is destroyed.
void CMerovanReportThread::SetWordDriver(std::unique_ptr<CGRD_WordDriver> pDriver) {
    m_wordDriver = std::move(pDriver);
}

// QTemporaryDir replaces the X's with random characters and deletes the folder when it is
// destroyed, so resetting m_pTempDir is what removes it. An unusable folder is dropped at once,
// which leaves TempFolder() empty.
bool CMerovanReportThread::MakeTempFolder() {
    m_pTempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/merovan-reports-XXXXXX"));
    if (!m_pTempDir->isValid())
        m_pTempDir.reset();
    return m_pTempDir != nullptr;
}

QString CMerovanReportThread::TempFolder() const {
    return m_pTempDir ? m_pTempDir->path() : QString();
}

// Two sources can stop the job: the optional abort event and a request on the job's status. The
// loops poll this between reports, so a report under way is finished first.
bool CMerovanReportThread::IsAborted() const {
    return (m_hAbortEvent && m_hAbortEvent->IsSet()) || m_pStatus->IsAbortRequested();
}

// Hands the job over to its thread. The job must have been made with new, and the caller must not
// touch it after this call, because ThreadProc deletes it, possibly before StartThread returns.
// JobStarted comes first so that a fast job cannot end before it was started.
bool CMerovanReportThread::StartThread() {
    reportjobs::JobStarted();
    std::thread(ThreadProc, this).detach();
    return true;
}

void CMerovanReportThread::ThreadProc(CMerovanReportThread* pJob) {
    // Kept in a variable of its own because the state and the failures are still used after pJob
    // is deleted.
    const CReportJobStatusPtr pStatus = pJob->m_pStatus;
    // One job of this kind at a time: a later one says so and ends.
    platform::NamedMutex mutex = platform::NamedMutex::TryClaim(LoadStringRes(kIdsDriverMutex));
    if (!mutex.IsValid()) {
        // The job is deleted before the message is shown, so it does not stay alive while the
        // message waits. JobEnded follows the message.
        pStatus->SetState(CReportJobStatus::kDropped);
        delete pJob;
        platform::MessageBox(QStringLiteral("Sample and summary reports are being printed already.\n"
                                            "This print job was not started; start it again when they are done."),
                             QString(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        reportjobs::JobEnded();
        return;
    }
    pStatus->SetState(CReportJobStatus::kRunning);
    int nResult = 0;
    // An exception that left a thread function would end the whole program, so it is turned into a
    // failed job here.
    try {
        nResult = pJob->Run();
    } catch (...) {
        nResult = 0;
    }
    // Read before the delete, since IsAborted looks at members of the job.
    const bool bAborted = pJob->IsAborted();
    delete pJob;   // its temporary folder goes with it
    // A report that was not made (its reason shown and kept) fails the job.
    if (!pStatus->Read().failures.isEmpty())
        nResult = 0;
    // An abort wins over both other results: a job stopped halfway ends as kAborted even if some
    // reports failed before.
    pStatus->SetState(bAborted ? CReportJobStatus::kAborted
                               : nResult ? CReportJobStatus::kDone : CReportJobStatus::kFailed);
    // The mutex is given up after the final state is set, so the next job cannot claim it while
    // this one still reads as running. Release is repeated until it answers false, then the handle
    // is closed.
    while (mutex.Release()) {
    }
    mutex.Close();
    reportjobs::JobEnded();
}

int CMerovanReportThread::Run() {
    // The 1 does not show as success, because ThreadProc asks IsAborted itself and sets kAborted.
    if (IsAborted())
        return 1;
    int nResult = 1;
    const QString strDetail = QuoteString(m_context.strComponentName);
    if (m_bSampleReports) {
        // Zero means that no report was made or that the list file failed; the summary reports
        // still run after it. With 3 of 4 reports made the result is 3 and the event is logged,
        // yet ThreadProc ends the job as failed if the fourth left a failure in the status.
        if (PrintSampleReports() == 0)
            nResult = 0;
        else
            LogEventCommitted(QStringLiteral("Print Sample Reports"), strDetail, QString(), QString());
    }
    if (m_bSummaryReports) {
        if (PrintSummaryReports() == 0)
            return 0;
        LogEventCommitted(QStringLiteral("Print Summary Reports"), strDetail, QString(), QString());
    }
    return nResult;
}

QString CMerovanReportThread::GetSaveAsExtension(int nCode) {
    // Code 0 is not listed: the callers use ".pdf" themselves for a signed report that has no save
    // code. An unknown code gives a name without an extension.
    switch (nCode) {
    case 1: return QStringLiteral(".txt");
    case 2: return QStringLiteral(".doc");
    case 3: return QStringLiteral(".htm");
    case 4: return QStringLiteral(".pdf");
    case 5: return QStringLiteral(".rtf");
    // An Office Open XML workbook, as the spreadsheet programs expect it to be named.
    case 6: return QStringLiteral(".xlsx");
    default: return QString();
    }
}

void CMerovanReportThread::AddQuotes(QString& strText) {
    if (!strText.startsWith(u'"'))
        strText.prepend(u'"');
    // The length test is for a text of one quote, which both starts and ends with it. Empty text
    // and a lone quote both become a pair of quotes; text already quoted stays as it is.
    if (strText.size() < 2 || !strText.endsWith(u'"'))
        strText.append(u'"');
}

bool CMerovanReportThread::IsDremsaTemplate(const QString& strTemplate) {
    // A text without a dot counts as a whole, so the setting may be written with or without its
    // dot: ".abc" and "abc" both match "Std.abc". The comparison is case sensitive, and an empty
    // setting matches no template.
    const auto afterDot = [](const QString& s) {
        const int n = int(s.lastIndexOf(u'.'));
        return n < 0 ? s : s.mid(n + 1);
    };
    const QString setting = GetDremsaTemplateExtension();
    return !setting.isEmpty() && afterDot(setting) == afterDot(strTemplate);
}

// Makes one report for both kinds: fills the list, writes it to the temporary folder, lets the
// program or the template driver work from it, then checks the saved file. MakeTempFolder must
// have succeeded before. pListFailed is set when the list file cannot be written and is otherwise
// left alone, so the caller must start it at false.
bool CMerovanReportThread::ProduceReport(const QString& strName, int nSaveAs, const QString& strTarget,
                                         bool bSummary, const QString& strRawFolder, const QString& strDataFile,
                                         const QString& strSampleFile, bool* pListFailed) {
    CDataSampleList list;
    list.bSummary = bSummary;
    list.strRawFilePath = strRawFolder;
    list.strResultFilePath = TempFolder();
    list.strSaveAs = strTarget;
    // This follows the save code and not the target: a signed report with code 0 has a ".pdf"
    // target but leaves bPrintFalse false.
    list.bPrintFalse = nSaveAs != 0;
    list.strDataFile = strDataFile;
    if (m_context.IsSigned())
        list.signatures = SignatureLines(m_context.signatures1, m_context.signatures2, m_context.signatures3,
                                         m_context.signatures4);
    list.strCreatedBy = CreatedByLine(m_context.strUserName, m_context.strFullName, QDateTime::currentDateTime());
    // Each report uses this same file name, which works because the reports of a job run one after
    // the other.
    const QString strListFile = TempFolder() + QStringLiteral("/DSList.txt");
    QString error;
    // Encoding is tried before writing to tell two failures apart: a text that cannot be encoded
    // concerns one report, while a failed write would hit the following ones as well.
    if (list.Encode(&error).isEmpty()) {
        // A text that would break the list refuses this report only.
        ReportJobFailure(*m_pStatus, QStringLiteral("The report %1 was not made.\n%2").arg(strName, error), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return false;
    }
    if (!list.Write(strListFile, &error)) {
        *pListFailed = true;   // a list file that cannot be written ends the kind
        m_pStatus->AddFailure(QStringLiteral("The data sample list file cannot be written: %1").arg(error));
        return false;
    }
    bool bProduced = false;
    const QString strTemplate = ResolveTemplate(strName, strRawFolder);
    if (strTemplate.isEmpty() || !QFileInfo::exists(strTemplate)) {
        ReportJobFailure(*m_pStatus, QStringLiteral("Report template %1 not found.\nThe %2 was not made.")
                                 .arg(strTemplate.isEmpty() ? QStringLiteral("(none)") : strTemplate,
                                      bSummary ? QStringLiteral("summary report") : QStringLiteral("sample report")),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
    } else if (IsDremsaTemplate(strTemplate)) {
        bProduced = RunDremsaProgram(strTemplate, strListFile);
    } else {
        bProduced = GenerateWordReport(strTemplate, strListFile,
                                       bSummary ? QStringLiteral("summary report") : QStringLiteral("sample report"),
                                       strSampleFile);
    }
    // When a target was asked for, success reported by the driver or program is not enough: the
    // file must exist before the output, the file tracking and the event are recorded. A report
    // without a target skips this check.
    if (bProduced && !strTarget.isEmpty()) {
        if (QFileInfo::exists(strTarget)) {
            m_pStatus->AddOutput(QStringLiteral("Saved ") + QDir::toNativeSeparators(strTarget));
            AppServices().LogFileTrackingCommitted(strTarget, 0);
            LogEventCommitted(QStringLiteral("Saved Report file"), QuoteString(strTarget), QString(), QString());
        } else {
            ReportJobFailure(*m_pStatus, QStringLiteral("The report was not saved: %1 was not written.").arg(strTarget),
                                 platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
            bProduced = false;
        }
    }
    QFile::remove(strListFile);
    return bProduced;
}

// Makes the reports sample by sample and returns how many were made. Zero also stands for a
// missing precondition, with the reason put into the status, and for a failed list file.
int CMerovanReportThread::PrintSampleReports() {
    // Why nothing is made goes into the job's end (no message, as before).
    if (!m_pProcMethod || m_pProcMethod->NumReports() <= 0) {
        m_pStatus->AddFailure(QStringLiteral("The method has no sample reports."));
        return 0;
    }
    if (m_pBracket->NumSelectedSamples() <= 0) {
        m_pStatus->AddFailure(QStringLiteral("No samples are chosen for sample reports."));
        return 0;
    }
    if (!MakeTempFolder()) {
        m_pStatus->AddFailure(QStringLiteral("No temporary folder can be made for the reports."));
        return 0;
    }
    const QString strFolder = TempFolder();
    // Must come before the read-ahead and the report loop, since both go by the result files in
    // this folder.
    if (m_pDoc)
        m_pDoc->SaveResultFilesForSelectedSamples(m_pBracket.get(), strFolder);
    int nCount = 0;
    int nDone = 0;
    // The total counts each pair of sample and report, skipped ones too: 20 samples with 3 reports
    // make 60 steps.
    m_pStatus->SetTotal(m_pBracket->NumSelectedSamples() * m_pProcMethod->NumReports());
    // The result files the reports made here read are read on every core, a few samples
    // ahead of the one being reported (on a thousand samples reading them one after the
    // other was nearly half of the job).
    QStringList dataFiles;
    for (int i = 0; i < m_pBracket->NumSelectedSamples(); ++i) {
        const int nRow = m_pBracket->SelectedSample(i);
        const CSeqRow* pRow = m_pTalloFile->SeqRow(nRow);
        if (!pRow || !CMerovanDoc::IsPlainFileName(pRow->RawFile()))
            continue;
        // Looks for the first report that will read the sample's result file here, by the same
        // tests the report loop makes. The break then keeps a sample with several such reports
        // from being listed twice. A template run by the report program does not count, nor does
        // one that is missing.
        for (int j = 0; j < m_pProcMethod->NumReports(); ++j) {
            const CReport report = *m_pProcMethod->GetReport(j);
            const QString strTemplate = ResolveTemplate(report.Name(), FolderOf(pRow->Path()));
            if (report.Enabled() && AppliesToSampleType(report, pRow->SampleType()) && !strTemplate.isEmpty()
                && QFileInfo::exists(strTemplate) && !IsDremsaTemplate(strTemplate)) {
                dataFiles << strFolder + u'/' + CMerovanDoc::TempResultFileName(m_pBracket.get(), nRow)
                                 + QStringLiteral(".RST");
                break;
            }
        }
    }
    auto readAhead = std::make_unique<CReportSampleReadAhead>(dataFiles);
    bool bListFailed = false;
    for (int i = 0; i < m_pBracket->NumSelectedSamples() && !bListFailed; ++i) {
        // nDone is raised in the loop header so that the continue statements below count as steps
        // too. With 3 reports, sample 2 and report 1, both counted from 0, give step 7.
        for (int j = 0; j < m_pProcMethod->NumReports() && !bListFailed; ++j, ++nDone) {
            if (IsAborted())
                break;
            const CReport report = *m_pProcMethod->GetReport(j);
            if (!report.Enabled())
                continue;
            const int nRow = m_pBracket->SelectedSample(i);
            const CSeqRow* pRow = m_pTalloFile->SeqRow(nRow);
            if (!pRow || !AppliesToSampleType(report, pRow->SampleType()))
                continue;
            const QString strRowFolder = FolderOf(pRow->Path());
            const QString strRowFile = pRow->RawFile();
            m_pStatus->Progress(nDone, strRowFile + QStringLiteral(": ") + TemplateBaseName(report.Name()));
            // The raw name becomes part of the target path, so a refused name stops here. The
            // failure is raised again for each report that applies to the sample.
            if (!CMerovanDoc::IsPlainFileName(strRowFile)) {
                ReportJobFailure(*m_pStatus, QStringLiteral("The raw file name \"%1\" cannot name a report; the sample is not reported.")
                                         .arg(strRowFile),
                                     platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
                continue;
            }
            QString strTarget;
            // A signed report gets a file even when the method asks for none. Without a target
            // strTarget stays empty, and ProduceReport then looks for no saved file.
            if (m_context.IsSigned() || report.SaveAs() != 0) {
                // Folder "/data", raw file "run01", template "Std.dot" and code 4 give
                // "/data/run01Std.pdf"; a signed report with code 0 gets the same name.
                // MakeUniqueFileName may change it in place.
                strTarget = strRowFolder + u'/' + strRowFile + TemplateBaseName(report.Name())
                          + (report.SaveAs() != 0 ? GetSaveAsExtension(report.SaveAs()) : QStringLiteral(".pdf"));
                MakeUniqueFileName(strTarget);
            }
            const QString strDataFile =
                strFolder + u'/' + CMerovanDoc::TempResultFileName(m_pBracket.get(), nRow) + QStringLiteral(".RST");
            if (ProduceReport(report.Name(), report.SaveAs(), strTarget, false, strRowFolder, strDataFile, strRowFile,
                              &bListFailed))
                ++nCount;
        }
        // The break above leaves just the reports of one sample; this one leaves the samples.
        if (IsAborted())
            break;
    }
    m_pStatus->Progress(nDone, QString());
    readAhead.reset();   // no read is left under way on the files deleted now
    CMerovanDoc::DeleteResultFilesForSelectedSamples(m_pBracket.get(), strFolder);
    m_pTempDir.reset();
    // A failed list file gives 0 even if earlier reports were made, so Run does not log the kind
    // as printed.
    return bListFailed ? 0 : nCount;
}

// Makes each enabled summary report once for the whole bracket. The data file here is a sequence
// written to the temporary folder, not one sample's result file.
int CMerovanReportThread::PrintSummaryReports() {
    if (!m_pProcMethod || m_pProcMethod->NumSummaryReports() <= 0) {
        m_pStatus->AddFailure(QStringLiteral("The method has no summary reports."));
        return 0;
    }
    if (!MakeTempFolder()) {
        m_pStatus->AddFailure(QStringLiteral("No temporary folder can be made for the reports."));
        return 0;
    }
    const QString strFolder = TempFolder();
    if (m_pDoc)
        m_pDoc->SaveResultFilesForAllSamples(m_pBracket.get(), strFolder);
    // Without a document there is no sequence either, and the job stops below with that reason.
    // The result files already saved then go with the temporary folder.
    const QString strSequence = m_pDoc ? m_pDoc->WriteTempSequence(m_pBracket.get(), strFolder, m_context.strBracket) : QString();
    if (strSequence.isEmpty()) {
        m_pStatus->AddFailure(QStringLiteral("The sequence of the summary reports cannot be written."));
        m_pTempDir.reset();
        return 0;
    }
    // The first row's folder stands for the whole bracket: the saved summaries go there, and
    // templates not found beside the method are looked for there.
    const CSeqRow* pFirst = m_pTalloFile->SeqRow(0);
    const QString strRawFolder = pFirst ? FolderOf(pFirst->Path()) : QString();
    int nCount = 0;
    bool bListFailed = false;
    m_pStatus->SetTotal(m_pProcMethod->NumSummaryReports());
    for (int j = 0; j < m_pProcMethod->NumSummaryReports() && !bListFailed; ++j) {
        if (IsAborted())
            break;
        const CSummaryReport report = *m_pProcMethod->GetSummaryReport(j);
        m_pStatus->Progress(j, TemplateBaseName(report.Name()));
        if (!report.Enabled())
            continue;
        QString strTarget;
        if (m_context.IsSigned() || report.SaveAs() != 0) {
            // Folder "/data", template "Totals.dot" and code 6 give "/data/SummaryTotals.xlsx".
            strTarget = strRawFolder + QStringLiteral("/Summary") + TemplateBaseName(report.Name())
                      + (report.SaveAs() != 0 ? GetSaveAsExtension(report.SaveAs()) : QStringLiteral(".pdf"));
            MakeUniqueFileName(strTarget);
        }
        // The empty sample name makes GenerateWordReport leave the sample line out of its message.
        if (ProduceReport(report.Name(), report.SaveAs(), strTarget, true, strRawFolder, strSequence, QString(),
                          &bListFailed))
            ++nCount;
    }
    m_pStatus->Progress(m_pProcMethod->NumSummaryReports(), QString());
    QFile::remove(strSequence);
    CMerovanDoc::DeleteResultFilesForAllSamples(m_pBracket.get(), strFolder);
    m_pTempDir.reset();
    return bListFailed ? 0 : nCount;
}

// Runs one template from start to cleanup and answers whether a document was made. strSampleFile
// serves the failure text alone.
bool CMerovanReportThread::GenerateWordReport(const QString& strTemplate, const QString& strListFile,
                                              const QString& strKind, const QString& strSampleFile) {
    CGRD_WordDriver& driver = *m_wordDriver;
    driver.SetPrinterSettings(m_context.printerSettings);
    // The callback holds this job's pointer. The job owns the driver, so the driver must not be
    // handed to anything that outlives the job.
    driver.SetPlotSource([this](const CTemplatePlot& plot) { return DrawTemplatePlot(plot); });
    if (!driver.Initialize()) {
        const QString text =
            strSampleFile.isEmpty()
                ? QStringLiteral("Failed to initialize Word. Cannot generate the %1.\n\nReport Template\t%2").arg(strKind, strTemplate)
                : QStringLiteral("Failed to initialize Word. Cannot generate the %1.\n\nReport Template\t%2\nSample File\t%3")
                      .arg(strKind, strTemplate, strSampleFile);
        ReportJobFailure(*m_pStatus, text);
        return false;
    }
    // The order matters: the template is opened with its startup macro, two macros run before the
    // data document is made, and the closing macros come after it.
    driver.OpenTemplate(strTemplate, QStringLiteral("OnStartUp"));
    driver.RunMacro(QStringLiteral("AutomaticallyCloseDataDoc"));
    driver.RunMacro(QStringLiteral("PrintWhenResolvingData"));
    const int nMade = driver.CreateDataDoc(strListFile);
    driver.RunMacro(QStringLiteral("CloseDSLDoc"));
    driver.RunMacro(QStringLiteral("CloseTemplate"));
    driver.Cleanup();
    // Printed() and LastError() are read after Cleanup, so a driver put in through SetWordDriver
    // must keep both until then.
    if (driver.Printed())
        m_pStatus->AddOutput(PrintedOnText(m_context.printerSettings));
    // If nothing was made and the driver gives no error text, the report counts as not made but no
    // failure is recorded.
    if (!nMade && !driver.LastError().isEmpty())
        ReportJobFailure(*m_pStatus, QStringLiteral("The %1 was not made.\n\n%2").arg(strKind, driver.LastError()), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
    return nMade != 0;
}

QImage CMerovanReportThread::DrawTemplatePlot(const CTemplatePlot& plot) const {
    CSnapshotRenderer* pRenderer = SnapshotRenderer();
    if (!pRenderer || !m_pTalloFile)
        return QImage();
    // The sample's row of the job's bracket: the result file holds a copy of it.
    int nRow = -1;
    // Rows are matched by row number and raw file name together, and the first match ends the
    // search.
    if (plot.pRow)
        for (int i = 0; i < m_pTalloFile->NumSeqRows() && nRow < 0; ++i)
            if (const CSeqRow* pRow = m_pTalloFile->SeqRow(i);
                pRow && pRow->RowNumber() == plot.pRow->RowNumber() && pRow->RawFile() == plot.pRow->RawFile())
                nRow = i;
    const bool bChromatogram = plot.kind == CTemplatePlot::kChromatogram;
    // A chromatogram needs its sample's row. A calibration plot is still drawn without one, with
    // -1 passed as the row.
    if (bChromatogram && nRow < 0)
        return QImage();
    // Section 4 draws the peak alone, 3 the calibration alone.
    const QList<QPair<QString, QImage>> images =
        pRenderer->Render(bChromatogram ? 4 : 3, *m_pTalloFile, plot.strComponent, nRow);
    return images.isEmpty() ? QImage() : images.first().second;
}

// Runs the external program on the template and the list file. ProduceReport deletes the list file
// after this returns, so the program must have read it by the time it ends.
bool CMerovanReportThread::RunDremsaProgram(const QString& strTemplate, const QString& strListFile) {
    QString strProgram;
    GetDremsaProgramPathName(strProgram);
    if (strProgram.isEmpty()) {
        ReportJobFailure(*m_pStatus, QStringLiteral("No report program is set up; the report %1 was not made.").arg(strTemplate),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return false;
    }
    // Two arguments exactly as they are: no shell, so no quotes either.
    const platform::ProcessResult result = platform::RunProcess(strProgram, {strTemplate, strListFile});
    if (!result.started) {
        ReportJobFailure(*m_pStatus, QStringLiteral("The report program %1 could not be started: %2").arg(strProgram, result.error),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return false;
    }
    // A crash counts as a failure whatever the exit code says; otherwise 0 is the one code taken
    // as success.
    if (result.crashed || result.exitCode != 0) {
        ReportJobFailure(*m_pStatus, QStringLiteral("The report program %1 ended with code %2 on the report %3.")
                                 .arg(strProgram)
                                 .arg(result.exitCode)
                                 .arg(strTemplate),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
