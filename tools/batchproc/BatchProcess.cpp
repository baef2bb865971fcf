/*
 * Runs a processing method over a sequence and writes a result file for the rows that name a raw
 * file. ProcessBatch takes the sequence bracket by bracket: it fills the bracket's file with
 * components and rows, lets the detection work through it on several threads, and only then writes
 * the bracket's result files on a pool of its own. The threads share atomic counters, two mutexes
 * and tables with one slot per row. What was written is gathered in sequence order, also after an
 * error or a cancel.
 */
#include "tools/batchproc/BatchProcess.h"

#include "suite/bemrin/Bemrin.h"
#include "suite/dorvex/Dorvex.h"
#include "suite/dorvex/PeakHeight.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace batchproc {
namespace {

// Backslashes become slashes and one slash at the end is dropped, so "data\run\" with "a.RST"
// gives "data/run/a.RST". An empty folder gives the name alone.
QString JoinFolder(QString folder, const QString& name)
{
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// One bracket built like the document builds it: the method's components and options,
// the bracket's rows numbered from 0 (group mode: opening and closing standards become
// bracket standards).
void FillBracket(CTalloFile& file, const CProcMethod& method, const CSequence& sequence, int first, int last,
                 bool groupMode)
{
    file.SetOptions(method.GetOptions());
    for (int i = 0; i < method.NumComponents(); ++i)
        file.AddOrReplaceComponent(method.GetComponent(i));
    int number = 0;
    for (int i = first; i <= last; ++i) {
        const CSeqRow* src = sequence.SeqRow(i);
        if (!src)
            continue;
        // Renumbering and retyping happen on a copy, so the caller's sequence stays as it was. The
        // result file is later given the sequence's own row, with its original type.
        CSeqRow row(*src);
        // Numbering from 0 lets ProcessBatch use the row number as an index into its table of raw
        // file descriptions.
        row.RowNumber(number++);
        if (groupMode && (row.SampleType() == kSampleStdBracketOpen || row.SampleType() == kSampleStdBracketClose))
            row.SampleType(kSampleStdBracket);
        file.AddSeqRow(row);
    }
}

}  // namespace

QString ResultPathOfRow(const QString& folder, const QString& rawName)
{
    return JoinFolder(folder, rawName + QStringLiteral(".RST"));
}

namespace {

// Writes one sample's result file: the sequence row, the method and, per component, the
// peak in use with its find candidates and qualifier ions. Error text on failure.
// The method's components (by name) with their result rows by bracket row.
using RowsOfComponents = std::vector<std::pair<QString, std::vector<CTalloResultsRow*>>>;

// Looks the components up once, before the writers start, so that they share a table they only
// read. The pointers are not owned, and an entry stays null where the file lacks the component.
RowsOfComponents ResultRows(const CProcMethod& method, CTalloFile& file)
{
    RowsOfComponents rows;
    for (int c = 0; c < method.NumComponents(); ++c) {
        const QString name = method.GetComponent(c)->ComponentName();
        std::vector<CTalloResultsRow*> bySample(size_t(file.NumSeqRows()), nullptr);
        if (CTalloComponent* comp = file.GetComponent(name))
            for (int r = 0; r < file.NumSeqRows(); ++r)
                bySample[size_t(r)] = comp->GetTalloResultsRow(r);
        rows.emplace_back(name, std::move(bySample));
    }
    return rows;
}

// Returns an empty text on success. Several threads call it at once, each for a different row and
// with its own path and results. The path is set even if saving fails; the caller uses it only on
// success.
QString WriteResultFile(const CProcMethod& method, const CSeqRow& seqRow, const RowsOfComponents& rows, int r,
                        const std::optional<CRawfileInfo>& rawInfo, const Options& options, QString* path,
                        std::vector<ComponentResult>* results)
{
    CRsltFile rst(ResultPathOfRow(seqRow.Path(), seqRow.RawFile()), 0);
    rst.HasQuantitation(1);
    rst.SetSeqRow(seqRow);
    rst.SetProcMethod(method);
    for (const auto& [name, bySample] : rows) {
        CTalloResultsRow* row = bySample[size_t(r)];
        const CPeak* peak = row ? row->Peak(row->PeakType()) : nullptr;
        // A component that was not found, or whose best candidate failed a threshold,
        // has no peak in the result file.
        const bool found = peak && peak->IsValid() && row->PeakStatus() != kPeakNotFound
                           && row->PeakStatus() != kPeakBelowThreshold;
        // A component without a usable peak is still reported, with found false; only the result
        // file leaves it out.
        ComponentResult cr;
        cr.sample = seqRow.SampleName();
        cr.component = name;
        cr.found = found;
        if (found) {
            cr.rt = peak->ApexRT();
            cr.start = peak->LeftRT();
            cr.end = peak->RightRT();
            cr.area = peak->Area();
            cr.height = dorvex::ResponseHeight(*peak);
            cr.signalToNoise = peak->SignalToNoise();
        }
        results->push_back(cr);
        if (!found)
            continue;
        rst.AddOrReplacePeak(name, *peak);
        for (int k = 0; k < kNumFindCandidates; ++k)
            if (const CFindCandidate* fc = row->GetFindCandidate(row->PeakType(), k))
                rst.AddFindCandidate(name, k, *fc);
        for (int k = 0; k < kNumQualifierIons; ++k)
            if (const CQualifierIon* qi = row->GetQualifierIon(row->PeakType(), k))
                rst.AddQualifierIon(name, k, *qi);
    }
    if (rawInfo) {
        // The date is changed in a copy and so reaches only the result file. An invalid
        // acquisition date leaves the file's own time in place.
        CRawfileInfo info = *rawInfo;
        if (options.fileTimeFromAcquisition && info.acquisitionDate.isValid())
            info.fileModified = info.acquisitionDate;
        rst.SetRawfileInfo(info);
    }
    rst.SetSaveFlag(1);
    const bool saved = rst.SaveToDisk();
    rst.ClearSaveFlag();
    *path = rst.FileName();
    return saved ? QString() : rst.GetErrorMessage();
}

// Runs job(i) for i in [0, n) on `threads` workers.
template <class Job>
void RunOnPool(int n, int threads, Job&& job)
{
    // The shared counter hands out each index once, so a worker that finishes early takes the next
    // job instead of waiting.
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < n; i = next++)
            job(i);
    };
    // The threads join when the pool is destroyed, so this function returns only after all jobs
    // are done. The pool is declared after next and work, which the threads use, and is therefore
    // destroyed before them.
    std::vector<std::jthread> pool;
    // Counting starts at 1 because the calling thread works too: 4 threads and 3 jobs make 2 extra
    // workers. With no jobs none is started.
    for (int w = 1; w < std::min(threads, n); ++w)
        pool.emplace_back(work);
    work();
}

}  // namespace

Outcome ProcessBatch(const CProcMethod& method, const CSequence& sequence, const Options& options)
{
    Outcome out;
    if (sequence.Rows() == 0) {
        out.error = QStringLiteral("the sequence has no samples");
        return out;
    }
    if (method.NumComponents() == 0) {
        out.error = QStringLiteral("the processing method has no components");
        return out;
    }
    const int threads = options.threads > 0 ? options.threads : std::max(1, QThread::idealThreadCount());
    CKVRFile kvr;
    const int brackets = kvr.CountBrackets(&sequence);
    const bool groupMode = sequence.GetOptions().BracketMode() == kGroupMode;

    int total = 0;
    // End is inclusive, hence the + 1: rows 0 to 4 are 5 samples. A row held by two brackets
    // counts twice here, as it is detected twice.
    for (int b = 0; b < brackets; ++b)
        total += kvr.End(b) - kvr.Start(b) + 1;
    std::atomic<int> done{0};
    std::mutex progressMu;
    int filesTotal = 0, filesWritten = 0;
    for (int i = 0; i < sequence.Rows(); ++i)
        if (!sequence.SeqRow(i)->RawFile().isEmpty())
            ++filesTotal;

    // Each sequence row's result file is written by the first bracket that holds it.
    std::vector<char> written(size_t(sequence.Rows()), 0);
    // These tables get their full size up front, so writers can fill different slots without a
    // lock and nothing is moved under them.
    std::vector<QString> files(size_t(sequence.Rows()));
    std::vector<std::vector<ComponentResult>> results(size_t(sequence.Rows()));
    // An empty path means that the row's file was not written, and its results are left out too.
    // Walking by index keeps the sequence order whichever thread finished first.
    auto collect = [&] {
        for (int i = 0; i < sequence.Rows(); ++i)
            if (!files[size_t(i)].isEmpty()) {
                out.files << files[size_t(i)];
                out.results.insert(out.results.end(), results[size_t(i)].begin(), results[size_t(i)].end());
            }
    };

    for (int b = 0; b < brackets; ++b) {
        CTalloFile& file = *kvr.Bracket(b)->GetTalloFile();
        FillBracket(file, method, sequence, kvr.Start(b), kvr.End(b), groupMode);
        const int first = kvr.Start(b);
        for (int r = 0; r < file.NumSeqRows(); ++r)
            for (int c = 0; c < file.NumComponents(); ++c)
                COstrelPeakDetection::NewResultRow(file.GetComponentAt(c), *file.SeqRow(r));

        // The raw file's description, taken while the detection has the file open.
        std::vector<std::optional<CRawfileInfo>> info(size_t(file.NumSeqRows()));
        COstrelPeakDetection det;
        det.SetTallofile(&file);
        bemrin::BatchControl control;
        control.cancel = options.cancel;
        control.releaseRawData = true;
        // A sample whose raw file is missing or in error still counts as progress, but its slot
        // stays empty and its result file gets no raw file description.
        control.sampleDetected = [&](const CSeqRow& row, const CRawfile* raw) {
            if (raw && !raw->IsError() && row.RowNumber() >= 0 && row.RowNumber() < int(info.size()))
                info[size_t(row.RowNumber())] = raw->Info();
            // Counted under the lock: the display sees every count, in order.
            std::lock_guard<std::mutex> lk(progressMu);
            const int n = ++done;
            if (options.progress)
                options.progress(n, total);
        };
        det.SetBatchControl(control);
        if (!det.ProcessWholeBatch(0, threads)) {
            // Cancelling is asked about first, because a cancelled run also ends with false and
            // must not be reported as an unreadable sample.
            if (det.WasCancelled()) {
                out.cancelled = true;
                out.error = QStringLiteral("cancelled after %1 of %2 samples").arg(done.load()).arg(total);
                collect();
                return out;
            }
            const QString name = det.GetErrorFilename();
            out.error = name.isEmpty() ? QStringLiteral("a sample of bracket %1 cannot be processed").arg(b + 1)
                                       : QStringLiteral("the raw file %1 cannot be read").arg(QDir::toNativeSeparators(name));
            ++out.samplesWithoutData;
            collect();
            return out;
        }

        // Every sample of the bracket is final now: its result file is written.
        std::vector<int> rows;
        for (int r = 0; r < file.NumSeqRows(); ++r) {
            // Bracket row r is taken as sequence row first + r: in a bracket that starts at 4, row
            // 2 is sequence row 6.
            const int i = first + r;
            const CSeqRow* seqRow = sequence.SeqRow(i);
            if (seqRow && !seqRow->RawFile().isEmpty() && !written[size_t(i)]) {
                // Marked before the file is written and on this thread alone, so the table needs
                // no lock and a later bracket with the same row passes over it.
                written[size_t(i)] = 1;
                rows.push_back(r);
            }
        }
        const RowsOfComponents resultRows = ResultRows(method, file);
        std::mutex errorMu;
        QString error;
        std::atomic<bool> stop{false};
        RunOnPool(int(rows.size()), threads, [&](int k) {
            // A stop or a cancel takes effect between files: jobs already writing finish, and
            // those taken up later return at once.
            if (stop || (options.cancel && options.cancel->load()))
                return;
            const int r = rows[size_t(k)];
            QString path;
            const QString e = WriteResultFile(method, *sequence.SeqRow(first + r), resultRows, r, info[size_t(r)], options,
                                              &path, &results[size_t(first + r)]);
            if (!e.isEmpty()) {
                std::lock_guard<std::mutex> lk(errorMu);
                // The first error is kept; a later one from another worker would overwrite the
                // cause that stopped the run.
                if (error.isEmpty())
                    error = e;
                stop = true;
                return;
            }
            files[size_t(first + r)] = path;
            // The count and the callback share one lock, so the callback runs for one file at a
            // time and sees the counts rise in order.
            std::lock_guard<std::mutex> lk(progressMu);
            ++filesWritten;
            if (options.writing)
                options.writing(filesWritten, filesTotal);
        });
        if (!error.isEmpty()) {
            out.error = error;
            collect();
            return out;
        }
        // Checked after the pool as well, since cancelled jobs return without an error. Without it
        // the loop would go on although some marked rows have no file.
        if (options.cancel && options.cancel->load()) {
            out.cancelled = true;
            out.error = QStringLiteral("cancelled after %1 of %2 samples").arg(done.load()).arg(total);
            collect();
            return out;
        }
    }
    collect();
    out.ok = true;
    return out;
}

}  // namespace batchproc
