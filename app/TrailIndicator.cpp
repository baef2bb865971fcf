/*
 * A label that polls the compliance session's trail status and shows itself only when there is
 * something to tell. A second, slower timer has kept records written again, then refreshes the
 * label.
 */
#include "app/TrailIndicator.h"

#include "compliance/AppServices.h"
#include "compliance/TrailGate.h"

CTrailIndicator::CTrailIndicator(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("trailIndicator"));
    setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; padding: 0 6px; }"));
    connect(&m_poll, &QTimer::timeout, this, &CTrailIndicator::Refresh);
    connect(&m_retry, &QTimer::timeout, this, &CTrailIndicator::Retry);
    m_poll.start(2000);
    m_retry.start(kTrailRetrySeconds * 1000);
    // Sets text and visibility at once, without waiting for the first tick.
    Refresh();
}

void CTrailIndicator::Refresh() {
    QString text, why;
    if (AppServices().IsComplianceLogging()) {
        const AmbrelTrailStatus status = AppServices().GetComplianceSession().GetTrailStatus();
        text = TrailStatusBarText(status);
        if (!text.isEmpty())
            why = TrailNoticeText(status);
    }
    if (text != this->text())
        setText(text);
    if (why != toolTip())
        setToolTip(why);
    setVisible(!text.isEmpty());
}

// With an empty status text nothing is retried, only refreshed.
void CTrailIndicator::Retry() {
    if (!CurrentTrailStatusText().isEmpty())
        (void)RetryKeptRecords();
    Refresh();
}
