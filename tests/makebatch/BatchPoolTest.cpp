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
                           std::function<void(int, int)> progress = {})
    {
        batchproc::Options o;
        o.fileTimeFromAcquisition = true;
        o.threads = threads;
        o.cancel = cancel;
        o.progress = std::move(progress);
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

}  // namespace
