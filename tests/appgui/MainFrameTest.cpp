// The main window through its real widgets: the four panes and their build, the menu
// and toolbar under the user's rights, the companion swap, the component list with
// mouse and keys, the toolbar's commands and customization, and the close question.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "QtTestEnvironment.h"
#include "app/ComponentListView.h"
#include "app/GuiShell.h"
#include "app/MainFrame.h"
#include "app/PaneView.h"
#include "app/IdleDriver.h"
#include "app/StatusBar.h"
#include "app/help/HtmlHelp.h"
#include "app/core/MerovanApp.h"
#include "app/core/PolicyFile.h"
#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "platform/Commands.h"
#include "platform/Sync.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/Hints.h"
#include "suite/ambrel/AuditRecords.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/tesmar/CustToolBar.h"
#include "suite/tesmar/CustToolbarDlg.h"
#include "settings/CalExclusionList.h"
#include "tests/support/DemoDocument.h"
#include "tests/views/ComboChoice.h"
#include "views/TalloChroSpecView.h"
#include "views/CaliCurveView.h"
#include "views/TalloSpecView.h"

namespace {

// A view of the document that notes the hints it receives (every pane is a real view).
class HintNotes : public CView {
public:
    // Keeps just the hint and drops the sender and the data. Tests compare the whole list with one
    // expected value, so an update sent twice fails them as surely as a missing one.
    void OnUpdate(CView*, long lHint, CTalloGlobalData*) override { m_hints << lHint; }
    QList<long> m_hints;
};

// The shared ground of the window tests: one document, one window over it and, once LoadMenu has
// run, one set of rights. The window works with plain pointers to the other two, so both must
// outlive it.
class MainFrameTest : public ComplianceTest {
protected:
    // The base fixture comes first, then the document, then the window that is built on it. The
    // wait matters because later tests measure panes and send mouse clicks, which need a window
    // that is really on screen. If it fails, gtest skips the test body but still runs TearDown.
    void SetUp() override {
        ComplianceTest::SetUp();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    // Takes things down in the reverse order of their use: the window first, since it was given
    // plain pointers to the document and the rights, and the base fixture last.
    void TearDown() override {
        frame.reset();
        doc.reset();
        security.reset();
        ComplianceTest::TearDown();
    }
    // Assigning the new checker destroys the one before it, so the window must be handed the new
    // pointer at once. Tests call this repeatedly to change rights in the same window. An empty
    // map restricts nothing, which the "everything allowed" case relies on.
    void LoadMenu(const QMap<unsigned, QString>& rights = {}) {
        security = std::make_unique<CSecurityCheck>(WriteTestPolicy(dir.path(), rights));
        frame->LoadMenu(security.get());
    }
    // The components go in out of retention-time order on purpose. Sorted by time they read Early
    // (1.0), Mid (5.0), Late (9.0), which differs from both the order of adding and the alphabet,
    // so a row number in the tests proves the sort: row 1 is Mid and row 2 is Late.
    void AddComponents() {
        for (auto [name, rt] : {std::pair{"Late", 9.0}, {"Early", 1.0}, {"Mid", 5.0}}) {
            CComponentIO c;
            c.ComponentName(name);
            c.ExpectedRT(rt);
            doc->GetTalloFile()->AddOrReplaceComponent(&c);
        }
    }
    // Finds a menu item by its object name, "cmd" followed by the command's number. The result is
    // null when the menu holds no such item, and tests use that to tell a command left out of the
    // menu from one that is only greyed.
    QAction* MenuAction(unsigned id) const { return frame->menuBar()->findChild<QAction*>(QStringLiteral("cmd%1").arg(id)); }
    // Goes from the command to its action and from there to the widget the toolbar made for it, so
    // a test can click the real button. Null when the command is not on the bar.
    QToolButton* ToolButton(unsigned id) const {
        QAction* a = frame->ToolBar()->ActionFor(id);
        return a ? qobject_cast<QToolButton*>(frame->ToolBar()->widgetForAction(a)) : nullptr;
    }
    CPlaceholderView* Placeholder(const QString& cls) const {
        return dynamic_cast<CPlaceholderView*>(frame->Splitters()->FindView(cls));
    }
    // Looks the pane up afresh at each call. A rebuild of the panes deletes the old views, so a
    // pointer from this method is good only until the next OnBuildViews.
    CMerovanComponentList* ComponentList() const {
        return dynamic_cast<CMerovanComponentList*>(frame->Splitters()->FindView("CMerovanComponentList"));
    }

    // Members are destroyed in reverse order of declaration, so this order also makes the window
    // go before the document and the rights. Keep the window last.
    std::unique_ptr<CSecurityCheck> security;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, BuildViewsMakesTheFourPanesAndActivatesTheResults) {
    frame->OnBuildViews();
    QStringList classes;
    for (QWidget* v : frame->Splitters()->Views())
        classes << ViewClassOf(v);
    // Sorted so that the check is about which panes exist, not about the order in which the
    // splitters list them.
    classes.sort();
    EXPECT_EQ(classes, (QStringList{"CCaliCurveView", "CMerovanComponentList", "CResultsView", "CTalloChroSpecView"}));
    EXPECT_EQ(doc->m_nDisplayFlags, 0x230u);
    EXPECT_EQ(ViewClassOf(frame->ActiveView()), "CResultsView");
    // The component list is 150 pixels wide on the left; results above the plots.
    QTest::qWait(0);
    // The wait above lets pending layout events run; before that the widths and positions read
    // below need not be final.
    QWidget* list = ComponentList();
    EXPECT_EQ(list->width(), 150);
    // Both corners are mapped to the window's coordinates, because a pane's own position is
    // relative to its parent and the panes need not share one.
    EXPECT_LT(list->mapTo(frame.get(), QPoint()).x(), frame->Splitters()->FindView("CResultsView")->mapTo(frame.get(), QPoint()).x());
    QWidget* results = frame->Splitters()->FindView("CResultsView");
    QWidget* chro = frame->Splitters()->FindView("CTalloChroSpecView");
    EXPECT_LT(results->mapTo(frame.get(), QPoint()).y(), chro->mapTo(frame.get(), QPoint()).y());

    // The proportions follow the window (the first resize only records the size).
    frame->resize(1800, 860);
    QTest::qWait(0);
    // With 1280 as the starting width, the 150 pixels grow to 150 * 1800 / 1280 = 210 in whole
    // numbers. The tolerance of 4 accepts 206 to 214, which leaves room for rounding and splitter
    // handles.
    EXPECT_NEAR(ComponentList()->width(), 150 * 1800 / 1280, 4);
    // A rebuild makes new views.
    QPointer<QWidget> old = ComponentList();
    // A QPointer turns null when its object is destroyed, so the check after this rebuild shows
    // that the old pane was really deleted and not merely taken out of the splitter.
    frame->OnBuildViews();
    EXPECT_TRUE(old.isNull());
}

// The date and time panes are brought up to date by the program's idle pass (the one
// that updates the commands' states), not only by the bar's 10-second clock: after
// input, the panes show the time of now at once.
TEST_F(MainFrameTest, TheDateAndTimeAreUpdatedWhenTheProgramIsIdle) {
    KWStatusBar* bar = frame->StatusBar();
    ASSERT_NE(bar, nullptr);
    // Commands are updated only on passes whose count is zero or less, and the result is true for
    // just those passes. The driver lives as long as this test, and so does the window its
    // function uses.
    CIdleDriver idle([this](long lCount) {
        if (lCount <= 0)
            frame->UpdateCommandUI();
        return lCount <= 0;
    });
    // The loop as the program runs it: it waits for events, and goes idle before it does.
    const auto runLoop = [](int ms) {
        // A nested loop ended by a one-shot timer, so each call runs real event handling for about
        // the given number of milliseconds and then comes back to the test.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // Lets the events left from opening the window, and the idle pass after them, finish first.
    // Otherwise they could refresh the panes by themselves and the key press would prove nothing.
    // Both runs together take about 100 ms, far less than the bar's 10 seconds.
    runLoop(50);
    for (int pane : {bar->m_nDatePane, bar->m_nTimePane})
        bar->Pane(pane)->setText(QStringLiteral("stale"));
    // A key typed into the window: the loop handles it, then goes idle.
    QTest::keyClick(frame.get(), Qt::Key_Shift);
    runLoop(50);
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_EQ(bar->Pane(bar->m_nDatePane)->text(), date);
    // The time is not compared with a computed value, since the clock may move on between the
    // update and the check. It is enough that the marker text is gone and something stands in its
    // place.
    EXPECT_NE(bar->Pane(bar->m_nTimePane)->text(), QStringLiteral("stale"));
    EXPECT_FALSE(bar->Pane(bar->m_nTimePane)->text().isEmpty());
}

TEST_F(MainFrameTest, TheChromatogramIsToldWhenItBecomesActiveAndWhenItLeaves) {
    QString error;
    ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, dir.filePath("demo"), &error)) << error.toStdString();
    ASSERT_NE(doc->GetRawfile(), nullptr);
    frame->OnBuildViews();
    auto* chro = dynamic_cast<CTalloChroSpecView*>(frame->Splitters()->FindView("CTalloChroSpecView"));
    QWidget* results = frame->Splitters()->FindView("CResultsView");
    ASSERT_NE(chro, nullptr);
    // The build makes the results pane active, so the chromatogram starts out inactive. The two
    // activations below then cover both directions of the change.
    EXPECT_EQ(chro->Grid()->IsActive(), 0);
    frame->SetActiveView(chro);
    EXPECT_EQ(chro->Grid()->IsActive(), 1);
    frame->SetActiveView(results);
    EXPECT_EQ(chro->Grid()->IsActive(), 0);
}

// A bracket chosen in the results pane's selector: the bracket change it posts gives
// the window a title naming that bracket.
TEST_F(MainFrameTest, TheTitleNamesTheBracketChosenInTheResultsPane) {
    QString error;
    ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, dir.filePath("demo"), &error)) << error.toStdString();
    ASSERT_GE(doc->GetKVRFile()->NumBrackets(), 2);
    CGuiShell shell;   // carries the posted command to the main window
    theApp.SetShell(&shell);
    // Posted commands need a receiver before the selector posts one. Both this target and the
    // shell are set ahead of the build and taken back at the end, because the shell is a local
    // object and the window goes with the fixture.
    platform::SetMainCommandTarget(&frame->Router());
    frame->OnBuildViews();
    frame->RefreshTitle();
    EXPECT_TRUE(frame->windowTitle().contains("(Bracket 1, ")) << frame->windowTitle().toStdString();
    QWidget* results = frame->Splitters()->FindView("CResultsView");
    ASSERT_NE(results, nullptr);
    ChooseEntry(results->findChild<QComboBox*>("ctl10771"), 1);
    // The selector only posts the bracket change. Until the posted commands are processed here,
    // neither the bracket in use nor the title has to reflect the choice.
    platform::ProcessPostedCommands();
    // Brackets are counted from 0 in the file and from 1 in the title: entry 1 of the selector is
    // bracket number 1 here and "(Bracket 2, " in the window's title.
    EXPECT_EQ(doc->GetKVRFile()->GetBracketNumInUse(), 1);
    EXPECT_TRUE(frame->windowTitle().contains("(Bracket 2, ")) << frame->windowTitle().toStdString();
    platform::SetMainCommandTarget(nullptr);
    theApp.SetShell(nullptr);
}

TEST_F(MainFrameTest, CommandStatesFollowTheRights) {
    struct Case {
        const char* what;
        QMap<unsigned, QString> rights;
        // What each right should lead to: whether the Save item is in the menu at all, whether it
        // is enabled if so, and whether the Save and Open buttons show on the toolbar.
        bool saveItem, saveEnabled, saveButton, openButton;
        const char* filterText;
        bool filterEnabled;
    };
    const Case cases[] = {
        {"everything allowed", {}, true, true, true, true, "&View Stds and QCs", true},
        {"save hidden", {{ID_FILE_SAVE, "hidden"}}, false, false, false, true, "&View Stds and QCs", true},
        {"save greyed", {{ID_FILE_SAVE, "greyed"}}, true, false, true, true, "&View Stds and QCs", true},
        {"open greyed", {{ID_FILE_OPEN, "greyed"}}, true, true, true, true, "&View Stds and QCs", true},
        {"view all forbidden", {{ID_VIEW_ALL, "forbidden"}}, true, true, true, true, "&View All", false},
        {"open hidden", {{ID_FILE_OPEN, "hidden"}, {ID_VIEW_STDS_AND_QCS, "forbidden"}}, true, true, true, false,
         "&View Stds and QCs", false},
    };
    for (const Case& c : cases) {
        LoadMenu(c.rights);
        // "hidden" leaves the item out of the menu, so the lookup gives null, while the toolbar
        // keeps its action and only makes it invisible. That is why the menu is tested for
        // presence and the toolbar for visibility.
        EXPECT_EQ(MenuAction(ID_FILE_SAVE) != nullptr, c.saveItem) << c.what;
        if (QAction* save = MenuAction(ID_FILE_SAVE)) {
            EXPECT_EQ(save->isEnabled(), c.saveEnabled) << c.what;
        }
        EXPECT_EQ(frame->ToolBar()->ActionFor(ID_FILE_SAVE)->isVisible(), c.saveButton) << c.what;
        EXPECT_EQ(frame->ToolBar()->ActionFor(ID_FILE_OPEN)->isVisible(), c.openButton) << c.what;
        // An Open button that is not shown must count as disabled too. For "open hidden" the
        // expectation is !false && false, so false; for "open greyed" it is !true && true, also
        // false.
        const bool openGreyed = c.rights.value(ID_FILE_OPEN) == "greyed";
        EXPECT_EQ(frame->ToolBar()->ActionFor(ID_FILE_OPEN)->isEnabled(), !openGreyed && c.openButton) << c.what;
        QAction* filter = MenuAction(ID_TOGGLE_SAMPLE_FILTER);
        ASSERT_NE(filter, nullptr) << c.what;
        // The item names the view it would switch to, not the one in use. A user who may not view
        // all samples therefore sees "&View All" greyed, and one who may not view standards and
        // QCs sees that text greyed instead.
        EXPECT_EQ(filter->text(), c.filterText) << c.what;
        EXPECT_EQ(filter->isEnabled(), c.filterEnabled) << c.what;
    }
    // Commands of later parts are there but greyed; warnings follow the mask.
    LoadMenu();
    EXPECT_FALSE(MenuAction(ID_ZOOM_IN_Y)->isEnabled());
    EXPECT_FALSE(frame->ToolBar()->ActionFor(ID_ZOOM_IN_Y)->isEnabled());
    EXPECT_FALSE(MenuAction(ID_ENABLE_WARNINGS)->isEnabled());
    // Clearing a warning bit makes the warnings customized, which is what gives the command
    // something to do. The menu shows it only after UpdateCommandUI, and triggering the command
    // puts the warnings back.
    doc->ClearWarningBits(0x4);
    frame->UpdateCommandUI();
    EXPECT_TRUE(MenuAction(ID_ENABLE_WARNINGS)->isEnabled());
    MenuAction(ID_ENABLE_WARNINGS)->trigger();
    EXPECT_FALSE(doc->AreWarningsCustomized());
}

TEST_F(MainFrameTest, ShowReportsDialogRunsTheReportsDialog) {
    // The document's Reports Dialog command posts it; the frame runs dialog 10008.
    prompts.ExpectDialog(QString::number(IDD_REPORTS_DIALOG), platform::IDCANCEL);
    EXPECT_TRUE(frame->OnCommand(ID_SHOW_REPORTS_DIALOG));
}

// File > Print: the Reports dialog, then the three print commands in order, each with its
// prompt; right 10780 greys or hides the three; a running sample job disables all four.
TEST_F(MainFrameTest, PrintSubmenuFollowsTheRightAndTheRunningJob) {
    struct Case {
        const char* what;
        QString printRight;     // of operation 10780 ("" allowed)
        bool jobRunning;
        // The enabled state of the three print commands is compared only when they are visible, so
        // the value in the "hidden" row is never used. The Reports dialog does not depend on the
        // right, only on the running job.
        bool printVisible, printEnabled, dialogEnabled;
    };
    const Case cases[] = {
        {"allowed, idle", "", false, true, true, true},
        {"allowed, job running", "", true, true, false, false},
        {"greyed", "greyed", false, true, false, true},
        {"hidden", "hidden", false, false, true, true},
    };
    const unsigned print[] = {ID_PRINT_ALL_REPORTS, ID_PRINT_SAMPLE_REPORTS, ID_PRINT_SUMMARY_REPORTS};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadMenu(c.printRight.isEmpty() ? QMap<unsigned, QString>{} : QMap<unsigned, QString>{{10780u, c.printRight}});
        // The program's pointer refers to the checker this fixture owns. It is cleared at the end
        // of each pass because the next LoadMenu destroys that checker.
        theApp.m_pSecurity = security.get();
        // A mutex that was never claimed is not valid, so the cases without a job skip the release
        // below. When claimed, its name alone stands for the running job; no print thread is
        // started.
        platform::NamedMutex job;
        if (c.jobRunning)
            job = platform::NamedMutex::TryClaim(QStringLiteral("MerovanReportThread37913"));
        auto* menu = frame->menuBar()->findChild<QMenu*>(QStringLiteral("printMenu"));
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        // Reads just the first four items that are not separators. Items further down the submenu
        // are not part of this check.
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && texts.size() < 4)
                texts << a->text();
        EXPECT_EQ(texts, (QStringList{"&Reports Dialog...\tCtrl+P", "Print A&ll Enabled Reports", "Print Enabled S&ample Reports",
                                      "Print Enabled S&ummary Reports"}));
        EXPECT_EQ(MenuAction(ID_PRINT_SAMPLE_REPORTS)->statusTip(), QStringLiteral("Print enabled sample reports"));
        frame->UpdateCommandUI();
        for (unsigned id : print) {
            EXPECT_EQ(MenuAction(id)->isVisible(), c.printVisible) << id;
            if (c.printVisible) {
                EXPECT_EQ(MenuAction(id)->isEnabled(), c.printEnabled) << id;
            }
        }
        EXPECT_EQ(MenuAction(ID_REPORTS_DIALOG)->isEnabled(), c.dialogEnabled);
        // The claim must be given up before the next case. If it were kept, the "greyed" row would
        // still see a running job and find the Reports dialog disabled.
        if (job.IsValid()) {
            job.Release();
            job.Close();
        }
        theApp.m_pSecurity = nullptr;
    }
}

TEST_F(MainFrameTest, SampleFilterTogglesWritesAndRetitles) {
    LoadMenu();
    frame->OnBuildViews();
    // Fixes the starting side of the toggle, so that one trigger has a known result: 1 becomes 0.
    doc->m_nViewAllSamples = 1;
    HintNotes notes;
    // Added after the build, so that the hints of building the panes are not recorded, and removed
    // right after the trigger, since the document must not keep a pointer to this local view.
    doc->AddView(&notes);
    MenuAction(ID_TOGGLE_SAMPLE_FILTER)->trigger();
    doc->RemoveView(&notes);
    EXPECT_EQ(doc->m_nViewAllSamples, 0);
    // The default of -1 tells a setting that was written as 0 from one that was never written.
    EXPECT_EQ(platform::GetProfileInt("Options", "ViewAllSamples", -1), 0);
    EXPECT_TRUE(frame->windowTitle().endsWith("View Stds and QCs)"));
    EXPECT_EQ(notes.m_hints, QList<long>{kHintBracketChanged});
    // The window's title changes with the command itself, but the menu text catches up only at the
    // next update of the commands.
    frame->UpdateCommandUI();
    EXPECT_EQ(MenuAction(ID_TOGGLE_SAMPLE_FILTER)->text(), "&View All");
}

TEST_F(MainFrameTest, TheToolbarSwapsTheCompanionAndARebuildKeepsIt) {
    LoadMenu();
    frame->OnBuildViews();
    QToolButton* spectrum = ToolButton(ID_SHOW_SPECTRUM_COMPANION);
    ASSERT_NE(spectrum, nullptr);
    QTest::mouseClick(spectrum, Qt::LeftButton);
    EXPECT_EQ(frame->Splitters()->FindView("CCaliCurveView"), nullptr);
    ASSERT_NE(frame->Splitters()->FindView("CTalloSpecView"), nullptr);
    EXPECT_EQ(ViewClassOf(frame->ActiveView()), "CTalloSpecView");
    EXPECT_EQ(frame->Companion(), CMainFrame::kCompanionSpectrum);
    // A second click finds no calibration curve to swap: nothing changes.
    QWidget* spec = frame->Splitters()->FindView("CTalloSpecView");
    QTest::mouseClick(spectrum, Qt::LeftButton);
    // The same address means the pane was left alone, not replaced by a new view of the same
    // class.
    EXPECT_EQ(frame->Splitters()->FindView("CTalloSpecView"), spec);

    frame->OnBuildViews();   // e.g. after an open
    EXPECT_NE(frame->Splitters()->FindView("CTalloSpecView"), nullptr);
    // By now the rebuild has shown that the choice of companion belongs to the window and not to
    // the views, which were all made anew. The other direction gets the same test: swap, rebuild,
    // and look again.
    QTest::mouseClick(ToolButton(ID_SHOW_CALIBRATION_COMPANION), Qt::LeftButton);
    EXPECT_NE(frame->Splitters()->FindView("CCaliCurveView"), nullptr);
    frame->OnBuildViews();
    EXPECT_NE(frame->Splitters()->FindView("CCaliCurveView"), nullptr);
    EXPECT_EQ(frame->Companion(), CMainFrame::kCompanionCaliCurve);
}

TEST_F(MainFrameTest, TheCompanionViewsSwapThePaneWithTheirOwnCommands) {
    frame->OnBuildViews();
    platform::SetMainCommandTarget(&frame->Router());
    auto* curve = dynamic_cast<CCaliCurveView*>(frame->Splitters()->FindView("CCaliCurveView"));
    ASSERT_NE(curve, nullptr) << "the real view, not a placeholder";
    // 11151 from the calibration curve posts 10909: the spectrum takes the pane.
    frame->SetActiveView(curve);
    // The command is routed through the active view, which is why the curve was made active first.
    // The view posts the swap and does not carry it out, so its handler has returned before the
    // pane is replaced and the view removed.
    EXPECT_TRUE(frame->RouteCommand(ID_SHOW_SPECTRUM_PLOT));
    platform::ProcessPostedCommands();
    auto* spectrum = dynamic_cast<CTalloSpecView*>(frame->Splitters()->FindView("CTalloSpecView"));
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(frame->Splitters()->FindView("CCaliCurveView"), nullptr);
    EXPECT_EQ(frame->ActiveView(), spectrum);
    EXPECT_EQ(frame->Companion(), CMainFrame::kCompanionSpectrum);
    // And 11150 from the spectrum brings the curve back.
    EXPECT_TRUE(frame->RouteCommand(ID_SHOW_CALIBRATION_VIEW));
    platform::ProcessPostedCommands();
    EXPECT_NE(dynamic_cast<CCaliCurveView*>(frame->Splitters()->FindView("CCaliCurveView")), nullptr);
    EXPECT_EQ(frame->Splitters()->FindView("CTalloSpecView"), nullptr);
    EXPECT_EQ(frame->Companion(), CMainFrame::kCompanionCaliCurve);
    platform::SetMainCommandTarget(nullptr);
}

// File > Print's snapshot items act on the active pane: every one of the three takes the
// peak and calibration report; the chromatogram and the calibration curve name their
// own snapshot, which the results grid does not have.
TEST_F(MainFrameTest, ThePrintMenusSnapshotItemsFollowTheActivePane) {
    LoadMenu();
    frame->OnBuildViews();
    struct Case {
        const char* view;
        bool snapshot;
        const char* text;
    } cases[] = {
        {"CTalloChroSpecView", true, "Peak S&napshot Report"},
        {"CResultsView", false, "S&napshot Report"},
        {"CCaliCurveView", true, "Calibration S&napshot Report"},
    };
    QAction* both = MenuAction(ID_PEAK_AND_CALIBRATION_REPORT);
    QAction* snapshot = MenuAction(ID_SNAPSHOT_REPORT);
    ASSERT_NE(both, nullptr);
    ASSERT_NE(snapshot, nullptr);
    // The results pane stands between the two plots on purpose: the item must lose the
    // chromatogram's wording and fall back to the plain, disabled text before the curve gives it a
    // wording of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        QWidget* view = frame->Splitters()->FindView(c.view);
        ASSERT_NE(view, nullptr);
        frame->SetActiveView(view);
        // Activating a pane does not by itself have to change the menu; the items are brought in
        // line by this update.
        frame->UpdateCommandUI();
        EXPECT_TRUE(both->isEnabled());
        EXPECT_EQ(snapshot->isEnabled(), c.snapshot);
        EXPECT_EQ(snapshot->text(), c.text);
    }
}

TEST_F(MainFrameTest, TheCalibrationCurveOpensOneExclusionListThatGoesWithIt) {
    AddComponents();
    frame->OnBuildViews();
    auto* curve = dynamic_cast<CCaliCurveView*>(frame->Splitters()->FindView("CCaliCurveView"));
    ASSERT_NE(curve, nullptr);
    // Counts the exclusion lists among the program's top-level windows, adding 1 for each match,
    // so it finds a stray second list that the view's own pointer would not show.
    auto lists = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<CCalExclusionList*>(w) != nullptr;
        return n;
    };
    frame->SetActiveView(curve);
    EXPECT_TRUE(frame->RouteCommand(ID_CALIBRATION_EXCLUSION_LIST));
    // The same command again, with the list already open, must be handled without making another
    // window; the count after it stays at 1.
    EXPECT_TRUE(frame->RouteCommand(ID_CALIBRATION_EXCLUSION_LIST));
    EXPECT_EQ(lists(), 1);
    ASSERT_NE(curve->m_pExclusionList, nullptr);
    // A rebuild of the panes takes the view and its list.
    frame->OnBuildViews();
    EXPECT_EQ(lists(), 0);
    // Closed by the user: the new view forgets it.
    curve = dynamic_cast<CCaliCurveView*>(frame->Splitters()->FindView("CCaliCurveView"));
    // The view found before the rebuild is gone, so the test continues with the new curve and
    // makes it active before sending it the command.
    frame->SetActiveView(curve);
    frame->RouteCommand(ID_CALIBRATION_EXCLUSION_LIST);
    CCalExclusionList* list = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<CCalExclusionList*>(w))
            list = l;
    ASSERT_NE(list, nullptr);
    list->close();
    // Objects marked with deleteLater are deleted only when an event loop gets to them, and the
    // test does not return to one here. Sending the deferred deletions by hand lets the closed
    // list go before the view's pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(curve->m_pExclusionList, nullptr);
}

TEST_F(MainFrameTest, ClickAndDownKeyMakeAComponentCurrent) {
    AddComponents();
    frame->OnBuildViews();
    CMerovanComponentList* list = ComponentList();
    ASSERT_NE(list, nullptr);
    QListWidget* lw = list->List();
    // The build chose the first component in retention-time order.
    ASSERT_EQ(lw->count(), 3);
    EXPECT_EQ(lw->item(0)->text(), "Early");
    EXPECT_EQ(doc->GetCurrentComponentName(), "Early");
    HintNotes notes;
    doc->AddView(&notes);

    // Item rectangles are in the coordinates of the viewport, so the click goes there and not to
    // the list widget around it. Row 2 is Late, the component with the highest retention time.
    QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, lw->visualItemRect(lw->item(2)).center());
    EXPECT_EQ(doc->GetCurrentComponent(), doc->GetComponent("Late"));
    // The document holds the current component in two ways, as the entry itself and as a separate
    // copy for editing. A selection must move both, so the test looks at each.
    EXPECT_EQ(doc->GetCurrentComponentIO()->ComponentName(), "Late");
    EXPECT_EQ(notes.m_hints, QList<long>{kHintComponentChanged});
    doc->RemoveView(&notes);

    // Puts the selection back on Early so that one press of the Down key lands on row 1, which is
    // Mid.
    lw->setCurrentRow(0);
    lw->setFocus();
    QTest::keyClick(lw, Qt::Key_Down);
    EXPECT_EQ(doc->GetCurrentComponentName(), "Mid");
    EXPECT_EQ(doc->GetCurrentComponentIO()->ComponentName(), "Mid");
    EXPECT_EQ(list->Selected(), doc->GetComponent("Mid"));

    // Only a change of the group's components refills the list.
    CComponentIO extra;
    extra.ComponentName("Zero");
    // At 0.5 this sorts ahead of Early at 1.0. After the refill it is the first entry, and since a
    // refill chooses the first entry, it also becomes the current component.
    extra.ExpectedRT(0.5);
    doc->GetTalloFile()->AddOrReplaceComponent(&extra);
    // The file already holds four components at this point, but the list still shows three,
    // because this hint does not concern it. The next hint is the one that makes it read the
    // components again.
    doc->UpdateViews(nullptr, kHintResultsChanged);
    EXPECT_EQ(lw->count(), 3);
    doc->UpdateViews(nullptr, kHintGroupComponentsChanged);
    EXPECT_EQ(lw->count(), 4);
    EXPECT_EQ(doc->GetCurrentComponentName(), "Zero");

    // A narrow pane keeps the list 143 pixels wide.
    list->resize(60, 200);
    // The inner list is wider than its pane of 60 pixels here; it is cut off by the pane and not
    // squeezed.
    EXPECT_EQ(lw->width(), 143);
}

// A list of long component names widens its pane to show them whole (within its
// limit); a name longer still is cut in its middle, both its ends shown and nothing
// behind a scroll bar; every entry's tooltip is its whole name.
TEST_F(MainFrameTest, TheComponentListIsWideEnoughForItsNames) {
    const QString longName = QStringLiteral("ru5p-D.ru5p-D_1.Heavy");
    const QString longest = QStringLiteral("glyceraldehyde-3-phosphate-dehydrogenase.transition_12.Heavy_isotope");
    for (auto [name, rt] : {std::pair{longName, 1.0}, {QStringLiteral("ru5p-D.ru5p-D_1.Light"), 2.0}}) {
        CComponentIO c;
        c.ComponentName(name);
        c.ExpectedRT(rt);
        doc->GetTalloFile()->AddOrReplaceComponent(&c);
    }
    frame->OnBuildViews();
    QTest::qWait(0);
    CMerovanComponentList* list = ComponentList();
    ASSERT_NE(list, nullptr);
    QListWidget* lw = list->List();
    // Measured with the list's own font, because the width of a name in pixels differs from one
    // system to another.
    const int nameWidth = lw->fontMetrics().horizontalAdvance(longName);
    // Checks the test's own premise: the name has to be wider than 110 pixels, or 150 would have
    // been enough and the widening would not be tested at all.
    EXPECT_GT(nameWidth + 40, 150) << "the names need more than the pane's first width";
    EXPECT_GE(list->width(), list->NeededWidth());
    EXPECT_GE(lw->viewport()->width(), nameWidth);
    // A maximum of 0 means the scroll range is empty, so the entries fit the viewport completely.
    EXPECT_EQ(lw->horizontalScrollBar()->maximum(), 0) << "nothing to scroll";
    for (int i = 0; i < lw->count(); ++i)
        EXPECT_EQ(lw->item(i)->toolTip(), lw->item(i)->text());

    // A name beyond the limit: the pane stops at it and the name is cut in its middle.
    CComponentIO c;
    c.ComponentName(longest);
    c.ExpectedRT(3.0);
    doc->GetTalloFile()->AddOrReplaceComponent(&c);
    frame->OnBuildViews();
    QTest::qWait(0);
    // The second build replaced the pane, so both pointers have to be fetched again. The new name
    // has the highest retention time, 3.0, and so stands in row 2.
    list = ComponentList();
    lw = list->List();
    EXPECT_EQ(list->NeededWidth(), int(CMerovanComponentList::kMaxFittedWidth));
    EXPECT_LE(list->width(), int(CMerovanComponentList::kMaxFittedWidth) + 2);
    EXPECT_EQ(lw->horizontalScrollBar()->maximum(), 0) << "nothing hides behind a scroll bar";
    EXPECT_FALSE(lw->horizontalScrollBar()->isVisible());
    EXPECT_EQ(lw->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(lw->item(2)->toolTip(), longest);
}

TEST_F(MainFrameTest, DeleteComponentFromTheMenuRefillsTheList) {
    AddComponents();
    LoadMenu();
    frame->OnBuildViews();
    QListWidget* lw = ComponentList()->List();
    QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, lw->visualItemRect(lw->item(1)).center());
    // The click made Mid current, and this update writes its name into the menu item. Without it
    // the text and the enabled state could still be those of the earlier selection.
    frame->UpdateCommandUI();
    QAction* del = MenuAction(ID_DELETE_COMPONENT);
    EXPECT_EQ(del->text(), "&Delete Mid...");
    ASSERT_TRUE(del->isEnabled());
    // Queued before the trigger, because the question is asked and answered inside that call.
    prompts.ExpectMessage(platform::IDOK, "Confirm delete component \"Mid\"?");
    del->trigger();
    EXPECT_EQ(doc->GetComponent("Mid"), nullptr);
    // Deleting refills the same list widget and does not rebuild the panes, so the pointer taken
    // before the click is still good.
    ASSERT_EQ(lw->count(), 2);
    // The list chose its first entry again; the copy is that component's.
    EXPECT_EQ(doc->GetCurrentComponentName(), "Early");
    EXPECT_EQ(doc->GetCurrentComponentIO()->ComponentName(), "Early");
    EXPECT_TRUE(doc->IsModified());
    doc->SetModifiedFlag(false);
}

TEST_F(MainFrameTest, ToolbarHiddenShownAndLarge) {
    LoadMenu();
    ASSERT_TRUE(frame->ToolBar()->isVisible());
    MenuAction(ID_VIEW_TOOLBAR)->trigger();
    EXPECT_FALSE(frame->ToolBar()->isVisible());
    frame->UpdateCommandUI();
    EXPECT_FALSE(MenuAction(ID_VIEW_TOOLBAR)->isChecked());
    // With the toolbar out of sight there is nothing to enlarge or customize, so both commands are
    // greyed until it is shown again.
    EXPECT_FALSE(MenuAction(ID_TOOLBAR_LARGE_BUTTONS)->isEnabled());
    EXPECT_FALSE(MenuAction(ID_TOOLBAR_CUSTOMIZE)->isEnabled());
    MenuAction(ID_VIEW_TOOLBAR)->trigger();
    EXPECT_TRUE(frame->ToolBar()->isVisible());
    frame->UpdateCommandUI();
    EXPECT_TRUE(MenuAction(ID_VIEW_TOOLBAR)->isChecked());
    ASSERT_TRUE(MenuAction(ID_TOOLBAR_LARGE_BUTTONS)->isEnabled());

    const int regular = frame->ToolBar()->iconSize().width();
    MenuAction(ID_TOOLBAR_LARGE_BUTTONS)->trigger();
    EXPECT_GT(frame->ToolBar()->iconSize().width(), regular);
    EXPECT_EQ(CCustToolBar::s_nMasterToolbarId, 10734u);
    frame->UpdateCommandUI();
    EXPECT_TRUE(MenuAction(ID_TOOLBAR_LARGE_BUTTONS)->isChecked());
    // The size is kept for the next run.
    frame.reset();
    // The old window is gone before the new one is made, so the large size can only come from what
    // was stored. The new window is never shown; its constructor alone must restore the size.
    frame = std::make_unique<CMainFrame>(doc.get());
    EXPECT_TRUE(frame->IsLargeButtons());
    EXPECT_GT(frame->ToolBar()->iconSize().width(), regular);
    frame->OnToolbarLargeButtons();
    EXPECT_EQ(frame->ToolBar()->iconSize().width(), regular);
}

TEST_F(MainFrameTest, CustomizeAddsRemovesOrdersAndResets) {
    LoadMenu();
    MenuAction(ID_TOOLBAR_CUSTOMIZE)->trigger();
    CCustToolbarDlg* dlg = frame->CustomizeDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    auto* buttons = dlg->findChild<QListWidget*>("buttons");
    auto* commands = dlg->findChild<QListWidget*>("commands");
    const QList<int> defaults = frame->ToolBar()->Layout();
    // The numbers are positions in the table of master buttons, with 0 for Open, and -1 is a
    // separator. That makes 16 commands and 4 separators, the 20 rows of the dialog's list.
    EXPECT_EQ(defaults, (QList<int>{0, 1, -1, 2, 3, 4, -1, 5, 6, 7, 8, 9, 10, 11, 12, -1, 26, 27, -1, 13}));
    EXPECT_EQ(buttons->count(), 20);

    // Remove the first button (Open), add the first command offered at the end, move it up.
    buttons->setCurrentRow(0);
    QTest::mouseClick(dlg->findChild<QPushButton*>("remove"), Qt::LeftButton);
    EXPECT_EQ(frame->ToolBar()->ActionFor(ID_FILE_OPEN), nullptr);
    EXPECT_EQ(commands->item(0)->text(), "Open");
    // With the last row selected, the added command goes in after it and so ends up at the end of
    // the bar.
    buttons->setCurrentRow(buttons->count() - 1);
    commands->setCurrentRow(0);
    QTest::mouseClick(dlg->findChild<QPushButton*>("add"), Qt::LeftButton);
    EXPECT_EQ(frame->ToolBar()->Layout().last(), 0);
    QTest::mouseClick(dlg->findChild<QPushButton*>("up"), Qt::LeftButton);
    // Removing Open leaves 19 entries that end in -1, 13. Adding it gives -1, 13, 0, and moving it
    // up one place gives -1, 0, 13, which are the entries from position 17 on.
    EXPECT_EQ(frame->ToolBar()->Layout().mid(17), (QList<int>{-1, 0, 13}));
    ASSERT_NE(frame->ToolBar()->ActionFor(ID_FILE_OPEN), nullptr);
    // Kept for the next run.
    CCustToolBar::GetStateSavedParameters("Merovan");
    {
        // A second window over the same document, in a block of its own so that it is gone before
        // the test goes on. It has to come up with the changed layout, not the default one.
        CMainFrame other(doc.get());
        EXPECT_EQ(other.ToolBar()->Layout(), frame->ToolBar()->Layout());
    }

    QTest::mouseClick(dlg->findChild<QPushButton*>("reset"), Qt::LeftButton);
    EXPECT_EQ(frame->ToolBar()->Layout(), defaults);
    EXPECT_EQ(buttons->count(), 20);

    // Closing runs one idle pass and forgets the dialog.
    frame->ToolBar()->ActionFor(ID_SHOW_CALIBRATION_COMPANION)->setEnabled(false);
    QTest::mouseClick(dlg->findChild<QPushButton*>("close"), Qt::LeftButton);
    EXPECT_EQ(frame->CustomizeDialog(), nullptr);
    // The button was disabled by hand just before the dialog closed. Finding it enabled again
    // shows that the close really ran an update of the commands.
    EXPECT_TRUE(frame->ToolBar()->ActionFor(ID_SHOW_CALIBRATION_COMPANION)->isEnabled());
}

// Every command's name is shown whole in both lists of the Customize dialog, as it opens
// (the lists were cut at a fixed width: "Export Processing M", "Delete Manual No").
TEST_F(MainFrameTest, CustomizeShowsEveryCommandNameWhole) {
    LoadMenu();
    MenuAction(ID_TOOLBAR_CUSTOMIZE)->trigger();
    CCustToolbarDlg* dlg = frame->CustomizeDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    QCoreApplication::processEvents();
    int names = 0;
    for (const char* name : {"commands", "buttons"}) {
        auto* list = dlg->findChild<QListWidget*>(name);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            const int text = list->fontMetrics().horizontalAdvance(item->text());
            // The icon and the text share the row, so their widths together must fit the visible
            // part of the list. The sum does not count any spacing between them.
            EXPECT_LE(list->iconSize().width() + text, list->viewport()->width()) << name << ": " << item->text().toStdString();
            ++names;
        }
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << name;
    }
    // A command stands either on the bar or among those on offer, never in both lists. Together
    // they give each master button once, and the 4 separators of the default layout come on top.
    EXPECT_EQ(names, frame->ToolBar()->MasterButtons().size() + 4) << "every master once, and the separators";
    QTest::mouseClick(dlg->findChild<QPushButton*>("close"), Qt::LeftButton);
}

// Takes the place of the real launcher and only notes the addresses, in the order of the calls, so
// no help window opens during the test.
class RecordingHelp : public CHelpLauncher {
public:
    void Open(const QUrl& url, QWidget*) override { urls << url; }
    QList<QUrl> urls;
};

TEST_F(MainFrameTest, HelpCommandsOpenTheirTopics) {
    LoadMenu();
    RecordingHelp launcher;
    CHelpLauncher* previous = SetHelpLauncher(&launcher);
    MenuAction(ID_HELP_CONTENTS)->trigger();
    MenuAction(ID_HELP_GLOSSARY)->trigger();
    MenuAction(ID_HELP_USING)->trigger();
    // F1 without a context, then with the focus in a widget that names one.
    frame->activateWindow();
    frame->setFocus();
    // The focus is on the window itself, where no context has been set, so the general topic 11152
    // is expected for this key press.
    QTest::keyClick(frame.get(), Qt::Key_F1);
    frame->OnBuildViews();
    QWidget* list = ComponentList()->List();
    // The context is set on the pane while the focus goes to the list inside it. The expected
    // 10002 therefore shows that the search climbs from the focused widget to its parents.
    ComponentList()->setProperty("helpContext", 10002u);
    list->setFocus();
    QTest::qWait(0);
    ASSERT_TRUE(list->hasFocus());
    // A tool button does not take the focus when clicked, so the list still has it when the help
    // command looks for a context.
    QTest::mouseClick(qobject_cast<QToolButton*>(frame->ToolBar()->widgetForAction(frame->ToolBar()->ActionFor(ID_HELP))),
                      Qt::LeftButton);
    // The recorder is a local object, so the former launcher is put back before the results are
    // checked.
    SetHelpLauncher(previous);
    EXPECT_EQ(launcher.urls, (QList<QUrl>{HtmlHelpTopicUrl(kHelpContext, 0), HtmlHelpTopicUrl(kHelpGlossary, 0),
                                          HtmlHelpTopicUrl(kHelpHelpOnHelp, 0), HtmlHelpTopicUrl(kHelpContext, 11152),
                                          HtmlHelpTopicUrl(kHelpContext, 10002)}));
}

// A view that answers the Save command in the document's place: it saves (clears the
// flag) or fails.
class SaveTarget : public QWidget, public platform::CommandMap {
public:
    // The count goes up before the outcome is decided, so a save that fails is counted too. That
    // lets the test tell a failed save from one that was never tried.
    SaveTarget(CMerovanDoc* doc, bool succeeds) {
        OnCommandId(ID_FILE_SAVE, [this, doc, succeeds] {
            ++saves;
            if (succeeds)
                doc->SetModifiedFlag(false);
        });
    }
    int saves = 0;
};

TEST_F(MainFrameTest, CloseAsksToSave) {
    struct Case {
        const char* what;
        int answer;
        bool saveSucceeds;
        bool closes;
        int saves;
        bool recordsKept;
    };
    const Case cases[] = {
        {"Yes saves and closes", platform::IDYES, true, true, 1, true},
        {"Yes with a failed save stays", platform::IDYES, false, false, 1, true},
        {"No closes and discards", platform::IDNO, true, true, 0, false},
        {"Cancel stays", platform::IDCANCEL, true, false, 0, true},
    };
    LoadMenu();
    for (const Case& c : cases) {
        // Made anew for each case so that its count starts at 0. As the active view it gets the
        // Save command ahead of the document, and it is deactivated at the end of the pass, before
        // it is destroyed.
        SaveTarget save(doc.get(), c.saveSucceeds);
        frame->SetActiveView(&save);
        (void)theApp.m_complianceSession.DiscardAllRecords();
        doc->SetModifiedFlag(true);
        CDBHistoryArray records;
        // One pending audit record, added after the old ones were discarded, so the count after
        // closing can only be 1 (kept) or 0 (thrown away).
        records.Add(DBHistoryRecord());
        EXPECT_EQ(theApp.m_complianceSession.LogHistoryRecords(records), 0);
        ASSERT_EQ(theApp.m_complianceSession.GetPendingHistoryCount(), 1) << c.what;
        // Cases that close the window leave it hidden, so it is shown again before each attempt.
        frame->show();
        prompts.ExpectMessage(c.answer, "Save changes before exiting?");
        frame->close();
        // Staying open is the result of Cancel and also of Yes when the save fails: the document
        // is still modified then, and closing would lose the work.
        EXPECT_EQ(frame->isVisible(), !c.closes) << c.what;
        EXPECT_EQ(save.saves, c.saves) << c.what;
        EXPECT_EQ(doc->IsModified(), !c.closes) << c.what;
        EXPECT_EQ(theApp.m_complianceSession.GetPendingHistoryCount(), c.recordsKept ? 1 : 0) << c.what;
        frame->SetActiveView(nullptr);
    }
    // Not modified: no question.
    frame->show();
    doc->SetModifiedFlag(false);
    frame->close();
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(MainFrameTest, AUserWhoMayNotSaveMeetsOnlyTheDocumentsPrompt) {
    LoadMenu({{ID_FILE_SAVE, "forbidden"}});
    theApp.m_pSecurity = security.get();
    // No comes first because it leaves the window open and the document modified; Yes then closes
    // it. In this prompt Yes means leaving without saving, so it is the answer that drops the
    // changes and the pending record.
    for (int answer : {platform::IDNO, platform::IDYES}) {
        doc->SetModifiedFlag(true);
        CDBHistoryArray records;
        records.Add(DBHistoryRecord());
        EXPECT_EQ(theApp.m_complianceSession.LogHistoryRecords(records), 0);
        frame->show();
        prompts.ExpectMessage(answer, "User not allowed to save files.");
        frame->close();
        const bool closed = answer == platform::IDYES;
        EXPECT_EQ(frame->isVisible(), !closed) << answer;
        EXPECT_EQ(doc->IsModified(), !closed) << answer;
        EXPECT_EQ(theApp.m_complianceSession.GetPendingHistoryCount(), closed ? 0 : 1) << answer;
        (void)theApp.m_complianceSession.DiscardAllRecords();
    }
}

TEST_F(MainFrameTest, CloseWithAReportJobAsksAfterTheSaveQuestion) {
    LoadMenu();
    platform::NamedMutex job = platform::NamedMutex::TryClaim("MerovanReportThread37913");
    ASSERT_TRUE(job.IsValid());
    doc->SetModifiedFlag(true);
    // No to saving, then No to aborting the printing: the window and the work stay.
    prompts.ExpectMessage(platform::IDNO, "Save changes before exiting?");
    // The answers are queued in the order the questions must come: first about saving, then about
    // the running print job.
    prompts.ExpectMessage(platform::IDNO, "Background printing is currently running");
    frame->close();
    EXPECT_TRUE(frame->isVisible());
    // No to saving would normally clear the flag and discard the changes. Here the second answer
    // keeps the window open, so nothing may be thrown away until every question has been answered.
    EXPECT_TRUE(doc->IsModified());
    // The event that tells the job to stop must stay unset as well, since the user chose not to
    // abort the printing.
    EXPECT_FALSE(doc->GetAbortEvent()->IsSet());
    job.Release();
    job.Close();
    doc->SetModifiedFlag(false);
}

} // namespace
