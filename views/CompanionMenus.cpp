/*
 * Sets up the widgets of the companion plots and supplies their pop-up menus. A menu is first
 * built as a plain model, which the caller may adjust, and only then turned into a Qt menu and
 * shown. The chosen item comes back later as a command id and is passed to the command target
 * given with the view. Nothing is kept here between calls.
 */
#include "views/CompanionMenus.h"

#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include "platform/Commands.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"

using platform::CMenuItem;
using platform::CPopupMenuModel;

void SetUpPlotView(QWidget* pView, const QString& strName) {
    pView->setObjectName(strName);
    pView->setFocusPolicy(Qt::StrongFocus);
    pView->setMinimumSize(120, 80);
    pView->setMouseTracking(true);
    // A plain Qt widget does not paint its palette background by itself; without this the white
    // set below would not appear.
    pView->setAutoFillBackground(true);
    QPalette pal = pView->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pView->setPalette(pal);
}

// The model is built anew and returned by value, so items greyed or renamed for one showing do not
// carry over to the next. The reset command has the same id in all three menus; which plot it
// resets depends on the target given to ShowCompanionMenu.
CPopupMenuModel CompanionMenu(unsigned nMenuId) {
    switch (nMenuId) {
    case IDR_MENU_SPEC_VIEW:
        return CPopupMenuModel(IDR_MENU_SPEC_VIEW, {
            CMenuItem::Command(ID_SPECTRUM_AT_APEX, QStringLiteral("Spectrum at Peak &Apex")),
            CMenuItem::Command(ID_SPECTRUM_AT_LEFT_EDGE, QStringLiteral("Spectrum at Peak &Left Edge")),
            CMenuItem::Command(ID_SPECTRUM_AT_RIGHT_EDGE, QStringLiteral("Spectrum at Peak &Right Edge")),
            CMenuItem::Separator(),
            CMenuItem::Command(ID_SPEC_DISPLAY_OPTIONS, QStringLiteral("Display &Options...")),
            CMenuItem::Separator(),
            CMenuItem::Command(ID_SHOW_CALIBRATION_VIEW, QStringLiteral("Show &Calibration Curve")),
            CMenuItem::Command(ID_RESET_ZOOM, QStringLiteral("&Reset Scaling")),
        });
    case IDR_MENU_CALIBRATION_CURVE:
        return CPopupMenuModel(IDR_MENU_CALIBRATION_CURVE, {
            CMenuItem::Command(ID_CALIBRATION_SETTINGS, QStringLiteral("Calibration &Settings...")),
            CMenuItem::Command(ID_SAVE_CALIBRATION_FILE, QStringLiteral("Save Calibration File")),
            CMenuItem::Separator(),
            CMenuItem::Command(ID_CALIBRATION_EXCLUSION_LIST, QStringLiteral("E&xclusion List...")),
            CMenuItem::Separator(),
            CMenuItem::Command(ID_SHOW_SPECTRUM_PLOT, QStringLiteral("Show S&pectrum Plot")),
            CMenuItem::Command(ID_RESET_ZOOM, QStringLiteral("&Reset Scaling")),
            CMenuItem::Command(ID_COPY_GRAPH, QStringLiteral("&Copy Graph")),
        });
    case IDR_MENU_CALIBRATION_POINT:
        return CPopupMenuModel(IDR_MENU_CALIBRATION_POINT, {
            CMenuItem::Command(ID_TOGGLE_EXCLUSION, QStringLiteral("&Exclude")),
            CMenuItem::Separator(),
            CMenuItem::Command(ID_CALIBRATION_SETTINGS, QStringLiteral("Calibration &Settings...")),
            CMenuItem::Separator(),
            CMenuItem::Command(ID_CALIBRATION_EXCLUSION_LIST, QStringLiteral("E&xclusion List...")),
            CMenuItem::Separator(),
            CMenuItem::Command(ID_SHOW_SPECTRUM_PLOT, QStringLiteral("Show S&pectrum Plot")),
            CMenuItem::Command(ID_RESET_ZOOM, QStringLiteral("&Reset Scaling")),
            CMenuItem::Command(ID_COPY_GRAPH, QStringLiteral("&Copy Graph")),
        });
    default:
        return CPopupMenuModel(nMenuId, {});
    }
}

QMenu* ShowCompanionMenu(const CPopupMenuModel& menu, QWidget* pView, platform::CommandTarget* pCommands,
                         const QPoint& globalPos) {
    // The guard turns null when the widget is destroyed, but pCommands is a plain pointer that it
    // cannot watch. The target must therefore live at least as long as the view, which holds when
    // the view is its own target.
    QPointer<QWidget> guard(pView);
    QMenu* pMenu = menu.CreateMenu(pView, [guard, pCommands](unsigned id) {
        if (guard)
            pCommands->OnCommand(id);
    });
    // popup returns at once and the choice arrives later from the event loop. That is why the
    // handler captures its values by copy and checks the guard when it runs.
    pMenu->popup(globalPos);
    return pMenu;
}
