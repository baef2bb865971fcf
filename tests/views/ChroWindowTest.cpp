// The chromatogram shows the component's window in the main window, offscreen: on open,
// at the next component chosen in the list, for a trace without a peak (a blank) and
// after "Set Peak to Not Found", the plot runs over the view width about the peak's apex,
// or about the time the peak was looked for at; a zoom drawn with the mouse holds for the
// component until another one is chosen.

#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <ostream>

#include "app/ComponentListView.h"
#include "app/MainFrame.h"
#include "app/StaticSplitters.h"
#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "suite/bemrin/OstrelPeakDetection.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "tests/support/DemoDocument.h"
#include "tests/support/SrmBatch.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "views/TalloChroSpecView.h"
#include "views/core/ResultsGridRows.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class ChroWindowTest : public ComplianceTest {
protected:
    void SetUp() override {
        ComplianceTest::SetUp();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
    }
    void TearDown() override {
        frame.reset();
        doc.reset();
        ComplianceTest::TearDown();
    }
    void ShowWindow() {
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->resize(1600, 1000);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->OnBuildViews();
        QTest::qWait(0);
        chro = dynamic_cast<CTalloChroSpecView*>(frame->Splitters()->FindView("CTalloChroSpecView"));
        list = dynamic_cast<CMerovanComponentList*>(frame->Splitters()->FindView("CMerovanComponentList"));
        results = dynamic_cast<CResultsView*>(frame->Splitters()->FindView("CResultsView"));
        ASSERT_TRUE(chro && list && results);
        QApplication::processEvents();
    }
    std::pair<double, double> Shown() const {
        double lo = 0.0, hi = 0.0;
        chro->DisplaySet()->GetTimeRange(lo, hi);
        return {lo, hi};
    }
    CTalloResultsRow* Result() const {
        CTalloComponent* c = doc->GetCurrentComponent();
        return c ? c->GetTalloResultsRow(doc->GetCurrentSampleIndex()) : nullptr;
    }
    const CComponentIO& Settings() const {
        return *CMerovanDoc::GetSettingsInEffect(doc->GetCurrentComponent(), doc->GetCurrentSampleIndex());
    }
    // The window the plot should show now: the view width about the current peak's apex,
    // or, without a peak, about the time it was looked for at; cut at the run's ends.
    std::pair<double, double> Window() const {
        const CComponentIO& s = Settings();
        const CPeak* p = doc->GetCurrentPeak();
        const bool found = p && Result()->PeakStatus() != kPeakNotFound;
        COstrelPeakDetection detection;
        detection.SetTallofile(doc->GetTalloFile());
        const double centre = found ? p->ApexRT() : detection.ExpectedRTFor(s, doc->GetCurrentSeqRow());
        const CRawRunHeader run = doc->GetRawfile()->GetRunHeader(0);
        return {std::max(run.startTime, centre - 0.5 * s.RTViewWidth()),
                std::min(run.endTime, centre + 0.5 * s.RTViewWidth())};
    }
    void ExpectWindow(const char* what) {
        SCOPED_TRACE(what);
        const auto [lo, hi] = Shown();
        const auto [wantLo, wantHi] = Window();
        EXPECT_NEAR(lo, wantLo, 1e-6) << doc->GetCurrentComponentName().toStdString();
        EXPECT_NEAR(hi, wantHi, 1e-6) << doc->GetCurrentComponentName().toStdString();
    }
    int FoundMarkers() const {
        return chro->DisplaySet()->Markers().Count(Csymbol::kFoundPeak)
               + chro->DisplaySet()->Markers().Count(Csymbol::kFoundPeakFixed);
    }
    // A name clicked in the component list.
    void ClickComponent(const QString& name) {
        QListWidget* lw = list->List();
        const QList<QListWidgetItem*> items = lw->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, lw->visualItemRect(items[0]).center());
        QApplication::processEvents();
        ASSERT_EQ(doc->GetCurrentComponentName(), name);
    }
    // A key pressed in the component list (it has the focus, as after a click on it).
    void ListKey(Qt::Key key) {
        list->List()->setFocus();
        QTest::keyClick(list->List(), key);
        QApplication::processEvents();
    }
    // The first row of a results tab (3 Blanks, 4 Unknowns) clicked: its sample becomes
    // the current one.
    void ClickFirstRowOfTab(int tab, int sampleType) {
        QTabBar* bar = results->TabWnd()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        ASSERT_EQ(results->m_nCurrentTab, tab);
        CResultsGridTab* g = results->CurrentGrid();
        ASSERT_NE(g, nullptr);
        ASSERT_GE(g->GetRowCount(), 1u);
        g->scrollTo(g->Model().ToIndex(1, kColSampleName));
        const QPoint pt = g->CellCentre(1, kColSampleName);
        QWidget* target = g->childAt(pt);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(g, pt));
        QApplication::processEvents();
        ASSERT_NE(doc->GetCurrentSeqRow(), nullptr);
        ASSERT_EQ(doc->GetCurrentSeqRow()->SampleType(), sampleType);
    }
    // A left-button drag on the plot from one time to another at a height, in data
    // coordinates converted by the plot.
    void DragZoom(double t1, double t2, double y) {
        const CcursorRegion region(chro->DisplaySet());
        const QPoint a = QPointF(region.XAtValue(t1), region.YAtValue(y)).toPoint();
        const QPoint b = QPointF(region.XAtValue(t2), region.YAtValue(y)).toPoint();
        Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 8; ++i)
            Mouse(QEvent::MouseMove, a + (b - a) * i / 8, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(p), QPointF(chro->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(chro, &event);
    }
    // "Set Peak to Not Found" chosen with its key in the plot's right-button menu.
    void SetNotFoundByMenu() {
        const QPoint at = chro->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, chro->mapToGlobal(at));
        QApplication::sendEvent(chro, &event);
        QMenu* menu = chro->ContextMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::keyClick(menu, Qt::Key_F);
        QApplication::processEvents();
    }

    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    CTalloChroSpecView* chro = nullptr;
    CMerovanComponentList* list = nullptr;
    CResultsView* results = nullptr;
};

// The demo batch: an unknown's Caffeine at its window; a zoom drawn with the mouse; the
// next component in the list at its own window, and Caffeine's again on the way back; the
// blank's Caffeine, whose trace has no peak, over its window about the expected 3.20 min
// with no peak marker; Caffeine set to not found keeps its window.
TEST_F(ChroWindowTest, DemoComponentsOpenAtTheirWindowsAlsoWithoutAPeak) {
    QString error;
    ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, dir.filePath("demo"), &error)) << error.toStdString();
    int unknown = -1;
    for (int r = 0; r < doc->GetTalloFile()->NumSeqRows() && unknown < 0; ++r)
        if (doc->GetTalloFile()->SeqRow(r)->SampleType() == kSampleUnknown)
            unknown = r;
    ASSERT_GE(unknown, 0);
    doc->m_nViewAllSamples = 1;
    doc->SetCurrentSampleIndex(unknown);
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    ASSERT_NO_FATAL_FAILURE(ClickComponent(QStringLiteral("Caffeine")));
    ASSERT_NE(doc->GetCurrentPeak(), nullptr);
    const double apex = doc->GetCurrentPeak()->ApexRT();
    EXPECT_NEAR(Shown().first, apex - 0.5, 1e-6);
    EXPECT_NEAR(Shown().second, apex + 0.5, 1e-6);
    EXPECT_EQ(FoundMarkers(), 1);

    // The analyst's zoom holds for this component.
    DragZoom(apex - 0.2, apex + 0.2, 0.5 * doc->GetCurrentPeak()->ApexHeight());
    ASSERT_TRUE(chro->m_bZoomX);
    EXPECT_NEAR(Shown().first, apex - 0.2, 0.01);
    EXPECT_NEAR(Shown().second, apex + 0.2, 0.01);

    // The components before it in retention-time order, and back: each at its window.
    for (const char* name : {"Caffeine-d9", "Theobromine"}) {
        ListKey(Qt::Key_Up);
        ASSERT_EQ(doc->GetCurrentComponentName(), QString::fromLatin1(name));
        EXPECT_FALSE(chro->m_bZoomX);
        ExpectWindow(name);
    }
    ListKey(Qt::Key_Down);
    ListKey(Qt::Key_Down);
    ASSERT_EQ(doc->GetCurrentComponentName(), QStringLiteral("Caffeine"));
    ExpectWindow("Caffeine again");

    // The blank: no peak, the window about 3.20 min all the same.
    ASSERT_NO_FATAL_FAILURE(ClickFirstRowOfTab(3, kSampleBlank));
    ASSERT_EQ(Result()->PeakStatus(), kPeakNotFound);
    EXPECT_NEAR(Shown().first, 2.70, 1e-6);
    EXPECT_NEAR(Shown().second, 3.70, 1e-6);
    EXPECT_EQ(FoundMarkers(), 0);
    EXPECT_EQ(chro->DisplaySet()->Chro().Data().NumPeaks(), 0);
    EXPECT_TRUE(chro->m_bCanAddPeak);

    // Back on the unknown, its peak set to not found: the window stays.
    ASSERT_NO_FATAL_FAILURE(ClickFirstRowOfTab(4, kSampleUnknown));
    ExpectWindow("unknown");
    ASSERT_NO_FATAL_FAILURE(SetNotFoundByMenu());
    ASSERT_EQ(Result()->PeakType(), kPeakTypeManual);
    ASSERT_EQ(Result()->PeakStatus(), kPeakNotFound);
    EXPECT_NEAR(Shown().first, 2.70, 1e-6);
    EXPECT_NEAR(Shown().second, 3.70, 1e-6);
    EXPECT_EQ(FoundMarkers(), 0);
}

// The real SRM runs with each light transition tied to its heavy sibling: every
// transition, walked with the Down key through the component list, opens at its window
// (two minutes, the list's window, about the peak or, where none was found, about the
// time it was looked for at), with no peak marker where there is no peak.
TEST_F(ChroWindowTest, RealSrmTransitionsOpenAtTheirWindows) {
    const QString sequence = testsupport::TiedSrmBatchSequence();
    if (sequence.isEmpty())
        GTEST_SKIP() << "the shared SRM data is not here: " << testsupport::SrmDataFolder().toStdString();
    ASSERT_TRUE(testsupport::OpenSrmBatch(*doc, sequence, prompts));
    doc->SetCurrentSampleIndex(0);
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    list->List()->setCurrentRow(0);
    QApplication::processEvents();
    int withoutPeak = 0, adjusted = 0;
    const int n = list->List()->count();
    ASSERT_GT(n, 300);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            ListKey(Qt::Key_Down);
        ASSERT_EQ(list->List()->currentRow(), i);
        ASSERT_DOUBLE_EQ(Settings().RTViewWidth(), 2.0);
        ExpectWindow(qPrintable(doc->GetCurrentComponentName()));
        if (!doc->GetCurrentPeak() || Result()->PeakStatus() == kPeakNotFound) {
            ++withoutPeak;
            EXPECT_EQ(FoundMarkers(), 0) << doc->GetCurrentComponentName().toStdString();
        }
        adjusted += Settings().AdjustUsingRTReference();
        if (HasFailure())
            break;
    }
    EXPECT_GT(withoutPeak, 0);
    EXPECT_EQ(adjusted, 118);
}

} // namespace
