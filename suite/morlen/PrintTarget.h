#pragma once
// Where printed reports go: the printer named in the shared printer settings, else the
// system's default printer. Tests (and a site without printers) install a target of
// their own, e.g. one writing each printed copy as a PDF.

#include <QString>
#include <QVariantMap>

class CReportDocument;

namespace morlen {

class CPrintTarget {
public:
    virtual ~CPrintTarget() = default;
    // Prints the document; false with *error (e.g. "No printer is available.").
    virtual bool Print(const CReportDocument& doc, const QVariantMap& printerSettings, QString* error) = 0;
};

// The installed target (null: the system's printers); answers the previous one.
CPrintTarget* SetPrintTarget(CPrintTarget* pTarget);
// Prints through the installed target or on a printer.
bool PrintDocument(const CReportDocument& doc, const QVariantMap& printerSettings, QString* error = nullptr);

} // namespace morlen
