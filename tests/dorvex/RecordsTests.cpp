// Record behaviour that holds logic: code conversions, the bracket division and sample
// lists, levels and replicates, results lists, the saved-state words, event table.

#include "Fixtures.h"

#include <gtest/gtest.h>

#include "suite/dorvex/Serial.h"

#include <cmath>

// Builds small records in memory through the fixtures and the classes' own setters, then checks
// what their getters and comparers return. The tests climb the data: type codes and sequence rows
// are divided into brackets, brackets hold components, and components hold levels and one result
// list per results type; saved state, sort keys, the event table, result files and whole documents
// follow. Each test makes its own objects, so tests share no state. Inside a test the order of
// steps matters, because later expectations count on what earlier calls left behind. Rules with
// many variants are written as case tables run by one loop.
TEST(Codes, SampleAndResultsTypesConvert)
{
    struct Case { int sampleType; int resultsType; };
    // Types 3 to 7 all collapse to results type 0. Codes outside 0 to 7, such as 8 and -1, do not
    // fail but fall back to 3, the same answer as for type 0.
    const Case toResults[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 3}, {-1, 3}};
    for (const Case& c : toResults)
        EXPECT_EQ(SampleTypeToResultsType(c.sampleType), c.resultsType) << c.sampleType;
    // The input here is the second field and the expected answer the first. The conversion does
    // not undo the one above: type 7 becomes results type 0, which comes back as 5. Results types
    // outside the known ones, 5 and -1 here, give 5 as well.
    const Case toSample[] = {{2, 1}, {1, 2}, {0, 3}, {5, 0}, {5, 5}, {5, -1}};
    for (const Case& c : toSample)
        EXPECT_EQ(ResultsTypeToSampleType(c.resultsType), c.sampleType) << c.resultsType;
    struct Member { int sampleType; int resultsType; bool is; };
    // Membership is stricter than conversion. Type 8 converts to the same results type as 0 but is
    // not accepted as an unknown, and the combined kResultsAll list claims neither a QC nor a
    // blank.
    const Member members[] = {{7, kResultsStandard, true}, {5, kResultsStandard, true}, {2, kResultsStandard, false},
                              {0, kResultsUnknown, true},  {2, kResultsQC, true},       {1, kResultsBlank, true},
                              {2, kResultsAll, false},     {1, kResultsAll, false},     {8, kResultsUnknown, false},
                              {-1, kResultsUnknown, false}};
    for (const Member& m : members)
        EXPECT_EQ(IsSampleOfResultsType(m.sampleType, m.resultsType), m.is) << m.sampleType << " " << m.resultsType;
}

namespace {
// Builds a sequence with one row per listed type, numbered from 0 in list order, so a position in
// the list is also the row index that the bracket ranges below refer to.
CSequence MakeSequence(std::initializer_list<int> types, int mode = kBracketMode)
{
    CSequence s;
    s.GetOptions().BracketMode(mode);
    int n = 0;
    for (int t : types)
        s.Add(fixtures::MakeRow(n++, t));
    return s;
}
}  // namespace

TEST(Brackets, SequenceIsDividedAtStandardRuns)
{
    struct Case {
        const char* name;
        std::initializer_list<int> types;
        int mode;
        // First and last row of each expected bracket, both inclusive.
        std::vector<std::pair<int, int>> ranges;
    };
    // In bracket mode a run of standards closes one bracket and opens the next, so neighbours
    // overlap by that run. With {5, 5, 0, 0, 6, 6, 0, 2, 7} the runs are rows 0-1, 4-5 and 8,
    // which gives 0-5 and 4-8. Rows before the first run or after the last are taken into the end
    // brackets. In group mode a type 3 row starts a new range and the ranges do not overlap.
    const Case cases[] = {
        {"no standards", {0, 0, 1}, kBracketMode, {{0, 2}}},
        {"one run", {5, 5, 0, 0}, kBracketMode, {{0, 3}}},
        {"two brackets share the middle standards", {5, 5, 0, 0, 6, 6, 0, 2, 7}, kBracketMode, {{0, 5}, {4, 8}}},
        {"leading and trailing samples join the end brackets", {1, 5, 0, 5, 0, 5, 0}, kBracketMode, {{0, 3}, {3, 6}}},
        {"groups start at type 3", {3, 0, 0, 3, 5, 0, 2}, kGroupMode, {{0, 2}, {3, 6}}},
        {"group without a type-3 row", {5, 0, 0}, kGroupMode, {{0, 2}}},
        {"empty", {}, kBracketMode, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSequence s = MakeSequence(c.types, c.mode);
        CKVRFile k;
        // The count must match before the loop below indexes the brackets; the empty sequence
        // gives 0 and the loop body is skipped.
        ASSERT_EQ(k.CountBrackets(&s), int(c.ranges.size()));
        // CountBrackets also carries the sequence's bracket mode over into the file's own options.
        EXPECT_EQ(k.GetOptions().BracketMode(), c.mode);
        for (int b = 0; b < int(c.ranges.size()); ++b) {
            EXPECT_EQ(k.Start(b), c.ranges[size_t(b)].first);
            EXPECT_EQ(k.End(b), c.ranges[size_t(b)].second);
            // Both ends count, so the bracket over rows 4 to 8 lists five samples.
            EXPECT_EQ(k.SizeOfSampleList(b), c.ranges[size_t(b)].second - c.ranges[size_t(b)].first + 1);
        }
    }
}

TEST(Brackets, SampleListNumbersNameSharedSamples)
{
    const CSequence s = MakeSequence({5, 0, 5, 0, 5});
    CKVRFile k;
    ASSERT_EQ(k.CountBrackets(&s), 2);  // rows 0-2 and 2-4
    // The arguments are the position inside a bracket, then the bracket. Sequence row 2 is
    // position 2 of bracket 0 and position 0 of bracket 1, and both places must carry the same
    // number, since that number is what identifies a sample across brackets.
    const int shared = k.GetSampleListNum(2, 0);
    EXPECT_EQ(shared, k.GetSampleListNum(0, 1));
    EXPECT_TRUE(k.OccursInMultipleBrackets(shared));
    EXPECT_FALSE(k.OccursInMultipleBrackets(k.GetSampleListNum(1, 0)));
    // The look-up runs the other way here: from a number and a bracket to the position inside that
    // bracket, or -1 when the bracket does not hold the sample.
    EXPECT_EQ(k.GetSeqRowGivenSampleListNum(shared, 1), 0);
    EXPECT_EQ(k.GetSeqRowGivenSampleListNum(k.GetSampleListNum(1, 0), 1), -1);
    // The two brackets list six entries between them, but the shared row uses one number, so five
    // rows end at 5.
    EXPECT_EQ(k.HighestSampleListNum(), 5);
    EXPECT_EQ(k.GetSampleListNum(9, 0), -1);
    EXPECT_FALSE(k.OccursInMultipleBrackets(-1));
    // Once bracket 0 lists nothing, the shared sample is left in bracket 1 alone and no longer
    // counts as occurring in several.
    k.RemoveAllSampleListEntries(0);
    EXPECT_EQ(k.SizeOfSampleList(0), 0);
    EXPECT_FALSE(k.OccursInMultipleBrackets(shared));

    // Replaces the two counted brackets with a single one that is already in use and has one
    // sample list entry, so CurrentBracket can be called straight away.
    k.SetBracketForRst();
    EXPECT_EQ(k.NumBrackets(), 1);
    EXPECT_EQ(k.GetBracketNumInUse(), 0);
    EXPECT_EQ(k.SizeOfSampleList(0), 1);
    EXPECT_NE(k.CurrentBracket(), nullptr);
    k.SetCurrentResultGridRow(4, 0);
    EXPECT_EQ(k.GetCurrentResultGridRow(0), 4);
    // With -1 no bracket is in use, and both the current bracket and its saved state come back as
    // null, so callers have to check before they use either.
    k.SetBracketNumInUse(-1);
    EXPECT_EQ(k.CurrentBracket(), nullptr);
    EXPECT_EQ(k.GetTalloInfo(), nullptr);
}

TEST(Brackets, RowsShiftOnDeleteAndComponentsReplaceInPlace)
{
    CTalloFile t;
    for (int i = 0; i < 4; ++i)
        t.AddSeqRow(fixtures::MakeRow(i, 0));
    EXPECT_TRUE(t.DelSeqRow(1));
    // Three rows remain at positions 0 to 2, so position 3, valid before the first delete, is now
    // refused.
    EXPECT_FALSE(t.DelSeqRow(3));
    ASSERT_EQ(t.NumSeqRows(), 3);
    EXPECT_EQ(t.SeqRow(1)->RowNumber(), 2) << "later rows shift down, numbers untouched";
    EXPECT_EQ(t.SeqRow(3), nullptr);
    EXPECT_EQ(t.SeqRow(-1), nullptr);

    const CComponentIO a = fixtures::MakeComponent(QStringLiteral("A"));
    CTalloComponent* ca = t.AddOrReplaceComponent(&a);
    const CPeak p = fixtures::MakePeak(1.0, 10.0);
    // Gives the component a result row for sample 0, so that the settings replace below has
    // something it could lose.
    ca->CreatePeak(&p, 5, 0);
    // Has the same name as the first record, and the name decides between replacing and adding.
    // The pointer taken earlier must therefore stay usable after the call.
    CComponentIO a2 = a;
    a2.ExpectedRT(9.0);
    EXPECT_EQ(t.AddOrReplaceComponent(&a2), ca) << "replacing keeps the component object";
    EXPECT_EQ(ca->MethodSettings().ExpectedRT(), 9.0);
    EXPECT_NE(ca->GetTalloResultsRow(0), nullptr) << "results survive a settings replace";
    const CComponentIO b = fixtures::MakeComponent(QStringLiteral("B"));
    t.AddOrReplaceComponent(&b);
    EXPECT_EQ(t.GetComponent(QStringLiteral("a")), nullptr) << "component names are case-sensitive";

    QStringList names;
    // GetNextComponent returns the component at pos and moves pos on, leaving it null after the
    // last one. A file without components starts at null, so the loop body would not run.
    for (POSITION pos = t.GetStartComponentPos(); pos;)
        names << t.GetNextComponent(pos)->Name();
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(t.DeleteComponent(QStringLiteral("A")));
    EXPECT_EQ(t.GetFirstComponent()->Name(), QStringLiteral("B"));
    CTalloFile empty;
    EXPECT_EQ(empty.GetStartComponentPos(), nullptr);

    // A copy of the bracket is deep.
    CTalloFile copy(t);
    copy.SeqRow(0)->SampleName(QStringLiteral("changed"));
    EXPECT_NE(t.SeqRow(0)->SampleName(), QStringLiteral("changed"));
}

TEST(Levels, SortedUniqueLevelNamesInNaturalOrder)
{
    CTalloFile t;
    CComponentIO a;
    a.ComponentName(QStringLiteral("A"));
    // The names are added out of order, and two differ only in case. Just one of those two may
    // survive, in the spelling that came first, and 10 must come after 2 because digits are
    // compared as numbers, not as text.
    for (const char* n : {"Cal 10", "Cal 2", "cal 1", "Cal 1"})
        a.AddCalLevel(CLevel(QString::fromLatin1(n), 1.0));
    a.AddQCLevel(CLevel(QStringLiteral("QC High"), 1.0));
    CComponentIO b;
    b.ComponentName(QStringLiteral("B"));
    b.AddCalLevel(CLevel(QStringLiteral("Cal 3"), 1.0));
    // A level without a name must not show up in the merged list.
    b.AddCalLevel(CLevel(QString(), 1.0));
    b.AddQCLevel(CLevel(QStringLiteral("QC Low"), 1.0));
    t.AddOrReplaceComponent(&a);
    t.AddOrReplaceComponent(&b);
    // The list merges both components: Cal 3 from B falls between levels of A. QC levels are
    // gathered separately and do not mix with these.
    EXPECT_EQ(t.GetSortedUniqueCalLevels(),
              (QStringList{QStringLiteral("cal 1"), QStringLiteral("Cal 2"), QStringLiteral("Cal 3"), QStringLiteral("Cal 10")}));
    EXPECT_EQ(t.GetSortedUniqueQcLevels(), (QStringList{QStringLiteral("QC High"), QStringLiteral("QC Low")}));
}

TEST(Levels, ReplicatesAreFoundWithinTheTolerances)
{
    CComponentIO c = fixtures::MakeComponent(QStringLiteral("A"));  // area response
    const QString file = QStringLiteral("C:\\data\\Std2.raw");
    struct Case {
        const char* name;
        QString file;
        QString level;
        double amount;
        double response;
        int excluded;
        bool found;
    };
    // File and level names match without regard to case, while the exclusion state must be equal.
    // The amount may differ by 0.001: 20.0009 is found, 20.002 is not. The response tolerance is
    // relative: a shift of 5e-7 passes, but 4.1001 against 4.1 is about 2.4e-5 off and fails.
    const Case cases[] = {
        {"exact", file, QStringLiteral("Cal 2"), 20.0, 4.1, 0, true},
        {"file name case ignored", file.toUpper(), QStringLiteral("Cal 2"), 20.0, 4.1, 0, true},
        {"level case ignored", file, QStringLiteral("CAL 2"), 20.0, 4.1, 0, true},
        {"amount within 0.001", file, QStringLiteral("Cal 2"), 20.0009, 4.1, 0, true},
        {"amount beyond 0.001", file, QStringLiteral("Cal 2"), 20.002, 4.1, 0, false},
        {"response within 1e-6 relative", file, QStringLiteral("Cal 2"), 20.0, 4.1 * (1 + 5e-7), 0, true},
        {"response beyond", file, QStringLiteral("Cal 2"), 20.0, 4.1001, 0, false},
        {"height is not the response", file, QStringLiteral("Cal 2"), 20.0, 2.0 / 3.0, 0, false},
        {"exclusion differs", file, QStringLiteral("Cal 2"), 20.0, 4.1, 1, false},
        {"other level", file, QStringLiteral("Cal 3"), 20.0, 4.1, 0, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.FindReplicate(k.file, k.level, k.amount, k.response, k.excluded) != nullptr, k.found) << k.name;
    // Which stored value counts as the response depends on this setting. The height of 2/3 that
    // missed while area was in use now finds the same replicate.
    c.response_index(kResponseHeight);
    EXPECT_NE(c.FindReplicate(file, QStringLiteral("Cal 2"), 20.0, 2.0 / 3.0, 0), nullptr);

    // Add goes to the named level; an unknown level is refused.
    CReplicate r;
    r.Amount(20.0);
    r.ResultFileName(QStringLiteral("x.raw"));
    EXPECT_TRUE(c.AddCalReplicate(r, QStringLiteral("Cal 2")));
    // The fixture already holds one replicate at this level, so the accepted one makes two.
    EXPECT_EQ(c.GetCalLevel(1)->NumReplicates(), 2);
    EXPECT_FALSE(c.AddCalReplicate(r, QStringLiteral("Cal 9")));
    // The response is given as 0.0 because r had none set. The fixture's replicate shares the
    // level and the amount of 20.0, so the file name and the response are what single out the one
    // to delete.
    EXPECT_TRUE(c.DeleteCalReplicate(QStringLiteral("x.raw"), QStringLiteral("Cal 2"), 20.0, 0.0, 0));
    EXPECT_EQ(c.GetCalLevel(1)->NumReplicates(), 1);

    // ClearAllCalLevels empties replicates, keeps levels; CalDeleteAll removes levels.
    c.ClearAllCalLevels();
    EXPECT_EQ(c.NumCalLevels(), 3);
    EXPECT_EQ(c.GetCalLevel(0)->NumReplicates(), 0);
    c.CalDeleteAll();
    EXPECT_EQ(c.NumCalLevels(), 0);
}

TEST(Levels, SortCalLevelPairsOrdersLevelsAndReplicates)
{
    CComponentIO c;
    CLevel hi(QStringLiteral("High"), 100.0), lo(QStringLiteral("Low"), 1.0), mid(QStringLiteral("Mid"), 10.0);
    // Both replicates get the same amount, which leaves the file name to decide their order.
    for (const char* f : {"b.raw", "A.raw"}) {
        CReplicate r;
        r.Amount(1.0);
        r.ResultFileName(QString::fromLatin1(f));
        lo.AddReplicate(r);
    }
    c.AddCalLevel(hi);
    c.AddCalLevel(lo);
    c.AddCalLevel(mid);
    // Levels sort by amount, 1, 10, 100, and not by name: an alphabetical order would put High
    // first.
    c.SortCalLevelPairs();
    EXPECT_EQ(c.GetCalLevel(0)->LevelName(), QStringLiteral("Low"));
    EXPECT_EQ(c.GetCalLevel(2)->LevelName(), QStringLiteral("High"));
    EXPECT_EQ((*c.GetCalLevel(0))[0].ResultFileName(), QStringLiteral("A.raw"));
}

TEST(Components, TargetSpectrumAndIonTestsKeepTheirLimits)
{
    CComponentIO c;
    EXPECT_TRUE(c.AddMIPair(CMIPair(100.0, 50.0)));
    EXPECT_FALSE(c.AddMIPair(CMIPair(100.0, 20.0))) << "masses are unique";
    // Starts at 1 because one pair is already in. The new masses run upwards from 201, so none is
    // refused as a duplicate and the list becomes exactly full.
    for (int i = 1; i < kMaxMIPairs; ++i)
        EXPECT_TRUE(c.InsertMIPair(0, CMIPair(200.0 + i, 1.0)));
    // Mass 999 is new to the list, so the refusal can come from the limit alone.
    EXPECT_FALSE(c.AddMIPair(CMIPair(999.0, 1.0))) << "at most 50 pairs";
    // Each insert at position 0 pushed mass 100 further back, so it is last until the sort brings
    // it to the front.
    c.SortMIPairs();
    EXPECT_EQ(c.GetMIPair(0)->Mass(), 100.0);
    c.NumMIPairs(0);
    EXPECT_EQ(c.NumMIPairs(), 0);
    for (int i = 0; i < kMaxIonRatioTests; ++i)
        EXPECT_TRUE(c.InsertIRCEntry(i));
    EXPECT_FALSE(c.InsertIRCEntry(0));
    // The list was full at five tests; removing the last leaves 0 to 3, and asking for position 4
    // gives null.
    c.DeleteIRCEntry(4);
    EXPECT_EQ(c.NumIonRatioConfirmIons(), 4);
    EXPECT_EQ(c.IonRatioTest(4), nullptr);

    // Mass settings round every mass to the precision.
    c.NumMassRanges(1);
    // Indexing the component reaches its mass ranges, so a range has to exist first, which the
    // resize above sees to.
    c[0] = CMassRange(195.0876, 195.1234);
    c.AddMIPair(CMIPair(138.0666, 10.0));
    // With one decimal, 195.0876 and 195.1234 both round to 195.1, so a narrow range can shrink to
    // zero width. Target spectrum masses are rounded in the same call: 138.0666 becomes 138.1.
    c.ApplyMassSettings(1, 0.5, kTolerancePPM);
    EXPECT_DOUBLE_EQ(c[0].Low(), 195.1);
    EXPECT_DOUBLE_EQ(c[0].High(), 195.1);
    EXPECT_DOUBLE_EQ(c.GetMIPair(0)->Mass(), 138.1);
    EXPECT_EQ(c.ToleranceUnit(), kTolerancePPM);

    // The noise region: pair 0, or 0/0 with the flag word cleared.
    c.SetNoiseRegion(1.5, 2.5);
    EXPECT_EQ(c.NoiseRegion().Flag(), 1);
    EXPECT_EQ(c.NoiseRegionEnd(), 2.5);
    c.ClearNoiseRegion();
    EXPECT_EQ(c.NoiseRegion().Flag(), 0);
    EXPECT_EQ(c.NoiseRegionStart(), 0.0);
    EXPECT_EQ(c.NoiseRegionEnd(), 0.0);
}

TEST(Components, CalibrationCurveIsBuiltThroughTheFittingModule)
{
    CComponentIO c;
    // The five points lie exactly on area = 3 * amount + 2, from 32 at amount 10 to 152 at 50, so
    // a fit must reproduce the line almost without error.
    for (int i = 1; i <= 5; ++i) {
        CLevel l(QStringLiteral("L%1").arg(i), i * 10.0);
        CReplicate r;
        r.Amount(i * 10.0);
        r.AreaResponse(3.0 * i * 10.0 + 2.0);
        l.AddReplicate(r);
        c.AddCalLevel(l);
    }
    // The caller owns the returned curve and has to delete it.
    std::unique_ptr<CCaliCurve> curve(c.BuildCaliCurve());
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(curve->IsValid(), 0);
    // 3 * 25 + 2 = 77, and AmountFor below must lead back from 77 to 25.
    EXPECT_NEAR(curve->ResponseAt(25.0), 77.0, 1e-9);
    bool ok = false;
    EXPECT_NEAR(curve->AmountFor(77.0, &ok), 25.0, 1e-9);
    EXPECT_TRUE(ok);
    std::vector<_ov_data_peak> pts(251);
    // 251 points spread from 0 to 50 are 0.2 apart, with both ends included. The return value is
    // the number of points written.
    EXPECT_EQ(curve->Fill(pts.data(), 251, 1, 50.0), 251);
    EXPECT_EQ(pts.front().x, 0.0);
    EXPECT_DOUBLE_EQ(pts.back().x, 50.0);
    EXPECT_NEAR(pts.back().y, 152.0, 1e-9);
    EXPECT_NE(curve->EquationText(), QStringLiteral("No curve could be fitted"));

    // Excluding all but one point leaves no curve.
    for (int i = 1; i < 5; ++i)
        (*c.GetCalLevel(i))[0].Excluded(1);
    // Even when no fit is possible an object is returned, so callers must test IsValid and not
    // just the pointer. Such a curve still answers calls: Fill reports 0 points, and the text says
    // that nothing could be fitted.
    std::unique_ptr<CCaliCurve> none(c.BuildCaliCurve());
    EXPECT_EQ(none->IsValid(), 0);
    EXPECT_EQ(none->EquationText(), QStringLiteral("No curve could be fitted"));
    EXPECT_EQ(none->Fill(pts.data(), 251, 1, 50.0), 0);
    // Set to true first, so that the check below proves AmountFor clears it on failure.
    ok = true;
    none->AmountFor(10.0, &ok);
    EXPECT_FALSE(ok);
}

TEST(Results, RowsListsAndTheAllSamplesOrder)
{
    CTalloComponent c(fixtures::MakeComponent(QStringLiteral("A")));
    const CPeak p = fixtures::MakePeak(1.0, 10.0);
    c.CreatePeak(&p, 5, 0);      // standard
    c.CreatePeak(&p, 2, 1);      // QC
    c.CreatePeak(nullptr, 0, 2); // unknown, not found
    c.CreatePeak(&p, 1, 3);      // blank
    EXPECT_EQ(c.NumStandardsQcs(), 2);
    EXPECT_EQ(c.NumBlanksUnknowns(), 2);
    EXPECT_EQ(c.NumResultRows(), 4);
    // A null peak still produces a row, so the sample stays listed and is marked as not found.
    EXPECT_EQ(c.GetTalloResultsRow(2)->PeakStatus(), kPeakNotFound);
    EXPECT_EQ(c.GetTalloResultsRow(2)->Peak(0), nullptr);
    // Two arguments mean a results type and a position in its list, while the single-argument form
    // takes a sample row. Position 0 of the QC list is sample 1.
    EXPECT_EQ(c.GetTalloResultsRow(kResultsQC, 0)->SampleRowIndex(), 1);
    EXPECT_EQ(c.GetTalloResultsRow(kResultsQC, 1), nullptr);
    // Kind 0 answers with the component's own method settings whatever the sample, even one that
    // does not exist. The other kinds belong to a sample's row and are null until something is
    // stored there.
    EXPECT_EQ(c.GetComponent(0, 99), &c.MethodSettings());
    EXPECT_EQ(c.GetComponent(1, 0), nullptr);
    c.GetTalloResultsRow(0)->Component(&c.MethodSettings(), kPeakTypeManual);
    EXPECT_NE(c.GetComponent(2, 0), nullptr);

    int type = -1;
    EXPECT_EQ(c.GetTalloResultsRowIndex(3, &type), 0);
    EXPECT_EQ(type, kResultsBlank);
    // The form without a fixed type reports a missing sample as -1. The form that takes a type
    // returns 0 instead, which is also a valid position, so its result alone does not prove that
    // the sample is in the list.
    EXPECT_EQ(c.GetTalloResultsRowIndex(42), -1);
    EXPECT_EQ(c.GetTalloResultsRowIndex(1, kResultsQC), 0);
    EXPECT_EQ(c.GetTalloResultsRowIndex(42, kResultsQC), 0) << "0 when not found";

    // All-samples order: unknown first, then standard, blank, QC.
    const int order[][2] = {{kResultsUnknown, 2}, {kResultsStandard, 0}, {kResultsBlank, 3}, {kResultsQC, 1}};
    int stdqc = 0;
    for (int i = 0; i < 4; ++i) {
        const int t = order[i][0];
        const bool sq = t == kResultsStandard || t == kResultsQC;
        // Each item holds the type, the 1-based place in the full order, the place among standards
        // and QCs (0 for other types), the sample row and the position in its type's list. The
        // standard gets places 2 and 1, the QC 4 and 2.
        c.AddAllSortDisplayItem({t, i + 1, sq ? ++stdqc : 0, order[i][1], c.GetTalloResultsRowIndex(order[i][1])});
    }
    // The last argument chooses the full order or the one reduced to standards and QCs; the
    // position counts within the chosen order.
    EXPECT_EQ(c.GetTalloResultsRow(kResultsAll, 0, true)->SampleRowIndex(), 2);
    EXPECT_EQ(c.GetTalloResultsRow(kResultsAll, 0, false)->SampleRowIndex(), 0) << "standards and QCs only";
    EXPECT_EQ(c.GetTalloResultsRow(kResultsAll, 1, false)->SampleRowIndex(), 1);
    EXPECT_EQ(c.GetTalloResultsRow(kResultsAll, 2, false), nullptr);
    EXPECT_EQ(c.GetAllTabGridRow(kResultsQC, 0, true), 4);
    EXPECT_EQ(c.GetAllTabGridRow(kResultsQC, 0, false), 2);
    EXPECT_EQ(c.GetFirstTalloResultsRow()->SampleRowIndex(), 2);

    // Moving the QC row to the standards, as the grid does it.
    CTalloResultsRow* qc = c.GetTalloResultsRow(kResultsQC, 0);
    // The row is added to the standards before the QC entry is deleted, while qc still points to
    // it. Lists and counters are kept by separate calls: the increment for the added standard and
    // the decrement for the dropped QC cancel out, so the combined count stays at 2.
    c.AddResults(kResultsStandard, qc, 1);
    c.IncResultsTypeCount(kResultsStandard);
    c.DeleteResults(kResultsQC, 0);
    c.DecStandardsQcs();
    EXPECT_EQ(c[kResultsStandard].NumResultRows(), 2);
    EXPECT_EQ(c[kResultsStandard].SeqIndex(1), 1);
    EXPECT_EQ(c[kResultsQC].NumResultRows(), 0);
    EXPECT_EQ(c.GetTalloResultsRow(1)->ResultsType(), kResultsStandard);
    EXPECT_EQ(c.NumStandardsQcs(), 2);
    for (int i = 0; i < c.NumSortDisplayItems(); ++i)
        EXPECT_NE(c.SortDisplayItem(i)->m_nResultsType, kResultsQC) << "the dropped row leaves the order";

    // Dropping a row by its sample keeps the counts right.
    EXPECT_TRUE(c.DeleteResults(3));
    // Sample 3 is already gone, so the second call reports false and changes no counter: two
    // standards and one unknown add up to three rows.
    EXPECT_FALSE(c.DeleteResults(3));
    EXPECT_EQ(c.NumBlanksUnknowns(), 1);
    EXPECT_EQ(c.NumStandardsQcs() + c.NumBlanksUnknowns(), c.NumResultRows());
}

// A sample's row is found wherever the lists moved it since the last look-up (which
// is where the next one starts): every answer is that of a search of every list.
TEST(Results, ASampleRowIsFoundWhereverTheListsMovedIt)
{
    CTalloComponent c(fixtures::MakeComponent(QStringLiteral("A")));
    const CPeak p = fixtures::MakePeak(1.0, 10.0);
    const int sampleTypes[] = {5, 0, 2, 0, 1, 5, 0, 0};  // standards, unknowns, a QC, a blank
    for (int r = 0; r < 8; ++r)
        c.CreatePeakForNewRow(&p, sampleTypes[r], r);
    // The reference answer: a plain scan of every list that remembers nothing between calls. On a
    // miss it sets the index to -1 and leaves the type alone.
    const auto searched = [&c](int sampleRow, int* pType, int* pIndex) -> CTalloResultsRow* {
        for (int t = 0; t < kNumResultsTypes; ++t)
            for (int i = 0; i < c[t].NumResultRows(); ++i)
                if (c[t][i]->SampleRowIndex() == sampleRow) {
                    *pType = t;
                    *pIndex = i;
                    return c[t][i];
                }
        *pIndex = -1;
        return nullptr;
    };
    const auto everyRow = [&](const char* when) {
        // Mixes forward steps, a repeat, backward steps and jumps. Samples 9 and -1 do not exist,
        // and the look-ups of 4 and 5 after them show that a miss does not spoil the next search.
        for (int r : {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 3, 0, 9, -1, 4, 5}) {
            int type = -1, index = -1, foundType = -2;
            EXPECT_EQ(c.GetTalloResultsRow(r), searched(r, &type, &index)) << when << ", sample " << r;
            EXPECT_EQ(c.GetTalloResultsRowIndex(r, &foundType), index) << when << ", sample " << r;
            // The type is compared on a hit alone; what the look-up writes for a missing sample is
            // left open.
            if (index >= 0) {
                EXPECT_EQ(foundType, type) << when << ", sample " << r;
            }
        }
    };
    everyRow("as built");
    // The unknowns were samples 1, 3, 6, 7 and become 1, 6, 7, 3. Sample 3 changes position
    // without the list changing length, so a remembered position can point at another sample's
    // row.
    c.CreatePeak(&p, 0, 3);  // the sample's row built again: the old one goes, the new one is last
    everyRow("after a row was built again");
    EXPECT_TRUE(c.DeleteResults(6));  // the rows behind it move up
    everyRow("after a delete");
    CTalloResults& unknowns = c[kResultsUnknown];
    // Built for the three unknowns left after the delete, as {2, 1, 0}. Samples 1, 7, 3 become 3,
    // 7, 1.
    std::vector<int> reversed(size_t(unknowns.NumResultRows()));
    for (size_t i = 0; i < reversed.size(); ++i)
        reversed[i] = int(reversed.size() - 1 - i);
    ASSERT_TRUE(unknowns.ReorderResultRows(reversed));
    everyRow("after a reorder");
    // Two rows renumbered (as a re-sorted sample list does).
    CTalloResultsRow* one = c.GetTalloResultsRow(1);
    CTalloResultsRow* seven = c.GetTalloResultsRow(7);
    // Both pointers were fetched beforehand, because between these two calls two rows carry number
    // 7 and a look-up by sample would be ambiguous.
    one->SampleRowIndex(7);
    seven->SampleRowIndex(1);
    everyRow("after a renumbering");
    EXPECT_EQ(c.GetTalloResultsRow(7), one);
    // Eight rows were made and one deleted; building sample 3 again replaced its row and did not
    // add one.
    EXPECT_EQ(c.NumResultRows(), 7);
}

// The fields of a large record are found in any order (the reader looks from where the
// last one was); a missing field still names its path, a field of another type too.
TEST(Reader, TheFieldsOfALargeRecordAreFoundInAnyOrder)
{
    QCborMap m;
    constexpr int kFields = 40;
    for (int k = 0; k < kFields; ++k)
        m.insert(QStringLiteral("f%1").arg(k), k * 10);
    // Keys that are not text may sit among the fields, and the look-up has to pass over them.
    m.insert(7, QStringLiteral("a key that is not a text"));
    m.insert(QStringLiteral("text"), QStringLiteral("t"));
    std::vector<int> forward(kFields), backward(kFields), scattered;
    for (int k = 0; k < kFields; ++k) {
        forward[size_t(k)] = k;
        backward[size_t(k)] = kFields - 1 - k;
        // 17 and 40 have no common factor, so the steps 0, 17, 34, 11 and so on visit each field
        // exactly once while jumping both ways.
        scattered.push_back((k * 17) % kFields);
    }
    const std::pair<const char*, std::vector<int>> orders[] = {
        {"as written", forward}, {"backwards", backward}, {"scattered", scattered}};
    for (const auto& [name, keys] : orders) {
        // Every order gets a fresh reader, so neither a position nor an error carries over from
        // the previous one.
        dorvex::io::CborIn in(m);
        for (int k : keys)
            EXPECT_EQ(in.i(qPrintable(QStringLiteral("f%1").arg(k))), k * 10) << name << ": f" << k;
        // Reading does not use a field up: f3 can be fetched again after the whole record was
        // read.
        EXPECT_EQ(in.i("f3"), 30) << name << ": read twice";
        EXPECT_EQ(in.s("text"), QStringLiteral("t")) << name;
        EXPECT_TRUE(in.ok()) << name;
        // The returned value is ignored because a failed read is reported through the reader's
        // error. The ok check therefore has to come before this call.
        in.i("missing");
        EXPECT_EQ(in.error(), QStringLiteral("field \"missing\" is missing")) << name;
    }
    dorvex::io::CborIn wrong(m);
    wrong.i("text");
    EXPECT_EQ(wrong.error(), QStringLiteral("field \"text\" is not an integer"));
}

TEST(SavedState, WordsDoublesAndStatusMode)
{
    CTalloInfo info;
    EXPECT_EQ(info.GetCurrentSeqRow(), -1);
    EXPECT_EQ(info.GetResultGridRow(), -1);
    // Returns the mode that was in force before the call, 0 at the start; the same value is then
    // available as the previous mode.
    EXPECT_EQ(info.SetStatusMode(2), 0);
    EXPECT_EQ(info.GetStatusMode(), 2);
    EXPECT_EQ(info.GetPreviousStatusMode(), 0);
    EXPECT_EQ(info.SetStatusMode(1), 2);
    EXPECT_EQ(info.GetPreviousStatusMode(), 2);

    // Everything is written before anything is read back, so a double that spilled into a
    // neighbour's words would be noticed. A third has no exact binary form, which fills the low
    // bits of each value as well.
    for (int w : {CTalloInfo::kChroXStart, CTalloInfo::kChroXEnd, CTalloInfo::kChroYLow, CTalloInfo::kChroYHigh,
                  CTalloInfo::kCalXLow, CTalloInfo::kCalXHigh, CTalloInfo::kCalYLow, CTalloInfo::kCalYHigh})
        info.SetDouble(w, w + 1.0 / 3.0);
    info.SetWord(CTalloInfo::kChroXZoom, 1);
    info.SetWord(CTalloInfo::kChroYZoom, 1);
    info.SetWord(CTalloInfo::kCalXZoom, 1);
    info.SetWord(CTalloInfo::kCalYZoom, 0);
    for (int w : {CTalloInfo::kChroXStart, CTalloInfo::kChroXEnd, CTalloInfo::kChroYLow, CTalloInfo::kChroYHigh,
                  CTalloInfo::kCalXLow, CTalloInfo::kCalXHigh, CTalloInfo::kCalYLow, CTalloInfo::kCalYHigh})
        EXPECT_EQ(info.GetDouble(w), w + 1.0 / 3.0) << "doubles in neighbouring words do not overlap";
    EXPECT_EQ(info.GetWord(CTalloInfo::kChroXZoom), 1);
    EXPECT_EQ(info.GetWord(CTalloInfo::kCalYZoom), 0);
    EXPECT_EQ(info.GetWord(0), 0);
    // A word number past the end reads as 0, and the write to a negative one below is dropped.
    EXPECT_EQ(info.GetWord(CTalloInfo::kNumWords + 1), 0);
    info.SetWord(-3, 9);  // ignored

    // Sort key words: key 1 in 54/52 (rows) and 55/53 (results), keys 2, 3 in 20-23 / 16-19.
    info.SetSeqRowSortKey(1, 4, 1);
    info.SetSeqRowSortKey(3, 2, 0);
    info.SetResultsSortKey(1, 12, 1);
    info.SetResultsSortKey(2, 5, 1);
    EXPECT_EQ(info.GetWord(54), 4);
    EXPECT_EQ(info.GetWord(52), 1);
    EXPECT_EQ(info.GetWord(21), 2);
    EXPECT_EQ(info.GetWord(55), 12);
    EXPECT_EQ(info.GetWord(53), 1);
    EXPECT_EQ(info.GetWord(22), 5);
    EXPECT_EQ(info.GetWord(18), 1);
}

TEST(Options, ResultColumnsBits)
{
    CResultColumns cols;
    EXPECT_FALSE(cols.AllColumnsHidden());
    // Column k owns bit k - 1. All columns start visible, so one toggle each hides the lot.
    for (int k = 1; k <= CResultColumns::kNumColumns; ++k)
        cols.ToggleState(1u << (k - 1));
    EXPECT_TRUE(cols.AllColumnsHidden());
    // 0x800 is the bit of column 12. It is hidden at this point, so the toggle shows it again, and
    // one visible column is enough to end the all-hidden state.
    cols.ToggleState(0x800);
    EXPECT_FALSE(cols.IsHidden(0x800));
    EXPECT_FALSE(cols.AllColumnsHidden());
    cols.ToggleState(1u << 20);  // no such column
    EXPECT_EQ(cols.HiddenBits() & (1u << 20), 0u);

    CPeakOptions po;
    po.SetFlag(1);
    po.SetFlag(4, false);
    EXPECT_TRUE(po.IsFlag(1));
    EXPECT_FALSE(po.IsFlag(4));
}

TEST(Events, TableIsConsistent)
{
    const CPestraEventDefinitions defs;
    ASSERT_GT(defs.NumEventDefintions(), 0);
    for (int i = 0; i < defs.NumEventDefintions(); ++i) {
        const int op = defs.EventOPCodeForItem(i);
        SCOPED_TRACE(op);
        EXPECT_EQ(defs.EventLabelForItem(i), defs.EventLabel(op));
        EXPECT_TRUE(defs.IsOPCodeInitialEvent(op) != defs.IsOPCodeTimedEvent(op)) << "every opcode is one or the other";
        const int type = defs.EventType(op);
        EXPECT_TRUE(type >= 0 && type <= 4);
        // Type 4 is left out of the check that the default lies between minimum and maximum.
        if (type != 4) {
            EXPECT_LE(defs.EventMinVal(op), defs.EventDefault(op));
            EXPECT_LE(defs.EventDefault(op), defs.EventMaxVal(op));
        }
        // A label alone can name both an initial and a timed event, so the flag is needed to get
        // back to the same opcode.
        EXPECT_EQ(defs.EventOPCode(defs.EventLabel(op), defs.IsOPCodeInitialEvent(op)), op);
        // These two types take values from 0 to 1.
        if (type == 1 || type == 2) {
            EXPECT_EQ(defs.EventMinVal(op), 0.0);
            EXPECT_EQ(defs.EventMaxVal(op), 1.0);
        }
    }
    EXPECT_EQ(defs.EventOPCode(QString(), false), -1);
    EXPECT_EQ(defs.EventOPCode(QStringLiteral("No such event"), true), -1);
    EXPECT_EQ(defs.EventType(999), -1);
    EXPECT_EQ(defs.EventLabel(-5), QString());
    // The two opcode ranges do not overlap: every timed opcode is below every initial one.
    EXPECT_LT(defs.HighestTimedOpcode(), defs.LowestInitialOpcode());

    // Initial values whose label is also timed can be changed on the event page.
    EXPECT_NE(defs.EventOPCode(defs.EventLabel(kPestraInitThreshold), false), -1);

    // A new component starts with every initial event at its default, untimed.
    const CPestraEventList list = CComponentIO().PestraEventList();
    int initials = 0;
    for (int i = 0; i < defs.NumEventDefintions(); ++i)
        initials += defs.IsOPCodeInitialEvent(defs.EventOPCodeForItem(i)) ? 1 : 0;
    ASSERT_EQ(list.NumEvents(), initials);
    for (int i = 0; i < list.NumEvents(); ++i) {
        EXPECT_EQ(list[i].Timed(), 0);
        EXPECT_EQ(list[i].Time(), 0.0);
        EXPECT_EQ(list[i].Value(), defs.EventDefault(list[i].OPCode()));
    }
    CPestraEventList l = list;
    l.NumEvents(0);
    EXPECT_EQ(l.NumEvents(), 0);
    // A non-zero time makes the event timed, unlike the initial events above, which have time 0.
    l.Add(CPestraEvent(kPestraForceBaseline, 2.0, 0.0));
    EXPECT_EQ(l[0].Timed(), 1);
}

TEST(SortKeys, EachKeyOrdersAsTheSortDialogSays)
{
    using namespace dorvex;
    CSeqRow std5 = fixtures::MakeRow(0, 5), qc = fixtures::MakeRow(1, 2), blank = fixtures::MakeRow(2, 1),
            unk = fixtures::MakeRow(3, 0), odd = fixtures::MakeRow(4, 9);
    // Standards come first, then QCs, blanks and unknowns, which is not the numeric order of the
    // type codes 5, 2, 1, 0.
    EXPECT_LT(CompareSeqRowKey(std5, qc, kSeqSortSampleType), 0);
    EXPECT_LT(CompareSeqRowKey(qc, blank, kSeqSortSampleType), 0);
    EXPECT_LT(CompareSeqRowKey(blank, unk, kSeqSortSampleType), 0);
    EXPECT_EQ(CompareSeqRowKey(std5, odd, kSeqSortSampleType), 0) << "other types rank with standards";
    // The last argument asks for descending order and turns the sign round.
    EXPECT_GT(CompareSeqRowKey(std5, qc, kSeqSortSampleType, 1), 0);
    // A comparison by character code would put ABD first, since capitals come before small
    // letters; ignoring case, abc comes first.
    std5.RawFile(QStringLiteral("abc"));
    qc.RawFile(QStringLiteral("ABD"));
    EXPECT_LT(CompareSeqRowKey(std5, qc, kSeqSortRawFile), 0) << "case is ignored";
    qc.RawFile(QStringLiteral("ABC"));
    EXPECT_EQ(CompareSeqRowKey(std5, qc, kSeqSortRawFile, 1), 0);
    // An unknown key treats the rows as equal, so it does not decide their order.
    EXPECT_EQ(CompareSeqRowKey(std5, qc, 99), 0);

    CTalloResultsRow a, b;
    a.Excluded(1);
    EXPECT_LT(CompareResultsRowKey(a, b, kResSortExclude), 0) << "excluded rows first";
    EXPECT_GT(CompareResultsRowKey(a, b, kResSortExclude, 1), 0);
    // A NaN sorts after every number in both directions and equals another NaN.
    a.Response(std::nan(""));
    b.Response(5.0);
    // Simply reversing the sign for descending order would move the NaN to the front, so it has to
    // be handled apart from the direction.
    for (int desc : {0, 1}) {
        EXPECT_GT(CompareResultsRowKey(a, b, kResSortResponse, desc), 0) << desc;
        EXPECT_LT(CompareResultsRowKey(b, a, kResSortResponse, desc), 0) << desc;
    }
    b.Response(std::nan(""));
    // Two NaNs must count as equal, or a sort could get contradictory answers for the same pair.
    EXPECT_EQ(CompareResultsRowKey(a, b, kResSortResponse), 0);
    a.AcquisitionDate(45000.5);
    b.AcquisitionDate(45000.25);
    EXPECT_GT(CompareResultsRowKey(a, b, kResSortAcquisitionDate), 0);
    a.ResultsType(kResultsUnknown);
    b.ResultsType(kResultsQC);
    EXPECT_GT(CompareResultsRowKey(a, b, kResSortSampleType), 0);
    EXPECT_EQ(ResultsSortKeyTexts().size(), 13);
    EXPECT_EQ(ResultsSortKeyTexts().at(4), QStringLiteral("Area / Height Ratio"));
}

// A % difference that could not be calculated (the "no value" mark) sorts as a NaN:
// after every real difference, negative ones included, in either direction.
TEST(SortKeys, ADifferenceThatCouldNotBeCalculatedSortsAfterEveryNumber)
{
    using namespace dorvex;
    // Negative differences are included because a mark compared as an ordinary number could land
    // on the wrong side of them in one of the directions.
    const struct {
        double value;
        int descending;
    } cases[] = {{-40.0, 0}, {-40.0, 1}, {12.5, 0}, {12.5, 1}, {-1e99, 0}};
    CTalloResultsRow none, real;
    none.AmountPercentDiff(kNoValue);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.descending ? " descending" : " ascending"));
        real.AmountPercentDiff(c.value);
        EXPECT_GT(CompareResultsRowKey(none, real, kResSortAmountDiff, c.descending), 0);
        EXPECT_LT(CompareResultsRowKey(real, none, kResSortAmountDiff, c.descending), 0);
    }
    CTalloResultsRow other;
    other.AmountPercentDiff(kNoValue);
    EXPECT_EQ(CompareResultsRowKey(none, other, kResSortAmountDiff), 0);
}

TEST(ResultFile, NamelessEntriesFollowKeyNameThenMethodOrder)
{
    CRsltFile r;
    r.SetProcMethod(fixtures::MakeMethod());  // Caffeine, IS-d3
    CPeak a = fixtures::MakePeak(1.0, 5.0);
    a.KeyName(QString());
    r.AddOrReplacePeak(0, &a);  // no key name: the method's first component
    CFindCandidate fc;
    r.AddFindCandidate(0, &fc);  // attaches to the current entry
    // Copied while the key name is empty, so this peak is nameless too and has to be placed by the
    // method's component order.
    CPeak b = a;
    r.AddOrReplacePeak(0, &b);  // the next component
    CQualifierIon q;
    // Like the find candidate, the ion carries no component name and goes to the entry of the last
    // peak added, now IS-d3. The number is its slot, and an unfilled slot such as 5 reads as null.
    r.AddQualifierIon(2, &q);
    EXPECT_NE(r.GetPeak(QStringLiteral("Caffeine")), nullptr);
    EXPECT_NE(r.GetFindCandidate(QStringLiteral("Caffeine"), 0), nullptr);
    EXPECT_NE(r.GetPeak(QStringLiteral("IS-d3")), nullptr);
    EXPECT_NE(r.GetQualifierIon(QStringLiteral("IS-d3"), 2), nullptr);
    EXPECT_EQ(r.GetQualifierIon(QStringLiteral("IS-d3"), 5), nullptr);

    // Emptying before a rewrite; a peak with a key name replaces that entry.
    r.DeletePeakArray(0);
    r.DeleteAllFindCandidatesArrays();
    r.DeleteAllQualifierIonsArrays();
    EXPECT_EQ(r.GetPeak(QStringLiteral("Caffeine")), nullptr);
    EXPECT_EQ(r.GetFindCandidate(QStringLiteral("Caffeine"), 0), nullptr);
    CPeak named = fixtures::MakePeak(2.0, 7.0);
    // The key name overrides the order: this is the first peak after the emptying, yet it goes to
    // IS-d3 and not to the method's first component.
    named.KeyName(QStringLiteral("IS-d3"));
    r.AddOrReplacePeak(0, &named);
    EXPECT_EQ(r.GetPeak(QStringLiteral("IS-d3"))->Area(), 7.0);
}

TEST(Documents, CopiesAreDeep)
{
    CKVRFile k = fixtures::MakeKVR();
    CKVRFile copy(k);
    EXPECT_TRUE(copy == k);
    // The three changes reach different depths of the copy: a sample row, the method and a
    // component's settings. Each is then looked up in the original.
    copy.Bracket(0)->GetTalloFile()->SeqRow(0)->SampleName(QStringLiteral("other"));
    copy.Bracket(0)->ProcMethod()->UserSettingsFlag(0);
    copy.Bracket(0)->GetComponent(QStringLiteral("Caffeine"))->ExpectedRT(9.0);
    EXPECT_NE(k.Bracket(0)->GetTalloFile()->SeqRow(0)->SampleName(), QStringLiteral("other"));
    EXPECT_EQ(k.Bracket(0)->ProcMethod()->UserSettingsFlag(), 1);
    EXPECT_NE(k.Bracket(0)->GetComponent(QStringLiteral("Caffeine"))->ExpectedRT(), 9.0);
    EXPECT_FALSE(copy == k);

    CBracket b(*k.Bracket(1));
    // Passing null drops the method from the copied bracket; the original keeps its own.
    b.ProcMethod(nullptr);
    EXPECT_EQ(b.ProcMethod(), nullptr);
    EXPECT_NE(k.Bracket(1)->ProcMethod(), nullptr);
    // The saved state comes from the bracket in use, which is bracket 1 in the fixture.
    EXPECT_EQ(k.GetTalloInfo(), &k.Bracket(1)->GetTalloFile()->GetTalloInfo());
    EXPECT_EQ(k.GetTalloInfo()->ComponentName(), QStringLiteral("Caffeine"));
    k.EmptyBrackets();
    EXPECT_EQ(k.NumBrackets(), 0);
    // The number in use is reset along with the list, as it would otherwise point to a bracket
    // that is gone.
    EXPECT_EQ(k.GetBracketNumInUse(), -1);
}

// Result rows share their settings record and keep no room for candidates and ions they
// do not have; yet each row stays a value of its own: a change through one row, or a
// method changed after rows were made, reaches no other row.
TEST(ResultRowSharing, ARowChangedIsTheOnlyOneChanged)
{
    CComponentIO m;
    m.ComponentName(QStringLiteral("A"));
    m.ExpectedRT(2.0);
    CTalloComponent comp(m);
    CTalloResultsRow* r0 = comp.CreatePeak(nullptr, kSampleUnknown, 0);
    CTalloResultsRow* r1 = comp.CreatePeak(nullptr, kSampleUnknown, 1);
    ASSERT_TRUE(r0 && r1);
    EXPECT_EQ(r0->SharedComponent(kPeakTypeMethod), r1->SharedComponent(kPeakTypeMethod)) << "one record";

    // Access through a non-const row is a request to write, so row 0 must get a record of its own
    // before the change. Rows 0 and 1 shared one until here, and row 1 and the method settings
    // must still read 2.0.
    r0->Component(kPeakTypeMethod)->ExpectedRT(9.0);
    EXPECT_EQ(comp.GetTalloResultsRow(0)->Component(kPeakTypeMethod)->ExpectedRT(), 9.0);
    // The cast picks the const overload, which reads the record without asking for a writable one.
    EXPECT_EQ(static_cast<const CTalloResultsRow*>(comp.GetTalloResultsRow(1))->Component(kPeakTypeMethod)->ExpectedRT(), 2.0);
    EXPECT_EQ(comp.MethodSettings().ExpectedRT(), 2.0);

    // Existing rows keep the settings they were made with: row 1 stays at 2.0, and only the row
    // created afterwards sees 5.0.
    comp.MethodSettings().ExpectedRT(5.0);
    const CTalloResultsRow* r2 = comp.CreatePeak(nullptr, kSampleUnknown, 2);
    EXPECT_EQ(r2->Component(kPeakTypeMethod)->ExpectedRT(), 5.0);
    EXPECT_EQ(static_cast<const CTalloResultsRow*>(comp.GetTalloResultsRow(1))->Component(kPeakTypeMethod)->ExpectedRT(), 2.0);

    // A copied row: its candidates and ions are its own.
    CFindCandidate fc;
    fc.m_dApexRT = 1.5;
    CTalloResultsRow* r = comp.GetTalloResultsRow(1);
    r->AddFindCandidate(kPeakTypeMethod, 1, &fc);
    CTalloResultsRow copy(*r);
    EXPECT_TRUE(copy == *r);
    // The same local candidate is reused with a new time. The row must have stored its own copy of
    // the first one, so it still reads 1.5.
    fc.m_dApexRT = 7.0;
    copy.AddFindCandidate(kPeakTypeMethod, 1, &fc);
    EXPECT_EQ(r->GetFindCandidate(kPeakTypeMethod, 1)->m_dApexRT, 1.5);
    EXPECT_FALSE(copy == *r);
    // Null empties the slot. Reading an emptied slot, or slot 0, which was not filled, gives null.
    copy.AddFindCandidate(kPeakTypeMethod, 1, nullptr);
    EXPECT_EQ(copy.GetFindCandidate(kPeakTypeMethod, 1), nullptr);
    EXPECT_EQ(copy.GetFindCandidate(kPeakTypeMethod, 0), nullptr);
}
