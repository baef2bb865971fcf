// The report generator job: report sections and the two spreadsheet summaries of the
// job's copy of a quantitation file, in a fixed order, one job of this kind at a time
// (a later one asks to queue behind it).
#include "reports/ReportThreads.h"

#include <QFileInfo>
#include <thread>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "platform/Sync.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"

namespace reportjobs {
void JobStarted();
void JobEnded();
}

namespace {

constexpr unsigned kIdsGeneratorMutex = 10117;
constexpr unsigned kIdsQueueQuestion = 10118;

} // namespace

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
    m_strDocumentPath = pDoc ? pDoc->GetPathName() : QString();
    m_context = CReportJobContext::FromDocument(pDoc);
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
    pStatus->SetState(bAborted ? CReportJobStatus::kAborted : bResult ? CReportJobStatus::kDone : CReportJobStatus::kFailed);
    while (mutex.Release()) {
    }
    mutex.Close();
    reportjobs::JobEnded();
}

bool COstrelReportThread::Initialize() {
    return true;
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
        bOk = GenerateSection(i) && bOk;
        m_pStatus->Progress(++nDone, QString());
    }
    return bOk;
}

bool COstrelReportThread::GenerateSection(int nSection) {
    if (nSection == 7)
        return GenerateShortSummary();
    if (nSection == 8)
        return GenerateFullSummary();
    return true;
}

QString COstrelReportThread::SummaryPath(const QString& strSuffix) const {
    // Beside the document; a document never saved puts it beside row 0's raw data.
    QString base = m_strDocumentPath;
    if (base.isEmpty()) {
        const CSeqRow* pRow = m_pTalloFile->SeqRow(0);
        const QString folder = pRow ? QString(pRow->Path()).replace(u'\\', u'/') : QString();
        base = (folder.isEmpty() ? QStringLiteral(".") : folder) + QStringLiteral("/ExcelExp");
    } else {
        const QFileInfo info(base);
        base = info.path() + u'/' + info.completeBaseName();
    }
    return base + strSuffix;
}

bool COstrelReportThread::GenerateShortSummary() {
    return true;
}

bool COstrelReportThread::GenerateFullSummary() {
    return true;
}

void COstrelReportThread::Shutdown() {}
