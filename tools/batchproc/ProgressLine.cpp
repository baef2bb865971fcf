/*
 * Turns sample and file counts reported by worker threads into one status line on standard error,
 * and turns interrupt signals into a stop flag that the work can poll. Update and Writing store
 * their counts under one mutex and then call Draw, which limits the redraw rate and has the static
 * Text functions compose the line. Finish ends the line and also runs from the destructor.
 */
#include "tools/batchproc/ProgressLine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace batchproc {

namespace {

std::atomic<bool> g_cancel{false};

// exchange returns the earlier value, so the first signal only sets the flag and a second one,
// SIGINT or SIGTERM, exits with 130 (128 + 2, SIGINT's number). _Exit may be called in a signal
// handler, as it runs no exit handlers.
void OnInterrupt(int)
{
    if (g_cancel.exchange(true))
        std::_Exit(130);
}

QString Clock(double seconds)
{
    // Rounds to the nearest second before splitting, so 59.6 gives "1:00" and never "0:60"; 3725
    // gives "1:02:05".
    const qint64 s = qint64(seconds + 0.5);
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

ProgressLine::ProgressLine(QString tool) : ProgressLine(std::move(tool), ::isatty(STDERR_FILENO) == 1) {}

ProgressLine::ProgressLine(QString tool, bool shown) : m_tool(std::move(tool)), m_shown(shown)
{
    m_clock.start();
}

ProgressLine::~ProgressLine()
{
    Finish();
}

QString ProgressLine::Text(const QString& tool, int done, int total, double seconds)
{
    QString text = QStringLiteral("%1: %2/%3 samples").arg(tool).arg(done).arg(total);
    if (done > 0 && seconds > 0) {
        // 100 of 400 samples in 20 s is 5.0/s, which leaves 300 / 5 = 60 s, shown as "1:00 left".
        const double rate = done / seconds;
        text += QStringLiteral(", %1/s").arg(rate, 0, 'f', 1);
        if (done < total)
            text += QStringLiteral(", %1 left").arg(Clock((total - done) / rate));
    }
    return text;
}

QString ProgressLine::Text(const QString& tool, int done, int total, double seconds, int written, int files,
                           double filesPerSecond)
{
    QString text = Text(tool, done, total, seconds);
    if (files <= 0)
        return text;
    if (written >= files)
        return text + QStringLiteral("; %1/%1 result files written").arg(files);
    text += QStringLiteral("; writing result files %1/%2").arg(written).arg(files);
    if (filesPerSecond > 0)
        text += QStringLiteral(", %1 left").arg(Clock((files - written) / filesPerSecond));
    return text;
}

void ProgressLine::Update(int done, int total)
{
    if (!m_shown)
        return;
    std::lock_guard<std::mutex> lk(m_mu);
    m_done = done;
    m_total = total;
    // Taken once only: files written before this moment shared the time with detection and would
    // distort the writing rate.
    if (done >= total && m_samplesDoneMs < 0) {
        m_samplesDoneMs = m_clock.elapsed();
        m_writtenBySamplesDone = m_written;
    }
    Draw(done >= total);
}

void ProgressLine::Writing(int written, int total)
{
    if (!m_shown)
        return;
    std::lock_guard<std::mutex> lk(m_mu);
    m_written = written;
    m_files = total;
    Draw(written >= total);
}

void ProgressLine::Draw(bool last)
{
    const qint64 now = m_clock.elapsed();
    // The first draw passes because m_lastDrawMs starts at -1.
    if (!last && m_lastDrawMs >= 0 && now - m_lastDrawMs < 200)
        return;
    m_lastDrawMs = now;
    // The files left take as long as those written since the last sample was done.
    double filesPerSecond = 0;
    // With 10 files written at the last sample and 30 four seconds later, the rate is 20 / 4 = 5
    // files a second.
    if (m_samplesDoneMs >= 0 && now > m_samplesDoneMs && m_written > m_writtenBySamplesDone)
        filesPerSecond = (m_written - m_writtenBySamplesDone) / ((now - m_samplesDoneMs) / 1000.0);
    // Once the samples are done their time stands still, so the samples rate does not sink while
    // files are written.
    const QByteArray line =
        (m_files > 0 ? Text(m_tool, m_done, m_total, (m_samplesDoneMs >= 0 ? m_samplesDoneMs : now) / 1000.0, m_written,
                            m_files, filesPerSecond)
                     : Text(m_tool, m_done, m_total, now / 1000.0))
            .toLocal8Bit();
    // \r back to the line's start, \033[K clears what a longer earlier text left.
    std::fprintf(stderr, "\r%s\033[K", line.constData());
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressLine::Finish()
{
    std::lock_guard<std::mutex> lk(m_mu);
    if (m_drawn) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        // Keeps the destructor from adding a second new line after an explicit Finish.
        m_drawn = false;
    }
}

const std::atomic<bool>* CancelOnInterrupt()
{
    struct sigaction sa{};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    return &g_cancel;
}

}  // namespace batchproc
