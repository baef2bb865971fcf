/*
 * A sample grid that passes sample commands on to the current document and handles its own
 * keyboard moves. CopySample, AddSample and RefreshSampleList each build a short-lived
 * CSampleListCommands for the document and this grid's bracket, and do nothing without a document.
 * ProcessKeys sends Tab, Enter, Delete and Ctrl+A to their handlers and leaves other keys, with
 * one exception, to CGridWnd. Row and column 0 are headers, so the current cell may not enter
 * them.
 */
#include "views/BaseGrid.h"

#include "compliance/AppServices.h"
#include "compliance/UserRights.h"
#include "document/MerovanDoc.h"
#include "document/SampleListCommands.h"
#include "document/View.h"
#include "resources/CommandIds.h"

// Model() is called on the CGridWnd base to build the second one, so CGridWnd has to stay ahead of
// CBaseGridCore in the class's base list.
CBaseGrid::CBaseGrid(QWidget* pParent) : CGridWnd(pParent), CBaseGridCore(CGridWnd::Model()) {}

CBaseGrid::~CBaseGrid() = default;

void CBaseGrid::CopySample() {
    if (CMerovanDoc* pDoc = AppServices().GetDocument())
        CSampleListCommands(*pDoc, m_pTalloFile).CopySample();
}

// This version deletes nothing and reports false; OnDeleteKey reaches it when the view is not a
// CSampleGridOwner.
bool CBaseGrid::DeleteSamples() {
    return false;
}

void CBaseGrid::AddSample() {
    if (CMerovanDoc* pDoc = AppServices().GetDocument())
        CSampleListCommands(*pDoc, m_pTalloFile).AddSample();
}

bool CBaseGrid::RefreshSampleList() {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    return pDoc && CSampleListCommands(*pDoc, m_pTalloFile).ChooseSortOrder();
}

bool CBaseGrid::RemoveGridRows(ROWCOL nFrom, ROWCOL nTo, bool bUpdate) {
    const bool bResult = RemoveRows(nFrom, nTo, 0);
    UpdateRemoveRows(nFrom, nTo, nullptr, bUpdate ? unsigned(kUpdate) : 0u, false);
    // m_aRowSeqIndex is indexed by grid row and may be shorter than the grid, so the count is cut
    // to what it holds. With 6 entries, removing rows 4 to 8 drops min(5, 2) = 2 entries. If the
    // grid refused the removal, the entries stay.
    if (bResult && m_aRowSeqIndex.size() > qsizetype(nFrom))
        m_aRowSeqIndex.remove(nFrom, std::min<qsizetype>(nTo - nFrom + 1, m_aRowSeqIndex.size() - nFrom));
    return bResult;
}

void CBaseGrid::AskSampleLevel(int, ROWCOL, int nResultsType, CSeqRow* pRow) {
    ChangeSampleTypeAskLevel(nResultsType, pRow);
}

bool CBaseGrid::CanSelectCurrentCell(bool bSelect, ROWCOL r, ROWCOL c, ROWCOL oldR, ROWCOL oldC) {
    if (r == 0 || c == 0)
        return false;
    return CGridWnd::CanSelectCurrentCell(bSelect, r, c, oldR, oldC);
}

bool CBaseGrid::Copy() {
    const bool bResult = CGridWnd::Copy();
    ROWCOL r = 0, c = 0;
    // Without a current cell the previously remembered row is kept.
    if (GetCurrentCell(r, c))
        m_nCopiedRow = r;
    return bResult;
}

bool CBaseGrid::Paste() {
    return CGridWnd::Paste();
}

// ---------------------------------------------------------------------------------
// Keys

bool CBaseGrid::ProcessKeys(QWidget* pSender, unsigned nMessage, unsigned nChar, unsigned nRepCnt, unsigned nFlags) {
    if (nMessage == kMsgKeyDown) {
        switch (nChar) {
        case 9:
            return OnTabKey();
        case 13:
            return OnEnterKey();
        case 0x2E:
            return OnDeleteKey();
        // Swallows this key: it is reported as handled and nothing is done.
        case 0x2F:
            return true;
        // Breaks instead of returning, so the base class still receives the key, with or without
        // Ctrl.
        case 0x41:
            if (IsCtrlDown())
                OnSelectAllKey();
            break;
        default:
            break;
        }
    }
    return CGridWnd::ProcessKeys(pSender, nMessage, nChar, nRepCnt, nFlags);
}

// Moves through the visible columns and wraps at the row ends. With columns 1 and 5 of 5 hidden,
// first is 2 and last is 4, so Tab in column 4 goes to the start of the next row, or to the top
// left from the last row. Shift+Tab mirrors this. The key counts as handled even if no move was
// possible.
bool CBaseGrid::OnTabKey() {
    const ROWCOL cols = GetColCount(), rows = GetRowCount();
    ROWCOL first = cols, last = 1;
    for (ROWCOL c = 1; c <= cols; ++c) {
        if (IsColHidden(c))
            continue;
        first = std::min(first, c);
        last = std::max(last, c);
    }
    ROWCOL r = 1, c = 1;
    if (!GetCurrentCell(r, c))
        r = c = 1;
    if (!IsShiftDown()) {
        if (c < last)
            MoveCurrentCell(kRight);
        else if (r < rows) {
            // Changes the row only if the move within the row succeeded.
            if (MoveCurrentCell(kMostLeft))
                MoveCurrentCell(kDown);
        } else {
            MoveCurrentCell(kTopLeft);
        }
    } else {
        if (c > first)
            MoveCurrentCell(kLeft);
        else if (r > 1) {
            if (MoveCurrentCell(kMostRight))
                MoveCurrentCell(kUp);
        } else {
            MoveCurrentCell(kBottomRight);
        }
    }
    return true;
}

// Stops at the first and last row instead of wrapping as Tab does.
bool CBaseGrid::OnEnterKey() {
    ROWCOL r = 1, c = 1;
    if (!GetCurrentCell(r, c))
        r = c = 1;
    if (!IsShiftDown() && r < GetRowCount())
        MoveCurrentCell(kDown);
    else if (IsShiftDown() && r > 1)
        MoveCurrentCell(kUp);
    return true;
}

bool CBaseGrid::OnDeleteKey() {
    CGridRangeList ranges;
    if (!CopyRangeList(ranges, true))
        return false;
    if (!ranges.isEmpty()) {
        // Only the first selected range decides what Delete does.
        const CGridRange& first = ranges.first();
        if (first.top == 0 || first.left == 0) {
            // Whole rows: the owning view's Delete command (right, question, modified
            // flag, re-sort); without one the right and the grid's own deletion.
            if (auto* pOwner = dynamic_cast<CSampleGridOwner*>(m_pView)) {
                pOwner->OnDeleteSamples();
                return true;
            }
            if (!AuthorizeGuardedCommand(ID_DELETE_SAMPLE_ROWS))
                return false;
            return DeleteSamples();
        }
        // A block of several cells is not cleared; the key is reported as not handled.
        if (!first.IsSingleCell())
            return false;
    }
    ROWCOL r = 0, c = 0;
    // A cell with an index combo keeps its value, as Delete is not passed on for it.
    if (GetCurrentCell(r, c) && GetControl(r, c) == kGridComboIndex)
        return false;
    // Calls the base version by name, since this class's own ProcessKeys would lead straight back
    // here.
    return CGridWnd::ProcessKeys(this, kMsgKeyDown, 0x2E);
}

void CBaseGrid::OnSelectAllKey() {
    SetSelection(0);
    SetCurrentCell(1, 1);
    // Starts at row 1, which leaves the header row out of the selection.
    SelectRange(CGridRange::Rows(1, GetRowCount()), true, true);
}
