// The pieces of the chromatogram's heading, headless: the file split into folder and
// base name, the acquisition date with its fall-back, the sample text's lines.

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "views/TalloChroSpecView.h"

namespace {

TEST(ChroHeading, PathSplitsIntoFolderAndBaseName) {
    struct Case {
        QString path, folder, base;
    };
    const Case cases[] = {
        {"C:\\Data\\Run1\\Std_A.raw", "C:\\Data\\Run1\\", "Std_A"},
        {"/data/run1/Std_A.mzML", "/data/run1/", "Std_A"},
        {"Std_A.raw", "", "Std_A"},
        {"C:\\Data\\Run.1\\Std_A", "C:\\Data\\Run.1\\", "Std_A"},
        {"C:\\Data\\Std.A.b.raw", "C:\\Data\\", "Std.A.b"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString folder, base;
        CTalloChroSpecView::SplitHeadingPath(c.path, &folder, &base);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(base, c.base);
    }
}

TEST(ChroHeading, DatesBefore1900OrMissingShowTheTimeValueZero) {
    const QString zero =
        QLocale().toString(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()).toLocalTime(), QLocale::ShortFormat);
    const QDateTime when(QDate(2024, 3, 1), QTime(8, 7), QTimeZone::utc());
    EXPECT_EQ(CTalloChroSpecView::HeadingDate(when), QLocale().toString(when.toLocalTime(), QLocale::ShortFormat));
    EXPECT_EQ(CTalloChroSpecView::HeadingDate(QDateTime()), zero);
    EXPECT_EQ(CTalloChroSpecView::HeadingDate(QDateTime(QDate(1899, 12, 31), QTime(23, 0), QTimeZone::utc())), zero);
    EXPECT_NE(CTalloChroSpecView::HeadingDate(QDateTime(QDate(1900, 1, 2), QTime(0, 0), QTimeZone::utc())), zero);
}

TEST(ChroHeading, SampleTextLinesSkipBlankLines) {
    struct Case {
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"one", {"one"}},
        {"one\r\n\r\ntwo\n\nthree\r", {"one", "two", "three"}},
        {"\n\nlate start", {"late start"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(CTalloChroSpecView::HeadingSampleLines(c.text), c.lines);
    }
    // Only the first 4095 characters count.
    const QString longText = QString(4090, u'a') + QStringLiteral("\nbbbbbbbbbb");
    EXPECT_EQ(CTalloChroSpecView::HeadingSampleLines(longText), (QStringList{QString(4090, u'a'), "bbbb"}));
}

} // namespace
