#include "platform/Sync.h"
#include "platform/gui/QtPrompts.h"
#include "TestApp.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

TEST(NamedMutexes, ExistWhileAHandleIsOpen) {
    const QString name = "MerovanReportThread37913";
    EXPECT_FALSE(NamedMutex::Exists(name));
    EXPECT_FALSE(NamedMutex::Open(name).IsValid());

    bool existed = true;
    NamedMutex first = NamedMutex::Create(name, false, &existed);
    ASSERT_TRUE(first.IsValid());
    EXPECT_FALSE(existed);
    EXPECT_TRUE(NamedMutex::Exists(name));

    NamedMutex second = NamedMutex::Create(name, true, &existed);
    EXPECT_TRUE(existed) << "the second create reports the existing object";
    NamedMutex opened = NamedMutex::Open(name);
    EXPECT_TRUE(opened.IsValid());
    EXPECT_EQ(opened.Name(), name);
    EXPECT_FALSE(opened.Release()) << "initialOwner is ignored for an existing mutex";

    first.Close();
    second.Close();
    EXPECT_TRUE(NamedMutex::Exists(name)) << "one handle is still open";
    opened.Close();
    EXPECT_FALSE(NamedMutex::Exists(name));
    EXPECT_FALSE(NamedMutex::Exists("OstrelReportThread37913"));
}

TEST(NamedMutexes, TryClaimLetsExactlyOneJobRun) {
    const QString name = "OstrelReportThread37913";
    constexpr int kThreads = 8;
    std::atomic<int> winners{0};
    std::atomic<bool> go{false};
    std::vector<NamedMutex> claims(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            claims[i] = NamedMutex::TryClaim(name);
            if (claims[i].IsValid())
                ++winners;
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(winners.load(), 1);
    EXPECT_TRUE(NamedMutex::Exists(name));
    EXPECT_FALSE(NamedMutex::TryClaim(name).IsValid());
    for (auto& c : claims)
        c.Close();
    EXPECT_FALSE(NamedMutex::Exists(name));
    NamedMutex again = NamedMutex::TryClaim(name);
    EXPECT_TRUE(again.IsValid());
    EXPECT_TRUE(again.Release()) << "the claim is owned by the claiming thread";
}

TEST(NamedMutexes, WaitTimesOutUntilTheOwnerReleases) {
    NamedMutex job = NamedMutex::Create("TestJob", true);
    ASSERT_TRUE(job.IsValid());
    EXPECT_EQ(job.Wait(0), WAIT_OBJECT_0) << "recursive for its owner";
    EXPECT_TRUE(job.Release());

    std::atomic<int> first{-2}, second{-2};
    std::atomic<bool> releasedByOther{true};
    // The owner releases only once the waiter's first wait has timed out.
    std::latch timedOut(1);
    std::thread waiter([&] {
        NamedMutex h = NamedMutex::Open("TestJob");
        releasedByOther = h.Release();
        const auto t0 = std::chrono::steady_clock::now();
        first = h.Wait(50);
        EXPECT_GE(std::chrono::steady_clock::now() - t0, 45ms);
        timedOut.count_down();
        second = h.Wait(30000);
        if (second == WAIT_OBJECT_0)
            h.Release();
    });
    timedOut.wait();
    EXPECT_TRUE(job.Release());
    EXPECT_FALSE(job.Release()) << "no longer owned";
    waiter.join();
    EXPECT_FALSE(releasedByOther.load());
    EXPECT_EQ(first.load(), WAIT_TIMEOUT);
    EXPECT_EQ(second.load(), WAIT_OBJECT_0);
    EXPECT_EQ(NamedMutex().Wait(0), WAIT_FAILED);
}

TEST(Events, ManualResetReleasesEveryWaiterAndStaysSet) {
    Event abort = Event::CreateManualReset(false);
    ASSERT_TRUE(abort.IsValid());
    EXPECT_EQ(abort.Wait(0), WAIT_TIMEOUT);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (abort.Wait(kInfinite) == WAIT_OBJECT_0)
                ++passed;
        });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(passed.load(), 0);
    abort.Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(passed.load(), 4);
    EXPECT_EQ(abort.Wait(0), WAIT_OBJECT_0) << "manual reset: stays set";
    EXPECT_TRUE(abort.IsSet());
    abort.Reset();
    EXPECT_EQ(abort.Wait(10), WAIT_TIMEOUT);
}

TEST(Events, NamedEventsShareTheNamespaceWithMutexes) {
    bool existed = true;
    Event e = Event::CreateManualReset(true, "Shared", &existed);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(Event::Exists("Shared"));
    Event e2 = Event::CreateManualReset(false, "Shared", &existed);
    EXPECT_TRUE(existed);
    EXPECT_TRUE(e2.IsSet()) << "the existing object keeps its state";
    EXPECT_FALSE(NamedMutex::Create("Shared").IsValid());
    EXPECT_FALSE(NamedMutex::TryClaim("Shared").IsValid());
    EXPECT_FALSE(NamedMutex::Exists("Shared"));
    EXPECT_TRUE(Event::Open("Shared").IsValid());
    e.Close();
    e2.Close();
    EXPECT_FALSE(Event::Exists("Shared"));
    EXPECT_TRUE(NamedMutex::Create("Shared").IsValid());
}

// The GUI thread waits for a job whose worker asks a question first: waiting while
// processing events lets the question through instead of deadlocking.
TEST(NamedMutexes, GuiWaitLetsTheWorkersMessageBoxThrough) {
    testing_support::EnsureApp();
    QtPrompts prompts;
    ScopedPrompts scope(prompts);
    std::atomic<bool> claimed{false};
    std::atomic<int> answer{0};
    std::thread worker([&] {
        NamedMutex job = NamedMutex::TryClaim("MerovanReportThread37913");
        claimed = true;
        answer = platform::MessageBox("Job question", "", kMB_YESNO);
        job.Release();
    });
    while (!claimed)
        std::this_thread::yield();
    std::function<void()> click = [&click] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(5, click);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (box->standardButton(b) == QMessageBox::Yes)
                QTest::mouseClick(b, Qt::LeftButton);
    };
    QTimer::singleShot(0, click);
    NamedMutex h = NamedMutex::Open("MerovanReportThread37913");
    if (h.IsValid()) {
        EXPECT_EQ(h.WaitProcessingEvents(10000), WAIT_OBJECT_0);
        h.Release();
    }
    worker.join();
    EXPECT_EQ(answer.load(), IDYES);
}
