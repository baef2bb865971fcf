#pragma once
// The progress of a long job of the core (opening a sequence, re-processing every
// sample, writing every result file, a report over many samples): done of total, shown
// while it runs, with a way to cancel it. The GUI installs a display (a progress dialog
// with Cancel); headless runs show nothing and never cancel; tests install a display of
// their own.
//
// A scope is used on the UI thread. Step() shows the count and lets the window handle
// its events; RunAside() runs work on a thread of its own (work that keeps several
// workers busy) while the calling thread shows the count and stays responsive.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // Shows done of total; false once the user asked to cancel.
    virtual bool Update(int done, int total) = 0;
};

// Makes the display of a job (label, total); the default (none) shows nothing.
using ProgressDisplayFactory = std::function<std::unique_ptr<ProgressDisplay>(const QString& label, int total)>;
void SetProgressDisplayFactory(ProgressDisplayFactory factory);

// The jobs under way (scopes alive) on the UI thread. What may not start inside a job
// (an open, which replaces the document the job works on) waits while this is not 0.
int JobsRunning();

class ProgressScope {
public:
    ProgressScope(const QString& label, int total);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    // done of total; false once cancelled (the job stops at its next sample).
    bool Step(int done);
    // Runs work on a thread of its own and shows `done` (which the work counts up) until
    // the work has returned. The work reads CancelFlag() to stop early.
    void RunAside(const std::function<void()>& work, const std::atomic<int>& done);
    bool Cancelled() const { return m_cancel.load(); }
    const std::atomic<bool>* CancelFlag() const { return &m_cancel; }
    int Total() const { return m_total; }

private:
    std::unique_ptr<ProgressDisplay> m_display;
    std::atomic<bool> m_cancel{false};
    int m_total = 0;
};

} // namespace platform
