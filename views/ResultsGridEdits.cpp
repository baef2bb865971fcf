// Cell edits of a results grid: Sample Type, Integration Type, Level and Exclude. The
// grid reads the edited cell, asks the questions and hands the change to the document.
#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "resources/StringTable.h"
#include "resources/Warnings.h"
#include "settings/SettingsNotices.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "views/ResultsGridTab.h"

// The model already holds the new value when this runs, so the value is compared with the result
// row and the document is called only where the two differ. True is returned on every path, so the
// result does not tell whether a change was made.
bool CResultsGridTab::OnModifyCell(ROWCOL nRow, ROWCOL nCol) {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    if (nCol != kColExclude)
        CGridWnd::OnModifyCell(nRow, nCol);
    const int v = Model().GetValueInt(nRow, nCol);
    // Grid rows count from 1 below the header and result rows from 0: grid row 3 is result row 2.
    const int r = int(nRow) - 1;
    CTalloResultsRow* pRow = ResultRowOfGridRow(nRow);
    if (!pDoc || !m_pComponent || !pRow || !m_pTalloFile)
        return true;
    const int nSeq = pRow->SampleRowIndex();
    CSeqRow* pSeq = m_pTalloFile->SeqRow(nSeq);
    if (!pSeq)
        return true;
    const bool bShared = pDoc->IsSampleShared(nSeq);
    const bool bEditable = nCol == kColSampleType || nCol == kColIntegrationType || nCol == kColLevel || nCol == kColExclude;
    if (!bEditable)
        return true;
    // The cell's value as the row has it, for a refusal or a cancelled notice.
    auto restore = [&] { ReloadRows(); };
    // The tests run from left to right, so the notice appears only for a shared sample whose
    // warning is still enabled. Any answer but OK reloads the rows, which puts the old value back
    // in the cell.
    if (bShared && pDoc->IsWarningEnabled(kWarnSharedSample) && CSharedSampleDlg(nullptr).DoModal() != platform::IDOK) {
        restore();
        return true;
    }
    m_strRawFileName = pDoc->CurrentRawFileName();
    int nRowToKeep = r;
    switch (nCol) {
    case kColSampleType: {
        const int nOld = pRow->ResultsType();
        if (v == nOld)
            return true;
        if (bShared) {
            // Agreeing to the notice above is not enough here: the type of a shared sample stays
            // as it is, while its level, peak type and exclusion can still be changed.
            platform::MessageBox(LoadStringRes(10715));
            Model().SetValue(nRow, nCol, nOld);
            return true;
        }
        // The level asked on a copy; the document takes it with the new type.
        CSeqRow copy = *pSeq;
        // A refusal here leaves the sequence row untouched, since only the copy was handed over.
        // The cell holds a results type, so the row's sample type is converted before it is put
        // back.
        if (!OnSampleTypeChanged(v, &copy)) {
            Model().SetValue(nRow, nCol, SampleTypeToResultsType(pSeq->SampleType()));
            return true;
        }
        m_nFirstRow = m_nLastRow = nSeq;
        // The type names follow each other in the string table from 10219, in the order of the
        // results types: type 2 is string 10221.
        m_strOldValue = LoadStringRes(10219 + unsigned(nOld));
        m_strNewValue = LoadStringRes(10219 + unsigned(v));
        if (!pDoc->ChangeSampleType(nSeq, v, copy.CalLevel())) {
            restore();
            return true;
        }
        break;
    }
    case kColIntegrationType:
        if (v == pRow->PeakType())
            return true;
        // Manual can be chosen only where the row already has a manual peak; otherwise the cell
        // returns to the row's present peak type.
        if (v == kPeakTypeManual && !pRow->Peak(kPeakTypeManual)) {
            platform::MessageBox(QStringLiteral("No manual peak defined yet. Cannot switch."));
            Model().SetValue(nRow, nCol, pRow->PeakType());
            return true;
        }
        pDoc->SetCurrentRowPeakType(v, nullptr);
        break;
    case kColLevel: {
        const int type = pRow->ResultsType();
        QString strNew;
        // The cell holds an index into the level list of its type, while the document takes the
        // level's name. For a type other than Standard or QC the name stays empty.
        if (type == kResultsStandard)
            GetListText(m_pCalLevelList.get(), strNew, v);
        else if (type == kResultsQC)
            GetListText(m_pQcLevelList.get(), strNew, v);
        if (strNew == pRow->LevelName())
            return true;
        m_strOldValue = pSeq->CalLevel();
        m_strNewValue = strNew;
        m_nFirstRow = m_nLastRow = nSeq;
        if (!pDoc->ChangeSampleLevel(nSeq, strNew))
            return true;
        // After a level change the row is looked up again from the current sample instead of
        // keeping r, because the sample's place among the results of this type is the component's
        // to say. Without a component the first row is kept.
        CTalloComponent* pCurrent = pDoc->GetCurrentComponent();
        nRowToKeep = pCurrent ? pCurrent->GetTalloResultsRowIndex(pDoc->GetCurrentSampleIndex(), m_nResultsType) : 0;
        break;
    }
    case kColExclude:
        // The document's call is a toggle, so it may run only when the box and the row disagree;
        // with equal values it would turn the exclusion round.
        if (v == pRow->Excluded())
            return true;
        pDoc->ToggleReplicateExclusion(pRow->SpecifiedAmount(), pRow->ResponseRatio(), nullptr, nSeq);
        m_nFirstRow = m_nLastRow = nSeq;
        break;
    default:
        return true;
    }
    // The row is saved twice: per bracket in the KVR file, and in the info that the grids use. A
    // later return to this bracket copies the first into the second.
    if (CKVRFile* pKVR = pDoc->GetKVRFile())
        pKVR->SetCurrentResultGridRow(nRowToKeep, pKVR->GetBracketNumInUse());
    if (CTalloInfo* pInfo = Info())
        pInfo->SetResultGridRow(nRowToKeep);
    ReloadAllGrids();
    return true;
}
