#pragma once
// What a running report job publishes for the "Report jobs" window and the status bar:
// its kind, its state, n of m reports and the report under way, where each file went
// (saved, printed), why it failed, and an abort of its own. Jobs update their entry from
// their worker thread; the window and the status bar read the list on the UI thread.

#include <QString>
#include <QStringList>
#include <QVariantMap>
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
        QStringList outputs;    // "Saved <path>", "Printed on <printer>", in order
        QStringList failures;   // why reports were not made, in order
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
    // A file saved or a copy printed.
    void AddOutput(const QString& strText) {
        std::lock_guard lock(m_mutex);
        m_snapshot.outputs << strText;
    }
    // Why something was not made (the text the user was shown).
    void AddFailure(const QString& strWhy) {
        std::lock_guard lock(m_mutex);
        m_snapshot.failures << strWhy;
    }
    // The job's end in one text: where each file went, or why it failed; empty while it
    // waits or runs.
    QString EndText() const;
    // True once for an ended job: the status bar tells of each end once.
    bool TakeEndNotice() {
        const State state = Read().state;
        return state != kWaiting && state != kRunning && !m_bEndTold.exchange(true);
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
    std::atomic<bool> m_bEndTold{false};
};

using CReportJobStatusPtr = std::shared_ptr<CReportJobStatus>;

// A report the job could not make: the reason goes into the job's end and is shown in a
// message box (flags of the prompt service) as before.
void ReportJobFailure(CReportJobStatus& status, const QString& strText, unsigned nFlags = 0);
// "Printed on <printer>" for the printer settings a job prints with.
QString PrintedOnText(const QVariantMap& printerSettings);

// The jobs of this run, oldest first (ended ones stay listed until cleared).
CReportJobStatusPtr RegisterReportJob(const QString& strKind);
std::vector<CReportJobStatusPtr> ReportJobList();
// Forgets the ended jobs.
void ClearEndedReportJobs();
