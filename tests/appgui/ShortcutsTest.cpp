// The main window's keys on the demo batch: Ctrl+S, Ctrl+O and Ctrl+P run Save, Open
// and the Reports dialog wherever the focus is (results grid, chromatogram, component
// list), and a save says so in the status bar.
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include "app/ComponentListView.h"
#include "app/MainFrame.h"
#include "app/StaticSplitters.h"
#include "app/core/AppTexts.h"
#include "app/core/PolicyFile.h"
#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "platform/Commands.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/tesmar/core/FileDialogs.h"
#include "tests/support/DemoDocument.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "views/TalloChroSpecView.h"

#include "tests/appgui/PostingShell.h"

namespace {

class ShortcutsTest : public ComplianceTest {
protected:
    void SetUp() override {
        ComplianceTest::SetUp();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, dir.filePath("demo"), &error)) << error.toStdString();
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
    // The widgets an analyst's focus may be in.
    QList<QPair<const char*, QWidget*>> FocusPlaces() {
        auto* results = dynamic_cast<CResultsView*>(frame->Splitters()->FindView("CResultsView"));
        auto* list = dynamic_cast<CMerovanComponentList*>(frame->Splitters()->FindView("CMerovanComponentList"));
        QWidget* chro = frame->Splitters()->FindView("CTalloChroSpecView");
        return {{"grid", results ? results->CurrentGrid() : nullptr}, {"chromatogram", chro},
                {"component list", list ? list->List() : nullptr}};
    }
    void Press(QWidget* w, int key) {
        w->setFocus();
        QApplication::processEvents();
        QTest::keyClick(w, Qt::Key(key), Qt::ControlModifier);
        // Posted commands (the Reports dialog) run on the next turn of the loop.
        platform::ProcessPostedCommands();
    }

    PostingShell shell;
    std::unique_ptr<CSecurityCheck> security;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ShortcutsTest, SaveOpenAndPrintKeysWorkWhereverTheFocusIs) {
    // The batch came from a sequence: the first save asks for the .KVR's name, the later
    // ones write it again.
    const QString path = dir.filePath(QStringLiteral("Saved.KVR"));
    prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), [&](platform::DialogRequest& r) {
        r.out.insert("path", path);
        return int(platform::IDOK);
    });
    for (const auto& [place, widget] : FocusPlaces()) {
        SCOPED_TRACE(place);
        ASSERT_NE(widget, nullptr);
        QFile::remove(path);
        frame->statusBar()->clearMessage();
        Press(widget, Qt::Key_S);
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path)));

        prompts.ExpectDialog(QString::fromLatin1(app::kDlgFileOpen), platform::IDCANCEL);
        Press(widget, Qt::Key_O);
        prompts.ExpectDialog(QString::number(IDD_REPORTS_DIALOG), platform::IDCANCEL);
        Press(widget, Qt::Key_P);
        EXPECT_EQ(prompts.Pending(), 0);
    }
    // The menu shows the keys.
    QAction* save = frame->menuBar()->findChild<QAction*>(QStringLiteral("cmd%1").arg(ID_FILE_SAVE));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->text().endsWith("\tCtrl+S"));
}

// The message goes after a few seconds and the bar reads "Ready" again.
TEST_F(ShortcutsTest, TheSavedMessagePassesAndReadyComesBack) {
    frame->ShowStatusMessage(QStringLiteral("Saved x"), 50);
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("Saved x"));
    QTRY_COMPARE_WITH_TIMEOUT(frame->statusBar()->currentMessage(), QStringLiteral("Ready"), 10000);
}

} // namespace
