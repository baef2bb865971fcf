#pragma once
// Shortens a text to fit a width in a font: the text itself when it fits, else as much
// of its start as fits followed by "...". An empty text or a width too small even for
// "..." gives what fits of "..." (possibly nothing).

#include <QFont>
#include <QString>

QString FitStringToWidth(const QString& text, const QFont& font, int nWidth);
