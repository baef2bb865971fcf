// What the chromatogram view keeps and how it converts: the display options accepted or
// cancelled, the zoom through a save and reopen, the conversion against the plot
// area's geometry at several sizes and ranges.

#include <QTest>

#include "ChroFixture.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/KVRFile.h"

namespace {

// A view that counts the hints it receives by code.
class HintCounter : public CView {
public:
    void OnUpdate(CView*, long lHint, CTalloGlobalData*) override { counts[lHint]++; }
    std::map<long, int> counts;
};

// A save writes audit records: the fixture has an audit database of its own (never one
// an earlier fixture left the session pointing at and has removed since).
class ChroViewStateTest : public ChroAuditFixture {
public:
    void SetUp() override {
        ChroAuditFixture::SetUp();
        m_old = platform::SetPrompts(&prompts);
    }
    void TearDown() override {
        platform::SetPrompts(m_old);
        ChroAuditFixture::TearDown();
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join(u'\n').toStdString();
        EXPECT_EQ(prompts.Pending(), 0);
    }
    platform::ScriptedPrompts prompts;

private:
    platform::PromptService* m_old = nullptr;
};

TEST_F(ChroViewStateTest, DisplayOptionsAcceptedOrCancelled) {
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        Load();
        MakeView();
        view->OnCommand(ID_RESET_ZOOM);
        view->OnCommand(ID_ZOOM_IN_Y);
        ASSERT_TRUE(view->m_bZoomY);
        HintCounter hints;
        doc->AddView(&hints);
        doc->SetModifiedFlag(false);
        const double threshold = theApp.m_chroDisplayOptions.m_dLabelThreshold;
        prompts.ExpectDialog(QStringLiteral("ChroDisplayOptions"), accept ? platform::IDOK : platform::IDCANCEL,
                             {{QStringLiteral("labelThreshold"), threshold + 25.0}});
        view->OnCommand(ID_PEAK_DISPLAY_OPTIONS);
        // Either way every view reloads; only options taken modify the document.
        EXPECT_EQ(hints.counts[kHintDataChanged], 1);
        EXPECT_EQ(doc->IsModified(), accept);
        if (accept) {
            EXPECT_EQ(theApp.m_chroDisplayOptions.m_dLabelThreshold, threshold + 25.0);
            // The time range shown is held, the intensity zoom dropped.
            EXPECT_TRUE(view->m_bZoomX);
            EXPECT_FALSE(view->m_bZoomY);
            EXPECT_EQ(Info().GetWord(CTalloInfo::kChroXZoom), 1);
            EXPECT_EQ(Info().GetWord(CTalloInfo::kChroYZoom), 0);
            double lo = 0, hi = 0;
            view->DisplaySet()->GetTimeRange(lo, hi);
            EXPECT_DOUBLE_EQ(Info().GetDouble(CTalloInfo::kChroXStart), lo);
            EXPECT_DOUBLE_EQ(Info().GetDouble(CTalloInfo::kChroXEnd), hi);
            theApp.m_chroDisplayOptions.m_dLabelThreshold = threshold;
        } else {
            EXPECT_EQ(theApp.m_chroDisplayOptions.m_dLabelThreshold, threshold);
            EXPECT_FALSE(view->m_bZoomX);
            EXPECT_TRUE(view->m_bZoomY);
        }
        doc->RemoveView(&hints);
        Renew();
    }
}

TEST_F(ChroViewStateTest, TheZoomSurvivesASaveAndReopen) {
    Load();
    const int row = doc->GetCurrentSampleIndex();
    const QString component = doc->GetCurrentComponentName();
    MakeView();
    view->OnCommand(ID_RESET_ZOOM);
    view->OnCommand(ID_ZOOM_IN_X);
    view->OnCommand(ID_ZOOM_IN_X);
    view->OnCommand(ID_ZOOM_IN_Y);
    double lo = 0, hi = 0, ylo = 0, yhi = 0;
    view->DisplaySet()->GetTimeRange(lo, hi);
    view->DisplaySet()->GetIntensityRange(ylo, yhi);
    const QString path = m_profile.filePath(QStringLiteral("Zoomed.kvr"));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    view.reset();
    doc.reset();

    doc = std::make_unique<CMerovanDoc>(&theApp);
    doc->OnNewDocument();
    prompts.ExpectDialog(QStringLiteral("10737"), platform::IDOK);
    ASSERT_TRUE(doc->OpenKVRFile(path, false));
    EXPECT_EQ(Info().GetWord(CTalloInfo::kChroXZoom), 1);
    EXPECT_EQ(Info().GetWord(CTalloInfo::kChroYZoom), 1);
    doc->SetCurrentSampleIndex(row);
    doc->ChooseListComponent(component, nullptr);
        ASSERT_EQ(doc->GetCurrentComponentName(), component);
    MakeView();
    EXPECT_TRUE(view->m_bZoomX);
    EXPECT_TRUE(view->m_bZoomY);
    double lo2 = 0, hi2 = 0, ylo2 = 0, yhi2 = 0;
    view->DisplaySet()->GetTimeRange(lo2, hi2);
    view->DisplaySet()->GetIntensityRange(ylo2, yhi2);
    EXPECT_NEAR(lo2, lo, 1e-9);
    EXPECT_NEAR(hi2, hi, 1e-9);
    EXPECT_NEAR(ylo2, ylo, 1e-6);
    EXPECT_NEAR(yhi2, yhi, 1e-6);
}

TEST_F(ChroViewStateTest, ConversionFollowsThePlotAreaAtEverySizeAndRange) {
    Load();
    MakeView();
    struct Case {
        QSize size;
        int zoomInX;   // Zoom In X steps from the full range
        int zoomInY;
    };
    const Case cases[] = {{{600, 300}, 0, 0}, {{900, 500}, 2, 0}, {{1400, 800}, 1, 2}, {{700, 900}, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " x" << c.zoomInX << " y"
                                        << c.zoomInY);
        view->OnCommand(ID_RESET_ZOOM);
        view->resize(c.size);
        QApplication::processEvents();
        for (int i = 0; i < c.zoomInX; ++i)
            view->OnCommand(ID_ZOOM_IN_X);
        for (int i = 0; i < c.zoomInY; ++i)
            view->OnCommand(ID_ZOOM_IN_Y);
        CrawDisplaySet* set = view->DisplaySet();
        set->Draw();
        const QRectF area = set->PlotArea();
        double t0 = 0, t1 = 0;
        set->GetTimeRange(t0, t1);
        const CcursorRegion region(set);
        // The shown range ends lie on the plot area's edges.
        EXPECT_NEAR(region.XAtValue(t0), area.left(), 0.5);
        EXPECT_NEAR(region.XAtValue(t1), area.right(), 0.5);
        // Within half a pixel's worth in time at a pixel inside.
        const double perPixel = (t1 - t0) / area.width();
        const double x = area.left() + 0.3 * area.width();
        EXPECT_NEAR(region.XValue(x), t0 + (x - area.left()) * perPixel, 0.5 * perPixel);
        // A range inside converts; one starting outside the plot area (the heading) fails
        // and leaves the outputs alone.
        int xt = 4, yt = 4;
        double x1 = -7, x2 = -7, y1 = -7, y2 = -7;
        const QPointF in1 = area.center(), in2 = area.center() + QPointF(20, 10);
        EXPECT_EQ(view->CursorInput().ConvertRange(in1, in2, &xt, &x1, &x2, &yt, &y1, &y2, 0, 0), 1);
        EXPECT_EQ(xt, 1);
        EXPECT_LT(x1, x2);
        EXPECT_GT(y1, y2);
        x1 = x2 = y1 = y2 = -7;
        const QPointF above(area.center().x(), area.top() - 5);
        EXPECT_EQ(view->CursorInput().ConvertRange(above, in1, &xt, &x1, &x2, &yt, &y1, &y2, 0, 0), 0);
        EXPECT_EQ(x1, -7);
        EXPECT_EQ(y2, -7);
    }
}

TEST_F(ChroViewStateTest, ATraceTheRawFileCannotGiveDrawsAnEmptyPlotWithItsError) {
    Load();
    MakeView();
    ASSERT_TRUE(view->DisplaySet()->ShownMessage().isEmpty());
    // A detector the raw file does not have.
    doc->GetCurrentComponent()->MethodSettings().DetectorType(3);
    view->OnUpdate(nullptr, kHintDataChanged, nullptr);
    view->DisplaySet()->Draw();
    CpeaksTrace* trace = view->DisplaySet()->GetCurrentDisplayTrace(0);
    EXPECT_TRUE(!trace || trace->NumPoints() == 0);
    EXPECT_FALSE(view->DisplaySet()->ShownMessage().isEmpty());
    EXPECT_FALSE(view->grab().isNull());
}

} // namespace
