/*
 * Rebuilds a heading block from a raw file as two rows of text pieces, whose columns are only
 * starting places that the block's layout may shift.
 */
#include "suite/grolix/Tile.h"

#include "suite/dorvex/raw/Rawfile.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

void RawFillHeading(CtextBlock& heading, const CRawfile& raw, int detector, int scan)
{
    heading.ClearMessages();
    heading.Add(QFileInfo(raw.FileName()).completeBaseName(), 0.2, 0.1, 1, false);
    const QDateTime when = raw.AcquisitionDate();
    if (when.isValid())
        heading.Add(QLocale().toString(when.toLocalTime(), QLocale::ShortFormat), 40.1, 0.1, 0, false);
    const CRawRunHeader header = raw.GetRunHeader(detector);
    heading.Add(raw.HasSampleInfo() ? raw.SampleText1() : header.text1, 60.1, 0.1, 0, false);

    QString second;
    CRawScanInfo info;
    // Without a scan, or when its lookup fails, the text stays empty, yet it is still added below
    // and so holds the second row's height.
    if (scan > 0 && raw.GetScanInfo(scan, info, detector)) {
        second = QStringLiteral("Scan #%1  RT: %2 min").arg(scan).arg(info.time, 0, 'f', 2);
        if (!info.filter.IsEmpty())
            second += QStringLiteral("  ") + info.filter.Text();
    }
    QString comment = raw.HasSampleInfo() ? raw.SampleText2() : header.text2;
    // Only the first non-empty line is kept; value(0) gives an empty string when there is none.
    comment = comment.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts).value(0);
    heading.Add(second, 0.1, 1.1, 0, false);
    if (!comment.isEmpty())
        heading.Add(comment, 60.1, 1.1, 0, false);
    heading.UnderLine(1);
}
