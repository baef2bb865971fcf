/*
 * Turns the blocks of a report into pages by running one layout twice over the same painter: the
 * first pass only measures and counts the pages, the second draws them with that total in the foot
 * line. The layout keeps a vertical position on the page; a block asks for room, which may start a
 * new page, then moves the position down by its height. Both passes must move it alike, or the
 * total would be wrong. The public functions differ in the surface they supply: a paged device, a
 * PDF built in memory, a printer or a list of images.
 */
#include "suite/morlen/PageRenderer.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/FileReplace.h"
#include "suite/morlen/ReportDocument.h"

namespace morlen {

namespace {

// Lays the blocks out page by page; with bDraw false it only counts the pages.
class CLayout {
public:
    // newPage moves the painter to the next page (only called when drawing).
    CLayout(QPainter& painter, std::function<void()> newPage, const QRectF& page, const CReportDocument& doc,
            int nPages, bool bDraw)
        : m_p(painter), m_newPage(std::move(newPage)), m_page(page), m_doc(doc), m_nPages(nPages), m_bDraw(bDraw) {
        m_body = QFont(QStringLiteral("Liberation Sans"), 9);
        m_bold = m_body;
        m_bold.setBold(true);
        m_title = QFont(QStringLiteral("Liberation Sans"), 14, QFont::Bold);
        m_small = QFont(QStringLiteral("Liberation Sans"), 7);
    }

    // Page 1 is opened before the first block, so a document without blocks still gives one page
    // and the result is at least 1.
    int Run() {
        StartPage();
        for (const CReportBlock& b : m_doc.m_blocks) {
            switch (b.kind) {
            case CReportBlock::kTitle: Paragraph(b.strText, m_title, 0.6); break;
            case CReportBlock::kText: Paragraph(b.strText, m_body, 0.3); break;
            case CReportBlock::kTable:
            case CReportBlock::kSignatures: Table(b); break;
            case CReportBlock::kImage: Image(b); break;
            case CReportBlock::kPageBreak: NewPage(); break;
            }
        }
        EndPage();
        return m_nPage;
    }

private:
    // Measured for the painter's device: the fonts are set in points, so the same font is three
    // times as high in device units at 300 dpi as at 100.
    double LineHeight(const QFont& f) const { return QFontMetricsF(f, m_p.device()).height(); }
    // Content ends two small lines above the page's edge: EndPage sets the foot on the lower one,
    // the upper one stays as a gap.
    double Bottom() const { return m_page.bottom() - 2.0 * LineHeight(m_small); }

    // With a heading the content starts two small lines down, below the rule at 1.2 lines; without
    // one it starts at the very top. The position moves in the counting pass too.
    void StartPage() {
        ++m_nPage;
        m_y = m_page.top();
        if (!m_doc.m_strHeading.isEmpty()) {
            m_p.setFont(m_small);
            const double h = LineHeight(m_small);
            if (m_bDraw) {
                m_p.drawText(QRectF(m_page.left(), m_y, m_page.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                             m_doc.m_strHeading);
                m_p.drawLine(QPointF(m_page.left(), m_y + h * 1.2), QPointF(m_page.right(), m_y + h * 1.2));
            }
            m_y += h * 2.0;
        }
    }
    void EndPage() {
        // The foot lies in the room Bottom() keeps free and never moves m_y, so the counting pass
        // can leave it out.
        if (!m_bDraw)
            return;
        m_p.setFont(m_small);
        const double h = LineHeight(m_small);
        const QRectF foot(m_page.left(), m_page.bottom() - h, m_page.width(), h);
        m_p.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, m_doc.m_strFootLine);
        m_p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Page %1 of %2").arg(m_nPage).arg(std::max(m_nPages, m_nPage)));
    }
    // The order matters: the foot must go on the old page before the painter leaves it, and the
    // heading on the new one after.
    void NewPage() {
        EndPage();
        if (m_bDraw && m_newPage)
            m_newPage();
        StartPage();
    }
    // Starts a new page when h does not fit, but only if the position is more than three small
    // lines below the top. Nearer the top a break would gain almost no room and leave a nearly
    // empty page behind.
    void Need(double h) {
        if (m_y + h > Bottom() && m_y > m_page.top() + 3.0 * LineHeight(m_small))
            NewPage();
    }

    void Paragraph(const QString& text, const QFont& font, double spaceAfter) {
        // Set before measuring, because boundingRect uses the painter's current font.
        m_p.setFont(font);
        const QRectF box(m_page.left(), 0, m_page.width(), 1e6);
        // The box is practically endless in height, so only the page width limits the text. An
        // empty text is measured as a blank and so still takes up one line.
        const double h = m_p.boundingRect(box, Qt::TextWordWrap, text.isEmpty() ? QStringLiteral(" ") : text).height();
        Need(h);
        if (m_bDraw)
            m_p.drawText(QRectF(m_page.left(), m_y, m_page.width(), h), Qt::TextWordWrap, text);
        m_y += h + spaceAfter * LineHeight(font);
    }

    // Measures every column first, then picks one of three ways: draw as is, split into several
    // tables that each come back through this method, or narrow the columns. Only then are rows
    // wrapped and drawn, since their heights depend on the final widths.
    void Table(const CReportBlock& b) {
        if (!b.strText.isEmpty())
            Paragraph(b.strText, m_bold, 0.2);
        const int nCols = int(b.header.size());
        if (nCols == 0)
            return;
        // Column widths from the widest text, scaled into the page. A title wider than
        // its column's cells is set on more lines: its unit "(...)" on a line of its own,
        // then each line broken at the blank that makes it narrowest.
        QFontMetricsF fmBody(m_body, m_p.device()), fmBold(m_bold, m_p.device());
        QList<double> widths(nCols, 0.0);
        QList<QStringList> titles(nCols);
        int titleLines = 1;
        for (int c = 0; c < nCols; ++c) {
            double body = 0.0;
            for (const QStringList& row : b.rows)
                body = std::max(body, fmBody.horizontalAdvance(row.value(c)));
            titles[c] = TitleLines(b.header[c], fmBold, body);
            // The column takes the wider of its cells and its title lines, plus two average
            // characters; a short row counts as having empty cells.
            widths[c] = body;
            for (const QString& line : titles[c])
                widths[c] = std::max(widths[c], fmBold.horizontalAdvance(line));
            widths[c] += fmBody.averageCharWidth() * 2.0;
            titleLines = std::max(titleLines, int(titles[c].size()));
        }
        // A table wider than the page: the numbers keep their width and the texts share
        // what is left; only where that leaves the texts too little is every column
        // narrowed. A cell is never cut: a text wider than its column goes on more lines.
        double total = 0.0, numbers = 0.0;
        for (int c = 0; c < nCols; ++c) {
            total += widths[c];
            if (IsNumeric(b, c))
                numbers += widths[c];
        }
        // Too many numbers for the page (a column per component): the table is set as
        // several, each with the leading texts (the sample) and as many of the other
        // columns as fit, in their order.
        if (numbers > m_page.width() * 0.75) {
            // Only texts before the first number can be repeated columns, and together they stay
            // below half the page so that room is left for the others.
            int keys = 0;
            double keyWidth = 0.0;
            while (keys < nCols && !IsNumeric(b, keys) && keyWidth + widths[keys] < m_page.width() * 0.5)
                keyWidth += widths[keys++];
            // With a page 1000 wide, one leading text of 200 and twelve numbers of 100, the
            // numbers' 1200 exceed 750. The first group takes eight columns (200 + 800 = 1000
            // still fits), the second the other four.
            QList<QList<int>> groups{{}};
            double used = keyWidth;
            for (int c = keys; c < nCols; ++c) {
                // A group takes its first column whatever its width, so no group is empty and a
                // very wide column still gets a place.
                if (!groups.last().isEmpty() && used + widths[c] > m_page.width()) {
                    groups << QList<int>();
                    used = keyWidth;
                }
                groups.last() << c;
                used += widths[c];
            }
            if (groups.size() > 1) {
                for (int g = 0; g < groups.size(); ++g) {
                    QList<int> cols;
                    for (int c = 0; c < keys; ++c)
                        cols << c;
                    cols << groups[g];
                    CReportBlock part;
                    part.kind = b.kind;
                    // The first part has no caption because the table's own was set above, before
                    // the split.
                    part.strText = g == 0 ? QString() : QStringLiteral("(continued, %1 of %2)").arg(g + 1).arg(groups.size());
                    for (int c : cols) {
                        part.header << b.header.value(c);
                        part.numeric << IsNumeric(b, c);
                    }
                    for (const QStringList& row : b.rows) {
                        QStringList cells;
                        for (int c : cols)
                            cells << row.value(c);
                        part.rows << cells;
                    }
                    // The recursion ends: the columns of a part measure the same again and form a
                    // single group, so the part is drawn and not split further.
                    Table(part);
                }
                return;
            }
        }
        if (total > m_page.width()) {
            // Each text keeps its title and eight characters (or its whole text when
            // shorter); what is left goes to the texts by how much more they need.
            QList<double> least(nCols, 0.0);
            double leastSum = 0.0, more = 0.0;
            for (int c = 0; c < nCols; ++c) {
                if (IsNumeric(b, c))
                    continue;
                double title = 0.0;
                for (const QString& line : titles[c])
                    title = std::max(title, fmBold.horizontalAdvance(line));
                // The minimum never exceeds the measured width, so more cannot become negative.
                least[c] = std::min(widths[c], std::max(title, fmBody.averageCharWidth() * 8.0)
                                                   + fmBody.averageCharWidth() * 2.0);
                leastSum += least[c];
                more += widths[c] - least[c];
            }
            // Page 1000, numbers 400, two texts of 500 and 300 with a minimum of 100 each: left is
            // 400 and more is 400 + 200 = 600. The texts become 100 + 400 * 400 / 600 = 367 and
            // 100 + 200 * 400 / 600 = 233, which fills the page. The test on more also keeps the
            // division from meeting zero.
            const double left = m_page.width() - numbers - leastSum;
            for (int c = 0; c < nCols; ++c)
                if (left < 0.0 || more <= 0.0)
                    widths[c] *= m_page.width() / total;
                else if (!IsNumeric(b, c))
                    widths[c] = least[c] + (widths[c] - least[c]) * left / more;
        }
        const double pad = fmBody.averageCharWidth();
        const double lineH = LineHeight(m_body);
        const double rowPad = lineH * 0.35;
        // One height for all columns, taken from the title with the most lines; shorter titles are
        // aligned to the bottom of it.
        const double headerH = lineH * 1.35 + LineHeight(m_bold) * (titleLines - 1);
        // The lines of each cell of a row.
        const auto cellLines = [&](const QStringList& cells) {
            QList<QStringList> lines;
            for (int c = 0; c < nCols; ++c)
                lines << WrapText(cells.value(c), fmBody, widths[c] - pad);
            return lines;
        };
        const auto rowHeight = [&](const QList<QStringList>& lines) {
            // Starts at one line because WrapText can return no lines at all for a text made only
            // of blanks.
            qsizetype n = 1;
            for (const QStringList& l : lines)
                n = std::max(n, l.size());
            return lineH * double(n) + rowPad;
        };
        // The header (no lines) or a row of cells on their lines.
        const auto drawRow = [&](const QList<QStringList>* lines) {
            const bool bHeader = !lines;
            // Set for each row, because a page change in between leaves the painter with the small
            // font of heading and foot.
            m_p.setFont(bHeader ? m_bold : m_body);
            const double h = bHeader ? headerH : rowHeight(*lines);
            double x = m_page.left();
            for (int c = 0; c < nCols; ++c) {
                const QRectF cell(x + pad * 0.5, m_y, widths[c] - pad, h);
                const bool bRight = !bHeader && IsNumeric(b, c);
                QString text;
                // Title lines were chosen before any narrowing, so one may now be wider than its
                // column and is shortened with an ellipsis. The number of lines stays as headerH
                // expects.
                if (bHeader) {
                    QStringList title;
                    for (const QString& line : titles[c])
                        title << fmBold.elidedText(line, Qt::ElideRight, cell.width());
                    text = title.join(u'\n');
                } else {
                    text = (*lines)[c].join(u'\n');
                }
                if (m_bDraw)
                    m_p.drawText(cell, (bRight ? Qt::AlignRight : Qt::AlignLeft) | (bHeader ? Qt::AlignBottom : Qt::AlignVCenter),
                                 text);
                x += widths[c];
            }
            if (m_bDraw) {
                m_p.setPen(QPen(bHeader ? Qt::black : Qt::lightGray, 0));
                m_p.drawLine(QPointF(m_page.left(), m_y + h), QPointF(m_page.left() + std::min(total, m_page.width()), m_y + h));
                // Text is drawn with the pen too, so the grey of the row line must not stay set.
                m_p.setPen(Qt::black);
            }
            m_y += h;
        };
        // The header is kept together with the first row, so it does not stand alone at the foot
        // of a page; a table without rows reserves one blank row instead.
        const double firstH = b.rows.isEmpty() ? lineH + rowPad : rowHeight(cellLines(b.rows.first()));
        Need(headerH + firstH);
        drawRow(nullptr);
        for (const QStringList& row : b.rows) {
            const QList<QStringList> lines = cellLines(row);
            // A row is not divided between pages: if its tallest cell would pass the bottom, the
            // whole row moves below a repeated header.
            if (m_y + rowHeight(lines) > Bottom()) {
                NewPage();
                drawRow(nullptr);
            }
            drawRow(&lines);
        }
        m_y += (lineH + rowPad) * 0.6;
    }

    // The flags may be fewer than the columns; a column without one counts as text.
    static bool IsNumeric(const CReportBlock& b, int c) { return c < b.numeric.size() && b.numeric[c]; }

    // A cell's text on the lines it needs in `width`: broken at blanks where it can be,
    // else between characters.
    static QStringList WrapText(const QString& text, const QFontMetricsF& fm, double width) {
        if (text.isEmpty() || fm.horizontalAdvance(text) <= width)
            return {text};
        QStringList lines;
        QString line;
        const auto fits = [&](const QString& t) { return fm.horizontalAdvance(t) <= width; };
        for (const QString& word : text.split(u' ')) {
            // In a width of eight equal characters "Sample batch_0001" gives "Sample", "batch_00"
            // and "01": the second word does not fit beside the first, nor on a line of its own.
            // The rest "01" stays open, so a following word may join it.
            const QString joined = line.isEmpty() ? word : line + u' ' + word;
            if (fits(joined)) {
                line = joined;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line.clear();
            for (const QChar ch : word) {
                // A line takes at least one character even if that is wider than the column, so
                // the loop always moves on.
                if (!line.isEmpty() && !fits(line + ch)) {
                    lines << line;
                    line.clear();
                }
                line += ch;
            }
        }
        if (!line.isEmpty())
            lines << line;
        return lines;
    }

    // A table's title on the lines it needs beside cells `body` wide.
    static QStringList TitleLines(const QString& title, const QFontMetricsF& fm, double body) {
        if (fm.horizontalAdvance(title) <= body)
            return {title};
        QStringList lines;
        // The last " (" starts the unit. It must not be at the very start, or the first part would
        // be empty.
        const qsizetype unit = title.lastIndexOf(QStringLiteral(" ("));
        const QStringList parts = unit > 0 ? QStringList{title.left(unit), title.mid(unit + 1)} : QStringList{title};
        for (const QString& part : parts) {
            // A unit is kept whole even when it holds blanks; the caller widens the column to the
            // lines returned.
            if (fm.horizontalAdvance(part) <= body || !part.contains(u' ') || part.startsWith(u'(')) {
                lines << part;
                continue;
            }
            // The blank that makes the wider half narrowest.
            qsizetype best = -1;
            double bestWidth = fm.horizontalAdvance(part);
            // For "Mean Peak Area Ratio" in equal characters the wider halves measure 15, 10 and
            // 14, so it breaks into "Mean Peak" and "Area Ratio". A part is broken once at most.
            for (qsizetype i = part.indexOf(u' '); i > 0; i = part.indexOf(u' ', i + 1)) {
                const double w = std::max(fm.horizontalAdvance(part.left(i)), fm.horizontalAdvance(part.mid(i + 1)));
                if (w < bestWidth) {
                    bestWidth = w;
                    best = i;
                }
            }
            if (best > 0)
                lines << part.left(best) << part.mid(best + 1);
            else
                lines << part;
        }
        return lines;
    }

    void Image(const CReportBlock& b) {
        if (b.image.isNull())
            return;
        // A picture is scaled up or down, in proportion, to fill the page width or 60 percent of
        // the content height, whichever limits it first.
        const double maxH = (Bottom() - m_page.top()) * 0.6;
        QSizeF size = QSizeF(b.image.size()).scaled(QSizeF(m_page.width(), maxH), Qt::KeepAspectRatio);
        // Room for the caption is asked for together with the picture, so both move to a new page
        // at once.
        Need(size.height() + LineHeight(m_bold));
        if (!b.strText.isEmpty())
            Paragraph(b.strText, m_bold, 0.2);
        if (m_bDraw)
            m_p.drawImage(QRectF(QPointF(m_page.left(), m_y), size), b.image);
        m_y += size.height() + LineHeight(m_body);
    }

    QPainter& m_p;
    std::function<void()> m_newPage;
    QRectF m_page;
    const CReportDocument& m_doc;
    // The total from the counting pass; 0 during that pass itself.
    int m_nPages;
    bool m_bDraw;
    int m_nPage = 0;
    // Top of the free room on the current page, in device units.
    double m_y = 0.0;
    QFont m_body, m_bold, m_title, m_small;
};

// Both passes need the same painter and page rectangle, since text measures depend on the device.
int Render(const CReportDocument& doc, QPainter& painter, QPagedPaintDevice* pDevice, const QRectF& page) {
    const int nPages = CLayout(painter, nullptr, page, doc, 0, false).Run();
    return CLayout(painter, [pDevice] { pDevice->newPage(); }, page, doc, nPages, true).Run();
}

// Starts at 0,0 because Qt puts the painter's origin of a paged device at the corner of its
// printable area; the margins are already taken off.
QRectF PageRect(const QPaintDevice& device) {
    return QRectF(0, 0, device.width(), device.height());
}

} // namespace

int RenderReport(const CReportDocument& doc, QPagedPaintDevice& device) {
    QPainter painter;
    // 0 is returned only when painting cannot start, as a drawn report has at least one page; the
    // callers read it as failure.
    if (!painter.begin(&device))
        return 0;
    const int n = Render(doc, painter, &device, PageRect(device));
    painter.end();
    return n;
}

bool WriteReportPdf(const CReportDocument& doc, const QString& strPath, QString* error) {
    // The PDF writer reports no write errors: the file is made in memory, checked, and
    // only then written, through a file whose every write is checked.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int nPages = 0;
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        // Resolution and margins must be set before painting starts, as the layout measures the
        // device then.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        writer.setCreator(doc.m_strCreator);
        writer.setTitle(doc.m_strTitle);
        nPages = RenderReport(doc, writer);
    }
    const QByteArray bytes = buffer.data();
    // The end marker shows that the PDF was finished; trimming allows for a line break after it.
    // On failure nothing is written to the path.
    if (nPages == 0 || !bytes.startsWith("%PDF-") || !bytes.trimmed().endsWith("%%EOF")) {
        if (error)
            *error = QStringLiteral("Cannot write %1: the report could not be drawn").arg(QDir::toNativeSeparators(strPath));
        return false;
    }
    return platform::WriteFileReplacing(strPath, bytes, error);
}

bool PrintReport(const CReportDocument& doc, QPrinter& printer, QString* error) {
    if (!printer.isValid()) {
        if (error)
            *error = QStringLiteral("No printer is available.");
        return false;
    }
    // Set before RenderReport, because the print job starts when the painter opens the printer.
    printer.setCreator(doc.m_strCreator);
    printer.setDocName(doc.m_strTitle);
    if (RenderReport(doc, printer) == 0) {
        if (error)
            *error = QStringLiteral("The printer %1 cannot print.").arg(printer.printerName());
        return false;
    }
    return true;
}

QList<QImage> RenderReportPages(const CReportDocument& doc, int nDpi) {
    // A4 at the resolution, 15 mm margins.
    const QSize size(int(210.0 / 25.4 * nDpi), int(297.0 / 25.4 * nDpi));
    // At 100 dpi the image is 826 by 1169 pixels and the margin 59, which leaves 708 by 1051 for
    // the page. An image has no margins of its own, so the rectangle is moved in by them.
    const int margin = int(15.0 / 25.4 * nDpi);
    const QRectF page(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin);
    // The painter keeps a pointer to its image, so the images are held by pointer and stay in
    // place when the vector grows.
    std::vector<std::unique_ptr<QImage>> images;
    const auto addImage = [&] {
        auto img = std::make_unique<QImage>(size, QImage::Format_RGB32);
        // Gives the image its resolution (3937 dots per metre at 100 dpi), from which Qt turns
        // point sizes into pixels.
        img->setDotsPerMeterX(int(nDpi / 0.0254));
        img->setDotsPerMeterY(int(nDpi / 0.0254));
        img->fill(Qt::white);
        images.push_back(std::move(img));
        return images.back().get();
    };
    // The first image serves both passes: counting needs a device to measure on but draws nothing,
    // so the image is still white for page 1.
    QPainter painter(addImage());
    const int nPages = CLayout(painter, nullptr, page, doc, 0, false).Run();
    CLayout(painter,
            [&] {
                // A painter must be ended before it can begin on another image.
                painter.end();
                painter.begin(addImage());
            },
            page, doc, nPages, true)
        .Run();
    painter.end();
    QList<QImage> pages;
    for (auto& img : images)
        pages << *img;
    return pages;
}

} // namespace morlen
