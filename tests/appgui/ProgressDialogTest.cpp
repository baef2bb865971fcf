// Long jobs of the document in the progress dialog: it comes up once the job has taken
// a moment, counts the samples, and its Cancel button stops the job, which has kept the
// window answering meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

#include "QtTestEnvironment.h"
#include "platform/Progress.h"
#include "platform/gui/QtProgress.h"

namespace {

QProgressDialog* JobDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->objectName() == QLatin1String("JobProgress") &&
                                                         d->isVisible())
            return d;
    return nullptr;
}

class ProgressDialogTest : public ::testing::Test {
protected:
    ProgressDialogTest() { platform::InstallQtProgressDialog(); }
    ~ProgressDialogTest() override { platform::SetProgressDisplayFactory({}); }
};

TEST_F(ProgressDialogTest, CancelStopsAJobRunAsideAndTheWindowAnswersMeanwhile) {
    platform::ProgressScope progress(QStringLiteral("Re-processing all samples..."), 1000);
    std::atomic<int> done{0};
    int seenValue = -1;
    bool timerRan = false;
    // The click on Cancel, once the dialog shows (a timer of the UI thread: the loop of
    // the job answers it).
    QTimer click;
    QObject::connect(&click, &QTimer::timeout, [&] {
        timerRan = true;
        if (QProgressDialog* d = JobDialog()) {
            seenValue = d->findChild<QProgressBar*>()->value();
            if (auto* cancel = d->findChild<QPushButton*>())
                QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    click.start(100);
    progress.RunAside(
        [&] {
            // A sample at a time until the cancel, at most a generous while.
            const QDeadlineTimer limit(60000);
            while (!progress.CancelFlag()->load() && !limit.hasExpired() && done < 1000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++done;
            }
        },
        done);
    click.stop();
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(progress.Cancelled());
    EXPECT_LT(done.load(), 1000);
    EXPECT_GT(seenValue, 0) << "the dialog counts the samples";
}

TEST_F(ProgressDialogTest, AShortJobShowsNoDialogAndRunsToItsEnd) {
    platform::ProgressScope progress(QStringLiteral("Saving all result files..."), 3);
    bool shown = false;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(progress.Step(i));
        shown = shown || JobDialog() != nullptr;
    }
    EXPECT_FALSE(shown);
    EXPECT_FALSE(progress.Cancelled());
}

// A message box the job shows (a notice while a batch opens) stays on top and answers:
// the dialog does not come up over it, however long it is open, and comes up once the
// job goes on.
TEST_F(ProgressDialogTest, AMessageBoxOfTheJobIsNeverCoveredByTheDialog) {
    platform::ProgressScope progress(QStringLiteral("Opening Batch.SLD..."), 10);
    EXPECT_TRUE(progress.Step(0));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Merovan"),
                    QStringLiteral("The level defined for one or more Standards does not have a matching level."),
                    QMessageBox::Ok);
    bool covered = true;
    // Well past the moment after which the dialog shows.
    QTimer::singleShot(1500, &box, [&] {
        covered = JobDialog() != nullptr;
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(box.exec(), int(QMessageBox::Ok));
    EXPECT_FALSE(covered);
    EXPECT_TRUE(progress.Step(1));
    EXPECT_NE(JobDialog(), nullptr) << "the job has taken its moment: the dialog shows";
}

} // namespace
