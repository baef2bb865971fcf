// Zoom steps, clamping and the intensity scale of a display set.
#include "PlotFixture.h"

namespace {

// Zoom, scroll and scale commands are applied to a display set and the resulting ranges read back,
// times in minutes and intensities in percent of the full span. A new set is bound to the mass 200
// trace for each test, while the raw file is shared by the suite. The commands return whether the
// range changed, and that result is checked together with the range. In the table-driven tests a
// step starts from the range the step before it left, so the order of the rows matters.
class ZoomTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_raw = new RawFixture; }
    static void TearDownTestSuite() { delete s_raw; }
    void SetUp() override
    {
        set.SetTheDataObjToPlot(CDataObj(s_raw->raw.get(), CRawfile::kDetectorMS));
        set.Chro().SetChroTraceParms(RawFixture::MassTrace(200.0), 0, 0);
    }
    std::pair<double, double> X()
    {
        double a = 0, b = 0;
        set.GetTimeRange(a, b);
        return {a, b};
    }
    // Percent of the full span, not intensity units; SetIntensityRange takes units.
    std::pair<double, double> Ypct()
    {
        double a = 0, b = 0;
        set.GetIntensityRange(a, b);
        return {a, b};
    }
    static RawFixture* s_raw;
    CrawDisplaySet set{CrawDisplaySet::kChromatogramReport};
};
RawFixture* ZoomTest::s_raw = nullptr;

TEST_F(ZoomTest, TimeStepsAreFactorsOfTwoClampedToTheRun)
{
    double l0 = 0, l1 = 0;
    set.GetTimeLimits(l0, l1);
    EXPECT_DOUBLE_EQ(l0, 0.0);
    EXPECT_DOUBLE_EQ(l1, 10.0);

    struct Step {
        const char* name;
        std::function<bool()> op;
        bool changed;
        double x0, x1;
    };
    // Zooming halves or doubles the width around the centre. Doubling 0 to 1 would give -0.5 to
    // 1.5 and is shifted to 0 to 2; 9 to 12 keeps its width of 3 and becomes 7 to 10. A range
    // wider than the run, such as -5 to 20, is cut to it.
    const Step steps[] = {
        {"full at full", [&] { return set.RangeFull(); }, false, 0.0, 10.0},
        {"expand at full", [&] { return set.RangeExpand(); }, false, 0.0, 10.0},
        {"zoom in", [&] { return set.RangeZoom(); }, true, 2.5, 7.5},
        {"zoom in again", [&] { return set.RangeZoom(); }, true, 3.75, 6.25},
        {"zoom out", [&] { return set.RangeExpand(); }, true, 2.5, 7.5},
        {"near the start", [&] { return set.SetTimeRange(0.0, 1.0); }, true, 0.0, 1.0},
        {"zoom out shifts into the run", [&] { return set.RangeExpand(); }, true, 0.0, 2.0},
        {"inverted range is ordered", [&] { return set.SetTimeRange(8.0, 6.0); }, true, 6.0, 8.0},
        {"the same range again", [&] { return set.SetTimeRange(6.0, 8.0); }, false, 6.0, 8.0},
        {"beyond the run is cut", [&] { return set.SetTimeRange(-5.0, 20.0); }, true, 0.0, 10.0},
        {"sticking out at the end", [&] { return set.SetTimeRange(9.0, 12.0); }, true, 7.0, 10.0},
        {"back to full", [&] { return set.RangeFull(); }, true, 0.0, 10.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The operation runs here, before the range is read.
        EXPECT_EQ(s.op(), s.changed);
        EXPECT_NEAR(X().first, s.x0, 1e-9);
        EXPECT_NEAR(X().second, s.x1, 1e-9);
    }
}

TEST_F(ZoomTest, NoDisplayTakesAnEmptyRangeAndZoomStopsAtItsSmallestWidth)
{
    // An empty range is accepted but widened around its centre.
    EXPECT_TRUE(set.SetTimeRange(3.0, 3.0));
    const auto [a, b] = X();
    EXPECT_GT(b - a, 0.0);
    EXPECT_NEAR(0.5 * (a + b), 3.0, 1e-12);

    set.RangeFull();
    int steps = 0;
    // Counts the zooms that still changed something. The limit of 100 ends the loop should the
    // zoom not stop by itself.
    while (set.RangeZoom() && steps < 100)
        ++steps;
    EXPECT_LT(steps, 100);
    const auto [c, d] = X();
    // Two point spacings of 600 scans over 10 minutes.
    EXPECT_NEAR(d - c, 2.0 * 10.0 / 599.0, 1e-9);
    EXPECT_FALSE(set.RangeZoom());
}

TEST_F(ZoomTest, IntensityStepsFromTheLowEndClampedToTheFullScale)
{
    const double span = set.Chro().FullSpan();
    EXPECT_GT(span, 1e5);  // the larger peak and the headroom
    EXPECT_EQ(Ypct(), std::make_pair(0.0, 100.0));
    EXPECT_FALSE(set.ResetVertical());
    EXPECT_FALSE(set.ContractVertical()) << "already the full scale";

    // The low end stays at 0 while the upper end is halved, to 50 and then to 25; contracting
    // doubles it again up to 100.
    EXPECT_TRUE(set.ExpandVertical());
    EXPECT_NEAR(Ypct().first, 0.0, 1e-9);
    EXPECT_NEAR(Ypct().second, 50.0, 1e-9);
    EXPECT_TRUE(set.ExpandVertical());
    EXPECT_NEAR(Ypct().second, 25.0, 1e-9);
    EXPECT_TRUE(set.ContractVertical());
    EXPECT_NEAR(Ypct().second, 50.0, 1e-9);
    EXPECT_TRUE(set.ContractVertical());
    EXPECT_NEAR(Ypct().second, 100.0, 1e-9);
    EXPECT_FALSE(set.ContractVertical());

    // A range in units reads back in percent of the span (what a kept zoom stores).
    set.SetIntensityRange(2000.0, 30000.0);
    // Percent times span over 100 must give back the units that were set.
    EXPECT_NEAR(Ypct().first / 100.0 * span, 2000.0, 1e-6);
    EXPECT_NEAR(Ypct().second / 100.0 * span, 30000.0, 1e-6);
    EXPECT_TRUE(set.ResetVertical());
    EXPECT_EQ(Ypct(), std::make_pair(0.0, 100.0));
}

TEST_F(ZoomTest, AutoRangeFitsTheShownTimesAndSurvivesReset)
{
    Cdisplay* disp = set.GetActiveDisplay();
    // In mode 2 the upper end follows the largest value within the shown times.
    disp->SetNormMode(2);
    set.SetTimeRange(5.0, 7.0);
    // The peak of mass 300 at 6 minutes lies inside 5 to 7, so the range reaches 100 % there as
    // well as over the full run.
    set.Chro().SetChroTraceParms(RawFixture::MassTrace(300.0), 0, 0);
    const double hiAuto = Ypct().second;
    set.RangeFull();
    const double hiFull = Ypct().second;
    EXPECT_NEAR(hiFull, 100.0, 1e-9);
    set.Chro().SetChroTraceParms(RawFixture::MassTrace(200.0), 0, 0);
    set.SetTimeRange(5.0, 7.0);
    // Around 6 minutes the trace of m/z 200 holds only its baseline and noise.
    EXPECT_LT(Ypct().second, 10.0);
    EXPECT_NEAR(hiAuto, 100.0, 1e-9) << "m/z 300's peak is its own maximum";
    // Resetting returns to the range fitted by the mode, not to 0 to 100, and keeps the mode
    // itself.
    set.ResetVertical();
    EXPECT_EQ(disp->GetNormMode(), 2);
    EXPECT_LT(Ypct().second, 10.0);
}

TEST_F(ZoomTest, WithoutDataNothingMoves)
{
    // No data object is set, so there are no limits to move within: the commands report no change
    // and the trace is null.
    CrawDisplaySet empty(CrawDisplaySet::kChromatogramReport);
    EXPECT_FALSE(empty.RangeZoom());
    EXPECT_FALSE(empty.RangeExpand());
    EXPECT_FALSE(empty.RangeFull());
    EXPECT_FALSE(empty.ContractVertical());
    EXPECT_FALSE(empty.ResetVertical());
    EXPECT_EQ(empty.GetCurrentDisplayTrace(0), nullptr);
}

TEST_F(ZoomTest, ScrollBarMovesAYZoomOverTheFullScale)
{
    EXPECT_FALSE(set.VScroll(CrawDisplaySet::SB_PAGEUP, 0)) << "nothing to scroll without a Y zoom";
    set.ExpandVertical();
    set.ExpandVertical();  // 0 .. 25 %
    struct Step {
        int code, pos;
        bool changed;
        double lo, hi;
    };
    // The window is 25 % high. A page moves it by its whole height and a line by a tenth, 2.5.
    // Thumb position 500 puts the window's upper end at 50, and a move against either end of the
    // scale reports no change.
    const Step steps[] = {
        {CrawDisplaySet::SB_PAGEUP, 0, true, 25.0, 50.0},
        {CrawDisplaySet::SB_LINEDOWN, 0, true, 22.5, 47.5},
        {CrawDisplaySet::SB_TOP, 0, true, 75.0, 100.0},
        {CrawDisplaySet::SB_PAGEUP, 0, false, 75.0, 100.0},
        {CrawDisplaySet::SB_THUMBTRACK, 500, true, 25.0, 50.0},
        {CrawDisplaySet::SB_BOTTOM, 0, true, 0.0, 25.0},
        {CrawDisplaySet::SB_LINEDOWN, 0, false, 0.0, 25.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        EXPECT_EQ(set.VScroll(s.code, s.pos), s.changed);
        EXPECT_NEAR(Ypct().first, s.lo, 1e-6);
        EXPECT_NEAR(Ypct().second, s.hi, 1e-6);
    }
}

}  // namespace
