// The chromatogram view on the demo batch, offscreen through the real widget.

#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ChroFixture.h"
#include "QtAppEnvironment.h"
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "tests/support/DemoDocument.h"
#include "views/TalloChroSpecView.h"

namespace {

class ChroViewTest : public ChroFixture {};

// Load() is left out on purpose, so the document has no raw file and the view must cope with that
// when it updates its commands and when it paints.
TEST_F(ChroViewTest, WithoutARawFileTheCommandsAreDisabled) {
    MakeView();
    EXPECT_EQ(doc->GetRawfile(), nullptr);
    for (unsigned id : {ID_ZOOM_IN_Y, ID_ZOOM_IN_X, ID_NORMALIZE, ID_SPECTRUM_POSITION})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(view->Heading().Pieces().empty());
    // grab() renders the widget, so this runs the painting code without any data.
    const QImage image = view->grab().toImage();
    EXPECT_FALSE(image.isNull());
}

TEST_F(ChroViewTest, DrawsTheCurrentSampleWithItsPeakAndHeading) {
    Load();
    ASSERT_NE(doc->GetRawfile(), nullptr);
    MakeView();
    CrawDisplaySet* set = view->DisplaySet();
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(set->Chro().Trace());
    EXPECT_GT(set->Chro().Trace()->t.size(), 10u);
    // The marker is checked just when the sample has a peak. The peak may be drawn with either of
    // the two symbols, so their counts together must be one.
    if (doc->GetCurrentPeak()) {
        EXPECT_EQ(set->Markers().Count(Csymbol::kFoundPeakFixed) + set->Markers().Count(Csymbol::kFoundPeak), 1);
    }
    const QPixmap shot = view->grab();
    // An image of the pane for a look by eye (not part of the checks).
    if (const QString path = qEnvironmentVariable("MEROVAN_CHRO_SNAPSHOT"); !path.isEmpty())
        shot.save(path);
    ASSERT_FALSE(view->Heading().Pieces().empty());
    EXPECT_TRUE(view->Heading().Pieces()[0].text.contains(QStringLiteral("   (")));
    for (unsigned id : {ID_ZOOM_IN_Y, ID_ZOOM_IN_X, ID_NORMALIZE, ID_RESET_ZOOM, ID_PEAK_DISPLAY_OPTIONS})
        EXPECT_TRUE(Enabled(id)) << id;
}

// The zoom lives in the view's flags and in the document's record. The test sets it through
// commands, destroys the view and expects a new one to take the range from the record.
TEST_F(ChroViewTest, ZoomIsKeptInTheRecordThroughAPaneRebuild) {
    Load();
    MakeView();
    view->OnCommand(ID_ZOOM_IN_X);
    view->OnCommand(ID_ZOOM_IN_X);
    view->OnCommand(ID_ZOOM_IN_Y);
    ASSERT_TRUE(view->m_bZoomX);
    ASSERT_TRUE(view->m_bZoomY);
    EXPECT_EQ(Info().GetWord(CTalloInfo::kChroXZoom), 1);
    EXPECT_EQ(Info().GetWord(CTalloInfo::kChroYZoom), 1);
    // Kept in locals, as they are compared with the first view's range and again with that of the
    // view built later.
    const double x0 = Info().GetDouble(CTalloInfo::kChroXStart), x1 = Info().GetDouble(CTalloInfo::kChroXEnd);
    EXPECT_LT(x0, x1);
    EXPECT_GT(Info().GetDouble(CTalloInfo::kChroYHigh), Info().GetDouble(CTalloInfo::kChroYLow));
    double lo = 0.0, hi = 0.0;
    view->DisplaySet()->GetTimeRange(lo, hi);
    EXPECT_DOUBLE_EQ(lo, x0);
    EXPECT_DOUBLE_EQ(hi, x1);

    // A new view (the panes rebuilt) shows the kept range.
    view.reset();
    // With the view gone, no cell link time may remain in the document; a negative value means
    // there is none.
    EXPECT_LT(doc->GetCellLinkTime(), 0.0);
    MakeView();
    EXPECT_TRUE(view->m_bZoomX);
    view->DisplaySet()->GetTimeRange(lo, hi);
    EXPECT_NEAR(lo, x0, 1e-9);
    EXPECT_NEAR(hi, x1, 1e-9);

    // Selecting a sample drops only the Y zoom; reset drops both.
    view->OnUpdate(nullptr, kHintSampleSelected, nullptr);
    EXPECT_TRUE(view->m_bZoomX);
    EXPECT_FALSE(view->m_bZoomY);
    EXPECT_EQ(Info().GetWord(CTalloInfo::kChroYZoom), 0);
    view->OnCommand(ID_RESET_ZOOM);
    EXPECT_FALSE(view->m_bZoomX);
    EXPECT_EQ(Info().GetWord(CTalloInfo::kChroXZoom), 0);
}

TEST_F(ChroViewTest, HintsAndTheKeptZoom) {
    Load();
    MakeView();
    struct Case {
        long hint;
        bool withObject;
        int viewMode;
        bool keepX, keepY;
    };
    // Whether a hint drops the zoom can depend on more than its code: a bracket change keeps both
    // axes when it carries an object and drops both without one, and a component change drops both
    // in view mode 0 but keeps them in mode 1.
    const Case cases[] = {
        {kHintSampleSelected, false, 0, true, false},   {kHintResultsTabChanged, false, 0, false, false},
        {kHintResultsTabChanged, false, 1, false, false}, {kHintComponentChanged, false, 0, false, false},
        {kHintBracketChanged, false, 0, false, false},  {kHintBracketChanged, true, 0, true, true},
        {kHintComponentChanged, false, 1, true, true},  {kHintResultsChanged, false, 0, true, true},
        {kHintSpectrumPosition, false, 0, true, true},  {kHintRedrawPlots, false, 0, true, true},
    };
    const int savedMode = Info().GetViewMode();
    // Serves merely as a non-null address for the hints that carry an object.
    int hintObject = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hint << " object " << c.withObject << " mode " << c.viewMode);
        // The zoom is remembered in mode 0 because mode 1 does not write it to the record. The
        // case's own mode is set afterwards, just before the hint.
        Info().SetViewMode(0);
        view->RememberZoom(1.0, 2.0, 10.0, 50.0);
        Info().SetViewMode(c.viewMode);
        view->OnUpdate(nullptr, c.hint, c.withObject ? reinterpret_cast<CTalloGlobalData*>(&hintObject) : nullptr);
        EXPECT_EQ(view->m_bZoomX, c.keepX);
        EXPECT_EQ(view->m_bZoomY, c.keepY);
        // The record's time flag must agree with the view in both modes, or a rebuilt view would
        // come up with another range.
        EXPECT_EQ(Info().GetWord(CTalloInfo::kChroXZoom) != 0, c.keepX);
    }
    Info().SetViewMode(savedMode);
}

TEST_F(ChroViewTest, RememberZoomHoldsOnlyAxesThatMoved) {
    Load();
    MakeView();
    view->OnCommand(ID_RESET_ZOOM);
    // A range of 1e-7 is too narrow to count as a zoom, and equal ends mean that the axis did not
    // move.
    view->RememberZoom(2.0, 2.0 + 1e-7, 0.0, 0.0);
    EXPECT_FALSE(view->m_bZoomX);
    EXPECT_FALSE(view->m_bZoomY);
    view->RememberZoom(0.0, 0.0, 0.0, 50.0);
    EXPECT_FALSE(view->m_bZoomX);
    EXPECT_TRUE(view->m_bZoomY);
    const double span = view->DisplaySet()->Chro().FullSpan();
    // The intensity limits are given in percent of the full span and recorded in absolute units:
    // 50 becomes 0.5 * span. The tolerance scales with the span too.
    EXPECT_NEAR(Info().GetDouble(CTalloInfo::kChroYHigh), 0.5 * span, 1e-6 * span);
    // View mode 1: the view holds the range, the record does not.
    Info().SetViewMode(1);
    view->RememberZoom(3.0, 4.0, 0.0, 0.0);
    EXPECT_TRUE(view->m_bZoomX);
    // The reset above had cleared this flag, so zero shows that RememberZoom left the record alone
    // while the view took the range.
    EXPECT_EQ(Info().GetWord(CTalloInfo::kChroXZoom), 0);
    Info().SetViewMode(0);
}

TEST_F(ChroViewTest, ResetInAutoRangeKeepsAutoRange) {
    Load();
    MakeView();
    view->OnCommand(ID_AUTO_RANGE);
    view->OnCommand(ID_RESET_ZOOM);
    // Norm mode 2 is the one auto range uses; the reset may drop the zoom but not this mode.
    EXPECT_EQ(view->DisplaySet()->GetActiveDisplay()->GetNormMode(), 2);
}

} // namespace

// Initialised before main, so the environment is registered by the time the tests start, and it
// serves the whole test program. GoogleTest owns and deletes the object; the pointer exists just
// to make the call run.
static ::testing::Environment* const s_qtEnvironment = ::testing::AddGlobalTestEnvironment(new ViewsQtEnvironment);
