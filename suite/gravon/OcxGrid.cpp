// Set-up, data exchange and the calls the grid classes make.
#include "suite/gravon/OcxGrid.h"

#include "suite/dorvex/NumberFormat.h"
#include "suite/gravon/OcxGridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>

#include <algorithm>

// Formats with the same flags as FillCell, so a number set here reads like one fetched from the
// hook for the same column.
void COcxCell::SetValue(double value)
{
    QString text;
    OV_STRING_FORMAT_NumberToString(value, text, 0, m_nDecimals, OV_FMT_FIXED | OV_FMT_TRIM);
    SetValue(text);
}

// The decimals come from the column of the current sheet; without such a sheet or column the
// member keeps its default.
COcxCell::COcxCell(COcxGrid& grid, int row, int col) : m_nRow(row), m_nCol(col)
{
    if (const COcxSheet* s = grid.GetCurrentSheet())
        if (const OcxColumnSetup* c = s->Column(col))
            m_nDecimals = c->nDecimals;
}

// Cell storage grows on demand: rows are allocated up to the sheet's row count, and one row up to
// the column count, when a cell is first touched. Row and column must lie inside the sheet. The
// reference holds only until the rows or columns change.
COcxSheet::Cell& COcxSheet::At(int row, int col)
{
    if (m_cells.size() < m_nRows)
        m_cells.resize(m_nRows);
    QList<Cell>& r = m_cells[row];
    if (r.size() < m_columns.size())
        r.resize(m_columns.size());
    return r[col];
}

bool COcxSheet::DeleteRow(int row)
{
    if (row < 0 || row >= m_nRows)
        return false;
    // The model follows the current sheet alone, and only once OcxCreate has run. Other sheets
    // change without telling it.
    const bool shown = m_pGrid->m_bCreated && m_pGrid->IsCurrentSheet(*this);
    if (shown)
        m_pGrid->m_pModel->BeginRemove(row, row);
    // The row may have no storage yet, as At allocates it late; the row count drops all the same.
    if (row < m_cells.size())
        m_cells.removeAt(row);
    --m_nRows;
    if (shown)
        m_pGrid->m_pModel->EndRemove();
    return true;
}

void CVisualComponents::SetActiveCell(int row1, int col1)
{
    // Positions are counted from 1 here and from 0 in the grid: (1, 1) becomes (0, 0), and 0 or
    // less also gives the first row or column.
    m_pGrid->OcxSetActiveCell(std::max(0, row1 - 1), std::max(0, col1 - 1));
}

COcxGrid::COcxGrid(QWidget* pParent) : QTableView(pParent)
{
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                    QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
}

COcxGrid::~COcxGrid()
{
    // The grid owns its sheets, so pointers from GetSheet end with it.
    qDeleteAll(m_sheets);
}

// Creates the sheet when it does not exist, with all those before it: asking for 2 on an empty
// grid makes 0, 1 and 2. A negative number means sheet 0. Sheets are held by pointer, so a
// reference stays good when more are added.
COcxSheet& COcxGrid::Sheet(int sheet)
{
    sheet = std::max(0, sheet);
    while (m_sheets.size() <= sheet) {
        auto* s = new COcxSheet;
        s->m_pGrid = this;
        s->m_nIndex = int(m_sheets.size());
        m_sheets.append(s);
    }
    return *m_sheets[sheet];
}

// Unlike Sheet, this never creates one: an unknown number gives nullptr.
COcxSheet* COcxGrid::GetSheet(int sheet)
{
    return (sheet >= 0 && sheet < m_sheets.size()) ? m_sheets[sheet] : nullptr;
}

// --- set-up ------------------------------------------------------------------------------

void COcxGrid::SetupSheet(int rows, int cols, int sheet)
{
    COcxSheet& s = Sheet(sheet);
    // Columns that remain keep their setup; the cell cache is dropped whole.
    s.m_columns.resize(std::max(0, cols));
    s.m_cells.clear();
    s.m_nRows = std::max(0, rows);
    if (m_bCreated && IsCurrentSheet(s))
        m_pModel->Reset();
}

void COcxGrid::SetupColumn(int sheet, int col, unsigned helpId, const QString& title, int cellType,
                           double min, double max, int decimals, int flag)
{
    COcxSheet& s = Sheet(sheet);
    if (col < 0)
        return;
    if (col >= s.m_columns.size())
        s.m_columns.resize(col + 1);
    // The object flag and the list are not touched, so AddOcxControl may be called before or after
    // this.
    OcxColumnSetup& c = s.m_columns[col];
    c.nHelpId = helpId;
    c.strTitle = title;
    c.nCellType = cellType;
    c.dMin = min;
    c.dMax = max;
    c.nDecimals = std::clamp(decimals, 0, 15);
    c.nFlag = flag;
    // Cached texts depend on the cell type and the decimals, so those of this column have to be
    // fetched again.
    for (QList<COcxSheet::Cell>& r : s.m_cells)
        if (col < r.size())
            r[col].valid = false;
    if (m_bCreated && IsCurrentSheet(s)) {
        ApplyColumnWidths();
        m_pModel->ColumnsChanged();
    }
}

// The sheet is ignored: the setting holds for the whole grid. The maximum counts only while no
// explicit row limit is set (see GetRowLimit).
void COcxGrid::SetAutoRowAddition(int on, int maxRows, int sheet)
{
    (void)sheet;
    m_bAutoRowAddition = on != 0;
    m_nAutoMaxRows = std::max(0, maxRows);
}

void COcxGrid::SetMaxRow(int rows)
{
    // Changes the size hint only, not the number of rows; the layout is told to ask for the hint
    // again.
    m_nMaxRowShown = std::max(0, rows);
    updateGeometry();
}

void COcxGrid::SetRowHeight(int firstRow, int lastRow, int twips, int redraw)
{
    (void)firstRow;
    (void)lastRow;
    // A twip is 1/1440 inch, so 300 twips at 96 dpi give 20 pixels. The height applies to all
    // rows, whatever range is passed, and never falls below the font height plus 4.
    const int px = twips * logicalDpiY() / 1440;
    m_nRowHeightPx = std::max(px, fontMetrics().height() + 4);
    verticalHeader()->setDefaultSectionSize(m_nRowHeightPx);
    if (redraw)
        viewport()->update();
}

namespace {
// Maps Windows system colour numbers to the nearest palette roles, so the grid follows the
// application's palette. A number not listed gives the window colour.
QColor SystemColor(const QPalette& pal, int index)
{
    switch (index) {
    case 4:  return pal.color(QPalette::Window);      // menu
    case 5:  return pal.color(QPalette::Base);        // window
    case 8:  return pal.color(QPalette::Text);        // window text
    case 11: return pal.color(QPalette::Midlight);    // inactive border
    case 15: return pal.color(QPalette::Button);      // button face
    case 16: return pal.color(QPalette::Mid);         // button shadow
    default: return pal.color(QPalette::Window);
    }
}
} // namespace

void COcxGrid::SetExtraColor(int sysColor)
{
    SetExtraColor(SystemColor(QApplication::palette(this), sysColor));
}

void COcxGrid::SetBackColor(int sysColor)
{
    SetBackColor(SystemColor(QApplication::palette(this), sysColor));
}

void COcxGrid::ApplyColors()
{
    // Without an extra colour the viewport keeps the palette it has.
    if (!m_extraColor.isValid())
        return;
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, m_extraColor);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

void COcxGrid::AddOcxControl(int sheet, int col, int on)
{
    COcxSheet& s = Sheet(sheet);
    if (col < 0)
        return;
    if (col >= s.m_columns.size())
        s.m_columns.resize(col + 1);
    // Only sets the flag. OcxCreate fills the lists of flagged list columns, so the flag has to be
    // set before that call for the list to be filled by it.
    s.m_columns[col].bObject = on != 0;
}

void COcxGrid::ApplyColumnWidths()
{
    COcxSheet& s = Sheet(m_nCurrentSheet);
    QHeaderView* h = horizontalHeader();
    for (int col = 0; col < s.m_columns.size(); ++col) {
        const OcxColumnSetup& c = s.m_columns[col];
        // Check boxes and columns with flag 1 take the width of their contents; the others share
        // the remaining width.
        const bool fit = c.nFlag == 1 || c.nCellType == kOcxCellCheckBox;
        h->setSectionResizeMode(col, fit ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
    }
}

// Builds the model and delegate on the first call; a later call keeps them but fetches the lists
// again. Sheets, columns and object flags are normally set up before, since most calls that touch
// the view do nothing until this has run.
bool COcxGrid::OcxCreate(int flags)
{
    (void)flags;
    if (!m_pModel) {
        m_pModel = new COcxGridModel(this);
        setModel(m_pModel);
        setItemDelegate(new COcxGridDelegate(this));
    }
    m_bCreated = true;
    for (COcxSheet* s : m_sheets)
        for (int col = 0; col < s->m_columns.size(); ++col) {
            OcxColumnSetup& c = s->m_columns[col];
            if (c.bObject && c.nCellType == kOcxCellList) {
                // Emptied first, so that a repeated call does not append the same items twice.
                c.list.RemoveAll();
                GetListboxObjData(col, c.list, s->m_nIndex);
            }
        }
    // The reset comes before the widths because the header takes its sections from the model, and
    // a resize mode can be set only on a section that exists.
    m_pModel->Reset();
    ApplyColumnWidths();
    ApplyColors();
    // A height chosen earlier through SetRowHeight is kept.
    if (!m_nRowHeightPx)
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    return true;
}

// An explicit limit wins over the one for automatic rows; 0 means no limit.
int COcxGrid::GetRowLimit() const
{
    if (m_nRowLimit > 0)
        return m_nRowLimit;
    return m_bAutoRowAddition ? m_nAutoMaxRows : 0;
}

// --- rows --------------------------------------------------------------------------------

int COcxGrid::RowsFor(COcxSheet& s, int requested)
{
    // A negative count means the grid class does not tell its records, and the requested number of
    // rows is used.
    const int records = GetRecordCount(s.m_nIndex);
    int rows = requested;
    if (records >= 0 && KeepsBlankRow()) {
        // One blank row follows the records, as far as the limit allows. With a limit of 10, 5
        // records give 6 rows, 10 give 10, and 12 give 12, with no blank row.
        rows = records + 1;
        const int limit = GetRowLimit();
        if (limit > 0)
            rows = std::min(rows, std::max(limit, records));   // records beyond the limit stay in sight
    }
    return std::max(rows, 1);
}

void COcxGrid::SetRowCount(COcxSheet& s, int rows)
{
    rows = std::max(0, rows);
    if (rows == s.m_nRows)
        return;
    // Qt needs the begin call before the count changes and the end call after it, or the view's
    // indexes no longer fit the model.
    const bool shown = m_bCreated && IsCurrentSheet(s);
    if (rows > s.m_nRows) {
        if (shown)
            m_pModel->BeginInsert(s.m_nRows, rows - 1);
        s.m_nRows = rows;
        if (shown)
            m_pModel->EndInsert();
    } else {
        if (shown)
            m_pModel->BeginRemove(rows, s.m_nRows - 1);
        s.m_nRows = rows;
        // Rows cut off lose their cached cells, so they cannot show old text if the sheet grows
        // again. Rows added get their storage later, in At.
        if (s.m_cells.size() > rows)
            s.m_cells.resize(rows);
        if (shown)
            m_pModel->EndRemove();
    }
}

void COcxGrid::AddRow(int row)
{
    COcxSheet& s = Sheet(m_nCurrentSheet);
    // Rows count from 0, so row + 2 makes room for this row and one below it: row 4 asks for 6
    // rows.
    int want = row + 2;
    const int limit = GetRowLimit();
    // At the limit the sheet stops growing, but a sheet already longer than the limit is not cut.
    if (limit > 0)
        want = std::min(want, std::max(limit, s.m_nRows));
    if (want > s.m_nRows)
        SetRowCount(s, want);
}

void COcxGrid::ResizeGrid(int count, int sheet)
{
    COcxSheet& s = Sheet(sheet);
    // The count passed is only a request: where the record count is known and a blank row is kept,
    // RowsFor puts its own number in its place.
    SetRowCount(s, RowsFor(s, count));
}

// --- cells -------------------------------------------------------------------------------

void COcxGrid::FillCell(COcxSheet& s, int row, int col)
{
    // This reference is held while the hooks run, so a hook must not add or remove rows or columns
    // of the sheet.
    COcxSheet::Cell& cell = s.At(row, col);
    const OcxColumnSetup& c = s.m_columns[col];
    // Hooks may leave their output alone; clearing first makes that an empty text rather than the
    // previous one.
    cell.text.clear();
    cell.index = 0;
    switch (c.nCellType) {
    case kOcxCellNumber: {
        double v = 0.0;
        GetCellNumericValue(v, row, col, s.m_nIndex);
        OV_STRING_FORMAT_NumberToString(v, cell.text, 0, c.nDecimals, OV_FMT_FIXED | OV_FMT_TRIM);
        break;
    }
    case kOcxCellList:
    case kOcxCellCheckBox:
        // List and check box cells need both the text to show and the index of the chosen item.
        GetCellListboxValue(cell.text, row, col, s.m_nIndex);
        cell.index = GetControlObjIndex(row, col);
        break;
    default:
        GetCellStringValue(cell.text, row, col, s.m_nIndex);
        break;
    }
    cell.valid = true;
}

// Calls no hook: it only marks the row's cells as stale, so that their values are fetched anew. A
// row outside the sheet is ignored.
void COcxGrid::FillRow(COcxSheet& s, int row)
{
    if (row < 0 || row >= s.m_nRows)
        return;
    for (int col = 0; col < s.m_columns.size(); ++col)
        s.At(row, col).valid = false;
}

void COcxGrid::InvalidateSheet(COcxSheet& s)
{
    for (QList<COcxSheet::Cell>& r : s.m_cells)
        for (COcxSheet::Cell& c : r)
            c.valid = false;
}

void COcxGrid::CellsChanged(const COcxSheet& s, int row0, int row1)
{
    if (m_bCreated && IsCurrentSheet(s))
        m_pModel->Changed(std::max(0, row0), std::min(row1, s.m_nRows - 1));
}

void COcxGrid::InitializeColumnCells(int sheet)
{
    COcxSheet& s = Sheet(sheet);
    InvalidateSheet(s);
    CellsChanged(s, 0, s.m_nRows - 1);
}

// Refreshes the contents of the current sheet but not its number of rows; DDX_FillOcxControl does
// both, for all sheets.
void COcxGrid::UpdateGrid()
{
    InitializeColumnCells(m_nCurrentSheet);
    viewport()->update();
}

void COcxGrid::OnOcxRowChange(int row, bool bNotify)
{
    COcxSheet& s = Sheet(m_nCurrentSheet);
    // The row is marked stale before the view is told, so a repaint cannot pick up the old texts.
    FillRow(s, row);
    CellsChanged(s, row, row);
    int r = 0, c = 0;
    OcxGetActiveCell(r, c);
    // The active cell moves to the changed row and keeps its column. The notification comes last,
    // when the grid is already up to date.
    if (row != r)
        OcxSetActiveCell(row, c);
    if (bNotify)
        OnRowChange(row);
}

void COcxGrid::OnOcxScrollIntoView(int row, int col, bool bCenter)
{
    if (!m_bCreated)
        return;
    const QModelIndex idx = m_pModel->index(row, col);
    if (idx.isValid())
        scrollTo(idx, bCenter ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

// Without an active cell this gives (0, 0), which callers cannot tell from the first cell.
void COcxGrid::OcxGetActiveCell(int& row, int& col) const
{
    const QModelIndex idx = currentIndex();
    row = idx.isValid() ? idx.row() : 0;
    col = idx.isValid() ? idx.column() : 0;
}

void COcxGrid::OcxSetActiveCell(int row, int col)
{
    if (!m_bCreated)
        return;
    COcxSheet& s = Sheet(m_nCurrentSheet);
    if (s.m_nRows == 0 || s.m_columns.isEmpty())
        return;
    // Positions outside the sheet go to the nearest edge: row 20 of a sheet with 8 rows becomes
    // row 7.
    row = std::clamp(row, 0, s.m_nRows - 1);
    col = std::clamp(col, 0, int(s.m_columns.size()) - 1);
    const QModelIndex idx = m_pModel->index(row, col);
    // Moving drops any larger selection and selects the one cell. When the cell is already current
    // nothing happens, so a selection of several cells survives.
    if (idx != currentIndex())
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
}

int COcxGrid::OcxGetSelectionCount() const
{
    if (!m_bCreated || !selectionModel())
        return 0;
    // Counts cells, not rows: two rows selected across three columns give 6.
    return int(selectionModel()->selectedIndexes().size());
}

int COcxGrid::OcxObjAddItem(COcxListObject& list, const QString& text)
{
    list.m_items.append(text);
    // The index of the new item, counted from 0.
    return int(list.m_items.size()) - 1;
}

// --- data exchange -------------------------------------------------------------------------

void COcxGrid::DDX_FillOcxControl()
{
    for (COcxSheet* s : m_sheets) {
        // The record count is asked for again, so rows appear or vanish here after the records
        // have changed.
        SetRowCount(*s, RowsFor(*s, s->m_nRows));
        InvalidateSheet(*s);
        CellsChanged(*s, 0, s->m_nRows - 1);
    }
}

QWidget* COcxGrid::GetEditor() const
{
    auto* d = qobject_cast<COcxGridDelegate*>(itemDelegate());
    return d ? d->Editor() : nullptr;
}

bool COcxGrid::DDX_SaveOcxControl()
{
    auto* d = qobject_cast<COcxGridDelegate*>(itemDelegate());
    // True when the grid has no delegate of its own, as before OcxCreate; otherwise the result of
    // committing the open editor.
    return !d || d->CommitOpenEditor();
}

QSize COcxGrid::sizeHint() const
{
    QSize s = QTableView::sizeHint();
    if (m_nMaxRowShown > 0) {
        // Header, rows and the frame on both edges: a header of 24, 5 rows of 20 and a frame of 1
        // give 126 pixels.
        const int h = horizontalHeader()->isVisible() ? horizontalHeader()->sizeHint().height() : 0;
        s.setHeight(h + m_nMaxRowShown * verticalHeader()->defaultSectionSize() + 2 * frameWidth());
    }
    return s;
}

// --- default hooks -------------------------------------------------------------------------

int COcxGrid::GetCellNumericValue(double&, int, int, int) { return 0; }
// Leaves the text as it is, which FillCell has just cleared, so the cell stays empty unless a grid
// class overrides this.
int COcxGrid::GetCellStringValue(QString&, int, int, int) { return 0; }
int COcxGrid::GetCellListboxValue(QString&, int, int, int) { return 0; }
int COcxGrid::SetListboxObjData(int, int, int) { return 0; }
int COcxGrid::GetListboxObjData(int, COcxListObject&, int) { return 0; }
int COcxGrid::GetControlObjIndex(int, int) { return 0; }
// The cell type of a column flagged by AddOcxControl, else 0. It looks at the current sheet, and
// the row plays no part.
int COcxGrid::WhichControlObject(int, int col)
{
    const OcxColumnSetup* c = Sheet(m_nCurrentSheet).Column(col);
    return (c && c->bObject) ? c->nCellType : 0;
}
void COcxGrid::OnCellDblClick(int, int) {}
bool COcxGrid::OnEnableDisableCells(int, int, int) { return true; }
void COcxGrid::OnRowChange(int) {}
void COcxGrid::OnSheetChange(int) {}
bool COcxGrid::IsGridEmpty() { return false; }
bool COcxGrid::OnDeleteRows()
{
    for (int row : m_arrRowsToDelete)
        GetCurrentSheet()->DeleteRow(row);
    return true;
}
int COcxGrid::SetCellValue(const QString&, COcxCell&, int, int) { return 0; }
int COcxGrid::ValidateStringCellContents(const QString&, int, int, bool) { return kOcxValid; }
int COcxGrid::ValidateNumericCellContents(double, int, int, bool) { return kOcxValid; }
// The negative value tells RowsFor that the number of records is unknown.
int COcxGrid::GetRecordCount(int) { return -1; }
