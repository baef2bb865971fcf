// Files the document writes besides itself: the processing-method export, the result
// files of "Save all Result files", the temporary result files and sequence of the
// report jobs, and the two spreadsheet summaries (started as generator jobs).
#include "document/MerovanDoc.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <atomic>
#include <memory>

#include "compliance/AppServices.h"
#include "suite/ambrel/Ambrel.h"
#include "compliance/AuditTrail.h"
#include "compliance/UserRights.h"
#include "document/ReportJobs.h"
#include "document/SaveTarget.h"
#include "platform/OrderedAhead.h"
#include "platform/Progress.h"
#include "platform/Feedback.h"
#include "platform/WaitCursor.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/tesmar/core/FileDialogs.h"

namespace {

constexpr unsigned kIdsMethodFilter = 10234;
constexpr unsigned kIdsMethodCreationFailed = 10591;
constexpr unsigned kIdsSequenceCreationFailed = 10668;

// A folder without its closing separator.
QString WithoutClosingSeparator(QString folder) {
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

QString RowFile(const CSeqRow& row, const QString& ext) {
    return WithoutClosingSeparator(row.Path()) + u'/' + row.RawFile() + ext;
}

QString BadNameText(const CSeqRow& row) {
    return QStringLiteral("The raw file name <%1> contains a path separator or \"..\". Could not write result file")
        .arg(row.RawFile());
}

// The result file of one row: its sequence row, the method, the raw file's information,
// and per component (the bracket's order) the row's peak, candidates and ions.
void FillResultFile(CRsltFile& rst, CTalloFile& file, const CSeqRow& row, const CProcMethod& method,
                    const CRawfileInfo& rawInfo) {
    rst.SetSeqRow(row);
    rst.SetProcMethod(method);
    rst.SetRawfileInfo(rawInfo);
    rst.HasQuantitation(1);
    rst.DeletePeakArray(0);
    rst.DeleteAllFindCandidatesArrays();
    rst.DeleteAllQualifierIonsArrays();
    POSITION pos = file.GetStartComponentPos();
    while (CTalloComponent* pComponent = file.GetNextComponent(pos)) {
        CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(row.RowNumber());
        if (!pResult)
            continue;
        const QString name = pComponent->MethodSettings().ComponentName();
        // A component whose peak was not found keeps its entry without a peak, so that
        // a reader tells it from a component the sample has no result for.
        rst.SetCurrentComponent(name);
        if (const CPeak* pPeak = pResult->Peak())
            rst.AddOrReplacePeak(name, *pPeak);
        for (int i = 0; i < kNumFindCandidates; ++i)
            if (const CFindCandidate* c = pResult->GetFindCandidate(0, i))
                rst.AddFindCandidate(name, i, *c);
        for (int i = 0; i < kNumQualifierIons; ++i)
            if (const CQualifierIon* q = pResult->GetQualifierIon(0, i))
                rst.AddQualifierIon(name, i, *q);
    }
}

// Writes a filled result file; false with the library's text when it was not written.
bool WriteResultFile(CRsltFile& rst) {
    rst.SetSaveFlag(1);
    const int nWritten = rst.SaveToDisk();
    rst.ClearSaveFlag();
    return nWritten != 0;
}

} // namespace

// ---------------------------------------------------------------------------------
// Processing-method export

void CMerovanDoc::OnExportMethod() {
    if (!AuthorizeGuardedCommand(ID_EXPORT_METHOD))
        return;
    QString strPath;
    if (!PromptSaveFileName(QStringLiteral("pmd"), strPath,
                            tesmar::kOfnOverwritePrompt | tesmar::kOfnHideReadOnly | tesmar::kOfnEnableTemplate,
                            LoadStringRes(kIdsMethodFilter)))
        return;
    const bool bExisted = QFileInfo::exists(strPath);
    std::unique_ptr<CProcMethod> method(BuildProcessingMethod(strPath));
    if (!method) {
        platform::MessageBox(LoadStringRes(kIdsMethodCreationFailed), QString(),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return;
    }
    method->SetSaveFlag(1);
    const int nWritten = method->SaveToDisk();
    method->ClearSaveFlag();
    if (!nWritten) {
        platform::MessageBox(method->GetErrorMessage(), QString(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return;
    }
    // Recorded only once the file is there.
    App().LogFileTrackingCommitted(strPath, bExisted ? kFileTrackingReplaced : kFileTrackingNew);
    LogEventCommitted(QStringLiteral("Export processing method"), QuoteString(strPath), QString(), QString());
}

void CMerovanDoc::OnUpdateExportMethod(platform::CmdUI& ui) {
    ui.Enable(GetNumComponents() > 0);
}

bool CMerovanDoc::PromptSaveFileName(const QString& strDefExt, QString& strFileName, unsigned dwFlags,
                                     const QString& strFilter) {
    KWFileDialog dlg(false, strDefExt, strFileName, dwFlags, strFilter, nullptr, 1);
    dlg.m_strInitialDir = m_strDataPath;
    dlg.m_strTitle = QStringLiteral("Save As");
    if (dlg.DoModal() != platform::IDOK)
        return false;
    strFileName = dlg.GetPathName();
    m_strDataPath = QFileInfo(strFileName).absolutePath() + u'/';
    platform::WriteProfileString(QStringLiteral("Options"), QStringLiteral("DataPath"), m_strDataPath);
    return true;
}

// ---------------------------------------------------------------------------------
// Save all Result files

bool CMerovanDoc::SaveResultFileForRow(int nRow) {
    CSeqRow* pRow = m_pTalloFile->SeqRow(nRow);
    if (!pRow || pRow->RawFile().isEmpty())
        return false;
    if (!IsPlainFileName(pRow->RawFile())) {
        platform::MessageBox(BadNameText(*pRow));
        return false;
    }
    const QString strRaw = RowFile(*pRow, QStringLiteral(".RAW"));
    const QString strResolved = CRawfile::ResolvePath(strRaw);
    if (strResolved.isEmpty()) {
        platform::MessageBox(QStringLiteral("Unable to locate raw file %1. Could not write result file")
                                 .arg(QDir::toNativeSeparators(strRaw)));
        return false;
    }
    CRawfile raw(strResolved, 0);
    std::unique_ptr<CProcMethod> method(BuildSampleProcessingMethod(m_pKVRFile->CurrentBracket(), pRow->RowNumber()));
    const QString strResult = RowFile(*pRow, QStringLiteral(".RST"));
    CRsltFile rst(strResult, 0);
    if (rst.GetErrorCode()) {
        platform::MessageBox(QStringLiteral("Save error: ") + strResult + u' ' + rst.GetErrorMessage());
        return false;
    }
    // A method that cannot be built leaves the file without one; the results stand.
    FillResultFile(rst, *m_pTalloFile, *pRow, method ? *method : CProcMethod(), raw.Info());
    const int nAction = rst.IsNotFound() ? kFileTrackingNew : kFileTrackingReplaced;
    if (!WriteResultFile(rst)) {
        platform::MessageBox(QStringLiteral("Save error: ") + strResult + u' ' + rst.GetErrorMessage());
        return false;
    }
    (void)App().GetComplianceSession().CommitHistoryRecords(QString(), QString());
    App().LogFileTrackingCommitted(strResult, nAction);
    LogEventCommitted(QStringLiteral("Save results file"), QuoteString(strResult), QString(), QString());
    return true;
}

void CMerovanDoc::OnSaveAllResultFiles() {
    if (!AuthorizeGuardedCommand(ID_SAVE_ALL_RESULT_FILES))
        return;
    if (!m_pTalloFile || !m_pKVRFile)
        return;
    {
        platform::CWaitCursor wait;
        // A cancel stops before the next file; the files written stay.
        platform::ProgressScope progress(QStringLiteral("Saving all result files..."), m_pTalloFile->NumSeqRows());
        for (int i = 0; i < m_pTalloFile->NumSeqRows() && progress.Step(i); ++i)
            SaveResultFileForRow(i);
        if (progress.Cancelled())
            return;
        // A KVR document is saved in place as File Save saves it (its right, its
        // "Save Tallo file" event). A user who may not save gets the result files, the
        // command's own right, and the document stays unsaved.
        if (m_nSource == kSourceKVR && !IsCommandForbidden(ID_FILE_SAVE, App().GetSecurityClient()) &&
            !SaveInPlace())
            return;   // the guard gives the cursor back
    }
    platform::MessageBeep();
}

// ---------------------------------------------------------------------------------
// Temporary files of the report jobs (worker thread, the job's copy of the bracket)

QString CMerovanDoc::TempResultFileName(const CBracket* pBracket, int nRow) {
    if (!pBracket)
        return QString();
    const CTalloFile& file = *pBracket->GetTalloFile();
    const CSeqRow* pRow = file.SeqRow(nRow);
    if (!pRow || pRow->RawFile().isEmpty())
        return QString();
    const auto folderOf = [](const CSeqRow& r) {
        return QDir::cleanPath(WithoutClosingSeparator(r.Path()).replace(u'\\', u'/'));
    };
    const QString folder = folderOf(*pRow);
    // Two samples of one raw name in different folders get names of their own.
    for (int i = 0; i < file.NumSeqRows(); ++i) {
        const CSeqRow* pOther = file.SeqRow(i);
        if (i == nRow || !pOther || pOther->RawFile().compare(pRow->RawFile(), Qt::CaseInsensitive) != 0)
            continue;
        if (folderOf(*pOther) != folder) {
            const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex();
            return pRow->RawFile() + u'_' + QString::fromLatin1(hash.left(8));
        }
    }
    return pRow->RawFile();
}

bool CMerovanDoc::WriteTempResultFile(CBracket* pBracket, int nRow, const QString& strFolder) const {
    if (!pBracket)
        return false;
    CTalloFile& file = *pBracket->GetTalloFile();
    const CSeqRow* pRow = file.SeqRow(nRow);
    if (!pRow)
        return false;
    if (pRow->RawFile().isEmpty())
        return true;   // a row without files has nothing to write
    if (!IsPlainFileName(pRow->RawFile()))
        return false;
    const QString strResolved = CRawfile::ResolvePath(RowFile(*pRow, QStringLiteral(".RAW")));
    if (strResolved.isEmpty())
        return false;
    // Only the raw file's information is wanted: its decoded data is let go at once
    // (unless a view holds it), so that a job over a thousand samples does not fill the
    // cache with them.
    CRawfileInfo rawInfo;
    {
        CRawfile raw(strResolved, 0);
        rawInfo = raw.Info();
    }
    CRawfile::ReleaseCached(strResolved);
    std::unique_ptr<CProcMethod> method(BuildSampleProcessingMethod(pBracket, pRow->RowNumber()));
    const QString strPath =
        WithoutClosingSeparator(strFolder) + u'/' + TempResultFileName(pBracket, nRow) + QStringLiteral(".RST");
    CRsltFile rst(strPath, 0);
    if (rst.GetErrorCode())
        return false;
    FillResultFile(rst, file, *pRow, method ? *method : CProcMethod(), rawInfo);
    return WriteResultFile(rst);
}

void CMerovanDoc::WriteTempResultFiles(CBracket* pBracket, const std::vector<int>& rows, const QString& strFolder) const {
    // Each file is put together from the bracket (only read here) and the raw file's
    // information, and written on its own: on a batch of a thousand samples one after
    // the other took minutes. Rows that name one file (one raw file listed twice in a
    // folder) leave the last row's, as when they were written in order.
    QHash<QString, size_t> lastOf;
    for (size_t k = 0; k < rows.size(); ++k)
        lastOf.insert(TempResultFileName(pBracket, rows[k]), k);
    std::vector<int> written;
    written.reserve(rows.size());
    for (size_t k = 0; k < rows.size(); ++k)
        if (lastOf.value(TempResultFileName(pBracket, rows[k])) == k)
            written.push_back(rows[k]);
    const int n = int(written.size());
    platform::OrderedAhead<char> ahead(n, 2 * std::max(1, QThread::idealThreadCount()), [&](int i) {
        WriteTempResultFile(pBracket, written[size_t(i)], strFolder);
        return std::make_unique<char>(0);
    });
    for (int i = 0; i < n; ++i)
        (void)ahead.Take(i);
}

bool CMerovanDoc::SaveResultFilesForSelectedSamples(CBracket* pBracket, const QString& strFolder) const {
    if (!pBracket)
        return true;
    std::vector<int> rows;
    for (int i = 0; i < pBracket->NumSelectedSamples(); ++i)
        rows.push_back(pBracket->SelectedSample(i));
    WriteTempResultFiles(pBracket, rows, strFolder);
    return true;
}

bool CMerovanDoc::SaveResultFilesForAllSamples(CBracket* pBracket, const QString& strFolder) const {
    if (!pBracket)
        return true;
    std::vector<int> rows;
    for (int i = 0; i < pBracket->GetTalloFile()->NumSeqRows(); ++i)
        rows.push_back(i);
    WriteTempResultFiles(pBracket, rows, strFolder);
    return true;
}

bool CMerovanDoc::DeleteResultFile(CBracket* pBracket, int nRow, const QString& strFolder) {
    const QString name = TempResultFileName(pBracket, nRow);
    if (name.isEmpty())
        return true;
    if (!IsPlainFileName(name))
        return false;
    return QFile::remove(WithoutClosingSeparator(strFolder) + u'/' + name + QStringLiteral(".RST"));
}

bool CMerovanDoc::DeleteResultFilesForSelectedSamples(CBracket* pBracket, const QString& strFolder) {
    if (!pBracket)
        return true;
    for (int i = 0; i < pBracket->NumSelectedSamples(); ++i)
        DeleteResultFile(pBracket, pBracket->SelectedSample(i), strFolder);
    return true;
}

bool CMerovanDoc::DeleteResultFilesForAllSamples(CBracket* pBracket, const QString& strFolder) {
    if (!pBracket)
        return true;
    CTalloFile& file = *pBracket->GetTalloFile();
    // By position, as the files were written (a row's stored sample index may differ).
    for (int i = 0; i < file.NumSeqRows(); ++i)
        DeleteResultFile(pBracket, i, strFolder);
    return true;
}

void CMerovanDoc::SetTempSequenceColumnWidths(CSequence* pSequence) {
    if (!pSequence)
        return;
    static constexpr int16_t kWidths[CSequenceInfo::kNumColumns] = {135, 100, 80,  90,  100, 113, 40,
                                                                    60,  50,  -75, -75, -80, -80};
    for (int i = 0; i < CSequenceInfo::kNumColumns; ++i)
        pSequence->GetSequenceInfo().ColumnWidth(kWidths[i], i);
}

QString CMerovanDoc::BracketHeading(int nBracket) const {
    const CKVRFile* pKVR = m_pKVRFile;
    if (!pKVR || pKVR->NumBrackets() == 0)
        return QString();
    const int b = nBracket < 0 ? pKVR->GetBracketNumInUse() : nBracket;
    const CBracket* pBracket = pKVR->Bracket(b);
    const CTalloFile* pFile = pBracket ? pBracket->GetTalloFile() : nullptr;
    if (!pFile || pFile->NumSeqRows() == 0)
        return QString();
    const QString kind = pKVR->GetOptions().IsGroupMode() ? QStringLiteral("Group") : QStringLiteral("Bracket");
    // The first and the last sample in the batch's order (the rows may be sorted
    // otherwise), by their sample-list numbers; the rows' own order without them.
    int nFirst = 0, nLast = pFile->NumSeqRows() - 1;
    int nLow = -1, nHigh = -1;
    for (int r = 0; r < pFile->NumSeqRows(); ++r) {
        const int n = pKVR->GetSampleListNum(r, b);
        if (n <= 0)
            continue;
        if (nLow < 0 || n < nLow) {
            nLow = n;
            nFirst = r;
        }
        if (n > nHigh) {
            nHigh = n;
            nLast = r;
        }
    }
    QSet<int> numbers;
    for (int k = 0; k < pKVR->NumBrackets(); ++k)
        if (const CBracket* pOther = pKVR->Bracket(k))
            for (int i = 0; i < pOther->NumBracketSamples(); ++i)
                if (const int n = pKVR->GetSampleListNum(i, k); n > 0)
                    numbers.insert(n);
    const auto name = [](const CSeqRow* pRow) {
        return !pRow->SampleName().isEmpty() ? pRow->SampleName() : pRow->RawFile();
    };
    QString text = QStringLiteral("%1 %2 of %3: ").arg(kind).arg(b + 1).arg(pKVR->NumBrackets());
    if (nLow > 0)
        text += QStringLiteral("samples %1 to %2 of %3, ").arg(nLow).arg(nHigh).arg(numbers.size());
    return text + QStringLiteral("%1 to %2").arg(name(pFile->SeqRow(nFirst)), name(pFile->SeqRow(nLast)));
}

QString CMerovanDoc::WriteTempSequence(CBracket* pBracket, const QString& strFolder, const QString& strTitle) const {
    const QString strPath = strFolder + QStringLiteral("/TempSequence.sld");
    auto sequence = std::make_unique<CSequence>();
    if (!pBracket || sequence->IsError()) {
        platform::MessageBox(LoadStringRes(kIdsSequenceCreationFailed), QString(),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return QString();
    }
    sequence->FileName(strPath);
    sequence->GetSequenceInfo().FirstOptionWord(4);
    // The sample view may change on the UI thread meanwhile: read it once, atomically.
    const int nViewAll = std::atomic_ref<int>(const_cast<int&>(m_nViewAllSamples)).load();
    const CTalloFile& file = *pBracket->GetTalloFile();
    for (int i = 0; i < file.NumSeqRows(); ++i) {
        const CSeqRow* pRow = file.SeqRow(i);
        if (nViewAll != 0 || (pRow->SampleType() >= 2 && pRow->SampleType() <= 7)) {
            // The summary finds each row's result file by the name the file was written
            // under (a name of its own where two rows share a raw file name).
            CSeqRow row = *pRow;
            const QString strResult = TempResultFileName(pBracket, i);
            row.ResultFile(strResult == pRow->RawFile() ? QString() : strResult);
            sequence->Add(row);
        }
    }
    SetTempSequenceColumnWidths(sequence.get());
    sequence->GetSequenceInfo().Title(strTitle);
    const char* const labels[CSequenceInfo::kNumUserLabels] = {"Study", "Client", "Laboratory", "Company", "Phone"};
    for (int i = 0; i < CSequenceInfo::kNumUserLabels; ++i)
        sequence->GetSequenceInfo().UserLabel(QString::fromLatin1(labels[i]), i);
    sequence->SetSaveFlag(1);
    const int nWritten = sequence->SaveToDisk();
    sequence->ClearSaveFlag();
    if (!nWritten) {
        platform::MessageBox(LoadStringRes(kIdsSequenceCreationFailed), QString(),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return QString();
    }
    return strPath;
}

// ---------------------------------------------------------------------------------
// Spreadsheet summaries

void CMerovanDoc::OnShortExcelReport() {
    if (!AuthorizeGuardedCommand(ID_SHORT_EXCEL_REPORT) || !m_pTalloFile)
        return;
    CTalloInfo& info = m_pTalloFile->GetTalloInfo();
    if (info.GetWord(CTalloInfo::kSummaryOptions) != 0x20)
        info.SetWord(CTalloInfo::kSummaryOptions, 0x20);
    CGeneratorJobFlags flags;
    flags.bShortExcelSummary = true;
    CReportJobStarter* pStarter = GetReportJobStarter();
    if (!pStarter || !pStarter->StartGeneratorJob(*m_pTalloFile, 0, flags))
        return;
    LogEventCommitted(QStringLiteral("Create short Excel report"), QuoteString(m_pTalloFile->FileName()), QString(),
                      QString());
}

void CMerovanDoc::OnLongExcelReport() {
    if (!AuthorizeGuardedCommand(ID_LONG_EXCEL_REPORT) || !m_pTalloFile)
        return;
    CGeneratorJobFlags flags;
    flags.bFullExcelSummary = true;
    CReportJobStarter* pStarter = GetReportJobStarter();
    if (!pStarter || !pStarter->StartGeneratorJob(*m_pTalloFile, 0, flags))
        return;
    LogEventCommitted(QStringLiteral("Create long Excel report"), QuoteString(m_pTalloFile->FileName()), QString(),
                      QString());
}
