#pragma once
// What the batch tools show while they work: one line on the terminal, rewritten in
// place ("makebatch: 120/1000 samples, 85.2/s, 0:10 left"; while result files are
// written "makebatch: 1000/1000 samples, 80.0/s; writing result files 120/1000, 0:09
// left"; at the end "...; 1000/1000 result files written"), and nothing when the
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
    // written of total result files (the stage after each bracket's samples); redrawn as
    // Update is.
    void Writing(int written, int total);
    // Ends the line (a new line after it) when one was drawn.
    void Finish();

    // The text of the line for done of total after `seconds` (for tests).
    static QString Text(const QString& tool, int done, int total, double seconds);
    // The same with written of `files` result files; filesPerSecond (0: not known yet)
    // gives the time the writing still takes.
    static QString Text(const QString& tool, int done, int total, double seconds, int written, int files,
                        double filesPerSecond);

private:
    // Draws the line (under m_mu) unless one was drawn less than a moment ago and `last`
    // is false.
    void Draw(bool last);

    QString m_tool;
    bool m_shown = false;
    bool m_drawn = false;
    qint64 m_lastDrawMs = -1;
    int m_done = 0, m_total = 0;
    int m_written = 0, m_files = 0;
    // When every sample was done and how many files were written by then: the rate of the
    // writing that is left.
    qint64 m_samplesDoneMs = -1;
    int m_writtenBySamplesDone = 0;
    QElapsedTimer m_clock;
    std::mutex m_mu;
};

// Installs a handler of SIGINT (and SIGTERM) that sets the returned flag; a second
// Ctrl+C ends the process at once.
const std::atomic<bool>* CancelOnInterrupt();

}  // namespace batchproc
