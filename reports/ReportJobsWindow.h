#pragma once
// The non-modal "Report jobs" window: every report job of this run with its kind, its
// state, n of m reports, the report under way and its result (where each file went,
// why reports were not made); Abort stops the chosen job after its current report. Opened from the status bar's report indicator; one window at a
// time, refreshed while it is shown.

#include <QTimer>
#include <QWidget>

class QPushButton;
class QTableWidget;

class CReportJobsWindow : public QWidget {
    Q_OBJECT
public:
    explicit CReportJobsWindow(QWidget* pParent = nullptr);

    // Shows the one window (made on first use) in front of the parent.
    static CReportJobsWindow* ShowWindow(QWidget* pParent);

    // Reads the job list again.
    void Refresh();
    QTableWidget* Table() const { return m_pTable; }
    QPushButton* AbortButton() const { return m_pAbort; }

private:
    void OnAbort();
    void OnClear();
    void UpdateButtons();

    QTableWidget* m_pTable = nullptr;
    QPushButton* m_pAbort = nullptr;
    QPushButton* m_pClear = nullptr;
    QTimer m_timer;
};
