// The calibration curve view on the demo batch, on the real compliance store: the
// builds, the calculated-amount marker, the kept zoom, the pop-up menus, Copy Graph and
// Save Calibration File; mouse work offscreen through the real widget with gestures in
// data coordinates converted by the graph.

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include <qcustomplot.h>

#include "QtAppEnvironment.h"
#include "saving/SaveFixture.h"
#include "compliance/UserRights.h"
#include "platform/Commands.h"
#include "platform/System.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/Hints.h"
#include "suite/bemrin/OstrelVavevidiHelper.h"
#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/FixedCalibration.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloGlobalData.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"
#include "tests/support/DemoDocument.h"
#include "tests/support/TrailTamper.h"
#include "views/CaliCurveView.h"

namespace {

// A view that keeps the hints it receives.
struct HintRecorder : CView {
    QList<QPair<long, QPair<int, int>>> hints;
    void OnUpdate(CView*, long lHint, CTalloGlobalData* pHint) override {
        hints.append({lHint, pHint ? qMakePair(pHint->ResultsType(), pHint->Row()) : qMakePair(-1, -1)});
    }
};

// A settings sheet or exclusion list that records what its owner asks of it.
struct RecordingSheet : CCalSheetWindow {
    CCaliCurveView* owner = nullptr;
    bool list = false;
    int reloads = 0, centred = 0;
    static inline int s_destroyed = 0;
    void Reload() override { ++reloads; }
    void CenterWindow() override { ++centred; }
    void DestroyWindow() override {
        ++s_destroyed;
        CCaliCurveView* o = owner;
        const bool isList = list;
        delete this;
        if (o)
            isList ? o->OnExclusionListDestroyed() : o->OnCalSheetDestroyed();
    }
};

class CaliViewTest : public SaveFixture {
protected:
    static void SetUpTestSuite() { s_folder = new QTemporaryDir; }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        SaveFixture::SetUp();
        theApp.SetDocument(doc.get());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        ASSERT_TRUE(doc->OnNewDocument());
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, s_folder->path(), &error)) << error.toStdString();
        doc->SetCurrentFilePath(s_folder->filePath("Demo.SLD"));
        doc->AddView(&recorder);
    }
    void TearDown() override {
        view.reset();
        doc->RemoveView(&recorder);
        SetCalSheetMaker(nullptr);
        SetExclusionListMaker(nullptr);
        SaveFixture::TearDown();
    }
    void Choose(const QString& component, int sampleType = 3) {
        doc->SelectComponentByName(component, true);
        CTalloFile* file = doc->GetTalloFile();
        for (int i = 0; i < file->NumSeqRows(); ++i)
            if (file->SeqRow(i)->SampleType() == sampleType) {
                doc->SetCurrentSampleIndex(i);
                doc->ReloadCurrentComponent();
                break;
            }
    }
    void MakeView() {
        view = std::make_unique<CCaliCurveView>(doc.get());
        view->resize(700, 480);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->repaint();
        QCoreApplication::processEvents();
    }
    CComponentIO* Method() { return doc->GetCurrentComponent()->GetComponent(0, 0); }
    CTalloInfo& Info() { return doc->GetTalloFile()->GetTalloInfo(); }
    QPoint At(double amount, double response) {
        return QPointF(view->Graph().ValueToX(amount), view->Graph().ValueToY(response)).toPoint();
    }
    // The first calibration point with a sample row, by index.
    int PointWithRow() const {
        const auto& points = view->Graph().PointMarkers();
        for (int i = 0; i < int(points.size()); ++i)
            if (points[size_t(i)].row >= 0)
                return i;
        return -1;
    }
    // Three standards' responses (100, 110, 90) in an internal standard's one level.
    static void AddIstdReplicates(CComponentIO& s, CTalloFile* file) {
        if (s.NumCalLevels() == 0)
            s.AddCalLevel(CLevel(QStringLiteral("ISTD"), s.ISTDAmount()));
        CLevel* level = s.GetCalLevel(0);
        level->DeleteAllReplicates();
        const double responses[] = {100.0, 110.0, 90.0};
        for (int i = 0, k = 0; i < file->NumSeqRows() && k < 3; ++i)
            if (file->SeqRow(i)->SampleType() >= 3) {
                CReplicate r;
                r.Amount(s.ISTDAmount());
                r.AreaResponse(responses[k++]);
                r.ResultFileName(file->SeqRow(i)->RawFile());
                level->AddReplicate(r);
            }
    }
    void Drag(const QPoint& a, const QPoint& b) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, a);
        QTest::mouseMove(view.get(), (a + b) / 2);
        QTest::mouseMove(view.get(), b);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, b);
    }

    static QTemporaryDir* s_folder;
    HintRecorder recorder;
    std::unique_ptr<CCaliCurveView> view;
};
QTemporaryDir* CaliViewTest::s_folder = nullptr;

TEST_F(CaliViewTest, BuildOfATargetAndOfTheInternalStandard) {
    struct Case {
        const char* name;
        QString component;
        void (*change)(CComponentIO&, CTalloFile*);
        double upper;         // X range end
        bool fitted;
        QString yLabel;
        double yAxisWidth;    // < 0: not checked
    };
    const Case cases[] = {
        {"as made", "Caffeine", [](CComponentIO&, CTalloFile*) {}, 550.0, true, "Area Ratio", 4.1},
        {"last two levels without replicates", "Caffeine",
         [](CComponentIO& s, CTalloFile*) {
             for (int l = s.NumCalLevels() - 2; l < s.NumCalLevels(); ++l)
                 s.GetCalLevel(l)->DeleteAllReplicates();
         },
         0.0 /* from the data */, true, "Area Ratio", 4.1},
        {"no replicate anywhere", "Caffeine",
         [](CComponentIO& s, CTalloFile*) {
             for (int l = 0; l < s.NumCalLevels(); ++l)
                 s.GetCalLevel(l)->DeleteAllReplicates();
         },
         110.0, false, "Area Ratio", -1},
        {"heights", "Caffeine", [](CComponentIO& s, CTalloFile*) { s.response_index(1); }, 550.0, true, "Height Ratio", 4.1},
        {"internal standard", "Caffeine-d9",
         &AddIstdReplicates,
         100.0, true, "Area", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        Choose(c.component);
        CComponentIO saved = *Method();
        c.change(*Method(), doc->GetTalloFile());
        double upper = c.upper;
        if (upper == 0.0) {
            for (int l = Method()->NumCalLevels() - 1; l >= 0; --l)
                if (Method()->GetCalLevel(l)->NumReplicates() > 0) {
                    upper = 1.1 * Method()->GetCalLevel(l)->BaseAmount();
                    break;
                }
        }
        MakeView();
        ASSERT_NE(view->Curve(), nullptr);
        CCaliCurveGraph& g = view->Graph();
        double lo = 0.0, hi = 0.0;
        g.GetXRange(lo, hi);
        EXPECT_DOUBLE_EQ(lo, 0.0);
        EXPECT_NEAR(hi, upper, 1e-9);
        EXPECT_EQ(g.YAxisLabel(), c.yLabel);
        EXPECT_EQ(g.Title(), Method()->ComponentName());
        EXPECT_EQ(g.XAxisLabel(), QStringLiteral("ng/mL"));
        if (c.yAxisWidth > 0) {
            EXPECT_DOUBLE_EQ(g.YAxisWidth(), c.yAxisWidth);
        }
        const bool istd = c.component == "Caffeine-d9";
        EXPECT_EQ(g.IsTraceShown(0), !istd);
        if (c.fitted) {
            ASSERT_EQ(g.NumCurvePoints(), 251) << g.EquationText().toStdString() << " points " << g.PointMarkers().size()
                                               << " curve type " << Method()->curve_index();
            EXPECT_DOUBLE_EQ(g.CurvePoints().back().x, upper);
            EXPECT_TRUE(g.EquationText().startsWith(view->Curve()->EquationText())) << g.EquationText().toStdString();
            EXPECT_DOUBLE_EQ(g.LockedYTop(), 0.0);
        } else {
            EXPECT_EQ(g.NumCurvePoints(), 0);
            EXPECT_TRUE(g.EquationText().startsWith(QStringLiteral("No curve could be fitted")));
        }
        if (istd) {
            const QString rsd = QString::asprintf("   %%RSD = %3.1lf", COstrelVavevidiHelper::CalcISTDPercentRSD(Method()));
            EXPECT_TRUE(g.EquationText().endsWith(rsd)) << g.EquationText().toStdString();
            EXPECT_TRUE(QRegularExpression(QStringLiteral("   %RSD = \\d+\\.\\d$")).match(g.EquationText()).hasMatch());
            const QString digits = QString::asprintf("%2.0f", 2.0 * g.CurvePoints().back().y);
            EXPECT_DOUBLE_EQ(g.YAxisWidth(), digits.size());
        }
        // One marker per replicate, with the sample rows of the bracket's standards.
        int replicates = 0;
        for (int l = 0; l < Method()->NumCalLevels(); ++l)
            replicates += Method()->GetCalLevel(l)->NumReplicates();
        EXPECT_EQ(int(g.PointMarkers().size()), replicates);
        if (replicates > 0) {
            EXPECT_GE(PointWithRow(), 0);
        }
        *Method() = saved;
    }
}

// The response axis's label lies wholly inside the plot, whatever numbers the axis shows:
// a curve without any point is drawn from 0 to 100 (its label was pushed out of the
// plot, as the axis kept room for "0" only), an unfitted one up to 1.1 times its only
// point (a digit more than the point's own), a fitted one as its points ask.
TEST_F(CaliViewTest, TheResponseAxisLabelLiesInsideThePlot) {
    struct Case {
        const char* name;
        int keep;            // replicates kept in the third level (-1: all levels kept)
        double response;     // the kept replicate's response (0: as stored)
    } const cases[] = {
        {"no point", 0, 0.0},
        {"one point of 95", 1, 95.0},
        {"one point of 99999", 1, 99999.0},
        {"fitted", -1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        Choose("Caffeine");
        const CComponentIO saved = *Method();
        if (c.keep >= 0) {
            for (int l = 0; l < Method()->NumCalLevels(); ++l) {
                CLevel* level = Method()->GetCalLevel(l);
                while (level->NumReplicates() > (l == 2 ? c.keep : 0))
                    level->DeleteReplicate(level->NumReplicates() - 1);
                if (l == 2 && c.keep > 0) {
                    (*level)[0].AreaResponse(c.response);
                    (*level)[0].HeightResponse(c.response);
                }
            }
        }
        MakeView();
        auto* plot = qobject_cast<QCustomPlot*>(view->Graph().Widget());
        ASSERT_NE(plot, nullptr);
        plot->replot(QCustomPlot::rpImmediateRefresh);
        QCPAxis* axis = plot->axisRect()->axis(QCPAxis::atLeft);
        ASSERT_FALSE(axis->label().isEmpty());
        const int y = plot->axisRect()->center().y();
        int first = INT_MAX;
        for (int x = -60; x < plot->axisRect()->left(); ++x)
            if (axis->getPartAt(QPointF(x, y)) == QCPAxis::spAxisLabel)
                first = std::min(first, x);
        EXPECT_NE(first, INT_MAX) << "the label is drawn";
        EXPECT_GE(first, 0) << "the label starts left of the plot";
        *Method() = saved;
    }
}

TEST_F(CaliViewTest, UnfittedCurveHoldsTheTopAboveTheHighestPoint) {
    Choose("Caffeine");
    // One replicate left: no line can be fitted through it.
    double response = 0.0;
    for (int l = 0; l < Method()->NumCalLevels(); ++l) {
        CLevel* level = Method()->GetCalLevel(l);
        while (level->NumReplicates() > (l == 2 ? 1 : 0))
            level->DeleteReplicate(level->NumReplicates() - 1);
        if (l == 2)
            response = (*level)[0].Response(Method()->response_index());
    }
    ASSERT_GT(response, 0.0);
    MakeView();
    CCaliCurveGraph& g = view->Graph();
    EXPECT_EQ(g.EquationText(), QStringLiteral("No curve could be fitted"));
    EXPECT_DOUBLE_EQ(g.LockedYTop(), 1.1 * response);
    double lo = 0.0, hi = 0.0;
    g.GetShownYRange(lo, hi);
    EXPECT_DOUBLE_EQ(hi, 1.1 * response);
    EXPECT_EQ(g.PointMarkers().size(), 1u);
    EXPECT_EQ(g.NumCurvePoints(), 0);
}

// A fixed calibration (a line given, no standards) is drawn as its line and equation
// with "fixed" in place of R^2, without the points that carry it in the settings (three
// blue "standards" at 1, 10 and 100 and "R^2 = 1.000000" were shown), over the range of
// the samples' calculated amounts; the other components keep their standards.
TEST_F(CaliViewTest, AFixedCalibrationIsItsLineAndEquationWithoutPoints) {
    struct Case {
        const char* name;
        double slope, intercept;
    };
    const Case cases[] = {{"with an intercept", 2000.0, 50.0}, {"through the origin", 0.125, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        Choose("Caffeine");
        CComponentIO saved = *Method();
        Method()->CalDeleteAll();
        Method()->curve_index(kCurveLinear);
        Method()->origin_index(kOriginIgnore);
        dorvex::AddFixedCalibration(*Method(), c.slope, c.intercept);
        ASSERT_TRUE(dorvex::FixedCalibration(*Method()));
        MakeView();
        ASSERT_NE(view->Curve(), nullptr);
        CCaliCurveGraph& g = view->Graph();
        EXPECT_TRUE(g.PointMarkers().empty()) << g.PointMarkers().size() << " points drawn";
        EXPECT_EQ(g.EquationText(), dorvex::FixedEquationText({c.slope, c.intercept}));
        EXPECT_TRUE(g.EquationText().endsWith(QStringLiteral("  fixed"))) << g.EquationText().toStdString();
        EXPECT_FALSE(g.EquationText().contains(QStringLiteral("R^2"))) << g.EquationText().toStdString();
        // The line as given.
        ASSERT_EQ(g.NumCurvePoints(), 251);
        for (const auto& p : {g.CurvePoints().front(), g.CurvePoints()[125], g.CurvePoints().back()})
            EXPECT_NEAR(p.y, c.slope * p.x + c.intercept, 1e-9 * (c.slope * p.x + c.intercept) + 1e-9) << p.x;
        // Every sample's calculated amount lies on the axis, and the axis is not the
        // made-up levels' 110.
        double lo = 0.0, hi = 0.0, top = 0.0;
        g.GetXRange(lo, hi);
        CTalloFile* file = doc->GetTalloFile();
        for (int i = 0; i < file->NumSeqRows(); ++i)
            if (CTalloResultsRow* r = doc->GetCurrentComponent()->GetTalloResultsRow(file->SeqRow(i)->RowNumber()))
                if (const CPeak* p = r->Peak(); p && (p->Flags() & kPeakCalculatedAmount) && !IsNoValue(p->Amount()))
                    top = std::max(top, p->Amount() / dorvex::AmountDilution(*Method(), *r, file->SeqRow(i)));
        ASSERT_GT(top, 0.0);
        EXPECT_GT(hi, top);
        EXPECT_LT(hi, 1.2 * top);
        *Method() = saved;
    }
    // The next component has its standards again.
    view.reset();
    Choose("Caffeine");
    MakeView();
    EXPECT_FALSE(view->Graph().PointMarkers().empty());
    EXPECT_TRUE(view->Graph().EquationText().contains(QStringLiteral("R^2")));
}

TEST_F(CaliViewTest, CalculatedAmountMarkerByTheInternalStandardsResponse) {
    Choose("Caffeine");
    ASSERT_TRUE(doc->IsInternalStandardCalibration());
    MakeView();
    struct Case {
        uint32_t flags;
        double istd;
        double y;          // expected marker response; 0: no marker
    } const cases[] = {
        {kPeakCalculatedAmount, 0.0001, 50.0},
        {kPeakCalculatedAmount, 0.00011, 50.0 / 0.00011},
        {kPeakCalculatedAmount, 25.0, 2.0},
        {0, 25.0, 0.0},
    };
    CPeak peak;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.istd);
        // A marker left from before must not stay when the sample has no amount.
        view->Graph().AddCalculatedAmountMarker(1, 1.0, 1.0);
        peak.Flags(c.flags);
        peak.Amount(12.5);
        peak.Response(50.0);
        peak.ISTDResponse(c.istd);
        doc->SetCurrentPeak(&peak);
        view->OnUpdate(nullptr, kHintResultsChanged, nullptr);
        for (int m = 0; m < 2; ++m) {
            EXPECT_EQ(view->Graph().HasCalculatedAmountMarker(m), c.y != 0.0) << m;
            if (c.y == 0.0)
                continue;
            double x = 0.0, y = 0.0;
            view->Graph().GetCalculatedAmountMarker(m, x, y);
            EXPECT_DOUBLE_EQ(x, 12.5);
            EXPECT_DOUBLE_EQ(y, c.y);
        }
    }
    doc->SetCurrentPeak(nullptr);
}

TEST_F(CaliViewTest, ComponentChangedDropsTheZoomOnlyWithoutAnObject) {
    Choose("Caffeine");
    MakeView();
    CTalloGlobalData object(0, 0);
    for (bool withObject : {true, false}) {
        SCOPED_TRACE(withObject);
        view->m_bZoomX = view->m_bZoomY = true;
        Info().SetWord(CTalloInfo::kCalXZoom, 1);
        Info().SetWord(CTalloInfo::kCalYZoom, 1);
        doc->UpdateViews(nullptr, kHintComponentChanged, withObject ? &object : nullptr);
        EXPECT_EQ(view->m_bZoomX, withObject);
        EXPECT_EQ(view->m_bZoomY, withObject);
        EXPECT_EQ(Info().GetWord(CTalloInfo::kCalXZoom), withObject ? 1 : 0);
        EXPECT_EQ(Info().GetWord(CTalloInfo::kCalYZoom), withObject ? 1 : 0);
    }
    // Other hints keep it.
    view->m_bZoomX = true;
    doc->UpdateViews(nullptr, kHintResultsChanged);
    EXPECT_TRUE(view->m_bZoomX);
}

TEST_F(CaliViewTest, BandKindsZoomAndAreKeptInTheRecord) {
    Choose("Caffeine");
    struct Case {
        const char* name;
        double ax, ay, bx, by;   // fractions of the shown ranges
        bool x, y;
    } const cases[] = {
        {"along the amounts", 0.2, 0.5, 0.7, 0.52, true, false},
        {"along the responses", 0.5, 0.2, 0.51, 0.8, false, true},
        {"a box", 0.1, 0.1, 0.6, 0.7, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        for (int w : {CTalloInfo::kCalXZoom, CTalloInfo::kCalYZoom})
            Info().SetWord(w, 0);
        MakeView();
        double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
        view->Graph().GetXRange(x0, x1);
        view->Graph().GetShownYRange(y0, y1);
        auto amount = [&](double f) { return x0 + f * (x1 - x0); };
        auto response = [&](double f) { return y0 + f * (y1 - y0); };
        Drag(At(amount(c.ax), response(c.ay)), At(amount(c.bx), response(c.by)));
        EXPECT_EQ(view->m_bZoomX, c.x);
        EXPECT_EQ(view->m_bZoomY, c.y);
        EXPECT_EQ(Info().GetWord(CTalloInfo::kCalXZoom), c.x ? 1 : 0);
        EXPECT_EQ(Info().GetWord(CTalloInfo::kCalYZoom), c.y ? 1 : 0);
        const double px = (x1 - x0) / view->Graph().PlotArea().width();
        const double py = (y1 - y0) / view->Graph().PlotArea().height();
        double lo = 0.0, hi = 0.0;
        if (c.x) {
            EXPECT_NEAR(Info().GetDouble(CTalloInfo::kCalXLow), amount(c.ax), 2 * px);
            EXPECT_NEAR(Info().GetDouble(CTalloInfo::kCalXHigh), amount(c.bx), 2 * px);
            view->Graph().GetXRange(lo, hi);
            EXPECT_DOUBLE_EQ(lo, Info().GetDouble(CTalloInfo::kCalXLow));
            EXPECT_DOUBLE_EQ(hi, Info().GetDouble(CTalloInfo::kCalXHigh));
        }
        if (c.y) {
            EXPECT_NEAR(Info().GetDouble(CTalloInfo::kCalYLow), response(c.ay), 2 * py);
            EXPECT_NEAR(Info().GetDouble(CTalloInfo::kCalYHigh), response(c.by), 2 * py);
            EXPECT_TRUE(view->Graph().IsYFixed());
        }
        // A new view (the panes rebuilt) takes the kept zoom from the record.
        view.reset();
        MakeView();
        EXPECT_EQ(view->m_bZoomX, c.x);
        EXPECT_EQ(view->m_bZoomY, c.y);
    }
    // Reset Scaling drops both, in the record too.
    view->OnCommand(ID_RESET_ZOOM);
    EXPECT_FALSE(view->m_bZoomX || view->m_bZoomY);
    EXPECT_EQ(Info().GetWord(CTalloInfo::kCalXZoom), 0);
    EXPECT_EQ(Info().GetWord(CTalloInfo::kCalYZoom), 0);
    EXPECT_FALSE(view->BuildContextMenu().Find(ID_RESET_ZOOM)->enabled);
}

TEST_F(CaliViewTest, AShortDragIsAClickAndAPressOnAPointSelectsItsRow) {
    Choose("Caffeine");
    MakeView();
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    view->Graph().GetXRange(x0, x1);
    view->Graph().GetShownYRange(y0, y1);
    // Three pixels in both directions, away from every point.
    const QPoint a = At(x0 + 0.9 * (x1 - x0), y0 + 0.1 * (y1 - y0));
    Drag(a, a + QPoint(3, -3));
    EXPECT_FALSE(view->m_bZoomX || view->m_bZoomY);
    EXPECT_TRUE(view->m_crossHair.CanRedraw()) << "the crosshair comes back";

    const int i = PointWithRow();
    ASSERT_GE(i, 0);
    const CCaliCurveGraph::PointMarker p = view->Graph().PointMarkers()[size_t(i)];
    recorder.hints.clear();
    QTest::mouseMove(view.get(), At(p.x, p.y) + QPoint(2, 1));
    EXPECT_TRUE(view->m_bPointHit);
    // Points of one level may lie on each other: the one hit is the one selected.
    const int hitRow = view->m_nHitRow;
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, At(p.x, p.y) + QPoint(2, 1));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, At(p.x, p.y) + QPoint(2, 1));
    ASSERT_EQ(recorder.hints.size(), 1);
    EXPECT_EQ(recorder.hints[0].first, long(kHintSelectResultRow));
    EXPECT_EQ(recorder.hints[0].second.first, 0) << "the standards' tab";
    int type = -1;
    EXPECT_EQ(doc->GetCurrentComponent()->GetTalloResultsRowIndex(hitRow, &type), recorder.hints[0].second.second);
    EXPECT_FALSE(view->m_bTracking);
}

TEST_F(CaliViewTest, TheCrosshairsValuesGoToTheStatusBar) {
    Choose("Caffeine");
    QMainWindow window;
    auto* pView = new CCaliCurveView(doc.get());
    window.setCentralWidget(pView);
    window.resize(700, 520);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pView->repaint();
    QCoreApplication::processEvents();
    CCaliCurveGraph& g = pView->Graph();
    const QPoint p = QPointF(g.ValueToX(120.0), g.ValueToY(1.5)).toPoint();
    QTest::mouseMove(pView, p);
    EXPECT_EQ(window.statusBar()->currentMessage(), QString::asprintf("x: %.2f, y: %.2f", g.XToValue(p.x()), g.YToValue(p.y())));
    EXPECT_TRUE(pView->m_crossHair.IsDrawn());
    // Outside the graph's area the text goes.
    QTest::mouseMove(pView, QPoint(2, 2));
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    EXPECT_FALSE(pView->m_crossHair.IsDrawn());
}

TEST_F(CaliViewTest, PointMenuIncludesAnExcludedPointAndWritesTheRecord) {
    Choose("Caffeine");
    MakeView();
    int i = PointWithRow();
    ASSERT_GE(i, 0);
    CCaliCurveGraph::PointMarker p = view->Graph().PointMarkers()[size_t(i)];
    // Exclude the point under the pointer first through the menu command (points of
    // one level may lie on each other: the one hit is the one named).
    QTest::mouseMove(view.get(), At(p.x, p.y));
    ASSERT_TRUE(view->m_bPointHit);
    const int row = view->m_nHitRow;
    ASSERT_GE(row, 0);
    EXPECT_EQ(view->BuildContextMenu().ResourceId(), unsigned(IDR_MENU_CALIBRATION_POINT));
    EXPECT_EQ(view->BuildContextMenu().Find(ID_TOGGLE_EXCLUSION)->text, QStringLiteral("&Exclude"));
    const int before = PendingHistory();
    view->OnCommand(ID_TOGGLE_EXCLUSION);
    EXPECT_TRUE(doc->IsCalibrationPointExcluded(p.x, p.y, row));
    EXPECT_EQ(PendingHistory(), before + 1);

    // The rebuilt view draws it apart; the right button offers "&Include".
    const auto& points = view->Graph().PointMarkers();
    auto it = std::find_if(points.begin(), points.end(), [row](const auto& m) { return m.row == row; });
    ASSERT_NE(it, points.end());
    EXPECT_TRUE(it->excluded);
    p = *it;
    QTest::mouseMove(view.get(), At(p.x, p.y) + QPoint(40, 40));
    QTest::mouseMove(view.get(), At(p.x, p.y));
    ASSERT_TRUE(view->m_bPointHit);
    ASSERT_EQ(view->m_nHitRow, row);
    QContextMenuEvent event(QContextMenuEvent::Mouse, At(p.x, p.y), view->mapToGlobal(At(p.x, p.y)));
    QApplication::sendEvent(view.get(), &event);
    QMenu* menu = view->ContextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* first = menu->actions().value(0);
    ASSERT_NE(first, nullptr);
    const QString shownText = first->text();
    menu->setActiveAction(first);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(shownText, QStringLiteral("&Include"));
    EXPECT_FALSE(doc->IsCalibrationPointExcluded(p.x, p.y, row));
    EXPECT_EQ(PendingHistory(), before + 2);
    EXPECT_TRUE(view->m_bMenuShown);

    // On the internal standard the view menu comes even over a point.
    view.reset();
    Choose("Caffeine-d9");
    AddIstdReplicates(*Method(), doc->GetTalloFile());
    MakeView();
    ASSERT_FALSE(view->Graph().PointMarkers().empty());
    p = view->Graph().PointMarkers().front();
    QTest::mouseMove(view.get(), At(p.x, p.y));
    ASSERT_TRUE(view->m_bPointHit);
    EXPECT_EQ(view->BuildContextMenu().ResourceId(), unsigned(IDR_MENU_CALIBRATION_CURVE));
}

TEST_F(CaliViewTest, CopyGraphLeavesSvgAndPng) {
    Choose("Caffeine");
    MakeView();
    platform::GetClipboard().Clear();
    view->OnCommand(ID_COPY_GRAPH);
    const QByteArray png = platform::GetClipboard().Data(QStringLiteral("image/png"));
    const QByteArray svg = platform::GetClipboard().Data(QStringLiteral("image/svg+xml"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), view->size());
    EXPECT_TRUE(svg.contains("Dravell Graphic"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("width=\"[0-9.]+mm\"")).match(QString::fromUtf8(svg)).hasMatch());
    EXPECT_TRUE(svg.contains("Caffeine"));
    EXPECT_EQ(view->CursorInput().IsMetafile(), 0);

    // Without a curve the command is greyed.
    view.reset();
    doc->SetCurrentComponent(nullptr, false);
    MakeView();
    platform::CmdUI ui(ID_COPY_GRAPH);
    view->OnUpdateCommand(ID_COPY_GRAPH, ui);
    EXPECT_FALSE(ui.IsEnabled());
}

// A report's picture of a copy of the file is drawn as the pane draws the document: at
// the pane's size it is the pane's picture; a change made only in the copy shows in it;
// drawn larger it keeps the layout; a component the copy lacks gives none.
TEST_F(CaliViewTest, ASnapshotOfACopyIsDrawnAsThePaneDrawsTheDocument) {
    Choose("Caffeine");
    MakeView();
    ASSERT_NE(view->Curve(), nullptr);
    const QImage pane = view->RenderImage().convertToFormat(QImage::Format_RGB32);
    CTalloFile copy(*doc->GetTalloFile());
    const int row = doc->GetCurrentSampleIndex();
    const QImage same = CCaliCurveView::DrawSnapshot(copy, "Caffeine", row, view->size(), 1.0);
    EXPECT_EQ(same, pane);

    const QImage large = CCaliCurveView::DrawSnapshot(copy, "Caffeine", row, view->size(), 2.5);
    EXPECT_EQ(large.size(), view->size() * 2.5);
    // Laid out at the pane's size and drawn larger: about as much ink, in proportion.
    const auto inked = [](const QImage& image) {
        qint64 n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) != qRgb(255, 255, 255);
        return double(n) / (double(image.width()) * image.height());
    };
    EXPECT_GT(inked(pane), 0.01);
    EXPECT_NEAR(inked(large), inked(pane), 0.5 * inked(pane));

    CLevel* level = copy.GetComponent("Caffeine")->GetComponent(0, 0)->GetCalLevel(0);
    ASSERT_NE(level, nullptr);
    ASSERT_GT(level->NumReplicates(), 0);
    (*level)[0].Excluded(1);
    EXPECT_NE(CCaliCurveView::DrawSnapshot(copy, "Caffeine", row, view->size(), 1.0), pane);
    EXPECT_EQ(view->RenderImage().convertToFormat(QImage::Format_RGB32), pane) << "the pane still draws the document";

    EXPECT_TRUE(CCaliCurveView::DrawSnapshot(copy, "No such component", row, view->size(), 1.0).isNull());
}

TEST_F(CaliViewTest, SheetAndExclusionListAreMadeOnceReloadedAndForgotten) {
    QList<RecordingSheet*> made;
    auto maker = [&made](bool list) {
        return [&made, list](CCaliCurveView* owner) -> CCalSheetWindow* {
            auto* s = new RecordingSheet;
            s->owner = owner;
            s->list = list;
            made << s;
            return s;
        };
    };
    SetCalSheetMaker(maker(false));
    SetExclusionListMaker(maker(true));
    Choose("Caffeine");
    MakeView();
    view->OnCommand(ID_CALIBRATION_SETTINGS);
    view->OnCommand(ID_CALIBRATION_EXCLUSION_LIST);
    view->OnCommand(ID_CALIBRATION_SETTINGS);
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0]->centred, 1);
    doc->UpdateViews(nullptr, kHintResultsChanged);
    EXPECT_EQ(made[0]->reloads, 1);
    EXPECT_EQ(made[1]->reloads, 1);
    // The sheet goes by itself: the view forgets it.
    made[0]->DestroyWindow();
    EXPECT_EQ(view->m_pCalSheet, nullptr);
    EXPECT_NE(view->m_pExclusionList, nullptr);
    // The view going takes the list with it.
    RecordingSheet::s_destroyed = 0;
    view.reset();
    EXPECT_EQ(RecordingSheet::s_destroyed, 1);
}

TEST_F(CaliViewTest, SavingACalibrationFile) {
    Choose("Caffeine");
    MakeView();
    const QString path = Path("cal/Run1.vrmt");
    ASSERT_TRUE(QDir().mkpath(Path("cal")));
    auto events = [&] { return Count("events", "event = 'Save calibration file'"); };
    auto tracking = [&] { return Audit("SELECT tracking_action, file_name FROM file_tracking ORDER BY seq"); };

    // A new name: tracking action 0; the file reads back with the bracket's standards.
    ExpectSaveDialog(path);
    view->OnCommand(ID_SAVE_CALIBRATION_FILE);
    ASSERT_TRUE(QFileInfo::exists(path));
    {
        CCalibrationFile back(path, 0);
        ASSERT_FALSE(back.IsError()) << back.GetErrorMessage().toStdString();
        ASSERT_NE(back.GetComponent(QStringLiteral("Caffeine")), nullptr);
        EXPECT_GT(back.GetComponent(QStringLiteral("Caffeine"))->NumReplicateTables(), 0);
    }
    EXPECT_EQ(events(), 1);
    EXPECT_EQ(Audit("SELECT detail FROM events WHERE event = 'Save calibration file'"),
              QList<QStringList>{{QuoteString(path)}});
    EXPECT_EQ(tracking(), (QList<QStringList>{{"0", "Run1.vrmt"}}));

    // The same name again: replaced, 16.
    ExpectSaveDialog(path);
    view->OnCommand(ID_SAVE_CALIBRATION_FILE);
    EXPECT_EQ(events(), 2);
    EXPECT_EQ(tracking(), (QList<QStringList>{{"0", "Run1.vrmt"}, {"16", "Run1.vrmt"}}));

    // A write that fails: the library's text, no event and no record.
    ExpectSaveDialog(Path("missing/folder/Run2.vrmt"));
    prompts.ExpectMessage(platform::IDOK);
    view->OnCommand(ID_SAVE_CALIBRATION_FILE);
    EXPECT_FALSE(prompts.Questions().last().text.isEmpty());
    EXPECT_EQ(events(), 2);
    EXPECT_EQ(tracking().size(), 2);

    // Cancelled: nothing.
    prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), platform::IDCANCEL);
    view->OnCommand(ID_SAVE_CALIBRATION_FILE);
    EXPECT_EQ(events(), 2);

    // A build that fails leaves the old file byte for byte.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray old = f.readAll();
    f.close();
    // (no bracket in use: nothing to build from)
    CTalloFile* inUse = doc->m_pTalloFile;
    doc->m_pTalloFile = nullptr;
    ExpectSaveDialog(path);
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("Error processing calibration data."));
    view->OnCommand(ID_SAVE_CALIBRATION_FILE);
    doc->m_pTalloFile = inUse;
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    EXPECT_EQ(events(), 2);
    EXPECT_EQ(tracking().size(), 2);
}

// The view menu shows Save Calibration File greyed to a user whose right to it is
// greyed or forbidden (it was offered enabled and refused only when chosen).
TEST_F(CaliViewTest, SaveCalibrationFileIsGreyedWithoutItsRight) {
    Choose("Caffeine");
    for (const char* right : {"allowed", "greyed", "forbidden"}) {
        SCOPED_TRACE(right);
        WritePolicy({{ID_SAVE_CALIBRATION_FILE, QString::fromLatin1(right)}});
        delete theApp.m_pSecurity;
        theApp.m_pSecurity = new CSecurityCheck(Path("policy.json"));
        MakeView();
        // A right-click away from every point: the view menu.
        const QPoint at(view->width() - 5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
        QApplication::sendEvent(view.get(), &event);
        QMenu* menu = view->ContextMenu();
        ASSERT_NE(menu, nullptr);
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Save Calibration File"))
                item = a;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isEnabled(), std::string(right) == "allowed");
        menu->close();
        platform::CmdUI ui(ID_SAVE_CALIBRATION_FILE);
        view->OnUpdateCommand(ID_SAVE_CALIBRATION_FILE, ui);
        EXPECT_EQ(ui.IsEnabled(), std::string(right) == "allowed");
    }
}

// A broken audit trail: the file is not written, and the message says why.
TEST_F(CaliViewTest, NoCalibrationFileWhileTheTrailIsBroken) {
    Choose("Caffeine");
    MakeView();
    LogEvent(QStringLiteral("Open quantitation file"), QString(), QString(), QString());
    QString error;
    ASSERT_TRUE(testsupport::CutLastCommit(DbPath(), &error)) << error.toStdString();
    EXPECT_EQ(ReopenTrail(), AMBREL_E_CONNECTION_DOWN);
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("The audit trail is broken"));   // no file dialog
    view->OnCommand(ID_SAVE_CALIBRATION_FILE);
    EXPECT_TRUE(prompts.Questions().last().text.contains(QStringLiteral("Save the calibration file is refused")))
        << prompts.Questions().last().text.toStdString();
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.vrmt"}).isEmpty());
}

// The file carries unsaved edits: their waiting records are committed with it. It is
// written under a right of its own, forbidden outright like Save As.
TEST_F(CaliViewTest, CalibrationFileIsGuardedAndCommitsTheEditsItCarries) {
    Choose("Caffeine");
    MakeView();
    ASSERT_TRUE(QDir().mkpath(Path("cal")));
    Edit();
    ExpectSaveDialog(Path("cal/Edited.vrmt"));
    view->OnCommand(ID_SAVE_CALIBRATION_FILE);
    EXPECT_EQ(PendingHistory(), 0);
    EXPECT_EQ(Count("history", "item = 'Expected RT'"), 1);

    WritePolicy({{ID_SAVE_CALIBRATION_FILE, "forbidden"}});
    delete theApp.m_pSecurity;
    theApp.m_pSecurity = new CSecurityCheck(Path("policy.json"));
    prompts.ExpectMessage(platform::IDOK, kOperationNotAllowedMessage);   // no file dialog
    view->OnCommand(ID_SAVE_CALIBRATION_FILE);
    EXPECT_EQ(Count("events", "event = 'Save calibration file'"), 1);
}

} // namespace
