// The chromatogram plot set-up, headless: what is plotted, markers, time ranges.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/grolix/DisplaySet.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "views/TalloChroSpecView.h"
#include "QtAppEnvironment.h"

namespace {

// One analyte on m/z 200 with its apex at 3 min in a 10 minute run.
struct SetupFixture : ::testing::Test {
    // The run is written to disk once for the whole suite. The tests share only this file: each
    // test gets its own fixture, and so its own reader, display set, settings and peak.
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        MzmlWriter writer;
        writer.options.numScans = 400;
        writer.options.gridPoints = 2;
        writer.options.noiseLevel = 100.0;
        writer.options.baseline = 50.0;
        writer.AddAnalyte({"a", {200.0}, {1.0}, 3.0, 1e5, 0.06});
        QString error;
        ASSERT_TRUE(writer.Write(s_dir->filePath(QStringLiteral("S1.mzML")), &error)) << error.toStdString();
    }
    // Deleting the QTemporaryDir also removes the mzML file. This runs after the last fixture, and
    // the reader it holds, has been destroyed.
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // Opening the run here relies on SetUpTestSuite having filled s_dir, which gtest does before
    // it constructs the first fixture. The values below are the baseline the tests vary: one mass
    // range around m/z 200 and a width of 2 min about an apex at 3 min, which gives a plot from 2
    // to 4 min.
    SetupFixture() : raw(s_dir->filePath(QStringLiteral("S1.mzML"))) {
        settings.DetectorType(0);
        settings.ChroTraceTypes(0);
        settings.NumMassRanges(1);
        settings[0] = CMassRange(199.5, 200.5);
        settings.RTViewWidth(2.0);
        // The arguments are time, signal and baseline height. The marker test reads all three back
        // for the left and right edges.
        peak.SetLeft(2.8, 200.0, 60.0);
        peak.SetApex(3.0, 1e5, 55.0);
        peak.SetRight(3.3, 300.0, 50.0);
    }
    // Hands back the set-up's own result, which is true when a peak was plotted and false without
    // one, even though the plot is still prepared. The peak type is fixed at 0 and no looked-at
    // time is passed, so tests that vary either call SetupChromatogram directly.
    bool Setup(CPeak* pPeak, CComponentIO* pSettings, unsigned flags = 0, bool zoom = false, double from = 0.0,
               double to = 0.0, CCellLink link = {}) {
        return CTalloChroSpecView::SetupChromatogram(&set, pPeak, &input, pSettings, &raw, flags, 0, CPeakOptions(),
                                                     link, 0, zoom, from, to);
    }
    std::pair<double, double> Shown() {
        double lo = 0.0, hi = 0.0;
        set.GetTimeRange(lo, hi);
        return {lo, hi};
    }
    static QTemporaryDir* s_dir;
    CRawfile raw;
    CrawDisplaySet set{CrawDisplaySet::kChromatogramReport};
    CcursorInput input;
    CComponentIO settings;
    CPeak peak;
};
QTemporaryDir* SetupFixture::s_dir = nullptr;

TEST_F(SetupFixture, NoRawFileLeavesTheSetUntouched) {
    // A marker planted beforehand shows that the call returns before it touches the markers: the
    // count stays at one, neither cleared nor joined by one for the peak passed in. The null
    // cursor input shows that the input was not attached either.
    set.Markers().Add(0, 0, 1, 1, 1, 2, 0, 0, 0, 0, 0, Csymbol::kFoundPeakFixed, 1, 0, 0, 0);
    EXPECT_FALSE(CTalloChroSpecView::SetupChromatogram(&set, &peak, &input, &settings, nullptr, 0, 0, CPeakOptions(),
                                                       {}, 0, false, 0, 0));
    EXPECT_EQ(set.Markers().Count(Csymbol::kFoundPeakFixed), 1);
    EXPECT_EQ(set.CursorInput(), nullptr);
}

TEST_F(SetupFixture, NoComponentKeepsTheTimeRangeAndDrawsOnlyThePosition) {
    // The first set-up gives the second something to keep (the range of 2 to 4 min) and something
    // to clear (a peak marker and one mass range).
    ASSERT_TRUE(Setup(&peak, &settings));
    const auto before = Shown();
    CCellLink link;
    link.m_dTime1 = link.m_dTime2 = 4.0;
    EXPECT_FALSE(Setup(nullptr, nullptr, 0x1 | 0x20, false, 0, 0, link));
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(set.Markers().Count(Csymbol::kSpectrumPosition), 1);
    // The first call, with flags 0, drew a marker of this kind. It has to go even though the
    // second call carries 0x20, which selects the other kind.
    EXPECT_EQ(set.Markers().Count(Csymbol::kFoundPeakFixed), 0);
    EXPECT_EQ(set.Chro().Detector(), 0);
    EXPECT_EQ(set.Chro().ChroTrace().MassRanges1().size(), 0);
}

TEST_F(SetupFixture, TimeRanges) {
    struct Case {
        const char* name;
        double width;
        bool zoom;
        double from, to;
        double left, right;   // the peak's edges
        double wantLo, wantHi;
    };
    // A positive width is centred on the apex at 3 min and then clipped to the run of 0 to 10 min:
    // width 8 gives -1 to 7, shown as 0 to 7, and width 30 gives -12 to 18, shown as 0 to 10. A
    // kept zoom takes precedence over the width.
    const Case cases[] = {
        {"kept zoom", 2.0, true, 4.0, 5.0, 2.8, 3.3, 4.0, 5.0},
        {"positive width about the apex", 2.0, false, 0, 0, 2.8, 3.3, 2.0, 4.0},
        {"negative width: edge to edge", -1.0, false, 0, 0, 2.8, 3.3, 2.8, 3.3},
        {"zero width: edge to edge, never empty", 0.0, false, 0, 0, 2.8, 3.3, 2.8, 3.3},
        {"clipped to the run's start", 8.0, false, 0, 0, 2.8, 3.3, 0.0, 7.0},
        {"clipped to the run's end", 30.0, false, 0, 0, 2.8, 3.3, 0.0, 10.0},
    };
    // The display set is reused from case to case, so each set-up must also replace the range left
    // by the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.RTViewWidth(c.width);
        peak.SetLeft(c.left, 200.0, 60.0);
        peak.SetRight(c.right, 300.0, 50.0);
        EXPECT_TRUE(Setup(&peak, &settings, 0, c.zoom, c.from, c.to));
        const auto [lo, hi] = Shown();
        EXPECT_NEAR(lo, c.wantLo, 1e-9);
        EXPECT_NEAR(hi, c.wantHi, 1e-9);
    }
}

// Without a peak (a blank, a peak not found) the plot is read where the peak should have
// been: the kept zoom, else the view width about the time it was looked for at (the
// settings' expected time unless one is given), cut at the run's ends; only without a
// width the whole run.
TEST_F(SetupFixture, TimeRangesWithoutAPeak) {
    struct Case {
        const char* name;
        double width;
        bool zoom;
        double from, to;
        double expected;   // the settings' expected time
        double lookedAt;   // handed to the set-up (negative: none)
        double wantLo, wantHi;
    };
    // Half the width goes to each side of the time: 3.2 with width 1 gives 2.7 to 3.7, 0.2 gives
    // -0.3 to 0.7, cut to start at 0, and 9.0 with width 4 gives 7 to 11, cut to end at 10. A
    // looked-at time of 4.0 overrides the expected 3.2 and gives 3.5 to 4.5.
    const Case cases[] = {
        {"kept zoom", 2.0, true, 1.0, 2.0, 3.2, -1.0, 1.0, 2.0},
        {"about the expected time", 1.0, false, 0, 0, 3.2, -1.0, 2.7, 3.7},
        {"about the time looked at", 1.0, false, 0, 0, 3.2, 4.0, 3.5, 4.5},
        {"cut at the run's start", 1.0, false, 0, 0, 0.2, -1.0, 0.0, 0.7},
        {"cut at the run's end", 4.0, false, 0, 0, 9.0, -1.0, 7.0, 10.0},
        {"no width: the whole run", 0.0, false, 0, 0, 3.2, -1.0, 0.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.RTViewWidth(c.width);
        settings.ExpectedRT(c.expected);
        // False here means only that there was no peak; the time range is still set and is checked
        // below.
        EXPECT_FALSE(CTalloChroSpecView::SetupChromatogram(&set, nullptr, &input, &settings, &raw, 0x20, 0,
                                                           CPeakOptions(), {}, 0, c.zoom, c.from, c.to, c.lookedAt));
        const auto [lo, hi] = Shown();
        EXPECT_NEAR(lo, c.wantLo, 1e-9);
        EXPECT_NEAR(hi, c.wantHi, 1e-9);
        EXPECT_EQ(set.Markers().Count(Csymbol::kFoundPeak), 0);
        EXPECT_EQ(set.Chro().Data().NumPeaks(), 0);
    }
}

// A result whose peak was not found holds an empty peak record: the pane draws none, and
// neither does the report's snapshot (whose plot was a marker and a "0.00" at time 0).
TEST_F(SetupFixture, AnEmptyPeakRecordIsNoPeak) {
    // A default-constructed peak stands for the empty record. It must be rejected from its own
    // contents when no result row is given, and also together with a row marked as not found.
    const CPeak empty;
    EXPECT_FALSE(CTalloChroSpecView::IsDrawnPeak(empty, nullptr));
    EXPECT_TRUE(CTalloChroSpecView::IsDrawnPeak(peak, nullptr));
    CTalloResultsRow notFound;
    notFound.PeakStatus(kPeakNotFound);
    EXPECT_FALSE(CTalloChroSpecView::IsDrawnPeak(empty, &notFound));
    // Matches the apex time, so by the range rules tested above the plots with and without a peak
    // cover the same 2 to 4 min. A difference between the images then comes from the peak and not
    // from a shifted axis.
    settings.ExpectedRT(3.0);
    // The first plot of a process takes the detector's axis labelling; the images compared
    // are drawn after it.
    (void)CTalloChroSpecView::DrawSnapshot(&raw, &settings, nullptr, 0, QSize(400, 200), 1.0);
    const QImage none = CTalloChroSpecView::DrawSnapshot(&raw, &settings, nullptr, 0, QSize(400, 200), 1.0);
    // Two null images compare equal, so without this check a failed drawing could pass the
    // comparison that follows.
    ASSERT_FALSE(none.isNull());
    EXPECT_EQ(CTalloChroSpecView::DrawSnapshot(&raw, &settings, &empty, 0, QSize(400, 200), 1.0), none);
    EXPECT_NE(CTalloChroSpecView::DrawSnapshot(&raw, &settings, &peak, 0, QSize(400, 200), 1.0), none);
}

TEST_F(SetupFixture, MarkerKindsAndTheirRemoval) {
    struct Case {
        unsigned flags;
        int kind;       // the found peak's kind
    };
    // Flag 0x20 selects which of the two kinds the found peak is drawn as.
    for (const Case& c : {Case{0x20, Csymbol::kFoundPeak}, Case{0x0, Csymbol::kFoundPeakFixed}}) {
        SCOPED_TRACE(c.flags);
        set.Markers().RemoveAll();
        const int other = c.kind == Csymbol::kFoundPeak ? Csymbol::kFoundPeakFixed : Csymbol::kFoundPeak;
        set.Markers().Add(0, 0, 1, 1, 1, 2, 0, 0, 0, 0, 0, other, 1, 0, 0, 0);
        // A stale marker of the kind about to be drawn is planted as well. A count of exactly one
        // afterwards, with the peak's own values, shows that it was replaced rather than added to.
        set.Markers().Add(0, 0, 1, 1, 1, 2, 0, 0, 0, 0, 0, c.kind, 1, 0, 0, 0);
        ASSERT_TRUE(Setup(&peak, &settings, c.flags));
        ASSERT_EQ(set.Markers().Count(c.kind), 1);
        for (const CMarker& m : set.Markers().Markers()) {
            if (m.symbol != c.kind)
                continue;
            // x1 and x2 are the times of the peak's edges, y1 and y2 the baseline heights there.
            EXPECT_EQ(m.x1, 2.8);
            EXPECT_EQ(m.x2, 3.3);
            EXPECT_EQ(m.y1, 60.0);
            EXPECT_EQ(m.y2, 50.0);
            // Shaded up to the signal the peak holds at each edge.
            EXPECT_EQ(m.sig1, 200.0);
            EXPECT_EQ(m.sig2, 300.0);
            // The shading in the trace's colour, the baseline in the second trace colour.
            EXPECT_EQ(m.fillColor, set.Chro().Look().m_crTrace[0]);
            EXPECT_EQ(m.lineColor, set.Chro().Look().m_crTrace[1]);
            EXPECT_NE(m.lineColor, m.fillColor);
        }
    }
}

TEST_F(SetupFixture, SpectrumPositionAndNoiseMarkers) {
    CCellLink link;
    link.m_dTime1 = link.m_dTime2 = 4.0;
    struct Case {
        unsigned flags;
        double time;
        int want;
    };
    // The position marker needs both flag 0x1 and a time that is not negative. Because the set is
    // reused, the second case also shows that the marker drawn by the first is removed. In the
    // last case m_dTime2 is still 4.0, so m_dTime1 alone suppresses the marker.
    for (const Case& c : {Case{0x1, 4.0, 1}, Case{0x0, 4.0, 0}, Case{0x1, -1.0, 0}}) {
        link.m_dTime1 = c.time;
        Setup(&peak, &settings, c.flags, false, 0, 0, link);
        EXPECT_EQ(set.Markers().Count(Csymbol::kSpectrumPosition), c.want) << c.flags << " " << c.time;
    }
    // A peak that used the manual noise region shows it; one that did not removes it.
    settings.SetNoiseRegion(5.0, 6.0);
    // The region in the settings stays at 5 to 6 min for both calls below; the peak's flag decides
    // whether it is shown.
    peak.m_bUsedNoiseRegion = 1;
    peak.m_dNoiseLevel1 = 40.0;
    peak.m_dNoiseLevel2 = 80.0;
    Setup(&peak, &settings);
    ASSERT_EQ(set.Markers().Count(Csymbol::kNoiseRegion), 1);
    peak.m_bUsedNoiseRegion = 0;
    Setup(&peak, &settings);
    EXPECT_EQ(set.Markers().Count(Csymbol::kNoiseRegion), 0);
}

TEST_F(SetupFixture, RangesByDetectorTraceTypeAndSecondTrace) {
    // The second list starts at 300 and the first at 199.5, so the start of a range tells which
    // list a trace took it from.
    settings.NumMassRanges2(1);
    settings.MassRanges2(0) = CMassRange(300.0, 301.0);
    struct Case {
        int detector, traceType, second;
        int want1, want2;      // range counts of the first and second trace
        double first2;         // the second trace's first range start
    };
    // With trace type 0 on detectors 0 and 3, the first trace takes the first list and an enabled
    // second trace the second list. With 0/1 and 3/22 the first trace has no ranges and an enabled
    // second trace takes the first list instead, hence 199.5. Detector 1 gets no ranges even with
    // the second trace on.
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0.0},   {0, 0, 1, 1, 1, 300.0}, {0, 1, 0, 0, 0, 0.0},  {0, 1, 1, 0, 1, 199.5},
        {3, 22, 1, 0, 1, 199.5}, {3, 22, 0, 0, 0, 0.0}, {3, 0, 1, 1, 1, 300.0}, {1, 0, 1, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.detector << "/" << c.traceType << "/" << c.second);
        settings.DetectorType(c.detector);
        settings.ChroTraceTypes(c.traceType);
        settings.SecondTraceFlag(c.second);
        settings.TraceOperator(c.second ? 1 : 0);
        Setup(nullptr, &settings);
        const CChroTrace& t = set.Chro().ChroTrace();
        EXPECT_EQ(t.MassRanges1().size(), c.want1);
        // Fatal on a mismatch, because the next check indexes the first element.
        ASSERT_EQ(t.MassRanges2().size(), c.want2);
        if (c.want2) {
            EXPECT_EQ(t.MassRanges2()[0].Low(), c.first2);
        }
        EXPECT_EQ(set.Chro().Detector(), c.detector);
    }
}

TEST_F(SetupFixture, SmoothingFollowsTheSettings) {
    // Smoothing has no switch of its own here: usage follows from the point count, with 0 turning
    // it off.
    for (int points : {0, 7}) {
        settings.SmoothingPoints(points);
        Setup(nullptr, &settings);
        EXPECT_EQ(set.Chro().GetSmoothingUsage(), points > 0 ? 1 : 0);
        EXPECT_EQ(set.Chro().GetNumSmoothingPoints(), points);
    }
}

TEST_F(SetupFixture, AxisDefaultsOnlyWhenTheDetectorChanges) {
    settings.DetectorType(0);
    Setup(nullptr, &settings);
    // A custom name acts as a probe: it survives a repeated set-up with the same detector and is
    // overwritten once the detector goes from 0 to 3. The set-up before it is needed so that the
    // detector is already established when the name is given.
    set.ChroReport().SetYAxisName(0, QStringLiteral("mine"));
    Setup(nullptr, &settings);
    EXPECT_EQ(set.ChroReport().YAxisName(0), QStringLiteral("mine"));
    settings.DetectorType(3);
    Setup(nullptr, &settings);
    EXPECT_NE(set.ChroReport().YAxisName(0), QStringLiteral("mine"));
}

TEST_F(SetupFixture, PeakHandedToThePlotByPeakType) {
    // Type 2 marks the peak as manual and type 0 does not. Both rounds use the same set, so a
    // count of one in the second shows that the earlier peak was replaced, not appended to.
    for (int type : {0, 2}) {
        CTalloChroSpecView::SetupChromatogram(&set, &peak, &input, &settings, &raw, 0, type, CPeakOptions(), {}, 0,
                                              false, 0, 0);
        ASSERT_EQ(set.Chro().Data().NumPeaks(), 1);
        EXPECT_EQ(set.Chro().Data().IsManualPeak(0), type == 2);
        EXPECT_EQ(set.Chro().PurityFlag(), 0);
    }
}

} // namespace

