#pragma once
// The grid kit's window: a table view over a CGridModel, addressed 1-based with the
// headers at 0 like the model. One delegate paints every cell (combo boxes as their
// chosen text with a drop-down mark, check boxes as boxes); only the cell being edited
// has an editor widget. The kit's hooks are virtual so a program grid can change them:
//   ProcessKeys           every key press before the kit's own handling
//   OnStartSelection      a left press on a cell or a header (FALSE: nothing happens)
//   OnMovedCurrentCell    after the user moved the current cell (keys, mouse)
//   OnModifyCell          after the user changed a cell's value (its editor closed)
//   OnClickedButtonRowCol after a click on a cell's check box
//   CanSelectCurrentCell  whether a cell may become the current cell
//   OnRButtonDown         a right press (the kit's default selects the cell)
// A programmatic SetCurrentCell calls none of them.
//
// CGridTabWnd is the kit's tab window: grids on tabs below them, switched by index.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTabWidget>
#include <QTableView>

#include "platform/GridModel.h"

class QKeyEvent;

class CGridWnd : public QTableView {
    Q_OBJECT
public:
    explicit CGridWnd(QWidget* pParent = nullptr);
    ~CGridWnd() override;

    CGridModel& Model() { return m_model; }
    const CGridModel& Model() const { return m_model; }

    // --- size and cells (forwarded to the model) ---
    void SetRowCount(ROWCOL n) { m_model.SetRowCount(n); }
    void SetColCount(ROWCOL n);
    ROWCOL GetRowCount() const { return m_model.GetRowCount(); }
    ROWCOL GetColCount() const { return m_model.GetColCount(); }
    bool SetValueRange(const CGridRange& range, const QVariant& v) { return m_model.SetValueRange(range, v); }
    QVariant GetValueRowCol(ROWCOL r, ROWCOL c) const { return m_model.GetValue(r, c); }
    void SetStyleRange(const CGridRange& range, const CGridStyle& style);
    int GetControl(ROWCOL r, ROWCOL c) const { return m_model.GetControl(r, c); }
    // First visible data row (1-based; 0 without rows).
    ROWCOL GetTopRow() const;

    // --- columns ---
    void HideCols(ROWCOL nFrom, ROWCOL nTo, bool bHide = true);
    bool IsColHidden(ROWCOL c) const { return m_model.IsColHidden(c); }
    // Each visible column as wide as what it shows, its widest cell and its title, within
    // nMaxWidth pixels; a title wider than the column's cells is broken on two lines at a
    // blank when that makes the column narrower. A column the user resized keeps the
    // width the user gave it.
    void FitColumnsToContents(int nMaxWidth = kMaxFittedWidth);
    enum : int { kMaxFittedWidth = 280 };
    // Where a text too long for its cell is cut: at its end (the default) or in the
    // middle, so that the distinguishing end of a name shows. A cut text is the cell's
    // tooltip, followed by the cell's own tooltip.
    void SetColumnElideMode(ROWCOL c, Qt::TextElideMode mode);
    Qt::TextElideMode ColumnElideMode(ROWCOL c) const { return m_elide.value(c, Qt::ElideRight); }
    // What the cell shows in its present width (the text, or the text cut).
    QString ShownCellText(ROWCOL r, ROWCOL c) const;

    // --- current cell ---
    bool GetCurrentCell(ROWCOL& r, ROWCOL& c) const;
    // Programmatic: no hook is called. False when the cell cannot be current.
    enum : unsigned { kScrollInView = 0x1, kUpdate = 0x2 };
    virtual bool SetCurrentCell(ROWCOL r, ROWCOL c, unsigned flags = kScrollInView | kUpdate);
    // A move the user made: one step in a direction, then OnMovedCurrentCell.
    enum eDirection { kUp, kDown, kLeft, kRight, kTopLeft, kBottomRight, kMostLeft, kMostRight };
    bool MoveCurrentCell(eDirection direction, unsigned nCells = 1, bool bCanSelectRange = true);
    // A user's move to a cell (mouse): the cell becomes current, then OnMovedCurrentCell
    // when it changed.
    bool MoveCurrentCellTo(ROWCOL r, ROWCOL c);

    // --- selection ---
    // The selected ranges; with bCurrentCell the current cell when nothing is selected.
    // Whole rows come with left 0, whole columns with top 0. False when there is neither.
    bool CopyRangeList(CGridRangeList& list, bool bCurrentCell) const;
    // Clears the selection (the arguments are the kit's position, unused).
    void SetSelection(int nPos = 0, ROWCOL top = 0, ROWCOL left = 0, ROWCOL bottom = 0, ROWCOL right = 0);
    void SelectRange(const CGridRange& range, bool bSelect = true, bool bUpdate = true);

    // --- rows ---
    bool RemoveRows(ROWCOL nFrom, ROWCOL nTo, unsigned flags = 0);
    void UpdateRemoveRows(ROWCOL nFrom, ROWCOL nTo, void* pOldHeights = nullptr, unsigned flags = 0, bool bCreateHint = false);

    // --- updates ---
    bool LockUpdate(bool bLock = true);
    void Redraw(unsigned flags = kUpdate, bool bCreateHint = true);

    // --- clipboard (tab-separated text) ---
    virtual bool Copy();
    virtual bool Paste();

    // --- hooks ---
    // Windows-style key codes: 9 Tab, 13 Enter, 0x2E Delete, 0x2F Help, 0x41 A.
    enum : unsigned { kMsgKeyDown = 0x100 };
    virtual bool ProcessKeys(QWidget* pSender, unsigned nMessage, unsigned nChar, unsigned nRepCnt = 1, unsigned nFlags = 0);
    virtual bool OnStartSelection(ROWCOL r, ROWCOL c, unsigned flags, const QPoint& pt);
    virtual void OnMovedCurrentCell(ROWCOL r, ROWCOL c);
    virtual bool OnModifyCell(ROWCOL r, ROWCOL c);
    virtual bool OnClickedButtonRowCol(ROWCOL r, ROWCOL c);
    virtual bool CanSelectCurrentCell(bool bSelect, ROWCOL r, ROWCOL c, ROWCOL oldR, ROWCOL oldC);
    virtual void OnRButtonDown(QMouseEvent* event);
    virtual void OnShowWindow(bool bShow);

    // Shift and Ctrl while a key is handled (the kit's GetKeyState).
    bool IsShiftDown() const { return m_modifiers & Qt::ShiftModifier; }
    bool IsCtrlDown() const { return m_modifiers & Qt::ControlModifier; }

    // Cell rectangle in viewport coordinates (1-based; row 0 or column 0: the header's).
    QRect CellRect(ROWCOL r, ROWCOL c) const;
    // Point in this widget's coordinates of the cell's centre, as a mouse would press it.
    QPoint CellCentre(ROWCOL r, ROWCOL c) const;
    // Cell at a point of the viewport (0 for a header row or column).
    bool HitCell(const QPoint& ptViewport, ROWCOL& r, ROWCOL& c) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* pWatched, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void OnCellEdited(ROWCOL r, ROWCOL c);
    void SyncRowHeights(int first, int last);

    CGridModel m_model;
    Qt::KeyboardModifiers m_modifiers;
    QKeyEvent* m_pKeyEvent = nullptr;
    int m_nProgrammatic = 0;
    bool m_bEditing = false;
    QList<QPair<ROWCOL, ROWCOL>> m_pendingModified;
    QHash<ROWCOL, Qt::TextElideMode> m_elide;
    QSet<ROWCOL> m_userSizedCols;
    bool m_bFitting = false;
};

class CGridTabWnd : public QTabWidget {
    Q_OBJECT
public:
    explicit CGridTabWnd(QWidget* pParent = nullptr);
    void AttachWnd(CGridWnd* pGrid, const QString& strLabel);
    void SwitchTab(int nTab);
    bool RemoveTab(int nTab);
    int GetTabCount() const { return count(); }
    CGridWnd* GetActivePane() const;
    CGridWnd* GetGrid(int nTab) const;
    // Label strip updates held while locked (the kit's LockWindowUpdate).
    bool LockWindowUpdate(bool bLock);

private:
    bool m_bLocked = false;
};
