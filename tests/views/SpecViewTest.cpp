// The spectrum view on the demo batch, offscreen through the real widget: its own raw
// file, the spectrum position it follows, the hints that show the whole spectrum, reset
// and auto range, the detector's defaults, and the mouse (gestures given in data
// coordinates converted by the plot).

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <optional>

#include "QtAppEnvironment.h"
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "platform/Commands.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/setlan/Setlan.h"
#include "tests/support/DemoDocument.h"
#include "suite/grolix/CursorInput.h"
#include "views/TalloChroSpecView.h"
#include "views/TalloSpecView.h"

namespace {

class SpecViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_folder = new QTemporaryDir; }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    SpecViewTest() {
        platform::SetProfileRoot(m_profile.path());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        QString error;
        loaded = testsupport::LoadDemoBatch(*doc, s_folder->path(), &error);
        EXPECT_TRUE(loaded) << error.toStdString();
    }
    ~SpecViewTest() override {
        if (m_savedLook)
            theApp.GetSpecDisplayOptions() = *m_savedLook;
        view.reset();
        doc.reset();
        platform::SetProfileRoot(QString());
    }
    void MakeView() {
        view = std::make_unique<CTalloSpecView>(doc.get());
        view->resize(900, 500);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        Settle();
    }
    // The view with its five strongest sticks labelled with two decimals, as the
    // program's stored options have them; the options are put back when the test ends.
    void MakeLabelledView() {
        SpecDisplayOptions& look = theApp.GetSpecDisplayOptions();
        if (!m_savedLook)
            m_savedLook = look;
        look.m_nLabelMass = 1;
        look.m_nLabelDecimals = 2;
        MakeView();
        Set()->Spec().SetDisplayOptions(look);
        Set()->Spec().SetLabelCount(5);
    }
    // Lets the view paint and the plot lay itself out.
    void Settle() {
        view->repaint();
        QCoreApplication::processEvents();
        if (CrawDisplaySet* set = view->DisplaySet())
            set->Draw();
    }
    // A standard of bracket 0 with a found peak of the current component.
    int StandardRowWithPeak() {
        CTalloFile* file = doc->GetTalloFile();
        for (int i = 0; i < file->NumSeqRows(); ++i) {
            SelectSample(i);
            if (file->SeqRow(i)->SampleType() >= 3 && doc->GetCurrentPeak())
                return i;
        }
        return -1;
    }
    void SelectSample(int row) {
        doc->SetCurrentSampleIndex(row);
        doc->ReloadCurrentComponent();
        doc->UpdateViews(nullptr, kHintSampleSelected);
    }
    CrawDisplaySet* Set() { return view->DisplaySet(); }
    int Scan() { return Set()->Spec().Scan(); }
    int ScanAt(double t) {
        const CComponentIO* settings = doc->GetCurrentComponent()->GetComponent(0, 0);
        return view->OwnRawfile()->ScanAtTime(t, settings->ScanFilter(), CRawfile::kNearestScan,
                                              Set()->DataObj().DetectorType());
    }
    // A point of the plot in view coordinates from a mass and an intensity.
    QPoint At(double mass, double intensity) {
        return QPointF(Set()->ValueToX(mass), Set()->ValueToY(intensity)).toPoint();
    }
    void MassRange(double& lo, double& hi) { Set()->GetMassRange(lo, hi); }
    // A click inside the spectrum's plot cell (which links it to the position).
    void ClickTheSpectrumCell() {
        Settle();
        double lo = 0.0, hi = 0.0;
        MassRange(lo, hi);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, At(0.5 * (lo + hi), 0.0) + QPoint(0, -20));
    }
    void ShownY(double& lo, double& hi) { Set()->GetActiveDisplay()->GetShownY(lo, hi); }

    static QTemporaryDir* s_folder;
    QTemporaryDir m_profile;
    bool loaded = false;
    std::optional<SpecDisplayOptions> m_savedLook;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CTalloSpecView> view;
};
QTemporaryDir* SpecViewTest::s_folder = nullptr;

TEST_F(SpecViewTest, OwnRawFileIsKeptReopenedOrDropped) {
    ASSERT_TRUE(loaded);
    const int row = StandardRowWithPeak();
    ASSERT_GE(row, 0);
    MakeView();
    CRawfile* own = view->OwnRawfile();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, doc->GetRawfile()) << "a reader of its own";
    EXPECT_TRUE(own->IsSameFile(*doc->GetRawfile()));
    EXPECT_GT(Scan(), 0);
    // An image of the pane for a look by eye (not part of the checks).
    if (const QString path = qEnvironmentVariable("MEROVAN_SPEC_SNAPSHOT"); !path.isEmpty())
        view->grab().save(path);

    // The same sample again: kept.
    SelectSample(row);
    EXPECT_EQ(view->OwnRawfile(), own);

    // Another sample: reopened on its file.
    SelectSample(row + 1);
    ASSERT_NE(view->OwnRawfile(), nullptr);
    EXPECT_TRUE(view->OwnRawfile()->IsSameFile(*doc->GetRawfile()));
    EXPECT_EQ(view->OwnRawfile()->FileName(), doc->GetRawfile()->FileName());

    // A copy whose name differs only in case is another file on this system.
    const QString path = doc->GetRawfile()->FileName();
    const QFileInfo info(path);
    const QString other = info.dir().filePath(info.completeBaseName().toUpper() + "." + info.suffix().toLower());
    ASSERT_NE(other, path);
    QFile::remove(other);
    ASSERT_TRUE(QFile::copy(path, other));
    ASSERT_NE(doc->LoadRawFile(other), nullptr);
    doc->UpdateViews(nullptr, kHintSampleSelected);
    ASSERT_NE(view->OwnRawfile(), nullptr);
    EXPECT_EQ(view->OwnRawfile()->FileName(), doc->GetRawfile()->FileName());
    QFile::remove(other);

    // No raw file in the document: dropped, and only the message is painted.
    doc->LoadRawFile(QString());
    doc->UpdateViews(nullptr, kHintSampleSelected);
    EXPECT_EQ(view->OwnRawfile(), nullptr);
    EXPECT_FALSE(view->Grid()->Widget()->isVisible());
    for (unsigned id : {ID_ZOOM_IN_X, ID_DISPLAY_ALL, ID_NORMALIZE}) {
        platform::CmdUI ui(id);
        view->OnUpdateCommand(id, ui);
        EXPECT_FALSE(ui.IsEnabled()) << id;
    }
    const QImage shot = view->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST_F(SpecViewTest, SpectrumPositionIsFollowedAfterOwnCommandsOrALinkedClick) {
    ASSERT_TRUE(loaded);
    ASSERT_GE(StandardRowWithPeak(), 0);
    MakeView();
    const CPeak peak = *doc->GetCurrentPeak();
    const int apex = ScanAt(peak.ApexRT());
    const int left = ScanAt(peak.LeftRT());
    const int right = ScanAt(peak.RightRT());
    const double far = peak.ApexRT() + 1.0;
    const int farScan = ScanAt(far);
    ASSERT_NE(apex, farScan);
    EXPECT_EQ(Scan(), apex);

    auto chromatogramClick = [&](double t) {
        CCellLink link = doc->GetCellLink();
        link.m_dTime1 = link.m_dTime2 = t;
        doc->SetCellLink(link);
        doc->UpdateViews(nullptr, kHintSpectrumPosition);
    };
    // Not followed before a click on the cell or an own command.
    chromatogramClick(far);
    EXPECT_EQ(Scan(), apex);

    // Left Edge: the position moves and the spectrum with it; a results refresh goes
    // back to the apex.
    struct Step {
        unsigned command;
        int scan;
    };
    const Step steps[] = {{ID_SPECTRUM_AT_LEFT_EDGE, left}, {ID_SPECTRUM_AT_RIGHT_EDGE, right}, {ID_SPECTRUM_AT_APEX, apex}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        view->OnCommand(s.command);
        EXPECT_EQ(Scan(), s.scan);
        EXPECT_FALSE(view->m_bOwnCommand);
        doc->UpdateViews(nullptr, kHintResultsChanged);
        EXPECT_EQ(Scan(), apex);
    }
    chromatogramClick(far);
    EXPECT_EQ(Scan(), apex) << "the own command followed once only";

    // A click on the linked cell: every later position is followed.
    ClickTheSpectrumCell();
    EXPECT_TRUE(view->m_bFollowPosition);
    chromatogramClick(far);
    EXPECT_EQ(Scan(), farScan);

    // Without a current peak the edge commands do nothing.
    doc->SetCurrentPeak(nullptr);
    const CCellLink before = doc->GetCellLink();
    view->OnCommand(ID_SPECTRUM_AT_LEFT_EDGE);
    EXPECT_EQ(doc->GetCellLink(), before);
}

// A real click in the chromatogram, at a time converted by its plot, moves the document's
// position; the spectrum follows it once its cell is linked by a click on it.
TEST_F(SpecViewTest, ALinkedCellFollowsAClickInTheChromatogram) {
    ASSERT_TRUE(loaded);
    ASSERT_GE(StandardRowWithPeak(), 0);
    doc->m_nDisplayFlags = 0x230;
    MakeView();
    CTalloChroSpecView chro(doc.get());
    chro.resize(900, 500);
    chro.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chro));
    chro.OnUpdate(nullptr, kHintDataChanged, nullptr);
    chro.OnCommand(ID_RESET_ZOOM);
    CrawDisplaySet* chroSet = chro.DisplaySet();
    ASSERT_NE(chroSet, nullptr);
    chroSet->Draw();
    const int apex = Scan();

    // Two times well away from the peak, inside the time range the chromatogram shows.
    double t0 = 0.0, t1 = 0.0, y0 = 0.0, y1 = 0.0;
    chroSet->GetTimeRange(t0, t1);
    chroSet->GetActiveDisplay()->GetShownY(y0, y1);
    const CPeak peak = *doc->GetCurrentPeak();
    const double first = peak.ApexRT() < 0.5 * (t0 + t1) ? t1 - 0.1 * (t1 - t0) : t0 + 0.1 * (t1 - t0);
    const double second = peak.ApexRT() < 0.5 * (t0 + t1) ? t1 - 0.2 * (t1 - t0) : t0 + 0.2 * (t1 - t0);
    ASSERT_NE(ScanAt(first), apex);
    ASSERT_NE(ScanAt(second), ScanAt(first));
    const auto clickChromatogram = [&](double t) {
        // What the window shows between two clicks (an update rebuilds the plot's cursor
        // regions at its next paint).
        chro.repaint();
        QCoreApplication::processEvents();
        chroSet = chro.DisplaySet();
        chroSet->Draw();
        const CcursorRegion region(chroSet);
        const QPoint p = QPointF(region.XAtValue(t), region.YAtValue(y0 + 0.5 * (y1 - y0))).toPoint();
        QTest::mouseClick(chro.window(), Qt::LeftButton, {}, chro.mapTo(chro.window(), p));
        // The pixel's time, as the chromatogram read it.
        return region.XValue(p.x());
    };

    const double clicked = clickChromatogram(first);
    EXPECT_NEAR(doc->GetCellLinkTime(), clicked, 1e-9);
    EXPECT_EQ(Scan(), apex) << "not followed before the spectrum's cell is linked";

    ClickTheSpectrumCell();
    ASSERT_TRUE(view->m_bFollowPosition);
    const double followed = clickChromatogram(second);
    EXPECT_NEAR(doc->GetCellLinkTime(), followed, 1e-9);
    EXPECT_EQ(Scan(), ScanAt(followed));
    EXPECT_NE(Scan(), apex);
}

TEST_F(SpecViewTest, HintsThatShowTheWholeSpectrum) {
    ASSERT_TRUE(loaded);
    ASSERT_GE(StandardRowWithPeak(), 0);
    MakeView();
    const struct {
        long hint;
        bool full;
    } cases[] = {
        {kHintSampleSelected, true}, {kHintResultsChanged, true},    {kHintBracketChanged, true},
        {kHintRedrawPlots, true},    {kHintComponentChanged, true},  {kHintDataChanged, false},
        {kHintSpectrumPosition, false}, {kHintResultsTabChanged, false}, {kHintDefault, false},
    };
    double fullLo = 0.0, fullHi = 0.0;
    Set()->GetMassLimits(fullLo, fullHi);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        view->OnCommand(ID_DISPLAY_ALL);
        view->OnCommand(ID_ZOOM_IN_X);
        double lo = 0.0, hi = 0.0;
        MassRange(lo, hi);
        ASSERT_LT(hi - lo, fullHi - fullLo);
        view->OnUpdate(nullptr, c.hint, nullptr);
        double lo2 = 0.0, hi2 = 0.0;
        MassRange(lo2, hi2);
        if (c.full) {
            EXPECT_DOUBLE_EQ(lo2, fullLo);
            EXPECT_DOUBLE_EQ(hi2, fullHi);
        } else {
            EXPECT_DOUBLE_EQ(lo2, lo);
            EXPECT_DOUBLE_EQ(hi2, hi);
        }
        // The full range shown by a hint does not take the zoom flag away.
        EXPECT_TRUE(view->m_bZoomedX);
    }
}

// The spectrum's Display Options: every view reloads either way; options taken modify
// the document, a dialog only looked at and cancelled does not (closing asks nothing).
TEST_F(SpecViewTest, DisplayOptionsModifyTheDocumentOnlyWhenTaken) {
    ASSERT_TRUE(loaded);
    ASSERT_GE(StandardRowWithPeak(), 0);
    m_savedLook = theApp.GetSpecDisplayOptions();
    MakeView();
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "taken" : "cancelled");
        doc->SetModifiedFlag(false);
        prompts.ExpectDialog(QStringLiteral("SpecDisplayOptions"), accept ? platform::IDOK : platform::IDCANCEL);
        view->OnCommand(ID_SPEC_DISPLAY_OPTIONS);
        EXPECT_EQ(prompts.Pending(), 0) << "the dialog was not asked";
        EXPECT_EQ(doc->IsModified(), accept);
    }
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
}

TEST_F(SpecViewTest, ResetScalingKeepsAutoRangeAndLeavesTheChromatogramZoom) {
    ASSERT_TRUE(loaded);
    ASSERT_GE(StandardRowWithPeak(), 0);
    MakeView();
    CTalloInfo& info = doc->GetTalloFile()->GetTalloInfo();
    info.SetWord(CTalloInfo::kChroXZoom, 1);
    info.SetWord(CTalloInfo::kChroYZoom, 0);
    Cdisplay* display = Set()->GetActiveDisplay();

    // Normal mode: the Y zoom goes, 0 to 100 %.
    view->OnCommand(ID_ZOOM_IN_Y);
    view->OnCommand(ID_ZOOM_IN_X);
    EXPECT_TRUE(view->m_bZoomedX);
    EXPECT_TRUE(view->m_bZoomedY);
    EXPECT_TRUE(view->BuildContextMenu().Find(ID_RESET_ZOOM)->enabled);
    view->OnCommand(ID_RESET_ZOOM);
    EXPECT_FALSE(view->m_bZoomedX);
    EXPECT_FALSE(view->m_bZoomedY);
    EXPECT_FALSE(view->BuildContextMenu().Find(ID_RESET_ZOOM)->enabled);
    EXPECT_EQ(display->GetNormMode(), 0);
    EXPECT_TRUE(display->IsPercent0To100());
    EXPECT_FALSE(display->IsYFixed());

    // Auto range stays through a reset and an update.
    view->OnCommand(ID_AUTO_RANGE);
    platform::CmdUI autoUi(ID_AUTO_RANGE);
    view->OnUpdateCommand(ID_AUTO_RANGE, autoUi);
    EXPECT_EQ(autoUi.Check(), 1);
    view->OnCommand(ID_ZOOM_IN_X);
    view->OnCommand(ID_RESET_ZOOM);
    EXPECT_EQ(display->GetNormMode(), 2);
    doc->UpdateViews(nullptr, kHintResultsChanged);
    EXPECT_EQ(display->GetNormMode(), 2);
    platform::CmdUI normUi(ID_NORMALIZE);
    view->OnUpdateCommand(ID_NORMALIZE, normUi);
    EXPECT_EQ(normUi.Check(), 0);

    // Display All after a zoom leaves Reset Scaling enabled.
    view->OnCommand(ID_ZOOM_IN_X);
    view->OnCommand(ID_DISPLAY_ALL);
    EXPECT_TRUE(view->BuildContextMenu().Find(ID_RESET_ZOOM)->enabled);

    // The chromatogram's kept zoom words are its own.
    EXPECT_EQ(info.GetWord(CTalloInfo::kChroXZoom), 1);
    EXPECT_EQ(info.GetWord(CTalloInfo::kChroYZoom), 0);
}

TEST_F(SpecViewTest, DetectorDefaultsOnlyWhenTheDetectorChanged) {
    ASSERT_TRUE(loaded);
    ASSERT_GE(StandardRowWithPeak(), 0);
    doc->m_nLastSpecDetector = -1;
    MakeView();
    const int detector = Set()->DataObj().DetectorType();
    EXPECT_EQ(doc->m_nLastSpecDetector, detector);
    EXPECT_EQ(Set()->SpecReport().YAxisName(0), GetPelorixDefaultUserLabelForDevice(detector));
    EXPECT_EQ(Set()->SpecReport().XLabelString(), GetPelorixDefaultMassLabelForDevice(detector));

    // The same detector: what the display has stays.
    Set()->SpecReport().SetYAxisName(0, QStringLiteral("mine"));
    doc->UpdateViews(nullptr, kHintSampleSelected);
    EXPECT_EQ(Set()->SpecReport().YAxisName(0), QStringLiteral("mine"));

    // Another detector seen last: the defaults again.
    doc->m_nLastSpecDetector = detector + 7;
    doc->UpdateViews(nullptr, kHintDataChanged);
    EXPECT_EQ(doc->m_nLastSpecDetector, detector);
    EXPECT_EQ(Set()->SpecReport().YAxisName(0), GetPelorixDefaultUserLabelForDevice(detector));
}

TEST_F(SpecViewTest, MouseDragZoomsTheMassAxisAndAShortOneIsAClick) {
    ASSERT_TRUE(loaded);
    ASSERT_GE(StandardRowWithPeak(), 0);
    MakeView();
    double lo = 0.0, hi = 0.0;
    MassRange(lo, hi);
    double y0 = 0.0, y1 = 0.0;
    ShownY(y0, y1);
    const double yMid = 0.5 * (y0 + y1);

    // Three pixels: a click, nothing zoomed.
    const QPoint a = At(lo + 0.3 * (hi - lo), yMid);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(view.get(), a + QPoint(3, 0));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, a + QPoint(3, 0));
    double lo2 = 0.0, hi2 = 0.0;
    MassRange(lo2, hi2);
    EXPECT_DOUBLE_EQ(lo2, lo);
    EXPECT_DOUBLE_EQ(hi2, hi);
    EXPECT_FALSE(view->m_bZoomedX);

    // Along the mass axis: the masses between the two points, the intensity as it was.
    const double m1 = lo + 0.25 * (hi - lo), m2 = lo + 0.6 * (hi - lo);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, At(m1, yMid));
    QTest::mouseMove(view.get(), At(0.5 * (m1 + m2), yMid));
    QTest::mouseMove(view.get(), At(m2, yMid));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, At(m2, yMid));
    MassRange(lo2, hi2);
    const double pixel = (hi - lo) / Set()->PlotArea().width();
    EXPECT_NEAR(lo2, m1, 2 * pixel);
    EXPECT_NEAR(hi2, m2, 2 * pixel);
    EXPECT_TRUE(view->m_bZoomedX);
    EXPECT_FALSE(view->m_bZoomedY);
    double z0 = 0.0, z1 = 0.0;
    ShownY(z0, z1);
    EXPECT_DOUBLE_EQ(z0, y0);
    EXPECT_DOUBLE_EQ(z1, y1);
}

TEST_F(SpecViewTest, DoubleClickShowsTheApexAndTheMenuSwitchesToTheCurve) {
    ASSERT_TRUE(loaded);
    ASSERT_GE(StandardRowWithPeak(), 0);
    MakeView();
    const CPeak peak = *doc->GetCurrentPeak();
    view->OnCommand(ID_SPECTRUM_AT_LEFT_EDGE);
    ASSERT_EQ(Scan(), ScanAt(peak.LeftRT()));
    double lo = 0.0, hi = 0.0;
    MassRange(lo, hi);
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, At(0.5 * (lo + hi), 0.0) + QPoint(0, -20));
    EXPECT_EQ(Scan(), ScanAt(peak.ApexRT()));
    EXPECT_DOUBLE_EQ(doc->GetCellLinkTime(), peak.ApexRT());

    // The menu's own texts; Show Calibration Curve posts 10908 to the main window.
    const platform::CPopupMenuModel menu = view->BuildContextMenu();
    ASSERT_NE(menu.Find(ID_SHOW_CALIBRATION_VIEW), nullptr);
    EXPECT_EQ(menu.Find(ID_SHOW_CALIBRATION_VIEW)->text, QStringLiteral("Show &Calibration Curve"));
    struct Recorder : platform::CommandTarget {
        QList<unsigned> ids;
        bool OnCommand(unsigned id) override {
            ids << id;
            return true;
        }
    } frame;
    platform::SetMainCommandTarget(&frame);
    view->OnCommand(ID_SHOW_CALIBRATION_VIEW);
    platform::ProcessPostedCommands();
    platform::SetMainCommandTarget(nullptr);
    EXPECT_EQ(frame.ids, QList<unsigned>{ID_SHOW_CALIBRATION_COMPANION});
}

// The intensity axis is the spectrum's: its biggest stick stays inside the plot for
// every component, whatever the chromatogram's height.
TEST_F(SpecViewTest, TheIntensityAxisHoldsTheBiggestStickOfEveryComponentsSpectrum) {
    ASSERT_TRUE(loaded);
    MakeView();
    CTalloFile* file = doc->GetTalloFile();
    for (int c = 0; c < file->NumComponents(); ++c) {
        const QString name = file->GetComponentAt(c)->Name();
        SCOPED_TRACE(name.toStdString());
        doc->SelectComponentByName(name, true);
        doc->UpdateViews(nullptr, kHintComponentChanged);
        for (int row = 0; row < file->NumSeqRows(); ++row) {
            SelectSample(row);
            if (!doc->GetCurrentPeak())
                continue;
            Settle();
            const std::vector<double>& sticks = Set()->Spec().Intensities();
            ASSERT_FALSE(sticks.empty()) << row;
            const double biggest = *std::max_element(sticks.begin(), sticks.end());
            double lo = 0.0, hi = 0.0;
            ShownY(lo, hi);
            EXPECT_GE(hi, biggest) << "row " << row;
            EXPECT_LT(hi, 2.0 * biggest) << "row " << row;
        }
    }
}

// What the plot draws is the scan the view shows, on its own scale: the sticks handed to
// the plot are the spectrum's (the last scan's stayed drawn where the next one's points
// came into the same storage: Caffeine-d9's sticks ran off the top of an axis scaled to
// the new scan, its labels mid-stick), the intensity axis holds the tallest drawn stick,
// and every label stands on the top of a drawn stick of its mass.
TEST_F(SpecViewTest, ThePlotDrawsTheShownScanWithinItsAxis) {
    ASSERT_TRUE(loaded);
    MakeLabelledView();
    auto* plot = view->findChild<QCustomPlot*>();
    ASSERT_NE(plot, nullptr);
    ASSERT_GE(plot->graphCount(), 1);
    CTalloFile* file = doc->GetTalloFile();
    int spectra = 0;
    for (const QString name : {QStringLiteral("Caffeine-d9"), QStringLiteral("Caffeine"), QStringLiteral("Paracetamol")}) {
        ASSERT_NE(file->GetComponent(name), nullptr) << name.toStdString();
        doc->SelectComponentByName(name, true);
        doc->UpdateViews(nullptr, kHintComponentChanged);
        for (int row = 0; row < file->NumSeqRows(); ++row) {
            SelectSample(row);
            if (!doc->GetCurrentPeak())
                continue;
            SCOPED_TRACE(name.toStdString() + " row " + std::to_string(row));
            Settle();
            plot->replot(QCustomPlot::rpImmediateRefresh);
            const std::vector<double>& masses = Set()->Spec().Masses();
            const std::vector<double>& sticks = Set()->Spec().Intensities();
            ASSERT_FALSE(sticks.empty());
            QCPGraph* graph = plot->graph(0);
            ASSERT_EQ(graph->data()->size(), int(sticks.size()));
            double drawnTop = 0.0;
            size_t i = 0;
            bool same = true;
            for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it, ++i) {
                same = same && it->key == masses[i] && it->value == sticks[i];
                drawnTop = std::max(drawnTop, it->value);
            }
            EXPECT_TRUE(same) << "the plot draws another scan than scan " << Scan();
            const QCPRange y = graph->valueAxis()->range();
            EXPECT_GE(y.upper, drawnTop);
            EXPECT_LT(y.upper, 2.0 * drawnTop);
            for (int k = 0; k < plot->itemCount(); ++k) {
                auto* t = qobject_cast<QCPItemText*>(plot->item(k));
                bool number = false;
                if (!t || !t->visible() || (t->text().toDouble(&number), !number))
                    continue;
                const QPointF at = t->position->coords();
                const auto stick = std::find(masses.begin(), masses.end(), at.x());
                ASSERT_NE(stick, masses.end()) << t->text().toStdString();
                EXPECT_EQ(at.y(), sticks[size_t(stick - masses.begin())]) << t->text().toStdString();
                EXPECT_LE(at.y(), y.upper) << t->text().toStdString();
            }
            ++spectra;
        }
    }
    EXPECT_GT(spectra, 3);
}

// The mass labels of a spectrum never lie over each other, and the strongest stick keeps
// its label, at every width of the pane: near masses wrote "193.45" and "213.61" into
// each other in the demo's spectra.
TEST_F(SpecViewTest, MassLabelsDoNotOverlap) {
    ASSERT_TRUE(loaded);
    MakeLabelledView();
    CTalloFile* file = doc->GetTalloFile();
    int spectra = 0;
    for (int c = 0; c < file->NumComponents(); ++c) {
        const QString name = file->GetComponentAt(c)->Name();
        doc->SelectComponentByName(name, true);
        doc->UpdateViews(nullptr, kHintComponentChanged);
        for (int row = 0; row < file->NumSeqRows(); row += 3) {
            SelectSample(row);
            if (!doc->GetCurrentPeak())
                continue;
            for (int width : {420, 700, 1200}) {
                SCOPED_TRACE(name.toStdString() + " row " + std::to_string(row) + " width " + std::to_string(width));
                // Resized as the pane is, and drawn by the plot alone (no new data).
                view->resize(width, 500);
                QCoreApplication::processEvents();
                auto* plot = view->findChild<QCustomPlot*>();
                ASSERT_NE(plot, nullptr);
                plot->replot(QCustomPlot::rpImmediateRefresh);
                std::vector<std::pair<QRectF, QCPItemText*>> labels, hidden;
                QCPItemText* strongest = nullptr;
                for (int i = 0; i < plot->itemCount(); ++i) {
                    auto* t = qobject_cast<QCPItemText*>(plot->item(i));
                    bool number = false;
                    if (!t || (t->text().toDouble(&number), !number))
                        continue;
                    if (!strongest || t->position->coords().y() > strongest->position->coords().y())
                        strongest = t;
                    (t->visible() ? labels : hidden)
                        .push_back({QRectF(t->topLeft->pixelPosition(), t->bottomRight->pixelPosition()).normalized(), t});
                }
                if (!strongest)
                    continue;
                ++spectra;
                EXPECT_TRUE(strongest->visible()) << strongest->text().toStdString();
                for (size_t i = 0; i < labels.size(); ++i)
                    for (size_t j = i + 1; j < labels.size(); ++j)
                        EXPECT_FALSE(labels[i].first.intersects(labels[j].first))
                            << labels[i].second->text().toStdString() << " over " << labels[j].second->text().toStdString();
                // A label is left out only where it would lie over one that is shown.
                for (const auto& h : hidden)
                    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                            [&](const auto& l) { return l.first.adjusted(-2, 0, 2, 0).intersects(h.first); }))
                        << h.second->text().toStdString() << " left out in the clear";
            }
        }
    }
    EXPECT_GT(spectra, 0);
}

// A mass label at either end of the mass range is read whole: zoomed with the mouse so
// that the strongest stick lies a few pixels inside the left or the right end, its label
// stays inside the plot (it was centred on the stick, half of it cut off by the axis).
class SpecViewEndLabelTest : public SpecViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SpecViewEndLabelTest, AMassLabelAtAnEndOfTheRangeStaysInsideThePlot) {
    const bool leftEnd = GetParam();
    ASSERT_TRUE(loaded);
    ASSERT_GE(StandardRowWithPeak(), 0);
    MakeLabelledView();
    Settle();
    const std::vector<double>& masses = Set()->Spec().Masses();
    const std::vector<double>& sticks = Set()->Spec().Intensities();
    ASSERT_FALSE(sticks.empty());
    const double mass = masses[size_t(std::max_element(sticks.begin(), sticks.end()) - sticks.begin())];
    double lo = 0.0, hi = 0.0;
    MassRange(lo, hi);
    double y0 = 0.0, y1 = 0.0;
    ShownY(y0, y1);
    const double yMid = 0.5 * (y0 + y1);

    // A drag over a third of the range, the stick 0.5 % of it inside the chosen end.
    const double span = (hi - lo) / 3.0, inside = 0.005 * span;
    const double m1 = leftEnd ? mass - inside : mass + inside - span, m2 = m1 + span;
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, At(m1, yMid));
    QTest::mouseMove(view.get(), At(0.5 * (m1 + m2), yMid));
    QTest::mouseMove(view.get(), At(m2, yMid));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, At(m2, yMid));
    Settle();
    MassRange(lo, hi);
    ASSERT_TRUE(lo < mass && mass < hi) << lo << " " << mass << " " << hi;
    if (const QString path = qEnvironmentVariable("MEROVAN_SPEC_END_SNAPSHOT"); !path.isEmpty())
        view->grab().save(path.arg(leftEnd ? "left" : "right"));

    auto* plot = view->findChild<QCustomPlot*>();
    ASSERT_NE(plot, nullptr);
    const QRectF area = Set()->PlotArea().translated(-Set()->HostOffset());
    QCPItemText* label = nullptr;
    for (int i = 0; i < plot->itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(plot->item(i)); t && t->position->coords().x() == mass)
            label = t;
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->visible());
    const QRectF box = QRectF(label->topLeft->pixelPosition(), label->bottomRight->pixelPosition()).normalized();
    EXPECT_GE(box.left(), area.left()) << label->text().toStdString();
    EXPECT_LE(box.right(), area.right()) << label->text().toStdString();
    // Still beside its own stick: the stick stands within the label's width.
    const double x = Set()->ValueToX(mass) - Set()->HostOffset().x();
    EXPECT_TRUE(box.left() <= x + 1 && x - 1 <= box.right()) << x << " in " << box.left() << ".." << box.right();
}

INSTANTIATE_TEST_SUITE_P(Ends, SpecViewEndLabelTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Left" : "Right");
});

} // namespace
