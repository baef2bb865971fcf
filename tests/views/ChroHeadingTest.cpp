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
    const QString zero = CTalloChroSpecView::HeadingDate(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
    const QDateTime when(QDate(2024, 3, 1), QTime(8, 7), QTimeZone::utc());
    EXPECT_TRUE(CTalloChroSpecView::HeadingDate(when).startsWith(QLocale().toString(when.toLocalTime().date(),
                                                                                    QLocale::ShortFormat)));
    EXPECT_EQ(CTalloChroSpecView::HeadingDate(QDateTime()), zero);
    EXPECT_EQ(CTalloChroSpecView::HeadingDate(QDateTime(QDate(1899, 12, 31), QTime(23, 0), QTimeZone::utc())), zero);
    EXPECT_NE(CTalloChroSpecView::HeadingDate(QDateTime(QDate(1900, 1, 2), QTime(0, 0), QTimeZone::utc())), zero);
}

// The acquisition time reads as the locale writes a time with its seconds, without a
// time zone: a run at 8:07:05 does not read as one at 8:07.
TEST(ChroHeading, AcquisitionTimeShowsItsSecondsInTheLocalesForm) {
    struct Case {
        const char* locale;
        const char* date;
        const char* time;   // the time as the locale writes it (blanks of any kind as " ")
    };
    const Case cases[] = {{"C", "1 Mar 2024", "08:07:05"},
                          {"en_US", "3/1/24", "8:07:05 AM"},
                          {"de_DE", "01.03.24", "08:07:05"},
                          {"en_GB", "01/03/2024", "08:07:05"}};
    const QLocale previous;
    const QDateTime when(QDate(2024, 3, 1), QTime(8, 7, 5));
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        QString shown = CTalloChroSpecView::HeadingDate(when);
        shown.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
        EXPECT_EQ(shown, QStringLiteral("%1 %2").arg(QLatin1String(c.date), QLatin1String(c.time))) << c.locale;
    }
    QLocale::setDefault(previous);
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
