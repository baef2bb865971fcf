// The crosshair lives on a buffered overlay: moving it repaints that layer alone (the
// plot is not replotted) and it shows where it was put.
#include "PlotFixture.h"

#include <QImage>

namespace {

TEST(CrossHairTest, MovingItRepaintsOnlyTheOverlay)
{
    RawFixture raw;
    PlotHost plot;
    plot.Bind(*raw.raw, RawFixture::MassTrace(200.0));
    plot.Draw();
    const int before = plot.set->ReplotCount();
    EXPECT_GT(before, 0);

    const QRectF area = plot.set->PlotArea();
    const QPointF p1 = area.center() + QPointF(-100, 40), p2 = area.center() + QPointF(120, -60);
    CcrossHair cross(10);
    cross.MoveTo(plot.input, p1);
    EXPECT_FALSE(cross.IsDrawn());
    cross.Draw();
    EXPECT_TRUE(cross.IsDrawn());
    cross.MoveTo(plot.input, p2);
    QApplication::processEvents();
    EXPECT_EQ(plot.set->ReplotCount(), before);

    auto greyAt = [&](const QImage& img, QPointF p) { return qGray(img.pixel(p.toPoint())); };
    QImage img = plot.host.grab().toImage();
    // On the lines through p2, away from the trace near the baseline.
    EXPECT_LT(greyAt(img, QPointF(p2.x(), area.top() + 5)), 200);
    EXPECT_LT(greyAt(img, QPointF(area.right() - 5, p2.y())), 200);
    EXPECT_GT(greyAt(img, QPointF(p1.x(), area.top() + 5)), 200) << "the old position was wiped";

    cross.Draw();  // taken off
    EXPECT_FALSE(cross.IsDrawn());
    img = plot.host.grab().toImage();
    EXPECT_GT(greyAt(img, QPointF(p2.x(), area.top() + 5)), 200);
    EXPECT_EQ(plot.set->ReplotCount(), before);

    // Outside every region it is not drawn anywhere.
    cross.MoveTo(plot.input, QPointF(2, 2));
    cross.Draw();
    EXPECT_TRUE(cross.IsDrawn());
    img = plot.host.grab().toImage();
    EXPECT_GT(greyAt(img, QPointF(p2.x(), area.top() + 5)), 200);
}

TEST(CursorPickTest, BandKindsAndEndPoints)
{
    RawFixture raw;
    PlotHost plot;
    plot.Bind(*raw.raw, RawFixture::MassTrace(200.0));
    plot.Draw();
    const QRectF a = plot.set->PlotArea();
    const QPointF c = a.center();
    struct Row {
        QPointF to;
        int kind;
    };
    for (const Row& r : {Row{c, 2}, Row{c + QPointF(100, 10), 2}, Row{c + QPointF(5, 90), 3}, Row{c + QPointF(60, 60), 5}}) {
        CcursorPick pick;
        pick.Start(plot.input.Find(c), c, 1);
        pick.Move(r.to);
        QPointF e1, e2;
        EXPECT_EQ(pick.End(&e1, &e2), r.kind);
        EXPECT_EQ(e1, c);
        EXPECT_EQ(e2, r.to);
        EXPECT_FALSE(pick.IsActive());
    }
    // The moving end stays in the region; other styles answer their style.
    CcursorPick pick;
    pick.Start(plot.input.Find(c), c, c, 8, Csymbol::kBaseline);
    pick.Move(QPointF(a.right() + 50, a.bottom() + 50));
    QPointF e1, e2;
    pick.EndPoints(e1, e2);
    EXPECT_EQ(e2, QPointF(a.right(), a.bottom()));
    EXPECT_EQ(pick.End(), 8);
    EXPECT_EQ(pick.End(), 0) << "no band is active any more";
    CcursorPick none;
    none.Start(nullptr, c, 1);
    EXPECT_FALSE(none.IsActive());
}

}  // namespace

namespace {

// A crosshair whose display set went away draws nowhere and does not fail.
TEST(CrossHairTest, ADisplaySetThatWentAwayIsNotDrawnOn)
{
    RawFixture raw;
    PlotHost plot;
    plot.Bind(*raw.raw, RawFixture::MassTrace(200.0));
    plot.Draw();
    CcrossHair cross;
    cross.MoveTo(plot.input, plot.set->PlotArea().center());
    cross.Draw();
    plot.grid->SetClient(0, 0, nullptr);
    plot.set = nullptr;
    cross.Draw();
    EXPECT_FALSE(cross.IsDrawn());
    cross.MoveTo(plot.input, QPointF(100, 100));
    cross.Draw();
    EXPECT_TRUE(cross.IsDrawn());
    EXPECT_EQ(plot.input.NumRegions(), 0);
}

}  // namespace
