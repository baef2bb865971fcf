/*
 * Gathers everything a report template is filled with: the data sample list is read first, then
 * the result file of one sample or of every row of a sequence, and last the named text fields are
 * derived from those samples. Result files may be read before they are asked for: a read-ahead
 * registers its files in a map shared by the whole process, and the reading of a sample report
 * looks there before it opens the file itself. Each entry is handed out once. A mutex guards the
 * map, because several report jobs may register, take and remove entries at the same time.
 */
#include "suite/tivrak/ReportData.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <mutex>
#include <algorithm>
#include <cmath>

#include "platform/OrderedAhead.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/Sequence.h"
#include "suite/morlen/ListFields.h"
#include "suite/morlen/ReportDocument.h"

// A missing, infinite or NaN value becomes an empty text, so that a table cell stays blank instead
// of showing a placeholder number.
QString FormatReportNumber(double value, int nDecimals) {
    if (IsNoValue(value) || !std::isfinite(value))
        return QString();
    QString text;
    OV_STRING_FORMAT_NumberToString(value, text, 10, nDecimals, 0x10002, 0);
    return text.trimmed();
}


namespace {

// Appends to the lists of the sample, so it must be given a fresh one. On an unreadable file it
// returns before touching the sample, which the summary relies on for rows without results.
bool ReadSample(const QString& strPath, CReportSample& sample, QString* error) {
    CRsltFile rst(strPath, 1);
    if (rst.IsError()) {
        if (error)
            *error = QStringLiteral("Cannot read the result file %1").arg(strPath);
        return false;
    }
    sample.row = *rst.GetSeqRow();
    sample.strMethod = rst.GetProcMethod()->FileName();
    // Each pass adds exactly one entry to every per-component list, also where the peak or the
    // method's settings are missing. Index i therefore means the same component in all of them;
    // skipping an entry in one list would shift the values of the later components.
    for (int i = 0; i < rst.NumComponentEntries(); ++i) {
        const QString name = rst.ComponentEntryName(i);
        sample.components << name;
        const CPeak* pPeak = rst.GetPeak(name);
        sample.peaks.push_back(pPeak ? *pPeak : CPeak());
        // A result row whose peak was not found holds an empty peak, which the result file
        // copies: no edges and no area is no peak found.
        sample.found.push_back(pPeak && !(pPeak->LeftRT() == 0.0 && pPeak->RightRT() == 0.0 && pPeak->Area() == 0.0));
        const CComponentIO* pSettings = rst.GetProcMethod()->GetComponent(name);
        sample.internalStandard.push_back(pSettings && pSettings->ComponentType() == kComponentISTD);
        // With external calibration no component has a ratio. Otherwise only a component that the
        // method knows and that names no internal standard lacks one; a component unknown to the
        // method is not marked.
        sample.noResponseRatio.push_back(rst.GetProcMethod()->GetOptions().CalibrationMode() == kExternalCalibration
                                         || (pSettings && pSettings->ISTDReference().isEmpty()));
        sample.units << (pSettings ? pSettings->CalibrationUnits() : QString());
        sample.heightResponse.push_back(pSettings && pSettings->response_index() == 1);
    }
    return true;
}

// The sample of a result file as ReadSample gives it.
struct SampleRead {
    CReportSample sample;
    bool ok = false;
    QString error;
};

// Held for every access to g_ahead, but not while a sample is being read or waited for.
std::mutex g_aheadMutex;
// Each file still to be taken: its read-ahead and its place there.
QHash<QString, std::pair<CReportSampleReadAhead::Impl*, int>> g_ahead;

} // namespace

struct CReportSampleReadAhead::Impl {
    // The limit follows the number of threads: 16 with eight threads, and at least 2.
    explicit Impl(const QStringList& files)
        : paths(files), ahead(int(files.size()), 2 * std::max(1, QThread::idealThreadCount()), [this](int i) {
              auto read = std::make_unique<SampleRead>();
              read->ok = ReadSample(paths[i], read->sample, &read->error);
              return read;
          }) {}
    // Declared before the reader, whose function uses it: members are built in this order and
    // destroyed in the reverse one, so the paths outlive the reading.
    const QStringList paths;
    platform::OrderedAhead<SampleRead> ahead;
};

// Registers the files under their cleaned paths, so "a//b.RST" and "a/b.RST" are one key. A path
// already present, listed twice or held by another read-ahead, keeps its first entry.
CReportSampleReadAhead::CReportSampleReadAhead(const QStringList& paths) : m_impl(std::make_unique<Impl>(paths)) {
    std::lock_guard lock(g_aheadMutex);
    for (int i = 0; i < paths.size(); ++i)
        if (!g_ahead.contains(QDir::cleanPath(paths[i])))
            g_ahead.insert(QDir::cleanPath(paths[i]), {m_impl.get(), i});
}

// Removes the entries not taken yet before m_impl is destroyed, as they hold a plain pointer to
// it. Entries of other read-aheads stay.
CReportSampleReadAhead::~CReportSampleReadAhead() {
    std::lock_guard lock(g_aheadMutex);
    for (auto it = g_ahead.begin(); it != g_ahead.end();)
        it = it->first == m_impl.get() ? g_ahead.erase(it) : std::next(it);
}

namespace {

// The sample of a file read ahead (false when it was not).
bool TakeReadAhead(const QString& strPath, CReportSample& sample, QString* error, bool* ok) {
    std::pair<CReportSampleReadAhead::Impl*, int> at;
    {
        std::lock_guard lock(g_aheadMutex);
        const auto it = g_ahead.constFind(QDir::cleanPath(strPath));
        if (it == g_ahead.constEnd())
            return false;
        // Copied before the erase, which ends the iterator. With the entry gone, a second request
        // for the same path finds nothing and the caller reads the file.
        at = *it;
        g_ahead.erase(it);
    }
    // Outside the lock, so that other jobs can look up their files meanwhile.
    std::unique_ptr<SampleRead> read = at.first->ahead.Take(at.second);
    if (!read)
        return false;
    sample = std::move(read->sample);
    *ok = read->ok;
    // The return value tells whether the file was read ahead, *ok whether that reading succeeded.
    // A failed one still returns true, so the caller reports its error and does not try the file
    // again.
    if (!read->ok && error)
        *error = read->error;
    return true;
}

} // namespace

// Adds to samples and components, so it expects a fresh object. The samples must be complete
// before the fields, since NSAMPLES, COMPONENTS and METHOD are taken from them.
bool CReportData::Read(const QString& strListFile, QString* error) {
    if (!list.Read(strListFile, error))
        return false;
    bSummary = list.bSummary;
    if (!bSummary) {
        CReportSample sample;
        bool ok = false;
        if (!TakeReadAhead(list.strDataFile, sample, error, &ok))
            ok = ReadSample(list.strDataFile, sample, error);
        if (!ok)
            return false;
        samples.push_back(std::move(sample));
    } else {
        CSequence sequence(list.strDataFile, 1);
        if (sequence.GetErrorCode()) {
            if (error)
                *error = QStringLiteral("Cannot read the sequence %1").arg(list.strDataFile);
            return false;
        }
        // The bracket the summary covers, as the job named it.
        fields.insert(QStringLiteral("BRACKET"), sequence.GetSequenceInfo().Title());
        // Every row's result file is read on every core (a thousand of them one after
        // the other took minutes), a few ahead of the row being listed, in order.
        const int n = sequence.Rows();
        platform::OrderedAhead<CReportSample> ahead(n, 2 * std::max(1, QThread::idealThreadCount()), [&](int i) {
            const CSeqRow* pRow = sequence.SeqRow(i);
            auto sample = std::make_unique<CReportSample>();
            // The row names its temporary result file where that is not the raw file's name.
            const QString strRst = list.strResultFilePath + u'/' + pRow->ResultFileName() + QStringLiteral(".RST");
            // The error is dropped on purpose of the row: one unreadable result file does not fail
            // the summary.
            if (pRow->RawFile().isEmpty() || !QFileInfo::exists(strRst) || !ReadSample(strRst, *sample, nullptr))
                sample->row = *pRow;   // a row without results is listed without values
            return sample;
        });
        // Taken by ascending index, so the samples keep the order of the sequence rows whichever
        // file is finished first.
        for (int i = 0; i < n; ++i)
            samples.push_back(std::move(*ahead.Take(i)));
    }
    // Samples with components A, B and then B, C give A, B, C.
    for (const CReportSample& s : samples)
        for (const QString& c : s.components)
            if (!components.contains(c))
                components << c;
    // value() yields an empty text for a part that the line does not have.
    const QStringList createdBy = morlen::SplitListFields(list.strCreatedBy);
    fields.insert(QStringLiteral("CREATEDBY"), createdBy.value(0));
    fields.insert(QStringLiteral("CREATEDBYNAME"), createdBy.value(1));
    fields.insert(QStringLiteral("CREATED"), createdBy.value(2));
    fields.insert(QStringLiteral("RAWFILEPATH"), list.strRawFilePath);
    fields.insert(QStringLiteral("REPORTFILE"), list.strSaveAs);
    fields.insert(QStringLiteral("SIGNED"), list.signatures.isEmpty() ? QStringLiteral("No") : QStringLiteral("Yes"));
    fields.insert(QStringLiteral("NSAMPLES"), QString::number(samples.size()));
    fields.insert(QStringLiteral("COMPONENTS"), components.join(QStringLiteral(", ")));
    // The fields of a single sample stay empty in a summary, which has no one sample to name.
    const CSeqRow first = samples.empty() ? CSeqRow() : samples.front().row;
    fields.insert(QStringLiteral("SAMPLENAME"), bSummary ? QString() : first.SampleName());
    fields.insert(QStringLiteral("SAMPLEID"), bSummary ? QString() : first.SampleId());
    fields.insert(QStringLiteral("RAWFILE"), bSummary ? QString() : first.RawFile());
    fields.insert(QStringLiteral("SAMPLETYPE"), bSummary ? QString() : SampleTypeText(first.SampleType()));
    fields.insert(QStringLiteral("LEVEL"), bSummary ? QString() : first.CalLevel());
    fields.insert(QStringLiteral("COMMENT"), bSummary ? QString() : first.Comment());
    // Also set in a summary, from its first row; empty when that row has no results.
    fields.insert(QStringLiteral("METHOD"), samples.empty() ? QString() : QFileInfo(samples.front().strMethod).fileName());
    return true;
}
