// While a job with progress runs (the open of a sequence reading its samples, the
// re-processing of every sample after Options > Masses, where a worker writes the
// document) its steps turn the event loop. The analyst's Ctrl+O typed on the main window
// then must not start a second open (which would free the brackets the job holds), and a
// click on the results grid must not reach the document the job is building. Both are
// typed and clicked on the real window from inside a step of the job, with the real
// progress dialog installed; the same key and click before and after the job do reach.
#include <QApplication>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/MainFrame.h"
#include "app/StaticSplitters.h"
#include "app/core/AppTexts.h"
#include "app/core/PolicyFile.h"
#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "platform/Commands.h"
#include "platform/Progress.h"
#include "platform/gui/QtProgress.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/sekvar/SecurityCheck.h"
#include "tests/support/DemoDocument.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"

#include "tests/appgui/PostingShell.h"

namespace {

// Counts the presses that reach a widget (an app-wide filter that swallows them runs
// before this one).
class PressCounter : public QObject {
public:
    int presses = 0;
protected:
    bool eventFilter(QObject*, QEvent* e) override {
        presses += e->type() == QEvent::MouseButtonPress;
        return false;
    }
};

class JobInputTest : public ComplianceTest {
protected:
    void SetUp() override {
        ComplianceTest::SetUp();
        platform::InstallQtProgressDialog();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, dir.filePath("demo"), &error)) << error.toStdString();
        doc->SetCurrentFilePath(dir.filePath("demo/Demo.SLD"));
        doc->SetModifiedFlag(false);
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->resize(1400, 900);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        security = std::make_unique<CSecurityCheck>(WriteTestPolicy(dir.path(), {}));
        theApp.m_pSecurity = security.get();
        frame->LoadMenu(security.get());
        frame->OnBuildViews();
        platform::SetMainCommandTarget(&frame->Router());
        theApp.SetShell(&shell);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        // The window's Ctrl+O (wherever the focus is).
        auto* openKey = frame->findChild<QShortcut*>(QStringLiteral("shortcut%1").arg(ID_FILE_OPEN));
        ASSERT_NE(openKey, nullptr);
        QObject::connect(openKey, &QShortcut::activated, [this] { ++opensTriggered; });
    }
    void TearDown() override {
        theApp.SetShell(nullptr);
        platform::SetMainCommandTarget(nullptr);
        frame.reset();
        doc.reset();
        theApp.m_pSecurity = nullptr;
        security.reset();
        platform::SetProgressDisplayFactory({});
        ComplianceTest::TearDown();
    }

    CResultsGridTab* Grid() const {
        auto* results = dynamic_cast<CResultsView*>(frame->Splitters()->FindView("CResultsView"));
        return results ? results->CurrentGrid() : nullptr;
    }
    // The analyst's Ctrl+O on the results grid (where the focus is after an open) and a
    // click on the third sample's file name; how many of the clicks reached the grid.
    int TypeOpenAndClickTheGrid() {
        CResultsGridTab* grid = Grid();
        if (!grid) {
            ADD_FAILURE() << "no results grid";
            return 0;
        }
        QTest::keyClick(grid, Qt::Key_O, Qt::ControlModifier);
        platform::ProcessPostedCommands();
        const QPoint pt = grid->CellCentre(3, 2);
        QWidget* target = grid->childAt(pt);
        if (!target) {
            ADD_FAILURE() << "the cell is not on the grid";
            return 0;
        }
        PressCounter counter;
        target->installEventFilter(&counter);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(grid, pt));
        target->removeEventFilter(&counter);
        return counter.presses;
    }
    // Runs the job with the analyst's key and click from inside its first step.
    void RunWithInputInsideAStep(const std::function<void()>& job) {
        bool typed = false;
        QTimer inside;
        inside.setInterval(0);
        QObject::connect(&inside, &QTimer::timeout, [&] {
            if (typed || platform::JobsRunning() == 0)
                return;
            typed = true;
            clicksReachedInside = TypeOpenAndClickTheGrid();
        });
        inside.start();
        job();
        inside.stop();
        EXPECT_TRUE(typed) << "the job ran no step";
        // The window settles (the panes an open rebuilt replace the old ones).
        QTest::qWait(100);
        platform::ProcessPostedCommands();
    }
    // The control: outside a job the key runs File Open (its first question answered
    // with Cancel) and the click reaches the grid.
    void ExpectInputReachesTheWindow() {
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        const int before = opensTriggered;
        // Work not saved is asked about first; Cancel there ends the open.
        if (doc->IsModified())
            prompts.ExpectMessage(platform::IDCANCEL, QStringLiteral("Save changes to"));
        else
            prompts.ExpectDialog(QString::fromLatin1(app::kDlgFileOpen), platform::IDCANCEL);
        EXPECT_EQ(TypeOpenAndClickTheGrid(), 1);
        EXPECT_EQ(opensTriggered, before + 1);
    }
    void ExpectTheDocumentIsWhole(const QString& path) {
        EXPECT_EQ(doc->GetCurrentFilePath(), path);
        ASSERT_NE(doc->GetKVRFile(), nullptr);
        ASSERT_NE(doc->GetKVRFile()->CurrentBracket(), nullptr);
        EXPECT_EQ(doc->GetKVRFile()->CurrentBracket()->GetTalloFile(), doc->GetTalloFile());
    }

    PostingShell shell;
    std::unique_ptr<CSecurityCheck> security;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    int opensTriggered = 0;
    int clicksReachedInside = -1;
};

TEST_F(JobInputTest, KeysAndClicksDuringAnOpenReachNeitherFileOpenNorTheGrid) {
    ExpectInputReachesTheWindow();
    const QString sequence = dir.filePath("demo/Demo.SLD");
    const int before = opensTriggered;
    // The open by path (a recent file) of the demo's sequence: its sample-type notice.
    prompts.ExpectDialog("10737", platform::IDOK);
    RunWithInputInsideAStep([&] { EXPECT_NE(theApp.OpenDocumentFile(sequence), nullptr); });
    EXPECT_EQ(opensTriggered, before) << "Ctrl+O inside the open ran File Open";
    EXPECT_EQ(clicksReachedInside, 0) << "the click reached the grid of the half-built document";
    ExpectTheDocumentIsWhole(sequence);
    EXPECT_EQ(platform::JobsRunning(), 0);
    ExpectInputReachesTheWindow();
}

TEST_F(JobInputTest, KeysAndClicksWhileEverySampleIsReprocessedReachNeitherFileOpenNorTheGrid) {
    // Every sample of the bracket in use has user settings (as after a re-detection):
    // each is detected again, on the engine's workers.
    CTalloFile* pFile = doc->GetTalloFile();
    POSITION pos = pFile->GetStartComponentPos();
    for (int c = 0; c < pFile->NumComponents(); ++c) {
        CTalloComponent* pComponent = pFile->GetNextComponent(pos);
        for (int r = 0; r < pFile->NumSeqRows(); ++r)
            if (CTalloResultsRow* pRow = pComponent->GetTalloResultsRow(r))
                pRow->Component(&pComponent->MethodSettings(), kPeakTypeUser);
    }
    ExpectInputReachesTheWindow();
    const int before = opensTriggered;
    prompts.ExpectDialog("CMassesOptions", platform::IDOK, {{"tolerance", 5.0}, {"unit", 1}, {"precision", 2}});
    prompts.ExpectDialog("10964", platform::IDOK, {{"dontShowAgain", false}});
    RunWithInputInsideAStep([&] { EXPECT_TRUE(frame->Router().OnCommand(ID_CHANGE_MASS_SETTINGS)); });
    EXPECT_EQ(opensTriggered, before) << "Ctrl+O while the worker wrote the document ran File Open";
    EXPECT_EQ(clicksReachedInside, 0) << "the click reached the grid while the worker wrote the document";
    EXPECT_EQ(doc->m_nMassPrecision, 2);
    ExpectTheDocumentIsWhole(dir.filePath("demo/Demo.SLD"));
    ExpectInputReachesTheWindow();
}

} // namespace
