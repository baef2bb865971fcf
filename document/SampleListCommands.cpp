/*
 * Carries out the add, copy and sort-order commands for the samples of a document. Adding runs
 * from the file chooser through a validity check and a field dialog into a loop that writes one
 * row per file, adds its sample-list entry and runs detection; copying takes the same last steps
 * for a single row. Chosen files travel as three parallel lists, so index i means the same file in
 * names, folders and extensions. Rows are appended first and sorted once at the end. Dialog values
 * pass through paired functions that must agree on their key strings.
 */
#include "document/SampleListCommands.h"

#include <QDir>
#include <QFileInfo>

#include <array>

#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "document/ProcessingEngine.h"
#include "platform/PromptService.h"
#include "platform/WaitCursor.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/setlan/Setlan.h"

namespace {

enum : unsigned {
    kIdsOpenRawfile = 10224,
    kIdsRawFileFilter = 10226,
    kIdsRawFileName = 10245,
    kIdsDetectionFailedIn = 10321,
    kIdsDetectionFailed = 10322,
    kIdsInvalidRawFile = 10329,
};

// The chooser offers what the data library reads as raw data, in any case.
const QString kRawFileFilter = QStringLiteral("Raw Files (*.mzML *.mzML.gz *.raw *.raw.gz) |"
                                              "*.mzML *.mzML.gz *.raw *.raw.gz || ");

// Every "%s" in the text is replaced, not just the first. The text is taken by value, so the
// caller's string stays as it was.
QString Arg(QString text, const QString& value) { return text.replace(QStringLiteral("%s"), value); }

// A raw file that may be added: read without error and holding data.
bool IsValidRawFile(const CRawfile& raw) {
    // The error test comes first, so the header value is not asked of a file that failed to open.
    return !raw.IsError() && raw.HeaderValue() == CSampleListCommands::kValidHeaderValue;
}

// Indexed from 0 while the sort keys count from 1, so key k uses entry k - 1 here and in the
// matching descending table.
const std::array<const char*, 3> kOrderKeys = {"firstOrder", "secondOrder", "thirdOrder"};
const std::array<const char*, 3> kDescKeys = {"firstOrderDesc", "secondOrderDesc", "thirdOrderDesc"};

}  // namespace

// The bracket is picked once, at construction, and stays fixed for the life of the object. It can
// still be null when the document has none, which is why the add and copy commands test it.
CSampleListCommands::CSampleListCommands(CMerovanDoc& doc, CTalloFile* pFile)
    : m_doc(doc), m_pTalloFile(pFile ? pFile : doc.GetTalloFile()) {}

// With bSplit, "a/b/S1.raw" becomes "a/b/" and then "a/b"; a bare "S1.raw" has no slash and gives
// an empty folder.
QString CSampleListCommands::GetSelectedFolder(const QString& strPath, bool bSplit) {
    QString folder = QDir::fromNativeSeparators(strPath);
    if (bSplit) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        folder = slash < 0 ? QString() : folder.left(slash + 1);
    }
    // The size test keeps the root: "/S1.raw" is cut to "/" and stays so, instead of becoming
    // empty.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

void CSampleListCommands::SplitRawFileName(const QString& strPath, QString& strName, QString& strExtension) {
    const QString file = QFileInfo(QDir::fromNativeSeparators(strPath)).fileName();
    // For "S1.mzML.gz" the last dot is at 7; the ending is ".gz", so the search goes on from 6 and
    // finds the dot at 2, giving "S1" and ".mzML.gz".
    qsizetype dot = file.lastIndexOf(u'.');
    // A compressed file keeps both extensions: the data library resolves the name by them.
    if (dot > 0 && file.mid(dot).compare(QStringLiteral(".gz"), Qt::CaseInsensitive) == 0) {
        // The dot > 0 test above also guards this call: with a dot at 0 the start would be -1,
        // which Qt takes as the last character.
        const qsizetype inner = file.lastIndexOf(u'.', dot - 1);
        if (inner > 0)
            dot = inner;
    }
    // No dot, or only a leading one as in ".raw": the whole file name is the name and the
    // extension is empty, so name plus extension still rebuilds the file name.
    if (dot <= 0) {
        strName = file;
        strExtension.clear();
        return;
    }
    strName = file.left(dot);
    strExtension = file.mid(dot);
}

// The three lists are replaced only after OK; on cancel they keep their former content. An OK that
// brings no usable path also answers false, so callers treat it like a cancel.
bool CSampleListCommands::SelectRawFiles(QStringList& names, QStringList& folders, QStringList& extensions) {
    platform::DialogRequest req;
    req.id = QString::fromLatin1(kDlgSelectRawFiles);
    req.caption = LoadStringRes(kIdsOpenRawfile);
    req.in.insert(QStringLiteral("title"), req.caption);
    req.in.insert(QStringLiteral("folder"), GetPelorixDataPath());
    req.in.insert(QStringLiteral("fileName"), LoadStringRes(kIdsRawFileName));
    req.in.insert(QStringLiteral("filter"), kRawFileFilter);
    req.in.insert(QStringLiteral("open"), true);
    req.in.insert(QStringLiteral("multiple"), true);
    if (platform::Prompts().RunDialog(req) != platform::IDOK)
        return false;
    // The answer may hold several files under "paths"; a single "path" is used only when that list
    // is empty.
    QStringList paths = req.out.value(QStringLiteral("paths")).toStringList();
    if (paths.isEmpty() && req.out.contains(QStringLiteral("path")))
        paths << req.out.value(QStringLiteral("path")).toString();
    names.clear();
    folders.clear();
    extensions.clear();
    for (const QString& path : paths) {
        // Skipped before any list grows, so the three lists keep equal lengths.
        if (path.isEmpty())
            continue;
        QString name, extension;
        SplitRawFileName(path, name, extension);
        names << name;
        folders << GetSelectedFolder(path, true);
        extensions << extension;
    }
    return !names.isEmpty();
}

// Stops at the first invalid file, so one message appears per pass even when several files are
// bad. Nothing is added to the document here, so a pass can be repeated freely.
int CSampleListCommands::ChooseValidRawFiles(QStringList& names, QStringList& folders, QStringList& extensions) {
    if (!SelectRawFiles(names, folders, extensions))
        return -1;
    platform::CWaitCursor wait;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The path is rebuilt from its three parts, the same way AddSample does later, so the
        // check covers the very file that will be read.
        const CRawfile raw(QDir(folders.at(i)).filePath(names.at(i) + extensions.at(i)), 0);
        if (!IsValidRawFile(raw)) {
            platform::MessageBox(Arg(LoadStringRes(kIdsInvalidRawFile), names.at(i)), QString(), platform::kMB_OK);
            return 0;
        }
    }
    return 1;
}

// Works on the current bracket of the document's KVR file and answers -1, changing nothing, when
// there is none.
int CSampleListCommands::AppendSampleListEntry() const {
    CKVRFile* pKVR = m_doc.GetKVRFile();
    CBracket* pBracket = pKVR ? pKVR->CurrentBracket() : nullptr;
    if (!pBracket)
        return -1;
    // The number is taken across the whole file, the second value within the bracket: with a
    // highest number of 7 and 3 samples in the bracket, the entry gets 8 and 4.
    const int number = pKVR->HighestSampleListNum() + 1;
    pBracket->AppendBracketSample(CBracketSample(number, pBracket->NumBracketSamples() + 1, 0));
    return number;
}

// An empty file name selects the general message, since the other text has a place for the name.
void CSampleListCommands::ReportDetectionFailure(const QString& strErrorFile) const {
    const QString text = strErrorFile.isEmpty() ? LoadStringRes(kIdsDetectionFailed)
                                                : Arg(LoadStringRes(kIdsDetectionFailedIn), strErrorFile);
    platform::MessageBox(text, QString(), platform::kMB_OK);
}

void CSampleListCommands::AddSample() {
    if (!m_pTalloFile)
        return;
    QStringList names, folders, extensions;
    // After an invalid file was reported the files are chosen again.
    int chosen;
    // Only 0 repeats the question; 1 goes on with the files and -1 leaves the loop for the return
    // below.
    do
        chosen = ChooseValidRawFiles(names, folders, extensions);
    while (chosen == 0);
    if (chosen < 0)
        return;

    // The new rows start as a copy of the current sample's row.
    CSeqRow templ;
    // Without rows, or without a row at the current index, the template keeps the defaults of a
    // new CSeqRow.
    if (m_pTalloFile->NumSeqRows() > 0)
        if (const CSeqRow* pCurrent = m_pTalloFile->SeqRow(m_doc.GetCurrentSampleIndex()))
            templ = *pCurrent;
    platform::DialogRequest req;
    req.id = QString::fromLatin1(kDlgAddSample);
    req.in = SeqRowFields(templ);
    if (platform::Prompts().RunDialog(req) != platform::IDOK)
        return;
    // Fields the dialog did not return keep the values copied from the current row.
    ApplySeqRowFields(templ, req.out);
    const bool bUseRawfileInfo = req.out.value(QStringLiteral("useRawfileInfo"), true).toBool();

    const bool bDetect = m_doc.GetViewMode() != 2;
    // Read once before the loop, so each new sample is detected with the same pair of modes.
    const int nPrevious = m_doc.GetPreviousStatusMode(), nMode = m_doc.GetStatusMode();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const CRawfile raw(QDir(folders.at(i)).filePath(names.at(i) + extensions.at(i)), 0);
        if (raw.IsError())
            continue;
        // The one template serves all files, so what is not set again here carries over: without
        // the raw file's info, each row gets the dialog's sample name and comment.
        templ.Path(folders.at(i));
        templ.RawFile(names.at(i));
        // The count before adding is the zero-based number of the new row: with 3 rows present it
        // gets 3. It must be set before AddSeqRow.
        templ.RowNumber(m_pTalloFile->NumSeqRows());
        if (bUseRawfileInfo) {
            templ.SampleName(raw.SampleName());
            templ.Comment(raw.SampleComment());
        }
        CSeqRow* pAdded = m_pTalloFile->AddSeqRow(templ);
        AppendSampleListEntry();
        // True for the final file only: with three files, at i = 2.
        const bool bLast = i + 1 == names.size();
        QString strErrorFile;
        // When detection is off, the call is skipped and the sample counts as detected, so no
        // failure is reported.
        const bool bDetected = !bDetect || m_doc.Engine().DetectAllComponentsThisSample(
                                               m_pTalloFile, pAdded, nPrevious, nMode, bLast, bLast, 0,
                                               &strErrorFile) != 0;
        // The row is part of the batch now, detected or not.
        LogEvent(QStringLiteral("Add sample"), names.at(i), QString(), QString());
        if (!bDetected) {
            ReportDetectionFailure(strErrorFile);
            // Leaves the loop, not the method: the rows added so far are still sorted and the
            // document is still marked modified.
            break;
        }
    }
    RefreshSampleList();
    m_doc.SetModifiedFlag(true);
}

void CSampleListCommands::CopySample() {
    const int nIndex = m_doc.GetCurrentSampleIndex();
    const CSeqRow* pCurrent = m_pTalloFile ? m_pTalloFile->SeqRow(nIndex) : nullptr;
    if (nIndex < 0 || !pCurrent) {
        platform::MessageBox(QStringLiteral("No selected sample to duplicate."), QString(), platform::kMB_OK);
        return;
    }
    // A value copy, so the new row number does not touch the original row.
    CSeqRow copy = *pCurrent;
    copy.RowNumber(m_pTalloFile->NumSeqRows());
    CSeqRow* pAdded = m_pTalloFile->AddSeqRow(copy);
    // The copy is a sample of its own: a new sample-list number no other bracket holds.
    AppendSampleListEntry();
    if (m_doc.GetViewMode() != 2) {
        QString strErrorFile;
        // A single sample is its own last one, hence both flags are 1. A failure is only reported;
        // the copied row and its entry stay.
        if (!m_doc.Engine().DetectAllComponentsThisSample(m_pTalloFile, pAdded, m_doc.GetPreviousStatusMode(),
                                                          m_doc.GetStatusMode(), 1, 1, 0, &strErrorFile))
            ReportDetectionFailure(strErrorFile);
    }
    RefreshSampleList();
    m_doc.SetModifiedFlag(true);
    LogEvent(QStringLiteral("Copy sample"), copy.RawFile(), QString(), QString());
}

void CSampleListCommands::RefreshSampleList() { m_doc.SortSampleList(m_doc.GetViewMode() != 2, false); }

// Takes the bracket from the document at the time of the call, not the one kept at construction.
// Without a bracket the dialog still opens, with no values filled in.
bool CSampleListCommands::ChooseSortOrder() {
    CTalloFile* pFile = m_doc.GetTalloFile();
    platform::DialogRequest req;
    req.id = QString::fromLatin1(kDlgSortOrder);
    if (pFile)
        req.in = SortOrderFields(pFile->GetTalloInfo());
    if (platform::Prompts().RunDialog(req) != platform::IDOK)
        return false;
    // No bracket in use: nothing to store or sort.
    if (!pFile)
        return true;
    // The keys must be stored before the sort that follows, which would otherwise run on the
    // former order.
    ApplySortOrderFields(pFile->GetTalloInfo(), req.out);
    m_doc.SortSampleList(m_doc.GetViewMode() != 2, true);
    return true;
}

QVariantMap CSampleListCommands::SeqRowFields(const CSeqRow& row) {
    return {{QStringLiteral("sampleType"), row.SampleType()},
            {QStringLiteral("calLevel"), row.CalLevel()},
            {QStringLiteral("sampleId"), row.SampleId()},
            {QStringLiteral("sampleName"), row.SampleName()},
            {QStringLiteral("comment"), row.Comment()},
            {QStringLiteral("dilutionFactor"), row.DilutionFactor()},
            {QStringLiteral("istdCorrectionAmount"), row.ISTDCorrectionAmount()}};
}

// A missing key leaves its field alone, but a present one is written even if it does not convert:
// text that is no number becomes 0.
void CSampleListCommands::ApplySeqRowFields(CSeqRow& row, const QVariantMap& fields) {
    auto has = [&fields](const char* key) { return fields.contains(QString::fromLatin1(key)); };
    auto value = [&fields](const char* key) { return fields.value(QString::fromLatin1(key)); };
    if (has("sampleType"))
        row.SampleType(value("sampleType").toInt());
    if (has("calLevel"))
        row.CalLevel(value("calLevel").toString());
    if (has("sampleId"))
        row.SampleId(value("sampleId").toString());
    if (has("sampleName"))
        row.SampleName(value("sampleName").toString());
    if (has("comment"))
        row.Comment(value("comment").toString());
    if (has("dilutionFactor"))
        row.DilutionFactor(value("dilutionFactor").toDouble());
    if (has("istdCorrectionAmount"))
        row.ISTDCorrectionAmount(value("istdCorrectionAmount").toDouble());
}

QVariantMap CSampleListCommands::SortOrderFields(const CTalloInfo& info) {
    QVariantMap fields;
    for (int k = 1; k <= 3; ++k) {
        fields.insert(QString::fromLatin1(kOrderKeys[size_t(k - 1)]), info.ResultsSortKey(k));
        fields.insert(QString::fromLatin1(kDescKeys[size_t(k - 1)]), info.ResultsSortDescending(k) ? 1 : 0);
    }
    return fields;
}

void CSampleListCommands::ApplySortOrderFields(CTalloInfo& info, const QVariantMap& fields) {
    for (int k = 1; k <= 3; ++k) {
        const QString order = QString::fromLatin1(kOrderKeys[size_t(k - 1)]);
        const QString desc = QString::fromLatin1(kDescKeys[size_t(k - 1)]);
        // A missing value falls back to the one already stored, so a partial answer changes only
        // what it names. Any nonzero descending value is stored as 1.
        info.SetResultsSortKey(k, fields.value(order, info.ResultsSortKey(k)).toInt(),
                               fields.value(desc, info.ResultsSortDescending(k)).toInt() ? 1 : 0);
    }
}
