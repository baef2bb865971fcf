// A batch the analyst only looks at is not modified, whatever its raw files: the demo
// with one raw file cut short opens, its panes show each sample in turn, and closing or
// opening another file asks nothing. And a save that does not happen before an open (its
// "Summary Information" cancelled) keeps the document open and says that the open was
// not done.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "app/MainFrame.h"
#include "app/StaticSplitters.h"
#include "app/core/AppTexts.h"
#include "app/core/PolicyFile.h"
#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "platform/Commands.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/tesmar/core/FileDialogs.h"
#include "tools/demobatch/DemoBatch.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"

#include "tests/appgui/PostingShell.h"

namespace {

class ViewedBatchTest : public ComplianceTest {
protected:
    void SetUp() override {
        ComplianceTest::SetUp();
        ASSERT_TRUE(demobatch::WriteDemoBatch(dir.filePath("demo")).ok);
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->resize(1400, 900);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        security = std::make_unique<CSecurityCheck>(WriteTestPolicy(dir.path(), {}));
        theApp.m_pSecurity = security.get();
        frame->LoadMenu(security.get());
        platform::SetMainCommandTarget(&frame->Router());
        theApp.SetShell(&shell);
    }
    void TearDown() override {
        theApp.SetShell(nullptr);
        platform::SetMainCommandTarget(nullptr);
        frame.reset();
        doc.reset();
        theApp.m_pSecurity = nullptr;
        security.reset();
        ComplianceTest::TearDown();
    }
    QString Demo(const QString& name) const { return dir.filePath("demo/" + name); }
    // The raw file loses its last third, as a copy cut short would.
    void CutShort(const QString& raw) {
        QFile f(Demo(raw));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() * 2 / 3));
    }
    // Lets the window finish what an open or a click started (pane rebuilds, redraws).
    static void Settle() {
        QTest::qWait(50);
        platform::ProcessPostedCommands();
        QTest::qWait(50);
    }
    CResultsGridTab* Grid() const {
        auto* results = dynamic_cast<CResultsView*>(frame->Splitters()->FindView("CResultsView"));
        return results ? results->CurrentGrid() : nullptr;
    }
    void ClickRow(ROWCOL r) {
        CResultsGridTab* grid = Grid();
        ASSERT_NE(grid, nullptr);
        grid->scrollTo(grid->Model().ToIndex(r, 2));
        const QPoint pt = grid->CellCentre(r, 2);
        QWidget* target = grid->childAt(pt);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(grid, pt));
        Settle();
    }

    PostingShell shell;
    std::unique_ptr<CSecurityCheck> security;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ViewedBatchTest, ABatchWithARawFileCutShortIsNotModifiedByOpeningAndViewingIt) {
    // The batch saved as a document first, opened whole; then a raw file cut short.
    prompts.ExpectDialog("10737", platform::IDOK);
    ASSERT_NE(theApp.OpenDocumentFile(Demo("Demo.SLD")), nullptr);
    ASSERT_TRUE(doc->OnSaveDocument(Demo("Demo.KVR")));
    for (const char* opened : {"Demo.SLD", "Demo.KVR"}) {
    SCOPED_TRACE(opened);
    if (QString(opened) == "Demo.SLD")
        CutShort("Std_A_Cal1.mzML");
    prompts.ExpectMessage(platform::IDOK, "Std_A_Cal1");
    prompts.ExpectDialog("10737", platform::IDOK);
    ASSERT_NE(theApp.OpenDocumentFile(Demo(opened)), nullptr);
    Settle();
    EXPECT_FALSE(doc->IsModified()) << "after the open";
    CResultsGridTab* grid = Grid();
    ASSERT_NE(grid, nullptr);
    for (ROWCOL r = 1; r <= std::min<ROWCOL>(grid->GetRowCount(), 8); ++r) {
        ClickRow(r);
        EXPECT_FALSE(doc->IsModified()) << "after viewing row " << r;
    }
    // Every bracket in turn, chosen in the results pane's list.
    auto* results = frame->Splitters()->FindView("CResultsView");
    QComboBox* brackets = results ? results->findChild<QComboBox*>() : nullptr;
    ASSERT_NE(brackets, nullptr);
    for (int b = 1; b < brackets->count(); ++b) {
        brackets->setFocus();
        QTest::keyClick(brackets, Qt::Key_Down);
        Settle();
        EXPECT_EQ(doc->GetKVRFile()->GetBracketNumInUse(), b);
        EXPECT_FALSE(doc->IsModified()) << "after bracket " << b;
        for (ROWCOL r = 1; r <= std::min<ROWCOL>(Grid()->GetRowCount(), 4); ++r) {
            ClickRow(r);
            EXPECT_FALSE(doc->IsModified()) << "after viewing row " << r << " of bracket " << b;
        }
    }
    }
}

// Yes to "Save changes?" before an open, then Cancel in "Summary Information": nothing
// is saved, the batch in the window stays as it was (still modified) and the analyst is
// told that the open was not done; for a file by path (a recent file, a drop) and for
// File Open, whose file dialog does not come then. Cancel in the question itself needs
// no word.
TEST_F(ViewedBatchTest, ASaveCancelledBeforeAnOpenKeepsTheBatchAndSaysTheOpenWasNotDone) {
    prompts.ExpectDialog("10737", platform::IDOK);
    ASSERT_NE(theApp.OpenDocumentFile(Demo("Demo.SLD")), nullptr);
    CKVRFile* pLoaded = doc->GetKVRFile();
    const QString other = Demo("Unk_02.RST");
    struct Case {
        const char* road;
        bool bByPath;
        int saveAnswer;
        const char* told;   // nullptr: nothing
    };
    const Case cases[] = {
        {"by path, save cancelled", true, platform::IDYES,
         "The changes to Demo.SLD were not saved, so Unk_02.RST was not opened.\nDemo.SLD stays open as it was."},
        {"File Open, save cancelled", false, platform::IDYES,
         "The changes to Demo.SLD were not saved, so no other file was opened.\nDemo.SLD stays open as it was."},
        {"by path, question cancelled", true, platform::IDCANCEL, nullptr},
        {"File Open, question cancelled", false, platform::IDCANCEL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        doc->SetModifiedFlag(true);
        const int asked = int(prompts.Questions().size());
        prompts.ExpectMessage(c.saveAnswer, "Save changes to Demo.SLD?");
        if (c.saveAnswer == platform::IDYES)
            prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgSummaryInfo), platform::IDCANCEL);
        if (c.told)
            prompts.ExpectMessage(platform::IDOK, c.told);
        if (c.bByPath)
            EXPECT_EQ(theApp.OpenDocumentFile(other), nullptr);
        else
            theApp.OnFileOpen();
        EXPECT_EQ(prompts.Pending(), 0);
        EXPECT_EQ(int(prompts.Questions().size()), asked + (c.saveAnswer == platform::IDYES ? 2 : 1) + (c.told ? 1 : 0))
            << "no other question (nor the file dialog)";
        EXPECT_EQ(doc->GetKVRFile(), pLoaded);
        EXPECT_EQ(doc->GetCurrentFilePath(), Demo("Demo.SLD"));
        EXPECT_TRUE(doc->IsModified()) << "the work is still there, unsaved";
        EXPECT_FALSE(QFileInfo::exists(Demo("Demo.KVR")));
    }
}

} // namespace
