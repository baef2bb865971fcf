#pragma once
// The toolbar's button images (our own drawings), by name.

#include <QIcon>
#include <QString>

// Null icon for an unknown name.
QIcon ToolbarIcon(const QString& name);
