// The control's events: commits of edits, check boxes and lists, Delete, clicks, keys.
#include "suite/gravon/OcxGrid.h"

#include "platform/PromptService.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/gravon/OcxGridModel.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>

#include <algorithm>

namespace {
// Clears a flag when the scope ends, however it ends.
struct Guard {
    explicit Guard(bool& b) : flag(b) { flag = true; }
    ~Guard() { flag = false; }
    bool& flag;
};

int ShiftState(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}
} // namespace

bool COcxGrid::RefuseNumber(const OcxColumnSetup& c)
{
    QString lo, hi;
    OV_STRING_FORMAT_NumberToString(c.dMin, lo, 0, c.nDecimals, OV_FMT_FIXED | OV_FMT_TRIM);
    OV_STRING_FORMAT_NumberToString(c.dMax, hi, 0, c.nDecimals, OV_FMT_FIXED | OV_FMT_TRIM);
    platform::MessageBox(QStringLiteral("Please enter a number from %1 to %2.").arg(lo, hi), QString(),
                         platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
    return false;
}

bool COcxGrid::OnEndEditCellGrid(int row, int col, const QString& text)
{
    if (m_bInCommit)
        return false;   // a message box took the focus from the editor while committing
    Guard guard(m_bInCommit);
    COcxSheet& s = Sheet(m_nCurrentSheet);
    const OcxColumnSetup* c = s.Column(col);
    if (!c || row < 0 || row >= s.m_nRows)
        return false;
    if (c->nCellType == kOcxCellNumber) {
        bool ok = false;
        const double v = OV_STRING_FORMAT_StringToNumber(text, &ok);
        if (!ok || (c->dMax > c->dMin && (v < c->dMin || v > c->dMax)))
            return RefuseNumber(*c);
        if (ValidateNumericCellContents(v, row, col, true) != kOcxValid)
            return false;
    } else if (ValidateStringCellContents(text, row, col, true) != kOcxValid) {
        return false;
    }
    COcxCell cell(*this, row, col);
    const int stored = SetCellValue(text, cell, row, col);
    // The hook may have added or removed rows: the row's cells show what the class holds,
    // the edited one what the class set into it.
    if (row < s.m_nRows) {
        FillRow(s, row);
        if (cell.IsSet()) {
            COcxSheet::Cell& sc = s.At(row, col);
            sc.text = cell.GetValue();
            sc.valid = true;
        }
        CellsChanged(s, row, row);
    }
    if (stored != 1)
        return false;
    emit GridModified();
    return true;
}

void COcxGrid::OnStartEdit(int row, int col)
{
    (void)row;
    (void)col;
}

void COcxGrid::OnActiveCellChanged() {}

bool COcxGrid::OnObjValueChanged(int row, int col, int value)
{
    if (m_bInCommit)
        return false;
    Guard guard(m_bInCommit);
    COcxSheet& s = Sheet(m_nCurrentSheet);
    if (row < 0 || row >= s.m_nRows || !s.Column(col))
        return false;
    const int stored = SetListboxObjData(col, row, value);
    if (row < s.m_nRows) {
        FillRow(s, row);
        CellsChanged(s, row, row);
    }
    if (stored != 1)
        return false;
    emit GridModified();
    return true;
}

void COcxGrid::OnClick(long row, long col)
{
    if (row >= 1 && col >= 1)
        OcxSetActiveCell(int(row - 1), int(col - 1));
}

void COcxGrid::OnDblClick(int row, int col)
{
    OnCellDblClick(row, col);
    if (!m_bCreated)
        return;
    const QModelIndex idx = m_pModel->index(row, col);
    const OcxColumnSetup* c = Sheet(m_nCurrentSheet).Column(col);
    if (idx.isValid() && c && (c->nCellType == kOcxCellNumber || c->nCellType == kOcxCellText) &&
        (idx.flags() & Qt::ItemIsEditable))
        edit(idx);
}

bool COcxGrid::DeleteSelectedRows()
{
    if (!m_bCreated)
        return false;
    QList<int> rows;
    for (const QModelIndex& idx : selectionModel()->selectedIndexes())
        if (!rows.contains(idx.row()))
            rows.append(idx.row());
    if (rows.isEmpty() && currentIndex().isValid())
        rows.append(currentIndex().row());
    if (rows.isEmpty() || IsGridEmpty())
        return false;
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    m_arrRowsToDelete = rows;
    OnDeleteRows();
    m_arrRowsToDelete.clear();
    emit RowsDeleted();
    emit GridModified();
    return true;
}

bool COcxGrid::OnOcxKeyUp(int key, int shift, bool bAct)
{
    (void)shift;
    if (!bAct || key == 0 || key != m_nActedKey)
        return false;
    m_nActedKey = 0;
    return true;
}

void COcxGrid::keyPressEvent(QKeyEvent* e)
{
    m_nActedKey = 0;
    if (state() != QAbstractItemView::EditingState && m_bCreated) {
        if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
            if (DeleteSelectedRows())
                m_nActedKey = Qt::Key_Delete;
            e->accept();
            return;
        }
        const QModelIndex idx = currentIndex();
        if (e->key() == Qt::Key_Space && idx.isValid() && (idx.flags() & Qt::ItemIsUserCheckable)) {
            const bool on = idx.data(Qt::CheckStateRole).toInt() == int(Qt::Checked);
            if (OnObjValueChanged(idx.row(), idx.column(), on ? 0 : 1))
                m_nActedKey = Qt::Key_Space;
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

void COcxGrid::keyReleaseEvent(QKeyEvent* e)
{
    QTableView::keyReleaseEvent(e);
    if (!e->isAutoRepeat())
        emit KeyUp(e->key(), ShiftState(e->modifiers()));
}

void COcxGrid::mouseReleaseEvent(QMouseEvent* e)
{
    QTableView::mouseReleaseEvent(e);
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid() || e->button() != Qt::LeftButton)
        return;
    OnClick(idx.row() + 1, idx.column() + 1);
    emit Click(idx.row() + 1, idx.column() + 1);
    // A list cell opens its list at the first click.
    const OcxColumnSetup* c = Sheet(m_nCurrentSheet).Column(idx.column());
    if (c && c->nCellType == kOcxCellList && (idx.flags() & Qt::ItemIsEditable) &&
        state() != QAbstractItemView::EditingState)
        edit(idx);
}

void COcxGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid() || e->button() != Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(e);
        return;
    }
    const OcxColumnSetup* c = Sheet(m_nCurrentSheet).Column(idx.column());
    if (c && c->nCellType == kOcxCellCheckBox)
        return;   // the two clicks switched the box twice already
    // A host that listens to the double-click decides what it does (it may hand it
    // back through OnDblClick); otherwise the grid's own handling.
    if (isSignalConnected(QMetaMethod::fromSignal(&COcxGrid::DblClick)))
        emit DblClick(idx.row() + 1, idx.column() + 1);
    else
        OnDblClick(idx.row(), idx.column());
}

bool COcxGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // A click on the cell that is already current and selected (as the current row is after
    // a reload) makes the view wait a double-click interval before it opens the editor, and
    // a key typed meanwhile would open none: the view refuses every edit while it waits. A
    // key is no double-click: end the wait (the view ends it on a change of the current
    // cell, which opens no editor here), then edit as the key asks.
    if ((trigger == EditKeyPressed || trigger == AnyKeyPressed) && state() != EditingState &&
        !(editTriggers() & CurrentChanged))
        QTableView::edit(index, CurrentChanged, nullptr);
    return QTableView::edit(index, trigger, event);
}

void COcxGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    OnActiveCellChanged();
}
