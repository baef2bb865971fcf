// The chromatogram pane inside the main window on the demo batch: the current sample's
// peak with its marker and heading, the right-button menu opened on the peak, and a
// baseline drawn with the mouse. With MEROVAN_HOLD_SECONDS set each test keeps the
// window up that long at its end (for a look under a real display).

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "app/MainFrame.h"
#include "app/StaticSplitters.h"
#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "tests/support/DemoDocument.h"
#include "views/TalloChroSpecView.h"

namespace {

class ChroPaneTest : public ComplianceTest {
protected:
    void SetUp() override {
        ComplianceTest::SetUp();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, dir.filePath("demo"), &error)) << error.toStdString();
        // The first bracket standard with the target, its qualifier ion confirmed.
        for (int r = 0; r < doc->GetTalloFile()->NumSeqRows(); ++r)
            if (IsStandardSampleType(doc->GetTalloFile()->SeqRow(r)->SampleType())) {
                doc->SetCurrentSampleIndex(r);
                break;
            }
        doc->ChooseListComponent(QStringLiteral("Caffeine"), nullptr);
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->resize(1600, 1000);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->OnBuildViews();
        QTest::qWait(0);
        chro = dynamic_cast<CTalloChroSpecView*>(frame->Splitters()->FindView("CTalloChroSpecView"));
        ASSERT_NE(chro, nullptr);
        chro->OnUpdate(nullptr, 0x10, nullptr);
        QApplication::processEvents();
        chro->DisplaySet()->Draw();
    }
    void TearDown() override {
        if (const int hold = qEnvironmentVariableIntValue("MEROVAN_HOLD_SECONDS"); hold > 0)
            QTest::qWait(hold * 1000);
        frame.reset();
        doc.reset();
        ComplianceTest::TearDown();
    }
    QPoint At(double t, double y) {
        const CcursorRegion r(chro->DisplaySet());
        return QPointF(r.XAtValue(t), r.YAtValue(y)).toPoint();
    }
    double Signal(double t) { return chro->DisplaySet()->GetCurrentDisplayTrace(0)->FindPeak(t)->intensity; }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(p), QPointF(chro->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(chro, &event);
    }
    CTalloResultsRow* Result() {
        return doc->GetCurrentComponent()->GetTalloResultsRow(doc->GetCurrentSampleIndex());
    }

    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    CTalloChroSpecView* chro = nullptr;
};

TEST_F(ChroPaneTest, TheMainWindowShowsTheCurrentSamplesPeak) {
    ASSERT_NE(doc->GetCurrentPeak(), nullptr);
    CrawDisplaySet* set = chro->DisplaySet();
    ASSERT_NE(set->GetCurrentDisplayTrace(0), nullptr);
    EXPECT_EQ(set->Markers().Count(Csymbol::kFoundPeak), 1);
    EXPECT_EQ(set->NumMarkerItems(Csymbol::kFoundPeak), 1);
    ASSERT_FALSE(chro->Heading().Pieces().empty());
    EXPECT_TRUE(chro->Heading().Pieces()[0].text.endsWith(QStringLiteral("   (Method Settings)")));
}

TEST_F(ChroPaneTest, TheRightButtonMenuOnThePeakOffersItsQualifierIon) {
    const CPeak* peak = doc->GetCurrentPeak();
    ASSERT_NE(peak, nullptr);
    // Ion-ratio confirmation on for the component: its qualifier ion is offered.
    doc->GetCurrentComponent()->MethodSettings().IonRatioEnabled(1);
    const QPoint at = At(peak->ApexRT(), 0.5 * Signal(peak->ApexRT()));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, chro->mapToGlobal(at));
    QApplication::sendEvent(chro, &event);
    QMenu* menu = chro->ContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("&Method Settings")));
    EXPECT_FALSE(texts.filter(QStringLiteral("Show Peak Info - Qual Ion Mass ")).isEmpty()) << texts.join(u'|').toStdString();
}

TEST_F(ChroPaneTest, ABaselineDrawnWithTheMouseMakesAManualPeak) {
    const CPeak* peak = doc->GetCurrentPeak();
    ASSERT_NE(peak, nullptr);
    const double t1 = peak->ApexRT() - 0.6 * (peak->ApexRT() - peak->LeftRT());
    const double t2 = peak->ApexRT() + 0.6 * (peak->RightRT() - peak->ApexRT());
    const QPoint a = At(t1, 0.3 * Signal(t1)), b = At(t2, 0.5 * Signal(t2));
    chro->OnCommand(ID_ADD_PEAK_MODE);
    Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 8; ++i)
        Mouse(QEvent::MouseMove, a + (b - a) * i / 8, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    ASSERT_EQ(Result()->PeakType(), kPeakTypeManual);
    EXPECT_TRUE(chro->Heading().Pieces()[0].text.endsWith(QStringLiteral("   (Manual Integration)")))
        << chro->Heading().Pieces()[0].text.toStdString();
    EXPECT_EQ(chro->DisplaySet()->Markers().Count(Csymbol::kFoundPeak), 1);
}

} // namespace
