// Calibration points: exclusion by the point's own sample, the audit record naming that
// sample, points carried by the bracket component, selection and the exclusion list's
// look-ups.
#include "BatchFixture.h"

#include "suite/bemrin/OstrelQuantitation.h"
#include "suite/dorvex/CalibrationFile.h"

namespace {

// One bracket: an unknown first (so a standard's position among the standards is not its
// row), then two standards of level L1 with identical peaks, one of L2, and a QC. The
// bracket component carries one replicate from elsewhere.
class CalibrationPointsTest : public BatchTest {
protected:
    // Rows end up as 0 unknown, 1 to 3 standards, 4 QC, and the tests pass these indices
    // literally, so the order of the AddRow calls matters. The second value given to Peak divides
    // the first to give the response: 10 / 5 = 2.0 for both L1 standards and the QC, 20 / 5 = 4.0
    // for L2, 15 / 5 = 3.0 for the unknown.
    void SetUp() override
    {
        BatchTest::SetUp();
        f = NewBracket();
        CComponentIO is = Target(QStringLiteral("IS"));
        is.ComponentType(kComponentISTD);
        CTalloComponent* pIS = f->AddOrReplaceComponent(&is);
        CComponentIO t = Target(QStringLiteral("T"), {"L1", "L2"}, {1, 2});
        t.ISTDReference(QStringLiteral("IS"));
        c = f->AddOrReplaceComponent(&t);
        const CPeak unk = Peak(15.0, 5.0);
        const CPeak same = Peak(10.0, 5.0);
        const CPeak high = Peak(20.0, 5.0);
        const CPeak istd = Peak(5.0);
        AddResult(c, AddRow(f, kSampleUnknown, "", "unk1"), &unk);
        AddResult(c, AddRow(f, kSampleStdBracket, "L1", "std1"), &same, 1.0);
        AddResult(c, AddRow(f, kSampleStdBracket, "L1", "std2"), &same, 1.0);
        AddResult(c, AddRow(f, kSampleStdBracket, "L2", "std3"), &high, 2.0);
        AddResult(c, AddRow(f, kSampleQC, "L1", "qc1"), &same, 1.0);
        // Runs after all rows are added, so that the internal standard has a result in each of the
        // five.
        for (int i = 0; i < f->NumSeqRows(); ++i)
            AddResult(pIS, f->SeqRow(i), &istd);
        // Copying the target gives the carried component the same name and levels. Its replicate
        // shares amount 1.0 with the L1 standards but has response 2.5 against their 2.0, so a
        // look-up by values can tell it from them.
        CComponentIO carried = t;
        CReplicate rep;
        rep.Amount(1.0);
        rep.AreaResponse(2.5);
        rep.HeightResponse(0.25);
        rep.ResultFileName(QStringLiteral("D:\\old\\x1.raw"));
        carried.AddCalReplicate(rep, "L1");
        Kvr().Bracket(0)->AddOrReplaceComponent(&carried);
        doc->SetCurrentSampleIndex(0);
        doc->m_pCurrentComponent = c;
        doc->m_strCurrentComponent = QStringLiteral("T");
        // The curve as a calibration leaves it.
        COstrelQuantitation(f).CalibrateThisComponent(c, 0, 0, Carried());
        // Building the batch and calibrating may leave the document modified and hints queued;
        // both are cleared so that the tests see only what their own calls cause.
        doc->SetModifiedFlag(false);
        view.hints.clear();
    }
    // Fetches the component held by the bracket, not the local one filled in SetUp.
    CComponentIO* Carried() { return Kvr().Bracket(0)->GetComponent("T"); }
    CTalloResultsRow* Row(int i) { return c->GetTalloResultsRow(i); }

    CTalloFile* f = nullptr;
    CTalloComponent* c = nullptr;
};

TEST_F(CalibrationPointsTest, TogglingAStandardNamesItsOwnSample)
{
    // Amount 1.0 and response 2.0 fit std1 and std2 alike, so only the row argument, 2, decides
    // which of them is toggled.
    doc->ToggleReplicateExclusion(1.0, 2.0, &view, 2);
    EXPECT_EQ(Row(2)->Excluded(), 1);
    EXPECT_EQ(Row(1)->Excluded(), 0);  // its twin of equal values stays
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->IsCalibrationPointExcluded(1.0, 2.0, 2), 1);
    EXPECT_EQ(doc->IsCalibrationPointExcluded(1.0, 2.0, 1), 0);
    // The recalibration left the point excluded in the curve's replicates.
    const CLevel* l1 = c->MethodSettings().GetCalLevel(0);
    // Level L1 of the curve mixes the carried replicate with std1 and std2, so the flags are
    // summed: exactly one of them may be set.
    int excluded = 0;
    for (int r = 0; r < l1->NumReplicates(); ++r)
        excluded += (*l1)[r].Excluded();
    EXPECT_EQ(excluded, 1);

    doc->ToggleReplicateExclusion(1.0, 2.0, &view, 2);
    EXPECT_EQ(Row(2)->Excluded(), 0);

    const auto rows = History();
    ASSERT_EQ(rows.size(), 2u);
    // Replicate 0 of L1 is the carried one, 1 the twin.
    const QStringList first = {"Level Exclusion: L1; Replicate #2", "Include", "Exclude", "Edit", "3", "3",
                               "C:/data/std2", "T"};
    // Toggling back swaps the old and new values in the record; the row, file and component stay
    // the same.
    QStringList second = first;
    second[1] = "Exclude";
    second[2] = "Include";
    EXPECT_EQ(rows[0], first);
    EXPECT_EQ(rows[1], second);
}

TEST_F(CalibrationPointsTest, TogglingACarriedReplicate)
{
    // Without a row argument the point is found by its amount and response alone, which is how a
    // replicate with no sequence row is reached.
    ASSERT_EQ(doc->IsCalibrationPointExcluded(1.0, 2.5), 0);
    doc->ToggleReplicateExclusion(1.0, 2.5, nullptr);
    EXPECT_EQ((*Carried()->GetCalLevel(0))[0].Excluded(), 1);
    EXPECT_EQ(doc->IsCalibrationPointExcluded(1.0, 2.5), 1);
    EXPECT_EQ(doc->IsCalibrationPointExcluded(1.0, 2.5 + 1e-4), 0);  // one tolerance for every look-up
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Row(i)->Excluded(), 0);
    const auto rows = History();
    ASSERT_EQ(rows.size(), 1u);
    // The carried replicate belongs to no row of this bracket, so both row fields read NA and the
    // file is the replicate's own name, backslashes kept.
    EXPECT_EQ(rows[0], QStringList({"Level Exclusion: ; Replicate #0", "Include", "Exclude", "Edit", "NA", "NA",
                                    "D:\\old\\x1.raw", "T"}));
    ASSERT_EQ(view.hints.size(), 1u);
    EXPECT_EQ(view.hints[0].code, kHintResultsChanged);
}

struct MissCase {
    const char* name;
    double amount, response;
    // -1 stands for no row, leaving the look-up to amount and response.
    int row;
};

class PointsThatMatchNothing : public CalibrationPointsTest, public ::testing::WithParamInterface<MissCase> {};

TEST_P(PointsThatMatchNothing, ChangeAndRecordNothing)
{
    const MissCase& k = GetParam();
    doc->ToggleReplicateExclusion(k.amount, k.response, &view, k.row);
    doc->SelectCalibrationPoint(k.amount, k.response, k.row);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(view.hints.empty());
    EXPECT_EQ((*Carried()->GetCalLevel(0))[0].Excluded(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Row(i)->Excluded(), 0);
    EXPECT_TRUE(History().empty());
}

// Each case misses for one reason. 7.0 is no response at amount 1.0; 2.5 exists, but not at amount
// 3.0; row 0 does have response 3.0, but is an unknown. Row 9 lies past the last row, 4, and
// although its values fit std1, a given row is not replaced by a search on values.
INSTANTIATE_TEST_SUITE_P(Table, PointsThatMatchNothing,
                         ::testing::Values(MissCase{"level_without_that_response", 1.0, 7.0, -1},
                                           MissCase{"no_level_of_that_amount", 3.0, 2.5, -1},
                                           MissCase{"an_unknown_row", 1.0, 3.0, 0},
                                           MissCase{"a_row_past_the_end", 1.0, 2.0, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibrationPointsTest, NoCurrentComponent)
{
    doc->m_pCurrentComponent = nullptr;
    EXPECT_EQ(doc->IsCalibrationPointExcluded(1.0, 2.0, 1), 0);
    doc->ToggleReplicateExclusion(1.0, 2.0, nullptr, 1);
    doc->SelectCalibrationPoint(1.0, 2.0, 1);
    // Row reads through the fixture's own component pointer, so it still works with the document's
    // current component cleared.
    EXPECT_EQ(Row(1)->Excluded(), 0);
    EXPECT_TRUE(view.hints.empty());
}

TEST_F(CalibrationPointsTest, SelectingAPointSelectsItsRow)
{
    // Sequence row 3 becomes index 2 in the hint, because the unknown in row 0 is not counted
    // among the standards.
    doc->SelectCalibrationPoint(2.0, 4.0, 3);
    ASSERT_EQ(view.hints.size(), 1u);
    EXPECT_EQ(view.hints[0].code, kHintSelectResultRow);
    EXPECT_EQ(view.hints[0].resultsType, kResultsStandard);
    EXPECT_EQ(view.hints[0].row, 2);  // third standard
    view.hints.clear();

    // A target's curve holds standards only; an internal standard's also QCs.
    doc->SelectCalibrationPoint(1.0, 2.0, 4);
    EXPECT_TRUE(view.hints.empty());
    // Only the component type changes between two identical calls, so the type alone decides
    // whether the QC in row 4 can be selected. It is the first QC, hence index 0.
    c->MethodSettings().ComponentType(kComponentISTD);
    doc->SelectCalibrationPoint(1.0, 2.0, 4);
    ASSERT_EQ(view.hints.size(), 1u);
    EXPECT_EQ(view.hints[0].resultsType, kResultsQC);
    EXPECT_EQ(view.hints[0].row, 0);
}

// The folder, the extension and the case of the file name all differ from C:/data/std2, yet the
// row is found. Since std1 has the same level, amount and response, the name is what singles out
// row 2.
TEST_F(CalibrationPointsTest, FindSeqRowOfReplicateByNamePart)
{
    CReplicate rep;
    rep.Amount(1.0);
    rep.AreaResponse(2.0);
    rep.ResultFileName(QStringLiteral("E:/elsewhere/STD2.mzML"));
    // A value no look-up returns, so that the 2 checked below must have been written by the call.
    int row = -7;
    EXPECT_EQ(CMerovanDoc::FindSeqRowOfReplicate(f, c, "L1", &rep, &row), Row(2));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(CMerovanDoc::FindSeqRowOfReplicate(f, c, "l1", &rep, &row), nullptr);  // level exact
    rep.AreaResponse(2.1);
    EXPECT_EQ(CMerovanDoc::FindSeqRowOfReplicate(f, c, "L1", &rep, &row), nullptr);
    // The row is written even when nothing matches, so a caller has to test the returned pointer
    // and not the index.
    EXPECT_EQ(row, 4);  // the last row tried
}

TEST_F(CalibrationPointsTest, ExternalReplicateExclusionIsCaseSensitiveOnTheName)
{
    auto* external = new CCalibrationFile;
    CCalibrationData entry(QStringLiteral("T"));
    CReplicateTable t;
    t.LevelName("L1");
    t.RawFileName("D:\\old\\x1.raw");
    t.Amount(1.0);
    // 10 / 4 gives the response 2.5 that the calls below look for.
    t.Peak(Peak(10.0, 4.0));
    entry.AddReplicate(t);
    external->AddComponent(entry);
    doc->SetExternalCalFile(external);

    // Amount, response and level all fit the entry; X1 against x1 is what prevents the match. The
    // next call differs in folder and extension from the stored name but agrees in case, and it
    // takes effect.
    doc->SetExternalReplicateExcluded("T", "C:/x/X1.raw", "L1", 1.0, 2.5, 1);
    EXPECT_EQ((*external->GetComponent("T"))[0].Excluded(), 0);
    doc->SetExternalReplicateExcluded("T", "C:/x/x1", "L1", 1.0, 2.5, 1);
    EXPECT_EQ((*external->GetComponent("T"))[0].Excluded(), 1);
}

} // namespace
