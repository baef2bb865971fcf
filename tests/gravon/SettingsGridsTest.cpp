// The settings grids on a component: blank rows that append at the end, the row
// limits, the duplicate mass and level-name checks, deletion of marked rows; the hooks
// called as the grid calls them and the same through keys and clicks.
#include "GridTestSupport.h"

#include "settings/SettingsGrids.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/tesmar/core/PostProcessingMassLimits.h"

#include <QSignalSpy>

namespace {

using namespace gridtest;

// The grids set up as their pages set them up.
void SetUpIonRatio(CIRCGrid& g, CComponentIO& comp, bool three) {
    // The component is bound before the fill, which reads its tests. The sheet needs at least one
    // row, so an empty component still gets one.
    const CPostProcessingMassLimits limits;
    g.m_bKeepBlankRow = 1;
    g.SetupSheet(std::max(1, comp.NumIonRatioConfirmIons()), three ? 3 : 2, 0);
    // Must agree with the columns set up below, because it decides which value column 1 holds: the
    // middle value of the test with three columns, the window with two.
    g.m_bThreeColumns = three ? 1 : 0;
    g.SetupColumn(0, 0, 10840, QString(), kOcxCellNumber, limits.GetMinMassLimit(), limits.GetMaxMassLimit(), 2, 1);
    g.SetupColumn(0, 1, three ? 10849 : 10848, QString(), kOcxCellNumber, 0.0, 100.0, 2, 1);
    if (three)
        g.SetupColumn(0, 2, 10848, QString(), kOcxCellNumber, 0.0, 100.0, 2, 1);
    g.SetComponent(&comp);
    g.OcxCreate(0);
    g.DDX_FillOcxControl();
}

void SetUpMassInt(CMassIntGrid& g, CComponentIO& comp) {
    // The sheet starts with a row for each pair and no blank one; the blank row is there after the
    // fill, so 48 pairs end up as 49 rows.
    const CPostProcessingMassLimits limits;
    g.m_bKeepBlankRow = 1;
    const int rows = std::max(1, comp.NumMIPairs());
    g.SetupSheet(rows, 2, 0);
    g.SetupColumn(0, 0, 10840, QString(), kOcxCellNumber, limits.GetMinMassLimit(), limits.GetMaxMassLimit(), 2, 0);
    g.SetupColumn(0, 1, 10841, QString(), kOcxCellNumber, 0.0, 100.0, 2, 0);
    // Sorting comes before the fill so that the rows are filled from the sorted list; sorting
    // afterwards would leave the shown rows out of step with the pairs' indices.
    comp.SortMIPairs();
    g.SetComponent(&comp);
    g.SetMaxRow(rows);
    g.OcxCreate(0);
    g.DDX_FillOcxControl();
}

// The kind picks the list of levels, the number of columns and the lowest amount, 0.0 for
// calibration and 0.01 for QC levels. The blank row is counted in the sheet here, unlike in the
// two functions above.
void SetUpLevels(CLevelGrid& g, CComponentIO& comp, int kind) {
    g.m_nLevelKind = kind;
    const int n = kind == CLevelGrid::kCalLevels ? comp.NumCalLevels() : comp.NumQCLevels();
    g.SetupSheet(n + 1, kind == CLevelGrid::kCalLevels ? 2 : 3, 0);
    g.SetupColumn(0, 0, 10850, QString(), kOcxCellText, 0, 0, 0, 0);
    g.SetupColumn(0, 1, 10851, QString(), kOcxCellNumber, kind == CLevelGrid::kCalLevels ? 0.0 : 0.01, 100000.0, 3, 0);
    if (kind == CLevelGrid::kQCLevels)
        g.SetupColumn(0, 2, 10855, QString(), kOcxCellNumber, 0.0, 100.0, 2, 0);
    g.SetComponent(&comp);
    g.OcxCreate(0);
    g.DDX_FillOcxControl();
}

// Gives each test its own mass and middle value so that rows can be told apart: WithTests(2) holds
// masses 100 and 101 with 10 and 20, both with a window of 20.
CComponentIO WithTests(int n) {
    CComponentIO c;
    for (int i = 0; i < n; ++i)
        c.InsertIRCEntry(i, CIonRatioTest(100.0 + i, 10.0 * (i + 1), 20.0));
    return c;
}

// Lists the masses in stored order, so one comparison checks the count, the values and the order.
QStringList Masses(const CComponentIO& c) {
    QStringList out;
    for (int i = 0; i < c.NumIonRatioConfirmIons(); ++i)
        out << QString::number(c.IonRatioTest(i)->Mass());
    return out;
}

// The flag chooses between the two lists of levels; names come back in stored order.
QStringList LevelNames(const CComponentIO& c, bool qc = false) {
    QStringList out;
    for (int i = 0; i < (qc ? c.NumQCLevels() : c.NumCalLevels()); ++i)
        out << (qc ? c.GetQCLevel(i) : c.GetCalLevel(i))->LevelName();
    return out;
}

class SettingsGrids : public ::testing::Test {
protected:
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope{prompts};
};

TEST_F(SettingsGrids, IonRatioMassesAppendAtTheEndUpToFiveRows) {
    struct Case { int tests; int row; QStringList masses; int rows; };
    const Case cases[] = {
        {2, 2, {"100", "101", "77.5"}, 4},                  // the blank row after two tests
        {3, 4, {"100", "101", "102", "77.5"}, 4},           // past the end: still appended last
        {4, 4, {"100", "101", "102", "103", "77.5"}, 5},    // the fifth row adds no sixth
    };
    for (const Case& c : cases) {
        CComponentIO comp = WithTests(c.tests);
        CIRCGrid grid;
        SetUpIonRatio(grid, comp, true);
        // The hook is called directly, without showing the grid, so the test makes the cell that
        // the hook writes its shown text to.
        COcxCell cell(grid, c.row, 0);
        ASSERT_EQ(grid.SetCellValue("77.5", cell, c.row, 0), 1);
        EXPECT_EQ(Masses(comp), c.masses) << c.tests << " tests, row " << c.row;
        // A mass cell keeps the text as it was typed, while a window is reformatted: in the next
        // test 7 reads back as 7.00.
        EXPECT_EQ(cell.GetValue(), "77.5");
        EXPECT_EQ(grid.model()->rowCount(), c.rows) << c.tests << " tests, row " << c.row;
    }
    // A full list refuses a further test.
    CComponentIO full = WithTests(5);
    CIRCGrid grid;
    SetUpIonRatio(grid, full, false);
    // Five tests fill the five rows, so no blank row is offered, and row 5 lies past the limit.
    EXPECT_EQ(grid.model()->rowCount(), 5);
    COcxCell cell(grid, 5, 0);
    EXPECT_EQ(grid.SetCellValue("99", cell, 5, 0), 0);
    EXPECT_EQ(full.NumIonRatioConfirmIons(), 5);
}

TEST_F(SettingsGrids, IonRatioColumnsByVariantAndTheFreshRow) {
    CComponentIO comp = WithTests(1);
    const double minMass = CPostProcessingMassLimits().GetMinMassLimit();
    for (bool three : {true, false}) {
        CIRCGrid grid;
        SetUpIonRatio(grid, comp, three);
        double v = -1;
        grid.GetCellNumericValue(v, 0, 1, 0);
        // The only test was built from 100, 10 and 20: column 1 reads the 10 with three columns
        // and the 20 with two.
        EXPECT_EQ(v, three ? 10.0 : 20.0);
        grid.GetCellNumericValue(v, 1, 0, 0);
        EXPECT_EQ(v, minMass) << "a fresh row shows the lowest mass";
        // A window typed first into the fresh row keeps the mass it showed.
        COcxCell cell(grid, 1, three ? 2 : 1);
        // The write goes to a copy, so the second variant again starts from a single test and row
        // 1 is again the fresh row.
        CComponentIO copy = comp;
        grid.SetComponent(&copy);
        ASSERT_EQ(grid.SetCellValue("7", cell, 1, three ? 2 : 1), 1);
        EXPECT_EQ(copy.IonRatioTest(1)->Mass(), minMass);
        EXPECT_EQ(copy.IonRatioTest(1)->WindowPercent(), 7.0);
        EXPECT_EQ(cell.GetValue(), "7.00");
    }
    // With no component bound, both hooks return 0 and have nothing to read or store.
    CIRCGrid unbound;
    double v = 5.0;
    COcxCell cell(0, 0);
    EXPECT_EQ(unbound.GetCellNumericValue(v, 0, 0, 0), 0);
    EXPECT_EQ(unbound.SetCellValue("1", cell, 0, 0), 0);
}

TEST_F(SettingsGrids, DuplicateMassesAreRefusedOnTheirRoundedValue) {
    CComponentIO comp;
    // Stored as 100.004 but compared as 100.00, the two decimals that the column shows.
    comp.InsertMIPair(0, CMIPair(100.004, 50.0));
    comp.InsertMIPair(1, CMIPair(250.0, 80.0));
    CMassIntGrid grid;
    SetUpMassInt(grid, comp);
    struct Case { double value; int row; bool valid; };
    // 99.996 also rounds to 100.00 and clashes with row 0, while 100.01 stays apart. A row does
    // not clash with itself: 250 is accepted in row 1, where it already stands, and refused in row
    // 0.
    for (const Case& c : {Case{100.0, 2, false}, Case{100.004, 1, false}, Case{99.996, 2, false},
                          Case{100.01, 2, true}, Case{250.0, 1, true}, Case{250.0, 0, false}}) {
        platform::ScriptedPrompts local;
        platform::ScopedPrompts s(local);
        if (!c.valid)
            local.ExpectMessage(platform::IDOK, QString::asprintf("Mass value <%.2f> already exist", c.value));
        EXPECT_EQ(grid.ValidateNumericCellContents(c.value, c.row, 0, true), c.valid ? kOcxValid : kOcxInvalid)
            << c.value << " in row " << c.row;
        EXPECT_EQ(local.Pending(), 0);
        EXPECT_TRUE(local.Failures().isEmpty());
    }
    EXPECT_EQ(grid.ValidateNumericCellContents(100.0, 2, 1, true), kOcxValid) << "intensities may repeat";
    // The last argument asks for the message; with false the duplicate is still refused.
    EXPECT_EQ(grid.ValidateNumericCellContents(100.0, 2, 0, false), kOcxInvalid) << "silent when asked";
}

TEST_F(SettingsGrids, TheFiftiethPairAddsNoBlankRow) {
    CComponentIO comp;
    // The masses run from 100 to 147, so 300 and 301 below are no duplicates.
    for (int i = 0; i < 48; ++i)
        comp.InsertMIPair(i, CMIPair(100.0 + i, 1.0));
    CMassIntGrid grid;
    SetUpMassInt(grid, comp);
    EXPECT_EQ(grid.model()->rowCount(), 49);
    COcxCell c1(grid, 48, 0);
    ASSERT_EQ(grid.SetCellValue("300", c1, 48, 0), 1);
    // The 49th pair fills row 48 and brings a blank row 49 for the last pair.
    EXPECT_EQ(grid.model()->rowCount(), 50);
    COcxCell c2(grid, 49, 0);
    ASSERT_EQ(grid.SetCellValue("301", c2, 49, 0), 1);
    EXPECT_EQ(comp.NumMIPairs(), 50);
    // The 50th pair uses up that blank row and no other follows; a write to row 50 is then
    // refused.
    EXPECT_EQ(grid.model()->rowCount(), 50);
    COcxCell c3(grid, 50, 0);
    EXPECT_EQ(grid.SetCellValue("302", c3, 50, 0), 0) << "no 51st pair";
}

TEST_F(SettingsGrids, ADuplicateLevelNameIsRefusedWithoutAppending) {
    CComponentIO comp;
    comp.AddCalLevel(CLevel("L1", 1.0));
    comp.AddCalLevel(CLevel("L2", 2.0));
    CLevelGrid grid;
    SetUpLevels(grid, comp, CLevelGrid::kCalLevels);
    struct Case { int row; const char* name; const char* shown; };
    // Names are compared without regard to case, and a level's own row is not exempt: "l1" is
    // refused even in row 0, which holds L1. After a refusal the cell shows its old name, which is
    // empty in the blank row.
    for (const Case& c : {Case{2, "l1", ""}, Case{0, "l1", "L1"}, Case{1, "L1", "L2"}}) {
        platform::ScriptedPrompts local;
        platform::ScopedPrompts s(local);
        local.ExpectMessage(platform::IDOK, "Level already exists");
        COcxCell cell(grid, c.row, 0);
        EXPECT_EQ(grid.SetCellValue(c.name, cell, c.row, 0), 0);
        EXPECT_EQ(cell.GetValue(), c.shown);
        // The name check must run before a level is appended, or the refused entry in row 2 would
        // leave a third level behind.
        EXPECT_EQ(LevelNames(comp), QStringList({"L1", "L2"}));
        EXPECT_EQ(local.Pending(), 0);
    }
    COcxCell cell(grid, 2, 0);
    ASSERT_EQ(grid.SetCellValue("L3", cell, 2, 0), 1);
    EXPECT_EQ(LevelNames(comp), QStringList({"L1", "L2", "L3"}));
    EXPECT_EQ(grid.model()->rowCount(), 4);
    QString s;
    // Row 3 is the new blank row, and its name reads as empty.
    grid.GetCellStringValue(s, 3, 0, 0);
    EXPECT_EQ(s, "");
    // Asks the string hook for the amount column, which is a number column; the answer is a fixed
    // text and not the level's amount.
    grid.GetCellStringValue(s, 0, 1, 0);
    EXPECT_EQ(s, "<New>");
}

TEST_F(SettingsGrids, QcLevelEditsLeaveTheCalibrationLevelsAlone) {
    CComponentIO comp;
    comp.AddCalLevel(CLevel("L1", 1.0));
    comp.AddQCLevel(CLevel("QC1", 5.0));
    CLevelGrid grid;
    SetUpLevels(grid, comp, CLevelGrid::kQCLevels);
    COcxCell name(grid, 1, 0), amount(grid, 1, 1), diff(grid, 0, 2);
    // This appends QC level 1, which the next line then gives its amount, so the order of the two
    // matters.
    ASSERT_EQ(grid.SetCellValue("L1", name, 1, 0), 1) << "a calibration level's name is free for a QC level";
    ASSERT_EQ(grid.SetCellValue("12.5", amount, 1, 1), 1);
    ASSERT_EQ(grid.SetCellValue("15", diff, 0, 2), 1);
    EXPECT_EQ(LevelNames(comp, true), QStringList({"QC1", "L1"}));
    EXPECT_EQ(comp.GetQCLevel(1)->BaseAmount(), 12.5);
    EXPECT_EQ(comp.GetQCLevel(0)->AllowedPercentDiff(), 15.0);
    EXPECT_EQ(amount.GetValue(), "12.500");
    // Both lists now hold an L1; the calibration one must keep its amount of 1.0 and gain no
    // neighbour.
    ASSERT_EQ(comp.NumCalLevels(), 1);
    EXPECT_EQ(comp.GetCalLevel(0)->BaseAmount(), 1.0);

    // Without a component the grid refuses both storing and deleting, and reports it through the
    // return values.
    CLevelGrid unbound;
    COcxCell cell(0, 0);
    EXPECT_EQ(unbound.SetCellValue("X", cell, 0, 0), 0);
    EXPECT_FALSE(unbound.OnDeleteRows());
}

// An amount typed as NaN or an infinity is refused with the range message; the level
// keeps its old amount and the cell shows it. Through the hook as well: the old value
// stays.
TEST_F(SettingsGrids, AmountsThatAreNotFiniteNumbersKeepTheOldValue) {
    CComponentIO comp;
    comp.AddCalLevel(CLevel("L1", 2.0));
    CLevelGrid grid;
    SetUpLevels(grid, comp, CLevelGrid::kCalLevels);
    Show(grid);
    QSignalSpy modified(&grid, &COcxGrid::GridModified);
    // 1e999 is too large for a double and counts as an infinity, so it belongs with the words.
    for (const char* text : {"nan", "-nan", "inf", "-inf", "1e999"}) {
        // One message is expected for each text, from the typed entry; the direct call to the hook
        // further down is given none.
        prompts.ExpectMessage(platform::IDOK, "Please enter a number from 0.000 to 100000.000.");
        TypeIntoCell(grid, 0, 1, QLatin1String(text));
        EXPECT_EQ(comp.GetCalLevel(0)->BaseAmount(), 2.0) << text;
        EXPECT_EQ(Shown(grid, 0, 1), "2.000") << text;
        EXPECT_EQ(prompts.Pending(), 0) << text;
        COcxCell cell(grid, 0, 1);
        // Calling the hook directly skips the check made on typed entries, so the hook has to
        // refuse the value itself.
        EXPECT_EQ(grid.SetCellValue(QLatin1String(text), cell, 0, 1), 0) << text;
        EXPECT_EQ(comp.GetCalLevel(0)->BaseAmount(), 2.0) << text;
    }
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(comp.NumCalLevels(), 1);
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
}

// Deleting marked rows through the Delete key, with a blank row marked too.
TEST_F(SettingsGrids, DeleteRemovesTheMarkedRecordsOfEachGrid) {
    {
        CComponentIO comp;
        for (const char* n : {"L0", "L1", "L2", "L3"})
            comp.AddCalLevel(CLevel(n, 1.0));
        CLevelGrid grid;
        SetUpLevels(grid, comp, CLevelGrid::kCalLevels);
        Show(grid);
        // Row 4 is the blank row below the four levels; marking it must neither remove a level nor
        // stop the other deletions.
        SelectRows(grid, {1, 2, 4});
        QTest::keyClick(&grid, Qt::Key_Delete);
        EXPECT_EQ(LevelNames(comp), QStringList({"L0", "L3"}));
        EXPECT_EQ(grid.model()->rowCount(), 3);
        // L3 moves up from row 3 to row 1, and the blank row follows it.
        EXPECT_EQ(Shown(grid, 1, 0), "L3");
        EXPECT_EQ(Shown(grid, 2, 0), "");
    }
    {
        CComponentIO comp = WithTests(4);
        CIRCGrid grid;
        SetUpIonRatio(grid, comp, false);
        Show(grid);
        QSignalSpy modified(&grid, &COcxGrid::GridModified);
        SelectRows(grid, {0, 3});
        QTest::keyClick(&grid, Qt::Key_Delete);
        EXPECT_EQ(Masses(comp), QStringList({"101", "102"}));
        EXPECT_EQ(grid.model()->rowCount(), 3);
        // Two rows go in one deletion, which is signalled once and not once for each row.
        EXPECT_EQ(modified.count(), 1);
    }
    {
        CComponentIO comp;
        for (int i = 0; i < 3; ++i)
            comp.InsertMIPair(i, CMIPair(100.0 + i, 1.0));
        CMassIntGrid grid;
        SetUpMassInt(grid, comp);
        Show(grid);
        // Marked from the bottom up this time; the result must not depend on the order of the
        // clicks.
        SelectRows(grid, {2, 1});
        QTest::keyClick(&grid, Qt::Key_Delete);
        // Stops the test if no pair is left, since the next line uses pair 0.
        ASSERT_EQ(comp.NumMIPairs(), 1);
        EXPECT_EQ(comp.GetMIPair(0)->Mass(), 100.0);
        EXPECT_EQ(grid.model()->rowCount(), 2);
        EXPECT_EQ(Shown(grid, 0, 0), "100.00");
    }
}

// The mass / intensity grid through the keyboard: a new pair typed into the blank row,
// a duplicate refused with its message.
TEST_F(SettingsGrids, TypedPairsThroughTheKeyboard) {
    CComponentIO comp;
    comp.InsertMIPair(0, CMIPair(100.0, 50.0));
    CMassIntGrid grid;
    SetUpMassInt(grid, comp);
    Show(grid);
    QSignalSpy modified(&grid, &COcxGrid::GridModified);
    // The mass alone is enough to create the pair; no intensity has to be typed first.
    TypeIntoCell(grid, 1, 0, "150.5");
    ASSERT_EQ(comp.NumMIPairs(), 2);
    EXPECT_EQ(comp.GetMIPair(1)->Mass(), 150.5);
    EXPECT_EQ(Shown(grid, 1, 0), "150.50");
    EXPECT_EQ(grid.model()->rowCount(), 3);
    prompts.ExpectMessage(platform::IDOK, "Mass value <100.00> already exist");
    TypeIntoCell(grid, 2, 0, "100");
    EXPECT_EQ(comp.NumMIPairs(), 2);
    // The refused mass leaves the blank row as it was. A fresh row reads 0.00 here, not the lowest
    // mass as in the ion ratio grid.
    EXPECT_EQ(Shown(grid, 2, 0), "0.00");
    // Only the accepted mass was signalled; the refused duplicate adds nothing.
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
}

} // namespace
