#pragma once
// One results grid of the results view: the result rows of one results type of the
// component shown, one row per sample, in the 17 columns of the results layout. Making a
// row current makes its sample the document's current sample (raw file, peak) and tells
// the plots (kHintSampleSelected, no sender); the four editable columns (Sample Type,
// Integration Type, Level, Exclude) and the deletion of selected rows hand their change
// to one document operation each.
//
// Files: ResultsGridTab.cpp (life, rows, selection), ResultsGridEdits.cpp (cell edits),
// ResultsGridDelete.cpp (deletion).

#include <array>

#include "views/BaseGrid.h"
#include "views/core/ResultsGridRows.h"

class CResultColumns;
class CTalloInfo;

class CResultsGridTab : public CBaseGrid, public CResultsGridRows {
    Q_OBJECT
public:
    explicit CResultsGridTab(QWidget* pParent = nullptr);
    ~CResultsGridTab() override;

    // --- set-up by the view ---
    void SetTabIndex(int nTab);
    void SetSiblingTab(int nIndex, CResultsGridTab* pTab);
    CResultsGridTab* GetSiblingTab(int nIndex) const;
    void SetViewAllSamples(bool bViewAll) { m_bViewAllSamples = bViewAll; }
    bool ApplyHiddenColumns(const CResultColumns* pColumns);
    void LoadComponent(CTalloComponent* pComponent);

    // --- rows ---
    void ReloadRows();
    // This grid and every other grid of the tab window; the tab in use is activated last.
    void ReloadAllGrids();

    // --- selection ---
    void SelectRow(ROWCOL nRow, ROWCOL nCol, bool bNotify);
    void SelectResultRow(int nRow, bool bNotify);
    void ResetCurrentSample();
    void ActivateTab(int nTabIndex);

    // --- kit hooks ---
    bool SetCurrentCell(ROWCOL r, ROWCOL c, unsigned flags = kScrollInView | kUpdate) override;
    bool OnStartSelection(ROWCOL r, ROWCOL c, unsigned flags, const QPoint& pt) override;
    void OnMovedCurrentCell(ROWCOL r, ROWCOL c) override;
    bool OnModifyCell(ROWCOL r, ROWCOL c) override;
    bool OnClickedButtonRowCol(ROWCOL r, ROWCOL c) override;
    void OnRButtonDown(QMouseEvent* event) override;
    void OnShowWindow(bool bShow) override;

    // --- deletion ---
    bool DeleteSamples() override;
    // The grid rows that a deletion would take: every row in a selected range (the
    // current cell's row when nothing is selected), each once, in order.
    QList<ROWCOL> RowsToDelete() const;
    // A deletion would take every row (or the grid has none): "Cannot delete all
    // entries in the list." is said and true is answered, before anything is asked.
    bool RefuseDeletingEveryRow() const;

    // --- audit working fields of the last edit or deletion ---
    QString m_strOldValue;
    QString m_strNewValue;
    QString m_strRawFileName;
    int m_nFirstRow = 0;
    int m_nLastRow = 0;

private:
    CTalloInfo* Info() const;
    void HighlightRow(ROWCOL nRow, uint32_t nText);
    // Current sample, raw file and peak from a grid row's result row.
    void MakeRowCurrent(const CTalloResultsRow* pRow);






    std::array<CResultsGridTab*, 5> m_apSiblingTabs{};
};
