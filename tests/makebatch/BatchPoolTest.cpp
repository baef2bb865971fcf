// The batch road on a pool of workers: the result files are the serial run's byte for
// byte whatever the number of workers; progress reaches the total; a cancel stops the
// run with every file written by then whole and no file half written.

#include "suite/dorvex/Dorvex.h"
#include "tools/demobatch/DemoBatch.h"
#include "tools/batchproc/BatchProcess.h"
#include "tools/batchproc/ProgressLine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <mutex>
#include <vector>

namespace {

class BatchPool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const demobatch::Result r = demobatch::WriteDemoBatch(dir.path());
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        sequence = std::make_unique<CSequence>(dir.filePath("Demo.SLD"), 1, 0);
        sequence->ClearSaveFlag();
        ASSERT_FALSE(sequence->IsError());
        CRsltFile first(batchproc::ResultPathOfRow(sequence->SeqRow(0)->Path(), sequence->SeqRow(0)->RawFile()), 1);
        first.ClearSaveFlag();
        ASSERT_FALSE(first.IsError());
        method = *first.GetProcMethod();
    }

    // Every result file of the sequence, by path, as the last run left them.
    std::map<QString, QByteArray> Files() const
    {
        std::map<QString, QByteArray> files;
        for (int i = 0; i < sequence->Rows(); ++i) {
            const QString path =
                batchproc::ResultPathOfRow(sequence->SeqRow(i)->Path(), sequence->SeqRow(i)->RawFile());
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                files[path] = f.readAll();
        }
        return files;
    }

    void RemoveResultFiles() const
    {
        for (const auto& [path, bytes] : Files())
            QFile::remove(path);
    }

    batchproc::Outcome Run(int threads, const std::atomic<bool>* cancel = nullptr,
                           std::function<void(int, int)> progress = {}, std::function<void(int, int)> writing = {})
    {
        batchproc::Options o;
        o.fileTimeFromAcquisition = true;
        o.threads = threads;
        o.cancel = cancel;
        o.progress = std::move(progress);
        o.writing = std::move(writing);
        return batchproc::ProcessBatch(method, *sequence, o);
    }

    QTemporaryDir dir;
    std::unique_ptr<CSequence> sequence;
    CProcMethod method;
};

TEST_F(BatchPool, ResultFilesAreTheSerialRunsWhateverTheWorkers)
{
    RemoveResultFiles();
    const batchproc::Outcome serial = Run(1);
    ASSERT_TRUE(serial.ok) << serial.error.toStdString();
    const std::map<QString, QByteArray> expected = Files();
    ASSERT_EQ(int(expected.size()), sequence->Rows());
    EXPECT_EQ(serial.files.size(), sequence->Rows());
    // The run found peaks: a file with no peaks in it would agree as well.
    CRsltFile one(serial.files.last(), 1);
    one.ClearSaveFlag();
    EXPECT_NE(one.GetPeak(method.GetComponent(1)->ComponentName()), nullptr);

    for (int threads : {3, 8, 64}) {
        RemoveResultFiles();
        const batchproc::Outcome pooled = Run(threads);
        ASSERT_TRUE(pooled.ok) << pooled.error.toStdString();
        EXPECT_EQ(pooled.files, serial.files) << threads << " workers";
        EXPECT_TRUE(Files() == expected) << threads << " workers";
    }
}

TEST_F(BatchPool, ProgressCountsEverySampleUpToTheTotal)
{
    int calls = 0, last = 0, total = 0;
    bool rising = true;
    const batchproc::Outcome out = Run(4, nullptr, [&](int done, int all) {
        rising = rising && done == last + 1;   // one call at a time, in order
        last = done;
        total = all;
        ++calls;
    });
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_TRUE(rising);
    EXPECT_EQ(last, total);
    EXPECT_EQ(calls, total);
    EXPECT_GE(total, sequence->Rows());   // a shared standard counts once per bracket
}

// The result files are the run's second stage: each bracket's are counted once its
// samples are all done, one call at a time, up to one file a sample whatever the
// brackets that share a standard.
TEST_F(BatchPool, WritingCountsEveryResultFileAfterItsBracketsSamples)
{
    std::mutex mu;
    int samplesDone = 0, last = 0, files = 0, calls = 0;
    bool rising = true, afterSamples = true;
    std::vector<int> samplesAtWrites;
    RemoveResultFiles();
    const batchproc::Outcome out = Run(
        4, nullptr,
        [&](int done, int) {
            std::lock_guard lock(mu);
            samplesDone = done;
        },
        [&](int written, int total) {
            std::lock_guard lock(mu);
            rising = rising && written == last + 1;
            last = written;
            files = total;
            ++calls;
            // No file before a bracket's samples, and never more files than samples done.
            afterSamples = afterSamples && samplesDone >= written;
            samplesAtWrites.push_back(samplesDone);
        });
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_TRUE(rising);
    EXPECT_TRUE(afterSamples);
    EXPECT_EQ(files, sequence->Rows());
    EXPECT_EQ(last, files);
    EXPECT_EQ(calls, files);
    EXPECT_EQ(int(Files().size()), files);
    // The demo batch has several brackets: the first files are written before the last
    // bracket's samples are detected.
    ASSERT_FALSE(samplesAtWrites.empty());
    EXPECT_LT(samplesAtWrites.front(), samplesAtWrites.back());
}

TEST_F(BatchPool, ACancelKeepsTheFinishedFilesWholeAndStartsNoOther)
{
    const std::map<QString, QByteArray> whole = Files();
    const QStringList names = QDir(dir.path()).entryList(QDir::Files);
    // Cancelled in the first bracket: nothing of it is final, nothing is written; later
    // in the run the files of the brackets before stay.
    for (const int stopAt : {2, sequence->Rows() - 3}) {
        RemoveResultFiles();
        std::atomic<bool> cancel{false};
        int reached = 0;
        const batchproc::Outcome out = Run(2, &cancel, [&](int done, int) {
            reached = done;
            if (done >= stopAt)
                cancel = true;
        });
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.cancelled);
        EXPECT_LE(reached, stopAt + 2) << "workers finish the samples under way only";
        const std::map<QString, QByteArray> left = Files();
        EXPECT_EQ(int(left.size()), out.files.size());
        EXPECT_LT(int(left.size()), sequence->Rows());
        for (const auto& [path, bytes] : left)
            EXPECT_EQ(bytes, whole.at(path)) << path.toStdString();
        if (stopAt > 2) {
            EXPECT_FALSE(left.empty());
        }
        // No temporary file of a write was left behind.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            EXPECT_TRUE(names.contains(name)) << name.toStdString();
    }
}

TEST(ProgressLine, SaysDoneTotalRateAndTimeLeft)
{
    struct Case {
        int done, total;
        double seconds;
        const char* text;
    } cases[] = {
        {0, 1000, 0.0, "makebatch: 0/1000 samples"},
        {100, 1000, 2.0, "makebatch: 100/1000 samples, 50.0/s, 0:18 left"},
        {10, 1000, 60.0, "makebatch: 10/1000 samples, 0.2/s, 1:39:00 left"},
        {1000, 1000, 12.5, "makebatch: 1000/1000 samples, 80.0/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batchproc::ProgressLine::Text("makebatch", c.done, c.total, c.seconds).toStdString(), c.text);
}

TEST(ProgressLine, SaysTheResultFilesWrittenAndTheirTimeLeft)
{
    struct Case {
        int done, total;
        double seconds;
        int written, files;
        double filesPerSecond;
        const char* text;
    } cases[] = {
        // No file yet: the samples alone.
        {100, 1000, 2.0, 0, 0, 0.0, "makebatch: 100/1000 samples, 50.0/s, 0:18 left"},
        // Brackets written while later ones are detected.
        {540, 1000, 6.0, 480, 1000, 0.0, "makebatch: 540/1000 samples, 90.0/s, 0:05 left; writing result files 480/1000"},
        // Every sample done: the writing and its time left.
        {1000, 1000, 12.5, 120, 1000, 0.0, "makebatch: 1000/1000 samples, 80.0/s; writing result files 120/1000"},
        {1000, 1000, 12.5, 120, 1000, 80.0,
         "makebatch: 1000/1000 samples, 80.0/s; writing result files 120/1000, 0:11 left"},
        {1000, 1000, 12.5, 1000, 1000, 80.0, "makebatch: 1000/1000 samples, 80.0/s; 1000/1000 result files written"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batchproc::ProgressLine::Text("makebatch", c.done, c.total, c.seconds, c.written, c.files,
                                                c.filesPerSecond)
                      .toStdString(),
                  c.text);
}

}  // namespace
