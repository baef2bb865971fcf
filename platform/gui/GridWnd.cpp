#include "platform/gui/GridWnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>

#include "platform/PromptService.h"

namespace {

QColor ToColor(uint32_t rgb) {
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// The box of a check-box cell, centred in the cell.
QRect CheckBoxRect(const QRect& cell) {
    const int side = std::min(13, std::max(6, cell.height() - 4));
    return QRect(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
}

// The rectangle a cell's text is drawn in.
QRect TextRect(const QRect& cell) {
    return cell.adjusted(3, 0, -3, 0);
}

// The cell's text as it fits the width (cut where the column says).
QString FitText(const QString& s, const QFontMetrics& fm, int width, Qt::TextElideMode mode) {
    // Only a text too long for its cell is shortened (the common case draws as is).
    if (s.size() * fm.maxWidth() > width && fm.horizontalAdvance(s) > width)
        return fm.elidedText(s, mode, width);
    return s;
}

// Paints every cell; makes an editor only for the cell being edited.
class CGridDelegate : public QStyledItemDelegate {
public:
    explicit CGridDelegate(CGridWnd* pGrid) : QStyledItemDelegate(pGrid), m_pGrid(pGrid) {}

    Qt::TextElideMode ElideOf(const QModelIndex& index) const {
        return m_pGrid->ColumnElideMode(CGridModel::ColOf(index));
    }

    // A cut text shows whole as the tooltip, with the cell's own tooltip below it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event && event->type() == QEvent::ToolTip && index.isValid()
            && index.data(CGridModel::kRoleControl).toInt() != kGridCheckBox) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect r = TextRect(option.rect);
            if (!text.isEmpty() && FitText(text, option.fontMetrics, r.width(), ElideOf(index)) != text) {
                const QString own = index.data(Qt::ToolTipRole).toString();
                QToolTip::showText(event->globalPos(), own.isEmpty() ? text : text + u'\n' + own, view->viewport(),
                                   option.rect);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int control = index.data(CGridModel::kRoleControl).toInt();
        const uint32_t interior = index.data(CGridModel::kRoleInterior).toUInt();
        const uint32_t text = index.data(CGridModel::kRoleTextColor).toUInt();
        const QRect r = option.rect;
        p->save();
        QColor back = interior != kGridNoColor ? ToColor(interior) : option.palette.base().color();
        if (option.state & QStyle::State_Selected) {
            const QColor hl = option.palette.highlight().color();
            back = QColor((back.red() + hl.red()) / 2, (back.green() + hl.green()) / 2, (back.blue() + hl.blue()) / 2);
        }
        p->fillRect(r, back);
        p->setPen(QColor(200, 200, 200));
        p->drawLine(r.topRight(), r.bottomRight());
        p->drawLine(r.bottomLeft(), r.bottomRight());
        if (control == kGridCheckBox) {
            QStyleOptionButton box;
            box.rect = CheckBoxRect(r);
            box.state = QStyle::State_Enabled
                        | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
        } else {
            QRect textRect = TextRect(r);
            if (control == kGridComboIndex && (option.state & QStyle::State_HasFocus)) {
                // The drop-down mark of the current combo cell.
                const int w = std::min(12, r.height());
                QStyleOption arrow;
                arrow.rect = QRect(r.right() - w, r.top(), w, r.height());
                arrow.palette = option.palette;
                QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, p);
                textRect.setRight(r.right() - w - 2);
            }
            p->setPen(text != kGridNoColor ? ToColor(text) : option.palette.text().color());
            p->setFont(option.font);
            const QString s =
                FitText(index.data(Qt::DisplayRole).toString(), option.fontMetrics, textRect.width(), ElideOf(index));
            p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, s);
        }
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(option.palette.text().color(), 1, Qt::DotLine));
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

    QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int control = index.data(CGridModel::kRoleControl).toInt();
        if (control == kGridComboIndex) {
            auto* combo = new QComboBox(pParent);
            combo->setObjectName(QStringLiteral("gridCombo"));
            combo->addItems(index.data(CGridModel::kRoleChoices).toStringList());
            // A choice commits at once and closes the editor.
            connect(combo, &QComboBox::activated, this, [this, combo](int) {
                auto* self = const_cast<CGridDelegate*>(this);
                emit self->commitData(combo);
                emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
            });
            return combo;
        }
        if (control == kGridEdit) {
            auto* edit = new QLineEdit(pParent);
            edit->setObjectName(QStringLiteral("gridEdit"));
            return edit;
        }
        (void)option;
        return nullptr;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            QSignalBlocker block(combo);
            combo->setCurrentIndex(index.data(CGridModel::kRoleValue).toInt());
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(index.data(Qt::DisplayRole).toString());
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            if (combo->currentIndex() >= 0)
                model->setData(index, combo->currentIndex());
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            auto* grid = static_cast<CGridModel*>(model);
            QString msg;
            if (!grid->CheckValidRange(CGridModel::RowOf(index), CGridModel::ColOf(index), edit->text(), &msg)) {
                platform::MessageBox(msg);
                return;
            }
            model->setData(index, edit->text());
        }
    }

    // Check boxes are toggled by the grid itself (OnClickedButtonRowCol).
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
        return false;
    }

private:
    CGridWnd* m_pGrid;
};

// The widest line of a text.
int TextWidth(const QFontMetrics& fm, const QString& text) {
    int w = 0;
    for (const QString& line : text.split(u'\n'))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// A one-line title broken at the blank that makes its wider line narrowest (the title
// itself when it has no blank or lines already).
QString TwoLineTitle(const QFontMetrics& fm, const QString& title) {
    if (title.contains(u'\n'))
        return title;
    QString best = title;
    int bestWidth = fm.horizontalAdvance(title);
    for (qsizetype i = title.indexOf(u' '); i > 0; i = title.indexOf(u' ', i + 1)) {
        const QString two = title.left(i) + u'\n' + title.mid(i + 1);
        const int w = TextWidth(fm, two);
        if (w < bestWidth) {
            best = two;
            bestWidth = w;
        }
    }
    return best;
}

} // namespace

// ---------------------------------------------------------------------------------

CGridWnd::CGridWnd(QWidget* pParent) : QTableView(pParent) {
    setModel(&m_model);
    setItemDelegate(new CGridDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // A double click or F2 opens the current cell's editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setMouseTracking(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(17);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    horizontalHeader()->viewport()->installEventFilter(this);
    // A column the user sizes keeps that width through later fits.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int) {
        if (!m_bFitting)
            m_userSizedCols.insert(ROWCOL(logical + 1));
    });
    verticalHeader()->viewport()->installEventFilter(this);
    if (auto* corner = findChild<QAbstractButton*>())
        corner->installEventFilter(this);
    connect(&m_model, &CGridModel::CellEdited, this, &CGridWnd::OnCellEdited);
}

CGridWnd::~CGridWnd() {
    // The view lets go of the model before the model (a member) goes.
    setModel(nullptr);
}

void CGridWnd::SetColCount(ROWCOL n) {
    m_model.SetColCount(n);
}

void CGridWnd::SetStyleRange(const CGridRange& range, const CGridStyle& style) {
    m_model.SetStyleRange(range, style);
    if (style.rowHeight && !range.IsWholeColumns()) {
        const int h = *style.rowHeight;
        const ROWCOL last = std::min(range.bottom, GetRowCount());
        for (ROWCOL r = std::max<ROWCOL>(range.top, 1); r <= last; ++r)
            if (rowHeight(int(r) - 1) != h)
                setRowHeight(int(r) - 1, h);
    }
}

ROWCOL CGridWnd::GetTopRow() const {
    if (GetRowCount() == 0)
        return 0;
    const int row = rowAt(0);
    return row < 0 ? 1 : ROWCOL(row + 1);
}

void CGridWnd::HideCols(ROWCOL nFrom, ROWCOL nTo, bool bHide) {
    m_model.HideCols(nFrom, nTo, bHide);
    for (ROWCOL c = std::max<ROWCOL>(nFrom, 1); c <= std::min(nTo, GetColCount()); ++c)
        setColumnHidden(int(c) - 1, bHide);
}

void CGridWnd::SetColumnElideMode(ROWCOL c, Qt::TextElideMode mode) {
    m_elide.insert(c, mode);
    viewport()->update();
}

QString CGridWnd::ShownCellText(ROWCOL r, ROWCOL c) const {
    const QString text = m_model.GetText(r, c);
    return FitText(text, fontMetrics(), TextRect(CellRect(r, c)).width(), ColumnElideMode(c));
}

void CGridWnd::FitColumnsToContents(int nMaxWidth) {
    const QFontMetrics cell = fontMetrics();
    const QFontMetrics head = horizontalHeader()->fontMetrics();
    const int headPad = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) + 6;
    const ROWCOL rows = std::min<ROWCOL>(GetRowCount(), 5000);   // enough to know a column
    m_bFitting = true;
    for (ROWCOL c = 1; c <= GetColCount(); ++c) {
        const QString title = m_model.GetValue(0, c).toString();
        if (IsColHidden(c) || m_userSizedCols.contains(c)) {
            m_model.SetShownTitle(c, QString());
            continue;
        }
        int content = 0;
        for (ROWCOL r = 1; r <= rows; ++r) {
            const int control = m_model.GetControl(r, c);
            if (control == kGridCheckBox) {
                content = std::max(content, 22);
                continue;
            }
            // A combo cell leaves room for its drop-down mark.
            const int extra = control == kGridComboIndex ? 16 : 0;
            content = std::max(content, cell.horizontalAdvance(m_model.GetText(r, c)) + 8 + extra);
        }
        content = std::min(content, nMaxWidth);
        const int oneLine = TextWidth(head, title) + headPad;
        QString shown;
        int width = std::max(content, oneLine);
        if (oneLine > content) {
            const QString two = TwoLineTitle(head, title);
            const int twoWidth = TextWidth(head, two) + headPad;
            if (twoWidth < oneLine) {
                shown = two;
                width = std::max(content, twoWidth);
            }
        }
        m_model.SetShownTitle(c, shown == title ? QString() : shown);
        width = std::clamp(width, 24, std::max(nMaxWidth, 24));
        if (columnWidth(int(c) - 1) != width)
            setColumnWidth(int(c) - 1, width);
    }
    m_bFitting = false;
}

// ---------------------------------------------------------------------------------
// Current cell

bool CGridWnd::GetCurrentCell(ROWCOL& r, ROWCOL& c) const {
    const QModelIndex i = currentIndex();
    if (!i.isValid()) {
        r = c = 0;
        return false;
    }
    r = CGridModel::RowOf(i);
    c = CGridModel::ColOf(i);
    return true;
}

bool CGridWnd::SetCurrentCell(ROWCOL r, ROWCOL c, unsigned flags) {
    ROWCOL oldR = 0, oldC = 0;
    GetCurrentCell(oldR, oldC);
    if (r < 1 || c < 1 || r > GetRowCount() || c > GetColCount())
        return false;
    if (!CanSelectCurrentCell(true, r, c, oldR, oldC))
        return false;
    const QModelIndex i = m_model.ToIndex(r, c);
    ++m_nProgrammatic;
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    --m_nProgrammatic;
    if (flags & kScrollInView)
        scrollTo(i);
    if (flags & kUpdate)
        viewport()->update();
    return true;
}

bool CGridWnd::MoveCurrentCellTo(ROWCOL r, ROWCOL c) {
    ROWCOL oldR = 0, oldC = 0;
    const bool bHad = GetCurrentCell(oldR, oldC);
    if (bHad && oldR == r && oldC == c)
        return true;
    // The kit's own move, not a derived grid's programmatic one: the hook follows.
    if (!CGridWnd::SetCurrentCell(r, c))
        return false;
    selectionModel()->select(m_model.ToIndex(r, c), QItemSelectionModel::ClearAndSelect);
    OnMovedCurrentCell(r, c);
    return true;
}

bool CGridWnd::MoveCurrentCell(eDirection direction, unsigned nCells, bool) {
    ROWCOL r = 1, c = 1;
    if (!GetCurrentCell(r, c))
        r = c = 1;
    const ROWCOL rows = GetRowCount(), cols = GetColCount();
    if (rows == 0 || cols == 0)
        return false;
    auto visible = [this](ROWCOL col) { return !IsColHidden(col); };
    switch (direction) {
    case kUp:
        if (r <= nCells)
            return false;
        r -= nCells;
        break;
    case kDown:
        if (r + nCells > rows)
            return false;
        r += nCells;
        break;
    case kLeft: {
        ROWCOL n = c;
        for (unsigned k = 0; k < nCells; ++k) {
            do {
                --n;
            } while (n >= 1 && !visible(n));
            if (n < 1)
                return false;
        }
        c = n;
        break;
    }
    case kRight: {
        ROWCOL n = c;
        for (unsigned k = 0; k < nCells; ++k) {
            do {
                ++n;
            } while (n <= cols && !visible(n));
            if (n > cols)
                return false;
        }
        c = n;
        break;
    }
    case kTopLeft:
    case kBottomRight:
    case kMostLeft:
    case kMostRight: {
        ROWCOL first = 1, last = cols;
        while (first < cols && !visible(first))
            ++first;
        while (last > 1 && !visible(last))
            --last;
        if (direction == kTopLeft) {
            r = 1;
            c = first;
        } else if (direction == kBottomRight) {
            r = rows;
            c = last;
        } else {
            c = direction == kMostLeft ? first : last;
        }
        break;
    }
    }
    return MoveCurrentCellTo(r, c);
}

bool CGridWnd::CanSelectCurrentCell(bool, ROWCOL r, ROWCOL c, ROWCOL, ROWCOL) {
    return r >= 1 && c >= 1 && r <= GetRowCount() && c <= GetColCount();
}

void CGridWnd::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Moves by the view itself (arrow keys, clicks, header presses) are the user's.
    if (m_nProgrammatic == 0 && current.isValid() && current != previous)
        OnMovedCurrentCell(CGridModel::RowOf(current), CGridModel::ColOf(current));
}

// ---------------------------------------------------------------------------------
// Selection

bool CGridWnd::CopyRangeList(CGridRangeList& list, bool bCurrentCell) const {
    list.clear();
    const int rows = int(GetRowCount()), cols = int(GetColCount());
    for (const QItemSelectionRange& s : selectionModel()->selection()) {
        CGridRange g{ROWCOL(s.top() + 1), ROWCOL(s.left() + 1), ROWCOL(s.bottom() + 1), ROWCOL(s.right() + 1)};
        // One cell is a cell, also in a grid of one row or one column.
        if (s.top() == s.bottom() && s.left() == s.right())
            ;
        else if (s.left() == 0 && s.right() == cols - 1)
            g.left = g.right = 0;                       // whole rows
        else if (s.top() == 0 && s.bottom() == rows - 1)
            g.top = g.bottom = 0;                       // whole columns
        list.append(g);
    }
    if (list.isEmpty() && bCurrentCell) {
        ROWCOL r = 0, c = 0;
        if (!GetCurrentCell(r, c))
            return false;
        list.append(CGridRange::Cell(r, c));
    }
    return !list.isEmpty() || !bCurrentCell;
}

void CGridWnd::SetSelection(int, ROWCOL, ROWCOL, ROWCOL, ROWCOL) {
    selectionModel()->clearSelection();
}

void CGridWnd::SelectRange(const CGridRange& range, bool bSelect, bool bUpdate) {
    const ROWCOL rows = GetRowCount(), cols = GetColCount();
    if (rows == 0 || cols == 0)
        return;
    const ROWCOL top = range.top == 0 ? 1 : range.top, bottom = range.top == 0 ? rows : std::min(range.bottom, rows);
    const ROWCOL left = range.left == 0 ? 1 : range.left, right = range.left == 0 ? cols : std::min(range.right, cols);
    if (top > bottom || left > right)
        return;
    const QItemSelection sel(m_model.ToIndex(top, left), m_model.ToIndex(bottom, right));
    selectionModel()->select(sel, bSelect ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    if (bUpdate)
        viewport()->update();
}

// ---------------------------------------------------------------------------------
// Rows and updates

bool CGridWnd::RemoveRows(ROWCOL nFrom, ROWCOL nTo, unsigned) {
    return m_model.RemoveRows(nFrom, nTo);
}

void CGridWnd::UpdateRemoveRows(ROWCOL, ROWCOL, void*, unsigned flags, bool) {
    if (flags & kUpdate)
        viewport()->repaint();
    else
        viewport()->update();
}

bool CGridWnd::LockUpdate(bool bLock) {
    const bool bWas = m_model.LockUpdate(bLock);
    if (bWas && !bLock)
        viewport()->update();
    return bWas;
}

void CGridWnd::Redraw(unsigned, bool) {
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

// ---------------------------------------------------------------------------------
// Clipboard

bool CGridWnd::Copy() {
    CGridRangeList list;
    if (!CopyRangeList(list, true) || list.isEmpty())
        return false;
    const CGridRange& g = list.first();
    const ROWCOL top = g.top == 0 ? 1 : g.top, bottom = g.top == 0 ? GetRowCount() : g.bottom;
    const ROWCOL left = g.left == 0 ? 1 : g.left, right = g.left == 0 ? GetColCount() : g.right;
    QStringList lines;
    for (ROWCOL r = top; r <= bottom; ++r) {
        QStringList cells;
        for (ROWCOL c = left; c <= right; ++c)
            if (!IsColHidden(c))
                cells << m_model.GetText(r, c);
        lines << cells.join(u'\t');
    }
    QApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
    return true;
}

bool CGridWnd::Paste() {
    ROWCOL r0 = 0, c0 = 0;
    if (!GetCurrentCell(r0, c0))
        return false;
    QString text = QApplication::clipboard()->text();
    if (text.endsWith(u'\n'))
        text.chop(1);
    bool bAny = false;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u'\t');
        for (qsizetype j = 0; j < cells.size(); ++j) {
            const ROWCOL r = r0 + ROWCOL(i), c = c0 + ROWCOL(j);
            // Only plain editable cells take pasted text.
            if (r <= GetRowCount() && c <= GetColCount() && GetControl(r, c) == kGridEdit
                && m_model.CheckValidRange(r, c, cells[j], nullptr)) {
                m_model.SetValue(r, c, cells[j]);
                OnModifyCell(r, c);
                bAny = true;
            }
        }
    }
    return bAny;
}

// ---------------------------------------------------------------------------------
// Hooks

bool CGridWnd::ProcessKeys(QWidget*, unsigned nMessage, unsigned nChar, unsigned, unsigned) {
    if (nMessage != kMsgKeyDown || !m_pKeyEvent)
        return false;
    if (nChar == 0x2E) {
        // Delete clears a plain editable cell; other cells keep their value.
        ROWCOL r = 0, c = 0;
        if (GetCurrentCell(r, c) && GetControl(r, c) == kGridEdit) {
            m_model.SetValue(r, c, QString());
            OnModifyCell(r, c);
            return true;
        }
        return false;
    }
    m_pKeyEvent->setAccepted(false);
    QTableView::keyPressEvent(m_pKeyEvent);
    return m_pKeyEvent->isAccepted();
}

bool CGridWnd::OnStartSelection(ROWCOL, ROWCOL, unsigned, const QPoint&) {
    return true;
}

void CGridWnd::OnMovedCurrentCell(ROWCOL, ROWCOL) {}

bool CGridWnd::OnModifyCell(ROWCOL, ROWCOL) {
    return true;
}

bool CGridWnd::OnClickedButtonRowCol(ROWCOL r, ROWCOL c) {
    return OnModifyCell(r, c);
}

void CGridWnd::OnRButtonDown(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
}

void CGridWnd::OnShowWindow(bool) {}

void CGridWnd::OnCellEdited(ROWCOL r, ROWCOL c) {
    // Applied after the editor has closed, out of the editor's own call.
    m_pendingModified.append({r, c});
    if (!m_bEditing)
        closeEditor(nullptr, QAbstractItemDelegate::NoHint);
}

void CGridWnd::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor)
        QTableView::closeEditor(editor, hint);
    if (m_pendingModified.isEmpty())
        return;
    QTimer::singleShot(0, this, [this] {
        const QList<QPair<ROWCOL, ROWCOL>> cells = std::exchange(m_pendingModified, {});
        for (const auto& [r, c] : cells)
            if (r <= GetRowCount() && c <= GetColCount())
                OnModifyCell(r, c);
    });
}

// ---------------------------------------------------------------------------------
// Events

void CGridWnd::keyPressEvent(QKeyEvent* event) {
    m_modifiers = event->modifiers();
    unsigned nChar = unsigned(event->key());
    switch (event->key()) {
    case Qt::Key_Tab: nChar = 9; break;
    case Qt::Key_Backtab: nChar = 9; m_modifiers |= Qt::ShiftModifier; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: nChar = 13; break;
    case Qt::Key_Delete: nChar = 0x2E; break;
    case Qt::Key_Help: nChar = 0x2F; break;
    case Qt::Key_A: nChar = 0x41; break;
    default: break;
    }
    QKeyEvent* pPrevious = std::exchange(m_pKeyEvent, event);
    const bool bHandled = ProcessKeys(this, kMsgKeyDown, nChar, 1, 0);
    m_pKeyEvent = pPrevious;
    event->setAccepted(bHandled || event->isAccepted());
}

bool CGridWnd::HitCell(const QPoint& pt, ROWCOL& r, ROWCOL& c) const {
    const QModelIndex i = indexAt(pt);
    if (!i.isValid())
        return false;
    r = CGridModel::RowOf(i);
    c = CGridModel::ColOf(i);
    return true;
}

QRect CGridWnd::CellRect(ROWCOL r, ROWCOL c) const {
    if (r == 0 && c == 0)
        return QRect(0, 0, verticalHeader()->width(), horizontalHeader()->height());
    if (r == 0) {
        const int x = horizontalHeader()->sectionViewportPosition(int(c) - 1);
        return QRect(x, 0, columnWidth(int(c) - 1), horizontalHeader()->height());
    }
    if (c == 0) {
        const int y = verticalHeader()->sectionViewportPosition(int(r) - 1);
        return QRect(0, y, verticalHeader()->width(), rowHeight(int(r) - 1));
    }
    return visualRect(m_model.ToIndex(r, c));
}

QPoint CGridWnd::CellCentre(ROWCOL r, ROWCOL c) const {
    const QPoint centre = CellRect(r, c).center();
    if (r == 0 && c == 0)
        return centre;
    if (r == 0)
        return horizontalHeader()->viewport()->mapTo(this, centre);
    if (c == 0)
        return verticalHeader()->viewport()->mapTo(this, centre);
    return viewport()->mapTo(this, centre);
}

void CGridWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        OnRButtonDown(event);
        return;
    }
    ROWCOL r = 0, c = 0;
    if (event->button() != Qt::LeftButton || !HitCell(event->position().toPoint(), r, c)) {
        QTableView::mousePressEvent(event);
        return;
    }
    if (!OnStartSelection(r, c, 0, event->position().toPoint()))
        return;
    if (GetControl(r, c) == kGridCheckBox && CheckBoxRect(CellRect(r, c)).contains(event->position().toPoint())) {
        m_model.SetValue(r, c, m_model.GetValueInt(r, c) != 0 ? 0 : 1);
        OnClickedButtonRowCol(r, c);
        return;
    }
    QTableView::mousePressEvent(event);
}

bool CGridWnd::eventFilter(QObject* pWatched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return QTableView::eventFilter(pWatched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton)
        return true;   // a right press on a header moves nothing
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;
    ROWCOL r = 0, c = 0;
    const QPoint pt = mouse->position().toPoint();
    if (pWatched == horizontalHeader()->viewport()) {
        // A press on the edge between two titles resizes the column (the header's own).
        QHeaderView* h = horizontalHeader();
        const int grip = h->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, h);
        for (int x : {pt.x() - grip, pt.x() + grip}) {
            const int at = h->logicalIndexAt(x);
            if (at >= 0 && std::abs(h->sectionViewportPosition(at) + h->sectionSize(at) - pt.x()) <= grip)
                return false;
        }
        const int section = h->logicalIndexAt(pt);
        if (section < 0)
            return true;
        c = ROWCOL(section + 1);
    } else if (pWatched == verticalHeader()->viewport()) {
        const int section = verticalHeader()->logicalIndexAt(pt);
        if (section < 0)
            return true;
        r = ROWCOL(section + 1);
    }
    if (!OnStartSelection(r, c, 0, pt))
        return true;
    // The kit's own header press: the vertical header selects its row.
    return pWatched != verticalHeader()->viewport();
}

void CGridWnd::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
}

// ---------------------------------------------------------------------------------
// Tab window

CGridTabWnd::CGridTabWnd(QWidget* pParent) : QTabWidget(pParent) {
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, [this](int nTab) {
        if (CGridWnd* pGrid = GetGrid(nTab))
            pGrid->OnShowWindow(true);
    });
}

void CGridTabWnd::AttachWnd(CGridWnd* pGrid, const QString& strLabel) {
    QSignalBlocker block(this);
    addTab(pGrid, strLabel);
}

void CGridTabWnd::SwitchTab(int nTab) {
    if (nTab >= 0 && nTab < count())
        setCurrentIndex(nTab);
}

bool CGridTabWnd::RemoveTab(int nTab) {
    if (nTab < 0 || nTab >= count())
        return false;
    QSignalBlocker block(this);
    removeTab(nTab);
    return true;
}

CGridWnd* CGridTabWnd::GetActivePane() const {
    return qobject_cast<CGridWnd*>(currentWidget());
}

CGridWnd* CGridTabWnd::GetGrid(int nTab) const {
    return qobject_cast<CGridWnd*>(widget(nTab));
}

bool CGridTabWnd::LockWindowUpdate(bool bLock) {
    const bool bWas = m_bLocked;
    m_bLocked = bLock;
    setUpdatesEnabled(!bLock);
    return bWas;
}
