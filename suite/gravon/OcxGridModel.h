#pragma once
// The grid's item model and delegate: the model shows the current sheet's cells (filled
// from the hooks on first sight) and turns every edit into the grid's commit calls; the
// delegate makes the one editor of the cell being edited.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>

class COcxGrid;

// Role under which a list cell's editor hands back the chosen index.
inline constexpr int kOcxListIndexRole = Qt::UserRole + 1;

class COcxGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit COcxGridModel(COcxGrid* pGrid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Row-count changes of the shown sheet, told by the grid.
    void BeginInsert(int first, int last) { beginInsertRows(QModelIndex(), first, last); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int first, int last) { beginRemoveRows(QModelIndex(), first, last); }
    void EndRemove() { endRemoveRows(); }
    void Reset() { beginResetModel(); endResetModel(); }
    void Changed(int row0, int row1);
    void ColumnsChanged();

private:
    COcxGrid* m_pGrid;
};

class COcxGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit COcxGridDelegate(COcxGrid* pGrid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The open editor, if any, and its cell.
    QWidget* Editor() const { return m_pEditor; }
    QModelIndex EditorIndex() const { return m_editIndex; }
    // Commits the open editor; false when the cell refused its text (the editor stays).
    bool CommitOpenEditor();

private:
    COcxGrid* m_pGrid;
    mutable QPointer<QWidget> m_pEditor;
    mutable QPersistentModelIndex m_editIndex;
    mutable bool m_bLastCommit = true;
};
