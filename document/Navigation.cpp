// The document's current selection: the bracket in use, the current component with its
// editable copy, the current peak and the one open raw file; the raw files that could
// not be read.
#include "document/MerovanDoc.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

#include "document/ReviewViews.h"
#include "platform/PromptService.h"
#include "suite/bemrin/OstrelPeakDetection.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/raw/Filter.h"
#include "suite/dorvex/raw/Rawfile.h"

// ---------------------------------------------------------------------------------
// Brackets

CTalloFile* CMerovanDoc::SelectBracket(int nIndex) {
    CMerovanDoc& doc = TheDocument();
    if (&doc != this)
        return doc.SelectBracket(nIndex);
    if (!m_pKVRFile || nIndex < 0 || nIndex >= m_pKVRFile->NumBrackets())
        return nullptr;
    m_pKVRFile->SetBracketNumInUse(nIndex);
    m_pTalloFile = m_pKVRFile->Bracket(nIndex)->GetTalloFile();
    if (CTalloComponent* pComponent = m_pTalloFile->GetComponent(m_strCurrentComponent)) {
        SetCurrentComponent(pComponent, true);
    } else {
        // The component of the previous bracket is not in this one: keeping it current
        // would let a walk over the brackets change a row of the wrong bracket. The
        // name stays, so the next bracket that has the component makes it current again;
        // the editable copy and the raw file are left as they were.
        m_pCurrentComponent = nullptr;
        m_pCurrentPeak = nullptr;
    }
    return m_pTalloFile;
}

CTalloFile* CMerovanDoc::SelectBracketAndRefresh(int nIndex) {
    CMerovanDoc& doc = TheDocument();
    if (&doc != this)
        return doc.SelectBracketAndRefresh(nIndex);
    if (!m_pKVRFile || nIndex < 0 || nIndex >= m_pKVRFile->NumBrackets())
        return nullptr;
    CTalloFile* pFile = SelectBracket(nIndex);
    if (CResultsViewBase* pView = FindResultsView())
        pView->OnBracketChanged();
    return pFile;
}

// ---------------------------------------------------------------------------------
// Current component

void CMerovanDoc::SetCurrentComponent(CTalloComponent* pComponent, bool bReload) {
    m_pCurrentComponent = pComponent;
    if (pComponent && m_pTalloFile)
        m_pTalloFile->GetTalloInfo().ComponentName(pComponent->MethodSettings().ComponentName());
    if (!bReload)
        return;
    delete m_pComponentIO;
    m_pComponentIO = nullptr;
    if (!pComponent)
        return;
    m_pComponentIO = new CComponentIO(pComponent->MethodSettings());
    const int nIndex = GetCurrentSampleIndex();
    CSeqRow* pRow = m_pTalloFile ? m_pTalloFile->SeqRow(nIndex) : nullptr;
    if (pRow && !pRow->RawFile().isEmpty()) {
        QString folder = pRow->Path();
        if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/'))
            folder += u'\\';
        LoadRawFile(folder + pRow->RawFile());
    }
    // The current peak is the current sample's, not the component's first row's.
    CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(nIndex);
    SetCurrentPeak(pResult ? pResult->Peak() : nullptr);
}

CComponentIO* CMerovanDoc::SelectComponentByName(const QString& strName, bool bReload) {
    SetCurrentComponent(m_pTalloFile ? m_pTalloFile->GetComponent(strName) : nullptr, bReload);
    return m_pComponentIO;
}

CComponentIO* CMerovanDoc::ReloadCurrentComponent() {
    SetCurrentComponent(GetCurrentComponent(), true);
    return m_pComponentIO;
}

// ---------------------------------------------------------------------------------
// Raw file

CRawfile* CMerovanDoc::LoadRawFile(const QString& strPath) {
    std::unique_ptr<CRawfile> pNew;
    if (!strPath.isEmpty())
        pNew = std::make_unique<CRawfile>(strPath, 0);
    // A file that is there but cannot be read is reported (once); one read again is
    // no longer a problem. A file that is not there was reported by the open.
    if (pNew && pNew->GetErrorCode() != CRawfile::kErrNotFound) {
        const QString key = RawFileKey(pNew->FileName());
        if (!pNew->IsError()) {
            m_rawFileProblems.remove(key);
            m_rawFileProblemReported.remove(key);
        } else {
            ReportRawFileProblems({{key, pNew->GetErrorMessage()}});
        }
    }
    // The open file stays when the path names the same file on disk (any extension or
    // case that finds it), so its scan filters are not read again.
    if (m_pRawfile && pNew && !pNew->IsError() && m_pRawfile->IsSameFile(*pNew))
        return m_pRawfile;
    delete m_pRawfile;
    m_pRawfile = nullptr;
    if (!pNew || pNew->IsError())
        return nullptr;
    m_pRawfile = pNew.release();
    m_scanFilters.clear();
    for (const CFilter& filter : m_pRawfile->GetFilters(-1, -1))
        m_scanFilters.append(filter.GetFilterString(-1, -1, 2));
    return m_pRawfile;
}

QString CMerovanDoc::RecordRawFilePath(const CSeqRow& row) {
    return bemrin::RawPathOfRow(row);
}

QString CMerovanDoc::GetCurrentRawFilePath() const {
    const CSeqRow* pRow = GetCurrentSeqRow();
    if (!pRow)
        return QString();
    // The file as it is on disk (whatever extension it carries); a file that cannot be
    // found is named as the row gives it, with ".raw".
    const QString path = RecordRawFilePath(*pRow);
    if (path.isEmpty() || !CRawfile::ResolvePath(path).isEmpty())
        return path;
    return path + QStringLiteral(".raw");
}

// ---------------------------------------------------------------------------------
// Raw files that cannot be read

QString CMerovanDoc::RawFileKey(const QString& strPath) {
    return QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
}

QString CMerovanDoc::RawFileProblem(const CSeqRow& row) const {
    if (m_rawFileProblems.isEmpty())
        return QString();
    // The file as found on disk (the row's own path when it is not there).
    return m_rawFileProblems.value(RawFileKey(RecordRawFilePath(row)));
}

void CMerovanDoc::CheckRawFilesOfRows(const QList<const CSeqRow*>& rows) {
    QList<QPair<QString, QString>> found;
    QHash<QString, bool> checked;
    for (const CSeqRow* pRow : rows) {
        const QString resolved = pRow ? RecordRawFilePath(*pRow) : QString();
        if (resolved.isEmpty() || !QFileInfo::exists(resolved))
            continue;
        const QString key = RawFileKey(resolved);
        if (checked.contains(key) || m_rawFileProblems.contains(key))
            continue;
        checked.insert(key, true);
        QString error;
        if (!CRawfile::EndsWhole(resolved, &error))
            found.append({key, error});
    }
    ReportRawFileProblems(found);
}

void CMerovanDoc::ReportRawFileProblems(const QList<QPair<QString, QString>>& problems) {
    QStringList texts;
    for (const auto& [key, text] : problems) {
        m_rawFileProblems.insert(key, text);
        if (!m_rawFileProblemReported.contains(key)) {
            m_rawFileProblemReported.insert(key, true);
            texts << text;
        }
    }
    if (texts.isEmpty())
        return;
    platform::MessageBox(texts.join(QStringLiteral("\r\n\r\n")) + QStringLiteral("\r\n\r\n") +
                         (texts.size() == 1 ? QStringLiteral("The sample shows the results stored in its result file; "
                                                              "its chromatogram cannot be shown.")
                                            : QStringLiteral("These samples show the results stored in their result "
                                                             "files; their chromatograms cannot be shown.")));
}
