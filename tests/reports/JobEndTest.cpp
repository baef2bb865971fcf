// A report job's end says where each file went (the "Report jobs" window and the status
// bar), and a job whose report could not be written says why, with the system's reason,
// and records no success: no "Saved Report file" event, no file-tracking record.
#include "ReportFixture.h"

#include <QTableWidget>
#include <QTest>

#include "app/StatusBar.h"
#include "reports/ReportJobsWindow.h"
#include "tests/support/FileLimits.h"

#include <cerrno>
#include <cstring>

namespace {

class JobEnd : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        ClearEndedReportJobs();
        QDir().mkpath(Path("printed"));
        morlen::SetPrintTarget(&printer);
    }
    void TearDown() override {
        ReportFixture::TearDown();
        morlen::SetPrintTarget(nullptr);
    }
    // Runs a job to its end; its entry in the job list.
    CReportJobStatusPtr RunSampleJob() {
        auto* job = new CMerovanReportThread(*bracket);
        job->m_bSampleReports = true;
        const CReportJobStatusPtr status = job->Status();
        RunToEnd(job);
        return status;
    }
    CReportJobStatusPtr RunLongSummary() {
        auto* job = new COstrelReportThread(*doc->GetTalloFile(), 0);
        EXPECT_TRUE(job->m_bConstructed);
        job->m_bFullExcelSummary = true;
        job->m_hAbortEvent = doc->GetAbortEvent();
        const CReportJobStatusPtr status = job->Status();
        EXPECT_TRUE(job->StartThread());
        EXPECT_TRUE(WaitForReportJobs(120000));
        return status;
    }
    // What the status bar's message pane says once its poll has seen the job's end.
    static QString StatusBarMessage() {
        KWStatusBar bar;
        const unsigned ids[] = {ID_SEPARATOR, ID_INDICATOR_REPORT};
        bar.SetupIndicators(ids, 2);
        bar.show();
        (void)QTest::qWaitFor([&] { return !bar.currentMessage().isEmpty(); }, 20000);
        return bar.currentMessage();
    }
    static QString NoSpace() { return QString::fromLocal8Bit(std::strerror(ENOSPC)); }
    PdfPrintTarget printer{Path("printed")};
};

TEST_F(JobEnd, ADoneJobSaysWhereEachFileWent) {
    SetReports({Report(Template("Saved.mrt"), kSaveAsPDF, true), Report(Template("Printed.mrt"), kSaveAsNone, true)});
    Select({10});
    const CReportJobStatusPtr status = RunSampleJob();
    const QString saved = QDir::toNativeSeparators(RowFolder(10) + '/' + RawName(10) + "Saved.pdf");
    ASSERT_EQ(status->Read().state, CReportJobStatus::kDone);
    EXPECT_EQ(status->Read().outputs, (QStringList{"Saved " + saved, "Printed on the default printer"}));
    EXPECT_EQ(status->EndText(),
              "Sample and summary reports done: Saved " + saved + "; Printed on the default printer");

    CReportJobsWindow* window = CReportJobsWindow::ShowWindow(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->Refresh();
    QTableWidget* table = window->Table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), "Result");
    EXPECT_EQ(table->item(0, 4)->text(), "Saved " + saved + "; Printed on the default printer");
    EXPECT_EQ(table->item(0, 4)->toolTip(), "Saved " + saved + "\nPrinted on the default printer");
    window->close();

    EXPECT_EQ(StatusBarMessage(), status->EndText());
    // Told once: a second bar has nothing more to say of it.
    KWStatusBar again;
    again.AnnounceEndedReportJobs();
    EXPECT_EQ(again.currentMessage(), QString());
}

TEST_F(JobEnd, AReportOnAFullDiskFailsWithTheSystemsReasonAndRecordsNoSuccess) {
    testsupport::SmallFileSystem fs(Path("small"), 384);
    if (!fs.IsMounted())
        GTEST_SKIP() << fs.WhyNot().toStdString();
    // The sample's reports go to a folder on the small file system, where its raw file is
    // a link to the demo's.
    QDir().mkpath(fs.Path("run"));
    for (const QFileInfo& raw : QDir(RowFolder(10)).entryInfoList({RawName(10) + ".*"}, QDir::Files))
        ASSERT_TRUE(QFile::link(raw.absoluteFilePath(), fs.Path("run/" + raw.fileName())));
    const QStringList links = QDir(fs.Path("run")).entryList(QDir::Files);
    ASSERT_FALSE(links.isEmpty());
    bracket->GetTalloFile()->SeqRow(10)->Path(fs.Path("run"));
    SetReports({Report(Template("Saved.mrt"), kSaveAsPDF, true)});
    Select({10});
    fs.Fill();
    prompts.ExpectMessage(platform::IDOK, NoSpace());
    const CReportJobStatusPtr status = RunSampleJob();
    EXPECT_EQ(status->Read().state, CReportJobStatus::kFailed);
    EXPECT_TRUE(status->EndText().contains(NoSpace())) << status->EndText().toStdString();
    EXPECT_TRUE(status->Read().outputs.isEmpty());
    EXPECT_EQ(QDir(fs.Path("run")).entryList(QDir::Files | QDir::Hidden), links);
    EXPECT_EQ(Events("Saved Report file"), QList<QStringList>{});
    EXPECT_EQ(Events("Print Sample Reports"), QList<QStringList>{});
    EXPECT_EQ(Count("file_tracking"), 0);
    EXPECT_EQ(StatusBarMessage(), status->EndText());
    ExpectCleanState();
}

TEST_F(JobEnd, ASummaryOnAFullDiskFailsWithTheSystemsReasonAndRecordsNoSuccess) {
    testsupport::SmallFileSystem fs(Path("small"), 384);
    if (!fs.IsMounted())
        GTEST_SKIP() << fs.WhyNot().toStdString();
    doc->GetKVRFile()->FileName(fs.Path("Demo.KVR"));
    fs.Fill();
    prompts.ExpectMessage(platform::IDOK, NoSpace());
    CReportJobStatusPtr status = RunLongSummary();
    EXPECT_EQ(status->Read().state, CReportJobStatus::kFailed);
    EXPECT_TRUE(status->EndText().startsWith("Report sections and summaries failed: Failed to generate Excel full report"))
        << status->EndText().toStdString();
    EXPECT_TRUE(status->EndText().contains(NoSpace()));
    EXPECT_EQ(Events("Saved Report file"), QList<QStringList>{});
    EXPECT_EQ(Count("file_tracking"), 0);

    // With room again the same job says where the workbook went.
    fs.Empty();
    status = RunLongSummary();
    const QString file = QDir::toNativeSeparators(fs.Path("Demo_Long_Summary.xlsx"));
    EXPECT_EQ(status->Read().state, CReportJobStatus::kDone);
    EXPECT_EQ(status->EndText(), "Report sections and summaries done: Saved " + file);
    EXPECT_EQ(Events("Saved Report file").size(), 1);
}

} // namespace
