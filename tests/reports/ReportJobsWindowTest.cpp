// The "Report jobs" window on the offscreen platform: a running sample job is listed
// with its progress; choosing it and clicking Abort stops it after its current report.
#include "ReportFixture.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <mutex>

#include "reports/ReportJobsWindow.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/morlen/ReportDocument.h"
#include <thread>
#include "suite/tivrak/WordDriver.h"

namespace {

// Holds every report until the test lets it go; counts the reports it made.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> reports{0};
};

class GateDriver : public CGRD_WordDriver {
public:
    explicit GateDriver(std::shared_ptr<Gate> g) : m_g(std::move(g)) {}
    int Initialize() override { return 1; }
    int OpenTemplate(QString, QString) override { return 1; }
    int RunMacro(QString) override { return 1; }
    int CreateDataDoc(QString) override {
        ++m_g->reports;
        while (!m_g->open)
            QThread::msleep(2);
        return 1;
    }
    int Cleanup() override { return 1; }

private:
    std::shared_ptr<Gate> m_g;
};

using ReportJobsWindowTest = ReportFixture;

TEST_F(ReportJobsWindowTest, ListsTheRunningJobAndAbortsItAfterItsCurrentReport) {
    ClearEndedReportJobs();
    SetReports({Report(Template("A.mrt"), kSaveAsNone, true), Report(Template("B.mrt"), kSaveAsNone, true)});
    Select({10, 11});
    auto gate = std::make_shared<Gate>();
    auto* job = new CMerovanReportThread(*bracket);
    job->m_bSampleReports = true;
    job->SetWordDriver(std::make_unique<GateDriver>(gate));
    job->m_hAbortEvent = doc->GetAbortEvent();
    const CReportJobStatusPtr status = job->Status();
    job->StartThread();

    CReportJobsWindow* window = CReportJobsWindow::ShowWindow(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTableWidget* table = window->Table();
    // The job's row shows its first report under way.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        window->Refresh();
        // The job names its current report a moment after it is under way: wait for both.
        return table->rowCount() == 1 && table->item(0, 1)->text() == "Running" &&
               table->item(0, 2)->text() == "0 of 4" && table->item(0, 3)->text().contains("A");
    }, 30000));
    EXPECT_EQ(table->item(0, 0)->text(), "Sample and summary reports");
    EXPECT_FALSE(window->AbortButton()->isEnabled());   // nothing chosen yet

    // Choose the row with the mouse, then Abort.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 0)).center());
    ASSERT_TRUE(window->AbortButton()->isEnabled());
    QTest::mouseClick(window->AbortButton(), Qt::LeftButton);
    EXPECT_TRUE(status->IsAbortRequested());
    EXPECT_FALSE(window->AbortButton()->isEnabled());
    gate->open = true;
    ASSERT_TRUE(WaitForReportJobs(60000));
    EXPECT_EQ(gate->reports.load(), 1);
    window->Refresh();
    EXPECT_EQ(table->item(0, 1)->text(), "Aborted");
    // Clear Finished forgets it.
    QTest::mouseClick(window->findChild<QPushButton*>("clearButton"), Qt::LeftButton);
    EXPECT_EQ(table->rowCount(), 0);
    window->close();
    ExpectCleanState();
}

// Printing waits at the gate too.
class GatePrintTarget : public morlen::CPrintTarget {
public:
    explicit GatePrintTarget(std::shared_ptr<Gate> g) : m_g(std::move(g)) {}
    bool Print(const CReportDocument& doc, const QVariantMap&, QString*) override {
        {
            std::lock_guard l(m);
            titles << doc.m_strTitle;
        }
        while (!m_g->open)
            QThread::msleep(2);
        return true;
    }
    std::mutex m;
    QStringList titles;

private:
    std::shared_ptr<Gate> m_g;
};

TEST_F(ReportJobsWindowTest, ClosingWithBothKindsRunningStopsEachAfterItsCurrentReport) {
    SetReports({Report(Template("A.mrt"), kSaveAsNone, true), Report(Template("B.mrt"), kSaveAsNone, true)});
    Select({10, 11});
    auto gate = std::make_shared<Gate>();
    GatePrintTarget printer(gate);
    morlen::SetPrintTarget(&printer);
    auto* sample = new CMerovanReportThread(*bracket);
    sample->m_bSampleReports = true;
    sample->SetWordDriver(std::make_unique<GateDriver>(gate));
    sample->m_hAbortEvent = doc->GetAbortEvent();
    sample->StartThread();
    prompts.ExpectDialog("PageSetup", platform::IDOK);
    auto* sections = new COstrelReportThread(*doc->GetTalloFile(), 0);
    sections->m_bCoverPage = true;
    sections->m_bComponentReport = true;
    sections->m_hAbortEvent = doc->GetAbortEvent();
    ASSERT_TRUE(sections->StartThread());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        std::lock_guard l(printer.m);
        return gate->reports.load() == 1 && printer.titles.size() == 1;
    }, 30000));
    // The gate opens once the window told the jobs to abort.
    std::thread opener([&] {
        while (!doc->GetAbortEvent()->IsSet())
            QThread::msleep(2);
        gate->open = true;
    });
    prompts.ExpectMessage(platform::IDYES, "Background printing is currently running");
    EXPECT_TRUE(doc->CanCloseFrame());
    opener.join();
    ASSERT_TRUE(WaitForReportJobs(60000));
    EXPECT_EQ(gate->reports.load(), 1);
    EXPECT_EQ(printer.titles, QStringList{"Signature Page"});
    ExpectCleanState();
    morlen::SetPrintTarget(nullptr);
    doc->GetAbortEvent()->Reset();
}

} // namespace
