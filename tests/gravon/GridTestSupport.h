#pragma once
// What the grid's widget tests share: a shown grid, clicks and keys on its cells.

#include "platform/PromptService.h"
#include "suite/gravon/OcxGrid.h"
#include "tests/support/QtEnvironment.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

namespace gridtest {

// Shows the grid and waits until it can take input.
inline void Show(COcxGrid& grid) {
    grid.resize(420, 260);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();
}

// The centre of a cell (rows and columns from 0), in the viewport's coordinates.
inline QPoint CellPoint(COcxGrid& grid, int row, int col) {
    return grid.visualRect(grid.model()->index(row, col)).center();
}

inline void ClickCell(COcxGrid& grid, int row, int col, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, mods, CellPoint(grid, row, col));
}

inline void DoubleClickCell(COcxGrid& grid, int row, int col) {
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(grid, row, col));
}

// The open cell editor, if any.
inline QWidget* Editor(COcxGrid& grid) {
    return grid.GetEditor();
}

// Types a text into a cell through the keyboard: select it, type, Enter.
inline void TypeIntoCell(COcxGrid& grid, int row, int col, const QString& text) {
    ClickCell(grid, row, col);
    QTest::keyClicks(&grid, text.left(1));
    QWidget* pEditor = Editor(grid);
    ASSERT_NE(pEditor, nullptr) << "typing opened no editor";
    QTest::keyClicks(pEditor, text.mid(1));
    QTest::keyClick(pEditor, Qt::Key_Return);
    QCoreApplication::processEvents();   // the delegate commits on a queued call
}

// The text a cell shows.
inline QString Shown(COcxGrid& grid, int row, int col) {
    return grid.model()->index(row, col).data(Qt::DisplayRole).toString();
}

// Selects whole rows through their row headers (ctrl-click for the further ones).
inline void SelectRows(COcxGrid& grid, std::initializer_list<int> rows) {
    bool first = true;
    for (int row : rows) {
        QHeaderView* h = grid.verticalHeader();
        const QPoint p(h->width() / 2, h->sectionViewportPosition(row) + h->sectionSize(row) / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier, p);
        first = false;
    }
}

} // namespace gridtest
