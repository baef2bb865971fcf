#pragma once
// What the batch tools show while they work: one line on the terminal, rewritten in
// place ("makebatch: 120/1000 samples, 85.2/s, 0:10 left"), and nothing when the
// standard error is not a terminal (a log or a pipe gets no control characters).
// Ctrl+C asks the work to stop rather than killing the process, so that what is finished
// stays whole.

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <mutex>

namespace batchproc {

class ProgressLine {
public:
    // tool: the program's name at the start of the line. shown: whether to draw at all
    // (default: the standard error is a terminal).
    explicit ProgressLine(QString tool);
    ProgressLine(QString tool, bool shown);
    ~ProgressLine();

    // done of total samples; redrawn at most a few times a second and on the last one.
    // Callable from several threads.
    void Update(int done, int total);
    // Ends the line (a new line after it) when one was drawn.
    void Finish();

    // The text of the line for done of total after `seconds` (for tests).
    static QString Text(const QString& tool, int done, int total, double seconds);

private:
    QString m_tool;
    bool m_shown = false;
    bool m_drawn = false;
    qint64 m_lastDrawMs = -1;
    QElapsedTimer m_clock;
    std::mutex m_mu;
};

// Installs a handler of SIGINT (and SIGTERM) that sets the returned flag; a second
// Ctrl+C ends the process at once.
const std::atomic<bool>* CancelOnInterrupt();

}  // namespace batchproc
