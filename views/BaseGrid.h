#pragma once
// The program's editable sample-list grid: the grid kit's window with the sample-list
// data and checks of CBaseGridCore, its keys (Tab and Enter wrap over the visible cells,
// Delete on whole rows deletes samples, Ctrl+A selects every row) and the three sample
// operations a derived grid fills in (copy, delete, add).

#include "platform/gui/GridWnd.h"
#include "views/core/BaseGridCore.h"

// The view that owns a sample-list grid runs its Delete command for the grid's Delete
// key on whole rows.
class CSampleGridOwner {
public:
    virtual ~CSampleGridOwner() = default;
    virtual void OnDeleteSamples() = 0;
};

class CBaseGrid : public CGridWnd, public CBaseGridCore {
    Q_OBJECT
public:
    explicit CBaseGrid(QWidget* pParent = nullptr);
    ~CBaseGrid() override;

    // The sample operations: duplicate the current sample, delete the selected ones, add
    // raw files as samples. Copy and add work on the grid's bracket through the
    // document's sample-list commands; the base deletes nothing (FALSE).
    virtual void CopySample();
    virtual bool DeleteSamples();
    virtual void AddSample();
    // The sort order of the sample list: the sort-order dialog; TRUE when its OK changed
    // the order (the caller re-sorts and reselects).
    virtual bool RefreshSampleList();

    // Removes grid rows nFrom..nTo (redrawn at once with bUpdate); the kit's result.
    bool RemoveGridRows(ROWCOL nFrom, ROWCOL nTo, bool bUpdate);
    // The level of a row changing to a results type, asked on a copy (see
    // CBaseGridCore::ChangeSampleTypeAskLevel).
    void AskSampleLevel(int nRow, ROWCOL nCol, int nResultsType, CSeqRow* pRow);

    // Kit hooks.
    bool ProcessKeys(QWidget* pSender, unsigned nMessage, unsigned nChar, unsigned nRepCnt = 1,
                     unsigned nFlags = 0) override;
    bool CanSelectCurrentCell(bool bSelect, ROWCOL r, ROWCOL c, ROWCOL oldR, ROWCOL oldC) override;
    bool Copy() override;
    bool Paste() override;

    // The row of the last Copy (0 when none).
    ROWCOL m_nCopiedRow = 0;

private:
    bool OnTabKey();
    bool OnEnterKey();
    bool OnDeleteKey();
    void OnSelectAllKey();
};
