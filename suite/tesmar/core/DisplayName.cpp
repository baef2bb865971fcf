/*
 * Joins folder and base name, and shortens the folder before it cuts the base name.
 */
#include "suite/tesmar/core/DisplayName.h"

namespace tesmar {

QString GetDisplayName(const QString& strBaseName, int nLimit, const QString& strFolder, int nFolderLength) {
    const QString folder = strFolder.left(qMax(0, nFolderLength));
    const QString whole = folder + strBaseName;
    if (nLimit < 4 || whole.size() <= nLimit)
        return whole;
    const QString ellipsis = QStringLiteral("...");
    // With a limit of 20, a base name of 17 characters leaves no room for the folder and stands
    // alone.
    if (strBaseName.size() + ellipsis.size() >= nLimit)
        return strBaseName.size() <= nLimit ? strBaseName : strBaseName.left(nLimit - ellipsis.size()) + ellipsis;
    // Keep the folder's head and tail around the ellipsis.
    const int room = nLimit - int(strBaseName.size()) - int(ellipsis.size());
    // Limit 21 and a base name of 7 leave room 11: head 5, tail 6.
    const int head = room / 2;
    const int tail = room - head;
    return folder.left(head) + ellipsis + folder.right(tail) + strBaseName;
}

} // namespace tesmar
