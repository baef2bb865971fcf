// Opening a sequence (.SLD): its rows are judged in order (names, raw data, result
// files) and its brackets built from the rows' result files.
//
// Each result file is read once, on every core, a few rows ahead of the row being
// judged; the rows are judged in the sequence's order, so the first bad row is the one
// named, and the brackets are built aside while the judging goes on: a refused or
// cancelled open drops what was built and leaves the document as it was.

#include "document/MerovanDoc.h"

#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <map>
#include <memory>
#include <vector>

#include "compliance/AuditTrail.h"
#include "document/LoadingSupport.h"
#include "platform/Feedback.h"
#include "platform/OrderedAhead.h"
#include "platform/WaitCursor.h"
#include "platform/Progress.h"
#include "platform/PromptService.h"
#include "resources/StringTable.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/TalloFile.h"

using loading::NotAFileNameText;
using loading::RawFileExists;

namespace {

QString Arg(QString text, const QString& value) {
    return text.replace(QStringLiteral("%s"), value);
}

int Ahead() {
    return 2 * std::max(1, QThread::idealThreadCount());
}

// Frees the result files the builder is done with on a thread of its own: a decoded
// method is thousands of small blocks, and the thread that builds the rows is the one
// the open waits for.
class CBackgroundRelease {
public:
    CBackgroundRelease() : m_thread([this] { Run(); }) {}
    ~CBackgroundRelease() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }
    CBackgroundRelease(const CBackgroundRelease&) = delete;
    CBackgroundRelease& operator=(const CBackgroundRelease&) = delete;
    void Release(std::unique_ptr<CPrefetchedResult> p) {
        if (!p)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(p));
        }
        m_changed.notify_one();
    }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            std::vector<std::unique_ptr<CPrefetchedResult>> done;
            done.swap(m_queue);
            lock.unlock();
            done.clear();
            lock.lock();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<CPrefetchedResult>> m_queue;
    bool m_stop = false;
    std::jthread m_thread;  // last: joined before the rest goes
};

} // namespace

class CMerovanDoc::SequenceFiles {
public:
    explicit SequenceFiles(CSequence& sequence) : m_sequence(sequence), m_n(std::max(0, sequence.Rows())) {
        m_paths.resize(size_t(m_n));
        for (int i = 0; i < m_n; ++i)
            if (const CSeqRow* pRow = sequence.SeqRow(i); pRow && IsPlainFileName(pRow->RawFile()))
                m_paths[size_t(i)] = JoinRowPath(pRow->Path(), pRow->RawFile(), QStringLiteral(".RST"));
        // The first result file is read here: its method's records are what the others
        // are compared with, and its settings the record their rows share.
        int first = -1;
        std::unique_ptr<CPrefetchedResult> pFirst;
        for (int i = 0; i < m_n && first < 0; ++i)
            if (!m_paths[size_t(i)].isEmpty() && QFileInfo::exists(m_paths[size_t(i)])) {
                first = i;
                pFirst = std::make_unique<CPrefetchedResult>(m_paths[size_t(i)]);
            }
        if (pFirst && !pFirst->file.IsError()) {
            m_reference = pFirst->file.MethodComponentRecords();
            m_referenceMethod = *pFirst->file.GetProcMethod();
            m_referenceMethod.ClearSaveFlag();
            const CProcMethod* pMethod = pFirst->file.GetProcMethod();
            for (int c = 0; c < pMethod->NumComponents(); ++c)
                m_referenceRecords.push_back(std::make_shared<CComponentIO>(*pMethod->GetComponent(c)));
            pFirst->sameAsReference.assign(size_t(m_reference.size()), 1);
        }
        m_first = first;
        m_pFirst = std::move(pFirst);
        m_ahead = std::make_unique<platform::OrderedAhead<CPrefetchedResult>>(
            m_n, Ahead(), [this, first](int i) -> std::unique_ptr<CPrefetchedResult> {
                const QString& path = m_paths[size_t(i)];
                if (i == first || path.isEmpty() || !QFileInfo::exists(path))
                    return nullptr;
                return Read(path);
            });
    }
    SequenceFiles(const SequenceFiles&) = delete;
    SequenceFiles& operator=(const SequenceFiles&) = delete;

    // Judges the rows up to row i (in order); false once a row is refused (Refusal()).
    bool JudgeThrough(int i) {
        while (!m_refused && m_judged <= std::min(i, m_n - 1))
            JudgeNext();
        return !m_refused;
    }
    bool JudgeAll() { return JudgeThrough(m_n - 1); }
    // A result file whose rows are built.
    void Release(std::unique_ptr<CPrefetchedResult> p) { m_release.Release(std::move(p)); }
    int Judged() const { return m_judged; }
    const QString& Refusal() const { return m_refusal; }

    // The result file at path for the row being built: the one read for the check when
    // its row is judged (judging on until it is), else read now. False once a row was
    // refused; *pOut null when the file does not exist.
    bool Take(const QString& path, std::unique_ptr<CPrefetchedResult>* pOut) {
        while (!m_judgedPaths.contains(path) && m_judged < m_n)
            if (!JudgeThrough(m_judged))
                return false;
        if (m_refused)
            return false;
        if (auto it = m_held.find(path); it != m_held.end()) {
            *pOut = std::move(it->second);
            m_held.erase(it);
        } else {
            // A row built twice (a standard two brackets share), or one whose file was
            // not kept: read again.
            *pOut = QFileInfo::exists(path) ? Read(path) : nullptr;
        }
        if (*pOut)
            (*pOut)->pReferenceRecords = &m_referenceRecords;
        return true;
    }

private:
    std::unique_ptr<CPrefetchedResult> Read(const QString& path) const {
        if (m_reference.isEmpty())
            return std::make_unique<CPrefetchedResult>(path);
        return std::make_unique<CPrefetchedResult>(path, m_referenceMethod, m_reference);
    }
    void Refuse(const QString& text) {
        m_refused = true;
        m_refusal = text;
    }

    void JudgeNext() {
        const int i = m_judged;
        std::unique_ptr<CPrefetchedResult> pFile = m_ahead->Take(i);
        if (i == m_first)
            pFile = std::move(m_pFirst);
        ++m_judged;
        CSeqRow* pRow = m_sequence.SeqRow(i);
        if (!pRow)
            return;
        if (!IsPlainFileName(pRow->RawFile()))
            return Refuse(NotAFileNameText(pRow->RawFile()));
        const QString cal = pRow->CalibrationFile();
        if (cal == QLatin1String("..") || cal == QLatin1String("."))
            return Refuse(QStringLiteral("The calibration file name \"%1\" is a folder, not a file name.").arg(cal));
        const QString base = JoinRowPath(pRow->Path(), pRow->RawFile());
        if (!RawFileExists(base))
            return Refuse(QStringLiteral("Raw file %1 cannot be located.\r\nA new Sequence needs to be created that "
                                         "uses the correct name and path.")
                              .arg(base));
        const QString rstPath = base + QStringLiteral(".RST");
        if (!pFile)
            return Refuse(QStringLiteral("Result file %1 cannot be located.\r\nA new Sequence needs to be created "
                                         "that uses the correct name and path.")
                              .arg(rstPath));
        const CRsltFile& rst = pFile->file;
        if (rst.IsError() || !rst.HasQuantitation()) {
            QString text = QStringLiteral("Result file %1 does not contain any Quantitation results.\r\nYou must "
                                          "batch process again, this time selecting the Tallo processing option.")
                               .arg(rstPath);
            if (rst.IsError())
                text += QStringLiteral("\r\n") + rst.GetErrorMessage();
            return Refuse(text);
        }
        pRow->Barcode(rst.Barcode());
        pRow->BarcodeStatus(rst.BarcodeStatus());
        m_judgedPaths.insert(pFile->path);
        // Kept for its row's build, which comes next as a rule; a few at most.
        if (int(m_held.size()) < Ahead())
            m_held.emplace(pFile->path, std::move(pFile));
    }

    CSequence& m_sequence;
    const int m_n;
    std::vector<QString> m_paths;
    QCborArray m_reference;
    CProcMethod m_referenceMethod;
    std::vector<std::shared_ptr<CComponentIO>> m_referenceRecords;
    std::unique_ptr<platform::OrderedAhead<CPrefetchedResult>> m_ahead;
    int m_first = -1;
    std::unique_ptr<CPrefetchedResult> m_pFirst;
    int m_judged = 0;
    bool m_refused = false;
    QString m_refusal;
    QSet<QString> m_judgedPaths;
    std::multimap<QString, std::unique_ptr<CPrefetchedResult>> m_held;
    CBackgroundRelease m_release;
};

namespace {

// A row whose files cannot be used: the default beep, then the message.
void ShowRowRefusal(const QString& text) {
    platform::MessageBeep();
    platform::MessageBox(text);
}

} // namespace

bool CMerovanDoc::CheckSequenceFiles(CSequence* pSequence, platform::ProgressScope* pProgress) {
    if (!pSequence)
        return false;
    SequenceFiles files(*pSequence);
    for (int i = 0; i < pSequence->Rows(); ++i) {
        // A check that shows its progress stops here on a cancel.
        if (pProgress && !pProgress->Step(i))
            return false;
        if (!files.JudgeThrough(i)) {
            ShowRowRefusal(files.Refusal());
            return false;
        }
    }
    return true;
}

bool CMerovanDoc::OpenSequenceFile(const QString& strPath) {
    // 1. The wait cursor for the whole open (the previous one comes back at the end).
    const platform::CWaitCursor wait;
    m_bLoaded = false;
    m_bStdLevelWarningShown = false;
    m_bQCLevelWarningShown = false;
    m_loadSettings.clear();
    const struct Forget {
        CMerovanDoc& doc;
        ~Forget() {
            doc.m_loadSettings.clear();
            doc.m_pLoadFiles = nullptr;
        }
    } forget{*this};
    const auto cancelled = [&] {
        LogEvent(QStringLiteral("Open sample file"), QuoteString(strPath) + QStringLiteral(" (cancelled)"), QString(),
                 QString());
        return false;
    };

    // 2. The sequence.
    CSequence sequence(strPath, 1, 0);
    sequence.ClearSaveFlag();
    if (sequence.GetErrorCode() != 0) {
        platform::MessageBox(sequence.GetErrorMessage());
        return false;
    }
    // 3. Its rows' files, read from here on and judged as the rows are built.
    SequenceFiles files(sequence);
    m_pLoadFiles = &files;

    // 4. The brackets, built in a document of their own.
    auto* pNew = new CKVRFile;
    const CSelection old = BeginBuildAside(pNew);
    // A refused row (judged in order) is named before anything else is said.
    const auto refuse = [&](const QString& text) {
        AbandonBuildAside(old);
        if (files.JudgeAll())
            platform::MessageBox(text);
        else
            ShowRowRefusal(files.Refusal());
        return false;
    };
    if (pNew->CountBrackets(&sequence) == 0)
        return refuse(QStringLiteral("Selected sequence file has no samples defined. Cannot Continue."));
    // 5. Each bracket: its rows, the results of their result files, the calibration.
    // A cancel leaves the document as it was.
    int nTotal = 0;
    for (int i = 0; i < pNew->NumBrackets(); ++i)
        nTotal += pNew->End(i) - pNew->Start(i) + 1;
    platform::ProgressScope progress(QStringLiteral("Opening %1...").arg(QFileInfo(strPath).fileName()), nTotal);
    int nDone = 0;
    for (int i = 0; i < pNew->NumBrackets(); ++i) {
        if (!progress.Step(nDone)) {
            AbandonBuildAside(old);
            return cancelled();
        }
        m_pLoadProgress = &progress;
        m_nLoadDone = nDone;
        nDone += pNew->End(i) - pNew->Start(i) + 1;
        ClearCurrentSelection();
        pNew->SetBracketNumInUse(i);
        m_pTalloFile = pNew->Bracket(i)->GetTalloFile();
        CopyBracketRows(&sequence, m_pTalloFile, true, i);
        SortSampleList(false, false);
        ReindexSampleList(false, false);
        const bool bRead = LoadBracketResults();
        m_pLoadProgress = nullptr;
        if (progress.Cancelled()) {
            AbandonBuildAside(old);
            return cancelled();
        }
        if (!bRead && !files.Refusal().isEmpty()) {
            AbandonBuildAside(old);
            ShowRowRefusal(files.Refusal());
            return false;
        }
        DropResultsWithUndefinedLevels(m_pTalloFile);
        SortSampleList(true, true);
        CTalloComponent* pFirst = m_pTalloFile->GetFirstComponent();
        if (!pFirst)
            return refuse(QStringLiteral("No Components defined for current Sequence. Cannot continue."));
        SetCurrentComponent(pFirst, true);
        m_strCurrentComponent = pFirst->Name();
        pFirst->MethodSettings().SortCalLevelPairs();
        PrepareInternalStandards(m_pTalloFile);
        CalibrateAllComponents(GetStatusMode());
    }
    // Every row judged (the brackets name them all); then the raw files' own check.
    if (!files.JudgeAll()) {
        AbandonBuildAside(old);
        ShowRowRefusal(files.Refusal());
        return false;
    }
    {
        QList<const CSeqRow*> rows;
        for (int i = 0; i < sequence.Rows(); ++i)
            rows << sequence.SeqRow(i);
        CheckRawFilesOfRows(rows);
    }
    // 7. Group mode: the groups' calibration data.
    if (pNew->GetOptions().BracketMode() == kGroupMode)
        RebuildGroupCalibration();
    // 8. Calibration and amounts of every bracket.
    for (int i = 0; i < pNew->NumBrackets(); ++i) {
        pNew->SetBracketNumInUse(i);
        m_pTalloFile = pNew->Bracket(i)->GetTalloFile();
        CalibrateAllComponents(GetStatusMode());
        for (int r = 0; r < m_pTalloFile->NumSeqRows(); ++r)
            QuantitateSample(m_pTalloFile->SeqRow(r), GetStatusMode());
    }
    // 9. Bracket 0 is the one in use.
    pNew->SetBracketNumInUse(0);
    m_pTalloFile = pNew->Bracket(0)->GetTalloFile();
    m_pCurrentComponent = GetComponent(m_strCurrentComponent);
    if (!m_pCurrentComponent)
        m_pCurrentComponent = m_pTalloFile->GetFirstComponent();
    m_pCurrentPeak = nullptr;
    FinishBuildAside(old);
    m_bLoaded = true;

    // 10. The event.
    LogEvent(QStringLiteral("Open sample file"), QuoteString(strPath), QString(), QString());
    return m_bLoaded;
}

bool CMerovanDoc::LoadBracketResults() {
    CTalloFile* pFile = m_pTalloFile;
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    if (!pFile || !pBracket)
        return false;
    const int nRows = pFile->NumSeqRows();
    for (int r = 0; r < nRows; ++r) {
        // An open that shows its progress stops here on a cancel.
        if (m_pLoadProgress && !m_pLoadProgress->Step(m_nLoadDone + r))
            break;
        CSeqRow* pRow = pFile->SeqRow(r);
        if (!pRow || pRow->RawFile().isEmpty())
            continue;
        const QString path = JoinRowPath(pRow->Path(), pRow->RawFile(), QStringLiteral(".RST"));
        std::unique_ptr<CPrefetchedResult> pAhead;
        if (!m_pLoadFiles)
            pAhead = std::make_unique<CPrefetchedResult>(path);
        else if (!m_pLoadFiles->Take(path, &pAhead))
            return false;
        if (!pAhead)
            continue;
        CRsltFile& rst = pAhead->file;
        // The row takes its result file's barcode (its sequence row took it when judged).
        pRow->Barcode(rst.Barcode());
        pRow->BarcodeStatus(rst.BarcodeStatus());
        if (rst.IsError() || rst.ProcessingError() != 0)
            platform::MessageBox(Arg(LoadStringRes(10929), pAhead->path));
        if (r == 0) {
            pBracket->ProcMethod(rst.GetProcMethod());
            pFile->SetOptions(rst.GetProcMethod()->GetOptions());
        }
        m_pLoadAhead = pAhead.get();
        BuildResultRows(&rst, pFile, pRow, r, pRow->SampleType());
        m_pLoadAhead = nullptr;
        if (m_pLoadFiles)
            m_pLoadFiles->Release(std::move(pAhead));
    }
    return nRows > 0;
}
