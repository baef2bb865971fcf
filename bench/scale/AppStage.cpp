// The application's document on a large batch, headless: what a user waits for after
// File Open, a method change, File Save and a click on a column heading.

#include "bench/ResidentMemory.h"
#include "bench/session/BenchSession.h"
#include "bench/scale/Scale.h"

#include "app/core/MerovanApp.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "document/ProcessingEngine.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/SortKeys.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <malloc.h>
#include <memory>

namespace scale {

namespace {

// Adds up the rows of each bracket, so a sample that two brackets hold counts twice. Without a KVR
// file the result is 0.
int RowsOf(CMerovanDoc& doc)
{
    int rows = 0;
    CKVRFile* kvr = doc.GetKVRFile();
    for (int b = 0; kvr && b < kvr->NumBrackets(); ++b)
        rows += kvr->Bracket(b)->GetTalloFile()->NumSeqRows();
    return rows;
}

}  // namespace

// Runs the steps in order on one document, each starting from the state the previous one left, and
// prints a figure for each. Returns 1 as soon as the session, the opening, the save or the
// read-back fails. An empty keep means the saved document is not copied out.
int AppStage(const QString& sequence, int threads, const QString& keep)
{
    QTemporaryDir dir;
    if (!StartScaleSession(dir.path()))
        return 1;
    // Declared before the document, which is given its address, so that the engine is still alive
    // when the document is destroyed.
    CBemrinEngine engine;
    engine.SetThreads(threads);
    auto doc = std::make_unique<CMerovanDoc>(&theApp);
    doc->OnNewDocument();
    doc->SetEngine(&engine);

    // Taken once the empty document and the engine exist, so the later difference is what opening
    // the batch added.
    const double before = benchsupport::ResidentBytes();
    auto t0 = std::chrono::steady_clock::now();
    if (!OpenBatch(*doc, sequence))
        return 1;
    const double open = Seconds(t0);
    // Read before malloc_trim, to show how much of the resident memory was only freed heap.
    const double untrimmed = benchsupport::ResidentBytes();
    // What the allocator keeps of freed memory (the result files read ahead) is handed
    // back: the figure is what the batch holds.
    malloc_trim(0);
    const double opened = benchsupport::ResidentBytes();
    CTalloFile* file = doc->GetTalloFile();
    std::printf("application: %d samples x %d components, %d workers, %d cores\n", RowsOf(*doc),
                file ? file->NumComponents() : 0, threads > 0 ? threads : QThread::idealThreadCount(),
                QThread::idealThreadCount());
    Figure("open the sequence with its result files", open, "s", "(under 5 s)");
    Figure("memory of the opened batch", opened / 1e6, "MB", "(under 1 GB)");
    Figure("  of which the document", (opened - before) / 1e6, "MB");
    Figure("  resident before freed memory was handed back", untrimmed / 1e6, "MB");

    // Sorting: every key of the sample rows and of the results, each run twice (the
    // second reverses the order, so every row moves); the slowest is shown.
    {
        CTalloInfo& info = file->GetTalloInfo();
        const QStringList names = dorvex::ResultsSortKeyTexts();
        double slowest = 0, sum = 0;
        int n = 0;
        // Walks the enumerators by number, both ends included; a new sort key is measured only if
        // its value lies between these two.
        for (int key = dorvex::kResSortAmountDiff; key <= dorvex::kResSortAcquisitionDate; ++key) {
            double slowestOfKey = 0;
            for (int descending : {1, 0}) {
                // The sample-row key cycles through 1 to 4 alongside the results key: key 5 is
                // paired with 1 + 1 = 2.
                info.SetSeqRowSortKey(1, 1 + key % 4, descending);
                info.SetResultsSortKey(1, key, descending);
                // The second-level key is the sample id in ascending order for every run, so ties
                // on the first key are settled alike in both directions.
                info.SetResultsSortKey(2, dorvex::kResSortSampleId, 0);
                // The clock starts after the keys are set, so only the sort itself is timed.
                const auto ts = std::chrono::steady_clock::now();
                doc->SortSampleList(true, true);
                const double s = Seconds(ts);
                slowestOfKey = std::max(slowestOfKey, s);
                sum += s;
                ++n;
            }
            slowest = std::max(slowest, slowestOfKey);
            const QByteArray label = QStringLiteral("  by %1 (slower direction)").arg(names.value(key)).toUtf8();
            Figure(label.constData(), slowestOfKey * 1000.0, "ms");
        }
        Figure("sorting by a key, slowest of every key", slowest * 1000.0, "ms", "(under 150 ms)");
        // The mean is over single runs, two per key, whereas the figure above it is the worst
        // single run.
        Figure("sorting by a key, mean", sum / n * 1000.0, "ms");
    }

    // Whole-batch re-processing after a method change.
    {
        // Drops raw data held from earlier steps, so that the timed pass cannot take it from the
        // cache. The same is done before the component step.
        CRawfile::ClearCache();
        t0 = std::chrono::steady_clock::now();
        // The document's own current values are passed back in, so the settings themselves stay as
        // they were.
        doc->ApplyMassSettingsToAllSamples(doc->m_nMassPrecision, doc->m_dMassTolerance, doc->m_nToleranceUnit);
        Figure("re-processing: mass settings into every sample", Seconds(t0), "s", "(under 10 s)");
        Figure("memory after it", benchsupport::ResidentBytes() / 1e6, "MB");
    }
    {
        CRawfile::ClearCache();
        CTalloComponent* comp = doc->GetCurrentComponent();
        file = doc->GetTalloFile();
        file->GetTalloInfo().SetWord(CTalloInfo::kResultsType, kResultsAll);
        CComponentIO settings = comp->MethodSettings();
        // Changes a local copy, so the component keeps its old window until ApplyComponentSettings
        // runs. The factor makes the settings really differ: a window of 30 becomes 27.
        settings.RTWindow(settings.RTWindow() * 0.9);
        t0 = std::chrono::steady_clock::now();
        doc->ApplyComponentSettings(&settings);
        Figure("re-processing: one component's settings to all samples", Seconds(t0), "s", "(under 10 s)");
    }

    // File Save (the document is written as a .KVR beside the sequence's temporary copy).
    {
        doc->SetPathName(dir.filePath("Scale.KVR"));
        doc->m_nSource = 3;
        // Set by hand because the check after the save relies on it: OnFileSave's outcome is read
        // from whether the modified flag has been cleared.
        doc->SetModifiedFlag(true);
        t0 = std::chrono::steady_clock::now();
        doc->OnFileSave();
        const double save = Seconds(t0);
        if (doc->IsModified()) {
            std::fprintf(stderr, "bench_scale: the save failed\n");
            return 1;
        }
        Figure("File Save", save, "s", "(under 2 s)");
        Figure("  file size", double(QFileInfo(dir.filePath("Scale.KVR")).size()) / 1e6, "MB");
        if (!keep.isEmpty()) {
            const QString kept = QDir(keep).filePath("Scale.KVR");
            // QFile::copy does not overwrite, so a document kept by an earlier run has to go
            // first. The result is ignored, as there may be no such file.
            QFile::remove(kept);
            if (!QDir().mkpath(keep) || !QFile::copy(dir.filePath("Scale.KVR"), kept)) {
                std::fprintf(stderr, "bench_scale: cannot keep the document as %s\n", qPrintable(kept));
                return 1;
            }
            std::printf("  document kept: %s\n", qPrintable(kept));
        }
    }
    Figure("peak memory of the process", PeakResidentMB(), "MB");
    // The saved document read back as File Open reads it (what it holds compared with the
    // document saved), once the document is gone.
    {
        // Both counts are taken now because the document is destroyed before they are compared
        // with what was read back.
        const int brackets = doc->GetKVRFile()->NumBrackets();
        const int rows = RowsOf(*doc);
        doc.reset();
        // Hands back the destroyed document's heap before the baseline is read; otherwise the
        // reader could reuse those pages and its memory would look too small.
        malloc_trim(0);
        const double before = benchsupport::ResidentBytes();
        t0 = std::chrono::steady_clock::now();
        CKVRFile back(dir.filePath("Scale.KVR"), 0);
        const double read = Seconds(t0);
        // The comparison covers the number of brackets and, further down, the total of rows; the
        // values inside the rows are not compared.
        if (back.IsError() || back.NumBrackets() != brackets) {
            std::fprintf(stderr, "bench_scale: the saved document was not read back: %s\n",
                         qPrintable(back.GetErrorMessage()));
            return 1;
        }
        int backRows = 0;
        for (int b = 0; b < back.NumBrackets(); ++b)
            backRows += back.Bracket(b)->GetTalloFile()->NumSeqRows();
        if (backRows != rows) {
            std::fprintf(stderr, "bench_scale: %d rows read back of %d\n", backRows, rows);
            return 1;
        }
        Figure("the saved document read back", read, "s");
        Figure("  memory of what was read", (benchsupport::ResidentBytes() - before) / 1e6, "MB");
        // What the document holds, once the heap the decoded file took is handed back.
        malloc_trim(0);
        Figure("  memory of what was read, trimmed", (benchsupport::ResidentBytes() - before) / 1e6, "MB");
        Figure("peak memory of the process since", PeakResidentMB(), "MB");
    }
    // Comes after the block above, so the file read back is already destroyed when the session
    // ends.
    benchsupport::EndBenchSession();
    return 0;
}

// Reads a saved document with no batch opened beforehand in this function, so its peak is not
// raised by the opening and re-processing that AppStage does first. The peak belongs to the whole
// process, so it describes the read alone only if nothing large ran earlier.
int ReadBackStage(const QString& document)
{
    const double before = benchsupport::ResidentBytes();
    const auto t0 = std::chrono::steady_clock::now();
    CKVRFile back(document, 0);
    const double read = Seconds(t0);
    if (back.IsError()) {
        std::fprintf(stderr, "bench_scale: %s\n", qPrintable(back.GetErrorMessage()));
        return 1;
    }
    int rows = 0, components = 0;
    for (int b = 0; b < back.NumBrackets(); ++b) {
        rows += back.Bracket(b)->GetTalloFile()->NumSeqRows();
        // Rows are summed over the brackets, but for components the largest count is taken, since
        // adding them would count a component once per bracket.
        components = std::max(components, back.Bracket(b)->GetTalloFile()->NumComponents());
    }
    std::printf("read back: %s, %d brackets, %d rows, %d components, %.1f MB\n", qPrintable(document),
                back.NumBrackets(), rows, components, double(QFileInfo(document).size()) / 1e6);
    Figure("the saved document read back", read, "s");
    // Trimmed after the time was taken and before memory is read, so the figure leaves out heap
    // that reading used and freed.
    malloc_trim(0);
    Figure("  memory of what was read, trimmed", (benchsupport::ResidentBytes() - before) / 1e6, "MB");
    Figure("peak memory of the process", PeakResidentMB(), "MB", "(under 800 MB)");
    return 0;
}

}  // namespace scale
