#pragma once
// Gravon: the suite's grid control. A COcxGrid is a table on a QTableView whose cells
// belong to the class derived from it: the grid asks that class for every cell's content
// through the reading hooks and hands every edit to it through SetCellValue /
// SetListboxObjData. Only the cell being edited has an editor (the delegate makes it on
// demand), check boxes and drop-down lists commit the moment their value changes, and
// Delete removes the selected rows through OnDeleteRows.
//
// Set-up, before OcxCreate: SetupSheet (rows, columns, sheet) first, then as needed
// SetAutoRowAddition, SetMaxRow, SetRowHeight, SetExtraColor / SetBackColor and one
// SetupColumn per column (with AddOcxControl for check-box and list columns); OcxCreate
// last. The host loads the grid with DDX_FillOcxControl and saves a pending edit with
// DDX_SaveOcxControl.
//
// Rows and columns count from 0 in every call and hook. The control's own events (the
// signals Click and DblClick) count from 1, as the control does.
//
// Blank row: a grid that keeps one (m_bKeepBlankRow, or SetAutoRowAddition) shows, below
// its records, one row into which a new record is typed, within its row limit. A class
// that answers GetRecordCount lets the grid size itself from its records whatever
// ResizeGrid is given; otherwise ResizeGrid's count is the number of rows shown.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>

class COcxGrid;
class COcxGridModel;

// Cell types of SetupColumn.
enum eCellType : int {
    kOcxCellNumber = 1,
    kOcxCellText = 2,
    kOcxCellList = 4,
    kOcxCellCheckBox = 6,
};

// Answer of the validation hooks.
enum OcxGridStatus : int {
    kOcxValid = 0,
    kOcxInvalid = 1,
};

// The item list of a drop-down cell object, filled by GetListboxObjData.
class COcxListObject {
public:
    int Count() const { return int(m_items.size()); }
    QString Item(int i) const { return (i >= 0 && i < m_items.size()) ? m_items.at(i) : QString(); }
    const QStringList& Items() const { return m_items; }
    void RemoveAll() { m_items.clear(); }

private:
    friend class COcxGrid;
    QStringList m_items;
};

// The cell a SetCellValue hook stores into: what it sets is what the cell shows.
class COcxCell {
public:
    COcxCell(int row, int col) : m_nRow(row), m_nCol(col) {}
    // A cell of the grid's current sheet: numbers it is set to show its column's decimals.
    COcxCell(COcxGrid& grid, int row, int col);
    void SetValue(const QString& text) { m_strValue = text; m_bSet = true; }
    // A number with the column's decimals.
    void SetValue(double value);
    QString GetValue() const { return m_strValue; }
    bool IsSet() const { return m_bSet; }
    int Row() const { return m_nRow; }
    int Column() const { return m_nCol; }

private:
    friend class COcxGrid;
    int m_nRow, m_nCol;
    int m_nDecimals = 0;
    QString m_strValue;
    bool m_bSet = false;
};

struct OcxColumnSetup {
    unsigned nHelpId = 0;
    QString strTitle;
    int nCellType = kOcxCellText;
    double dMin = 0.0;
    double dMax = 0.0;
    int nDecimals = 0;
    int nFlag = 0;           // 1: the column is as wide as its contents; 0: columns share the width
    bool bObject = false;    // AddOcxControl: check box / list object on every cell
    COcxListObject list;     // the list object's items
};

// One sheet of the grid: its rows and what each cell shows.
class COcxSheet {
public:
    int NumberOfRows() const { return m_nRows; }
    int NumberOfColumns() const { return int(m_columns.size()); }
    // Removes the row (the rows below move up).
    bool DeleteRow(int row);
    const OcxColumnSetup* Column(int col) const {
        return (col >= 0 && col < m_columns.size()) ? &m_columns[col] : nullptr;
    }

private:
    friend class COcxGrid;
    friend class COcxGridModel;
    struct Cell {
        QString text;       // shown text
        int index = 0;      // check box state / list index
        bool valid = false; // filled from the hooks
    };
    Cell& At(int row, int col);

    COcxGrid* m_pGrid = nullptr;
    int m_nIndex = 0;
    int m_nRows = 0;
    QList<OcxColumnSetup> m_columns;
    QList<QList<Cell>> m_cells;
};

// CVisualComponents::SetActiveCell counts from 1.
class CVisualComponents {
public:
    explicit CVisualComponents(COcxGrid* pGrid) : m_pGrid(pGrid) {}
    void SetActiveCell(int row1, int col1);

private:
    COcxGrid* m_pGrid;
};

class COcxGrid : public QTableView {
    Q_OBJECT
public:
    explicit COcxGrid(QWidget* pParent = nullptr);
    ~COcxGrid() override;

    // --- set-up ---------------------------------------------------------------------
    void SetupSheet(int rows, int cols, int sheet);
    void SetupColumn(int sheet, int col, unsigned helpId, const QString& title, int cellType,
                     double min, double max, int decimals, int flag);
    // (on, maximum rows, sheet): keep a blank row at the end up to `max` rows.
    void SetAutoRowAddition(int on, int maxRows, int sheet);
    // Rows the control is tall enough to show at creation.
    void SetMaxRow(int rows);
    // (first row, last row, height in twips, redraw): 1440 twips to the inch.
    void SetRowHeight(int firstRow, int lastRow, int twips, int redraw);
    // Colour of the area beyond the cells, and of the cells. A number below 32 is a
    // system colour index (5 window, 11 inactive border, ...), taken from the palette.
    void SetExtraColor(const QColor& color) { m_extraColor = color; ApplyColors(); }
    void SetExtraColor(int sysColor);
    void SetBackColor(const QColor& color) { m_backColor = color; ApplyColors(); }
    void SetBackColor(int sysColor);
    // A cell object (check box or drop-down list) on every cell of the column.
    void AddOcxControl(int sheet, int col, int on);
    // Creates the control: columns, delegate, the cells from the hooks.
    bool OcxCreate(int flags);
    bool IsCreated() const { return m_bCreated; }
    // A cell editor is open.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    // The open cell editor, nullptr when none.
    QWidget* GetEditor() const;

    // --- data exchange ----------------------------------------------------------------
    // Loading: every cell from the hooks, rows from the records.
    void DDX_FillOcxControl();
    // Saving: commits a pending edit; false when the cell refused it (the edit stays open).
    bool DDX_SaveOcxControl();

    // --- calls of the grid classes ------------------------------------------------------
    // Makes sure a row follows `row` (within the row limit).
    void AddRow(int row);
    void ResizeGrid(int count, int sheet);
    // Makes the row current and shows its cells again from the hooks; with bNotify the
    // OnRowChange hook hears of it.
    void OnOcxRowChange(int row, bool bNotify);
    void OnOcxScrollIntoView(int row, int col, bool bCenter);
    void InitializeColumnCells(int sheet);
    void UpdateGrid();
    void OcxGetActiveCell(int& row, int& col) const;
    void OcxSetActiveCell(int row, int col);
    int OcxGetSelectionCount() const;
    int OcxGetSheet() const { return m_nCurrentSheet; }
    COcxSheet* GetSheet(int sheet);
    COcxSheet* GetCurrentSheet() { return GetSheet(m_nCurrentSheet); }
    int OcxObjAddItem(COcxListObject& list, const QString& text);
    CVisualComponents* GetVisualComponents() { return &m_visual; }
    // Rows marked for deletion while OnDeleteRows runs, highest index first.
    const QList<int>& GetRowsToDelete() const { return m_arrRowsToDelete; }
    // Row limit (0: none): no row is added past it.
    void SetRowLimit(int rows) { m_nRowLimit = rows; }
    int GetRowLimit() const;

    // --- events ---------------------------------------------------------------------------
    // A finished edit of a number or text cell: validated, handed to SetCellValue. True
    // when the grid class stored it.
    bool OnEndEditCellGrid(int row, int col, const QString& text);
    void OnStartEdit(int row, int col);
    void OnActiveCellChanged();
    // Key released: true when the key's press changed the grid (Delete that deleted rows,
    // Space that switched a check box).
    bool OnOcxKeyUp(int key, int shift, bool bAct);
    // The control's click (counting from 1).
    void OnClick(long row, long col);
    // A check box or list cell changed to `value`: handed to SetListboxObjData. True when
    // stored.
    bool OnObjValueChanged(int row, int col, int value);
    // Double-click (from 0): the OnCellDblClick hook, then an edit of a number or text cell.
    void OnDblClick(int row, int col);
    // Deletes the selected rows (the current row when none is selected) through
    // OnDeleteRows; true when it ran.
    bool DeleteSelectedRows();

    // --- hooks, answered by the grid class --------------------------------------------
    virtual int GetCellNumericValue(double& value, int row, int col, int sheet);
    virtual int GetCellStringValue(QString& value, int row, int col, int sheet);
    virtual int GetCellListboxValue(QString& value, int row, int col, int sheet);
    virtual int SetListboxObjData(int col, int row, int value);
    virtual int GetListboxObjData(int col, COcxListObject& list, int sheet);
    virtual int GetControlObjIndex(int row, int col);
    // The cell object of a cell: its column's cell type, 0 for none.
    virtual int WhichControlObject(int row, int col);
    virtual void OnCellDblClick(int row, int col);
    // False disables the cell.
    virtual bool OnEnableDisableCells(int row, int col, int sheet);
    virtual void OnRowChange(int row);
    virtual void OnSheetChange(int sheet);
    virtual bool IsGridEmpty();
    virtual bool OnDeleteRows();
    virtual int SetCellValue(const QString& text, COcxCell& cell, int row, int col);
    virtual int ValidateStringCellContents(const QString& text, int row, int col, bool bShowMessage);
    virtual int ValidateNumericCellContents(double value, int row, int col, bool bShowMessage);
    // The number of records the rows show; -1 when the class does not say.
    virtual int GetRecordCount(int sheet);

    // The page sets it before the sheet: keep a blank row at the end.
    unsigned char m_bKeepBlankRow = 0;

signals:
    void Click(long row, long col);
    void DblClick(long row, long col);
    void KeyUp(int key, int shift);
    // Every committed change: a stored edit, check box or list value, deleted rows.
    void GridModified();
    void RowsDeleted();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // A key that edits opens the editor at once, even right after a click on the current cell.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    using QTableView::edit;
    QSize sizeHint() const override;

private:
    friend class COcxSheet;
    friend class COcxGridModel;
    friend class COcxGridDelegate;
    friend class CVisualComponents;

    COcxSheet& Sheet(int sheet);
    void SetRowCount(COcxSheet& s, int rows);
    void FillCell(COcxSheet& s, int row, int col);
    void FillRow(COcxSheet& s, int row);
    void InvalidateSheet(COcxSheet& s);
    int RowsFor(COcxSheet& s, int requested);
    bool KeepsBlankRow() const { return m_bKeepBlankRow || m_bAutoRowAddition; }
    void ApplyColors();
    void ApplyColumnWidths();
    bool RefuseNumber(const OcxColumnSetup& c);
    bool IsCurrentSheet(const COcxSheet& s) const { return s.m_nIndex == m_nCurrentSheet; }
    void CellsChanged(const COcxSheet& s, int row0, int row1);

    QList<COcxSheet*> m_sheets;
    COcxGridModel* m_pModel = nullptr;
    int m_nCurrentSheet = 0;
    bool m_bCreated = false;
    bool m_bAutoRowAddition = false;
    int m_nAutoMaxRows = 0;
    int m_nRowLimit = 0;
    int m_nMaxRowShown = 0;
    int m_nRowHeightPx = 0;
    QColor m_extraColor;
    QColor m_backColor;
    QList<int> m_arrRowsToDelete;
    int m_nActedKey = 0;
    bool m_bInCommit = false;
    CVisualComponents m_visual{this};
};
