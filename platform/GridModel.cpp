/*
 * Holds a table of values and styles for a Qt view, addressed from 1 by callers, where row 0
 * stands for the column titles. Cells sit row by row in one vector beside per-row and per-column
 * styles; lookups of control, choices and tooltip start at the cell and fall back to wider styles.
 * Range setters write these stores, then call Changed, which turns the range into Qt's zero-based
 * signals unless LockUpdate holds them back. The view reads through data, headerData and flags,
 * and its edits return through setData, which also emits CellEdited.
 */
#include "platform/GridModel.h"

#include <algorithm>
#include <cmath>

// "A\nB\n" gives the two choices A and B. An empty entry in the middle stays, because a combo
// cell's value is an index into this list and dropping one would shift those after it.
CGridStyle& CGridStyle::SetChoiceList(const QString& strList) {
    QStringList list = strList.split(u'\n');
    // The kit's lists end every choice with a line feed: the last item is empty.
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    choices = list;
    return *this;
}

CGridModel::CGridModel(QObject* pParent) : QAbstractTableModel(pParent) {}

// ---------------------------------------------------------------------------------
// Size

void CGridModel::SetColCount(ROWCOL nCols) {
    if (nCols == m_nCols)
        return;
    beginResetModel();
    // A new width moves cells to new offsets, so they are copied into a fresh vector: going from 3
    // to 4 columns, the third cell of the second row moves from offset 5 to 6. Columns past the
    // new width are lost with their styles.
    std::vector<Cell> cells(size_t(m_nRows) * nCols);
    for (ROWCOL r = 0; r < m_nRows; ++r)
        for (ROWCOL c = 0; c < std::min(nCols, m_nCols); ++c)
            cells[size_t(r) * nCols + c] = std::move(m_cells[size_t(r) * m_nCols + c]);
    m_cells = std::move(cells);
    m_nCols = nCols;
    m_colStyles.resize(nCols);
    endResetModel();
}

void CGridModel::SetRowCount(ROWCOL nRows) {
    if (nRows == m_nRows)
        return;
    // Cells are stored by row, so only the tail grows or shrinks and the kept rows stay where they
    // are. Qt wants the first and last affected row, zero-based: growing from 3 to 5 rows
    // announces 3 to 4.
    if (nRows > m_nRows) {
        beginInsertRows(QModelIndex(), int(m_nRows), int(nRows) - 1);
        m_cells.resize(size_t(nRows) * m_nCols);
        m_rowStyles.resize(nRows);
        m_nRows = nRows;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), int(nRows), int(m_nRows) - 1);
        m_cells.resize(size_t(nRows) * m_nCols);
        m_rowStyles.resize(nRows);
        m_nRows = nRows;
        endRemoveRows();
    }
}

// Both ends are 1-based and inclusive, and a range not wholly inside the table is refused without
// change. With 4 columns, removing rows 2 to 3 erases cell offsets 4 up to but not including 12.
bool CGridModel::RemoveRows(ROWCOL nFrom, ROWCOL nTo) {
    if (nFrom < 1 || nTo < nFrom || nTo > m_nRows)
        return false;
    beginRemoveRows(QModelIndex(), int(nFrom) - 1, int(nTo) - 1);
    m_cells.erase(m_cells.begin() + ptrdiff_t(size_t(nFrom - 1) * m_nCols),
                  m_cells.begin() + ptrdiff_t(size_t(nTo) * m_nCols));
    m_rowStyles.erase(m_rowStyles.begin() + ptrdiff_t(nFrom - 1), m_rowStyles.begin() + ptrdiff_t(nTo));
    m_nRows -= nTo - nFrom + 1;
    endRemoveRows();
    return true;
}

// ---------------------------------------------------------------------------------
// Cells

CGridModel::Cell* CGridModel::CellAt(ROWCOL r, ROWCOL c) {
    if (r < 1 || c < 1 || r > m_nRows || c > m_nCols)
        return nullptr;
    return &m_cells[size_t(r - 1) * m_nCols + (c - 1)];
}

const CGridModel::Cell* CGridModel::CellAt(ROWCOL r, ROWCOL c) const {
    // The other overload only computes an address, so casting const away here modifies nothing.
    return const_cast<CGridModel*>(this)->CellAt(r, c);
}

// A top of 0 means the range runs through every row, whatever its bottom says; otherwise the end
// is clamped, so rows 2 to 9 of a 5-row table end at 5.
ROWCOL CGridModel::LastRow(const CGridRange& range) const {
    return range.top == 0 ? m_nRows : std::min(range.bottom, m_nRows);
}

ROWCOL CGridModel::LastCol(const CGridRange& range) const {
    return range.left == 0 ? m_nCols : std::min(range.right, m_nCols);
}

bool CGridModel::SetValueRange(const CGridRange& range, const QVariant& value) {
    // Row 0 of a column range holds the title.
    if (range.top == 0 && range.bottom == 0) {
        // A new title also drops the shown title, which would otherwise keep covering it in
        // headerData.
        for (ROWCOL c = std::max<ROWCOL>(range.left, 1); c <= LastCol(range); ++c) {
            m_colStyles[c - 1].title = value;
            m_colStyles[c - 1].shownTitle.clear();
        }
        Changed(range, true);
        return range.left >= 1 && range.left <= m_nCols;
    }
    bool bAny = false;
    // Row 0 and column 0 have no cells, so a range that starts there begins at 1. The result is
    // true only if at least one cell was written.
    const ROWCOL r0 = std::max<ROWCOL>(range.top, 1), c0 = std::max<ROWCOL>(range.left, 1);
    for (ROWCOL r = r0; r <= LastRow(range); ++r)
        for (ROWCOL c = c0; c <= LastCol(range); ++c)
            if (Cell* pCell = CellAt(r, c)) {
                pCell->value = value;
                bAny = true;
            }
    if (bAny)
        Changed(range);
    return bAny;
}

QVariant CGridModel::GetValue(ROWCOL r, ROWCOL c) const {
    if (r == 0)
        return c >= 1 && c <= m_nCols ? m_colStyles[c - 1].title : QVariant();
    const Cell* pCell = CellAt(r, c);
    return pCell ? pCell->value : QVariant();
}

int CGridModel::GetValueInt(ROWCOL r, ROWCOL c) const {
    const QVariant v = GetValue(r, c);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? int(std::lround(d)) : 0;
}

QString CGridModel::FormatNumber(double d, ROWCOL c) const {
    const int places = GetPlaces(c);
    // Negative places mean the column sets none; the number then gets up to 10 significant digits
    // without trailing zeros. With 2 places, 1.5 becomes "1.50".
    if (places < 0)
        return QString::number(d, 'g', 10);
    return QString::number(d, 'f', places);
}

QString CGridModel::GetText(ROWCOL r, ROWCOL c) const {
    const QVariant v = GetValue(r, c);
    if (r == 0)
        return v.toString();
    const int control = GetControl(r, c);
    // The cell stores the choice's index, and the text is looked up. An index outside the list, or
    // a value that is no integer, is shown as it stands.
    if (control == kGridComboIndex) {
        const QStringList choices = GetChoiceList(r, c);
        bool ok = false;
        const int i = v.toInt(&ok);
        return ok && i >= 0 && i < choices.size() ? choices[i] : v.toString();
    }
    // The state of a check box travels through CheckStateRole, so no text such as "1" appears
    // beside it.
    if (control == kGridCheckBox)
        return QString();
    // Only values held as double follow the column's places; integers and strings keep their own
    // text.
    if (v.typeId() == QMetaType::Double)
        return FormatNumber(v.toDouble(), c);
    return v.toString();
}

// ---------------------------------------------------------------------------------
// Styles

int CGridModel::InternChoices(const QStringList& list) {
    // Equal lists share one entry, and cells and columns keep just its index. Lists are only
    // appended here: removing or reordering them would make the stored indexes point at other
    // choices.
    const qsizetype i = m_choiceLists.indexOf(list);
    if (i >= 0)
        return int(i);
    m_choiceLists.append(list);
    return int(m_choiceLists.size()) - 1;
}

namespace {

// The parts of a style one cell keeps.
template <typename CellT>
void ApplyCellParts(CellT& cell, const CGridStyle& style, int nChoices) {
    // Only the parts set in the style are written, so several partial styles can be laid over one
    // another. An nChoices of -1 means the style brings no list.
    if (style.value)
        cell.value = *style.value;
    if (style.control)
        cell.control = *style.control;
    if (nChoices >= 0)
        cell.choices = nChoices;
}

// The parts of a style a row keeps.
template <typename RowT>
void ApplyRowParts(RowT& row, const CGridStyle& style) {
    if (style.rowHeight)
        row.height = *style.rowHeight;
    if (style.interior)
        row.interior = *style.interior;
    if (style.textColor)
        row.textColor = *style.textColor;
}

} // namespace

void CGridModel::SetStyleRange(const CGridRange& range, const CGridStyle& style) {
    // Interned once before the loops, so a large range searches the lists a single time.
    const int nChoices = style.choices ? InternChoices(*style.choices) : -1;
    const ROWCOL rLast = LastRow(range), cLast = LastCol(range);
    // Whole columns store the style once per column instead of in the cells. A cell with its own
    // control or choices keeps them, as the getters look at the cell first.
    if (range.IsWholeColumns()) {
        for (ROWCOL c = std::max<ROWCOL>(range.left, 1); c <= cLast; ++c) {
            ColStyle& col = m_colStyles[c - 1];
            if (style.control)
                col.control = *style.control;
            if (nChoices >= 0)
                col.choices = nChoices;
            if (style.format)
                col.format = *style.format;
            if (style.places)
                col.places = *style.places;
            for (auto it = style.userAttributes.begin(); it != style.userAttributes.end(); ++it)
                col.attributes.insert(it.key(), it.value());
            // For whole columns the value is the title; the cells' values are untouched.
            if (style.value) {
                col.title = *style.value;
                col.shownTitle.clear();
            }
        }
    } else if (range.IsWholeRows()) {
        for (ROWCOL r = std::max<ROWCOL>(range.top, 1); r <= rLast; ++r) {
            RowStyle& row = m_rowStyles[r - 1];
            ApplyRowParts(row, style);
            if (auto it = style.userAttributes.find(kGridAttrTooltip); it != style.userAttributes.end())
                row.tooltip = it->toString();
            // Value, control and choices have no place in a row style, so they are written to
            // every cell of the row. The loop is skipped when the style has none of them.
            for (ROWCOL c = 1; c <= m_nCols && (style.value || style.control || nChoices >= 0); ++c)
                ApplyCellParts(*CellAt(r, c), style, nChoices);
        }
    } else {
        // Format, places and attributes other than the tooltip have an effect only on whole
        // columns; here they are ignored.
        for (ROWCOL r = range.top; r <= rLast; ++r) {
            for (ROWCOL c = range.left; c <= cLast; ++c) {
                Cell* pCell = CellAt(r, c);
                if (!pCell)
                    continue;
                ApplyCellParts(*pCell, style, nChoices);
                if (auto it = style.userAttributes.find(kGridAttrTooltip); it != style.userAttributes.end())
                    pCell->tooltip = it->toString();
            }
            // Row-wide parts of a cell style go to the row.
            if (r >= 1 && r <= m_nRows)
                ApplyRowParts(m_rowStyles[r - 1], style);
        }
    }
    // Whole columns may have changed their titles, so the header is signalled too.
    Changed(range, range.IsWholeColumns());
}

// Row 0 has no cell, so asking for it gives the column's own control.
int CGridModel::GetControl(ROWCOL r, ROWCOL c) const {
    if (const Cell* pCell = CellAt(r, c); pCell && pCell->control != kGridInherit)
        return pCell->control;
    return c >= 1 && c <= m_nCols ? m_colStyles[c - 1].control : kGridStatic;
}

// The cell's list wins over the column's, independently of where the control comes from. With
// neither, the list is empty.
QStringList CGridModel::GetChoiceList(ROWCOL r, ROWCOL c) const {
    int n = -1;
    if (const Cell* pCell = CellAt(r, c); pCell && pCell->choices >= 0)
        n = pCell->choices;
    else if (c >= 1 && c <= m_nCols)
        n = m_colStyles[c - 1].choices;
    return n >= 0 ? m_choiceLists[n] : QStringList();
}

uint32_t CGridModel::GetInterior(ROWCOL r) const {
    return r >= 1 && r <= m_nRows ? m_rowStyles[r - 1].interior : kGridNoColor;
}

uint32_t CGridModel::GetTextColor(ROWCOL r) const {
    return r >= 1 && r <= m_nRows ? m_rowStyles[r - 1].textColor : kGridNoColor;
}

int CGridModel::GetRowHeight(ROWCOL r) const {
    return r >= 1 && r <= m_nRows ? m_rowStyles[r - 1].height : -1;
}

// The narrowest non-empty tooltip wins: cell, then row, then column. An empty one therefore cannot
// hide a wider one.
QString CGridModel::GetTooltip(ROWCOL r, ROWCOL c) const {
    if (const Cell* pCell = CellAt(r, c); pCell && !pCell->tooltip.isEmpty())
        return pCell->tooltip;
    if (r >= 1 && r <= m_nRows && !m_rowStyles[r - 1].tooltip.isEmpty())
        return m_rowStyles[r - 1].tooltip;
    return GetUserAttribute(0, c, kGridAttrTooltip).toString();
}

// Attributes are kept per column, so the row is ignored.
QVariant CGridModel::GetUserAttribute(ROWCOL, ROWCOL c, unsigned id) const {
    return c >= 1 && c <= m_nCols ? m_colStyles[c - 1].attributes.value(id) : QVariant();
}

int CGridModel::GetFormat(ROWCOL c) const {
    return c >= 1 && c <= m_nCols ? m_colStyles[c - 1].format : -1;
}

int CGridModel::GetPlaces(ROWCOL c) const {
    return c >= 1 && c <= m_nCols ? m_colStyles[c - 1].places : -1;
}

// The limits are inclusive and apply only when the column has both. With 0 and 10, 10 passes,
// while 11 or a text that is no number fails; the message is written only on failure.
bool CGridModel::CheckValidRange(ROWCOL r, ROWCOL c, const QVariant& value, QString* pMessage) const {
    const QVariant lo = GetUserAttribute(r, c, kGridAttrValidMin), hi = GetUserAttribute(r, c, kGridAttrValidMax);
    if (!lo.isValid() || !hi.isValid())
        return true;
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (ok && d >= lo.toDouble() && d <= hi.toDouble())
        return true;
    if (pMessage)
        *pMessage = GetUserAttribute(r, c, kGridAttrRangeMessage).toString();
    return false;
}

// Only sets a flag and signals the header: the columns still count in columnCount and keep their
// data, so the view has to act on IsColHidden.
void CGridModel::HideCols(ROWCOL nFrom, ROWCOL nTo, bool bHide) {
    for (ROWCOL c = std::max<ROWCOL>(nFrom, 1); c <= std::min(nTo, m_nCols); ++c)
        m_colStyles[c - 1].hidden = bHide;
    Changed(CGridRange::Cols(nFrom, nTo), true);
}

bool CGridModel::IsColHidden(ROWCOL c) const {
    return c >= 1 && c <= m_nCols && m_colStyles[c - 1].hidden;
}

// ---------------------------------------------------------------------------------
// Updates

bool CGridModel::LockUpdate(bool bLock) {
    // Returns the previous state so that a nested caller can restore it rather than unlock too
    // early. Row and column count changes still notify the view while locked.
    const bool bWas = m_bLocked;
    m_bLocked = bLock;
    // Single changes were not recorded during the lock, so the whole table and header are
    // signalled once on release.
    if (bWas && !bLock && m_nRows > 0 && m_nCols > 0) {
        emit dataChanged(index(0, 0), index(int(m_nRows) - 1, int(m_nCols) - 1));
        emit headerDataChanged(Qt::Horizontal, 0, int(m_nCols) - 1);
    }
    return bWas;
}

void CGridModel::Changed(const CGridRange& range, bool bHeader) {
    if (m_bLocked || m_nCols == 0)
        return;
    // Ranges count from 1 and Qt from 0: rows 2 to 3 of columns 1 to 2 become index (1,0) to
    // (2,1). A left or top of 0 starts at the first.
    const int c0 = range.left == 0 ? 0 : int(range.left) - 1;
    const int c1 = int(LastCol(range)) - 1;
    if (bHeader && c1 >= c0)
        emit headerDataChanged(Qt::Horizontal, c0, c1);
    // A range of titles alone ends here, as no cell has changed.
    if (m_nRows == 0 || (range.top == 0 && range.bottom == 0 && !range.IsWholeColumns()))
        return;
    const int r0 = range.top == 0 ? 0 : int(range.top) - 1;
    const int r1 = int(LastRow(range)) - 1;
    // A range that starts past the table's end leaves its last index below its first, and nothing
    // is emitted.
    if (r1 >= r0 && c1 >= c0)
        emit dataChanged(index(r0, c0), index(r1, c1));
}

// ---------------------------------------------------------------------------------
// The view's side

int CGridModel::rowCount(const QModelIndex& parent) const {
    // A table has no children, so any valid parent gets 0.
    return parent.isValid() ? 0 : int(m_nRows);
}

int CGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_nCols);
}

QVariant CGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const ROWCOL r = RowOf(index), c = ColOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return GetText(r, c);
    case Qt::EditRole:
    // The stored value, not the text: for a combo cell this is the index, while DisplayRole gives
    // the choice.
    case kRoleValue:
        return GetValue(r, c);
    case Qt::ToolTipRole: {
        const QString tip = GetTooltip(r, c);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::CheckStateRole:
        // Cells without a check box return an invalid value, since any valid state would make the
        // view draw one.
        if (GetControl(r, c) == kGridCheckBox)
            return GetValueInt(r, c) != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case kRoleControl:
        return GetControl(r, c);
    case kRoleChoices:
        return GetChoiceList(r, c);
    case kRoleInterior:
        return GetInterior(r);
    case kRoleTextColor:
        return GetTextColor(r);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignVCenter | Qt::AlignLeft));
    default:
        return {};
    }
}

bool CGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    const ROWCOL r = RowOf(index), c = ColOf(index);
    QVariant v = value;
    // A check box stores 1 or 0, which GetValueInt turns back into the state.
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked ? 1 : 0;
    // An unchanged value counts as accepted but emits no CellEdited, so closing an editor without
    // a change is no edit. Check boxes are exempt and report every click.
    if (GetValue(r, c) == v && GetControl(r, c) != kGridCheckBox)
        return true;
    // Stored before the signal, so a listener already reads the new value.
    SetValue(r, c, v);
    emit CellEdited(r, c);
    return true;
}

QVariant CGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) {
        if (section < 0 || ROWCOL(section) >= m_nCols)
            return QVariant();
        const ColStyle& col = m_colStyles[size_t(section)];
        // The shown title stands in for the title only while it is non-empty; GetValue for row 0
        // still returns the real one.
        return col.shownTitle.isEmpty() ? col.title : QVariant(col.shownTitle);
    }
    return section + 1;
}

// Must follow the setting of the title, which clears the shown one. An empty string brings the
// title back.
void CGridModel::SetShownTitle(ROWCOL c, const QString& strShown) {
    if (c < 1 || c > m_nCols || m_colStyles[c - 1].shownTitle == strShown)
        return;
    m_colStyles[c - 1].shownTitle = strShown;
    if (!m_bLocked)
        emit headerDataChanged(Qt::Horizontal, int(c) - 1, int(c) - 1);
}

Qt::ItemFlags CGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The control alone decides how the view may change a cell; kinds not listed can be selected
    // but not edited.
    switch (GetControl(RowOf(index), ColOf(index))) {
    case kGridEdit:
    case kGridComboIndex:
        f |= Qt::ItemIsEditable;
        break;
    case kGridCheckBox:
        f |= Qt::ItemIsUserCheckable;
        break;
    default:
        break;
    }
    return f;
}
