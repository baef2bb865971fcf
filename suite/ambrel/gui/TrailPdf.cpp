/*
 * Lays the audit trail out as a landscape A4 PDF in memory and then writes it to its path in one
 * go. The work runs in two passes: the first measures every row and divides the rows into pages,
 * the second draws them, because the footer names the total number of pages. Layout does the
 * measuring and the drawing on one shared painter, and the two must use the same fonts, padding
 * and wrapping, or rows would not fit the places reckoned for them.
 */
#include "suite/ambrel/gui/TrailPdf.h"

#include <QBuffer>
#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>

#include <algorithm>

#include "platform/FileReplace.h"

namespace {

constexpr int kDpi = 300;
constexpr double kPad = 8.0;   // device pixels around a cell's text

// Relative widths of the compact columns (AmbrelTrailCompactColumns).
const double kWeights[] = {13, 5, 11, 6, 12, 10, 10, 4, 13, 8, 14};

QTextOption Wrapping()
{
    // Breaks between words where it can and inside a word where it must, so that a long path
    // without spaces stays within its column.
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

// Measures and draws the parts of a page. The draw methods for heading and cells take the y to
// start at and return the y below what they drew, so calls can be chained down the page. Each
// method sets the font it needs, since the painter keeps whatever the last call left. The painter
// is only borrowed and must outlive the layout.
class Layout {
public:
    Layout(QPainter& painter, const QRectF& page, const QStringList& heading) : m_p(painter), m_page(page)
    {
        m_small = QFont(QStringLiteral("Liberation Sans"), 7);
        m_text = QFont(QStringLiteral("Liberation Sans"), 9);
        m_title = QFont(QStringLiteral("Liberation Sans"), 15, QFont::Bold);
        m_heading = heading;
        // The weights add up to 106, so the first column gets 13/106 of the page, about 12
        // percent. There must be one weight for each compact column: a cell beyond the last weight
        // would not be drawn, and a weight without a cell leaves an empty column.
        double total = 0;
        for (double w : kWeights)
            total += w;
        double x = page.left();
        for (double w : kWeights) {
            const double width = page.width() * w / total;
            m_columns.push_back({x, width});
            x += width;
        }
        m_p.setFont(m_small);
        // Two lines of the small font are kept free at the foot. The font has to be set first, as
        // fontMetrics() answers for the painter's current font.
        m_footer = m_p.fontMetrics().height() * 2.0;
    }

    double CellsHeight(const QStringList& cells, bool bold)
    {
        // Bold letters are wider and may wrap sooner, so the column heads are measured in bold, as
        // DrawCells draws them.
        QFont f = m_small;
        f.setBold(bold);
        m_p.setFont(f);
        double h = 0;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            // The height of 1e7 is in effect no limit, so the result is the full height of the
            // wrapped text. The width is the column's less the padding on both sides.
            const QRectF r = m_p.boundingRect(QRectF(0, 0, m_columns[i].second - 2 * kPad, 1e7),
                                              cells.value(qsizetype(i)), Wrapping());
            h = std::max(h, r.height());
        }
        return h + 2 * kPad;
    }
    double HeadingHeight()
    {
        // Has to add up the same steps as DrawHeading: title line times 1.6, the wrapped lines,
        // one blank line. If they differ, the first page is divided for a heading of another
        // height.
        m_p.setFont(m_title);
        double h = m_p.fontMetrics().height() * 1.6;
        m_p.setFont(m_text);
        for (const QString& line : m_heading)
            h += m_p.boundingRect(QRectF(0, 0, m_page.width(), 1e7), line, Wrapping()).height();
        return h + m_p.fontMetrics().height();
    }
    double DrawHeading(double y)
    {
        m_p.setFont(m_title);
        // drawText at a point takes the baseline, so the ascent is added to put the top of the
        // letters at y.
        m_p.drawText(QPointF(m_page.left(), y + m_p.fontMetrics().ascent()), QStringLiteral("Audit trail"));
        y += m_p.fontMetrics().height() * 1.6;
        m_p.setFont(m_text);
        for (const QString& line : m_heading) {
            const QRectF r = m_p.boundingRect(QRectF(m_page.left(), y, m_page.width(), 1e7), line, Wrapping());
            m_p.drawText(r, line, Wrapping());
            y += r.height();
        }
        return y + m_p.fontMetrics().height();
    }
    double DrawCells(double y, const QStringList& cells, bool bold, double height)
    {
        QFont f = m_small;
        f.setBold(bold);
        m_p.setFont(f);
        // Bold marks the row of column heads, which also gets a grey ground. It is filled before
        // the text, which it would otherwise cover.
        if (bold)
            m_p.fillRect(QRectF(m_page.left(), y, m_page.width(), height), QColor(230, 230, 230));
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const QRectF cell(m_columns[i].first, y, m_columns[i].second, height);
            m_p.drawText(cell.adjusted(kPad, kPad, -kPad, -kPad), cells.value(qsizetype(i)), Wrapping());
        }
        m_p.setPen(QPen(QColor(170, 170, 170), 1));
        m_p.drawLine(QPointF(m_page.left(), y + height), QPointF(m_page.right(), y + height));
        // The text of the next row is drawn with the current pen, so the grey of the rule must not
        // stay set.
        m_p.setPen(Qt::black);
        return y + height;
    }
    void DrawFooter(int page, int pages, const QString& left)
    {
        m_p.setFont(m_small);
        // The baseline is raised by the descent so that letters reaching below it stay on the
        // page.
        const double y = m_page.bottom() - m_p.fontMetrics().descent();
        m_p.drawText(QPointF(m_page.left(), y), left);
        const QString text = QStringLiteral("Page %1 of %2").arg(page).arg(pages);
        m_p.drawText(QPointF(m_page.right() - m_p.fontMetrics().horizontalAdvance(text), y), text);
    }
    double Bottom() const { return m_page.bottom() - m_footer; }
    double Top() const { return m_page.top(); }

private:
    QPainter& m_p;
    QRectF m_page;
    QFont m_small, m_text, m_title;
    QStringList m_heading;
    std::vector<std::pair<double, double>> m_columns;   // left, width
    double m_footer = 0;
};

} // namespace

bool AmbrelWriteTrailPdf(const QString& strPath, const AmbrelTrailPrint& print,
                         const std::vector<AmbrelTrailRecord>& records, QString* pError)
{
    QString dummy;
    // Lets the code below set *error without asking each time whether the caller wants it.
    QString* error = pError ? pError : &dummy;
    // The PDF writer reports no write errors: the file is made in memory, checked, and only
    // then written through the checked writer, so that a full disk or the file-size limit
    // fails with the system's text and keeps the old file.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    {
        // Writer and painter live in this inner block while the buffer stands outside it, so both
        // are gone before the bytes are looked at.
        QPdfWriter writer(&file);
        writer.setResolution(kDpi);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Audit trail"));
        writer.setCreator(QStringLiteral("Merovan"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            *error = QStringLiteral("%1 cannot be written: no PDF could be started.").arg(QDir::toNativeSeparators(strPath));
            return false;
        }
        const QString printedAt = AmbrelTimeText(QDateTime::currentDateTime());
        QStringList heading = {
            QStringLiteral("Database: %1").arg(QDir::toNativeSeparators(print.source.strDatabasePath)),
            QStringLiteral("Identity: %1").arg(print.source.strStoreId.isEmpty() ? QStringLiteral("(none)")
                                                                                  : print.source.strStoreId),
            QStringLiteral("Filter: %1").arg(print.filter.Describe()),
            QStringLiteral("Verification: %1").arg(print.source.VerifyText()),
        };
        for (const QString& line : print.source.ContinuesText())
            heading << QStringLiteral("Continues: %1").arg(line);
        heading << QStringLiteral("Records: %1").arg(records.size())
                << QStringLiteral("Printed %1 by %2").arg(printedAt, print.strPrintedBy);
        // The painter's origin is the corner inside the margins, so the page starts at 0,0. At 300
        // dots an inch the area is roughly 3220 by 2200 pixels.
        Layout layout(painter, QRectF(0, 0, writer.width(), writer.height()), heading);
        const QStringList allHeads = AmbrelTrailColumns();
        const std::vector<int> compact = AmbrelTrailCompactColumns();
        QStringList heads;
        // Every index in the compact list must exist both in the column names and in a record's
        // cells, as at() is used for both.
        for (int c : compact)
            heads << allHeads.at(c);
        std::vector<QStringList> rows;
        std::vector<double> heights;
        rows.reserve(records.size());
        for (const AmbrelTrailRecord& r : records) {
            const QStringList cells = AmbrelTrailCells(r);
            QStringList row;
            for (int c : compact)
                row << cells.at(c);
            heights.push_back(layout.CellsHeight(row, false));
            rows.push_back(row);
        }
        const double headHeight = layout.CellsHeight(heads, true);
        // Pages: the rows each holds (a row taller than a page is cut at its foot).
        std::vector<std::pair<size_t, size_t>> pages;
        double y = layout.Top() + layout.HeadingHeight() + headHeight;
        size_t first = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            // With room to 2000, a start at 300 on the first page, column heads of 50 and rows of
            // 900, 900 and 400, the first row ends at 1200. The second would reach 2100, so it
            // opens page two at 50. The test i > first keeps a row that fits nowhere from making
            // empty pages without end.
            if (y + heights[i] > layout.Bottom() && i > first) {
                pages.push_back({first, i});
                first = i;
                y = layout.Top() + headHeight;
            }
            heights[i] = std::min(heights[i], layout.Bottom() - layout.Top() - headHeight);
            y += heights[i];
        }
        // Closes the last page. Without records this is the pair 0, 0, which still prints one page
        // with the heading and the column heads.
        pages.push_back({first, rows.size()});
        const QString foot = QStringLiteral("Audit trail of %1, printed %2").arg(print.source.strStoreId, printedAt);
        for (size_t p = 0; p < pages.size(); ++p) {
            // The writer starts with its first page open, so a new one is asked for only from the
            // second on.
            if (p > 0)
                writer.newPage();
            double top = layout.Top();
            if (p == 0)
                top = layout.DrawHeading(top);
            top = layout.DrawCells(top, heads, true, headHeight);
            for (size_t i = pages[p].first; i < pages[p].second; ++i)
                top = layout.DrawCells(top, rows[i], false, heights[i]);
            layout.DrawFooter(int(p) + 1, int(pages.size()), foot);
        }
        // Ending the painter completes the document; before that the end marker tested below is
        // not in the buffer.
        painter.end();
    }
    const QByteArray bytes = file.data();
    // A whole PDF starts with its header and ends with its end marker; trimmed() takes off the
    // line break that may follow the marker.
    if (!bytes.startsWith("%PDF-") || !bytes.trimmed().endsWith("%%EOF")) {
        *error = QStringLiteral("%1 cannot be written: the PDF could not be drawn.").arg(QDir::toNativeSeparators(strPath));
        return false;
    }
    return platform::WriteFileReplacing(strPath, bytes, error);
}
