/*
 * Builds two dialogs and registers each under an id, so that callers reach them through a request
 * with an input and an output map. The column dialog edits a bit mask in which a set bit means
 * hidden, while its check boxes show the opposite. The level dialog lists levels and shows the
 * amounts stored under the selected one. Each handler creates its window on the stack, runs it
 * modally and reads the result from it before it is destroyed.
 */
#include "views/ResultsDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/gui/QtPrompts.h"
#include "resources/StringTable.h"
#include "views/core/ColumnHiding.h"
#include "views/core/SampleLevels.h"

// ---------------------------------------------------------------------------------
// Column hiding

CResultColumnHidingWindow::CResultColumnHidingWindow(uint32_t nHidden, QWidget* pParent)
    : CKW_Dialog(10158, pParent), m_nHidden(nHidden) {
    setWindowTitle(tr("Result List Column Hiding"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Selected Columns"), this);
    auto* grid = new QGridLayout(group);
    for (int k = 0; k < CResultColumns::kNumColumns; ++k) {
        const CResultColumnHiding::Box& box = CResultColumnHiding::kBoxes[k];
        auto* check = new QCheckBox(QString::fromLatin1(box.pszText), group);
        check->setObjectName(QStringLiteral("check%1").arg(box.nId));
        // The box's prompt, the string of its id.
        check->setToolTip(LoadStringRes(box.nId));
        // Box k stands for bit k, so the box at index 3 has the value 8.
        const uint32_t bit = 1u << k;
        // A checked box means the column is shown, the reverse of the mask.
        check->setChecked((m_nHidden & bit) == 0);
        // clicked comes only from user action and not from setChecked, so setting up the boxes
        // does not flip bits in the mask.
        connect(check, &QCheckBox::clicked, this, [this, bit] { OnToggleColumn(bit); });
        // The boxes fill downwards, nine to a column: index 8 is the last row of the first column,
        // and index 10 would be row 1 of column 1, counted from zero.
        grid->addWidget(check, k % 9, k / 9);
        m_boxes.append(check);
    }
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(this);
    m_pOk = buttons->addButton(QDialogButtonBox::Ok);
    m_pOk->setObjectName(QStringLiteral("button1"));
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("button2"));
    buttons->addButton(AddHelpButton(this), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Columns are numbered from 1 here, so column 1 is m_boxes[0]. Zero, negative numbers and numbers
// past the last box give null.
QCheckBox* CResultColumnHidingWindow::Box(int nColumn) const {
    return nColumn >= 1 && nColumn <= m_boxes.size() ? m_boxes[nColumn - 1] : nullptr;
}

void CResultColumnHidingWindow::OnToggleColumn(uint32_t nBit) {
    // Each click flips one bit, which stays in step with its box because both started from the
    // same mask. With 5 hidden, a click on the box of bit 4 leaves 1, and that column is shown
    // again.
    m_nHidden ^= nBit;
    // At least one column has to stay visible, so OK is disabled while all known bits are set.
    // Bits outside kAllBits do not count.
    m_pOk->setEnabled((m_nHidden & CResultColumns::kAllBits) != CResultColumns::kAllBits);
}

// ---------------------------------------------------------------------------------
// Sample level

CSampleLevelsWindow::CSampleLevelsWindow(const QVariantMap& in, const QString& strCaption, QWidget* pParent)
    : CKW_Dialog(10631, pParent), m_amounts(in.value(QStringLiteral("amounts")).toMap()) {
    setWindowTitle(strCaption);
    auto* layout = new QVBoxLayout(this);
    auto* levelsLabel = new QLabel(tr("&Levels"), this);
    m_pLevels = new QListWidget(this);
    m_pLevels->setObjectName(QStringLiteral("ctl10633"));
    m_pLevels->setToolTip(tr("Levels for selected sample type"));
    levelsLabel->setBuddy(m_pLevels);
    m_pLevels->addItems(in.value(QStringLiteral("levels")).toStringList());
    auto* amountsLabel = new QLabel(tr("&Component amounts for selected level"), this);
    m_pAmounts = new QTreeWidget(this);
    m_pAmounts->setObjectName(QStringLiteral("ctl10634"));
    m_pAmounts->setToolTip(tr("Component amounts for selected level"));
    m_pAmounts->setRootIsDecorated(false);
    m_pAmounts->setHeaderLabels({tr("Name"), tr("Amount")});
    m_pAmounts->setColumnWidth(0, 150);
    amountsLabel->setBuddy(m_pAmounts);
    layout->addWidget(levelsLabel);
    layout->addWidget(m_pLevels);
    layout->addWidget(amountsLabel);
    layout->addWidget(m_pAmounts);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setDefault(true);
    buttons->addButton(AddHelpButton(this), QDialogButtonBox::HelpRole);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Connected before the first row is selected, so that selection already goes through the same
    // path as a user's.
    connect(m_pLevels, &QListWidget::currentRowChanged, this, [this](int) { FillAmounts(); });
    // A missing entry converts to 0 and selects the first level.
    m_pLevels->setCurrentRow(in.value(QStringLiteral("selected")).toInt());
    // Covers the case where the call above changed no row, such as an empty list. Running twice is
    // harmless because FillAmounts clears the tree first.
    FillAmounts();
    resize(360, 420);
}

// Without a current item the answer is an empty string.
QString CSampleLevelsWindow::SelectedLevel() const {
    const QListWidgetItem* item = m_pLevels->currentItem();
    return item ? item->text() : QString();
}

void CSampleLevelsWindow::FillAmounts() {
    m_pAmounts->clear();
    // The amounts are keyed by the level's text; a level without an entry gives an empty list and
    // so an empty tree.
    for (const QVariant& v : m_amounts.value(SelectedLevel()).toList()) {
        const QStringList pair = v.toStringList();
        // Only entries of exactly two strings, name and amount, become rows. The tree passed as
        // parent owns the new item.
        if (pair.size() == 2)
            new QTreeWidgetItem(m_pAmounts, pair);
    }
}

// Does nothing, so Escape and the window's close button, which QDialog routes through reject,
// leave the dialog open. OK is connected to accept and ends it.
void CSampleLevelsWindow::reject() {}

// ---------------------------------------------------------------------------------

void RegisterResultsDialogs() {
    platform::RegisterDialog(QString::fromLatin1(CResultColumnHiding::kDialogId),
                             [](platform::DialogRequest& r, QWidget* parent) {
                                 CResultColumnHidingWindow dlg(r.in.value(QStringLiteral("hidden")).toUInt(), parent);
                                 // On cancel nothing is written to the output map, so the caller
                                 // gets no new mask.
                                 if (dlg.exec() != QDialog::Accepted)
                                     return int(platform::IDCANCEL);
                                 r.out.insert(QStringLiteral("hidden"), dlg.Hidden());
                                 return int(platform::IDOK);
                             });
    platform::RegisterDialog(QString::fromLatin1(CSampleLevelsDlg::kDialogId),
                             [](platform::DialogRequest& r, QWidget* parent) {
                                 CSampleLevelsWindow dlg(r.in, r.caption, parent);
                                 // The result of exec is not needed, since this dialog has no
                                 // cancel path. The level is reported in each case and is empty
                                 // when none is selected.
                                 dlg.exec();
                                 r.out.insert(QStringLiteral("level"), dlg.SelectedLevel());
                                 return int(platform::IDOK);
                             });
}
