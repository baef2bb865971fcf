// Window points and data values convert as the plot draws: the ends of the shown ranges
// lie on the edges of the plot area, a marker drawn at a value lies where XAtValue says.
#include "PlotFixture.h"

#include <QImage>

static ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment("test_grolix"));

namespace {

struct Case {
    QSize size;
    double x0, x1;  // time range
    double y0, y1;  // intensity range
};

class ConversionTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { s_raw = new RawFixture; }
    static void TearDownTestSuite() { delete s_raw; }
    static RawFixture* s_raw;
};
RawFixture* ConversionTest::s_raw = nullptr;

TEST_P(ConversionTest, EndsOfTheRangesLieOnThePlotAreaEdges)
{
    const Case c = GetParam();
    PlotHost plot(c.size);
    plot.Bind(*s_raw->raw, RawFixture::MassTrace(200.0));
    plot.set->SetTimeRange(c.x0, c.x1);
    plot.set->SetIntensityRange(c.y0, c.y1);
    plot.Draw();

    CcursorRegion* region = plot.input.Find(plot.set->PlotArea().center());
    ASSERT_NE(region, nullptr);
    // The plot area as the plot widget places it in the host.
    const QRectF area = region->Rect();
    const QPoint origin = plot.set->PlotWidget()->mapTo(&plot.host, QPoint(0, 0));
    EXPECT_GE(area.left(), origin.x());
    EXPECT_GE(area.top(), origin.y());
    EXPECT_LE(area.right(), origin.x() + plot.set->PlotWidget()->width());

    for (double f : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        SCOPED_TRACE(f);
        const double t = c.x0 + f * (c.x1 - c.x0);
        const double y = c.y0 + f * (c.y1 - c.y0);
        EXPECT_NEAR(region->XAtValue(t), area.left() + f * area.width(), 0.5);
        EXPECT_NEAR(region->YAtValue(y), area.bottom() - f * area.height(), 0.5);
        const double px = (c.x1 - c.x0) / area.width();
        const double py = (c.y1 - c.y0) / area.height();
        int xt = -1, yt = -1;
        EXPECT_NEAR(region->XValue(area.left() + f * area.width(), &xt), t, 0.5 * px);
        EXPECT_NEAR(region->YValue(area.bottom() - f * area.height(), &yt), y, 0.5 * py);
        EXPECT_EQ(xt, grolix::kInputTime);
        EXPECT_EQ(yt, grolix::kInputIntensity);
    }
}

// A marker drawn at a time appears in the host's pixels where XAtValue puts it.
TEST_P(ConversionTest, DrawnMarkerLiesWhereTheConversionPutsIt)
{
    const Case c = GetParam();
    PlotHost plot(c.size);
    plot.Bind(*s_raw->raw, RawFixture::MassTrace(200.0));
    plot.set->SetTimeRange(c.x0, c.x1);
    plot.set->SetIntensityRange(c.y0, c.y1);
    const double t = c.x0 + 0.37 * (c.x1 - c.x0);
    CCellLink link;
    link.m_dTime1 = link.m_dTime2 = t;
    plot.set->NewMarker(link);
    plot.Draw();
    const QImage image = plot.host.grab().toImage();
    const QRectF area = plot.set->PlotArea();
    const int row = int(area.center().y()) + 7;
    int found = -1;
    for (int x = int(area.left()); x <= int(area.right()); ++x) {
        const QColor px = image.pixelColor(x, row);
        if (px.red() - px.green() > 60 && px.red() - px.blue() > 60) {
            found = x;
            break;
        }
    }
    ASSERT_GE(found, 0) << "no red marker line in the plot";
    EXPECT_NEAR(found, plot.input.Find(area.center())->XAtValue(t), 1.0);
}

INSTANTIATE_TEST_SUITE_P(SizesAndRanges, ConversionTest,
                         ::testing::Values(Case{{800, 500}, 0.0, 10.0, 0.0, 1e5},
                                           Case{{420, 300}, 2.5, 3.5, 1000.0, 2000.0},
                                           Case{{1333, 777}, 5.123, 7.877, -50.0, 4.5e4},
                                           Case{{640, 1000}, 0.01, 9.99, 0.0, 123.0}));

class ConvertRangeTest : public ConversionTest {};

// ConvertRange: both points in the region, one outside (fails unless clamped), the
// first outside (always fails), Y in percent of the full scale.
TEST_F(ConvertRangeTest, InsideOutsideClampAndPercent)
{
    PlotHost plot;
    plot.Bind(*s_raw->raw, RawFixture::MassTrace(200.0));
    plot.set->SetTimeRange(2.0, 4.0);
    plot.set->SetIntensityRange(0.0, 5e4);
    plot.Draw();
    const QRectF a = plot.set->PlotArea();
    const QPointF inside1(a.left() + 0.25 * a.width(), a.bottom() - 0.5 * a.height());
    const QPointF inside2(a.left() + 0.75 * a.width(), a.bottom() - 0.25 * a.height());
    const QPointF beyondRight(a.right() + 40, a.top() - 30);
    const QPointF outside(a.left() - 3, a.center().y());

    struct Row {
        const char* name;
        QPointF p1, p2;
        int clamp, percent;
        int ok;
        double x1, x2, y1, y2;  // expected (intensity or percent)
    };
    const double span = plot.set->Chro().FullSpan();
    const Row rows[] = {
        {"both inside", inside1, inside2, 0, 0, 1, 2.5, 3.5, 2.5e4, 1.25e4},
        {"second outside, no clamp", inside1, beyondRight, 0, 0, 0, 0, 0, 0, 0},
        {"second outside, clamped", inside1, beyondRight, 1, 0, 1, 2.5, 4.0, 2.5e4, 5e4},
        {"first outside", outside, inside2, 1, 0, 0, 0, 0, 0, 0},
        {"percent", inside1, inside2, 0, 1, 1, 2.5, 3.5, 2.5e4 / span * 100, 1.25e4 / span * 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int xt = 4, yt = 4;
        double x1 = -1, x2 = -1, y1 = -1, y2 = -1;
        const int ok = plot.input.ConvertRange(r.p1, r.p2, &xt, &x1, &x2, &yt, &y1, &y2, r.clamp, r.percent);
        EXPECT_EQ(ok, r.ok);
        if (!ok) {
            EXPECT_EQ(xt, 4);  // outputs untouched
            EXPECT_EQ(x1, -1);
            continue;
        }
        const double px = 2.0 / a.width(), py = 5e4 / a.height();
        const double yscale = r.percent ? 100.0 / span : 1.0;
        EXPECT_EQ(xt, grolix::kInputTime);
        EXPECT_EQ(yt, r.percent ? grolix::kInputPercent : grolix::kInputIntensity);
        EXPECT_NEAR(x1, r.x1, px);
        EXPECT_NEAR(x2, r.x2, px);
        EXPECT_NEAR(y1, r.y1, py * yscale);
        EXPECT_NEAR(y2, r.y2, py * yscale);
    }
    EXPECT_EQ(plot.input.Find(outside), nullptr);
    EXPECT_EQ(plot.input.Find(a.center(), 0), nullptr) << "a chromatogram region is not of the spectrum kind";
    plot.input.Clear();
    EXPECT_EQ(plot.input.Find(a.center()), nullptr);
    plot.Draw();
    EXPECT_NE(plot.input.Find(a.center()), nullptr) << "drawing registers the region again";
}

// A cursor input that goes before the display sets bound to it (as members of a view or
// locals of a test are destroyed in reverse order): the sets forget it, with or without
// a region, and may be rebound or destroyed afterwards.
TEST(CursorInputLifetime, DisplaySetsOutliveTheirInput)
{
    CrawDisplaySet drawn, cleared;
    {
        CcursorInput input;
        drawn.SetCursorInput(&input);
        cleared.SetCursorInput(&input);
        EXPECT_EQ(input.NumRegions(), 2);
        input.Clear();
        drawn.SetCursorInput(&input);
        EXPECT_EQ(input.NumRegions(), 1);
    }
    EXPECT_EQ(drawn.CursorInput(), nullptr);
    EXPECT_EQ(cleared.CursorInput(), nullptr);
    CcursorInput other;
    cleared.SetCursorInput(&other);
    EXPECT_EQ(other.NumRegions(), 1);
}

}  // namespace
