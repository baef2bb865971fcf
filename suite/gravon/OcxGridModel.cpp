/*
 * Presents the grid's current sheet as a Qt table and carries edits back to the grid. Reads go
 * from the view through data() to the sheet's cells, which the grid fills on demand. Edits go from
 * the delegate's editor through setModelData() and setData() into the grid, whose bool result says
 * whether the cell took the value. Neither class keeps a copy of the sheet, so the grid has to
 * announce changes of rows, columns and contents through the model. The delegate remembers the
 * open editor, its cell and the outcome of the last commit, which lets CommitOpenEditor() finish
 * an edit from outside the view.
 */
#include "suite/gravon/OcxGridModel.h"

#include "resources/StringTable.h"
#include "suite/gravon/OcxGrid.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

COcxGridModel::COcxGridModel(COcxGrid* pGrid) : QAbstractTableModel(pGrid), m_pGrid(pGrid) {}

int COcxGridModel::rowCount(const QModelIndex& parent) const
{
    // Qt passes a valid parent to ask for the children of a cell; a flat table must answer 0
    // there.
    if (parent.isValid())
        return 0;
    return m_pGrid->Sheet(m_pGrid->m_nCurrentSheet).m_nRows;
}

int COcxGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_pGrid->Sheet(m_pGrid->m_nCurrentSheet).NumberOfColumns();
}

QVariant COcxGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    COcxSheet& s = m_pGrid->Sheet(m_pGrid->m_nCurrentSheet);
    const int row = index.row(), col = index.column();
    // An index may have been made for a larger sheet than the one current now, so it is checked
    // before the column is read.
    if (row >= s.m_nRows || col >= s.NumberOfColumns())
        return {};
    const OcxColumnSetup& c = s.m_columns[col];
    // Tooltip, background and alignment depend on the column or the grid alone and are answered
    // before the cell is touched, so asking for them does not fill it.
    if (role == Qt::ToolTipRole)
        return c.nHelpId ? QVariant(LoadStringRes(c.nHelpId)) : QVariant();
    if (role == Qt::BackgroundRole)
        return m_pGrid->m_backColor.isValid() ? QVariant(m_pGrid->m_backColor) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return c.nCellType == kOcxCellNumber ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                             : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    COcxSheet::Cell& cell = s.At(row, col);
    // The grid fills the cell in place, and the reference taken above is read again afterwards, so
    // filling must not move the sheet's cell storage.
    if (!cell.valid)
        m_pGrid->FillCell(s, row, col);
    switch (role) {
    case Qt::DisplayRole:
        // A check-box cell shows no text; its state lies in cell.index, where any non-zero value
        // means checked.
        return c.nCellType == kOcxCellCheckBox ? QVariant() : QVariant(cell.text);
    case Qt::EditRole:
        return cell.text;
    case Qt::CheckStateRole:
        if (c.nCellType != kOcxCellCheckBox)
            return {};
        return cell.index ? Qt::Checked : Qt::Unchecked;
    case kOcxListIndexRole:
        return cell.index;
    default:
        return {};
    }
}

bool COcxGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    const OcxColumnSetup* c = m_pGrid->Sheet(m_pGrid->m_nCurrentSheet).Column(index.column());
    if (!c)
        return false;
    // Each cell type takes one role and refuses the others: check state for a check box, the list
    // index for a list, edit text for the rest. No dataChanged is emitted here; that is the job of
    // Changed().
    switch (c->nCellType) {
    case kOcxCellCheckBox:
        if (role != Qt::CheckStateRole)
            return false;
        // Qt::Checked becomes 1 and any other state 0, so a partially checked value is stored as
        // unchecked.
        return m_pGrid->OnObjValueChanged(index.row(), index.column(),
                                          value.toInt() == int(Qt::Checked) ? 1 : 0);
    case kOcxCellList:
        if (role != kOcxListIndexRole)
            return false;
        return m_pGrid->OnObjValueChanged(index.row(), index.column(), value.toInt());
    default:
        if (role != Qt::EditRole)
            return false;
        return m_pGrid->OnEndEditCellGrid(index.row(), index.column(), value.toString());
    }
}

Qt::ItemFlags COcxGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    COcxSheet& s = m_pGrid->Sheet(m_pGrid->m_nCurrentSheet);
    const OcxColumnSetup* c = s.Column(index.column());
    // Without the enabled flag the view opens no editor, and without the checkable flag
    // editorEvent() does not switch a check box.
    if (!c || !m_pGrid->OnEnableDisableCells(index.row(), index.column(), s.m_nIndex))
        return Qt::ItemIsSelectable;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Check boxes and lists can be changed only where the column's bObject is set; other types are
    // editable whenever the cell is enabled.
    switch (c->nCellType) {
    case kOcxCellCheckBox:
        if (c->bObject)
            f |= Qt::ItemIsUserCheckable;
        break;
    case kOcxCellList:
        if (c->bObject)
            f |= Qt::ItemIsEditable;
        break;
    default:
        f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant COcxGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers count from one: section 0 shows 1.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    const OcxColumnSetup* c = m_pGrid->Sheet(m_pGrid->m_nCurrentSheet).Column(section);
    if (!c)
        return {};
    if (role == Qt::DisplayRole)
        return c->strTitle;
    if (role == Qt::ToolTipRole && c->nHelpId)
        return LoadStringRes(c->nHelpId);
    return {};
}

void COcxGridModel::Changed(int row0, int row1)
{
    const int cols = columnCount();
    // ColumnsChanged() passes row1 = -1 for a sheet without rows; such an empty range would
    // produce invalid indexes and ends here.
    if (row1 < row0 || cols == 0)
        return;
    emit dataChanged(index(row0, 0), index(row1, cols - 1));
}

void COcxGridModel::ColumnsChanged()
{
    // With no columns the last section would be -1, so it is held at 0.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
    Changed(0, rowCount() - 1);
}

// --- delegate ----------------------------------------------------------------------------

COcxGridDelegate::COcxGridDelegate(COcxGrid* pGrid) : QStyledItemDelegate(pGrid), m_pGrid(pGrid) {}

QWidget* COcxGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const
{
    const OcxColumnSetup* c = m_pGrid->Sheet(m_pGrid->m_nCurrentSheet).Column(index.column());
    // A check box gets no editor, because editorEvent() switches it in place.
    if (!c || c->nCellType == kOcxCellCheckBox)
        return nullptr;
    QWidget* pEditor = nullptr;
    if (c->nCellType == kOcxCellList) {
        auto* pCombo = new QComboBox(parent);
        // The position in this list is the value that gets stored, so the items must keep the
        // order that the cell indexes refer to.
        pCombo->addItems(c->list.Items());
        // A choice commits at once.
        connect(pCombo, &QComboBox::activated, this, [this, pCombo](int) {
            if (pCombo != m_pEditor)
                return;   // already committed and closing
            // createEditor() is const, so the captured pointer is too, while the signals are not.
            // The commit goes first because closing lets the view destroy the editor.
            auto* self = const_cast<COcxGridDelegate*>(this);
            emit self->commitData(pCombo);
            emit self->closeEditor(pCombo, QAbstractItemDelegate::NoHint);
        });
        pEditor = pCombo;
    } else {
        auto* pEdit = new QLineEdit(parent);
        pEdit->setFrame(false);
        pEditor = pEdit;
    }
    pEditor->setObjectName(QStringLiteral("ocxEditor"));
    // Editor and cell are recorded before OnStartEdit(), so the grid already finds them through
    // Editor() and EditorIndex() during that call.
    m_pEditor = pEditor;
    m_editIndex = index;
    m_pGrid->OnStartEdit(index.row(), index.column());
    return pEditor;
}

void COcxGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* pCombo = qobject_cast<QComboBox*>(editor)) {
        pCombo->setCurrentIndex(index.data(kOcxListIndexRole).toInt());
        return;
    }
    if (auto* pEdit = qobject_cast<QLineEdit*>(editor)) {
        pEdit->setText(index.data(Qt::EditRole).toString());
    }
}

void COcxGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* pCombo = qobject_cast<QComboBox*>(editor)) {
        // An unchanged choice counts as a successful commit without a call to the grid: a list
        // opened at 2 and left at 2 raises no value change.
        if (pCombo->currentIndex() != index.data(kOcxListIndexRole).toInt())
            m_bLastCommit = model->setData(index, pCombo->currentIndex(), kOcxListIndexRole);
        else
            m_bLastCommit = true;
        return;
    }
    if (auto* pEdit = qobject_cast<QLineEdit*>(editor)) {
        if (pEdit->text() == index.data(Qt::EditRole).toString()) {
            m_bLastCommit = true;   // nothing typed: no edit
            return;
        }
        m_bLastCommit = model->setData(index, pEdit->text(), Qt::EditRole);
    }
}

void COcxGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // An editor destroyed after a newer one has opened must not wipe the newer one's record.
    if (editor == m_pEditor) {
        m_pEditor = nullptr;
        m_editIndex = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool COcxGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const OcxColumnSetup* c = m_pGrid->Sheet(m_pGrid->m_nCurrentSheet).Column(index.column());
    if (c && c->nCellType == kOcxCellCheckBox) {
        // A click anywhere in a check-box cell switches it; keys are the grid's.
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The switch happens on release of the left button inside the cell, so dragging out
            // before releasing leaves the box as it was.
            if (me->button() != Qt::LeftButton || !option.rect.contains(me->position().toPoint()))
                return false;
            const bool on = index.data(Qt::CheckStateRole).toInt() == int(Qt::Checked);
            model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        // Press and double-click are reported as handled, which keeps them from the default
        // handling; the release does the work.
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool COcxGridDelegate::CommitOpenEditor()
{
    // With no editor open there is nothing to refuse, so the caller may go on.
    if (!m_pEditor || !m_editIndex.isValid())
        return true;
    QWidget* pEditor = m_pEditor;
    // This is the same path as a commit by the view, and it leaves its result in m_bLastCommit. A
    // refusal returns before closeEditor, so the typed text stays on screen.
    setModelData(pEditor, const_cast<QAbstractItemModel*>(m_editIndex.model()), m_editIndex);
    if (!m_bLastCommit)
        return false;
    emit closeEditor(pEditor, QAbstractItemDelegate::NoHint);
    return true;
}
