/*
 * Sends a report to an installed print target if there is one, and otherwise sets up a system
 * printer from the settings map and draws the report on it.
 */
#include "suite/morlen/PrintTarget.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <atomic>

#include "suite/morlen/PageRenderer.h"

namespace morlen {

namespace {
// Not owned: whoever installs a target must keep it alive until it is replaced.
std::atomic<CPrintTarget*> g_target{nullptr};
}

CPrintTarget* SetPrintTarget(CPrintTarget* pTarget) {
    // Swaps in one step, so the caller gets exactly the target it replaced and can put it back
    // later.
    return g_target.exchange(pTarget);
}

bool PrintDocument(const CReportDocument& doc, const QVariantMap& settings, QString* error) {
    if (CPrintTarget* pTarget = g_target.load())
        return pTarget->Print(doc, settings, error);
    const QString name = settings.value(QStringLiteral("printer")).toString();
    QPrinterInfo info = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    // A name that matches no printer falls back to the default one.
    if (info.isNull())
        info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("No printer is available.");
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    // Settings missing from the map leave the printer's own values.
    if (settings.contains(QStringLiteral("orientation")))
        printer.setPageOrientation(static_cast<QPageLayout::Orientation>(settings.value(QStringLiteral("orientation")).toInt()));
    if (settings.contains(QStringLiteral("paper")))
        printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(settings.value(QStringLiteral("paper")).toInt())));
    if (settings.contains(QStringLiteral("copies")))
        printer.setCopyCount(settings.value(QStringLiteral("copies")).toInt());
    return PrintReport(doc, printer, error);
}

} // namespace morlen
