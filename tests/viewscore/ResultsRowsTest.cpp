// What a results grid shows of a result row, the level lists, the sample-type checks and
// the range texts, without a window: the grid's model only.
#include "peakchanges/BatchFixture.h"

#include "platform/GridModel.h"
#include "views/core/BaseGridCore.h"
#include "suite/dorvex/TranslateText.h"
#include "views/core/ResultsGridRows.h"
#include "views/core/SampleLevels.h"

namespace {

// Checks the grid core and the row filler on a bare grid model. The fixture puts a component T
// with three calibration levels and one QC level into a bracket, then builds a core on the model
// and a row filler on the core. One group of tests fills rows from a made-up result row and reads
// the cells back from the model; the others call the title, range, level and sample-type
// functions. Dialogs and messages are answered by prompts that have to be queued before the call
// that raises them.
class GridCoreTest : public BatchTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the lines after it use its document and helpers.
        BatchTest::SetUp();
        theApp.SetDocument(doc.get());
        f = NewBracket();
        // "Cal 10" beside "Cal 2" tells natural order from plain text order: sorted as text it
        // would come second, and the index 2 that the level tests expect for it would be 1.
        CComponentIO t = Target(QStringLiteral("T"), {"Cal 1", "Cal 2", "Cal 10"}, {1, 2, 10});
        t.AddQCLevel(CLevel(QStringLiteral("QC Low"), 1.5));
        c = f->AddOrReplaceComponent(&t);
        doc->m_strCurrentComponent = QStringLiteral("T");
        doc->SelectBracket(0);
        core = std::make_unique<CBaseGridCore>(model);
        rows = std::make_unique<CResultsGridRows>(*core);
        CResultsGridRows::ApplyResultsLayout(model);
        // The filler gets the component pointer returned by the bracket's file, not the address of
        // the local t, which ends with this function.
        rows->m_pComponent = c;
        model.SetRowCount(1);
    }
    CTalloFile* f = nullptr;
    CTalloComponent* c = nullptr;
    // The declaration order matters: rows is built from core and core from model, and destruction
    // in reverse takes each one down before the object it was built from.
    CGridModel model;
    std::unique_ptr<CBaseGridCore> core;
    std::unique_ptr<CResultsGridRows> rows;
};

// One result row with every value distinct, of a results type and peak status.
CTalloResultsRow MakeRow(int type, bool bFound, bool bNoAmount, bool bExcluded)
{
    CTalloResultsRow r;
    r.ResultsType(type);
    r.PeakStatus(bFound ? kPeakFound : kPeakNotFound);
    r.RawfileName(QStringLiteral("raw1"));
    r.SampleName(QStringLiteral("name1"));
    r.SampleID(QStringLiteral("id1"));
    r.Units(QStringLiteral("ng/mL"));
    r.PeakType(kPeakTypeUser);
    r.Response(1234.5);
    r.ISTDResponse(500);
    // The derived values are set, not computed, but they agree with their sources: 1234.5 / 500 =
    // 2.469, and 9.5 against a specified 10 is -5 percent.
    r.ResponseRatio(2.469);
    r.SpecifiedAmount(10);
    // -1e100 marks an amount that could not be calculated; the grid is expected to show
    // "Undefined" for it.
    r.CalculatedAmount(bNoAmount ? -1e100 : 9.5);
    r.AmountPercentDiff(-5);
    r.PercentRSD(3.25);
    r.RetentionTime(2.5);
    r.Excluded(bExcluded ? 1 : 0);
    // Blanks and unknowns get "Cal 2" as well, so the "NA" expected in their level cell shows that
    // the type withholds the text, not that the text is missing.
    r.LevelName(type == kResultsQC ? QStringLiteral("QC Low") : QStringLiteral("Cal 2"));
    // 7 differs from grid row 1, so the check on m_aRowSeqIndex can tell the sample's index from
    // the row it is shown in.
    r.SampleRowIndex(7);
    return r;
}

TEST_F(GridCoreTest, FillRowWritesEveryCellByItsConditions)
{
    struct Case {
        const char* name;
        int type;
        bool found, istd, external, noAmount, excluded;
        // Columns 1 to 17 as the grid shows them; a check box shows "[x]" or "[ ]".
        QStringList cells;
    };
    // The status texts come from the translation function, so the expected cells do not depend on
    // their wording.
    const QString found = TranslatePeakStatusToString(kPeakFound);
    const QString notFound = TranslatePeakStatusToString(kPeakNotFound);
    const QString excludedStatus = TranslatePeakStatusToString(kPeakExcluded);
    auto cells = [](std::initializer_list<QString> l) { return QStringList(l); };
    // Read each case against the first one. A standard that is not found turns response, ratio,
    // calculated amount, difference, RSD, retention time and check box to "NF", but keeps the ISTD
    // response 500 and the specified amount 10. An excluded standard loses only its RSD, and its
    // status and box change. A blank shows "NA" for specified amount, difference, RSD, level and
    // box.
    const Case cases[] = {
        {"found standard", kResultsStandard, true, false, false, false, false,
         cells({"raw1", "Standard", "name1", "User Integration", "1234.5", "500", "2.469", "10", "9.5", "-5", "3.25",
                found, "Cal 2", "ng/mL", "2.5", "id1", "[ ]"})},
        {"excluded standard", kResultsStandard, true, false, false, false, true,
         cells({"raw1", "Standard", "name1", "User Integration", "1234.5", "500", "2.469", "10", "9.5", "-5", "NA",
                excludedStatus, "Cal 2", "ng/mL", "2.5", "id1", "[x]"})},
        {"standard not found", kResultsStandard, false, false, false, false, false,
         cells({"raw1", "Standard", "name1", "User Integration", "NF", "500", "NF", "10", "NF", "NF", "NF", notFound,
                "Cal 2", "ng/mL", "NF", "id1", "NF"})},
        {"standard of an internal standard", kResultsStandard, true, true, false, false, false,
         cells({"raw1", "Standard", "name1", "User Integration", "1234.5", "NA", "NA", "10", "NA", "NA", "NA", found,
                "Cal 2", "ng/mL", "2.5", "id1", "NA"})},
        {"standard, external calibration", kResultsStandard, true, false, true, false, false,
         cells({"raw1", "Standard", "name1", "User Integration", "1234.5", "NA", "NA", "10", "9.5", "-5", "3.25",
                found, "Cal 2", "ng/mL", "2.5", "id1", "[ ]"})},
        {"standard without an amount", kResultsStandard, true, false, false, true, false,
         cells({"raw1", "Standard", "name1", "User Integration", "1234.5", "500", "2.469", "10", "Undefined", "NA",
                "NA", found, "Cal 2", "ng/mL", "2.5", "id1", "[ ]"})},
        {"QC", kResultsQC, true, false, false, false, false,
         cells({"raw1", "QC", "name1", "User Integration", "1234.5", "500", "2.469", "10", "9.5", "-5", "3.25", found,
                "QC Low", "ng/mL", "2.5", "id1", "NA"})},
        {"blank", kResultsBlank, true, false, false, false, false,
         cells({"raw1", "Blank", "name1", "User Integration", "1234.5", "500", "2.469", "NA", "9.5", "NA", "NA", found,
                "NA", "ng/mL", "2.5", "id1", "NA"})},
        {"unknown not found", kResultsUnknown, false, false, false, false, false,
         cells({"raw1", "Unknown", "name1", "User Integration", "NF", "500", "NF", "NA", "NF", "NF", "NF", notFound,
                "NA", "ng/mL", "NF", "id1", "NF"})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rows->m_bCurveValid = true;
        rows->m_bExternalCalibration = k.external;
        CTalloResultsRow r = MakeRow(k.type, k.found, k.noAmount, k.excluded);
        rows->FillRow(1, &r, k.istd);
        QStringList shown;
        for (ROWCOL col = 1; col <= kResultsColumns; ++col) {
            // Column 17 is a check box only where exclusion applies; otherwise it holds the text
            // "NA" or "NF", so the control decides how the cell is read.
            if (model.GetControl(1, col) == kGridCheckBox)
                shown << (model.GetValueInt(1, col) ? QStringLiteral("[x]") : QStringLiteral("[ ]"));
            else
                shown << model.GetText(1, col);
        }
        EXPECT_EQ(shown, k.cells);
        EXPECT_EQ(core->m_aRowSeqIndex.value(1), 7);
        // The comparison leans on the order of the type constants: types up to kResultsQC offer a
        // level list, even for a standard that was not found, and the others get a static cell.
        EXPECT_EQ(model.GetControl(1, kColLevel), k.type <= kResultsQC ? kGridComboIndex : kGridStatic);
    }
}

TEST_F(GridCoreTest, FillRowWithoutAValidCurveShowsNoAmount)
{
    rows->m_bCurveValid = false;
    CTalloResultsRow r = MakeRow(kResultsStandard, true, false, false);
    rows->FillRow(1, &r, false);
    // The row does carry 9.5, so the "NA" comes from the curve flag alone. The difference does not
    // depend on that flag and stays.
    EXPECT_EQ(model.GetText(1, kColCalculatedAmount), "NA");
    EXPECT_EQ(model.GetText(1, kColPercentDiff), "-5");
}

TEST_F(GridCoreTest, FillRowIgnoresAMissingRowAndRowsOutsideTheGrid)
{
    CTalloResultsRow r = MakeRow(kResultsStandard, true, false, false);
    rows->FillRow(1, nullptr, false);
    // The model has one data row, so 0 is the title row and 2 lies past the end. The result row
    // passed here is valid; only the row number is out of place.
    rows->FillRow(0, &r, false);
    rows->FillRow(2, &r, false);
    EXPECT_EQ(model.GetValue(1, kColFileName), QVariant());
}

TEST_F(GridCoreTest, LevelCellsShowTheirChoiceOrTheStoredText)
{
    struct Case {
        const char* stored;
        const char* shown;
        QVariant value;
    };
    // A level found in the list is stored as its index counted from 0, so "Cal 10" gives 2, and
    // the cell shows the list's spelling. A level that is not found is stored as its own text.
    const Case cases[] = {
        {"Cal 10", "Cal 10", 2},
        {"cal 10", "Cal 10", 2},         // found without regard to case
        {"Cal 7", "Cal 7", "Cal 7"},     // not in the list: its own text
    };
    // The lists keep the library's natural order.
    EXPECT_EQ(core->m_pCalLevelList->Items(), (QStringList{"Cal 1", "Cal 2", "Cal 10"}));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        CTalloResultsRow r = MakeRow(kResultsStandard, true, false, false);
        r.LevelName(QString::fromLatin1(k.stored));
        rows->FillRow(1, &r, false);
        EXPECT_EQ(model.GetText(1, kColLevel), k.shown);
        EXPECT_EQ(model.GetValue(1, kColLevel), k.value);
        EXPECT_EQ(model.GetChoiceList(1, kColLevel), core->m_pCalLevelList->Items());
    }
    // A name that is not in the list gives 0, which is also the index of the first entry, so 0
    // alone does not say that the level was found.
    EXPECT_EQ(CBaseGridCore::FindLevelIndex(core->m_pCalLevelList.get(), QStringLiteral("none")), 0);
    QString text;
    CBaseGridCore::GetListText(core->m_pQcLevelList.get(), text, 0);
    EXPECT_EQ(text, "QC Low");
}

TEST_F(GridCoreTest, RowsAreColouredByParity)
{
    model.SetRowCount(2);
    for (ROWCOL n : {1u, 2u}) {
        CTalloResultsRow r = MakeRow(kResultsStandard, true, false, false);
        rows->FillRow(n, &r, false);
    }
    EXPECT_EQ(model.GetInterior(1), kColorRowOdd);
    EXPECT_EQ(model.GetInterior(2), kColorRowEven);
    EXPECT_EQ(model.GetRowHeight(2), kResultRowHeight);
}

TEST_F(GridCoreTest, TitlesFollowTheResponseOfTheSettings)
{
    // Without a result row of the current sample the titles stay.
    rows->LoadTitles();
    EXPECT_EQ(model.GetText(0, kColResponse), "Area");
    const CPeak peak = Peak(10.0);
    // The titles depend on a result row of the current sample, so the row and the sample index are
    // both in place before the second LoadTitles.
    AddResult(c, AddRow(f, kSampleUnknown, "", "u1"), &peak);
    doc->SetCurrentSampleIndex(0);
    // Response index 1 puts "Height" where "Area" stood, in the response, ISTD and ratio titles
    // alike.
    c->MethodSettings().response_index(1);
    rows->LoadTitles();
    EXPECT_EQ(model.GetText(0, kColResponse), "Height");
    EXPECT_EQ(model.GetText(0, kColISTDResponse), "ISTD\nHeight");
    EXPECT_EQ(model.GetText(0, kColResponseRatio), "Height\nRatio");
    EXPECT_EQ(model.GetText(0, kColPercentRSD), "%RSD-RESP");
}

TEST_F(GridCoreTest, RangeTextsTakeTheGeneralFormOnlyForExtremeBounds)
{
    struct Case {
        double lo, hi;
        const char* message;
    };
    // One extreme bound switches both to the general form: with 5e-07 as the lower bound the upper
    // one reads 1, not 1.00. Exactly 1e6 still takes the fixed form, and 0 does not count as too
    // small.
    const Case cases[] = {
        {0, 2e6, "Range error:  Please enter a number between 0 and 2e+06"},
        {0, 1e6, "Range error:  Please enter a number between 0.00 and 1000000.00"},
        {5e-7, 1, "Range error:  Please enter a number between 5e-07 and 1"},
        {0, 1, "Range error:  Please enter a number between 0.00 and 1.00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        // The 2 is the number of decimals in the fixed form. The last two arguments are the shown
        // bounds, and 0 with 0 leaves the valid range in the text.
        EXPECT_EQ(CBaseGridCore::MakeRangeTexts("Tip", false, k.lo, k.hi, 2, 0, 0).strMessage, k.message);
    }
    // The tooltip with its range; a "%" in it is text, never a format.
    EXPECT_EQ(CBaseGridCore::MakeRangeTexts("100% RT", true, 0, 100, 2, 0, 0).strTooltip, "100% RT : 0.00 to 100.00");
    // Shown bounds stand in for the valid range in the texts only.
    EXPECT_EQ(CBaseGridCore::MakeRangeTexts("T", true, 0, 100, 1, 5, 50).strTooltip, "T : 5.0 to 50.0");
    // The range is set with row 0 and then asked for in row 1, so a setting on the title row has
    // to reach the data rows of its column. Both bounds belong to the range: 10000.0 passes and
    // 10000.5 does not.
    core->SetCellValidRange(0, kColRT, 1123, false, 0.0, 10000.0, 2, 2, 0, 0);
    QString msg;
    EXPECT_TRUE(model.CheckValidRange(1, kColRT, 10000.0, &msg));
    EXPECT_FALSE(model.CheckValidRange(1, kColRT, 10000.5, &msg));
    EXPECT_EQ(msg, "Range error:  Please enter a number between 0.00 and 10000.00");
    EXPECT_EQ(model.GetTooltip(1, kColRT), "Retention time");
}

TEST_F(GridCoreTest, SampleTypeChecksAskOrRefuseByTheRowsType)
{
    struct Case {
        const char* name;
        int rowType;
        const char* rowLevel;
        int newType;
        bool bAsked;            // the level dialog comes up (answered "Cal 10" / "QC Low")
        const char* levelAfter;
    };
    // A level is asked for when the row's present one does not serve the new type: "Cal 1" going
    // to QC brings up the dialog, while "QC Low" on a standard going to QC is kept. Going to
    // unknown or blank asks nothing; it clears the level in two cases, but kind 4 going to blank
    // keeps "Cal 1".
    const Case cases[] = {
        {"QC to standard asks a calibration level", kSampleQC, "QC Low", kResultsStandard, true, "Cal 10"},
        {"unknown to standard asks", kSampleUnknown, "", kResultsStandard, true, "Cal 10"},
        {"standard of kind 3 to standard asks nothing", kSampleStdNewCalibration, "Cal 1", kResultsStandard, false, "Cal 1"},
        {"standard of kind 5 to QC asks a QC level", kSampleStdBracket, "Cal 1", kResultsQC, true, "QC Low"},
        {"standard of kind 3 with a QC level keeps it", kSampleStdNewCalibration, "QC Low", kResultsQC, false, "QC Low"},
        {"standard of kind 7 without a QC level is asked", kSampleStdBracketClose, "Cal 2", kResultsQC, true, "QC Low"},
        {"standard of kind 5 to unknown clears", kSampleStdBracket, "Cal 1", kResultsUnknown, false, ""},
        {"QC to blank clears", kSampleQC, "QC Low", kResultsBlank, false, ""},
        {"standard of kind 4 to blank keeps", kSampleStdUpdate, "Cal 1", kResultsBlank, false, "Cal 1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CSeqRow row;
        row.SampleType(k.rowType);
        row.CalLevel(QString::fromLatin1(k.rowLevel));
        if (k.bAsked)
            prompts.ExpectDialog("10631", platform::IDOK,
                                 {{"level", k.newType == kResultsQC ? QStringLiteral("QC Low") : QStringLiteral("Cal 10")}});
        EXPECT_TRUE(core->OnSampleTypeChanged(k.newType, &row));
        EXPECT_EQ(row.CalLevel(), QString::fromLatin1(k.levelAfter));
        EXPECT_EQ(row.SampleType(), k.rowType);   // the checks never change the type
        // An expected dialog that never came up would still be pending here.
        EXPECT_EQ(prompts.Pending(), 0);
    }
}

TEST_F(GridCoreTest, SampleTypeChecksRefuseWithoutLevels)
{
    // Only the core's lists are emptied. Component T keeps its levels, so the refusal has to come
    // from the lists.
    core->m_pCalLevelList->Fill({});
    core->m_pQcLevelList->Fill({});
    CSeqRow row;
    row.SampleType(kSampleUnknown);
    prompts.ExpectMessage(platform::IDOK, "no calibration levels exist");
    EXPECT_FALSE(core->OnSampleTypeChanged(kResultsStandard, &row));
    prompts.ExpectMessage(platform::IDOK, "no QC levels exist");
    EXPECT_FALSE(core->OnSampleTypeChanged(kResultsQC, &row));
    EXPECT_TRUE(row.CalLevel().isEmpty());
}

TEST_F(GridCoreTest, LevelDialogOffersTheKindsLevelsAndWritesOnlyAChange)
{
    // A second component with the level and an internal standard, which is never listed.
    CComponentIO a = Target(QStringLiteral("A"), {"Cal 2"}, {12.5});
    a.CalibrationUnits(QStringLiteral("ng/mL"));
    f->AddOrReplaceComponent(&a);
    CComponentIO istd = Target(QStringLiteral("IS"), {"Cal 2"}, {50});
    istd.ComponentType(1);
    f->AddOrReplaceComponent(&istd);
    CSeqRow row;
    row.SampleType(kSampleStdBracket);
    // The lower case spelling must still select "Cal 2" at index 1, and OK then writes the list's
    // spelling into the row.
    row.CalLevel(QStringLiteral("cal 2"));
    row.RawFile(QStringLiteral("std2"));
    QVariantMap seen;
    // The handler keeps a copy of the request for the checks after DoModal, and answers OK without
    // naming a level, like a user who accepts the highlighted one.
    prompts.ExpectDialog("10631", [&](platform::DialogRequest& r) {
        seen = r.in;
        return int(platform::IDOK);
    });
    CSampleLevelsDlg dlg(&row, nullptr);
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(seen.value("levels").toStringList(), (QStringList{"Cal 1", "Cal 2", "Cal 10"}));
    EXPECT_EQ(seen.value("selected").toInt(), 1);
    const QVariantList amounts = seen.value("amounts").toMap().value("Cal 2").toList();
    // Two entries, for A and T. A comes first although it was added after T.
    ASSERT_EQ(amounts.size(), 2);
    EXPECT_EQ(amounts[0].toStringList(), (QStringList{"A", "12.500 ng/mL"}));
    EXPECT_EQ(amounts[1].toStringList().value(0), "T");
    // OK on the highlighted level: the row takes its text, no record.
    EXPECT_EQ(row.CalLevel(), "Cal 2");
    prompts.ExpectDialog("10631", platform::IDOK, {{"level", QStringLiteral("Cal 10")}});
    CSampleLevelsDlg again(&row, nullptr);
    again.DoModal();
    EXPECT_EQ(row.CalLevel(), "Cal 10");
    const auto history = History();
    // Two dialogs ran but only the second left a record; its old value is the "Cal 2" that the
    // first one wrote.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], (QStringList{"Change Level", "Cal 2", "Cal 10", "Edit", "NA", "NA", "std2", "All components"}));
}

} // namespace
