#pragma once
// The main window's status bar: the message pane, the report indicator, the three lock
// keys, and the local date and time, each as wide as its text. The indicator turns
// while a report job runs; the bar learns of jobs by polling the two named mutexes that
// the jobs hold while they work, and tells of each job's end in the message pane (where
// each file went, or why the job failed).

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QVector>

// The framework's indicator ids.
enum : unsigned {
    ID_SEPARATOR = 0,
    ID_INDICATOR_CAPS = 0xE701,
    ID_INDICATOR_NUM = 0xE702,
    ID_INDICATOR_SCRL = 0xE703,
    ID_INDICATOR_REPORT = 10011,     // placeholder string "MM" gives the pane's width
    ID_INDICATOR_DATE = 10009,
    ID_INDICATOR_TIME = 10010,
};

class KWStatusBar : public QStatusBar {
    Q_OBJECT
public:
    enum : int { kClockTimer = 4096, kPollTimer = 4097, kAnimTimer = 4098 };
    enum : int { kFrames = 8, kImageSize = 11 };

    explicit KWStatusBar(QWidget* parent = nullptr);
    ~KWStatusBar() override;

    // Sets up the panes of the caller's ids followed by the date and the time (the
    // caller's array is only read). The third argument is not used. True on success.
    bool SetupIndicators(const unsigned* pIds, int nCount, int nUnused = 0);

    // The panes in order (pane 0 is the message area and has no label).
    int PaneCount() const { return int(m_ids.size()); }
    unsigned PaneId(int i) const { return m_ids.value(i); }
    QLabel* Pane(int i) const { return m_panes.value(i); }
    int m_nDatePane = -1;
    int m_nTimePane = -1;

    // The date and time panes: the current local time in the user's locale (short date,
    // time without seconds), each pane exactly as wide as its text.
    void UpdateDateTimePanes();
    // Starts the animation while a job's mutex exists; stops and resets it when none does.
    // Tells of the jobs that ended since the last poll.
    void CheckReportActivity();
    // The end of every job that ended since it was last asked, in the message pane.
    void AnnounceEndedReportJobs();
    // Reset: frame 0; otherwise 1, 2, ..., 7, then 1 again.
    void AdvanceBusyFrame(bool bReset);
    int Frame() const { return m_nFrame; }
    // 4098 while the indicator turns, 0 otherwise.
    int AnimTimerId() const { return m_nAnimTimer; }
    const QPixmap& FrameImage(int i) const { return m_imgBusy[i]; }

    QString m_strJobMutex1;
    QString m_strJobMutex2;

signals:
    // A click on the report indicator (the main window opens the "Report jobs" window).
    void reportIndicatorClicked();

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    void PaintIndicator();

    QVector<QPixmap> m_imgBusy;
    QList<unsigned> m_ids;
    QList<QLabel*> m_panes;
    QTimer m_clockTimer;
    QTimer m_pollTimer;
    QTimer m_animTimer;
    int m_nAnimTimer = 0;
    int m_nFrame = 0;
};
