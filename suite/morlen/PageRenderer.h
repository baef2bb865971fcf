#pragma once
// The one page renderer of the reports: lays a report document out on pages of any
// paged paint device (QPdfWriter, QPrinter) or on page images, with the heading, the
// foot line and "Page n of m" on every page. Tables repeat their header on a new page.

#include <QImage>
#include <QList>
#include <QString>

class CReportDocument;
class QPagedPaintDevice;
class QPrinter;

namespace morlen {

// Draws the document on the device (which is already set up); the number of pages.
int RenderReport(const CReportDocument& doc, QPagedPaintDevice& device);
// Writes a PDF (A4, 300 dpi); false with *error when the file cannot be written.
bool WriteReportPdf(const CReportDocument& doc, const QString& strPath, QString* error = nullptr);
// Prints on the printer; false with *error when it cannot print.
bool PrintReport(const CReportDocument& doc, QPrinter& printer, QString* error = nullptr);
// The pages as images of the given resolution (A4).
QList<QImage> RenderReportPages(const CReportDocument& doc, int nDpi = 100);

// Plain writers.
QString ReportToText(const CReportDocument& doc);
QString ReportToHtml(const CReportDocument& doc);
QByteArray ReportToRtf(const CReportDocument& doc);
// By the extension of the path: .pdf, .txt, .htm/.html, .rtf/.doc; other: PDF.
bool WriteReportFile(const CReportDocument& doc, const QString& strPath, QString* error = nullptr);

} // namespace morlen
