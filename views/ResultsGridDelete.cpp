// Deletion of the selected samples of a results grid: the grid collects the marked rows
// and hands them to the document, which deletes them from every bracket.
#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "suite/dorvex/TalloResults.h"
#include "views/ResultsGridTab.h"

QList<ROWCOL> CResultsGridTab::RowsToDelete() const {
    QList<ROWCOL> marked;
    CGridRangeList ranges;
    if (!CopyRangeList(ranges, true))
        return marked;
    const ROWCOL n = GetRowCount();
    for (ROWCOL g = 1; g <= n; ++g)
        for (const CGridRange& range : ranges)
            if (range.Contains(g, range.left == 0 ? 1 : range.left)) {
                marked.append(g);
                break;
            }
    return marked;
}

bool CResultsGridTab::RefuseDeletingEveryRow() const {
    const QList<ROWCOL> marked = RowsToDelete();
    if (marked.isEmpty() || marked.size() < qsizetype(GetRowCount()))
        return false;
    platform::MessageBox(QStringLiteral("Cannot delete all entries in the list."));
    return true;
}

bool CResultsGridTab::DeleteSamples() {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    if (!pDoc)
        return false;
    const QList<ROWCOL> marked = RowsToDelete();
    if (marked.isEmpty())
        return false;
    if (RefuseDeletingEveryRow())
        return false;
    // Every marked row's sample before anything goes.
    QList<int> seqIndexes;
    QList<QPair<int, int>> places;    // (results type, index within it) of each
    for (ROWCOL g : marked) {
        const CTalloResultsRow* pRow = ResultRowOfGridRow(g);
        if (!pRow)
            continue;
        seqIndexes.append(pRow->SampleRowIndex());
        places.append({pRow->ResultsType(), FindRowOfSample(pRow->ResultsType(), pRow->SampleRowIndex())});
    }
    if (seqIndexes.isEmpty())
        return false;
    // The rows leave the grids of their type and the All grid at once, from the bottom.
    CGridTabWnd* pTabs = nullptr;
    for (QWidget* w = parentWidget(); w && !pTabs; w = w->parentWidget())
        pTabs = qobject_cast<CGridTabWnd*>(w);
    const bool bWasLocked = pTabs ? pTabs->LockWindowUpdate(true) : false;
    for (qsizetype k = places.size() - 1; k >= 0; --k) {
        const auto [type, index] = places[k];
        if (CResultsGridTab* pTyped = GetSiblingTab(type + 1); pTyped && index >= 0)
            pTyped->RemoveGridRows(ROWCOL(index + 1), ROWCOL(index + 1), false);
        if (CResultsGridTab* pAll = GetSiblingTab(0)) {
            const int nAll = pAll->FindRowOfSample(kResultsAll, seqIndexes[k]);
            if (nAll >= 0 && ROWCOL(nAll + 1) <= pAll->GetRowCount())
                pAll->RemoveGridRows(ROWCOL(nAll + 1), ROWCOL(nAll + 1), false);
        }
    }
    if (pTabs)
        pTabs->LockWindowUpdate(bWasLocked);
    return pDoc->DeleteSamples(seqIndexes, m_nResultsType, m_bViewAllSamples);
}
