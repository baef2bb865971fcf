// The heading: pieces on the character grid, appended lines, the underline, and the tile
// placing the grid below the heading.
#include "PlotFixture.h"

#include <QImage>
#include <QPainter>

namespace {

// Heading pieces are put on a CtextBlock, drawn into a QImage or laid out by a Ctile, and judged
// by their geometry and by dark pixels. The font helper gives the blocks and the tile the same
// attributes, so measured and drawn sizes can be compared. Draw returns one rectangle per piece in
// the order the pieces were added, and the checks index into that order. The tile test refills one
// shared heading and then lays the tile out again, because the heading's height decides where the
// grid starts.
CfontAttributes HeadingFont()
{
    return CfontAttributes(-10, 0, 0, 0, 600, 0, 0, 0, 0, 4, 0, 2, 36, QStringLiteral("Arial"), 9);
}

// Ink is a pixel with a grey value under 128. QRect's right() and bottom() lie inside the
// rectangle, hence the <= bounds. Positions outside the image are skipped, so a rectangle wholly
// off the image has no ink.
bool HasInk(const QImage& image, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

TEST(HeadingTest, PiecesSitAtTheirColumnsAndAppendedPiecesFollowLineByLine)
{
    CtextBlock block(90.0, 2.2, HeadingFont());
    block.Add(QStringLiteral("S1   (Method Settings)"), 0.2, 0.1, 0x2960000);
    block.Add(QStringLiteral("03/01/24 09:30:00"), 40.1, 0.1, 0x2960000);
    block.Add(QStringLiteral("Sample one"), 60.1, 0.1, 0x2960000);
    block.Add(QStringLiteral("first line"), 0.1, 1.1, 0x2960000);
    // Both appends pass 1.1 but land on rows 2.1 and 3.1: an appended piece goes one row below the
    // piece before it, in column 0.1.
    block.Append(QStringLiteral("second line"), 1.1, 0x2960000);
    block.Append(QStringLiteral("third line"), 1.1, 0x2960000);
    block.UnderLine(1);
    ASSERT_EQ(block.Pieces().size(), 6u);
    EXPECT_DOUBLE_EQ(block.Pieces()[4].row, 2.1);
    EXPECT_DOUBLE_EQ(block.Pieces()[4].column, 0.1);
    EXPECT_DOUBLE_EQ(block.Pieces()[5].row, 3.1);
    // The last piece starts at row 3.1 and takes one row, which gives 4.1.
    EXPECT_DOUBLE_EQ(block.Rows(), 4.1);

    QImage image(900, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const QRect area(0, 0, 900, 200);
    const std::vector<QRect> drawn = block.Draw(p, area);
    p.end();
    ASSERT_EQ(drawn.size(), 6u);
    // 900 pixels over 90 columns is 10 pixels a column, so column 40.1 starts near x = 401 and
    // column 60.1 near x = 601.
    const double col = 900.0 / 90.0;
    EXPECT_NEAR(drawn[1].left(), 40.1 * col, 1.0);
    EXPECT_NEAR(drawn[2].left(), 60.1 * col, 1.0);
    EXPECT_LT(drawn[0].right(), drawn[1].left()) << "a piece ends before the next one on its row";
    for (const QRect& r : drawn)
        EXPECT_TRUE(HasInk(image, r));
    // Neighbouring lines may overlap slightly: the bottom may reach one pixel past the next line's
    // top.
    EXPECT_LT(drawn[3].bottom(), drawn[4].top() + 2);
    EXPECT_LT(drawn[4].bottom(), drawn[5].top() + 2);
    // The strip is one pixel wide and eight high, just under the last line. At x = 400 it is well
    // right of that short text, so the ink found there is the underline's.
    const int underline = drawn[5].bottom() + 1;
    EXPECT_TRUE(HasInk(image, QRect(400, underline, 1, 8))) << "the underline under the last line";

    // Clearing drops the pieces and also resets the underline set above.
    block.ClearMessages();
    EXPECT_TRUE(block.Pieces().empty());
    EXPECT_EQ(block.Underline(), 0);
}

TEST(HeadingTest, ArialIsDrawnWithLiberationSansAtTheAskedWeight)
{
    const QFont f = HeadingFont().ToQFont();
    // QFont::family() gives the requested name, so this checks the name mapping and not which font
    // is installed.
    EXPECT_EQ(f.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(f.weight(), QFont::DemiBold);
    EXPECT_GT(f.pixelSize(), 10);
}

TEST(HeadingTest, TilePutsTheGridBelowTheHeading)
{
    QWidget host;
    host.resize(800, 600);
    Cgrid grid(1, 1, &host);
    CtextBlock heading(90.0, 2.2, HeadingFont());
    Ctile tile(90, 25, 10, 10, 0.084, 0.15, HeadingFont(), &heading, nullptr, nullptr);
    // One and three lines must fit whole; twelve lines run into the limit of 300 pixels, half of
    // the 600 pixel client height.
    for (int lines : {1, 3, 12}) {
        SCOPED_TRACE(lines);
        heading.ClearMessages();
        heading.Add(QStringLiteral("title"), 0.2, 0.1, 0);
        for (int i = 1; i < lines; ++i)
            heading.Append(QStringLiteral("line %1").arg(i), 1.1, 0);
        // The layout runs after the heading is filled, since the heading's height depends on its
        // lines.
        tile.SetClient(QRect(0, 0, 800, 600), &grid);
        const QRect head = tile.HeadingRect();
        // int(0.084 * 590) is 49, the least height even for a single line.
        EXPECT_GE(head.height(), int(0.084 * 590));
        if (lines <= 3) {
            EXPECT_GE(head.height(), heading.HeightFor(HeadingFont().ToQFont()));
        }
        EXPECT_LE(head.height(), 300);
        EXPECT_EQ(grid.Widget()->geometry(), tile.GridRect());
        EXPECT_GE(tile.GridRect().top(), head.bottom());
        EXPECT_LE(tile.GridRect().bottom(), 600);
    }
}

}  // namespace

namespace {

// A pane narrower than the columns assume: the date and the sample text are pushed right
// and drawn whole while the row has room; with less room the sample text gives way
// first, then the file's name, cut in the middle; the date stays whole.
TEST(HeadingTest, TheFileNameAndTheDateStayWholeLongest)
{
    const QString title = QStringLiteral("170808_Jonathan_yeast_Sacc2_1x   (Method Settings)");
    const QString date = QStringLiteral("08/08/2017 17:27");
    const QString sample = QStringLiteral("QTRAP 5500");
    // Widths are measured in the bold form of the heading font; the exact comparisons below hold
    // only with the metrics the pieces are drawn with.
    QFont bold = HeadingFont().ToQFont();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int all = fm.horizontalAdvance(title) + fm.horizontalAdvance(date) + fm.horizontalAdvance(sample);
    struct Case { int width; bool titleWhole, sampleWhole; };
    // The sum has no gaps in it. If it were 600, the widths would be 800 (everything fits), 580
    // (the sample text is cut) and 400 (the title is cut too).
    for (const Case c : {Case{all + 200, true, true}, Case{all - 20, true, false}, Case{all * 2 / 3, false, false}}) {
        SCOPED_TRACE(c.width);
        CtextBlock block(90.0, 2.2, HeadingFont());
        block.Add(title, 0.2, 0.1, 0x2960001);
        block.Add(date, 40.1, 0.1, 0x2960001);
        block.Add(sample, 60.1, 0.1, 0x2960001);
        QImage image(c.width, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        const std::vector<QRect> drawn = block.Draw(p, QRect(0, 0, c.width, 60));
        p.end();
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_EQ(drawn[1].width(), fm.horizontalAdvance(date)) << "the date is whole";
        // A piece counts as whole when its rectangle is exactly as wide as its full text.
        EXPECT_EQ(drawn[0].width() == fm.horizontalAdvance(title), c.titleWhole);
        EXPECT_EQ(drawn[2].width() == fm.horizontalAdvance(sample), c.sampleWhole);
        EXPECT_LE(drawn[2].right(), c.width);
        EXPECT_LT(drawn[0].right(), drawn[1].left());
        EXPECT_LE(drawn[1].right(), drawn[2].left());
    }
}

}  // namespace
