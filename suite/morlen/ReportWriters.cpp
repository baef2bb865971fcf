// Text, HTML and RTF forms of a report document, and the writer that picks the form
// by the file's extension.
#include <QFileInfo>
#include <algorithm>

#include "platform/FileReplace.h"
#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/ReportDocument.h"

namespace morlen {

namespace {

// Lays a table out as fixed-width text. The header decides how many columns there are:
// row.value(c) reads a short row's missing cells as empty, and cells past the header are dropped.
// Each column is as wide as its longest text, header included, so both passes over the rows are
// needed: one to measure, one to write.
QStringList TableRows(const CReportBlock& b) {
    const int nCols = int(b.header.size());
    QList<int> widths(nCols, 0);
    for (int c = 0; c < nCols; ++c) {
        widths[c] = int(b.header[c].size());
        for (const QStringList& row : b.rows)
            widths[c] = std::max(widths[c], int(row.value(c).size()));
    }
    const auto line = [&](const QStringList& cells, bool bHeader) {
        QStringList out;
        for (int c = 0; c < nCols; ++c) {
            // The numeric flags may be fewer than the columns; a column without a flag is aligned
            // left. Titles stay left even above numbers. With a width of 6, the number "12.5"
            // becomes "  12.5" under the title "Amount".
            const bool bRight = !bHeader && c < b.numeric.size() && b.numeric[c];
            out << (bRight ? cells.value(c).rightJustified(widths[c]) : cells.value(c).leftJustified(widths[c]));
        }
        QString text = out.join(QStringLiteral("  "));
        // Padding of the last column and of empty trailing cells is cut, so a row with no text at
        // all ends as an empty line.
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    QStringList lines;
    lines << line(b.header, true);
    // A run of dashes under each column at its full width: widths 6 and 4 give "------  ----".
    QStringList rule;
    for (int w : widths)
        rule << QString(w, u'-');
    lines << rule.join(QStringLiteral("  "));
    for (const QStringList& row : b.rows)
        lines << line(row, false);
    return lines;
}

QString RtfEscape(const QString& text) {
    QString out;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (ch == u'\\' || ch == u'{' || ch == u'}')
            out += u'\\' + QString(ch);
        else if (ch == u'\n')
            out += QStringLiteral("\\line ");
        else if (u < 0x80)
            out += ch;
        else
            out += QStringLiteral("\\u%1?").arg(short(u));
    }
    return out;
}

} // namespace

// Collects lines and joins them at the end. The empty string added after a block turns into the
// blank line that separates it from the next.
QString ReportToText(const CReportDocument& doc) {
    QStringList lines;
    if (!doc.m_strHeading.isEmpty())
        lines << doc.m_strHeading << QString();
    for (const CReportBlock& b : doc.m_blocks) {
        switch (b.kind) {
        case CReportBlock::kTitle:
            // The underline has the title's length: 13 equals signs under "Short Summary".
            lines << b.strText << QString(b.strText.size(), u'=') << QString();
            break;
        case CReportBlock::kText:
            lines << b.strText << QString();
            break;
        case CReportBlock::kTable:
        case CReportBlock::kSignatures:
            if (!b.strText.isEmpty())
                lines << b.strText;
            lines += TableRows(b);
            lines << QString();
            break;
        // Plain text can't carry the picture, so only its caption is written, in brackets.
        case CReportBlock::kImage:
            lines << QStringLiteral("[%1]").arg(b.strText) << QString();
            break;
        case CReportBlock::kPageBreak:
            lines << QStringLiteral("\f");
            break;
        }
    }
    if (!doc.m_strFootLine.isEmpty())
        lines << doc.m_strFootLine;
    return lines.join(u'\n') + u'\n';
}

// Each document text passes through toHtmlEscaped before it is put into the markup, so "<" or "&"
// in a sample name shows as typed. A new block kind has to do the same.
QString ReportToHtml(const CReportDocument& doc) {
    QString h = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n")
                    .arg(doc.m_strTitle.toHtmlEscaped());
    if (!doc.m_strHeading.isEmpty())
        h += QStringLiteral("<p><small>%1</small></p>\n").arg(doc.m_strHeading.toHtmlEscaped());
    for (const CReportBlock& b : doc.m_blocks) {
        switch (b.kind) {
        case CReportBlock::kTitle:
            h += QStringLiteral("<h1>%1</h1>\n").arg(b.strText.toHtmlEscaped());
            break;
        case CReportBlock::kText:
            // Escaping comes first and the line breaks second; the other way round the <br> tags
            // would be escaped too and show as text.
            h += QStringLiteral("<p>%1</p>\n").arg(b.strText.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
            break;
        case CReportBlock::kTable:
        case CReportBlock::kSignatures: {
            h += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n");
            if (!b.strText.isEmpty())
                h += QStringLiteral("<caption>%1</caption>\n").arg(b.strText.toHtmlEscaped());
            h += QStringLiteral("<tr>");
            for (const QString& c : b.header)
                h += QStringLiteral("<th>%1</th>").arg(c.toHtmlEscaped());
            h += QStringLiteral("</tr>\n");
            for (const QStringList& row : b.rows) {
                h += QStringLiteral("<tr>");
                // The loop runs over the header, not the row, so a short row still gets all its
                // cells and the table stays rectangular.
                for (int c = 0; c < b.header.size(); ++c) {
                    const bool bRight = c < b.numeric.size() && b.numeric[c];
                    h += (bRight ? QStringLiteral("<td align=\"right\">%1</td>") : QStringLiteral("<td>%1</td>"))
                             .arg(row.value(c).toHtmlEscaped());
                }
                h += QStringLiteral("</tr>\n");
            }
            h += QStringLiteral("</table>\n");
            break;
        }
        case CReportBlock::kImage:
            h += QStringLiteral("<p><i>%1</i></p>\n").arg(b.strText.toHtmlEscaped());
            break;
        case CReportBlock::kPageBreak:
            h += QStringLiteral("<hr style=\"page-break-after: always\">\n");
            break;
        }
    }
    if (!doc.m_strFootLine.isEmpty())
        h += QStringLiteral("<p><small>%1</small></p>\n").arg(doc.m_strFootLine.toHtmlEscaped());
    return h + QStringLiteral("</body></html>\n");
}

// The document is one RTF group, opened here and closed by the last brace. Font sizes are in half
// points: \fs18 is 9 point body text, \fs28 the 14 point title. A title switches bold and size
// back itself, because \pard resets paragraph formatting but not character formatting.
QByteArray ReportToRtf(const CReportDocument& doc) {
    QString r = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Sans;}}\\fs18\n");
    if (!doc.m_strHeading.isEmpty())
        r += QStringLiteral("{\\header \\pard\\fs14 %1\\par}\n").arg(RtfEscape(doc.m_strHeading));
    for (const CReportBlock& b : doc.m_blocks) {
        switch (b.kind) {
        case CReportBlock::kTitle:
            r += QStringLiteral("\\pard\\b\\fs28 %1\\b0\\fs18\\par\n").arg(RtfEscape(b.strText));
            break;
        case CReportBlock::kText:
            r += QStringLiteral("\\pard %1\\par\n").arg(RtfEscape(b.strText));
            break;
        case CReportBlock::kTable:
        case CReportBlock::kSignatures: {
            if (!b.strText.isEmpty())
                r += QStringLiteral("\\pard\\b %1\\b0\\par\n").arg(RtfEscape(b.strText));
            const int nCols = int(b.header.size());
            const auto row = [&](const QStringList& cells, bool bHeader) {
                // RTF has no table object: each row repeats its own definition before its cells.
                // \cellx gives the right edge of a cell in twips, measured from the left, and the
                // columns share 9000 twips evenly. Four columns end at 2250, 4500, 6750 and 9000;
                // with seven, the integer division gives 1285 each and the last ends at 8995.
                QString t = QStringLiteral("\\trowd\\trgaph60");
                for (int c = 1; c <= nCols; ++c)
                    t += QStringLiteral("\\cellx%1").arg(c * (9000 / std::max(1, nCols)));
                t += u' ';
                for (int c = 0; c < nCols; ++c) {
                    const bool bRight = !bHeader && c < b.numeric.size() && b.numeric[c];
                    // The four texts go into one arg call, which replaces the markers in a single
                    // pass. With chained calls, a "%2" inside a cell's text would be taken for a
                    // marker.
                    t += QStringLiteral("\\pard\\intbl%1%2 %3%4\\cell ")
                             .arg(bRight ? QStringLiteral("\\qr") : QString(), bHeader ? QStringLiteral("\\b") : QString(),
                                  RtfEscape(cells.value(c)), bHeader ? QStringLiteral("\\b0") : QString());
                }
                return t + QStringLiteral("\\row\n");
            };
            r += row(b.header, true);
            for (const QStringList& cells : b.rows)
                r += row(cells, false);
            // \pard drops the \intbl setting, so what follows is no longer part of the table.
            r += QStringLiteral("\\pard\\par\n");
            break;
        }
        case CReportBlock::kImage:
            r += QStringLiteral("\\pard\\i %1\\i0\\par\n").arg(RtfEscape(b.strText));
            break;
        case CReportBlock::kPageBreak:
            r += QStringLiteral("\\page\n");
            break;
        }
    }
    // Written as the last paragraph of the body, unlike the heading, which sits in a \header group
    // and repeats on the pages.
    if (!doc.m_strFootLine.isEmpty())
        r += QStringLiteral("\\pard\\fs14 %1\\par\n").arg(RtfEscape(doc.m_strFootLine));
    r += QStringLiteral("}\n");
    // Nothing is lost here: the fixed parts are ASCII, and the document's texts have been through
    // RtfEscape.
    return r.toLatin1();
}

// The extension is compared in lower case and is what follows the last dot, so "Run.1.DOC" is
// written as RTF. Any other extension, or none, gives a PDF. Text and HTML are stored as UTF-8,
// matching the charset the HTML declares.
bool WriteReportFile(const CReportDocument& doc, const QString& strPath, QString* error) {
    const QString ext = QFileInfo(strPath).suffix().toLower();
    if (ext == u"txt")
        return platform::WriteFileReplacing(strPath, ReportToText(doc).toUtf8(), error);
    if (ext == u"htm" || ext == u"html")
        return platform::WriteFileReplacing(strPath, ReportToHtml(doc).toUtf8(), error);
    if (ext == u"rtf" || ext == u"doc")
        return platform::WriteFileReplacing(strPath, ReportToRtf(doc), error);
    return WriteReportPdf(doc, strPath, error);
}

} // namespace morlen
