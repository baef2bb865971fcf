/*
 * Keeps the highlighted row of a results grid in step with the document's current sample, raw file
 * and peak. Moves made by code pass through SelectRow, moves by the user through
 * OnMovedCurrentCell, and a tab being shown through ActivateTab, which ends in SelectRow. A newly
 * entered row goes to MakeRowCurrent, and a row without a result to ResetCurrentSample. The saved
 * row and results type lie in the CTalloInfo of the file, which the view gives to all its grids,
 * so the old row has to be read and repainted before the new one is written.
 */
#include "views/ResultsGridTab.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "resources/Hints.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "views/ResultsView.h"

namespace {

CMerovanDoc* Doc() {
    return AppServices().GetDocument();
}

// The search starts at the parent and climbs, since the tab window need not be the direct parent.
// Null means that the grid stands outside any tab window.
CGridTabWnd* ParentTabWnd(QWidget* pWidget) {
    for (QWidget* w = pWidget ? pWidget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* pTabs = qobject_cast<CGridTabWnd*>(w))
            return pTabs;
    return nullptr;
}

} // namespace

// CBaseGrid is the first base of the class and is therefore constructed before CResultsGridRows
// takes a reference to its core. The order of the bases must stay so.
CResultsGridTab::CResultsGridTab(QWidget* pParent) : CBaseGrid(pParent), CResultsGridRows(static_cast<CBaseGridCore&>(*this)) {
    ApplyResultsLayout(Model());
    verticalHeader()->setDefaultSectionSize(kResultRowHeight);
}

CResultsGridTab::~CResultsGridTab() = default;

// The pointer leads into the file object and is good only as long as that file; it is fetched anew
// at each use and is null without a file.
CTalloInfo* CResultsGridTab::Info() const {
    return m_pTalloFile ? &m_pTalloFile->GetTalloInfo() : nullptr;
}

// ---------------------------------------------------------------------------------
// Set-up

void CResultsGridTab::SetTabIndex(int nTab) {
    const int type = TabIndexToResultsType(nTab);
    if (type >= 0)
        m_nResultsType = type;
}

void CResultsGridTab::SetSiblingTab(int nIndex, CResultsGridTab* pTab) {
    // The siblings are not owned. The view deletes the grids and then hands out the pointers
    // again, with null for a tab that has gone.
    if (nIndex >= 0 && nIndex < int(m_apSiblingTabs.size()))
        m_apSiblingTabs[size_t(nIndex)] = pTab;
}

CResultsGridTab* CResultsGridTab::GetSiblingTab(int nIndex) const {
    return nIndex >= 0 && nIndex < int(m_apSiblingTabs.size()) ? m_apSiblingTabs[size_t(nIndex)] : nullptr;
}

bool CResultsGridTab::ApplyHiddenColumns(const CResultColumns* pColumns) {
    // Column k is bit k - 1 of the mask: column 5 is tested with 1u << 4, which is 16. With a null
    // pColumns no column is hidden.
    for (ROWCOL k = 1; k <= kResultsColumns; ++k)
        HideCols(k, k, pColumns && pColumns->IsHidden(1u << (k - 1)));
    return true;
}

void CResultsGridTab::LoadComponent(CTalloComponent* pComponent) {
    m_pComponent = pComponent;
    // Levels edited since (the calibration sheet) are offered at once.
    FillLevelLists();
    if (pComponent)
        LoadTitles();
    ReloadRows();
    // The columns as wide as the component's names and numbers (and their titles).
    FitColumnsToContents();
}

// ---------------------------------------------------------------------------------
// Rows

void CResultsGridTab::ReloadRows() {
    // The former lock state is put back instead of simply unlocking, so a caller that has locked
    // the grid already keeps its lock.
    const bool bWas = LockUpdate(true);
    ReloadRowsCore();
    LockUpdate(bWas);
}

void CResultsGridTab::ReloadAllGrids() {
    // This grid comes first, so it is reloaded even when it has no tab window around it.
    ReloadRows();
    CGridTabWnd* pTabs = ParentTabWnd(this);
    if (!pTabs)
        return;
    const bool bWasLocked = pTabs->LockWindowUpdate(true);
    const int nKept = pTabs->currentIndex();
    // The other grids are rebuilt where they are, hidden: no tab is shown in passing, so
    // no other sample becomes current for a moment and the plots are not told of one.
    for (int i = 0; i < pTabs->GetTabCount(); ++i) {
        if (i == nKept)
            continue;
        if (auto* pGrid = qobject_cast<CResultsGridTab*>(pTabs->GetGrid(i)))
            pGrid->ReloadRows();
    }
    // The tab in use is activated once more, so that its current row is again the
    // document's current sample.
    if (auto* pGrid = qobject_cast<CResultsGridTab*>(pTabs->GetGrid(nKept)))
        pGrid->ActivateTab(ResultsTypeToTabIndex(pGrid->m_nResultsType));
    pTabs->LockWindowUpdate(bWasLocked);
}

// ---------------------------------------------------------------------------------
// Selection

void CResultsGridTab::HighlightRow(ROWCOL nRow, uint32_t nText) {
    Model().SetStyleRange(CGridRange::Rows(nRow, nRow), CGridStyle().SetInterior(kColorCurrentRow).SetTextColor(nText));
}

void CResultsGridTab::MakeRowCurrent(const CTalloResultsRow* pConstRow) {
    CMerovanDoc* pDoc = Doc();
    auto* pRow = const_cast<CTalloResultsRow*>(pConstRow);
    if (!pDoc || !pRow)
        return;
    const int nSeq = pRow->SampleRowIndex();
    if (const CSeqRow* pSeq = m_pTalloFile ? m_pTalloFile->SeqRow(nSeq) : nullptr) {
        QString folder = pSeq->Path();
        if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/'))
            folder += u'\\';
        pDoc->LoadRawFile(folder + pRow->RawfileName());
        // A raw file found unreadable just now: its row says so at once.
        const int i = pDoc->RawFileProblem(*pSeq).isEmpty() ? -1 : FindRowOfSample(m_nResultsType, nSeq);
        // OnMovedCurrentCell highlights the row before it calls this method, so the highlight is
        // set again after FillRow has written the row anew.
        if (i >= 0 && m_pComponent) {
            FillRow(ROWCOL(i + 1), pRow, m_pComponent->MethodSettings().ComponentType() == kComponentISTD);
            HighlightRow(ROWCOL(i + 1), kColorText);
        }
    }
    pDoc->SetCurrentSampleIndex(nSeq);
    pDoc->SetCurrentPeak(pRow->Peak());
}

void CResultsGridTab::ResetCurrentSample() {
    CMerovanDoc* pDoc = Doc();
    if (!pDoc)
        return;
    // An empty name, index -1 and a null peak together stand for no current sample. The saved grid
    // row is left to the callers.
    pDoc->LoadRawFile(QString());
    pDoc->SetCurrentSampleIndex(-1);
    pDoc->SetCurrentPeak(nullptr);
}

// Callers that send a hint of their own pass false for bNotify, as ActivateTab does. A row outside
// the grid returns early and sends no hint, even with bNotify set.
void CResultsGridTab::SelectRow(ROWCOL nRow, ROWCOL nCol, bool bNotify) {
    CMerovanDoc* pDoc = Doc();
    // With 5 result rows, grid rows 1 to 5 pass the test below, while 0 and 6 clear the current
    // sample.
    const int nRows = GetResultRowCount();
    // 1. A row outside the grid: no current sample, nothing else.
    if (int(nRow) - 1 < 0 || int(nRow) - 1 > nRows - 1) {
        ResetCurrentSample();
        return;
    }
    CTalloResultsRow* pRow = ResultRowOfGridRow(nRow);
    if (!pRow) {
        ResetCurrentSample();
    } else {
        MakeRowCurrent(pRow);
        CTalloInfo* pInfo = Info();
        // 5. The former current row gets its own colour back.
        if (pInfo) {
            // The saved row counts from 0, so -1 for no row becomes 0 and is skipped. It may also
            // come from a longer sibling grid, hence the upper bound.
            const int nOld = pInfo->GetResultGridRow() + 1;
            if (nOld >= 1 && nOld <= int(GetRowCount()))
                SetPlainRowStyle(ROWCOL(nOld));
        }
        if (pDoc && pDoc->GetKVRFile())
            pDoc->GetKVRFile()->SetCurrentResultGridRow(int(nRow) - 1, pDoc->GetKVRFile()->GetBracketNumInUse());
        if (pInfo) {
            pInfo->SetResultGridRow(int(nRow) - 1);
            pInfo->SetResultsType(m_nResultsType);
        }
        // The highlight follows the plain style, so that a row selected again, being both old and
        // new, ends up highlighted.
        HighlightRow(nRow, kColorText);
        ROWCOL r = 0, c = 0;
        // When the call comes from SetCurrentCell the cell has already moved, and the comparison
        // below spares a second move.
        const bool bHas = GetCurrentCell(r, c);
        // The kit's own move: this override is not entered again.
        if (!bHas || r != nRow || c != nCol)
            CGridWnd::SetCurrentCell(nRow, nCol == 0 ? 1 : nCol);
    }
    viewport()->update();
    if (bNotify && pDoc)
        pDoc->UpdateViews(nullptr, kHintSampleSelected, nullptr);
}

// Takes a result row counted from 0: row 4 selects grid row 5. Row -1 and anything below it become
// grid row 0, which SelectRow treats as no sample. The present column is kept, or column 1 is
// used.
void CResultsGridTab::SelectResultRow(int nRow, bool bNotify) {
    ROWCOL r = 0, c = 0;
    if (!GetCurrentCell(r, c))
        c = 1;
    SelectRow(ROWCOL(std::max(nRow + 1, 0)), c, bNotify);
}

bool CResultsGridTab::SetCurrentCell(ROWCOL r, ROWCOL c, unsigned flags) {
    // The base class moves first; if it refuses, the current sample stays as it was.
    if (!CGridWnd::SetCurrentCell(r, c, flags))
        return false;
    SelectRow(r, c, false);
    return true;
}

bool CResultsGridTab::OnStartSelection(ROWCOL r, ROWCOL c, unsigned, const QPoint&) {
    // A press on a header goes to row 1 or column 1; the move is the user's.
    if (GetRowCount() == 0)
        return false;
    return MoveCurrentCellTo(r == 0 ? 1 : r, c == 0 ? 1 : c);
}

// The cell has already moved here, so this only follows with colours, sample and saved row. Unlike
// SetCurrentCell it tells the other views, because the move is the user's.
void CResultsGridTab::OnMovedCurrentCell(ROWCOL r, ROWCOL) {
    CMerovanDoc* pDoc = Doc();
    const int nRows = GetResultRowCount();
    if (int(r) - 1 < 0 || int(r) - 1 > nRows - 1) {
        ResetCurrentSample();
        return;
    }
    // The results type is compared as well as the row, since the grids share one saved row: row 3
    // of All and row 3 of Standard are different entries.
    CTalloInfo* pInfo = Info();
    // Within the current row: its text turns blue, nothing more.
    if (pInfo && pInfo->GetResultGridRow() == int(r) - 1 && pInfo->GetResultsType() == m_nResultsType) {
        HighlightRow(r, kColorReenteredRow);
        return;
    }
    if (pInfo) {
        const int nOld = pInfo->GetResultGridRow() + 1;
        if (nOld >= 1 && nOld <= int(GetRowCount()))
            SetPlainRowStyle(ROWCOL(nOld));
    }
    HighlightRow(r, kColorText);
    viewport()->update();
    if (CTalloResultsRow* pRow = ResultRowOfGridRow(r)) {
        MakeRowCurrent(pRow);
        if (pInfo) {
            pInfo->SetResultGridRow(int(r) - 1);
            pInfo->SetResultsType(m_nResultsType);
        }
    } else {
        ResetCurrentSample();
    }
    if (pDoc)
        pDoc->UpdateViews(nullptr, kHintSampleSelected, nullptr);
}

bool CResultsGridTab::OnClickedButtonRowCol(ROWCOL r, ROWCOL c) {
    // A click on Exclude is itself the edit, so it goes straight to OnModifyCell.
    if (c == kColExclude)
        return OnModifyCell(r, kColExclude);
    return CGridWnd::OnClickedButtonRowCol(r, c);
}

void CResultsGridTab::OnRButtonDown(QMouseEvent* event) {
    // Only the window's default: neither the current cell nor the selection moves.
    QWidget::mousePressEvent(event);
}

void CResultsGridTab::OnShowWindow(bool bShow) {
    if (bShow)
        ActivateTab(ResultsTypeToTabIndex(m_nResultsType));
}

// Takes up the grid's own current cell, or else its first row; an empty grid saves -1 and leaves
// no current sample. The row is selected without a hint, and one hint for the tab change follows
// at the end.
void CResultsGridTab::ActivateTab(int nTabIndex) {
    CMerovanDoc* pDoc = Doc();
    CTalloInfo* pInfo = Info();
    if (pInfo)
        pInfo->SetResultsType(m_nResultsType);
    if (pDoc) {
        if (auto* pView = dynamic_cast<CResultsView*>(pDoc->FindResultsView()))
            pView->m_nCurrentTab = nTabIndex;
    }
    ROWCOL r = 0, c = 0;
    if (GetCurrentCell(r, c)) {
        // The saved row may still be that of the tab just left. Writing this grid's own row first
        // makes SelectRow treat that row as the former one: with 7 saved and this grid on result
        // row 2, row 2 is handled and row 7 is not touched.
        if (pInfo)
            pInfo->SetResultGridRow(int(r) - 1);
        SelectRow(r, c, false);
    } else if (GetResultRowCount() > 0) {
        SelectRow(1, 1, false);
    } else {
        if (pInfo)
            pInfo->SetResultGridRow(-1);
        SelectRow(0, 1, false);
    }
    if (pDoc)
        pDoc->UpdateViews(nullptr, kHintResultsTabChanged, nullptr);
}
