// The grid: its clients in order, the current cell chosen by a point, linked cells
// following the current cell's time range, the frame of an active grid.
#include "PlotFixture.h"

#include "suite/grolix/Color.h"

#include <QImage>

namespace {

TEST(GridTest, ClientsCurrentCellAndLinks)
{
    RawFixture raw;
    QWidget host;
    host.resize(900, 700);
    Cgrid grid(2, 1, &host);
    auto* top = new CrawDisplaySet;
    auto* bottom = new CrawDisplaySet;
    grid.SetClient(0, 0, top);
    grid.SetClient(1, 0, bottom);
    grid.SetGeometry(QRect(0, 0, 900, 700));
    CcursorInput input;
    input.SetHost(&host);
    for (CrawDisplaySet* s : {top, bottom}) {
        s->SetCursorInput(&input);
        s->SetTheDataObjToPlot(CDataObj(raw.raw.get(), CRawfile::kDetectorMS));
        s->Chro().SetChroTraceParms(RawFixture::MassTrace(200.0), 0, 0);
    }
    host.show();
    grid.Draw();
    QApplication::processEvents();

    Cgrid::Position pos;
    EXPECT_EQ(grid.FirstClient(pos), top);
    EXPECT_EQ(grid.NextClient(pos), bottom);
    EXPECT_EQ(grid.NextClient(pos), nullptr);
    EXPECT_EQ(grid.NextClient(pos), nullptr);
    EXPECT_EQ(grid.GetCurrent(), top);

    // The two plot areas are apart, one above the other, and each finds its own set.
    const QRectF a = top->PlotArea(), b = bottom->PlotArea();
    EXPECT_LT(a.bottom(), b.top());
    EXPECT_EQ(input.Find(a.center())->DisplaySet(), top);
    EXPECT_EQ(input.Find(b.center())->DisplaySet(), bottom);
    ASSERT_NE(top->ScrollBar(), nullptr);
    EXPECT_NE(top->ScrollBar(), bottom->ScrollBar());

    int follow = -1;
    grid.SetLink(0, 0, 2);
    EXPECT_TRUE(grid.SelectCell(b.center(), &follow));
    EXPECT_EQ(follow, 0);
    EXPECT_EQ(grid.GetCurrent(), bottom);
    EXPECT_FALSE(grid.SelectCell(b.center())) << "already current";
    EXPECT_FALSE(grid.SelectCell(QPointF(-5, -5)));
    EXPECT_TRUE(grid.SelectCell(a.center(), &follow));
    EXPECT_EQ(follow, 1);

    // The bottom cell follows the top cell's time range once linked.
    grid.SetLink(0, 0, 0);
    EXPECT_FALSE(grid.IsCurrentLinked());
    top->SetTimeRange(2.0, 4.0);
    EXPECT_FALSE(grid.UpdateLinks());
    grid.SetLink(1, 0, 1);
    EXPECT_TRUE(grid.IsCurrentLinked());
    EXPECT_TRUE(grid.UpdateLinks());
    double lo = 0, hi = 0;
    bottom->GetTimeRange(lo, hi);
    EXPECT_DOUBLE_EQ(lo, 2.0);
    EXPECT_DOUBLE_EQ(hi, 4.0);
    EXPECT_FALSE(grid.UpdateLinks());

    // The frame shows the active colour only while the grid is active.
    grid.SetFrame(5, 0xFF0000, 0xFF0000 /*same*/, 0);
    grid.SetFrame(5, 0x0000FF, 0xC0C0C0, 0);
    grid.SetActive(1);
    QImage img = grid.Widget()->grab().toImage();
    EXPECT_EQ(img.pixelColor(1, 350), grolix::FromColorRef(0x0000FF));
    grid.SetActive(0);
    img = grid.Widget()->grab().toImage();
    EXPECT_EQ(img.pixelColor(1, 350), grolix::FromColorRef(0xC0C0C0));

    // An emptied cell is skipped.
    grid.SetClient(0, 0, nullptr);
    EXPECT_EQ(grid.FirstClient(pos), bottom);
}

}  // namespace
