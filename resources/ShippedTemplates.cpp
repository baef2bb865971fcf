#include "resources/ShippedTemplates.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

static void InitTemplates() {
    Q_INIT_RESOURCE(templates);
}

QStringList ShippedTemplateNames() {
    return {QStringLiteral("SampleReport.mrt"), QStringLiteral("SummaryReport.mrt")};
}

QByteArray ShippedTemplate(const QString& strName) {
    InitTemplates();
    QFile f(QStringLiteral(":/templates/") + strName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString WriteShippedTemplate(const QString& strName, const QString& strFolder) {
    const QByteArray text = ShippedTemplate(strName);
    if (text.isEmpty())
        return QString();
    const QString path = QDir(strFolder).filePath(strName);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        return QString();
    return path;
}
