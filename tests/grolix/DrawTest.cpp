// What a display set draws: the trace on the line its points give, peak labels, the
// spectrum of a scan, and drawing into any painter (dialog frames, printing).
#include "PlotFixture.h"

#include <QImage>
#include <QPainter>

namespace {

bool Dark(const QImage& img, QPointF p, int radius = 1)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p.toPoint() + QPoint(dx, dy);
            if (img.rect().contains(q) && qGray(img.pixel(q)) < 100)
                return true;
        }
    return false;
}

class DrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_raw = new RawFixture; }
    static void TearDownTestSuite() { delete s_raw; }
    static RawFixture* s_raw;
};
RawFixture* DrawTest::s_raw = nullptr;

TEST_F(DrawTest, TraceIsDrawnThroughItsPointsAndLabelsFollowTheAlgorithm)
{
    PlotHost plot;
    plot.Bind(*s_raw->raw, RawFixture::MassTrace(200.0));
    plot.set->Chro().Look().m_crTrace[0] = 0x000000;   // black, so that the line's pixels read dark
    plot.set->SetTimeRange(2.0, 4.0);
    plot.set->Chro().SetPeakDetectionAlgorithmAllTraces(0);
    plot.Draw();
    EXPECT_TRUE(plot.set->ShownMessage().isEmpty());
    EXPECT_EQ(plot.set->NumLabelItems(), 1);
    CpeaksTrace* trace = plot.set->GetCurrentDisplayTrace(0);
    ASSERT_NE(trace, nullptr);
    const QImage img = plot.host.grab().toImage();
    CcursorRegion* r = plot.input.Find(plot.set->PlotArea().center());
    for (double t : {2.7, 2.95, 3.0, 3.1, 3.4}) {
        SCOPED_TRACE(t);
        const CdataPoint* p = trace->FindPeak(t);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(Dark(img, QPointF(r->XAtValue(p->time), r->YAtValue(p->intensity))));
    }
    // Half way up the left flank and 30 pixels to the right of it lies nothing.
    const double apex = trace->FindPeak(3.0)->intensity;
    EXPECT_FALSE(Dark(img, QPointF(r->XAtValue(2.2), r->YAtValue(0.5 * apex)), 2));

    plot.set->Chro().SetPeakDetectionAlgorithmAllTraces(-1);
    plot.Draw();
    EXPECT_EQ(plot.set->NumLabelItems(), 0);
    // A peak handed over is labelled at its apex even without an algorithm.
    auto* peak = new CPeak;
    peak->SetApex(3.0, apex, 100.0);
    plot.set->Chro().Data().AddPeak(peak);
    plot.Draw();
    EXPECT_EQ(plot.set->NumLabelItems(), 1);
    plot.set->Chro().ActionsClearAll(0);
    plot.Draw();
    EXPECT_EQ(plot.set->NumLabelItems(), 0);
}

TEST_F(DrawTest, SpectrumOfTheScanNearestATime)
{
    PlotHost plot({800, 500}, CrawDisplaySet::kSpectrumReport);
    plot.set->SetTheDataObjToPlot(CDataObj(s_raw->raw.get(), CRawfile::kDetectorMS));
    EXPECT_EQ(plot.set->GetDisplayType(), 0);
    CspecDisplay& spec = plot.set->Spec();
    spec.SetDisplayDecimal(3);
    plot.set->SetTimeRange(3.0, 3.0);
    const int scan = s_raw->raw->ScanAtTime(3.0, CFilter(), CRawfile::kNearestScan);
    EXPECT_EQ(spec.Scan(), scan);
    EXPECT_TRUE(std::find(spec.Masses().begin(), spec.Masses().end(), 200.0) != spec.Masses().end());
    double lo = 0, hi = 0;
    plot.set->GetMassLimits(lo, hi);
    EXPECT_LE(lo, 200.0);
    EXPECT_GE(hi, 300.0);
    plot.set->RangeZoom();
    EXPECT_TRUE(plot.set->RangeFull());
    plot.set->GetMassRange(lo, hi);
    double l2 = 0, h2 = 0;
    plot.set->GetMassLimits(l2, h2);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(l2, h2));
    plot.Draw();
    EXPECT_GE(plot.set->NumLabelItems(), 1);
    EXPECT_EQ(plot.input.Find(plot.set->PlotArea().center(), 0)->Kind(), 0);
    int xt = -1;
    plot.input.Find(plot.set->PlotArea().center())->XValue(400, &xt);
    EXPECT_EQ(xt, grolix::kInputMass);

    // A position on a time axis picks the spectrum at its time; the first scan by number.
    CCellLink link;
    link.m_dTime1 = link.m_dTime2 = 6.0;
    link.m_nXAxisType = grolix::kInputTime;
    link.m_nKind = 2;
    EXPECT_EQ(plot.set->UpdateLink(link, 1), 1);
    EXPECT_EQ(spec.Scan(), s_raw->raw->ScanAtTime(6.0, CFilter(), CRawfile::kNearestScan));
    plot.set->SetScanRange(1, 1);
    EXPECT_EQ(spec.Scan(), 1);
}

TEST_F(DrawTest, ASetOutsideAGridDrawsIntoAnyPainter)
{
    for (int kind : {CrawDisplaySet::kSpectrumReport, CrawDisplaySet::kChromatogramReport}) {
        SCOPED_TRACE(kind);
        CrawDisplaySet set(kind);
        set.SetTheDataObjToPlot(CDataObj(s_raw->raw.get(), CRawfile::kDetectorMS));
        set.Chro().SetChroTraceParms(RawFixture::MassTrace(200.0), 0, -1);
        set.SetTimeRange(3.0, 3.0);
        QImage img(400, 250, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        set.DrawInto(p, QRect(20, 10, 360, 230));
        p.end();
        int dark = 0;
        for (int y = 10; y < 240; ++y)
            for (int x = 20; x < 380; ++x)
                dark += qGray(img.pixel(x, y)) < 100;
        EXPECT_GT(dark, 200);
        EXPECT_EQ(qGray(img.pixel(5, 5)), 255) << "nothing outside the rectangle";
    }
}

// Zooming in a chromatogram's time keeps its drawn points handed over once.
TEST_F(DrawTest, ZoomRedrawsWithoutHandingThePointsOverAgain)
{
    PlotHost plot;
    plot.Bind(*s_raw->raw, RawFixture::MassTrace(200.0));
    plot.Draw();
    const int builds = grolix::TraceCacheBuilds();
    const auto* before = plot.set->GetCurrentDisplayTrace(0)->Data();
    plot.set->RangeZoom();
    plot.set->ExpandVertical();
    plot.Draw();
    EXPECT_EQ(plot.set->GetCurrentDisplayTrace(0)->Data(), before);
    EXPECT_EQ(grolix::TraceCacheBuilds(), builds);
}

}  // namespace
