// Markers: the list by kind, the items drawn for each kind, the colour words, the hit
// test of a found peak's baseline ends.
#include "PlotFixture.h"

#include "suite/grolix/Color.h"

#include <QImage>

namespace {

// Marker lists are checked by counts, and drawn markers by item counts and by the colours of a
// grabbed plot. The drawing tests bind a raw file to a PlotHost, add markers to the set's list and
// call Draw, which turns the list into items. Only after that does the cursor region map times and
// intensities to the pixels being probed. The hit test runs the other way, from a widget point
// back to a marker and one of its ends.
TEST(MarkerListTest, RemoveTakesEveryMarkerOfItsKindOnly)
{
    CmarkerList list;
    for (int kind : {1, 3, 8, 10, 1})
        list.Add(CMarker{.symbol = kind});
    const quint64 rev = list.Revision();
    // Kind 1 was added twice, so two go and three of the five stay; a second removal finds none
    // and returns 0.
    EXPECT_EQ(list.Remove(1), 2);
    EXPECT_GT(list.Revision(), rev);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Count(3), 1);
    EXPECT_EQ(list.Remove(1), 0);
    CmarkerList other;
    other.Add(CMarker{.symbol = 8});
    list.Add(other);
    EXPECT_EQ(list.Count(8), 2);
    // Adding a list to itself doubles it from 4 to 8. The copy has to stop at the length the list
    // had at the start, although the list grows meanwhile.
    list.Add(list);
    EXPECT_EQ(list.GetCount(), 8);
}

TEST(ColorTest, ColourWordsAreRedInTheLowByte)
{
    EXPECT_EQ(grolix::FromColorRef(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(grolix::FromColorRef(0x0000FF), QColor(255, 0, 0));
    // Red 0x12 goes into the low byte, green 0x34 into the middle and blue 0x56 into the high one.
    EXPECT_EQ(grolix::ToColorRef(QColor(0x12, 0x34, 0x56)), 0x563412u);
}

// The raw file is written once and shared by the suite's tests, so a test must leave it unchanged;
// each test builds its own plot around it.
class MarkerDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_raw = new RawFixture; }
    static void TearDownTestSuite() { delete s_raw; }
    static RawFixture* s_raw;

    // Adds a found peak from 2.8 to 3.2 minutes on a baseline of 100, as the plot set-up
    // adds it.
    static void AddPeak(CrawDisplaySet& set, int kind)
    {
        // The trace must be bound before this call, because the signal heights at both ends are
        // read from it. A failed assertion returns from this helper, not from the calling test.
        CpeaksTrace* trace = set.GetCurrentDisplayTrace(0);
        ASSERT_NE(trace, nullptr);
        const double s1 = trace->FindPeak(2.8)->intensity, s2 = trace->FindPeak(3.2)->intensity;
        set.Markers().Add(0, 0, 100.0, 100.0, 2.8, 3.2, 0, 0, 0, 0xFF0000, 0xFF0000, kind, 1, s1, s2, 0);
    }
    // The margin of 40 lets blended shading pass while white, grey and black, whose channels are
    // equal, do not.
    static bool Bluish(const QColor& c) { return c.blue() > c.red() + 40 && c.blue() > c.green() + 40; }
    static bool Reddish(const QColor& c) { return c.red() > c.blue() + 40 && c.red() > c.green() + 40; }
};
RawFixture* MarkerDrawTest::s_raw = nullptr;

TEST_F(MarkerDrawTest, FoundPeakIsShadedUpToTheSignalAndNoiseAndPositionAreRed)
{
    PlotHost plot;
    plot.Bind(*s_raw->raw, RawFixture::MassTrace(200.0));
    // This range holds the peak around 3, the position at 5 and the noise region from 7 to 7.5
    // minutes.
    plot.set->SetTimeRange(2.0, 8.0);
    AddPeak(*plot.set, Csymbol::kFoundPeak);
    plot.set->Markers().Add(0, 0, 2e4, 3e4, 7.0, 7.5, 0, 0, 0, 0x0000FF, 0x0000FF, Csymbol::kNoiseRegion, 1, 0, 0, 0);
    CCellLink link;
    link.m_dTime1 = link.m_dTime2 = 5.0;
    plot.set->NewMarker(link);
    plot.Draw();
    EXPECT_EQ(plot.set->NumMarkerItems(Csymbol::kFoundPeak), 1);
    EXPECT_EQ(plot.set->NumMarkerItems(Csymbol::kNoiseRegion), 1);
    EXPECT_EQ(plot.set->NumMarkerItems(Csymbol::kSpectrumPosition), 1);

    const QImage image = plot.host.grab().toImage();
    CcursorRegion* r = plot.input.Find(plot.set->PlotArea().center());
    ASSERT_NE(r, nullptr);
    // Turns a time and an intensity into a pixel of the grab, using the scale of the last layout.
    auto at = [&](double t, double y) { return image.pixelColor(int(r->XAtValue(t)), int(r->YAtValue(y))); };
    const double apex = plot.set->GetCurrentDisplayTrace(0)->FindPeak(3.0)->intensity;
    EXPECT_TRUE(Bluish(at(3.0, 0.5 * apex))) << "under the signal, above the baseline";
    EXPECT_TRUE(Bluish(at(2.9, 0.15 * apex)));
    EXPECT_FALSE(Bluish(at(3.15, 0.9 * apex))) << "above the signal on the tail";
    EXPECT_FALSE(Bluish(at(3.5, 0.3 * apex))) << "beyond the peak's end";
    // The middle of the region, which spans 7 to 7.5 minutes and 2e4 to 3e4; the next probe at 5e4
    // is above its top.
    EXPECT_TRUE(Reddish(at(7.25, 2.5e4))) << "inside the noise region";
    EXPECT_FALSE(Reddish(at(7.25, 5e4)));

    plot.set->Markers().Remove(Csymbol::kFoundPeak);
    // The removal shows in the item count and the picture after this redraw.
    plot.Draw();
    EXPECT_EQ(plot.set->NumMarkerItems(Csymbol::kFoundPeak), 0);
    EXPECT_FALSE(Bluish(plot.host.grab().toImage().pixelColor(int(r->XAtValue(3.0)), int(r->YAtValue(0.5 * apex)))));
    plot.set->ClearAnnotations();
    plot.Draw();
    // Counts are not negative, so a sum of 0 means both kinds are gone.
    EXPECT_EQ(plot.set->NumMarkerItems(Csymbol::kNoiseRegion) + plot.set->NumMarkerItems(Csymbol::kSpectrumPosition), 0);
}

TEST_F(MarkerDrawTest, HitTestFindsTheBaselineEndsOfADraggablePeak)
{
    for (int kind : {Csymbol::kFoundPeak, Csymbol::kFoundPeakFixed}) {
        SCOPED_TRACE(kind);
        PlotHost plot;
        plot.Bind(*s_raw->raw, RawFixture::MassTrace(200.0));
        plot.set->SetTimeRange(2.0, 4.0);
        AddPeak(*plot.set, kind);
        plot.Draw();
        CcursorRegion* r = plot.input.Find(plot.set->PlotArea().center());
        ASSERT_NE(r, nullptr);
        const QPointF end1(r->XAtValue(2.8), r->YAtValue(100.0));
        const QPointF end2(r->XAtValue(3.2), r->YAtValue(100.0));
        struct Row {
            QPointF p;
            bool hit;
            int edge;
        };
        // The fixed kind is drawn at the same place but must give no hit, even exactly on an end.
        const bool draggable = kind == Csymbol::kFoundPeak;
        // A point 3 pixels off in both directions, about 4.2 away, still hits; 8 pixels away
        // misses, and so does the middle of the baseline. Edge 1 is the end at 2.8 and edge 2 the
        // one at 3.2.
        const Row rows[] = {{end1, draggable, 1},
                            {end2 + QPointF(3, -3), draggable, 2},
                            {end1 + QPointF(8, 0), false, 0},
                            {(end1 + end2) / 2, false, 0}};
        for (const Row& row : rows) {
            CMarker m;
            int edge = 0;
            EXPECT_EQ(plot.set->HitTestMarker(row.p, &m, &edge), row.hit);
            // The marker and the edge are compared for hits only; after a miss their content is
            // left open.
            if (row.hit) {
                EXPECT_EQ(edge, row.edge);
                EXPECT_DOUBLE_EQ(m.x1, 2.8);
                EXPECT_DOUBLE_EQ(m.x2, 3.2);
            }
        }
    }
}

}  // namespace
