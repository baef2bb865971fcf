#pragma once
// The program's small images by name: the indicators "SMALL_CHECK", "SMALL_NO_CHECK"
// and "SMALL_NA" (not applicable).

#include <QString>

// The resource path of an image (":/images/<name>"); the images are registered on the
// first call.
QString ImageResourcePath(const QString& strName);
