// What a display set draws: the trace on the line its points give, peak labels, the
// spectrum of a scan, and drawing into any painter (dialog frames, printing).
#include "PlotFixture.h"

#include <QImage>
#include <QPainter>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// A chromatogram's labels that would lie over each other are not drawn on top of each
// other (two SRM peaks 0.09 min apart wrote "3.61" over "3.70"): the taller peak keeps
// its label, one is left out only where it would lie over a shown one; a label of a peak
// outside the shown time range is not drawn. Zoomed in, both near labels show.
TEST(ChroLabelTest, NearLabelsAreNotDrawnOverEachOtherAndOnesOutsideTheRangeAreHidden)
{
    QTemporaryDir dir;
    MzmlWriter writer;
    writer.options.numScans = 1200;
    writer.options.gridPoints = 4;
    writer.options.noiseLevel = 50.0;
    writer.options.baseline = 100.0;
    writer.AddAnalyte({"tall", {200.0}, {1.0}, 3.00, 1e5, 0.02});
    writer.AddAnalyte({"near", {200.0}, {1.0}, 3.09, 9.6e4, 0.02});
    writer.AddAnalyte({"late", {200.0}, {1.0}, 7.00, 5e4, 0.03});
    const QString path = dir.filePath(QStringLiteral("Near.mzML"));
    QString error;
    ASSERT_TRUE(writer.Write(path, &error)) << error.toStdString();
    CRawfile raw(path);
    PlotHost plot({420, 300});
    plot.Bind(raw, RawFixture::MassTrace(200.0));
    plot.set->Chro().SetPeakDetectionAlgorithmAllTraces(0);
    auto* qcp = qobject_cast<QCustomPlot*>(plot.set->PlotWidget());
    ASSERT_NE(qcp, nullptr);
    struct Label {
        double time;
        QRectF box;
        bool visible;
    };
    auto labels = [&] {
        plot.Draw();
        qcp->replot(QCustomPlot::rpImmediateRefresh);
        std::vector<Label> out;
        for (int i = 0; i < qcp->itemCount(); ++i)
            if (auto* t = qobject_cast<QCPItemText*>(qcp->item(i)); t && !t->text().isEmpty())
                if (bool number = false; (t->text().section(u'\n', 0, 0).toDouble(&number), number))
                    out.push_back({t->position->coords().x(),
                                   QRectF(t->topLeft->pixelPosition(), t->bottomRight->pixelPosition()).normalized(),
                                   t->visible()});
        return out;
    };
    auto near = [](const std::vector<Label>& l, double t) {
        return std::find_if(l.begin(), l.end(), [t](const Label& x) { return std::abs(x.time - t) < 0.02; });
    };

    // The whole run: the two near peaks' labels would overlap.
    plot.set->SetTimeRange(0.0, 10.0);
    std::vector<Label> all = labels();
    ASSERT_NE(near(all, 3.00), all.end());
    ASSERT_NE(near(all, 3.09), all.end()) << "the near peak is found and labelled";
    EXPECT_TRUE(near(all, 3.00)->visible) << "the taller peak keeps its label";
    EXPECT_FALSE(near(all, 3.09)->visible);
    EXPECT_TRUE(near(all, 7.00) != all.end() && near(all, 7.00)->visible);
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all[i].visible) {
            EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Label& o) {
                return o.visible && o.box.adjusted(-2, 0, 2, 0).intersects(all[i].box);
            })) << all[i].time << " left out in the clear";
            continue;
        }
        for (size_t j = i + 1; j < all.size(); ++j)
            if (all[j].visible)
                EXPECT_FALSE(all[i].box.intersects(all[j].box)) << all[i].time << " over " << all[j].time;
    }

    // Zoomed in on the two: both labels, and none of the peak outside the range.
    plot.set->SetTimeRange(2.6, 3.5);
    std::vector<Label> zoomed = labels();
    ASSERT_NE(near(zoomed, 3.00), zoomed.end());
    ASSERT_NE(near(zoomed, 3.09), zoomed.end());
    EXPECT_TRUE(near(zoomed, 3.00)->visible);
    EXPECT_TRUE(near(zoomed, 3.09)->visible);
    for (const Label& l : zoomed)
        if (l.time < 2.6 || l.time > 3.5)
            EXPECT_FALSE(l.visible) << l.time << " is outside the range and drawn";
}

}  // namespace
