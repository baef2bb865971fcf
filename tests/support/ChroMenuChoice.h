#pragma once
// A right-click on the chromatogram view at a point of the plot given in data
// coordinates, and a click on one item of the menu it shows.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTest>

#include "views/TalloChroSpecView.h"

namespace testsupport {

// The menu item with the command id (after a right-click at (time, intensity)), clicked
// when it is enabled; null, with the shown items in *pShown, when the menu lacks it.
inline QAction* ChooseChroMenuItem(CTalloChroSpecView& view, double dTime, double dIntensity, unsigned nId,
                                   QString* pShown = nullptr) {
    CrawDisplaySet* pSet = view.DisplaySet();
    if (!pSet)
        return nullptr;
    const QPoint at = QPointF(pSet->ValueToX(dTime), pSet->ValueToY(dIntensity)).toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
    QApplication::sendEvent(&view, &event);
    QMenu* pMenu = view.ContextMenu();
    if (!pMenu || !QTest::qWaitForWindowExposed(pMenu))
        return nullptr;
    QStringList shown;
    for (QAction* pAction : pMenu->actions()) {
        shown << pAction->text();
        if (pAction->data().toUInt() == nId) {
            if (pAction->isEnabled())
                QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pAction).center());
            return pAction;
        }
    }
    if (pShown)
        *pShown = shown.join(QStringLiteral(" | "));
    return nullptr;
}

} // namespace testsupport
