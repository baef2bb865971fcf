// The results pane on the demo batch, offscreen through the real widgets: the grids'
// keys and mouse, cell edits, deletion through the view's command, the dialogs' windows
// and the view's hints. Mouse presses land on cells the grid itself places.
#include <algorithm>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "ComboChoice.h"
#include "appgui/ModalDriver.h"
#include "compliance/ComplianceFixture.h"

#include "app/core/PolicyFile.h"
#include "document/MerovanDoc.h"
#include "platform/gui/QtPrompts.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/SortKeys.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloGlobalData.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/kandor2/DataExchange.h"
#include "suite/sekvar/SecurityCheck.h"
#include "tests/support/DemoDocument.h"
#include "tests/support/ListCompare.h"
#include "tests/support/SrmBatch.h"
#include "views/ResultsDialogs.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "views/DlgQRowsSortOrder.h"
#include "views/SampleListDialogs.h"
#include "views/TalloChroSpecView.h"
#include "views/core/SampleLevels.h"

namespace {

class HintLog : public CView {
public:
    void OnUpdate(CView*, long lHint, CTalloGlobalData*) override { hints << lHint; }
    QList<long> hints;
};

// A click on a check box's indicator.
void ClickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

class ResultsViewTest : public ComplianceTest {
protected:
    static void SetUpTestSuite() { s_folder = new QTemporaryDir; }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        ComplianceTest::SetUp();
        security = std::make_unique<CSecurityCheck>(WriteTestPolicy(dir.path()));
        theApp.m_pSecurity = security.get();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, s_folder->path(), &error)) << error.toStdString();
        // As the loader leaves them: every bracket's rows and results in their order.
        for (int b = doc->GetKVRFile()->NumBrackets() - 1; b >= 0; --b) {
            doc->SelectBracket(b);
            doc->SortSampleList(true, true);
        }
        doc->m_nViewAllSamples = 1;
        // A target: the internal standard has no calibration of its own.
        doc->SelectComponentByName(QStringLiteral("Caffeine"), true);
        doc->AddView(&log);
    }
    void TearDown() override {
        view.reset();
        doc.reset();
        theApp.m_pSecurity = nullptr;
        security.reset();
        ComplianceTest::TearDown();
    }
    void MakeView() {
        view.reset(static_cast<CResultsView*>(CResultsView::CreateObject(doc.get(), nullptr)));
        view->resize(1400, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        log.hints.clear();
    }
    CResultsGridTab* Grid() const { return view->CurrentGrid(); }
    void Click(CResultsGridTab* g, ROWCOL r, ROWCOL c, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) {
        if (r > 0 && c > 0)
            g->scrollTo(g->Model().ToIndex(r, c));
        const QPoint pt = g->CellCentre(r, c);
        QWidget* target = g->childAt(pt);
        ASSERT_NE(target, nullptr) << "cell " << r << "," << c << " is not on the grid";
        QTest::mouseClick(target, button, modifiers, target->mapFrom(g, pt));
    }
    ROWCOL CurrentRow(CResultsGridTab* g) const {
        ROWCOL r = 0, c = 0;
        g->GetCurrentCell(r, c);
        return r;
    }
    QPair<ROWCOL, ROWCOL> Current(CResultsGridTab* g) const {
        ROWCOL r = 0, c = 0;
        g->GetCurrentCell(r, c);
        return {r, c};
    }
    // The file names of the current tab's rows, top to bottom, and the same sorted
    // descending as the sort by file name puts them.
    QStringList FileNames() const {
        QStringList out;
        for (ROWCOL r = 1; r <= Grid()->GetRowCount(); ++r)
            out << Grid()->Model().GetText(r, kColFileName);
        return out;
    }
    QStringList FileNamesDescending() const {
        QStringList names = FileNames();
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) > 0;
        });
        return names;
    }
    // Waits for the grid's queued cell edit to be applied.
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    static QTemporaryDir* s_folder;
    std::unique_ptr<CSecurityCheck> security;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CResultsView> view;
    HintLog log;
};
QTemporaryDir* ResultsViewTest::s_folder = nullptr;

TEST_F(ResultsViewTest, StartsOnStandardsAndAClickedRowDrivesThePlots) {
    MakeView();
    ASSERT_EQ(view->TabWnd()->GetTabCount(), 5);
    EXPECT_EQ(view->m_nCurrentTab, 1);
    CResultsGridTab* g = Grid();
    ASSERT_GT(g->GetRowCount(), 3u);
    // The first standard is the current sample, its raw file open and its peak current.
    EXPECT_EQ(doc->GetCurrentSampleIndex(), g->m_aRowSeqIndex[1]);
    EXPECT_NE(doc->GetRawfile(), nullptr);
    EXPECT_EQ(g->Model().GetInterior(1), kColorCurrentRow);

    Click(g, 3, kColSampleName);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), g->m_aRowSeqIndex[3]);
    EXPECT_EQ(log.hints, QList<long>{kHintSampleSelected});
    EXPECT_EQ(g->Model().GetInterior(1), kColorRowOdd);
    EXPECT_EQ(g->Model().GetInterior(3), kColorCurrentRow);
    // Within the current row only the text turns blue.
    log.hints.clear();
    Click(g, 3, kColFileName);
    EXPECT_TRUE(log.hints.isEmpty());
    EXPECT_EQ(g->Model().GetTextColor(3), kColorReenteredRow);
    // A programmatic current cell sends nothing.
    g->SetCurrentCell(2, 1);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), g->m_aRowSeqIndex[2]);
    EXPECT_TRUE(log.hints.isEmpty());
}

// A raw file cut short, found when its row is clicked: one message names it with the
// reader's reason; the row's file name says so, the row is red and the tooltip gives
// the reason, also once another row is current; the chromatogram pane says why it
// shows nothing; clicking the row again asks nothing.
TEST_F(ResultsViewTest, ARowWhoseRawFileCannotBeReadSaysSo) {
    MakeView();
    CTalloChroSpecView chro(doc.get());
    chro.resize(600, 300);
    chro.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chro));
    CResultsGridTab* g = Grid();
    const QString name = g->Model().GetText(3, kColFileName);
    QFile raw(s_folder->filePath(name + ".mzML"));
    ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
    // The suite's other tests read the same folder: the whole file comes back at the end.
    const QByteArray whole = raw.readAll();
    const auto restore = qScopeGuard([&] {
        QFile again(raw.fileName());
        EXPECT_TRUE(again.open(QIODevice::WriteOnly | QIODevice::Truncate) && again.write(whole) == whole.size());
    });
    ASSERT_TRUE(raw.resize(raw.size() / 2));
    raw.close();

    prompts.ExpectMessage(platform::IDOK, name + ".mzML");
    Click(g, 3, kColSampleName);
    EXPECT_EQ(doc->GetRawfile(), nullptr);
    EXPECT_EQ(g->Model().GetText(3, kColFileName), name + " (raw file unreadable)");
    EXPECT_TRUE(g->Model().GetTooltip(3, kColFileName).contains("truncated"))
        << g->Model().GetTooltip(3, kColFileName).toStdString();
    chro.repaint();
    EXPECT_TRUE(chro.NoRawFileText().startsWith("The raw file of this sample cannot be read:\n"))
        << chro.NoRawFileText().toStdString();
    EXPECT_TRUE(chro.NoRawFileText().contains(name + ".mzML"));

    Click(g, 2, kColSampleName);
    EXPECT_NE(doc->GetRawfile(), nullptr);
    EXPECT_EQ(g->Model().GetTextColor(3), kColorUnreadable);
    EXPECT_EQ(g->Model().GetText(2, kColFileName).endsWith("(raw file unreadable)"), false);
    Click(g, 3, kColSampleName);
    EXPECT_EQ(doc->GetRawfile(), nullptr);
    EXPECT_EQ(chro.NoRawFileText().isEmpty(), false);
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_EQ(prompts.Questions().size(), 1);
}

TEST_F(ResultsViewTest, TabAndEnterWrapOverTheVisibleCells) {
    MakeView();
    CResultsGridTab* g = Grid();
    const ROWCOL rows = g->GetRowCount();
    g->HideCols(1, 1);
    g->HideCols(17, 17);
    g->setFocus();
    g->SetCurrentCell(rows, 16);
    QTest::keyClick(g, Qt::Key_Tab);
    EXPECT_EQ(Current(g), qMakePair(1u, 2u));
    QTest::keyClick(g, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Current(g), qMakePair(rows, 16u));
    g->SetCurrentCell(1, 16);
    QTest::keyClick(g, Qt::Key_Tab);
    EXPECT_EQ(Current(g), qMakePair(2u, 2u));
    QTest::keyClick(g, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Current(g), qMakePair(1u, 16u));
    // Enter in the last row stays there; Shift+Enter moves up.
    g->SetCurrentCell(rows, 5);
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(Current(g), qMakePair(rows, 5u));
    QTest::keyClick(g, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Current(g), qMakePair(rows - 1, 5u));
    EXPECT_EQ(doc->GetCurrentSampleIndex(), g->m_aRowSeqIndex[rows - 1]);
}

TEST_F(ResultsViewTest, HeaderAndRightPresses) {
    MakeView();
    CResultsGridTab* g = Grid();
    Click(g, 3, 3);
    // A right press moves nothing.
    Click(g, 5, 5, Qt::RightButton);
    EXPECT_EQ(Current(g), qMakePair(3u, 3u));
    // A column header goes to row 1, a row header to column 1; no header is current.
    Click(g, 0, 6);
    EXPECT_EQ(Current(g), qMakePair(1u, 6u));
    Click(g, 4, 0);
    EXPECT_EQ(Current(g), qMakePair(4u, 1u));
    EXPECT_FALSE(g->SetCurrentCell(0, 3));
    EXPECT_EQ(Current(g), qMakePair(4u, 1u));
}

// A selection that holds every row of the grid is refused at once: nothing asks first
// whether to go on with a deletion that cannot be made.
TEST_F(ResultsViewTest, ASelectionOfEveryRowIsRefusedWithoutTheQuestion) {
    struct Case {
        const char* name;
        bool bOneRowGrid;   // the Blanks tab after one of its two blanks was deleted
        bool bCommand;      // the view's Delete command, else the Delete key
    };
    const Case cases[] = {{"AllRowsByCtrlA", false, false},
                          {"AWholeColumn", false, false},
                          {"AWholeColumnByTheCommand", false, true},
                          {"TwoCellsOfAOneRowGrid", true, false},
                          {"TwoCellsOfAOneRowGridByTheCommand", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeView();
        if (c.bOneRowGrid) {
            // The one-row cases come last: the first of them deletes a blank.
            view->SwitchTab(3);
            if (Grid()->GetRowCount() == 2u) {
                Click(Grid(), 1, 1);
                prompts.ExpectMessage(platform::IDOK, "About to delete sample rows");
                view->OnCommand(ID_DELETE_SAMPLE_ROWS);
            }
            ASSERT_EQ(Grid()->GetRowCount(), 1u);
            doc->SetModifiedFlag(false);
        }
        CResultsGridTab* g = Grid();
        const ROWCOL rows = g->GetRowCount();
        const int nSamples = doc->GetTalloFile()->NumSeqRows();
        g->setFocus();
        if (QByteArray(c.name) == "AllRowsByCtrlA") {
            QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
            EXPECT_EQ(Current(g), qMakePair(1u, 1u));
        } else if (c.bOneRowGrid) {
            Click(g, 1, 2);
            Click(g, 1, 3, Qt::LeftButton, Qt::ShiftModifier);
        } else {
            Click(g, 1, 3);
            Click(g, rows, 3, Qt::LeftButton, Qt::ShiftModifier);
        }
        const int asked = int(prompts.Questions().size());
        prompts.ExpectMessage(platform::IDOK, "Cannot delete all entries in the list.");
        if (c.bCommand)
            view->OnCommand(ID_DELETE_SAMPLE_ROWS);
        else
            QTest::keyClick(g, Qt::Key_Delete);
        EXPECT_EQ(prompts.Pending(), 0);
        ASSERT_EQ(int(prompts.Questions().size()), asked + 1);
        EXPECT_EQ(g->GetRowCount(), rows);
        EXPECT_EQ(doc->GetTalloFile()->NumSeqRows(), nSamples);
        EXPECT_FALSE(doc->IsModified());
        view.reset();
    }
}

TEST_F(ResultsViewTest, DeleteKeyInAComboCellKeepsItsValue) {
    MakeView();
    CResultsGridTab* g = Grid();
    Click(g, 2, kColSampleType);
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Delete);
    EXPECT_EQ(g->Model().GetValueInt(2, kColSampleType), kResultsStandard);
    EXPECT_TRUE(prompts.Questions().isEmpty());
}

TEST_F(ResultsViewTest, TheDeleteCommandsRefusals) {
    MakeView();
    // Cancel on the question: nothing goes.
    const int n = doc->GetTalloFile()->NumSeqRows();
    Click(Grid(), 2, 1);
    prompts.ExpectMessage(platform::IDCANCEL, "About to delete sample rows");
    view->OnCommand(ID_DELETE_SAMPLE_ROWS);
    EXPECT_EQ(doc->GetTalloFile()->NumSeqRows(), n);
    // No current sample.
    doc->SetCurrentSampleIndex(-1);
    prompts.ExpectMessage(platform::IDOK, "No selected sample to delete.");
    view->OnCommand(ID_DELETE_SAMPLE_ROWS);
    // The right refused: the command and the Delete key say so, and nothing goes.
    security = std::make_unique<CSecurityCheck>(WriteTestPolicy(dir.path(), {{ID_DELETE_SAMPLE_ROWS, "forbidden"}}));
    theApp.m_pSecurity = security.get();
    doc->SetCurrentSampleIndex(0);
    prompts.ExpectMessage(platform::IDOK, "This operation is not allowed");
    view->OnCommand(ID_DELETE_SAMPLE_ROWS);
    EXPECT_EQ(doc->GetTalloFile()->NumSeqRows(), n);
    CResultsGridTab* g = Grid();
    Click(g, 2, 0);   // the row header: the whole row
    g->setFocus();
    prompts.ExpectMessage(platform::IDOK, "This operation is not allowed");
    QTest::keyClick(g, Qt::Key_Delete);
    EXPECT_EQ(doc->GetTalloFile()->NumSeqRows(), n);
}

TEST_F(ResultsViewTest, DeletingAQcThroughTheCommandRemovesItsRow) {
    MakeView();
    view->SwitchTab(2);
    CResultsGridTab* qcs = Grid();
    const ROWCOL before = qcs->GetRowCount();
    const int seq = qcs->m_aRowSeqIndex[2];
    const QString raw = doc->GetTalloFile()->SeqRow(seq)->RawFile();
    Click(qcs, 2, 1);
    prompts.ExpectMessage(platform::IDOK, "About to delete sample rows");
    view->OnCommand(ID_DELETE_SAMPLE_ROWS);
    EXPECT_EQ(qcs->GetRowCount(), before - 1);
    for (int i = 0; i < doc->GetTalloFile()->NumSeqRows(); ++i)
        EXPECT_NE(doc->GetTalloFile()->SeqRow(i)->RawFile(), raw);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ResultsViewTest, ASampleTypeChoiceMovesTheRowToItsTab) {
    MakeView();
    view->SwitchTab(2);
    CResultsGridTab* qcs = Grid();
    CResultsGridTab* stds = view->Grid(1);
    const ROWCOL nQcs = qcs->GetRowCount(), nStds = stds->GetRowCount();
    const int seq = qcs->m_aRowSeqIndex[1];
    const QString raw = doc->GetTalloFile()->SeqRow(seq)->RawFile();
    Click(qcs, 1, kColSampleType);
    qcs->setFocus();
    QTest::keyClick(qcs, Qt::Key_F2);
    auto* combo = qcs->findChild<QComboBox*>("gridCombo");
    ASSERT_NE(combo, nullptr);
    // "QC" to "Standard": the level is asked.
    prompts.ExpectDialog("10631", platform::IDOK, {{"level", QStringLiteral("Cal 3")}});
    QTest::keyClick(combo, Qt::Key_Up);
    Settle();
    EXPECT_EQ(qcs->GetRowCount(), nQcs - 1);
    EXPECT_EQ(stds->GetRowCount(), nStds + 1);
    int now = -1;
    for (int i = 0; i < doc->GetTalloFile()->NumSeqRows(); ++i)
        if (doc->GetTalloFile()->SeqRow(i)->RawFile() == raw)
            now = i;
    ASSERT_GE(now, 0);
    EXPECT_EQ(doc->GetTalloFile()->SeqRow(now)->SampleType(), kSampleStdBracket);
    EXPECT_EQ(doc->GetTalloFile()->SeqRow(now)->CalLevel(), "Cal 3");
    EXPECT_TRUE(doc->IsModified());
    const CTalloResultsRow* row = doc->GetCurrentComponent()->GetTalloResultsRow(now);
    EXPECT_EQ(row->ResultsType(), kResultsStandard);
}

TEST_F(ResultsViewTest, ASharedStandardsTypeIsRefusedAndShownAgain) {
    doc->ClearWarningBits(kWarnSharedSample);
    MakeView();
    CResultsGridTab* stds = Grid();
    // The last standards of bracket 1 are shared with bracket 2.
    ROWCOL shared = 0;
    for (ROWCOL r = 1; r <= stds->GetRowCount() && !shared; ++r)
        if (doc->IsSampleShared(stds->m_aRowSeqIndex[r]))
            shared = r;
    ASSERT_NE(shared, 0u);
    Click(stds, shared, kColSampleType);
    QTest::keyClick(stds, Qt::Key_F2);
    auto* combo = stds->findChild<QComboBox*>("gridCombo");
    ASSERT_NE(combo, nullptr);
    prompts.ExpectMessage(platform::IDOK, "You cannot change the sample type of a sample shared");
    QTest::keyClick(combo, Qt::Key_Down);
    Settle();
    EXPECT_EQ(stds->Model().GetValueInt(shared, kColSampleType), kResultsStandard);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ResultsViewTest, TheExcludeBoxExcludesAndIncludesThePoint) {
    MakeView();
    CResultsGridTab* g = Grid();
    ROWCOL r = 0;
    for (ROWCOL k = 1; k <= g->GetRowCount() && !r; ++k)
        if (g->GetControl(k, kColExclude) == kGridCheckBox && !doc->IsSampleShared(g->m_aRowSeqIndex[k]))
            r = k;
    ASSERT_NE(r, 0u);
    const int seq = g->m_aRowSeqIndex[r];
    const int tab = view->TabWnd()->currentIndex();
    int shownTabs = 0;
    const QMetaObject::Connection watch =
        QObject::connect(view->TabWnd(), &QTabWidget::currentChanged, [&] { ++shownTabs; });
    log.hints.clear();
    Click(g, r, kColExclude);
    Settle();
    QObject::disconnect(watch);
    EXPECT_EQ(doc->GetCurrentComponent()->GetTalloResultsRow(seq)->Excluded(), 1);
    EXPECT_EQ(g->Model().GetValueInt(r, kColExclude), 1);
    EXPECT_TRUE(doc->IsModified());
    // The other tabs are reloaded unseen: none is shown in passing, no other sample is
    // made current for a moment, and the tab in use is activated once more, once.
    EXPECT_EQ(shownTabs, 0);
    EXPECT_EQ(view->TabWnd()->currentIndex(), tab);
    EXPECT_EQ(log.hints.count(kHintSampleSelected), 0) << log.hints.size();
    EXPECT_EQ(log.hints.count(kHintResultsTabChanged), 1);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), seq);
    Click(g, r, kColExclude);
    Settle();
    EXPECT_EQ(doc->GetCurrentComponent()->GetTalloResultsRow(seq)->Excluded(), 0);
}

// Set Sorting Order: OK with the file name descending re-sorts the Standards tab.
TEST_F(ResultsViewTest, TheSortOrderDialogsOkReSortsTheTab) {
    MakeView();
    CResultsGridTab* g = Grid();
    ASSERT_GT(g->GetRowCount(), 2u);
    auto names = [&] { return FileNames(); };
    const QStringList expected = FileNamesDescending();
    prompts.ExpectDialog("10516", platform::IDOK,
                         {{"firstOrder", 6}, {"firstOrderDesc", 1}, {"secondOrder", 0}, {"secondOrderDesc", 0},
                          {"thirdOrder", 0}, {"thirdOrderDesc", 0}});
    view->OnCommand(ID_SORTING_ORDER);
    EXPECT_EQ(view->m_nCurrentTab, 1);
    EXPECT_EQ(names(), expected);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(prompts.Pending(), 0);
}

// The same command with the program's own sort dialog, driven with the mouse and keys:
// Cancel leaves the tab and the bracket's keys; OK with the file name descending as the
// only key puts the Standards tab in that order.
TEST_F(ResultsViewTest, TheSortDialogDrivenByHandReSortsTheStandardsTab) {
    platform::QtPrompts real;
    platform::ScopedPrompts useReal(real);
    RegisterSampleListDialogs();
    MakeView();
    ASSERT_EQ(view->m_nCurrentTab, 1);
    ASSERT_GT(Grid()->GetRowCount(), 2u);
    const QStringList before = FileNames();
    const QStringList expected = FileNamesDescending();
    ASSERT_NE(before, expected) << "the demo batch's standards are not in descending file-name order";
    CTalloInfo& info = doc->GetTalloFile()->GetTalloInfo();
    info.SetResultsSortKey(1, dorvex::kResSortSampleType, 0);
    const int keyBefore = info.ResultsSortKey(1);

    // Chooses the file name, descending, as the only key, and leaves with the button. The
    // dialog opens on the bracket's keys.
    const auto chooseFileNameDescending = [](unsigned nButton) {
        return [nButton](QWidget* w) {
            auto* dlg = qobject_cast<CDlgQRowsSortOrder*>(w);
            ASSERT_NE(dlg, nullptr);
            auto* first = qobject_cast<QComboBox*>(FindCtrl(dlg, 10785));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->currentIndex(), int(dorvex::kResSortSampleType));
            ChooseEntry(qobject_cast<QComboBox*>(FindCtrl(dlg, 10785)), dorvex::kResSortFileName);
            auto* desc = qobject_cast<QCheckBox*>(FindCtrl(dlg, 11375));
            ASSERT_NE(desc, nullptr);
            if (!desc->isChecked())
                ClickBox(desc);
            ChooseEntry(qobject_cast<QComboBox*>(FindCtrl(dlg, 10237)), 0);
            ChooseEntry(qobject_cast<QComboBox*>(FindCtrl(dlg, 10239)), 0);
            QTest::mouseClick(qobject_cast<QPushButton*>(FindCtrl(dlg, nButton)), Qt::LeftButton);
        };
    };
    OnNextModal(chooseFileNameDescending(2));
    view->OnCommand(ID_SORTING_ORDER);
    EXPECT_EQ(FileNames(), before);
    EXPECT_EQ(info.ResultsSortKey(1), keyBefore);

    OnNextModal(chooseFileNameDescending(1));
    view->OnCommand(ID_SORTING_ORDER);
    EXPECT_EQ(view->m_nCurrentTab, 1);
    EXPECT_EQ(FileNames(), expected);
    EXPECT_EQ(info.ResultsSortKey(1), int(dorvex::kResSortFileName));
    EXPECT_EQ(info.ResultsSortDescending(1), 1);
    EXPECT_EQ(info.ResultsSortKey(2), 0);
}

TEST_F(ResultsViewTest, TheColumnDialogAppliesOnOkOnly) {
    platform::QtPrompts real;
    platform::ScopedPrompts useReal(real);
    RegisterResultsDialogs();
    MakeView();
    // OK with "File Name" and "Units" unticked hides both columns in every grid.
    OnNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<CResultColumnHidingWindow*>(w);
        ASSERT_NE(dlg, nullptr);
        // Each box tells what it shows.
        EXPECT_EQ(dlg->Box(1)->toolTip(), "Check to show File Name column");
        EXPECT_EQ(dlg->Box(13)->toolTip(), "Check to show Levels column");
        for (int k = 1; k <= 17; ++k)
            EXPECT_TRUE(dlg->Box(k)->toolTip().startsWith("Check to show ")) << k;
        ClickBox(dlg->Box(1));
        ClickBox(dlg->Box(14));
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    view->OnCommand(ID_RESULTS_COLUMNS);
    EXPECT_EQ(doc->GetResultColumns()->HiddenBits(), 0x1u | 0x2000u);
    for (int t = 0; t < 5; ++t) {
        EXPECT_TRUE(view->Grid(t)->isColumnHidden(0)) << t;
        EXPECT_TRUE(view->Grid(t)->isColumnHidden(13)) << t;
        EXPECT_FALSE(view->Grid(t)->isColumnHidden(1)) << t;
    }
    // Unticking every box greys OK; Cancel leaves the record.
    OnNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<CResultColumnHidingWindow*>(w);
        ASSERT_NE(dlg, nullptr);
        for (int k = 1; k <= 17; ++k)
            if (dlg->Box(k)->isChecked())
                ClickBox(dlg->Box(k));
        EXPECT_FALSE(dlg->OkButton()->isEnabled());
        ClickBox(dlg->Box(5));
        EXPECT_TRUE(dlg->OkButton()->isEnabled());
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    view->OnCommand(ID_RESULTS_COLUMNS);
    EXPECT_EQ(doc->GetResultColumns()->HiddenBits(), 0x1u | 0x2000u);
}

TEST_F(ResultsViewTest, EscapeLeavesTheLevelDialogOpen) {
    platform::QtPrompts real;
    platform::ScopedPrompts useReal(real);
    RegisterResultsDialogs();
    CSeqRow row;
    row.SampleType(kSampleStdBracket);
    row.CalLevel(QStringLiteral("Cal 2"));
    bool stillOpen = false;
    QString amountsShown;
    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<CSampleLevelsWindow*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Select Level");
        EXPECT_EQ(dlg->SelectedLevel(), "Cal 2");
        QTest::keyClick(dlg, Qt::Key_Escape);
        stillOpen = dlg->isVisible();
        // Another level: its amounts show; OK takes it.
        QListWidget* list = dlg->LevelList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
        amountsShown = dlg->AmountList()->topLevelItemCount() > 0 ? dlg->AmountList()->topLevelItem(0)->text(1) : QString();
        QTest::mouseClick(dlg->findChild<QPushButton*>("button1"), Qt::LeftButton);
    });
    CSampleLevelsDlg levels(&row, nullptr);
    levels.DoModal();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(row.CalLevel(), "Cal 4");
    EXPECT_TRUE(amountsShown.endsWith("ng/mL")) << amountsShown.toStdString();
}

TEST_F(ResultsViewTest, ViewAllDecidesTheBlankAndUnknownTabs) {
    doc->m_nViewAllSamples = 0;
    MakeView();
    EXPECT_EQ(view->TabWnd()->GetTabCount(), 3);
    EXPECT_EQ(view->Grid(3), nullptr);
    const ROWCOL allRows = view->Grid(0)->GetRowCount();
    doc->m_nViewAllSamples = 1;
    view->UpdateComponent();
    ASSERT_EQ(view->TabWnd()->GetTabCount(), 5);
    EXPECT_EQ(view->TabWnd()->tabText(4), "Unknowns");
    EXPECT_GT(view->Grid(0)->GetRowCount(), allRows);
    EXPECT_GT(view->Grid(4)->GetRowCount(), 0u);
    EXPECT_EQ(view->Grid(4)->Model().GetTooltip(1, kColRT), "Retention time");
    EXPECT_EQ(view->Grid(4)->GetSiblingTab(1), view->Grid(1));
}

TEST_F(ResultsViewTest, AResultFileDocumentStartsOnTheAllTab) {
    doc->m_nSource = kSourceResultFile;
    MakeView();
    EXPECT_EQ(view->m_nCurrentTab, 0);
}

TEST_F(ResultsViewTest, SelectResultRowHint) {
    MakeView();
    view->SwitchTab(2);
    // A QC row while the QCs are shown: back to the Standards (whose current row is the
    // current sample again), the QC not selected.
    CTalloGlobalData qc(kResultsQC, 1);
    doc->UpdateViews(nullptr, kHintSelectResultRow, &qc);
    EXPECT_EQ(view->m_nCurrentTab, 1);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), Grid()->m_aRowSeqIndex[CurrentRow(Grid())]);
    // A standard on the Standards tab is selected, and the plots are told.
    log.hints.clear();
    CTalloGlobalData std2(kResultsStandard, 2);
    doc->UpdateViews(nullptr, kHintSelectResultRow, &std2);
    EXPECT_EQ(CurrentRow(Grid()), 3u);
    EXPECT_TRUE(log.hints.contains(kHintSampleSelected));
    // On the All tab the row is converted to the All tab's row.
    view->SwitchTab(0);
    doc->UpdateViews(nullptr, kHintSelectResultRow, &qc);
    CTalloComponent* c = doc->GetCurrentComponent();
    EXPECT_EQ(int(CurrentRow(Grid())), c->GetAllTabGridRow(kResultsQC, 1, true));
    EXPECT_EQ(doc->GetCurrentSampleIndex(), (*c)[kResultsQC][1]->SampleRowIndex());
}

TEST_F(ResultsViewTest, ShowingATabActivatesItAndAnEmptyOneResetsTheSample) {
    MakeView();
    view->SwitchTab(3);
    EXPECT_TRUE(log.hints.contains(kHintResultsTabChanged));
    EXPECT_EQ(doc->GetTalloFile()->GetTalloInfo().GetResultsType(), kResultsBlank);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), Grid()->m_aRowSeqIndex[1]);
    // A reload hint from this view itself changes nothing.
    const ROWCOL r = CurrentRow(Grid());
    view->OnUpdate(view.get(), kHintResultsChanged, nullptr);
    EXPECT_EQ(CurrentRow(Grid()), r);
}

TEST_F(ResultsViewTest, BracketsOutOfRangeAndAnUnreadableGroupCalibration) {
    MakeView();
    auto* combo = view->findChild<QComboBox*>("ctl10771");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), doc->GetKVRFile()->NumBrackets());
    EXPECT_EQ(combo->currentText(), "Bracket 1");
    prompts.ExpectMessage(platform::IDOK, "Bracket 9 does not exist.");
    EXPECT_FALSE(view->SelectBracket(8));
    EXPECT_EQ(view->findChild<QLineEdit*>("ctl10770")->text(), "Embedded Calibration");
    doc->GetKVRFile()->GetOptions().BracketMode(kGroupMode);
    doc->GetTalloFile()->SeqRow(0)->CalibrationFile(dir.filePath("missing.vrmt"));
    view->ShowCalibrationFileStatus();
    EXPECT_EQ(view->findChild<QLineEdit*>("ctl10770")->text(), "Cal File Unavailable  - Using Embedded Calibration");
}

TEST_F(ResultsViewTest, SelectionEntryPoints) {
    MakeView();
    CResultsGridTab* g = Grid();
    CKVRFile* kvr = doc->GetKVRFile();
    // The saved results-grid row is kept with the bracket (the quantitation document's
    // record of it and the bracket's state word are one).
    struct Case {
        const char* name;
        std::function<void()> act;
        ROWCOL row;                 // the grid row whose sample is current afterwards
        QList<long> hints;
    };
    const Case cases[] = {
        {"SelectRow with a hint", [&] { g->SelectRow(3, 1, true); }, 3, {kHintSampleSelected}},
        {"SelectRow without", [&] { g->SelectRow(4, 1, false); }, 4, {}},
        {"SetCurrentCell", [&] { g->SetCurrentCell(5, 2); }, 5, {}},
        {"moved to another row", [&] { g->OnMovedCurrentCell(2, 1); }, 2, {kHintSampleSelected}},
        {"moved within the row", [&] { g->OnMovedCurrentCell(2, 3); }, 2, {}},
        {"tab shown (its current cell is row 5)", [&] { g->ActivateTab(1); }, 5, {kHintResultsTabChanged}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        log.hints.clear();
        k.act();
        EXPECT_EQ(doc->GetCurrentSampleIndex(), g->m_aRowSeqIndex[k.row]);
        EXPECT_EQ(kvr->GetCurrentResultGridRow(kvr->GetBracketNumInUse()), int(k.row) - 1);
        EXPECT_EQ(g->Model().GetInterior(k.row), kColorCurrentRow);
        EXPECT_EQ(AsVector(log.hints), AsVector(k.hints));
    }
    // Outside the grid: no current sample, no raw file, no peak, no hint.
    log.hints.clear();
    g->SelectRow(g->GetRowCount() + 1, 1, true);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), -1);
    EXPECT_EQ(doc->GetRawfile(), nullptr);
    EXPECT_EQ(doc->GetCurrentPeak(), nullptr);
    EXPECT_TRUE(log.hints.isEmpty());
}

TEST_F(ResultsViewTest, ManualIntegrationWithoutAManualPeakIsRefused) {
    MakeView();
    CResultsGridTab* g = Grid();
    Click(g, 2, kColIntegrationType);
    QTest::keyClick(g, Qt::Key_F2);
    auto* combo = g->findChild<QComboBox*>("gridCombo");
    ASSERT_NE(combo, nullptr);
    prompts.ExpectMessage(platform::IDOK, "No manual peak defined yet. Cannot switch.");
    QTest::keyClick(combo, Qt::Key_End);
    Settle();
    EXPECT_EQ(g->Model().GetValueInt(2, kColIntegrationType), kPeakTypeMethod);
    EXPECT_EQ(doc->GetCurrentComponent()->GetTalloResultsRow(g->m_aRowSeqIndex[2])->PeakType(), kPeakTypeMethod);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ResultsViewTest, ACancelledSharedSampleNoticeRestoresTheLevel) {
    MakeView();
    CResultsGridTab* g = Grid();
    ROWCOL shared = 0;
    for (ROWCOL r = 1; r <= g->GetRowCount() && !shared; ++r)
        if (doc->IsSampleShared(g->m_aRowSeqIndex[r]))
            shared = r;
    ASSERT_NE(shared, 0u);
    const QString before = g->Model().GetText(shared, kColLevel);
    Click(g, shared, kColLevel);
    QTest::keyClick(g, Qt::Key_F2);
    auto* combo = g->findChild<QComboBox*>("gridCombo");
    ASSERT_NE(combo, nullptr);
    prompts.ExpectDialog("10740", platform::IDCANCEL);
    QTest::keyClick(combo, Qt::Key_End);
    Settle();
    EXPECT_EQ(g->Model().GetText(shared, kColLevel), before);
    EXPECT_FALSE(doc->IsModified());
}

// "View Stds and QCs" (the main window's toggle ends in UpdateComponent) while the tab
// shown is one that goes: the view falls back to the All tab, activated, so that the
// sample commands work on it again.
TEST_F(ResultsViewTest, HidingTheShownBlankOrUnknownTabFallsBackToTheAllTab) {
    for (const int tab : {3, 4}) {
        SCOPED_TRACE(kResultsTabNames[tab]);
        doc->m_nViewAllSamples = 1;
        MakeView();
        QTabBar* bar = view->TabWnd()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        ASSERT_EQ(view->m_nCurrentTab, tab);
        doc->m_nViewAllSamples = 0;
        log.hints.clear();
        view->UpdateComponent();
        ASSERT_EQ(view->TabWnd()->GetTabCount(), 3);
        EXPECT_EQ(view->m_nCurrentTab, 0);
        EXPECT_EQ(view->TabWnd()->currentIndex(), 0);
        ASSERT_EQ(Grid(), view->Grid(0));
        EXPECT_TRUE(log.hints.contains(kHintResultsTabChanged));
        EXPECT_EQ(doc->GetTalloFile()->GetTalloInfo().GetResultsType(), kResultsAll);
        const ROWCOL r = CurrentRow(Grid());
        ASSERT_GE(r, 1u);
        EXPECT_EQ(doc->GetCurrentSampleIndex(), Grid()->m_aRowSeqIndex[r]);
        // The Delete command works on the All tab (cancelled at its question).
        prompts.ExpectMessage(platform::IDCANCEL, "About to delete sample rows");
        view->OnCommand(ID_DELETE_SAMPLE_ROWS);
        EXPECT_EQ(prompts.Pending(), 0);
        view.reset();
    }
}

// Levels edited in the calibration sheet reach the grids with the sheet's reload: the
// Level cell's choices are the bracket's levels as they are now.
TEST_F(ResultsViewTest, TheLevelChoicesFollowLevelsEditedAfterTheGridWasMade) {
    MakeView();
    CResultsGridTab* g = Grid();
    const auto levelChoices = [&] {
        // From another cell: a press on the current cell waits for a double-click.
        Click(g, 2, kColSampleName);
        Click(g, 2, kColLevel);
        QTest::keyClick(g, Qt::Key_F2);
        // The open editor (a closed one may wait for its deferred deletion).
        QComboBox* combo = nullptr;
        for (QComboBox* c : g->findChildren<QComboBox*>("gridCombo"))
            if (c->isVisible())
                combo = c;
        QStringList items;
        if (combo)
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
        QTest::keyClick(combo ? static_cast<QWidget*>(combo) : g, Qt::Key_Escape);
        Settle();
        return items;
    };
    ASSERT_TRUE(levelChoices().contains("Cal 6"));
    struct Case {
        const char* name;
        std::function<void(CComponentIO&)> edit;
        const char* offered;
        const char* gone;
    };
    const Case cases[] = {
        {"added",
         [](CComponentIO& c) {
             CLevel l;
             l.LevelName("Cal 7");
             c.AddCalLevel(l);
         },
         "Cal 7", nullptr},
        {"renamed",
         [](CComponentIO& c) {
             for (int i = 0; i < c.NumCalLevels(); ++i)
                 if (c.GetCalLevel(i)->LevelName() == "Cal 6")
                     c.GetCalLevel(i)->LevelName("Cal 6b");
         },
         "Cal 6b", "Cal 6"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CTalloFile* file = doc->GetTalloFile();
        for (int i = 0; i < file->NumComponents(); ++i)
            k.edit(file->GetComponentAt(i)->MethodSettings());
        doc->UpdateViews(nullptr, kHintResultsChanged);
        const QStringList items = levelChoices();
        EXPECT_TRUE(items.contains(k.offered)) << items.join(", ").toStdString();
        if (k.gone) {
            EXPECT_FALSE(items.contains(k.gone)) << items.join(", ").toStdString();
        }
    }
}

// The Delete key on one cell of a grid with a single row is a key in a cell, not the
// deletion of every row.
TEST_F(ResultsViewTest, DeleteKeyOnACellOfAOneRowGridDeletesNothing) {
    MakeView();
    view->SwitchTab(2);
    CResultsGridTab* qcs = Grid();
    QList<int> others;
    for (ROWCOL r = 2; r <= qcs->GetRowCount(); ++r)
        others << qcs->m_aRowSeqIndex[r];
    ASSERT_FALSE(others.isEmpty());
    ASSERT_TRUE(doc->DeleteSamples(others, kResultsQC, true));
    view->UpdateComponent();
    view->SwitchTab(2);
    ASSERT_EQ(Grid()->GetRowCount(), 1u);
    const int rows = doc->GetTalloFile()->NumSeqRows();
    Click(Grid(), 1, kColSampleName);
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_Delete);
    EXPECT_TRUE(prompts.Questions().isEmpty());
    EXPECT_EQ(doc->GetTalloFile()->NumSeqRows(), rows);
    EXPECT_EQ(Grid()->GetRowCount(), 1u);
}

} // namespace

// The results grid on the shared real SRM batch: a manual integration, the switch back
// to the method's peak and to the manual one again in the Integration Type cell; the
// row's Area, RT and status follow the peak in use each time.
class ResultsRealBatchTest : public ResultsViewTest {
protected:
    void SetUp() override {
        m_sequence = testsupport::SrmBatchSequence();
        if (m_sequence.isEmpty())
            GTEST_SKIP() << "the shared SRM data is not here: " << testsupport::SrmDataFolder().toStdString();
        ComplianceTest::SetUp();
        security = std::make_unique<CSecurityCheck>(WriteTestPolicy(dir.path()));
        theApp.m_pSecurity = security.get();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        ASSERT_TRUE(testsupport::OpenSrmBatch(*doc, m_sequence, prompts));
        doc->m_nViewAllSamples = 1;
        doc->SetCurrentSampleIndex(0);
        ASSERT_NE(doc->SelectComponentByName(QStringLiteral("ser-L.ser-L_1.Light"), true), nullptr);
        doc->AddView(&log);
    }
    // The grid row of a sample row.
    ROWCOL GridRow(int nSample) {
        for (ROWCOL r = 1; r <= Grid()->GetRowCount(); ++r)
            if (Grid()->m_aRowSeqIndex[r] == nSample)
                return r;
        return 0;
    }
    void ExpectRowShows(ROWCOL r, const CPeak& peak) {
        CResultsGridTab* g = Grid();
        EXPECT_NEAR(g->Model().GetText(r, kColResponse).toDouble(), peak.Area(), 0.5);
        EXPECT_NEAR(g->Model().GetText(r, kColRT).toDouble(), peak.ApexRT(), 0.005);
    }
    QString m_sequence;
};

TEST_F(ResultsRealBatchTest, TheIntegrationTypeCellSwitchesBetweenTheMethodAndTheManualPeak) {
    MakeView();
    Grid()->ActivateTab(0);  // All
    Settle();
    CTalloResultsRow* row = doc->GetCurrentComponent()->GetTalloResultsRow(0);
    const CPeak method = *row->Peak();
    const ROWCOL r = GridRow(0);
    ASSERT_NE(r, 0u);
    ExpectRowShows(r, method);

    // A manual baseline narrower than the method's peak, its ends on the signal.
    const testsupport::RawTrace trace =
        testsupport::TraceOf(*doc->GetRawfile(), *CMerovanDoc::GetSettingsInEffect(doc->GetCurrentComponent(), 0));
    const size_t a = testsupport::NearestPoint(trace, 0.890), b = testsupport::NearestPoint(trace, 1.196);
    doc->m_nBaselineMode = 3;
    doc->SetManualBaseline(trace.t[a], trace.y[a], trace.t[b], trace.y[b]);
    doc->ManualIntegrateCurrentPeak();
    Settle();
    const CPeak manual = *row->Peak(kPeakTypeManual);
    ASSERT_NE(manual.Area(), method.Area());
    EXPECT_EQ(Grid()->Model().GetValueInt(GridRow(0), kColIntegrationType), kPeakTypeManual);
    ExpectRowShows(GridRow(0), manual);

    struct Step {
        const char* name;
        Qt::Key key;   // in the cell's list: Home the method's, End the manual
        int type;
        const CPeak* peak;
    };
    for (const Step& s : {Step{"to the method", Qt::Key_Home, kPeakTypeMethod, &method},
                          Step{"to manual again", Qt::Key_End, kPeakTypeManual, &manual}}) {
        SCOPED_TRACE(s.name);
        CResultsGridTab* g = Grid();
        Click(g, GridRow(0), kColIntegrationType);
        QTest::keyClick(g, Qt::Key_F2);
        // The cell's open list (the one of the step before waits to be deleted).
        QComboBox* combo = nullptr;
        for (QComboBox* c : g->findChildren<QComboBox*>("gridCombo"))
            if (c->isVisible())
                combo = c;
        ASSERT_NE(combo, nullptr);
        QTest::keyClick(combo, s.key);
        Settle();
        EXPECT_EQ(row->PeakType(), s.type);
        EXPECT_EQ(row->Peak()->Area(), s.peak->Area());
        EXPECT_EQ(Grid()->Model().GetValueInt(GridRow(0), kColIntegrationType), s.type);
        ExpectRowShows(GridRow(0), *s.peak);
    }
    // The history of the two switches: the peak type each time, and the changed values.
    const auto types = CommitAndQuery(QStringLiteral("SELECT old_value, new_value FROM history WHERE item = 'Peak Type' ORDER BY seq"));
    EXPECT_EQ(types, (std::vector<QStringList>{{"Method Settings", "Manual Integration"},
                                               {"Manual Integration", "Method Settings"},
                                               {"Method Settings", "Manual Integration"}}));
}
