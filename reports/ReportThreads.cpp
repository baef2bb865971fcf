#include "reports/ReportThreads.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "document/ReportJobs.h"
#include "platform/PromptService.h"
#include "platform/Sync.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"

namespace {

constexpr unsigned kIdsGeneratorMutex = 10117;
constexpr unsigned kIdsQueueQuestion = 10118;
constexpr unsigned kIdsDriverMutex = 10123;

// Jobs between their start and their end.
std::mutex g_jobsMutex;
std::condition_variable g_jobsDone;
int g_nJobs = 0;

void JobStarted() {
    std::lock_guard lock(g_jobsMutex);
    ++g_nJobs;
}

void JobEnded() {
    // Notified under the lock: a waiter that wakes may end the process, and the job's
    // thread must be done with the condition by then.
    std::lock_guard lock(g_jobsMutex);
    --g_nJobs;
    g_jobsDone.notify_all();
}

// Gives up every level of ownership the calling thread holds, then the handle.
void ReleaseAll(platform::NamedMutex& mutex) {
    while (mutex.Release()) {
    }
    mutex.Close();
}

} // namespace

int RunningReportJobs() {
    std::lock_guard lock(g_jobsMutex);
    return g_nJobs;
}

bool WaitForReportJobs(int nTimeoutMs) {
    std::unique_lock lock(g_jobsMutex);
    return g_jobsDone.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [] { return g_nJobs == 0; });
}

// ---------------------------------------------------------------------------------
// The report generator job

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
    m_nSignatureLineFlag = nSignatureLineFlag;
    m_bConstructed = true;
}

COstrelReportThread::~COstrelReportThread() = default;

bool COstrelReportThread::StartThread() {
    if (!m_pTalloFile)
        return false;
    JobStarted();
    std::thread(ThreadProc, this).detach();
    return true;
}

void COstrelReportThread::ThreadProc(COstrelReportThread* pJob) {
    const QString name = LoadStringRes(kIdsGeneratorMutex);
    // The first job of its kind holds the mutex at once; a later one asks to queue.
    platform::NamedMutex mutex = platform::NamedMutex::TryClaim(name);
    if (!mutex.IsValid()) {
        if (platform::MessageBox(LoadStringRes(kIdsQueueQuestion), QString(), platform::kMB_YESNO)
            != platform::IDYES) {
            delete pJob;
            JobEnded();
            return;
        }
        mutex = platform::NamedMutex::Open(name);
        if (!mutex.IsValid())
            mutex = platform::NamedMutex::Create(name);
    }
    try {
        // The printer is chosen before the job waits for its turn.
        if (pJob->Initialize() && mutex.Wait() == platform::WAIT_OBJECT_0)
            pJob->GenerateAll();
    } catch (...) {
    }
    try {
        pJob->Shutdown();
    } catch (...) {
    }
    delete pJob;
    ReleaseAll(mutex);
    JobEnded();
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
    bool bOk = true;
    for (int i = 0; i < int(std::size(flags)); ++i) {
        if (!flags[i] || IsAborted())
            continue;   // skipped sections count as done
        bOk = GenerateSection(i) && bOk;
    }
    return bOk;
}

bool COstrelReportThread::GenerateSection(int nSection) {
    (void)nSection;
    return true;
}

void COstrelReportThread::Shutdown() {}

// ---------------------------------------------------------------------------------
// The sample and summary report job

CMerovanReportThread::CMerovanReportThread(const CBracket& bracket)
    : m_pBracket(std::make_unique<CBracket>(bracket)) {
    m_pTalloFile = m_pBracket->GetTalloFile();
    m_pTalloFile->ClearSaveFlag();
    m_pProcMethod = m_pBracket->ProcMethod();
}

CMerovanReportThread::~CMerovanReportThread() = default;

bool CMerovanReportThread::StartThread() {
    JobStarted();
    std::thread(ThreadProc, this).detach();
    return true;
}

void CMerovanReportThread::ThreadProc(CMerovanReportThread* pJob) {
    // Only one job of this kind: a later one is dropped without a trace.
    platform::NamedMutex mutex = platform::NamedMutex::TryClaim(LoadStringRes(kIdsDriverMutex));
    if (!mutex.IsValid()) {
        delete pJob;
        JobEnded();
        return;
    }
    try {
        pJob->Run();
    } catch (...) {
    }
    delete pJob;
    ReleaseAll(mutex);
    JobEnded();
}

int CMerovanReportThread::Run() {
    if (IsAborted())
        return 1;
    int nResult = 1;
    if (m_bSampleReports && PrintSampleReports() == 0)
        nResult = 0;
    if (m_bSummaryReports && PrintSummaryReports() == 0)
        return 0;
    return nResult;
}

int CMerovanReportThread::PrintSampleReports() {
    return 0;
}

int CMerovanReportThread::PrintSummaryReports() {
    return 0;
}

// ---------------------------------------------------------------------------------
// The document's starter

namespace {

class CGeneratorJobStarter final : public CReportJobStarter {
public:
    bool StartGeneratorJob(const CTalloFile& file, int nSignatureLineFlag, const CGeneratorJobFlags& flags) override {
        auto* pJob = new COstrelReportThread(file, nSignatureLineFlag);
        if (!pJob->m_bConstructed) {
            delete pJob;
            return false;
        }
        pJob->m_bComponentReport = flags.bComponentReport;
        pJob->m_bQCReport = flags.bQCReport;
        pJob->m_bShortExcelSummary = flags.bShortExcelSummary;
        pJob->m_bFullExcelSummary = flags.bFullExcelSummary;
        pJob->m_bAuditReport = flags.bAuditReport;
        pJob->m_bPrintShortSummary = flags.bPrintShortSummary;
        pJob->m_bCoverPage = flags.bCoverPage;
        pJob->m_nOutputMode = flags.nOutputMode;
        if (CMerovanDoc* pDoc = AppServices().GetDocument())
            pJob->m_hAbortEvent = pDoc->GetAbortEvent();
        if (!pJob->StartThread()) {
            delete pJob;
            return false;
        }
        return true;
    }
};

} // namespace

void RegisterReportJobStarter() {
    static CGeneratorJobStarter s_starter;
    SetReportJobStarter(&s_starter);
}
