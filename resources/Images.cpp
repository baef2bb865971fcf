#include "resources/Images.h"

#include <mutex>

static void RegisterImages() {
    Q_INIT_RESOURCE(Images);
}

QString ImageResourcePath(const QString& strName) {
    static std::once_flag once;
    std::call_once(once, RegisterImages);
    return QStringLiteral(":/images/") + strName;
}
