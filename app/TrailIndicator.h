#pragma once
// The status bar's word on the audit trail: empty while the trail takes records; while
// it does not, which it is (broken, cannot be reached, a write failed), how many records
// the program keeps for it, and that nothing can be saved, in red. It looks every two
// seconds, and every half minute it has the program try again to write what it keeps.

#include <QLabel>
#include <QTimer>

class CTrailIndicator : public QLabel {
    Q_OBJECT
public:
    explicit CTrailIndicator(QWidget* parent = nullptr);

    // Reads the trail's state now (the poll's step).
    void Refresh();
    // Tries to write what the program keeps, then refreshes (the retry's step).
    void Retry();

private:
    QTimer m_poll;
    QTimer m_retry;
};
