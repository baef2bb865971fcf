#pragma once
// The pop-up menus of the two companion plots as they are loaded: 10739 "Spec View",
// 10144 "Calibration Curve" (the view menu) and 10147 "Calibration Curve Point". The
// views prepare them (greyed items, another text) and show them at the cursor.

#include "platform/gui/PopupMenu.h"

class QMenu;
class QPoint;
class QWidget;

#include <QString>

// A companion plot's widget: its name, white background, the keyboard focus on a click
// and the pointer followed without a button.
void SetUpPlotView(QWidget* pView, const QString& strName);

// An unknown id gives an empty menu.
platform::CPopupMenuModel CompanionMenu(unsigned nMenuId);

namespace platform {
class CommandTarget;
}

// Shows a prepared menu at a screen position for a view; the chosen item runs as the
// view's command (nothing once the view is gone). Answers the menu, deleted when it
// closes.
QMenu* ShowCompanionMenu(const platform::CPopupMenuModel& menu, QWidget* pView, platform::CommandTarget* pCommands,
                         const QPoint& globalPos);
