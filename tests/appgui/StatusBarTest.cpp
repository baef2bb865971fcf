// The status bar: its panes, the date and time as wide as their text, and the report
// indicator driven by the two job mutexes.
#include <gtest/gtest.h>

#include <QTest>

#include "QtTestEnvironment.h"
#include "app/StatusBar.h"
#include "platform/Sync.h"

namespace {

class StatusBarTest : public ::testing::Test {
protected:
    StatusBarTest() {
        const unsigned ids[] = {ID_SEPARATOR, ID_INDICATOR_REPORT, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
        EXPECT_TRUE(bar.SetupIndicators(ids, 5));
        bar.resize(900, 24);
        bar.show();
    }
    KWStatusBar bar;
};

TEST_F(StatusBarTest, PanesAreTheCallersFollowedByDateAndTime) {
    EXPECT_EQ(bar.PaneCount(), 7);
    const unsigned expected[] = {ID_SEPARATOR, ID_INDICATOR_REPORT, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                 ID_INDICATOR_SCRL, ID_INDICATOR_DATE, ID_INDICATOR_TIME};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(bar.PaneId(i), expected[i]) << i;
    EXPECT_EQ(bar.m_nDatePane, 5);
    EXPECT_EQ(bar.m_nTimePane, 6);
    EXPECT_EQ(bar.m_strJobMutex1, "OstrelReportThread37913");
    EXPECT_EQ(bar.m_strJobMutex2, "MerovanReportThread37913");
    // The lock keys cannot be read here: blank.
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(bar.Pane(i)->text().isEmpty()) << i;
    // The caller's array is only read: a one-entry array works as well.
    KWStatusBar small;
    const unsigned one[] = {ID_SEPARATOR};
    EXPECT_TRUE(small.SetupIndicators(one, 1));
    EXPECT_EQ(small.PaneCount(), 3);
    EXPECT_EQ(small.PaneId(2), unsigned(ID_INDICATOR_TIME));
}

TEST_F(StatusBarTest, DateAndTimePanesAreAsWideAsTheirText) {
    for (int i : {bar.m_nDatePane, bar.m_nTimePane}) {
        QLabel* pane = bar.Pane(i);
        ASSERT_FALSE(pane->text().isEmpty()) << i;
        EXPECT_TRUE(pane->isEnabled());
        const int textWidth = pane->fontMetrics().horizontalAdvance(pane->text());
        EXPECT_GE(pane->width(), textWidth) << i;
        EXPECT_LE(pane->width(), textWidth + 8) << i;
        // A pane narrower than its text is widened at the next update.
        pane->setFixedWidth(3);
        bar.UpdateDateTimePanes();
        EXPECT_GE(pane->width(), textWidth) << i;
    }
    EXPECT_FALSE(bar.Pane(bar.m_nTimePane)->text().contains(QRegularExpression(":\\d\\d:\\d\\d")));
}

TEST_F(StatusBarTest, IndicatorTurnsWhileAJobMutexExists) {
    EXPECT_EQ(bar.Frame(), 0);
    bar.CheckReportActivity();
    EXPECT_EQ(bar.AnimTimerId(), 0);

    // Both jobs: one animation.
    platform::NamedMutex a = platform::NamedMutex::Create(bar.m_strJobMutex1);
    platform::NamedMutex b = platform::NamedMutex::Create(bar.m_strJobMutex2);
    bar.CheckReportActivity();
    EXPECT_EQ(bar.AnimTimerId(), KWStatusBar::kAnimTimer);
    bar.CheckReportActivity();
    EXPECT_EQ(bar.AnimTimerId(), KWStatusBar::kAnimTimer);
    QList<int> frames;
    for (int i = 0; i < 8; ++i) {
        bar.AdvanceBusyFrame(false);
        frames << bar.Frame();
    }
    EXPECT_EQ(frames, (QList<int>{1, 2, 3, 4, 5, 6, 7, 1}));
    // The pane shows the frame's image.
    const QImage shown = bar.Pane(1)->pixmap().toImage();
    EXPECT_EQ(shown, bar.FrameImage(1).toImage());
    EXPECT_NE(bar.FrameImage(1).toImage(), bar.FrameImage(2).toImage());

    // One job left: still turning; none left: still at the next poll, frame 0.
    a.Close();
    bar.CheckReportActivity();
    EXPECT_EQ(bar.AnimTimerId(), KWStatusBar::kAnimTimer);
    b.Close();
    bar.CheckReportActivity();
    EXPECT_EQ(bar.AnimTimerId(), 0);
    EXPECT_EQ(bar.Frame(), 0);
    EXPECT_EQ(bar.Pane(1)->pixmap().toImage(), bar.FrameImage(0).toImage());
}

TEST_F(StatusBarTest, ThePollAndTheAnimationRunOnTheirTimers) {
    platform::NamedMutex job = platform::NamedMutex::Create(bar.m_strJobMutex2);
    // The 2-second poll starts the animation, whose 500 ms steps turn the indicator.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.Frame() >= 2; }, 20000));
    job.Close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.AnimTimerId() == 0; }, 20000));
    EXPECT_EQ(bar.Frame(), 0);
}

} // namespace
