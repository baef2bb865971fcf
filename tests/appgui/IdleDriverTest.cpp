// Idle processing in the GUI event loop: a pass of idle steps once the loop has handled
// what happened, none while nothing happens, a new pass after input.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "QtTestEnvironment.h"
#include "app/IdleDriver.h"

namespace {

// Runs the event loop for ms milliseconds (the loop waits for events, as the program's does).
void RunLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the tests before left behind (windows closing, objects deleted later, queued calls)
// is handled before a driver starts counting: it would be activity of its own.
void SettleLoop() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RunLoop(100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(IdleDriver, OnePassAfterEachActivityAndNoneWhileNothingHappens) {
    SettleLoop();
    QList<long> counts;
    // Steps 0 and 1 want more idle time, step 2 does not.
    CIdleDriver idle([&](long n) {
        counts << n;
        return n < 2;
    });
    RunLoop(50);
    EXPECT_EQ(counts, (QList<long>{0, 1, 2}));

    // Nothing happens: no further pass, however long the loop waits.
    counts.clear();
    RunLoop(150);
    EXPECT_TRUE(counts.isEmpty());

    // Typing into a window starts a new pass from 0.
    QLineEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    RunLoop(30);
    counts.clear();
    QTest::keyClicks(&edit, "ab");
    RunLoop(50);
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.mid(counts.size() - 3), (QList<long>{0, 1, 2}));
    EXPECT_EQ(edit.text(), QStringLiteral("ab"));
}

TEST(IdleDriver, AStepThatAlwaysWantsMoreIsCutOff) {
    long steps = 0;
    CIdleDriver idle([&](long) {
        ++steps;
        return true;
    });
    RunLoop(200);
    EXPECT_EQ(steps, CIdleDriver::kMaxStepsPerPass);
}

TEST(IdleDriver, HeapIsTrimmedOnlyAfterAQuietSpell) {
    CIdleDriver idle([](long) { return false; });
    idle.SetQuietTrimInterval(2000);  // far longer than the gaps between the keys, on a loaded machine too
    QLineEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // Input every 50 ms: no trim while it goes on, whatever passes the idle steps run
    // (showing the window may itself have been followed by a quiet spell).
    const long before = idle.QuietTrimsRun();
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(&edit, 'a');
        RunLoop(50);
    }
    EXPECT_EQ(idle.QuietTrimsRun(), before);
    // Then quiet: one trim, and no more while nothing happens.
    for (int waited = 0; waited < 20000 && idle.QuietTrimsRun() == before; waited += 100)
        RunLoop(100);
    EXPECT_EQ(idle.QuietTrimsRun(), before + 1);
    RunLoop(2500);
    EXPECT_EQ(idle.QuietTrimsRun(), before + 1);
}

} // namespace
