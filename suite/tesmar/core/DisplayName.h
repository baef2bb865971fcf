#pragma once
// Names of files as the suite shows them in headings and titles: the file's base name,
// with as much of its folder as fits.

#include <QString>

namespace tesmar {

// The display name of a file: the folder (its first nFolderLength characters) followed
// by the base name. When that is longer than nLimit characters, the folder is shortened
// in its middle ("C:\Data\...\Batch\") and, when even the base name alone does not fit,
// only the base name is shown, cut to the limit with "..." at its end. nLimit < 4 shows
// the whole name.
QString GetDisplayName(const QString& strBaseName, int nLimit, const QString& strFolder, int nFolderLength);

} // namespace tesmar
