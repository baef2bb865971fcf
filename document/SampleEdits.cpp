// The results grid's edits of a sample and the deletion of samples: each is one
// operation that changes the records, re-processes, marks the document modified, writes
// its audit records and tells the views. The grid asks the questions before it calls.
#include <QFileInfo>

#include <algorithm>

#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "resources/Hints.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/dorvex/TalloFile.h"

namespace {

// Every component's result row of the sample takes the level (and, with nNewType >= 0,
// moves to the list of that results type).
void UpdateSampleResults(CTalloFile* pFile, int nSeqIndex, const QString& strLevel, int nNewType) {
    // GetNextComponent moves pos on, so it is called exactly once per turn, also for components
    // that have no row for the sample.
    POSITION pos = pFile->GetStartComponentPos();
    for (int k = 0; k < pFile->NumComponents(); ++k) {
        CTalloComponent* pComponent = pFile->GetNextComponent(pos);
        CTalloResultsRow* pRow = pComponent ? pComponent->GetTalloResultsRow(nSeqIndex) : nullptr;
        if (!pRow)
            continue;
        // The level is set before the type is looked at, so a call with nNewType -1 changes the
        // level and leaves the row in its list.
        pRow->LevelName(strLevel);
        int nOld = 0;
        // Yields two things: the list the row is in now (nOld) and its place in that list.
        const int nIndex = pComponent->GetTalloResultsRowIndex(nSeqIndex, &nOld);
        if (nNewType < 0 || nIndex < 0 || nOld == nNewType)
            continue;
        // The row joins the new list before it leaves the old one. The removal goes by old type
        // and place, since the sequence index alone would no longer tell the two entries apart.
        pComponent->AddResults(nNewType, pRow, nSeqIndex);
        pComponent->IncResultsTypeCount(nNewType);
        pComponent->DeleteResults(nOld, nIndex);
        // The counters go down by pair: standards with QCs, blanks with unknowns. A standard that
        // becomes a QC raises the QC count and lowers the standards and QCs.
        if (nOld == kResultsStandard || nOld == kResultsQC)
            pComponent->DecStandardsQcs();
        else
            pComponent->DecBlanksUnknowns();
    }
}

// Removes the results by sequence index in every component. The sequence row stays, and the caller
// deletes it afterwards, while the index still means this sample.
void DeleteSampleResults(CTalloFile* pFile, int nSeqIndex) {
    POSITION pos = pFile->GetStartComponentPos();
    for (int k = 0; k < pFile->NumComponents(); ++k)
        if (CTalloComponent* pComponent = pFile->GetNextComponent(pos))
            pComponent->DeleteResults(nSeqIndex);
}

} // namespace

QString CMerovanDoc::CurrentRawFileName() const {
    return m_pRawfile ? QFileInfo(m_pRawfile->FileName()).fileName() : QString();
}

// A sequence index holds for one bracket only, so it is first turned into the sample list number,
// which is the same in all brackets.
bool CMerovanDoc::IsSampleShared(int nSeqIndex) const {
    return m_pKVRFile
           && m_pKVRFile->OccursInMultipleBrackets(m_pKVRFile->GetSampleListNum(nSeqIndex, m_pKVRFile->GetBracketNumInUse()));
}

// Looks the peak up again from the current component and sample. Call it after steps that move or
// recalculate result rows; with no row the current peak becomes null.
void CMerovanDoc::TakeCurrentSamplePeak() {
    CTalloComponent* pComponent = GetCurrentComponent();
    CTalloResultsRow* pRow = pComponent ? pComponent->GetTalloResultsRow(GetCurrentSampleIndex()) : nullptr;
    SetCurrentPeak(pRow ? pRow->Peak() : nullptr);
}

// Changes the type for all components, though the old type is read from the current component's
// row. Every refusal comes before the first change, so false means nothing was touched.
bool CMerovanDoc::ChangeSampleType(int nSeqIndex, int nNewType, const QString& strLevel) {
    CSeqRow* pSeq = m_pTalloFile ? m_pTalloFile->SeqRow(nSeqIndex) : nullptr;
    CTalloComponent* pComponent = GetCurrentComponent();
    CTalloResultsRow* pResult = pComponent ? pComponent->GetTalloResultsRow(nSeqIndex) : nullptr;
    // The range test relies on the results types lying in order from kResultsStandard to
    // kResultsUnknown.
    if (!pSeq || !pResult || nNewType < kResultsStandard || nNewType > kResultsUnknown)
        return false;
    const int nOld = pResult->ResultsType();
    // A sample several brackets hold keeps its type.
    if (nOld == nNewType || IsSampleShared(nSeqIndex))
        return false;
    const QString strFile = CurrentRawFileName();
    pSeq->SampleType(ResultsTypeToSampleType(nNewType));
    pSeq->CalLevel(strLevel);
    UpdateSampleResults(m_pTalloFile, nSeqIndex, strLevel, nNewType);
    TakeCurrentSamplePeak();
    const int nMode = GetStatusMode();
    // Standards shape the curves. Blank to unknown needs only this sample's amounts again, while
    // unknown to standard, or the reverse, needs every component calibrated on the newly sorted
    // and indexed list.
    if (nOld != kResultsStandard && nNewType != kResultsStandard) {
        QuantitateSample(pSeq, nMode);
    } else {
        SortSampleList(true, true);
        ReindexSampleList(true, false);
        CalibrateAllComponents(GetStatusMode());
    }
    SortSampleList(true, true);
    TakeCurrentSamplePeak();
    // The type names lie one after another in the string table in the order of the types: type
    // value 2 reads string 10221.
    QString strOldText = LoadStringRes(10219 + unsigned(nOld));
    // Records count rows from 1, so sequence index 4 is written as 5.
    LogHistoryChange(strOldText, LoadStringRes(10219 + unsigned(nNewType)), QStringLiteral("SampleType"),
                     QStringLiteral("Edit"), false, nSeqIndex + 1, nSeqIndex + 1, strFile, GetCurrentComponentName(),
                     QString(), QString(), QString());
    SetModifiedFlag(true);
    UpdateViews(nullptr, kHintResultsChanged, nullptr);
    return true;
}

// Unlike the type, the level of a shared sample may change, and the change is carried into the
// other brackets that hold it.
bool CMerovanDoc::ChangeSampleLevel(int nSeqIndex, const QString& strNew) {
    CSeqRow* pSeq = m_pTalloFile ? m_pTalloFile->SeqRow(nSeqIndex) : nullptr;
    CTalloComponent* pComponent = GetCurrentComponent();
    CTalloResultsRow* pResult = pComponent ? pComponent->GetTalloResultsRow(nSeqIndex) : nullptr;
    if (!pSeq || !pResult || strNew == pResult->LevelName())
        return false;
    QString strOld = pSeq->CalLevel();
    // File and component names are taken now, because the loop over the brackets changes the
    // current component and the record is written after it.
    const QString strFile = CurrentRawFileName();
    const QString strComponent = GetCurrentComponentName();
    pSeq->CalLevel(strNew);
    UpdateSampleResults(m_pTalloFile, nSeqIndex, strNew, -1);
    // A standard's level enters the calibration, so all curves are made again; for other samples
    // new amounts are enough.
    if (IsSampleOfResultsType(pSeq->SampleType(), kResultsStandard))
        CalibrateAllComponents(GetStatusMode());
    else
        QuantitateSample(pSeq, GetStatusMode());
    // The same sample in every other bracket that holds it.
    const int nInUse = m_pKVRFile ? m_pKVRFile->GetBracketNumInUse() : -1;
    const int nNumber = m_pKVRFile ? m_pKVRFile->GetSampleListNum(nSeqIndex, nInUse) : -1;
    if (m_pKVRFile && m_pKVRFile->OccursInMultipleBrackets(nNumber)) {
        for (int b = 0; b < m_pKVRFile->NumBrackets(); ++b) {
            if (b == nInUse)
                continue;
            // Finds the sample's own index in bracket b; a negative one means the bracket does not
            // hold it.
            const int s = m_pKVRFile->GetSeqRowGivenSampleListNum(nNumber, b);
            if (s < 0)
                continue;
            CTalloFile* pFile = SelectBracket(b);
            CTalloComponent* pOther = pFile ? pFile->GetComponent(strComponent) : nullptr;
            CSeqRow* pOtherSeq = pFile ? pFile->SeqRow(s) : nullptr;
            if (!pOther || !pOtherSeq)
                continue;
            // The recalculations below take no bracket or component argument, so bracket and
            // current component must both be switched before they run.
            SetCurrentComponent(pOther, true);
            pOtherSeq->CalLevel(strNew);
            UpdateSampleResults(pFile, s, strNew, -1);
            if (IsSampleOfResultsType(pOtherSeq->SampleType(), kResultsStandard))
                CalibrateAllComponents(GetStatusMode());
            else
                QuantitateSample(pOtherSeq, GetStatusMode());
        }
        // Back to the bracket in use before the sorting, indexing and view update, which would
        // otherwise meet the last bracket visited.
        SelectBracket(nInUse);
    }
    SortSampleList(true, true);
    ReindexSampleList(false, false);
    TakeCurrentSamplePeak();
    SetModifiedFlag(true);
    UpdateViews(nullptr, kHintResultsChanged, nullptr);
    LogHistoryChange(strOld, strNew, QStringLiteral("Level"), QStringLiteral("Edit"), false, nSeqIndex + 1,
                     nSeqIndex + 1, strFile, QStringLiteral("All components"), QString(), QString(), QString());
    // Set last, so that the recalculations above still ran with the mode in force before the edit.
    SetStatusMode(2);
    return true;
}

// Must be called while the index still names the sample, since it goes into the record. The new
// row number is 0, as the sample has no row afterwards.
void CMerovanDoc::LogSampleDeletion(const CSeqRow& row, int nSeqIndex, QString* pRawFilePath) {
    QString strOld = QStringLiteral("File:%1; Sample:%2;  LevelName:%3").arg(row.RawFile(), row.SampleId(), row.CalLevel());
    const QString strPath = RecordRawFilePath(row);
    LogHistoryChange(strOld, QStringLiteral("N/A"), QStringLiteral("Sample"), QStringLiteral("Delete"), false,
                     nSeqIndex + 1, 0, strPath, QStringLiteral("All components"), QString(), QString(), QString());
    // Handed back so that the caller's event names the same path as this record.
    if (pRawFilePath)
        *pRawFilePath = strPath;
}

bool CMerovanDoc::DeleteSamples(const QList<int>& seqIndexes, int nResultsType, bool bViewAll) {
    if (!m_pTalloFile || !m_pKVRFile)
        return false;
    // Each sample once, from the highest sequence index: a deletion shifts the rows
    // behind it.
    QList<int> rows;
    // Unknown indexes and repeats drop out: 2, 5, 2, 99 in a file of 6 rows becomes 2, 5.
    for (int s : seqIndexes)
        if (m_pTalloFile->SeqRow(s) && !rows.contains(s))
            rows.append(s);
    // At least one sample must remain: of 6 rows at most 5 can go, and a request for all 6 deletes
    // none.
    if (rows.isEmpty() || rows.size() >= m_pTalloFile->NumSeqRows())
        return false;
    // With 5 deleted before 2, both indexes stay right; the other way round, the sample at 5 would
    // already have moved to 4.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    const int nCurrent = GetCurrentSampleIndex();
    const int nInUse = m_pKVRFile->GetBracketNumInUse();
    bool bCurrentDeleted = false;
    for (int s : rows) {
        const CSeqRow copy = *m_pTalloFile->SeqRow(s);
        // Read before the deletion, after which s names the sample that followed.
        const int nNumber = m_pKVRFile->GetSampleListNum(s, nInUse);
        QString strPath;
        LogSampleDeletion(copy, s, &strPath);
        LogEvent(QStringLiteral("Delete sample"), strPath, QString(), QString());
        DeleteSampleResults(m_pTalloFile, s);
        m_pTalloFile->DelSeqRow(s);
        if (m_pKVRFile->OccursInMultipleBrackets(nNumber)) {
            for (int b = 0; b < m_pKVRFile->NumBrackets(); ++b) {
                if (b == nInUse)
                    continue;
                const int sb = m_pKVRFile->GetSeqRowGivenSampleListNum(nNumber, b);
                if (sb < 0)
                    continue;
                CTalloFile* pFile = SelectBracket(b);
                if (!pFile || !pFile->SeqRow(sb))
                    continue;
                DeleteSampleResults(pFile, sb);
                pFile->DelSeqRow(sb);
                // Each other bracket is indexed and calibrated at once, while it is selected. The
                // bracket in use waits until the loop is over, so several deletions cost it one
                // calibration.
                ReindexSampleList(true, true);
                CalibrateAllComponents(GetStatusMode());
            }
            SelectBracket(nInUse);
        }
        if (s == nCurrent)
            bCurrentDeleted = true;
    }
    // The current sample follows its row; a deleted one gives way to the grid's first.
    ReindexSampleList(true, !bCurrentDeleted);
    CTalloComponent* pComponent = GetCurrentComponent();
    if (bCurrentDeleted) {
        // The first row of the list the grid shows becomes current; an empty list gives -1, no
        // current sample.
        const CTalloResultsRow* pFirst = pComponent ? pComponent->GetTalloResultsRow(nResultsType, 0, bViewAll) : nullptr;
        SetCurrentSampleIndex(pFirst ? pFirst->SampleRowIndex() : -1);
    }
    // The row lookup needs one results type, so a grid that shows all types looks among the
    // standards.
    const int nType = nResultsType == kResultsAll ? kResultsStandard : nResultsType;
    m_pKVRFile->SetCurrentResultGridRow(pComponent ? pComponent->GetTalloResultsRowIndex(GetCurrentSampleIndex(), nType) : 0,
                                        nInUse);
    CalibrateAllComponents(GetStatusMode());
    SortSampleList(true, true);
    // Raw file and peak of the current sample afresh: the former ones may be gone.
    SetCurrentComponent(GetCurrentComponent(), true);
    UpdateViews(nullptr, kHintResultsChanged, nullptr);
    return true;
}
