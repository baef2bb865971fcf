#pragma once
// What the reports need of the application object: the printer settings shared by every
// print job of the run and the print set-up that changes them.
//
// The application object implements it and registers itself while it exists; the
// reports never include the application. Without a registered application (report
// tests, tools) a built-in stand-in answers: no settings (the default printer), and a
// print set-up that confirms without asking.

#include <QVariantMap>

class CReportServices {
public:
    virtual ~CReportServices() = default;

    // The shared printer settings (empty: none chosen yet). Safe from a worker thread.
    virtual QVariantMap GetPrinterSettings() const = 0;
    // The print set-up: true with the confirmed settings in printerSettings (they become
    // the shared ones), false when cancelled (printerSettings untouched). Safe from a
    // worker thread.
    virtual bool RunPageSetup(QVariantMap& printerSettings) = 0;
};

// The registered application, or the built-in stand-in.
CReportServices& ReportServices();
// Registers an application (null: none); answers the one registered before, so that a
// nested registration can put it back.
CReportServices* RegisterReportServices(CReportServices* pServices);
