#pragma once
// The report templates shipped with the program (".mrt"), by file name.

#include <QByteArray>
#include <QString>
#include <QStringList>

QStringList ShippedTemplateNames();
// The template's text; empty for an unknown name.
QByteArray ShippedTemplate(const QString& strName);
// Writes the template into the folder; its path, or empty when it cannot be written.
QString WriteShippedTemplate(const QString& strName, const QString& strFolder);
