// Report jobs at work while the UI thread edits the document and opens it again: the
// jobs work on their copies (run this under ThreadSanitizer too: the Tsan build type),
// and the UI thread keeps answering events: a loop the jobs blocked would wait for their
// seconds of work, while a loaded machine's scheduling alone can take tens of milliseconds.
#include "ReportFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "suite/dorvex/ProcMethod.h"

namespace {

using ReportConcurrency = ReportFixture;

// The longest wait of a posted event while the loop runs for ms milliseconds.
qint64 LongestEventWait(int ms) {
    qint64 longest = 0;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < ms) {
        QElapsedTimer wait;
        wait.start();
        bool handled = false;
        QTimer::singleShot(0, [&] { handled = true; });
        while (!handled)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, wait.elapsed());
    }
    return longest;
}

TEST_F(ReportConcurrency, JobsOnCopiesWhileTheDocumentIsEditedAndReopened) {
    SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsPDF, true, true, true)},
               {Summary(QStringLiteral("SummaryReport.mrt"), kSaveAsPDF)});
    Select({1, 2, 3, 7, 8, 10, 11, 12});
    auto* sample = new CMerovanReportThread(*bracket);
    sample->m_bSampleReports = true;
    sample->m_bSummaryReports = true;
    sample->m_hAbortEvent = doc->GetAbortEvent();
    auto* summary = new COstrelReportThread(*doc->GetTalloFile(), 0);
    summary->m_bFullExcelSummary = true;
    summary->m_bShortExcelSummary = true;
    summary->m_hAbortEvent = doc->GetAbortEvent();
    sample->StartThread();
    summary->StartThread();

    // The UI edits the bracket the jobs were made from, then opens the batch again.
    for (int i = 0; i < doc->GetTalloFile()->NumSeqRows(); ++i)
        doc->GetTalloFile()->SeqRow(i)->SampleName(QStringLiteral("Edited %1").arg(i));
    doc->m_signatures1 = QStringList{"changed"};
    doc->SetModifiedFlag(true);
    EXPECT_LT(LongestEventWait(300), 500);
    QString error;
    ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, Path("demo"), &error)) << error.toStdString();
    EXPECT_LT(LongestEventWait(300), 500);
    ASSERT_TRUE(WaitForReportJobs(180000));

    // The reports show the samples as they were when the jobs were built.
    EXPECT_EQ(Events("Print % Reports").size(), 2);
    EXPECT_GE(Events("Saved Report file").size(), 10);
    ExpectCleanState();
}

} // namespace
