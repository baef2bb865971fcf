#pragma once
// What a running report job publishes for the "Report jobs" window: its kind, its
// state, n of m reports and the report under way, and an abort of its own. Jobs update
// their entry from their worker thread; the window reads the list on the UI thread.

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CReportJobStatus {
public:
    enum State { kWaiting, kRunning, kDone, kFailed, kAborted, kDropped };

    explicit CReportJobStatus(QString strKind) : m_strKind(std::move(strKind)) {}

    QString Kind() const { return m_strKind; }
    struct Snapshot {
        State state = kWaiting;
        int nDone = 0;
        int nTotal = 0;
        QString strCurrent;
    };
    Snapshot Read() const {
        std::lock_guard lock(m_mutex);
        return m_snapshot;
    }
    void SetState(State state) {
        std::lock_guard lock(m_mutex);
        m_snapshot.state = state;
    }
    void SetTotal(int nTotal) {
        std::lock_guard lock(m_mutex);
        m_snapshot.nTotal = nTotal;
    }
    void Progress(int nDone, const QString& strCurrent) {
        std::lock_guard lock(m_mutex);
        m_snapshot.nDone = nDone;
        m_snapshot.strCurrent = strCurrent;
    }
    // The window's Abort: the job stops after its current report.
    void Abort() { m_bAbort.store(true); }
    bool IsAbortRequested() const { return m_bAbort.load(); }
    static QString StateText(State state);

private:
    const QString m_strKind;
    mutable std::mutex m_mutex;
    Snapshot m_snapshot;
    std::atomic<bool> m_bAbort{false};
};

using CReportJobStatusPtr = std::shared_ptr<CReportJobStatus>;

// The jobs of this run, oldest first (ended ones stay listed until cleared).
CReportJobStatusPtr RegisterReportJob(const QString& strKind);
std::vector<CReportJobStatusPtr> ReportJobList();
// Forgets the ended jobs.
void ClearEndedReportJobs();
