// The report jobs as the document sees them: their mutexes, the queue question, the
// abort event, and closing the window while they run.
#include "SaveFixture.h"

#include <QThread>
#include <condition_variable>
#include <mutex>

#include "document/ReportJobs.h"
#include "platform/Sync.h"
#include "reports/ReportThreads.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/KVRFile.h"

namespace {

const QString kGenerator = QStringLiteral("OstrelReportThread37913");
const QString kDriver = QStringLiteral("MerovanReportThread37913");

// What a test job saw, shared with the test (the job deletes itself).
struct Probe {
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    bool release = false;
    bool askWhenAborted = false;
    int answer = 0;
    QList<int> sections;
    bool abortSeen = false;

    void Start() {
        std::lock_guard l(m);
        started = true;
        cv.notify_all();
    }
    bool WaitStarted() {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(30), [this] { return started; });
    }
    // Holds the job until the abort event is set or the test releases it.
    void Hold(const CAbortEventPtr& abort) {
        std::unique_lock l(m);
        while (!release && !(abort && abort->IsSet()))
            cv.wait_for(l, std::chrono::milliseconds(5));
        abortSeen = abort && abort->IsSet();
    }
    void Release() {
        std::lock_guard l(m);
        release = true;
        cv.notify_all();
    }
};

class TestGenerator : public COstrelReportThread {
public:
    TestGenerator(const CTalloFile& file, std::shared_ptr<Probe> probe) : COstrelReportThread(file, 0), m_p(probe) {}

protected:
    bool GenerateSection(int nSection) override {
        m_p->Start();
        m_p->Hold(m_hAbortEvent);
        if (m_p->abortSeen && m_p->askWhenAborted)
            m_p->answer = platform::MessageBox(QStringLiteral("Stop the job question?"), QString(), platform::kMB_YESNO);
        std::lock_guard l(m_p->m);
        m_p->sections << nSection;
        return true;
    }

private:
    std::shared_ptr<Probe> m_p;
};

class TestDriver : public CMerovanReportThread {
public:
    TestDriver(const CBracket& bracket, std::shared_ptr<Probe> probe) : CMerovanReportThread(bracket), m_p(probe) {}

protected:
    int PrintSampleReports() override {
        m_p->Start();
        m_p->Hold(m_hAbortEvent);
        return 1;
    }

private:
    std::shared_ptr<Probe> m_p;
};

class ReportJobs : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        theApp.SetDocument(doc.get());
        doc->SetReportJobWaitLimit(60000);
    }
    void TearDown() override {
        doc->GetAbortEvent()->Set();
        EXPECT_TRUE(WaitForReportJobs(30000));
        theApp.SetDocument(nullptr);
        SaveFixture::TearDown();
    }
    std::shared_ptr<Probe> StartGenerator(bool bAsk = false) {
        auto probe = std::make_shared<Probe>();
        probe->askWhenAborted = bAsk;
        auto* job = new TestGenerator(*doc->GetTalloFile(), probe);
        EXPECT_TRUE(job->m_bConstructed);
        job->m_bShortExcelSummary = true;
        job->m_hAbortEvent = doc->GetAbortEvent();
        EXPECT_TRUE(job->StartThread());
        return probe;
    }
    // Polls a state the jobs reach on their own threads; false after the limit.
    template <class Pred>
    static bool WaitUntil(Pred pred, int nLimitMs = 30000) {
        for (int waited = 0; !pred(); waited += 2) {
            if (waited >= nLimitMs)
                return false;
            QThread::msleep(2);
        }
        return true;
    }
    std::shared_ptr<Probe> StartDriver() {
        auto probe = std::make_shared<Probe>();
        auto* job = new TestDriver(*doc->GetKVRFile()->CurrentBracket(), probe);
        job->m_bSampleReports = true;
        job->m_hAbortEvent = doc->GetAbortEvent();
        job->StartThread();
        return probe;
    }
};

TEST_F(ReportJobs, CloseQuestionWaitsForBothJobsAndACancelledCloseLetsLaterJobsRun) {
    auto generator = StartGenerator(true);
    auto driver = StartDriver();
    ASSERT_TRUE(generator->WaitStarted());
    ASSERT_TRUE(driver->WaitStarted());
    ASSERT_TRUE(platform::NamedMutex::Exists(kGenerator));
    ASSERT_TRUE(platform::NamedMutex::Exists(kDriver));
    doc->SetPathName(Path("Close.KVR"));
    Edit();

    // No: the window stays and both jobs go on.
    prompts.ExpectMessage(platform::IDNO, QStringLiteral("Background printing is currently running"));
    EXPECT_FALSE(doc->CanCloseFrame());
    EXPECT_FALSE(doc->GetAbortEvent()->IsSet());
    EXPECT_TRUE(platform::NamedMutex::Exists(kGenerator));
    EXPECT_TRUE(platform::NamedMutex::Exists(kDriver));

    // Yes: the jobs are told to abort; one of them asks something while the window
    // waits; then the save prompt, whose Cancel keeps the window.
    prompts.ExpectMessage(platform::IDYES, QStringLiteral("Background printing is currently running"));
    prompts.ExpectMessage(platform::IDNO, QStringLiteral("Stop the job question?"));
    prompts.ExpectMessage(platform::IDCANCEL, QStringLiteral("Save changes to Close.KVR?"));
    EXPECT_FALSE(doc->CanCloseFrame());
    EXPECT_EQ(generator->answer, platform::IDNO);
    EXPECT_TRUE(generator->abortSeen);
    EXPECT_TRUE(driver->abortSeen);
    // The jobs have ended (their last step, closing their handles, may still be under way).
    ASSERT_TRUE(WaitForReportJobs(30000));
    EXPECT_FALSE(platform::NamedMutex::Exists(kGenerator));
    EXPECT_FALSE(platform::NamedMutex::Exists(kDriver));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(PendingHistory(), 1);

    // The abort was taken back: a later job runs its sections.
    EXPECT_FALSE(doc->GetAbortEvent()->IsSet());
    auto later = StartGenerator();
    ASSERT_TRUE(later->WaitStarted());
    later->Release();
    ASSERT_TRUE(WaitForReportJobs(30000));
    EXPECT_EQ(later->sections, QList<int>{7});
    EXPECT_FALSE(later->abortSeen);
}

TEST_F(ReportJobs, WithoutJobsClosingAsksOnlyTheSavePrompt) {
    doc->SetPathName(Path("Plain.KVR"));
    Edit();
    prompts.ExpectMessage(platform::IDNO, QStringLiteral("Save changes to Plain.KVR?"));
    EXPECT_TRUE(doc->CanCloseFrame());
    doc->DropUnsavedWork();
    EXPECT_EQ(PendingHistory(), 0);
}

TEST_F(ReportJobs, SecondJobOfAKindQueuesOrIsDropped) {
    auto first = StartGenerator();
    ASSERT_TRUE(first->WaitStarted());
    // A second generator job asks to queue: No drops it, Yes runs it after the first.
    prompts.ExpectMessage(platform::IDNO, QStringLiteral("Would you like to queue this print job"));
    auto dropped = StartGenerator();
    // The questions are asked on the jobs' threads: each is answered before the next is
    // scripted, so a slow thread cannot take another job's answer.
    ASSERT_TRUE(WaitUntil([&] { return prompts.Pending() == 0; }));
    prompts.ExpectMessage(platform::IDYES, QStringLiteral("Would you like to queue this print job"));
    auto queued = StartGenerator();
    ASSERT_TRUE(WaitUntil([&] { return prompts.Pending() == 0; }));
    // A second sample-report job says that it was not started.
    auto driver = StartDriver();
    ASSERT_TRUE(driver->WaitStarted());
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("This print job was not started"));
    auto secondDriver = StartDriver();
    // Until the dropped ones have ended: first, queued and driver remain.
    ASSERT_TRUE(WaitUntil([&] { return prompts.Pending() == 0 && RunningReportJobs() <= 3; }));
    EXPECT_FALSE(queued->started);
    first->Release();
    ASSERT_TRUE(queued->WaitStarted());
    queued->Release();
    driver->Release();
    ASSERT_TRUE(WaitForReportJobs(30000));
    EXPECT_FALSE(dropped->started);
    EXPECT_FALSE(secondDriver->started);
    EXPECT_EQ(queued->sections, QList<int>{7});
}

TEST_F(ReportJobs, AbortSetBeforeTheStartRunsNothing) {
    doc->GetAbortEvent()->Set();
    auto generator = StartGenerator();
    auto driver = StartDriver();
    ASSERT_TRUE(WaitForReportJobs(30000));
    EXPECT_FALSE(generator->started);
    EXPECT_FALSE(driver->started);
}

TEST_F(ReportJobs, ExcelCommandsStartAJobAndWriteTheirEvent) {
    RegisterReportJobStarter();
    doc->GetTalloFile()->FileName(Path("Bracket1.tallo"));
    doc->GetTalloFile()->GetTalloInfo().SetWord(CTalloInfo::kSummaryOptions, 0);
    // A document without rows or a file of its own has no folder to write into: each
    // job says that its summary failed.
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("Failed to generate Excel short report"));
    doc->OnShortExcelReport();
    EXPECT_EQ(doc->GetTalloFile()->GetTalloInfo().GetWord(CTalloInfo::kSummaryOptions), 0x20);
    ASSERT_TRUE(WaitForReportJobs(30000));
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("Failed to generate Excel full report"));
    doc->OnLongExcelReport();
    ASSERT_TRUE(WaitForReportJobs(30000));
    const QString quoted = '"' + Path("Bracket1.tallo") + '"';
    EXPECT_EQ(Audit("SELECT event, detail FROM events ORDER BY seq"),
              (QList<QStringList>{{"Create short Excel report", quoted}, {"Create long Excel report", quoted}}));
    SetReportJobStarter(nullptr);
}

} // namespace
