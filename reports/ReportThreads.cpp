/*
 * Holds what report jobs share across threads: the count of running jobs, the list of their status
 * entries, and the helpers that give a job its context, signature text and file names. The count
 * and the list have separate mutexes, and each status entry has its own for its contents. The
 * starter at the end turns a request from the document into a job thread, filling in the job's
 * options before the thread runs.
 */
#include "reports/ReportThreads.h"

#include <QFileInfo>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "compliance/AppServices.h"
#include "platform/PromptService.h"
#include "document/MerovanDoc.h"
#include "document/ReportJobs.h"
#include "reports/core/ReportServices.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/tivrak/DataSampleList.h"

namespace {

// Jobs between their start and their end.
// The count is changed under the mutex; atomic so that readers outside it (and the
// waiting predicate) see it whole.
std::mutex g_jobsMutex;
std::condition_variable g_jobsDone;
std::atomic<int> g_nJobs{0};

std::mutex g_statusMutex;
std::vector<CReportJobStatusPtr> g_statusList;

} // namespace

namespace reportjobs {

// Each call needs one JobEnded later; otherwise the count never returns to zero and
// WaitForReportJobs runs to its timeout.
void JobStarted() {
    std::lock_guard lock(g_jobsMutex);
    ++g_nJobs;
}

void JobEnded() {
    // Notified under the lock: a waiter that wakes may end the process, and the job's
    // thread must be done with the condition by then.
    std::lock_guard lock(g_jobsMutex);
    // Lowered before the notification, so that a woken waiter finds the new count when it tests
    // for zero.
    --g_nJobs;
    g_jobsDone.notify_all();
}

} // namespace reportjobs

int RunningReportJobs() {
    return g_nJobs.load();
}

// True when no job is left, at once if none was running; false if jobs remain when the time is up.
// The calling thread blocks meanwhile, but the wait releases the mutex, so jobs can still start
// and end.
bool WaitForReportJobs(int nTimeoutMs) {
    std::unique_lock lock(g_jobsMutex);
    return g_jobsDone.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [] { return g_nJobs == 0; });
}

// ---------------------------------------------------------------------------------
// Job list

QString CReportJobStatus::StateText(State state) {
    // Without a default case, a compiler can warn when a new state has no text here.
    switch (state) {
    case kWaiting: return QStringLiteral("Waiting");
    case kRunning: return QStringLiteral("Running");
    case kDone: return QStringLiteral("Done");
    case kFailed: return QStringLiteral("Failed");
    case kAborted: return QStringLiteral("Aborted");
    case kDropped: return QStringLiteral("Not started");
    }
    return QString();
}

QString CReportJobStatus::EndText() const {
    // One snapshot serves the whole text, so the state and the lists belong to the same moment
    // even if the job's thread writes meanwhile.
    const Snapshot s = Read();
    const auto joined = [](const QStringList& list) { return list.join(QStringLiteral("; ")); };
    switch (s.state) {
    case kWaiting:
    case kRunning:
        return QString();
    case kDropped:
        return QStringLiteral("%1: not started").arg(m_strKind);
    case kAborted:
        // Reasons for failure are left out of an aborted job's text. Both values go into one arg
        // call, so a "%2" inside the kind would not be taken for a placeholder.
        return s.outputs.isEmpty() ? QStringLiteral("%1: aborted").arg(m_strKind)
                                   : QStringLiteral("%1: aborted after: %2").arg(m_strKind, joined(s.outputs));
    case kDone:
    case kFailed:
        break;
    }
    // Failures come first and outputs follow as a new sentence: kind "Summary", failed, with the
    // reason "No template" and the output "Saved a.pdf", gives "Summary failed: No template. Saved
    // a.pdf". A done job with neither list filled reads "Summary done: nothing was saved or
    // printed".
    QString text = s.state == kFailed ? QStringLiteral("%1 failed").arg(m_strKind) : QStringLiteral("%1 done").arg(m_strKind);
    if (!s.failures.isEmpty())
        text += QStringLiteral(": ") + joined(s.failures);
    if (!s.outputs.isEmpty())
        text += (s.failures.isEmpty() ? QStringLiteral(": ") : QStringLiteral(". ")) + joined(s.outputs);
    else if (s.failures.isEmpty())
        text += QStringLiteral(": nothing was saved or printed");
    return text;
}

// The reason is recorded before the box opens, so the job list already has it while the user
// reads. Runs of white space shrink to one blank there, while the box keeps the line breaks.
void ReportJobFailure(CReportJobStatus& status, const QString& strText, unsigned nFlags) {
    // One line in the job's end; the whole text in the message box.
    status.AddFailure(QString(strText).replace(u'\n', u' ').simplified());
    platform::MessageBox(strText, QString(), nFlags);
}

// A missing "printer" entry and an empty one both count as the default printer.
QString PrintedOnText(const QVariantMap& printerSettings) {
    const QString name = printerSettings.value(QStringLiteral("printer")).toString();
    return name.isEmpty() ? QStringLiteral("Printed on the default printer") : QStringLiteral("Printed on %1").arg(name);
}

// The list and the caller share the entry, so it stays valid for whoever still holds it after the
// list has dropped it. It starts out as waiting.
CReportJobStatusPtr RegisterReportJob(const QString& strKind) {
    auto pStatus = std::make_shared<CReportJobStatus>(strKind);
    std::lock_guard lock(g_statusMutex);
    g_statusList.push_back(pStatus);
    return pStatus;
}

// The list is copied under the lock, so callers can walk it while other jobs register. The entries
// themselves are shared, and reading one shows its present state.
std::vector<CReportJobStatusPtr> ReportJobList() {
    std::lock_guard lock(g_statusMutex);
    return g_statusList;
}

void ClearEndedReportJobs() {
    std::lock_guard lock(g_statusMutex);
    // Read takes the entry's own mutex while the list's is held. Code that holds an entry's mutex
    // must therefore not ask for the list's, or the two threads could block each other.
    std::erase_if(g_statusList, [](const CReportJobStatusPtr& p) {
        const auto state = p->Read().state;
        return state != CReportJobStatus::kWaiting && state != CReportJobStatus::kRunning;
    });
}

// ---------------------------------------------------------------------------------
// What a job takes when it is built

CReportJobContext CReportJobContext::FromDocument(const CMerovanDoc* pDoc) {
    CReportJobContext c;
    c.strUserName = AppServices().GetUserName();
    c.strFullName = AppServices().GetFullName();
    c.strDataSet = AppServices().GetDataSetName();
    c.auditTrail = AppServices().GetComplianceSession().GetTrailPlace();
    c.printerSettings = ReportServices().GetPrinterSettings();
    // Without a document the user, data set, audit trail and printer values are still filled; the
    // signatures, component, bracket and row keep their defaults.
    if (!pDoc)
        return c;
    c.signatures1 = pDoc->m_signatures1;
    c.signatures2 = pDoc->m_signatures2;
    c.signatures3 = pDoc->m_signatures3;
    c.signatures4 = pDoc->m_signatures4;
    if (CKVRFile* pKVR = pDoc->GetKVRFile()) {
        if (CTalloInfo* pInfo = pKVR->GetTalloInfo())
            c.strComponentName = pInfo->ComponentName();
    }
    c.strCurrentComponent = pDoc->GetCurrentComponentName();
    c.strBracket = pDoc->BracketHeading();
    c.nCurrentRow = pDoc->GetCurrentSampleIndex();
    return c;
}

QString CReportJobContext::SignatureText(const QDateTime& now) const {
    QString text;
    if (IsSigned()) {
        for (const QString& line : SignatureLines(signatures1, signatures2, signatures3, signatures4))
            text += line + u'\n';
    }
    // The CREATEDBY line is written for unsigned data too, and like the signature lines it ends
    // with a line break.
    text += QStringLiteral("CREATEDBY=") + CreatedByLine(strUserName, strFullName, now) + u'\n';
    return text;
}

// ---------------------------------------------------------------------------------
// Unique names

void MakeUniqueFileName(QString& strPath, const QDateTime& now) {
    if (!QFileInfo::exists(strPath))
        return;
    const int nSlash = int(strPath.lastIndexOf(u'/'));
    const int nDot = int(strPath.lastIndexOf(u'.'));
    // A dot counts as the start of an extension only after the last slash. In "/out.d/run" the dot
    // is at 4 and the slash at 6, so the cut falls at the end and the suffix is appended to the
    // whole path.
    const int nCut = nDot > nSlash ? nDot : int(strPath.size());
    const QString strBase = strPath.left(nCut) + u'_' + now.toString(QStringLiteral("yyMMddHHmmss"));
    const QString strExt = strPath.mid(nCut);
    QString candidate = strBase + strExt;
    // An existing "/out/run.pdf" becomes "/out/run_<stamp>.pdf" with a 12-digit time stamp; if
    // that exists too, "_2", "_3" and so on follow the stamp until a name is free.
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = strBase + u'_' + QString::number(n) + strExt;
    strPath = candidate;
}

// ---------------------------------------------------------------------------------
// The document's starter

namespace {

class CGeneratorJobStarter final : public CReportJobStarter {
public:
    bool StartGeneratorJob(const CTalloFile& file, int nSignatureLineFlag, const CGeneratorJobFlags& flags) override {
        auto* pJob = new COstrelReportThread(file, nSignatureLineFlag);
        // A constructor has no return value, so this flag tells whether the job could be built;
        // one that could not is deleted and never started.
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
        pJob->m_bPeakAndCalibrationReport = flags.bPeakAndCalibrationReport;
        pJob->m_bCalibrationReport = flags.bCalibrationReport;
        pJob->m_bPeakReport = flags.bPeakReport;
        pJob->m_nOutputMode = flags.nOutputMode;
        pJob->m_strStartedEvent = flags.strStartedEvent;
        pJob->m_strStartedDetail = flags.strStartedDetail;
        // With no document open, the job keeps the abort event its constructor gave it.
        if (CMerovanDoc* pDoc = AppServices().GetDocument())
            pJob->m_hAbortEvent = pDoc->GetAbortEvent();
        // A job that failed to start is still owned here and is deleted. After a successful start
        // it runs on its own thread, so nothing here touches it again.
        if (!pJob->StartThread()) {
            delete pJob;
            return false;
        }
        return true;
    }
    bool StartSampleJob(const CBracket& bracket, bool bSampleReports, bool bSummaryReports) override {
        auto* pJob = new CMerovanReportThread(bracket);
        // Set before StartThread, so the new thread finds its options complete from its first
        // step.
        pJob->m_bSampleReports = bSampleReports;
        pJob->m_bSummaryReports = bSummaryReports;
        if (CMerovanDoc* pDoc = AppServices().GetDocument())
            pJob->m_hAbortEvent = pDoc->GetAbortEvent();
        return pJob->StartThread();
    }
};

} // namespace

void RegisterReportJobStarter() {
    // The static object lives until the process ends, so the registered pointer stays valid;
    // calling this again registers the same object.
    static CGeneratorJobStarter s_starter;
    SetReportJobStarter(&s_starter);
}
