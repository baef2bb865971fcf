/*
 * Shows the shared list of report jobs as a five-column table that a timer brings up to date. Each
 * refresh takes a new copy of the list and writes row r from job r, so the row number is the one
 * link between the table and a job. The buttons go by the same index: Abort raises the chosen
 * job's flag without waiting for the job, and Clear Finished drops ended jobs from the list. Both
 * then refresh, which also settles whether Abort is enabled.
 */
#include "reports/ReportJobsWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "reports/ReportJobStatus.h"

namespace {

// Stays empty until the job has set a total, so no "0 of 0" appears; 2 done of 5 gives "2 of 5".
QString ProgressText(const CReportJobStatus::Snapshot& s) {
    return s.nTotal > 0 ? QStringLiteral("%1 of %2").arg(s.nDone).arg(s.nTotal) : QString();
}

// Where the files went and why reports were not made: the reasons first.
QString ResultText(const CReportJobStatus::Snapshot& s) {
    return (s.failures + s.outputs).join(QStringLiteral("; "));
}

bool IsActive(CReportJobStatus::State state) {
    return state == CReportJobStatus::kWaiting || state == CReportJobStatus::kRunning;
}

} // namespace

CReportJobsWindow::CReportJobsWindow(QWidget* pParent) : QWidget(pParent, Qt::Tool) {
    setObjectName(QStringLiteral("reportJobsWindow"));
    setWindowTitle(QStringLiteral("Report jobs"));
    m_pTable = new QTableWidget(0, 5, this);
    m_pTable->setObjectName(QStringLiteral("jobTable"));
    m_pTable->setHorizontalHeaderLabels({QStringLiteral("Job"), QStringLiteral("State"), QStringLiteral("Reports"),
                                         QStringLiteral("Current report"), QStringLiteral("Result")});
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    m_pTable->setColumnWidth(0, 230);
    m_pTable->setColumnWidth(1, 90);
    m_pTable->setColumnWidth(2, 80);
    m_pTable->setColumnWidth(3, 170);
    // A long path keeps its file name in view (the whole of it in the tooltip).
    m_pTable->setTextElideMode(Qt::ElideMiddle);
    m_pTable->verticalHeader()->hide();
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pAbort = new QPushButton(QStringLiteral("&Abort"), this);
    m_pAbort->setObjectName(QStringLiteral("abortButton"));
    m_pClear = new QPushButton(QStringLiteral("&Clear Finished"), this);
    m_pClear->setObjectName(QStringLiteral("clearButton"));
    auto* pClose = new QPushButton(QStringLiteral("Close"), this);
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pAbort);
    pButtons->addWidget(m_pClear);
    pButtons->addStretch();
    pButtons->addWidget(pClose);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTable);
    pLayout->addLayout(pButtons);
    connect(m_pAbort, &QPushButton::clicked, this, &CReportJobsWindow::OnAbort);
    connect(m_pClear, &QPushButton::clicked, this, &CReportJobsWindow::OnClear);
    connect(pClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_pTable, &QTableWidget::itemSelectionChanged, this, &CReportJobsWindow::UpdateButtons);
    connect(&m_timer, &QTimer::timeout, this, &CReportJobsWindow::Refresh);
    // Jobs send no signal when their status changes, so polling four times a second is what makes
    // their progress visible here.
    m_timer.start(250);
    resize(980, 260);
    Refresh();
}

CReportJobsWindow* CReportJobsWindow::ShowWindow(QWidget* pParent) {
    // The window deletes itself on close, which sets this pointer to null; a plain pointer would
    // dangle at the next call. The parent passed in counts only when a new window is made.
    static QPointer<CReportJobsWindow> s_window;
    if (!s_window) {
        s_window = new CReportJobsWindow(pParent);
        s_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    s_window->Refresh();
    s_window->show();
    s_window->raise();
    s_window->activateWindow();
    return s_window;
}

void CReportJobsWindow::Refresh() {
    const auto jobs = ReportJobList();
    // Read before the row count changes, because removing rows can move the table's current row.
    const int nSelected = m_pTable->currentRow();
    m_pTable->setRowCount(int(jobs.size()));
    for (int r = 0; r < int(jobs.size()); ++r) {
        const CReportJobStatus::Snapshot s = jobs[size_t(r)]->Read();
        const QString texts[5] = {jobs[size_t(r)]->Kind(), CReportJobStatus::StateText(s.state), ProgressText(s),
                                  s.strCurrent, ResultText(s)};
        for (int c = 0; c < 5; ++c) {
            QTableWidgetItem* pItem = m_pTable->item(r, c);
            // A cell's item is made once, then owned by the table and reused by later refreshes.
            if (!pItem) {
                pItem = new QTableWidgetItem;
                m_pTable->setItem(r, c, pItem);
            }
            if (pItem->text() != texts[c]) {
                pItem->setText(texts[c]);
                // The whole result, one file or reason a line, when the cell is too narrow.
                if (c == 4)
                    pItem->setToolTip((s.failures + s.outputs).join(u'\n'));
            }
        }
    }
    if (nSelected >= int(jobs.size()))
        m_pTable->clearSelection();
    UpdateButtons();
}

void CReportJobsWindow::UpdateButtons() {
    const auto jobs = ReportJobList();
    const int r = m_pTable->currentRow();
    // The current row can outlive a cleared selection, so both are checked. A job already asked to
    // abort keeps the button disabled while it finishes its current report.
    const bool bActive = r >= 0 && r < int(jobs.size()) && m_pTable->selectionModel()->hasSelection()
                      && IsActive(jobs[size_t(r)]->Read().state) && !jobs[size_t(r)]->IsAbortRequested();
    m_pAbort->setEnabled(bActive);
}

void CReportJobsWindow::OnAbort() {
    const auto jobs = ReportJobList();
    const int r = m_pTable->currentRow();
    if (r >= 0 && r < int(jobs.size()))
        jobs[size_t(r)]->Abort();
    Refresh();
}

void CReportJobsWindow::OnClear() {
    ClearEndedReportJobs();
    // The jobs that stay move up: with job 0 done and job 1 running, the running job becomes row
    // 0. A kept selection could then point at a different job.
    m_pTable->clearSelection();
    Refresh();
}
