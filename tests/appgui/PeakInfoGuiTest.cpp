// The peak information sheet beside the main window on the demo batch, on the current
// peak and on a qualifier ion the engine found, opened from the chromatogram pane's
// right-button menu.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainFrame.h"
#include "app/core/MerovanApp.h"
#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "tests/support/ChroMenuChoice.h"
#include "tests/support/DemoDocument.h"
#include "views/PeakInfoPages.h"
#include "views/PeakInfoSheet.h"
#include "views/TalloChroSpecView.h"

namespace {

class PeakInfoGuiTest : public ComplianceTest {
protected:
    void SetUp() override {
        ComplianceTest::SetUp();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->resize(940, 760);
        frame->move(0, 0);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override {
        frame.reset();
        doc.reset();
        ComplianceTest::TearDown();
    }
    CTalloChroSpecView* View() const {
        return dynamic_cast<CTalloChroSpecView*>(frame->Splitters()->FindView("CTalloChroSpecView"));
    }
    CPeakInfoSheet* Sheet() const { return View()->m_pPeakInfoSheet.data(); }
    // Right-click at the peak's apex, half way up, and choose the item.
    void Choose(unsigned id) {
        const CPeak* peak = doc->GetCurrentPeak();
        ASSERT_NE(peak, nullptr);
        QString shown;
        const QAction* chosen =
            testsupport::ChooseChroMenuItem(*View(), peak->ApexRT(), 0.5 * peak->ApexHeight(), id, &shown);
        ASSERT_NE(chosen, nullptr) << id << ": " << shown.toStdString();
        ASSERT_TRUE(chosen->isEnabled()) << chosen->text().toStdString();
        ASSERT_NE(Sheet(), nullptr);
        // Beside the main window.
        Sheet()->move(frame->frameGeometry().topRight() + QPoint(10, 0));
    }
    void ClickTab(int n) {
        QTabBar* bar = Sheet()->GetTabControl()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Sheet()->GetPageIndex(Sheet()->Page(n))).center());
    }
    // A screenshot of the whole screen for a look by eye (not part of the checks): with
    // MEROVAN_SHOT_DIR set, ImageMagick's import writes <dir>/<name>.png.
    static void Screenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("MEROVAN_SHOT_DIR");
        if (folder.isEmpty())
            return;
        QTest::qWait(1000);  // both windows painted before the picture
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"), folder + QLatin1Char('/') + name + QStringLiteral(".png")});
    }

    QTemporaryDir demo;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(PeakInfoGuiTest, TheSheetOnTheCurrentPeakAndOnAQualifierIonTheEngineFound) {
    QString error;
    ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, demo.path(), &error)) << error.toStdString();
    frame->OnBuildViews();
    ASSERT_NE(View(), nullptr);
    // The sample where the current component's peak is highest.
    CTalloComponent* component = doc->GetCurrentComponent();
    ASSERT_NE(component, nullptr);
    int best = 0;
    double height = -1.0;
    for (int r = 0; r < doc->GetTalloFile()->NumSeqRows(); ++r)
        if (CTalloResultsRow* row = component->GetTalloResultsRow(r); row && row->Peak()
            && row->Peak()->ApexHeight() > height) {
            height = row->Peak()->ApexHeight();
            best = r;
        }
    doc->SetCurrentSampleIndex(best);
    doc->ReloadCurrentComponent();
    doc->UpdateViews(nullptr, kHintSampleSelected);
    component = doc->GetCurrentComponent();
    ASSERT_NE(doc->GetCurrentPeak(), nullptr);

    Choose(ID_SHOW_PEAK_INFO);
    EXPECT_EQ(Sheet()->PageNumbers(), std::vector<int>({1, 2, 5, 4, 3}));
    EXPECT_EQ(Sheet()->windowTitle(), QStringLiteral("Peak Information - ") + doc->GetCurrentComponentName());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Sheet()));
    Screenshot(QStringLiteral("peakinfo-info"));
    ClickTab(peakinfo::kSpectrum);
    Screenshot(QStringLiteral("peakinfo-spectrum"));
    ClickTab(peakinfo::kInfo);

    // Ion-ratio confirmation on: the engine finds the component's qualifier ion.
    CTalloResultsRow* result = component->GetTalloResultsRow(doc->GetCurrentSampleIndex());
    ASSERT_NE(result, nullptr);
    component->MethodSettings().IonRatioEnabled(1);
    if (CComponentIO* user = result->Component(kPeakTypeUser))
        user->IonRatioEnabled(1);
    doc->RedetectCurrentComponent(1);
    // The results pane reloads on the re-detection and makes its tab's first row current
    // when the sample is on another tab: take the re-detected sample again.
    doc->SetCurrentSampleIndex(best);
    doc->ReloadCurrentComponent();
    doc->UpdateViews(nullptr, kHintSampleSelected);
    component = doc->GetCurrentComponent();
    result = component->GetTalloResultsRow(doc->GetCurrentSampleIndex());
    ASSERT_NE(result, nullptr);
    const CComponentIO* settings = component->GetComponent(result->PeakType(), doc->GetCurrentSampleIndex());
    ASSERT_NE(settings, nullptr);
    const CQualifierIon* ion = result->GetQualifierIon(result->PeakType(), 0);
    ASSERT_NE(ion, nullptr);
    ASSERT_TRUE(ion->IsFound());

    Choose(ID_QUALIFIER_ION_INFO_FIRST);
    EXPECT_EQ(Sheet()->PageNumbers(), std::vector<int>({1, 7, 2, 5, 4, 8, 3}));
    EXPECT_EQ(Sheet()->windowTitle(), QStringLiteral("Peak Information - %1 - Qual Ion Mass %2")
                                          .arg(doc->GetCurrentComponentName())
                                          .arg(settings->IonRatioTest(0)->Mass(), 0, 'f', settings->MassPrecision()));
    ClickTab(peakinfo::kIonInfo);
    CPeakInfoPage* page = Sheet()->Page(peakinfo::kIonInfo);
    EXPECT_EQ(page->GetDlgItem(11300)->property("image").toString(),
              ion->m_bCoelutionPassed ? QStringLiteral("SMALL_CHECK") : QStringLiteral("SMALL_NO_CHECK"));
    EXPECT_EQ(page->GetDlgItem(11305)->isVisibleTo(page), ion->m_bCoelutionPassed != 0);
    Screenshot(QStringLiteral("peakinfo-ion"));
}

} // namespace
