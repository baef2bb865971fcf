#pragma once
// The two report jobs as the document starts and awaits them: the report generator job
// (COstrelReportThread, mutex "OstrelReportThread37913", string 10117) and the sample and
// summary report job (CMerovanReportThread, mutex "MerovanReportThread37913", string
// 10123). A job is a heap object: its creator sets the flags and the document's abort
// event and starts it; from then on its worker thread owns it and deletes it. Jobs of
// one kind run one at a time, serialised by the kind's named mutex; each tests the abort
// event before it starts (the generator job also before each section).
//
// The sections themselves are left empty here: the job runs its order of sections and
// skips what the abort event stops. The report library fills them in.

#include <QString>
#include <memory>

#include "document/AbortEvent.h"

class CTalloFile;
class CBracket;
class CProcMethod;

// Jobs started and not yet ended, and a wait for them all (tests and shut-down).
int RunningReportJobs();
bool WaitForReportJobs(int nTimeoutMs);

class COstrelReportThread {
public:
    // Refills the document's e-signature lists; signed reports of a modified document
    // need a successful Save As (then the modified flag is cleared), else the job
    // refuses: m_bConstructed stays false and the creator deletes it.
    COstrelReportThread(const CTalloFile& file, int nSignatureLineFlag);
    virtual ~COstrelReportThread();
    COstrelReportThread(const COstrelReportThread&) = delete;
    COstrelReportThread& operator=(const COstrelReportThread&) = delete;

    // Starts the worker (normal priority); false, starting nothing, for a refused job.
    // From a true answer on the job belongs to its thread.
    bool StartThread();

    // Job flags (all false after construction), set by the starter before the start.
    bool m_bComponentReport = false;
    bool m_bQCReport = false;
    bool m_bShortExcelSummary = false;
    bool m_bFullExcelSummary = false;
    bool m_bAuditReport = false;
    int m_nSignatureLineFlag = 0;
    bool m_bPrintShortSummary = false;
    bool m_bPeakAndCalibrationReport = false;
    bool m_bCalibrationReport = false;
    bool m_bPeakReport = false;
    bool m_bCoverPage = false;
    int m_nOutputMode = 0;               // 0 print only, 1 save only, 2 print and save
    CAbortEventPtr m_hAbortEvent;        // the document's, set by the starter
    bool m_bConstructed = false;

    // The job's own copy of the quantitation file (null for a refused job).
    const CTalloFile* GetTalloFile() const { return m_pTalloFile.get(); }

protected:
    // Creates the generator and asks for the printer as far as the flags need them;
    // false ends the job. Runs before the job waits for its turn.
    virtual bool Initialize();
    // The requested sections and summaries in their order; false when one failed.
    virtual bool GenerateAll();
    virtual void Shutdown();
    // One section: true also when skipped because of the abort event.
    virtual bool GenerateSection(int nSection);
    bool IsAborted() const { return m_hAbortEvent && m_hAbortEvent->IsSet(); }

private:
    static void ThreadProc(COstrelReportThread* pJob);
    std::unique_ptr<CTalloFile> m_pTalloFile;
};

class CMerovanReportThread {
public:
    explicit CMerovanReportThread(const CBracket& bracket);
    virtual ~CMerovanReportThread();
    CMerovanReportThread(const CMerovanReportThread&) = delete;
    CMerovanReportThread& operator=(const CMerovanReportThread&) = delete;

    bool StartThread();

    CAbortEventPtr m_hAbortEvent;        // the document's, set by the starter
    bool m_bSampleReports = false;
    bool m_bSummaryReports = false;

    CBracket* GetBracket() const { return m_pBracket.get(); }

protected:
    // 1 when every kind asked for produced its reports (or the abort event stopped the
    // job before it began), 0 when a kind produced nothing.
    int Run();
    // One kind each: the number of reports produced.
    virtual int PrintSampleReports();
    virtual int PrintSummaryReports();
    bool IsAborted() const { return m_hAbortEvent && m_hAbortEvent->IsSet(); }

private:
    static void ThreadProc(CMerovanReportThread* pJob);
    std::unique_ptr<CBracket> m_pBracket;
    CTalloFile* m_pTalloFile = nullptr;
    CProcMethod* m_pProcMethod = nullptr;
};

// The document's starter of generator jobs (registered by the program at start-up).
void RegisterReportJobStarter();
