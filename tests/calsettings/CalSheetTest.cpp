// The calibration settings sheet on the demo batch through its window, mouse and keys:
// the page set by component type, the curve page's fall-backs, Apply with its records,
// events and one recalibration, the ordered limits, a refused amount, a level edit,
// Cancel.
#include "CalFixture.h"

#include "settings/CalCompPages.h"
#include "settings/CalCompSheet.h"
#include "suite/dorvex/TranslateText.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/kandor2/DataExchange.h"
#include "suite/kandor2/EditCtrls.h"
#include "tests/gravon/GridTestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// The view that owns the sheet reloads it on every hint.
class ReloadingView : public CView {
public:
    void OnUpdate(CView*, long, CTalloGlobalData*) override {
        // The pointer is null before a test opens the sheet and again once the sheet is deleted,
        // and a hint is then ignored.
        if (sheet)
            sheet->LoadComponent(true);
    }
    QPointer<CCalCompSheet> sheet;
};

// Drives the sheet as a user would. A second view reloads the open sheet whenever the document
// sends a hint, so an Apply here also has to cope with being reloaded by its own updates.
class CalSheetTest : public CalBatchTest {
protected:
    void SetUp() override {
        CalBatchTest::SetUp();
        // Added after the batch is loaded, so the hints of the load do not reach it.
        doc->AddView(&reloading);
    }
    void TearDown() override {
        // The sheet goes before the view and the document it works on. Deleting is harmless when a
        // test has opened no sheet or the sheet has already deleted itself, since the QPointer is
        // null then.
        delete sheet.data();
        doc->RemoveView(&reloading);
        CalBatchTest::TearDown();
    }
    // Shows the sheet for the component selected at this moment. A target comes up on its Curve
    // page, an internal standard on Type, the one page it has.
    void Open() {
        sheet = new CCalCompSheet(CCalCompSheet::IDS_CAL_SETTINGS_CAPTION, nullptr, 1);
        sheet->Create(nullptr, unsigned(-1), 0);
        // Set after Create, so hints reload the sheet only once it is complete.
        reloading.sheet = sheet;
        // The simulated mouse and keys need a window that is on screen. A failure here ends Open,
        // not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    }
    QStringList Titles() {
        QStringList t;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            t << sheet->GetPageTitle(i);
        return t;
    }
    // A tab chosen with the mouse.
    void ShowPage(CKW_PropPage* page) {
        // The tab position is asked for at each call because the page set changes with the
        // component type.
        QTabBar* bar = sheet->GetTabControl()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(sheet->GetPageIndex(page)).center());
        ASSERT_EQ(sheet->GetActivePage(), page);
    }
    // Finds a control by its id and type. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value, so a miss is reported here and the caller receives null.
    template <class T = QWidget>
    T* Ctrl(CKW_PropPage* page, unsigned id) {
        auto* w = qobject_cast<T*>(FindCtrl(page, id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Radio buttons take a click on their indicator or text, push buttons anywhere.
    void Click(QWidget* w) {
        const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, radio ? QPoint(8, w->height() / 2) : w->rect().center());
    }
    void ClickButton(unsigned id) { Click(sheet->GetButton(id)); }
    // Selects the old text so that the keys replace it. The focus stays in the edit, so checks
    // made on leaving it have not run when this returns.
    void Type(QLineEdit* e, const QString& text) {
        Click(e);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
    }
    bool Checked(CKW_PropPage* page, unsigned id) { return Ctrl<QAbstractButton>(page, id)->isChecked(); }
    bool Enabled(CKW_PropPage* page, unsigned id) { return Ctrl<QWidget>(page, id)->isEnabled(); }
    // Writes straight to the method, past the sheet, and so leaves no history record. Call it
    // before Open, because the sheet shows what it read when it was loaded.
    void SetMethodCurve(int curve, int origin, int weighting) {
        Method()->curve_index(curve);
        Method()->origin_index(origin);
        Method()->weighting_index(weighting);
    }

    ReloadingView reloading;
    QPointer<CCalCompSheet> sheet;
};

const QStringList kTargetPages = {"Type", "Curve", "Levels", "Isotope%", "Flags"};

// Covers both roads to a page set: opening the sheet anew, and LoadComponent on an open sheet,
// which has to add the target pages and take them away again.
TEST_F(CalSheetTest, PageSetFollowsTheComponentType) {
    SelectComponent("Caffeine-d9");
    Open();
    EXPECT_EQ(Titles(), QStringList({"Type"}));
    EXPECT_EQ(sheet->GetActivePage(), sheet->m_pTypePage);
    EXPECT_FALSE(Ctrl(sheet->m_pTypePage, 10388)->isVisible()) << "no ISTD list for an internal standard";
    EXPECT_TRUE(Ctrl(sheet->m_pTypePage, 10030)->isVisible());

    SelectComponent("Caffeine");
    sheet->LoadComponent(true);
    EXPECT_EQ(Titles(), kTargetPages);
    SelectComponent("Caffeine-d9");
    sheet->LoadComponent(true);
    EXPECT_EQ(Titles(), QStringList({"Type"}));
    // Starts over with a fresh sheet, so the starting page is the one chosen at creation and not
    // one left by the reloads.
    delete sheet.data();

    SelectComponent("Caffeine");
    Open();
    EXPECT_EQ(Titles(), kTargetPages);
    EXPECT_EQ(sheet->GetActivePage(), sheet->m_pCurvePage);
    EXPECT_EQ(sheet->windowTitle(), "Calibration Settings");
}

// Origin buttons are 10393 Ignore, 10394 Force and 10395 Include; weightings start at 10397 Equal,
// followed by 10398 for 1/X.
TEST_F(CalSheetTest, CurveChoicesFallBackWhenTheirButtonsGo) {
    SetMethodCurve(kCurveLinear, kOriginForce, kWeightInvX);
    Open();
    CKW_PropPage* page = sheet->m_pCurvePage;
    EXPECT_TRUE(Checked(page, 10394));
    EXPECT_TRUE(Checked(page, 10398));
    auto* curve = Ctrl<QComboBox>(page, 10391);
    curve->setFocus();
    // Uses the curve constant as the number of key presses, which holds as long as the list begins
    // with Linear and follows the order of the constants. The ASSERT below checks where it ended.
    for (int i = 0; i < kCurveAverageRF; ++i)
        QTest::keyClick(curve, Qt::Key_Down);
    ASSERT_EQ(curve->currentIndex(), kCurveAverageRF);
    EXPECT_TRUE(Checked(page, 10393)) << "Force fell back to Ignore";
    EXPECT_TRUE(Checked(page, 10397)) << "1/X fell back to Equal";
    // The checked Ignore and Equal buttons are grey as well: a disabled button can still hold the
    // selection.
    for (unsigned id : {10393u, 10394u, 10395u, 10397u, 10402u})
        EXPECT_FALSE(Enabled(page, id)) << id;

    // Point-to-Point keeps Ignore and Force, Linear with Include greys the weightings.
    QTest::keyClick(curve, Qt::Key_Down);
    EXPECT_TRUE(Enabled(page, 10394));
    EXPECT_FALSE(Enabled(page, 10395));
    curve->setCurrentIndex(kCurveLinear);
    // Linear is the first entry, so Up and Home leave the selection where it is.
    QTest::keyClick(curve, Qt::Key_Up);
    QTest::keyClick(curve, Qt::Key_Home);
    ASSERT_EQ(curve->currentIndex(), kCurveLinear);
    // Greying depends on the origin, not just the curve: Include takes the weightings away and
    // Ignore brings them back without a change of curve.
    Click(Ctrl(page, 10395));
    EXPECT_FALSE(Enabled(page, 10398));
    Click(Ctrl(page, 10393));
    EXPECT_TRUE(Enabled(page, 10398));
    EXPECT_TRUE(sheet->GetButton(CKW_PropSheet::ID_APPLY_NOW)->isEnabled());
}

// Three settings changed together must give three records but one event and one recalibration.
TEST_F(CalSheetTest, ApplyWritesTheCurveRecordsOneEventAndRecalibratesOnce) {
    SetMethodCurve(kCurveLinear, kOriginIgnore, kWeightEqual);
    Open();
    CKW_PropPage* page = sheet->m_pCurvePage;
    // The pointer is kept over the Apply, so the test also relies on the result row being updated
    // in place and not replaced.
    const CTalloResultsRow* unknown = UnknownResult();
    ASSERT_NE(unknown, nullptr);
    // Read before the edits, as the amount is compared with itself after the new curve is fitted.
    const double before = unknown->CalculatedAmount();
    auto* curve = Ctrl<QComboBox>(page, 10391);
    curve->setFocus();
    QTest::keyClick(curve, Qt::Key_Down);   // Quadratic
    Click(Ctrl(page, 10398));               // 1/X
    Click(Ctrl(page, 10394));               // Force
    ClickButton(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(Method()->curve_index(), kCurveQuadratic);
    EXPECT_EQ(Calibrations(), 1);
    EXPECT_NE(unknown->CalculatedAmount(), before);
    const auto history = History();
    ASSERT_EQ(history.size(), 3u);
    const QString file = "All files";
    // The whole record is compared once, here. A method setting belongs to no single sample, so
    // both row columns hold NA and the file column says that it applies to all files.
    EXPECT_EQ(history[0], QStringList({"Calibration Curve", TranslateCurveIndexToString(kCurveLinear), "Quadratic",
                                       "Edit", "NA", "NA", file, "Caffeine"}));
    EXPECT_EQ(history[1][0], "Weighting Index");
    EXPECT_EQ(history[1][2], TranslateWeightingIndexToString(kWeightInvX));
    EXPECT_EQ(history[2][0], "Origin Index");
    EXPECT_EQ(history[2][2], TranslateOriginIndexToString(kOriginForce));
    EXPECT_EQ(Events(), (std::vector<QStringList>{{"Calibration settings changed"}}));

    // The first Apply stored what the sheet shows, so a second one finds no difference. The counts
    // are totals since the start of the test and must stay at 3 and 1.
    ClickButton(CKW_PropSheet::ID_APPLY_NOW);   // nothing new
    EXPECT_EQ(History().size(), 3u);
    EXPECT_EQ(Calibrations(), 1);
}

// Apply must not depend on a selected sample: the recalibration, the modified flag and the hint to
// the views are expected without one.
TEST_F(CalSheetTest, ApplyWithoutACurrentSampleRecalibratesAndTellsTheViews) {
    SetMethodCurve(kCurveLinear, kOriginIgnore, kWeightEqual);
    doc->SetCurrentSampleIndex(-1);
    ASSERT_EQ(doc->GetCurrentSeqRow(), nullptr);
    // Cleared so that the flag checked at the end can only come from what follows.
    doc->SetModifiedFlag(false);
    Open();
    const CTalloResultsRow* unknown = UnknownResult();
    ASSERT_NE(unknown, nullptr);
    const double before = unknown->CalculatedAmount();
    // Cleared after Open, which leaves the hints of loading and opening out of the count below.
    view.hints.clear();
    auto* curve = Ctrl<QComboBox>(sheet->m_pCurvePage, 10391);
    curve->setFocus();
    QTest::keyClick(curve, Qt::Key_Down);   // Quadratic
    ClickButton(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(Method()->curve_index(), kCurveQuadratic);
    EXPECT_EQ(Calibrations(), 1);
    EXPECT_NE(unknown->CalculatedAmount(), before);
    EXPECT_TRUE(doc->IsModified());
    // More than one such hint would make the views redraw repeatedly for a single Apply, hence the
    // exact count.
    EXPECT_EQ(std::count_if(view.hints.begin(), view.hints.end(),
                            [](const HintView::Hint& h) { return h.code == kHintResultsChanged; }),
              1);
}

// One Apply has to collect the changes of two pages, including the one no longer in front. Each of
// the two pages writes its own event, but they share a single recalibration.
TEST_F(CalSheetTest, CurveAndFlagsChangedGiveTheirRecordsAndEventsInPageOrder) {
    Open();
    auto* curve = Ctrl<QComboBox>(sheet->m_pCurvePage, 10391);
    curve->setFocus();
    // The stored curve is not set by this test, so the key is chosen to be sure of a move: Down
    // from the first entry, Up from elsewhere.
    QTest::keyClick(curve, curve->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    ShowPage(sheet->m_pFlagsPage);
    Type(Ctrl<QLineEdit>(sheet->m_pFlagsPage, 10818), "0.95");
    ClickButton(CKW_PropSheet::ID_APPLY_NOW);
    const auto history = History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0][0], "Calibration Curve");
    EXPECT_EQ(history[1][0], "R-Squared");
    // The typed 0.95 is recorded with three decimals.
    EXPECT_EQ(history[1][2], "0.950");
    EXPECT_EQ(Events().size(), 2u);
    EXPECT_EQ(Calibrations(), 1);
}

// Ids on this page are 10822 detection, 10073 quantitation, 10076 linearity and 10079 carry-over.
TEST_F(CalSheetTest, LimitsAreRaisedInOrderWithOneNotice) {
    Method()->DetectionLimit(1.0);
    Method()->QuantitationLimit(3.0);
    Method()->LinearityLimit(10.0);
    Method()->CarryOverLimit(20.0);
    Open();
    ShowPage(sheet->m_pFlagsPage);
    CKW_PropPage* page = sheet->m_pFlagsPage;
    auto* lod = Ctrl<QLineEdit>(page, 10822);
    auto* loq = Ctrl<QLineEdit>(page, 10073);
    // 2 still fits between the detection limit 1 and linearity 10, so leaving this edit raises
    // nothing and no notice is due.
    Type(loq, "2");
    Type(lod, "5");   // leaving the quantitation limit changed nothing
    EXPECT_EQ(prompts.Questions().size(), 0);
    // Registered before the key press, because the dialog appears while the key is being handled
    // and needs its answer ready.
    prompts.ExpectDialog("10743", platform::IDOK);
    // Leaving the edit starts the check. Detection 5 lifts quantitation from 2 to 5, and
    // linearity's minimum becomes 5 + 0.1 = 5.1. The linearity limit of 10 already satisfies that
    // and keeps its value.
    QTest::keyClick(lod, Qt::Key_Tab);
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_EQ(loq->text().trimmed(), "5.000");
    EXPECT_EQ(Ctrl<CKW_DoubleEditCtrl>(page, 10076)->Minimum(), 5.1);
    EXPECT_EQ(Ctrl<QLineEdit>(page, 10076)->text().trimmed(), "10.000");
    ClickButton(CKW_PropSheet::ID_APPLY_NOW);
    // The raised value is stored although the user typed 2.
    EXPECT_EQ(Method()->QuantitationLimit(), 5.0);
    const auto history = History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0][0], "Detection Limit");
    // The quantitation limit is recorded under this item name. Its old value is the stored 3, not
    // the 2 that was typed in between.
    EXPECT_EQ(history[1], QStringList({"Tallo Limit", "3.000", "5.000", "Edit", "NA", "NA", "All files", "Caffeine"}));
}

// Stored limits out of order are raised when the page is shown, with the auto-adjust
// notice and no range error: a method whose limits are all unset (0, as the batch tool
// writes them) greeted the page with "Please enter a value between 0.100 and ..." and
// left the linearity limit at 0. Nothing is asked of limits in order.
TEST_F(CalSheetTest, StoredLimitsOutOfOrderAreRaisedWhenThePageIsShown) {
    struct Case {
        const char* name;
        double in[4];        // detection, quantitation, linearity, carry-over
        const char* out[4];  // the edits' texts
        bool notice;
    } const cases[] = {
        {"all unset", {0, 0, 0, 0}, {"0.000", "0.000", "0.100", "0.100"}, true},
        {"quantitation under detection", {4, 3, 10, 20}, {"4.000", "4.000", "10.000", "20.000"}, true},
        {"linearity not above quantitation", {1, 3, 2, 20}, {"1.000", "3.000", "3.100", "20.000"}, true},
        {"carry-over under linearity", {1, 3, 10, 5}, {"1.000", "3.000", "10.000", "10.000"}, true},
        {"in order", {1, 3, 10, 20}, {"1.000", "3.000", "10.000", "20.000"}, false},
    };
    // Same order as the in and out arrays of a case, since one index runs through them together.
    const unsigned ids[] = {10822, 10073, 10076, 10079};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sheet for each case, so that the page reads the limits written just below. On
        // the first pass there is nothing to delete.
        delete sheet.data();
        Method()->DetectionLimit(c.in[0]);
        Method()->QuantitationLimit(c.in[1]);
        Method()->LinearityLimit(c.in[2]);
        Method()->CarryOverLimit(c.in[3]);
        Open();
        // The list of questions grows over the cases, so the number already asked is the base for
        // this one.
        const int asked = int(prompts.Questions().size());
        if (c.notice)
            prompts.ExpectDialog("10743", platform::IDOK);
        // Showing the page is what triggers the raise. With 1, 3, 2, 20 linearity must reach 3 +
        // 0.1 = 3.1, while 20 stays; with 1, 3, 10, 5 carry-over is lifted to 10.
        ShowPage(sheet->m_pFlagsPage);
        EXPECT_EQ(prompts.Pending(), 0);
        const auto questions = prompts.Questions();
        ASSERT_EQ(int(questions.size()), asked + (c.notice ? 1 : 0));
        // A range error would come as a plain message, so it is enough to require that each new
        // question is a dialog.
        for (int i = asked; i < int(questions.size()); ++i)
            EXPECT_TRUE(questions[i].isDialog) << questions[i].text.toStdString();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Ctrl<QLineEdit>(sheet->m_pFlagsPage, ids[i])->text().trimmed(), c.out[i]) << ids[i];
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join(' ').toStdString();
    }
}

TEST_F(CalSheetTest, TheTypePageOfATargetRecordsOnlyRealChangesAfterAReload) {
    // The demo's targets carry an ISTD amount and units of their own, which the page
    // neither shows nor stores for a target.
    ASSERT_GT(Method()->ISTDAmount(), 0.0);
    ASSERT_FALSE(Method()->ISTDUnits().isEmpty());
    const QString reference = Method()->ISTDReference();
    Open();
    ShowPage(sheet->m_pTypePage);
    // A view update reloads the sheet (as after every Apply).
    doc->UpdateViews(nullptr, kHintResultsChanged, nullptr);
    // Leaving the Type page and coming back makes it give up and take its data again after the
    // reload.
    ShowPage(sheet->m_pCurvePage);
    ShowPage(sheet->m_pTypePage);
    // The internal standard it has chosen again from the list, then Apply.
    auto* combo = Ctrl<QComboBox>(sheet->m_pTypePage, 10388);
    combo->setFocus();
    combo->showPopup();
    // Return picks the entry that is already current. The page counts this as an edit and enables
    // Apply, although the value stays the same.
    QTest::keyClick(combo->view(), Qt::Key_Return);
    ASSERT_TRUE(sheet->GetButton(CKW_PropSheet::ID_APPLY_NOW)->isEnabled());
    ClickButton(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(Method()->ISTDReference(), reference);
    // Records come from comparing values, not from the page having been touched.
    EXPECT_TRUE(History().empty());
}

// Uses an internal standard because its Type page shows the amount edit.
TEST_F(CalSheetTest, AnAmountOutOfRangeStopsTheApply) {
    SelectComponent("Caffeine-d9");
    const double stored = Method()->ISTDAmount();
    Open();
    auto* amount = Ctrl<QLineEdit>(sheet->m_pTypePage, 10030);
    Type(amount, "-5");
    // The expected answer has to be in place before the click, as the message comes up during the
    // Apply.
    prompts.ExpectMessage(platform::IDOK);
    ClickButton(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(prompts.Pending(), 0);
    // The refusal comes before anything is written: amount, history, events and calibration are
    // untouched, and the sheet stays open for a correction.
    EXPECT_EQ(Method()->ISTDAmount(), stored);
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Calibrations(), 0);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(CalSheetTest, ALevelAmountEditWritesItsRecordAndEvent) {
    Open();
    ShowPage(sheet->m_pLevelsPage);
    auto* grid = Ctrl<COcxGrid>(sheet->m_pLevelsPage, 10413);
    // A copy, because Apply changes the stored level and the record's old value is needed
    // afterwards.
    const CLevel first = *Method()->GetCalLevel(0);
    // Column 1 holds the level amount.
    gridtest::TypeIntoCell(*grid, 0, 1, "2.5");
    EXPECT_TRUE(sheet->GetButton(CKW_PropSheet::ID_APPLY_NOW)->isEnabled());
    ClickButton(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(Method()->GetCalLevel(0)->BaseAmount(), 2.5);
    QString old;
    // Formatted from the loaded level, so the expected record does not depend on the amount in the
    // demo batch.
    OV_STRING_FORMAT_NumberToString(first.BaseAmount(), old, 0, 3, 0x10002);
    const auto history = History();
    ASSERT_EQ(history.size(), 1u);
    // The old and new values carry the level name before the amount, so the record tells which
    // level was edited.
    EXPECT_EQ(history[0], QStringList({"Cal Level", first.LevelName() + ":" + old, first.LevelName() + ":2.500", "Edit",
                                       "NA", "NA", "All files", "Caffeine"}));
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_EQ(Calibrations(), 1);
}

TEST_F(CalSheetTest, CancelAndTheCloseBoxWriteNothing) {
    Open();
    const int stored = Method()->curve_index();
    auto* curve = Ctrl<QComboBox>(sheet->m_pCurvePage, 10391);
    curve->setFocus();
    QTest::keyClick(curve, stored == 0 ? Qt::Key_Down : Qt::Key_Up);
    ClickButton(CKW_PropSheet::IDCANCEL_BUTTON);
    // Either outcome of closing is accepted: the sheet may have deleted itself or just be hidden.
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    EXPECT_EQ(Method()->curve_index(), stored);
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(Calibrations(), 0);

    Open();
    // Fetched again because the earlier pointer belongs to the first sheet's combo box.
    curve = Ctrl<QComboBox>(sheet->m_pCurvePage, 10391);
    curve->setFocus();
    QTest::keyClick(curve, stored == 0 ? Qt::Key_Down : Qt::Key_Up);
    // The close box must drop the pending edit just as the Cancel button does.
    sheet->close();
    EXPECT_EQ(Method()->curve_index(), stored);
    EXPECT_TRUE(History().empty());
}

// The two edits hold percentages in opposite directions, and the tooltips tell them apart.
TEST_F(CalSheetTest, TheIsotopePageEditsHaveTheirTooltips) {
    SelectComponent("Caffeine");
    Open();
    ShowPage(sheet->m_pIsotopePage);
    EXPECT_EQ(Ctrl(sheet->m_pIsotopePage, 10418)->toolTip(), "ISTD to Target Compound %");
    EXPECT_EQ(Ctrl(sheet->m_pIsotopePage, 10419)->toolTip(), "Target Compound to ISTD %");
}

} // namespace
