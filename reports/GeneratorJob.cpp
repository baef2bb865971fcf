// The report generator job: report sections and the two spreadsheet summaries of the
// job's copy of a quantitation file, in a fixed order, one job of this kind at a time
// (a later one asks to queue behind it).
#include "reports/ReportThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <thread>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "platform/Sync.h"
#include "reports/core/ReportServices.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/morlen/ReportGenerator.h"
#include "suite/morlen/Summaries.h"
#include "suite/sprent/Excel.h"
#include "suite/tivrak/DataSampleList.h"

namespace reportjobs {
void JobStarted();
void JobEnded();
}

namespace {

constexpr unsigned kIdsGeneratorMutex = 10117;
constexpr unsigned kIdsQueueQuestion = 10118;

// A word-processor section: its write call, its messages by error code 1-4 and for
// every other code, and the suffix of its report file.
struct CSection {
    int (CJQReportGenerator::*write)(int*);
    int (CJQReportGenerator::*writeComponent)(const QString&, int*);
    unsigned messages[5];
    unsigned suffix;
};

const CSection kSections[7] = {
    {&CJQReportGenerator::WriteSignaturePageReport, nullptr, {10632, 10632, 10632, 10632, 10632}, 10700},
    {&CJQReportGenerator::WriteComponentReport, nullptr, {10597, 10598, 10599, 10732, 10623}, 10697},
    {nullptr, &CJQReportGenerator::WritePeak_n_CalibrationReport, {10597, 10598, 10601, 10732, 10622}, 10701},
    {nullptr, &CJQReportGenerator::WriteCalibrationReport, {10625, 10601, 10625, 10732, 10625}, 10701},
    {nullptr, &CJQReportGenerator::WritePeakReport, {10627, 10598, 10627, 10732, 10627}, 10701},
    {&CJQReportGenerator::WriteQCReport, nullptr, {10600, 10601, 10602, 10732, 10628}, 10698},
    {&CJQReportGenerator::WriteAuditReport, nullptr, {10621, 10621, 10621, 10621, 10621}, 10699},
};

std::atomic<CSnapshotRenderer*> g_snapshotRenderer{nullptr};

} // namespace

CSnapshotRenderer* SnapshotRenderer() {
    return g_snapshotRenderer.load();
}

CSnapshotRenderer* SetSnapshotRenderer(CSnapshotRenderer* pRenderer) {
    return g_snapshotRenderer.exchange(pRenderer);
}

COstrelReportThread::COstrelReportThread(const CTalloFile& file, int nSignatureLineFlag) {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    if (pDoc) {
        pDoc->RefreshSignatureLists();
        // Signed reports need the work saved first.
        if (!pDoc->m_signatures1.isEmpty() && pDoc->IsModified()) {
            if (!pDoc->SaveDocumentAs()) {
                platform::MessageBox(QStringLiteral("To create signed reports, save Merovan (.KVR) file."));
                return;
            }
            pDoc->SetModifiedFlag(false);
        }
    }
    // The job's own copy, which never writes itself to disk.
    m_pTalloFile = std::make_unique<CTalloFile>(file);
    m_pTalloFile->ClearSaveFlag();
    CKVRFile* pKVR = pDoc ? pDoc->GetKVRFile() : nullptr;
    m_pTalloFile->FileName(pKVR && !pKVR->IsError() && !pKVR->FileName().isEmpty() ? pKVR->FileName()
                                                                                   : QStringLiteral("ExcelExp"));
    m_context = CReportJobContext::FromDocument(pDoc);
    // The snapshots show the component current now, of the job's copy.
    m_nSignatureLineFlag = nSignatureLineFlag;
    m_pStatus = RegisterReportJob(QStringLiteral("Report sections and summaries"));
    m_bConstructed = true;
}

COstrelReportThread::~COstrelReportThread() = default;

bool COstrelReportThread::IsAborted() const {
    return (m_hAbortEvent && m_hAbortEvent->IsSet()) || (m_pStatus && m_pStatus->IsAbortRequested());
}

bool COstrelReportThread::StartThread() {
    if (!m_pTalloFile)
        return false;
    reportjobs::JobStarted();
    std::thread(ThreadProc, this).detach();
    return true;
}

void COstrelReportThread::ThreadProc(COstrelReportThread* pJob) {
    const CReportJobStatusPtr pStatus = pJob->m_pStatus;
    const QString name = LoadStringRes(kIdsGeneratorMutex);
    // The first job of its kind holds the mutex at once; a later one asks to queue.
    platform::NamedMutex mutex = platform::NamedMutex::TryClaim(name);
    if (!mutex.IsValid()) {
        if (platform::MessageBox(LoadStringRes(kIdsQueueQuestion), QString(), platform::kMB_YESNO)
            != platform::IDYES) {
            pStatus->SetState(CReportJobStatus::kDropped);
            delete pJob;
            reportjobs::JobEnded();
            return;
        }
        bool bExisted = false;
        mutex = platform::NamedMutex::Create(name, false, &bExisted);
    }
    bool bResult = false;
    try {
        // The printer is chosen before the job waits for its turn.
        if (pJob->Initialize() && mutex.Wait() == platform::WAIT_OBJECT_0) {
            pStatus->SetState(CReportJobStatus::kRunning);
            // A print cancelled at its Page Setup prints nothing and records nothing.
            if (!pJob->m_strStartedEvent.isEmpty())
                LogEvent(pJob->m_strStartedEvent, pJob->m_strStartedDetail, QString(), QString());
            bResult = pJob->GenerateAll();
        }
    } catch (...) {
        bResult = false;
    }
    try {
        pJob->Shutdown();
    } catch (...) {
    }
    const bool bAborted = pJob->IsAborted();
    delete pJob;
    // A report that was not made (its reason shown and kept) fails the job.
    bResult = bResult && pStatus->Read().failures.isEmpty();
    pStatus->SetState(bAborted ? CReportJobStatus::kAborted : bResult ? CReportJobStatus::kDone : CReportJobStatus::kFailed);
    while (mutex.Release()) {
    }
    mutex.Close();
    reportjobs::JobEnded();
}

bool COstrelReportThread::HasWordSections() const {
    return m_bCoverPage || m_bComponentReport || m_bPeakAndCalibrationReport || m_bCalibrationReport || m_bPeakReport
        || m_bQCReport || m_bAuditReport;
}

bool COstrelReportThread::Initialize() {
    if (HasWordSections()) {
        m_pGenerator = std::make_unique<CJQReportGenerator>([this] { return IsAborted(); });
        m_pGenerator->Startup();
        m_pGenerator->SetSignatureLineFlag(m_nSignatureLineFlag);
        m_pGenerator->SetBracket(m_context.strBracket);
        m_pGenerator->SetSignatures(
            m_context.IsSigned() ? SignatureLines(m_context.signatures1, m_context.signatures2, m_context.signatures3,
                                                  m_context.signatures4)
                                 : QStringList(),
            CreatedByLine(m_context.strUserName, m_context.strFullName, QDateTime::currentDateTime()));
        if (m_bAuditReport && !ReadAuditRows(m_context.auditTrail, m_context.strDataSet, &m_auditRows, &m_auditError))
            m_auditRows.clear();
        if (!m_pGenerator->AttachTalloFile(m_pTalloFile.get())) {
            ReportJobFailure(*m_pStatus, LoadStringRes(10606));
            return false;
        }
        return DoPrintSetup();
    }
    if (m_bPrintShortSummary)
        return DoPrintSetup();
    return true;   // the spreadsheet summaries need no printer
}

bool COstrelReportThread::DoPrintSetup() {
    // Without an application: the default printer.
    return ReportServices().RunPageSetup(m_printerSettings);
}

bool COstrelReportThread::GenerateAll() {
    if (IsAborted())
        return true;
    const bool flags[] = {m_bCoverPage,  m_bComponentReport, m_bPeakAndCalibrationReport,
                          m_bCalibrationReport, m_bPeakReport, m_bQCReport,
                          m_bAuditReport, m_bShortExcelSummary, m_bFullExcelSummary};
    int nTotal = 0;
    for (bool b : flags)
        nTotal += b ? 1 : 0;
    m_pStatus->SetTotal(nTotal);
    static const char* const names[] = {"Cover page", "Peak integration report", "Peak and calibration snapshot",
                                        "Calibration snapshot", "Peak snapshot", "Component calibration report",
                                        "Audit log report", "Short summary", "Long summary"};
    bool bOk = true;
    int nDone = 0;
    for (int i = 0; i < int(std::size(flags)); ++i) {
        if (!flags[i] || IsAborted())
            continue;   // skipped sections count as done
        m_pStatus->Progress(nDone, QString::fromLatin1(names[i]));
        if (i >= 7) {
            // Anything else going wrong in a summary ends the job's work.
            try {
                bOk = GenerateSection(i) && bOk;
            } catch (...) {
                ReportJobFailure(*m_pStatus, LoadStringRes(10289), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
                return bOk;
            }
        } else {
            bOk = GenerateSection(i) && bOk;
        }
        m_pStatus->Progress(++nDone, QString());
    }
    return bOk;
}

bool COstrelReportThread::GenerateSection(int nSection) {
    if (nSection == 7)
        return GenerateShortSummary();
    if (nSection == 8)
        return GenerateFullSummary();
    return GenerateWordSection(nSection);
}

bool COstrelReportThread::GenerateWordSection(int nSection) {
    if (IsAborted() || !m_pGenerator)
        return true;
    const CSection& section = kSections[nSection];
    // NewWordDocument
    if (!m_pGenerator->CreateFile()) {
        ReportJobFailure(*m_pStatus, LoadStringRes(10604));
        return true;
    }
    m_pGenerator->MakeWordVisible(0);
    m_pGenerator->SetPrinterOptions(m_printerSettings);
    if (section.writeComponent) {
        CSnapshotRenderer* pRenderer = g_snapshotRenderer.load();
        m_pGenerator->SetSnapshotImages(pRenderer ? pRenderer->Render(nSection, *m_pTalloFile, m_context.strCurrentComponent,
                                                                       m_context.nCurrentRow)
                                                  : QList<QPair<QString, QImage>>());
    }
    if (nSection == 6)
        m_pGenerator->SetAuditRows(m_auditRows);
    bool bResult = true;
    int nError = 0;
    try {
        const int nWritten = section.write ? (m_pGenerator.get()->*section.write)(&nError)
                                           : (m_pGenerator.get()->*section.writeComponent)(m_context.strCurrentComponent, &nError);
        if (!nWritten) {
            // A log that could not be read (no rows) is not printed as an empty one; the
            // reader's reason follows the message.
            const QString reason = nSection == 6 && !m_auditError.isEmpty() ? QStringLiteral("\n") + m_auditError : QString();
            ReportJobFailure(*m_pStatus,
                             LoadStringRes(section.messages[nError >= 1 && nError <= 4 ? nError - 1 : 4]) + reason);
            bResult = false;
        }
    } catch (...) {
        ReportJobFailure(*m_pStatus, LoadStringRes(section.messages[4]), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        bResult = false;
    }
    FinishReport(section.suffix, bResult);
    return bResult;
}

QString COstrelReportThread::ReportBasePath() const {
    // Named after the document; "ExcelExp" (no document file) lies in row 0's folder.
    const QString name = QString(m_pTalloFile->FileName()).replace(u'\\', u'/');
    if (name == u"ExcelExp" || !name.contains(u'/')) {
        const CSeqRow* pRow = m_pTalloFile->SeqRow(0);
        QString folder = pRow ? QString(pRow->Path()).replace(u'\\', u'/') : QString();
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        return folder.isEmpty() ? QString() : folder + u'/' + QFileInfo(name).completeBaseName();
    }
    const QFileInfo info(name);
    return info.path() + u'/' + info.completeBaseName();
}

bool COstrelReportThread::FinishReport(unsigned nSuffix, bool bWritten) {
    if (bWritten && !IsAborted()) {
        if (m_nOutputMode == 1 || m_nOutputMode == 2) {
            const QString base = ReportBasePath();
            QString strPath = base + LoadStringRes(nSuffix) + QStringLiteral(".doc");
            MakeUniqueFileName(strPath);
            if (base.isEmpty() || !m_pGenerator->SaveFileAs(strPath)) {
                // The reason (the system's text) goes with the message.
                const QString why = base.isEmpty() ? QStringLiteral("the document has no folder") : m_pGenerator->LastError();
                ReportJobFailure(*m_pStatus, why.isEmpty() ? LoadStringRes(10619) : LoadStringRes(10619) + u'\n' + why);
            } else {
                m_pStatus->AddOutput(QStringLiteral("Saved ") + QDir::toNativeSeparators(strPath));
                AppServices().LogFileTrackingCommitted(strPath, 0);
                LogEventCommitted(QStringLiteral("Saved Report file"), QuoteString(strPath), QString(), QString());
            }
        }
        if (m_nOutputMode == 0 || m_nOutputMode == 2) {
            if (!m_pGenerator->PrintOut())
                ReportJobFailure(*m_pStatus, m_pGenerator->LastError(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
            else
                m_pStatus->AddOutput(PrintedOnText(m_printerSettings));
        }
    }
    if (!m_pGenerator->CloseFile())
        ReportJobFailure(*m_pStatus, LoadStringRes(10607));
    // The generator keeps its document in memory and writes no working file: nothing
    // beside the document is removed (a file of the document's name and "_HVD.doc" is
    // someone else's).
    return true;
}

bool COstrelReportThread::GenerateShortSummary() {
    if (IsAborted())
        return true;
    CShortSummary summary;
    summary.m_pTalloFile = m_pTalloFile.get();
    summary.m_bPrintShortSummary = m_bPrintShortSummary;
    summary.m_printerSettings = m_printerSettings;
    summary.m_nSignatureLineFlag = m_nSignatureLineFlag;
    summary.m_bFitColumns = 1;
    return GenerateSummary(summary, QStringLiteral("_Short_Summary.xlsx"), 10629);
}

bool COstrelReportThread::GenerateFullSummary() {
    if (IsAborted())
        return true;
    CFullSummary summary;
    summary.m_pTalloFile = m_pTalloFile.get();
    return GenerateSummary(summary, QStringLiteral("_Long_Summary.xlsx"), 10630);
}

bool COstrelReportThread::GenerateSummary(CSummaryBase& summary, const QString& strSuffix, unsigned nFailedId) {
    // A summary covers the bracket in use and says which it is.
    summary.m_strBracket = m_context.strBracket;
    const auto unreachable = [this](const CExcel& excel) {
        if (excel.m_nStatus == 1)
            ReportJobFailure(*m_pStatus, LoadStringRes(10713), platform::kMB_OK | platform::kMB_ICONEXCLAMATION | platform::kMB_SETFOREGROUND);
    };
    auto pShow = std::make_unique<CExcel>();
    if (!pShow->GetOpenExcel()) {
        unreachable(*pShow);
        return false;
    }
    summary.m_pExcel1 = pShow.get();
    auto pWrite = std::make_unique<CExcel>();
    if (!pWrite->GetNewExcel()) {
        unreachable(*pWrite);
        pShow->Quit();
        return false;
    }
    summary.m_pExcel2 = pWrite.get();
    summary.SetSignatures(m_context.SignatureText(QDateTime::currentDateTime()));
    const QString base = ReportBasePath();
    QString strPath = base + strSuffix;
    MakeUniqueFileName(strPath);
    summary.m_strFileName = strPath;
    bool bMade = true;
    try {
        if (base.isEmpty())
            throw std::runtime_error("no folder for the summary");
        summary.DumpSummaryDataToExcel();
    } catch (const std::exception& e) {
        ReportJobFailure(*m_pStatus, LoadStringRes(nFailedId) + u'\n' + QString::fromStdString(e.what()));
        bMade = false;
    }
    // A workbook written before a later step failed (its printing) is tracked all the same.
    const QString strWritten = summary.GetReportFileName();
    if (!strWritten.isEmpty() && QFileInfo::exists(strWritten)) {
        m_pStatus->AddOutput(QStringLiteral("Saved ") + QDir::toNativeSeparators(strWritten));
        AppServices().LogFileTrackingCommitted(strWritten, 0);
        LogEventCommitted(QStringLiteral("Saved Report file"), QuoteString(strWritten), QString(), QString());
    }
    if (!bMade)
        return false;
    if (m_bPrintShortSummary && strSuffix.contains(QLatin1String("Short")))
        m_pStatus->AddOutput(PrintedOnText(m_printerSettings));
    pWrite->SetDispatch(pWrite->m_pDispatch);
    pWrite->Quit();
    if (pShow->m_bVisible) {
        pShow->SetDispatch(pShow->m_pDispatch);
        pShow->ShowFile(strWritten);
        pShow->SetVisible(1);
    }
    return true;
}

void COstrelReportThread::Shutdown() {
    if (m_pGenerator) {
        m_pGenerator->Shutdown();
        m_pGenerator.reset();
    }
}
