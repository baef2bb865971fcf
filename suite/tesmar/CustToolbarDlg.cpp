/*
 * Lets the user rearrange the toolbar while the program keeps running, with lists of categories,
 * commands still free and buttons in use. Each edit copies the toolbar's layout, changes the copy
 * and hands it to SetLayout; the layoutChanged signal then refills the lists, so the toolbar holds
 * the real state. Rows of the buttons list match layout positions one to one, while rows of the
 * commands list carry their master index as item data. Reset and closing are reported to the owner
 * as message numbers through onMessage. SetLargeButtons belongs before Create, which sizes the
 * lists by it.
 */
#include "suite/tesmar/CustToolbarDlg.h"

#include <QHideEvent>
#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "suite/tesmar/CustToolBar.h"

namespace {
const QString kAll = QStringLiteral("All commands");
}

// Builds no lists yet; Create does that. The toolbar is used without a null check and must stay
// alive as long as the dialog works on it.
CCustToolbarDlg::CCustToolbarDlg(CCustToolBar* pToolBar, QWidget* pParent, unsigned nClosedMessage,
                                 unsigned nResetMessage)
    : QDialog(pParent), m_pToolBar(pToolBar), m_nClosedMessage(nClosedMessage), m_nResetMessage(nResetMessage) {
    setObjectName(QStringLiteral("CustToolbarDlg"));
    setWindowTitle(QStringLiteral("Customize Toolbar"));
    setModal(false);
}

void CCustToolbarDlg::SetLargeButtons(bool bLarge) {
    m_bLarge = bLarge;
}

bool CCustToolbarDlg::Create() {
    // A second call must not add the widgets and connections again.
    if (m_bCreated)
        return true;
    m_bCreated = true;
    auto* grid = new QGridLayout(this);
    m_categories = new QListWidget(this);
    m_categories->setObjectName(QStringLiteral("categories"));
    m_commands = new QListWidget(this);
    m_commands->setObjectName(QStringLiteral("commands"));
    m_buttons = new QListWidget(this);
    m_buttons->setObjectName(QStringLiteral("buttons"));
    grid->addWidget(new QLabel(QStringLiteral("Categories:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Commands:"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Toolbar buttons:"), this), 0, 3);
    grid->addWidget(m_categories, 1, 0);
    grid->addWidget(m_commands, 1, 1);
    grid->addWidget(m_buttons, 1, 3);

    auto* middle = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    const auto button = [this](const QString& text, const QString& name, QVBoxLayout* into, auto fn) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // In a dialog, Enter would otherwise press one of these buttons while the user is working
        // in a list.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, fn);
        into->addWidget(b);
        return b;
    };
    button(QStringLiteral("&Add ->"), QStringLiteral("add"), middle, [this] { AddSelected(); });
    button(QStringLiteral("<- &Remove"), QStringLiteral("remove"), middle, [this] { RemoveSelected(); });
    button(QStringLiteral("&Separator"), QStringLiteral("separator"), middle, [this] { AddSeparator(); });
    middle->addStretch();
    button(QStringLiteral("Move &Up"), QStringLiteral("up"), right, [this] { Move(-1); });
    button(QStringLiteral("Move &Down"), QStringLiteral("down"), right, [this] { Move(+1); });
    // The dialog leaves the reset to its owner. If the owner then changes the layout through
    // SetLayout, the lists follow by the signal.
    button(QStringLiteral("R&eset"), QStringLiteral("reset"), right, [this] { Send(m_nResetMessage); });
    right->addStretch();
    button(QStringLiteral("&Close"), QStringLiteral("close"), right, [this] { close(); });
    grid->addLayout(middle, 1, 2);
    grid->addLayout(right, 1, 4);

    // The categories: every menu the masters belong to, in their order.
    m_categories->addItem(kAll);
    for (const CustToolButton& b : m_pToolBar->MasterButtons()) {
        // Each category is added once, at its first master. Masters without a category can be
        // found only under kAll.
        if (!b.strCategory.isEmpty() && m_categories->findItems(b.strCategory, Qt::MatchExactly).isEmpty())
            m_categories->addItem(b.strCategory);
    }
    // The row is chosen before the signal is connected, so the lists are filled just once, by the
    // call below.
    m_categories->setCurrentRow(0);
    connect(m_categories, &QListWidget::currentRowChanged, this, [this] { OnSelchangeCtbCategorLboxView(); });
    connect(m_pToolBar, &CCustToolBar::layoutChanged, this, [this] { DisplayCommandsInListCtrl(); });
    connect(m_commands, &QListWidget::itemDoubleClicked, this, [this] { AddSelected(); });
    connect(m_buttons, &QListWidget::itemDoubleClicked, this, [this] { RemoveSelected(); });
    DisplayCommandsInListCtrl();
    // The two lists of commands as wide as the longest command's text with its icon, so
    // that no name is cut ("Export Processing M", "Delete Manual No" at a fixed width);
    // the categories list keeps what is left.
    const int size = m_bLarge ? CCustToolBar::kLargeSize : CCustToolBar::kRegularSize;
    // The separator line sets the least width, for the case that all command names are shorter.
    int widest = m_buttons->fontMetrics().horizontalAdvance(QStringLiteral("---- separator ----"));
    for (const CustToolButton& b : m_pToolBar->MasterButtons())
        widest = std::max(widest, m_buttons->fontMetrics().horizontalAdvance(b.strText));
    for (QListWidget* list : {m_commands, m_buttons}) {
        const int scroll = list->verticalScrollBar()->sizeHint().width();
        // Text, icon, some spare room, the frame on both sides and a scroll bar. A widest text of
        // 150 with large icons, a frame of 1 and a scroll bar of 14 gives 150 + 28 + 16 + 2 + 14 =
        // 210.
        list->setMinimumWidth(widest + size + 16 + 2 * list->frameWidth() + scroll);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // Extra width is shared 1:2:2 by the three lists; the button columns have no stretch and keep
    // their natural width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 2);
    resize(std::max(640, sizeHint().width()), 380);
    return true;
}

void CCustToolbarDlg::OnSelchangeCtbCategorLboxView() {
    if (!m_commands)
        return;
    const QString category = m_categories->currentItem() ? m_categories->currentItem()->text() : kAll;
    // The row number is kept across the refill, so after an Add the selection falls on the command
    // that moved up into that place, and Add can be pressed again.
    const int nKeep = m_commands->currentRow();
    m_commands->clear();
    const QList<int> layout = m_pToolBar->Layout();
    const int size = m_bLarge ? CCustToolBar::kLargeSize : CCustToolBar::kRegularSize;
    m_commands->setIconSize(QSize(size, size));
    const QList<CustToolButton>& masters = m_pToolBar->MasterButtons();
    for (int i = 0; i < masters.size(); ++i) {
        const CustToolButton& b = masters.at(i);
        // Commands on the toolbar already are not offered again.
        if (layout.contains(i) || (category != kAll && b.strCategory != category))
            continue;
        auto* item = new QListWidgetItem(b.icon, b.strText, m_commands);
        // Skipped masters make the row differ from the master index, so AddSelected reads the
        // index from here.
        item->setData(Qt::UserRole, i);
    }
    // If the last of five rows was added, row 4 becomes row 3. An empty list gives -1, which means
    // no selection.
    m_commands->setCurrentRow(std::min(nKeep, m_commands->count() - 1));
}

void CCustToolbarDlg::DisplayCommandsInListCtrl() {
    if (!m_buttons)
        return;
    const int nKeep = m_buttons->currentRow();
    m_buttons->clear();
    const int size = m_bLarge ? CCustToolBar::kLargeSize : CCustToolBar::kRegularSize;
    m_buttons->setIconSize(QSize(size, size));
    for (int v : m_pToolBar->Layout()) {
        // A separator is -1 and no master index, so it must not reach at(), which needs a valid
        // one.
        auto* item = v == CCustToolBar::kSeparator
                         ? new QListWidgetItem(QStringLiteral("---- separator ----"), m_buttons)
                         : new QListWidgetItem(m_pToolBar->IconOf(v), m_pToolBar->MasterButtons().at(v).strText, m_buttons);
        item->setData(Qt::UserRole, v);
    }
    m_buttons->setCurrentRow(std::min(nKeep, m_buttons->count() - 1));
    // The free commands depend on the layout too, so they are refilled with every change of it.
    OnSelchangeCtbCategorLboxView();
}

void CCustToolbarDlg::AddSelected() {
    QListWidgetItem* item = m_commands->currentItem();
    if (!item)
        return;
    QList<int> layout = m_pToolBar->Layout();
    // The new button goes after the selected one, or to the end when none is selected: with row 1
    // selected it is inserted at 2.
    const int at = m_buttons->currentRow() < 0 ? int(layout.size()) : m_buttons->currentRow() + 1;
    layout.insert(at, item->data(Qt::UserRole).toInt());
    m_pToolBar->SetLayout(layout);
    // SetLayout has already refilled the list and restored the old row. Selecting the new button
    // makes the next one follow it, so several adds keep their order.
    m_buttons->setCurrentRow(std::min(at, m_buttons->count() - 1));
}

// SetLayout drops a separator that would end the layout or stand next to another, so with the last
// button selected, or none, the layout stays as it was.
void CCustToolbarDlg::AddSeparator() {
    QList<int> layout = m_pToolBar->Layout();
    const int at = m_buttons->currentRow() < 0 ? int(layout.size()) : m_buttons->currentRow() + 1;
    layout.insert(at, CCustToolBar::kSeparator);
    m_pToolBar->SetLayout(layout);
}

void CCustToolbarDlg::RemoveSelected() {
    const int row = m_buttons->currentRow();
    QList<int> layout = m_pToolBar->Layout();
    if (row < 0 || row >= layout.size())
        return;
    // Removing a button between two separators leaves only one of them: 1, -1, 2, -1, 3 without
    // the 2 becomes 1, -1, 3. The removed command is offered again in the commands list.
    layout.removeAt(row);
    m_pToolBar->SetLayout(layout);
}

void CCustToolbarDlg::Move(int nDelta) {
    const int row = m_buttons->currentRow();
    QList<int> layout = m_pToolBar->Layout();
    const int to = row + nDelta;
    // The row needs its own test: with nothing selected it is -1, and moving down would give 0, a
    // valid target.
    if (row < 0 || row >= layout.size() || to < 0 || to >= layout.size())
        return;
    layout.swapItemsAt(row, to);
    m_pToolBar->SetLayout(layout);
    // The refill keeps the old row number, which now belongs to the neighbour. Selecting the
    // target lets repeated clicks carry the same button on.
    m_buttons->setCurrentRow(to);
}

void CCustToolbarDlg::Send(unsigned nMessage) {
    if (onMessage)
        onMessage(nMessage);
}

// The closed message also goes out when the program itself hides the dialog, since that hide is
// not spontaneous either.
void CCustToolbarDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Close, Esc and the window's own close button all hide it; a hide by the window
    // system (the owner minimised) is no close.
    if (!event->spontaneous())
        Send(m_nClosedMessage);
}
