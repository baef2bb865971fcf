// Calibration data upkeep: internal standards, replicates from the standards, the
// external calibration, group calibration, level messages, level %RSD and the
// calibration file of a bracket.
#include "BatchFixture.h"

#include <QDir>

#include <cmath>

#include "suite/bemrin/OstrelQuantitation.h"
#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/FixedCalibration.h"

namespace {

// These tests run the document's calibration upkeep on brackets built in memory. Each one adds
// rows, components and result rows to a bracket, calls one document method, then checks the
// replicates, result rows, calibration file or prompts that come out. The later fixtures build on
// each other: one adds brackets with two standards and an unknown, the next adds a calibration
// file on disk. Tests that build or merge for a current bracket must choose it first, because
// those methods take no bracket argument.
class CalibrationDataTest : public BatchTest {};

TEST_F(CalibrationDataTest, InternalStandardEndsWithOneIstdLevel)
{
    CTalloFile* f = NewBracket();
    CComponentIO istd = Target(QStringLiteral("IS"), {"L1", "L2", "L3"}, {1, 2, 3});
    istd.ComponentType(kComponentISTD);
    istd.ISTDAmount(50.0);
    // Curve, origin and weighting start at values other than the expected ones, so a setting that
    // is not reset shows up in the checks below.
    istd.curve_index(kCurveQuadratic);
    istd.origin_index(kOriginForce);
    istd.weighting_index(kWeightInvX2);
    istd.AddQCLevel(CLevel(QStringLiteral("QC"), 5));
    f->AddOrReplaceComponent(&istd);
    CComponentIO target = Target(QStringLiteral("T"), {"L1", "L2", "L3"}, {1, 2, 3});
    f->AddOrReplaceComponent(&target);

    // The method is static and gets only the file, so it works without the document's current
    // bracket. The target in the same file is the control: it must keep its three levels.
    CMerovanDoc::PrepareInternalStandards(f);

    const CComponentIO& m = f->GetComponent("IS")->MethodSettings();
    ASSERT_EQ(m.NumCalLevels(), 1);
    EXPECT_EQ(m.GetCalLevel(0)->LevelName(), QStringLiteral("ISTD"));
    // The amount comes from ISTDAmount (50), not from the amounts 1, 2, 3 of the levels that were
    // removed.
    EXPECT_EQ(m.GetCalLevel(0)->BaseAmount(), 50.0);
    EXPECT_EQ(m.NumQCLevels(), 0);
    EXPECT_EQ(m.curve_index(), kCurveAverageRF);
    EXPECT_EQ(m.origin_index(), kOriginIgnore);
    EXPECT_EQ(m.weighting_index(), kWeightEqual);
    EXPECT_EQ(f->GetComponent("T")->MethodSettings().NumCalLevels(), 3);
}

TEST_F(CalibrationDataTest, ReplicatesRebuiltFromTheStandards)
{
    CTalloFile* f = NewBracket();
    CComponentIO t = Target(QStringLiteral("T"), {"L1", "L2"}, {1, 2});
    CTalloComponent* c = f->AddOrReplaceComponent(&t);
    c->MethodSettings().AddCalReplicate(CReplicate(), QStringLiteral("L1"));  // an old one, dropped
    const CPeak withIstd = Peak(400.0, 200.0);
    const CPeak noIstd = Peak(300.0, 0.0);
    AddResult(c, AddRow(f, kSampleStdBracket, "L1", "std1"), &withIstd, 1.0);
    // The two standards cover both ways of building a path. "std1" in C:\data gets a separator and
    // .raw, while this one has a folder that already ends in a backslash and a name that already
    // has an extension, so neither may be added twice.
    AddResult(c, AddRow(f, kSampleStdBracket, "L2", "std2.mzML", "C:\\data\\"), &noIstd, 2.0);
    // An unknown with a perfectly usable peak: it must not become a replicate, so each level still
    // counts one.
    AddResult(c, AddRow(f, kSampleUnknown, "", "unk"), &withIstd);
    doc->RebuildReplicatesFromResults();

    const CComponentIO& m = c->MethodSettings();
    ASSERT_EQ(m.GetCalLevel(0)->NumReplicates(), 1);
    ASSERT_EQ(m.GetCalLevel(1)->NumReplicates(), 1);
    const CReplicate& r1 = (*m.GetCalLevel(0))[0];
    // 400 / 200 = 2. The height ratio agrees: the apex is at 50 on a base of 10, so 40 over the
    // internal standard's height of 20.
    EXPECT_DOUBLE_EQ(r1.AreaResponse(), 2.0);
    EXPECT_DOUBLE_EQ(r1.HeightResponse(), (withIstd.ApexHeight() - withIstd.ApexBase()) / 20.0);  // above the base
    EXPECT_EQ(r1.ResultFileName(), QStringLiteral("C:\\data\\std1.raw"));
    const CReplicate& r2 = (*m.GetCalLevel(1))[0];
    EXPECT_EQ(r2.AreaResponse(), 0.0);  // no internal-standard area: no ratio
    EXPECT_EQ(r2.HeightResponse(), 0.0);
    EXPECT_EQ(r2.ResultFileName(), QStringLiteral("C:\\data\\std2.mzML"));
    EXPECT_EQ(r2.Amount(), 2.0);
}

// A fixed calibration has no standards to be rebuilt from: the replicates rebuilt from
// the results keep its line (the points that carry it were cleared with the standards',
// which left the component without a curve).
TEST_F(CalibrationDataTest, RebuildingTheReplicatesKeepsAFixedCalibration)
{
    CTalloFile* f = NewBracket();
    CComponentIO t = Target(QStringLiteral("T"), {"L1"}, {1});
    CComponentIO fixed = Target(QStringLiteral("F"), {}, {});
    dorvex::AddFixedCalibration(fixed, 2.0, 0.5);
    CTalloComponent* c = f->AddOrReplaceComponent(&t);
    CTalloComponent* cf = f->AddOrReplaceComponent(&fixed);
    const CPeak withIstd = Peak(400.0, 200.0);
    const CSeqRow* std1 = AddRow(f, kSampleStdBracket, "L1", "std1");
    AddResult(c, std1, &withIstd, 1.0);
    // The fixed component also gets a result on the standard, so the rebuild has a row it could
    // take for a replicate and must still leave the line alone.
    AddResult(cf, std1, &withIstd, 1.0);
    doc->RebuildReplicatesFromResults();
    // The line is read back from the method settings, so this fails if the points that carry it
    // were cleared or if others were mixed in with them.
    const std::optional<dorvex::FixedLine> line = dorvex::FixedCalibration(cf->MethodSettings());
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->slope, 2.0, 1e-12);
    EXPECT_NEAR(line->intercept, 0.5, 1e-12);
    EXPECT_EQ(c->MethodSettings().GetCalLevel(0)->NumReplicates(), 1) << "the target's standard is rebuilt";
}

// A height-response target over an internal standard, its peaks on a baseline raised to
// 10: the replicates the document rebuilds from the results and the response the curve
// is fitted to and read from by the engine are one and the same height ratio.
TEST_F(CalibrationDataTest, HeightResponseOnARaisedBaselineIsTheEngines)
{
    CTalloFile* f = NewBracket();
    f->GetOptions().CalibrationMode(kInternalStandardCalibration);
    CComponentIO is = Target(QStringLiteral("IS"));
    is.ComponentType(kComponentISTD);
    is.response_index(kResponseHeight);
    CTalloComponent* pIS = f->AddOrReplaceComponent(&is);
    CComponentIO t = Target(QStringLiteral("T"), {"L1", "L2"}, {1, 2});
    t.ISTDReference(QStringLiteral("IS"));
    t.response_index(kResponseHeight);
    CTalloComponent* c = f->AddOrReplaceComponent(&t);
    // Heights above the base are a tenth of the area: 1, 2 and 0.5. Ratios of the raw apex heights
    // would be 11 / 10.5 and 12 / 10.5, far from the right 2 and 4, so a forgotten baseline cannot
    // pass. The target peaks carry no internal-standard values of their own; these have to come
    // from the IS rows.
    const CPeak low = Peak(10.0), high = Peak(20.0), istd = Peak(5.0);
    ASSERT_EQ(low.ApexBase(), 10.0);  // the fixture's baseline
    AddResult(c, AddRow(f, kSampleStdBracket, "L1", "std1"), &low, 1.0);
    AddResult(c, AddRow(f, kSampleStdBracket, "L2", "std2"), &high, 2.0);
    AddResult(c, AddRow(f, kSampleUnknown, "", "unk"), &low);
    // The internal standard needs a result in every sequence row, the unknown's included, because
    // each target response is divided by the one of its own row.
    for (int i = 0; i < f->NumSeqRows(); ++i)
        AddResult(pIS, f->SeqRow(i), &istd);
    COstrelQuantitation engine(f);
    // The internal standard is calibrated before the target that refers to it.
    engine.CalibrateThisComponent(pIS, 0, 0, nullptr);
    engine.CalibrateThisComponent(c, 0, 0, nullptr);

    doc->RebuildReplicatesFromResults();

    const CComponentIO& m = c->MethodSettings();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        double engineResponse = 0.0;
        ASSERT_TRUE(engine.RowResponse(c, row, engineResponse));
        EXPECT_NEAR(engineResponse, (row == 0 ? 1.0 : 2.0) / 0.5, 1e-12);  // heights above the base
        ASSERT_EQ(m.GetCalLevel(row)->NumReplicates(), 1);
        EXPECT_NEAR((*m.GetCalLevel(row))[0].HeightResponse(), engineResponse, 1e-12);
        // The engine, the rebuilt replicate and the result row must all give the same ratio, 2 for
        // the first row and 4 for the second. If they differed, the points shown would not be the
        // ones the curve was fitted to.
        EXPECT_NEAR(c->GetTalloResultsRow(row)->ResponseRatio(), engineResponse, 1e-12);
    }
    // The unknown's amount read back through the curve: the standard of the same peak.
    EXPECT_NEAR(c->GetTalloResultsRow(2)->CalculatedAmount(), 1.0, 1e-9);
}

// %RSD of a level over the included rows, on either basis.
struct RsdCase {
    const char* name;
    std::vector<double> values;
    // Empty means that no row is excluded; otherwise it needs one entry for each value, since it
    // is read by the same index.
    std::vector<int> excluded;
    // Chooses which field of the row gets the values, the calculated amount or the response. The
    // other field gets a constant.
    bool amountBasis;
    double expected;  // every included row; NaN: rows keep their old value
};

class LevelRsdCases : public BatchTest, public ::testing::WithParamInterface<RsdCase> {};

TEST_P(LevelRsdCases, RowsOfTheLevel)
{
    const RsdCase& k = GetParam();
    CTalloFile* f = NewBracket();
    f->GetOptions().RSDBasis(k.amountBasis ? 1 : 0);
    CComponentIO t = Target(QStringLiteral("T"), {"L1"}, {10});
    CTalloComponent* c = f->AddOrReplaceComponent(&t);
    std::vector<CTalloResultsRow*> rows;
    for (size_t i = 0; i < k.values.size(); ++i) {
        const CPeak p = Peak(1.0);
        CTalloResultsRow* r = AddResult(c, AddRow(f, kSampleQC, "L1", QStringLiteral("qc%1").arg(i)), &p);
        // The field that is not the basis holds -5 in every row. Such values have no spread, so a
        // calculation on the wrong field could not give the expected 10 %.
        r->CalculatedAmount(k.amountBasis ? k.values[i] : -5.0);
        r->Response(k.amountBasis ? -5.0 : k.values[i]);
        r->Excluded(k.excluded.empty() ? 0 : k.excluded[i]);
        // A marker for "not written": rows must still hold 77 when the level has no included row.
        r->PercentRSD(77.0);
        rows.push_back(r);
    }
    const CPeak other = Peak(1.0);
    // Same component and sample type but another level, so only the comparison of level names
    // keeps this row's 55 from being overwritten.
    CTalloResultsRow* elsewhere = AddResult(c, AddRow(f, kSampleQC, "L2", "qcx"), &other);
    elsewhere->PercentRSD(55.0);

    doc->CalcLevelPercentRSD(c, kResultsQC, QStringLiteral("L1"));

    // There are three outcomes. With no included row nothing is written, not even to the excluded
    // rows; otherwise excluded rows are set to 0 and included rows all get the level's value.
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool excluded = !k.excluded.empty() && k.excluded[i];
        if (std::isnan(k.expected))
            EXPECT_EQ(rows[i]->PercentRSD(), 77.0) << i;
        else if (excluded)
            EXPECT_EQ(rows[i]->PercentRSD(), 0.0) << i;
        else
            EXPECT_NEAR(rows[i]->PercentRSD(), k.expected, 1e-9) << i;
    }
    EXPECT_EQ(elsewhere->PercentRSD(), 55.0);
}

// 9, 10, 11 have mean 10 and sample standard deviation 1 (divisor n - 1), hence 10 %; a divisor of
// n would give about 8.16. The values 0.0004 and 0.0006 do spread, by about 28 %, but their sum is
// not above 0.001, so the result is 0. The three equal large values guard against rounding: their
// squares are near 1e18, where neighbouring doubles lie 128 apart, so a difference of sums of
// squares could leave a false spread.
INSTANTIATE_TEST_SUITE_P(
    Table, LevelRsdCases,
    ::testing::Values(RsdCase{"amounts_9_10_11", {9, 10, 11}, {}, true, 10.0},
                      RsdCase{"responses_9_10_11", {9, 10, 11}, {}, false, 10.0},
                      RsdCase{"excluded_row_left_out", {9, 10, 11, 500}, {0, 0, 0, 1}, true, 10.0},
                      // One value has no spread: no value, which every output shows as NA.
                      RsdCase{"one_value", {42}, {}, true, kNoValue},
                      RsdCase{"one_left_beside_an_excluded_row", {9, 10}, {0, 1}, true, kNoValue},
                      RsdCase{"sum_at_most_0_001", {0.0004, 0.0006}, {}, true, 0.0},
                      RsdCase{"no_included_row", {9, 10}, {1, 1}, true, std::nan("")},
                      RsdCase{"three_equal_large", {1e9 + 0.3, 1e9 + 0.3, 1e9 + 0.3}, {}, true, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Isotope contributions taken out of the four values.
struct IsotopeCase {
    const char* name;
    // p is the internal standard's share in the target signal, q the target's share in the
    // internal-standard signal.
    double p, q;  // percentages
    bool corrected;
    // Expected area and height of the target, then area and height of the internal standard.
    double A, H, IA, IH;
};

class IsotopeCases : public ::testing::TestWithParam<IsotopeCase> {};

// Each measured signal is the true one plus a share of the other, so the correction solves two
// equations: target = (A - p * IA) / (1 - p * q), and the same with the roles swapped. For 10 %
// and 20 % the divisor is 1 - 0.1 * 0.2 = 0.98 and the target area (100 - 10) / 0.98, about 91.84.
// At 100 % each the divisor is 0, so the method returns false and gives back the uncorrected
// values.
TEST_P(IsotopeCases, Values)
{
    const IsotopeCase& k = GetParam();
    CComponentIO s;
    s.ISTDInTargetPercent(k.p);
    s.TargetInISTDPercent(k.q);
    CPeak pk;
    pk.Area(100.0);
    pk.SetApex(2.0, 20.0, 0.0);
    pk.ISTDArea(50.0);
    pk.ISTDHeight(10.0);
    // Starting at -1 shows an output that the method never wrote, in the uncorrected case too.
    double A = -1, H = -1, IA = -1, IH = -1;
    EXPECT_EQ(CMerovanDoc::CorrectIsotopeContributions(&s, &pk, A, H, IA, IH, 2.0), k.corrected);
    EXPECT_NEAR(A, k.A, 1e-9);
    EXPECT_NEAR(H, k.H, 1e-9);
    EXPECT_NEAR(IA, k.IA, 1e-9);
    EXPECT_NEAR(IH, k.IH, 1e-9);
    // The quotients must be usable as they are, also when the method returned false.
    EXPECT_TRUE(std::isfinite(A / IA) && std::isfinite(H / IH));
}

// Factor 2: IA = 100, IH = 20 before the correction.
INSTANTIATE_TEST_SUITE_P(
    Table, IsotopeCases,
    ::testing::Values(IsotopeCase{"none", 0, 0, true, 100, 20, 100, 20},
                      IsotopeCase{"istd_in_target", 10, 0, true, 90, 18, 100, 20},
                      IsotopeCase{"both", 10, 20, true, (100 - 10) / 0.98, (20 - 2) / 0.98, (100 - 20) / 0.98,
                                  (20 - 4) / 0.98},
                      IsotopeCase{"contributions_cancel", 100, 100, false, 100, 20, 100, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// With no settings and no peak the outputs are 0 for the target and 1 for the internal standard,
// so a caller that divides anyway gets a ratio of 0 and no division by zero.
TEST(IsotopeCorrection, WithoutPeakGivesTheStartValues)
{
    double A = -1, H = -1, IA = -1, IH = -1;
    EXPECT_FALSE(CMerovanDoc::CorrectIsotopeContributions(nullptr, nullptr, A, H, IA, IH, 1.0));
    EXPECT_EQ(A, 0.0);
    EXPECT_EQ(H, 0.0);
    EXPECT_EQ(IA, 1.0);
    EXPECT_EQ(IH, 1.0);
}

TEST_F(CalibrationDataTest, EachLevelMessageOncePerLoad)
{
    CTalloFile* f = NewBracket();
    // Two components with the same levels: each undefined level is met once for A and once for B,
    // which would double the messages if they were shown per component.
    for (const char* name : {"A", "B"}) {
        CComponentIO t = Target(QString::fromLatin1(name), {"Cal 1"}, {1});
        t.AddQCLevel(CLevel(QStringLiteral("QC 1"), 1));
        CTalloComponent* c = f->AddOrReplaceComponent(&t);
        (void)c;
    }
    CComponentIO istd = Target(QStringLiteral("IS"));
    istd.ComponentType(kComponentISTD);
    f->AddOrReplaceComponent(&istd);
    // Rows 0 and 4 have a defined level. Rows 1 and 2 are standards without one and row 3 is a QC
    // without one, so over A and B four standard results and two QC results have to go.
    AddRow(f, kSampleStdBracket, "Cal 1", "s1");
    AddRow(f, kSampleStdBracket, "cal 1", "s2");  // the case differs
    AddRow(f, kSampleStdBracket, "Cal 9", "s3");
    AddRow(f, kSampleQC, "QC 9", "q1");
    AddRow(f, kSampleQC, "QC 1", "q2");
    const CPeak p = Peak(1.0);
    for (const char* name : {"A", "B", "IS"})
        for (int i = 0; i < f->NumSeqRows(); ++i)
            AddResult(f->GetComponent(QString::fromLatin1(name)), f->SeqRow(i), &p);

    prompts.ExpectMessage(platform::IDOK, QStringLiteral("one or more Standards"));
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("one or more QCs"));
    doc->DropResultsWithUndefinedLevels(f);
    for (const char* name : {"A", "B"}) {
        CTalloComponent* c = f->GetComponent(QString::fromLatin1(name));
        // Results are looked up by sequence row, so row 4 is still found at 4 after rows 1 to 3
        // have lost theirs, and a dropped result reads as null.
        EXPECT_NE(c->GetTalloResultsRow(0), nullptr);
        EXPECT_EQ(c->GetTalloResultsRow(1), nullptr);
        EXPECT_EQ(c->GetTalloResultsRow(2), nullptr);
        EXPECT_EQ(c->GetTalloResultsRow(3), nullptr);
        EXPECT_NE(c->GetTalloResultsRow(4), nullptr);
    }
    EXPECT_EQ(f->GetComponent("IS")->NumResultRows(), 5);  // internal standards keep theirs
    const auto asked = prompts.Questions();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].text,
              QStringLiteral("The level defined for one or more Standards does not have a matching level defined for "
                             "the component.\nNo Result rows will be created for the affected samples."));
    EXPECT_EQ(asked[1].text,
              QStringLiteral("The level defined for one or more QCs does not have a matching level defined for the "
                             "component.\nNo result rows will be created for the affected samples."));

    // Within the same load: no message again. The next load shows them again.
    AddResult(f->GetComponent("A"), f->SeqRow(2), &p);
    // No message is queued here. The result is still dropped; only the prompt is held back, by the
    // flags kept in the document.
    doc->DropResultsWithUndefinedLevels(f);
    EXPECT_EQ(f->GetComponent("A")->GetTalloResultsRow(2), nullptr);
    doc->m_bStdLevelWarningShown = false;
    doc->m_bQCLevelWarningShown = false;
    AddResult(f->GetComponent("A"), f->SeqRow(2), &p);
    // Only the standards' message is due: the QC result without a level was dropped in the first
    // call and has not been added again.
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("one or more Standards"));
    doc->DropResultsWithUndefinedLevels(f);
}

TEST_F(CalibrationDataTest, FindLevelIndexIsExact)
{
    CComponentIO t = Target(QStringLiteral("T"), {"Cal 1", "Cal 2"}, {1, 2});
    t.AddQCLevel(CLevel(QStringLiteral("Cal 2"), 2));
    // Calibration and QC levels are indexed separately, so the same name gives 1 in one list and 0
    // in the other. Unlike the merge of an external calibration, which takes "l1" for "L1", this
    // search respects case.
    EXPECT_EQ(CMerovanDoc::FindLevelIndex(&t, "Cal 2", false), 1);
    EXPECT_EQ(CMerovanDoc::FindLevelIndex(&t, "Cal 2", true), 0);
    EXPECT_EQ(CMerovanDoc::FindLevelIndex(&t, "cal 2", false), -1);
    EXPECT_EQ(CMerovanDoc::FindLevelIndex(nullptr, "Cal 2", false), -1);
}

// Brackets for the calibration file and group calibration: each holds the target "T"
// with levels L1, L2 and two standards of its own.
class CalibrationFileTest : public BatchTest {
protected:
    // Rows 0 and 1 are the standards for L1 and L2, row 2 an unknown whose file name must never
    // turn up in a calibration file. firstType is the sample type of row 0, which decides whether
    // the bracket starts a new calibration. The returned file belongs to the document.
    CTalloFile* AddBracketWithStandards(int firstType, const QString& a, const QString& b, double responseA = 10.0)
    {
        CTalloFile* f = NewBracket();
        CComponentIO t = Target(QStringLiteral("T"), {"L1", "L2"}, {1, 2});
        CTalloComponent* c = f->AddOrReplaceComponent(&t);
        const CPeak pa = Peak(responseA, 5.0);
        const CPeak pb = Peak(40.0, 5.0);
        AddResult(c, AddRow(f, firstType, "L1", a), &pa, 1.0);
        AddResult(c, AddRow(f, kSampleStdBracket, "L2", b), &pb, 2.0);
        const CPeak pu = Peak(20.0, 5.0);
        AddResult(c, AddRow(f, kSampleUnknown, "", a + "_unk"), &pu);
        return f;
    }
    // Names come in the order of the replicate tables, without folder and extension. The tests
    // compare whole lists, so they check the order in which brackets were added as well as the
    // content. A file without "T" gives an empty list.
    static QStringList Files(const CCalibrationFile& file)
    {
        QStringList names;
        if (const CCalibrationData* e = file.GetComponent("T"))
            for (int i = 0; i < e->NumReplicateTables(); ++i)
                names << dorvex::FileNamePart((*e)[i].RawFileName());
        return names;
    }
    // The bracket number and the document's current file have to move together; with only one set,
    // the document would point at two different brackets.
    void UseBracket(int b)
    {
        Kvr().SetBracketNumInUse(b);
        doc->m_pTalloFile = Bracket(b);
    }
};

TEST_F(CalibrationFileTest, BuildStopsAtTheBracketThatStartsAfresh)
{
    AddBracketWithStandards(kSampleStdBracket, "a1", "a2");
    AddBracketWithStandards(kSampleStdNewCalibration, "b1", "b2");
    AddBracketWithStandards(kSampleStdNewCalibration, "c1", "c2");

    // Bracket 2 itself starts a new calibration, so the walk backwards ends at once and only its
    // own standards enter.
    UseBracket(2);
    CCalibrationFile own;
    EXPECT_TRUE(doc->BuildCalibrationFile(&own));
    EXPECT_EQ(Files(own), QStringList({"c1", "c2"}));

    // As an ordinary bracket it now continues the one before. Bracket 1 is added and, since it
    // starts afresh, ends the walk, so a1 and a2 stay out. The current bracket's standards come
    // first.
    Bracket(2)->SeqRow(0)->SampleType(kSampleStdBracket);
    CCalibrationFile back;
    EXPECT_TRUE(doc->BuildCalibrationFile(&back));
    EXPECT_EQ(Files(back), QStringList({"c1", "c2", "b1", "b2"}));
    // The walk through earlier brackets must leave the document on the bracket it started from.
    EXPECT_EQ(doc->GetTalloFile(), Bracket(2));
}

TEST_F(CalibrationFileTest, SharedStandardsEnterOnce)
{
    AddBracketWithStandards(kSampleStdBracket, "a1", "shared");
    AddBracketWithStandards(kSampleStdBracket, "shared", "b2");
    // The shared standard is the same injection in both brackets: the same peak.
    const CPeak same = Peak(40.0, 5.0);
    // The fixture made this row an L1 standard with response 10. Peak, level and amount are
    // changed to those it has in bracket 0, so both rows describe one injection.
    Bracket(1)->GetComponent("T")->GetTalloResultsRow(0)->Peak(&same, kPeakTypeMethod);
    Bracket(1)->GetComponent("T")->GetTalloResultsRow(0)->LevelName("L2");
    Bracket(1)->GetComponent("T")->GetTalloResultsRow(0)->SpecifiedAmount(2.0);

    UseBracket(1);
    CCalibrationFile file;
    EXPECT_TRUE(doc->BuildCalibrationFile(&file));
    // The copy in the current bracket is the one kept; on reaching bracket 0 only a1 is new.
    EXPECT_EQ(Files(file), QStringList({"shared", "b2", "a1"}));
}

TEST_F(CalibrationFileTest, ExternalCalibrationJoinsBracketZeroAndStays)
{
    AddBracketWithStandards(kSampleStdBracket, "a1", "a2");
    AddBracketWithStandards(kSampleStdBracket, "b1", "b2");
    // Handed to the document below and not freed here. The pointer is kept to check later that the
    // document still holds the same object.
    auto* external = new CCalibrationFile;
    CCalibrationData entry(QStringLiteral("T"));
    CReplicateTable table;
    table.LevelName("L1");
    table.RawFileName("D:\\old\\x1.raw");
    table.Peak(Peak(12.0, 5.0));
    table.Amount(1.0);
    entry.AddReplicate(table);
    external->AddComponent(entry);
    doc->SetExternalCalFile(external);

    UseBracket(0);
    CCalibrationFile first;
    EXPECT_TRUE(doc->BuildCalibrationFile(&first));
    EXPECT_EQ(Files(first), QStringList({"x1", "a1", "a2"}));

    // From bracket 1 the walk back takes in bracket 0's standards, but not x1: the external points
    // join only when bracket 0 is the current one.
    UseBracket(1);
    CCalibrationFile later;
    EXPECT_TRUE(doc->BuildCalibrationFile(&later));
    EXPECT_EQ(Files(later), QStringList({"b1", "b2", "a1", "a2"}));
    EXPECT_EQ(doc->GetExternalCalFile(), external);

    // Building again for bracket 0 must give the same list, so the earlier builds neither used up
    // the external file nor added standards to it.
    UseBracket(0);
    CCalibrationFile again;
    EXPECT_TRUE(doc->BuildCalibrationFile(&again));
    EXPECT_EQ(Files(again), Files(first));
}

TEST_F(CalibrationFileTest, WithoutBracketFileNothingIsBuilt)
{
    // With no bracket left there is no file to read standards from, and both calls report this by
    // returning false.
    doc->EmptyBrackets();
    CCalibrationFile file;
    EXPECT_FALSE(doc->BuildCalibrationFile(&file));
    EXPECT_FALSE(doc->AddBracketStandardsToCalibrationFile(&file));
}

// The calibration file of a group on disk, and the merge that reads it.
class ExternalCalibrationTest : public CalibrationFileTest {
protected:
    // The file name is fixed, so a second call within one test would write to the same path. The
    // save is checked with EXPECT because the fatal ASSERT macros cannot be used in a function
    // that returns a value.
    QString WriteCalibrationFile(const QList<CReplicateTable>& tables)
    {
        CCalibrationFile file;
        CCalibrationData entry(QStringLiteral("T"));
        for (const CReplicateTable& t : tables)
            entry.AddReplicate(t);
        file.AddComponent(entry);
        const QString path = dir.filePath(QStringLiteral("cal.vrmt"));
        file.FileName(path);
        file.SetSaveFlag(1);
        EXPECT_TRUE(file.SaveToDisk());
        file.ClearSaveFlag();
        return path;
    }
    // The amount is left unset on purpose: the merge has to take it from the component's level of
    // that name.
    static CReplicateTable Table(const QString& level, const QString& raw, const CPeak& peak, int excluded = 0)
    {
        CReplicateTable t;
        t.LevelName(level);
        t.RawFileName(raw);
        t.Peak(peak);
        t.Excluded(excluded);
        return t;
    }
    // Sums over all calibration levels; a null component counts as 0.
    static int Replicates(const CComponentIO* c)
    {
        int n = 0;
        for (int l = 0; c && l < c->NumCalLevels(); ++l)
            n += c->GetCalLevel(l)->NumReplicates();
        return n;
    }
};

TEST_F(ExternalCalibrationTest, MergeTwiceAddsNothingTheSecondTime)
{
    CTalloFile* f = AddBracketWithStandards(kSampleStdBracket, "a1", "a2");
    f->GetComponent("T")->MethodSettings().ISTDInTargetPercent(10.0);
    UseBracket(0);
    CPeak withIstd = Peak(100.0, 50.0);
    // Replaces the fixture's raised baseline by one at 0, so the target height is 20 and, with the
    // next line, the internal standard's 10.
    withIstd.SetApex(2.0, 20.0, 0.0);
    withIstd.ISTDHeight(10.0);
    const CPeak plain = Peak(30.0, 0.0);
    const QString path = WriteCalibrationFile({Table("l1", "D:\\old\\x1.raw", withIstd), Table("L2", "x2", plain, 1)});

    doc->MergeExternalCalibration(path);
    CComponentIO* own = Kvr().Bracket(0)->GetComponent("T");
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->GetCalLevel(0)->NumReplicates(), 1);
    const CReplicate& r = (*own->GetCalLevel(0))[0];
    EXPECT_EQ(r.Amount(), 1.0);  // the level's amount, found ignoring case
    // 10 % of 50 is 5, so the ratio is 95 / 50 = 1.9; for the heights it is 19 / 10, also 1.9.
    EXPECT_NEAR(r.AreaResponse(), (100.0 - 5.0) / 50.0, 1e-12);  // 10 % of the ISTD's area taken out
    EXPECT_NEAR(r.HeightResponse(), (20.0 - 1.0) / 10.0, 1e-12);
    EXPECT_EQ(r.ResultFileName(), QStringLiteral("D:\\old\\x1.raw"));
    const CReplicate& r2 = (*own->GetCalLevel(1))[0];
    EXPECT_EQ(r2.AreaResponse(), 30.0);  // no internal standard: the plain values
    EXPECT_EQ(r2.Excluded(), 1);
    CCalibrationFile* first = doc->GetExternalCalFile();
    ASSERT_NE(first, nullptr);

    // Merging the same file again must find its two points already there: the total stays 2, not
    // 4.
    doc->MergeExternalCalibration(path);
    EXPECT_EQ(Replicates(Kvr().Bracket(0)->GetComponent("T")), 2);
    EXPECT_NE(doc->GetExternalCalFile(), nullptr);
}

TEST_F(ExternalCalibrationTest, APointWhoseInternalStandardTheIsotopeCorrectionTakesToNothingIsLeftOut)
{
    // Half the target's signal in the internal standard's: a standard whose internal
    // standard reads less than half its own area has no internal-standard response left.
    CTalloFile* f = AddBracketWithStandards(kSampleStdBracket, "a1", "a2");
    f->GetComponent("T")->MethodSettings().TargetInISTDPercent(50.0);
    UseBracket(0);
    // Half the target's area is 50. The first standard keeps 40 - 50 = -10 and is left out, the
    // second 80 - 50 = 30, which gives 100 / 30. Nothing is taken from the target area, because
    // ISTDInTargetPercent is not set.
    const QString path = WriteCalibrationFile({Table("L1", "x1", Peak(100.0, 40.0)), Table("L2", "x2", Peak(100.0, 80.0))});

    doc->MergeExternalCalibration(path);
    CComponentIO* own = Kvr().Bracket(0)->GetComponent("T");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetCalLevel(0)->NumReplicates(), 0);  // (40 - 50) left nothing: no point
    ASSERT_EQ(own->GetCalLevel(1)->NumReplicates(), 1);
    EXPECT_NEAR((*own->GetCalLevel(1))[0].AreaResponse(), 100.0 / (80.0 - 50.0), 1e-12);
}

TEST_F(ExternalCalibrationTest, GroupCountsItsOwnStandardsOnce)
{
    CTalloFile* g = AddBracketWithStandards(kSampleStdBracket, "a1", "a2");
    Kvr().GetOptions().BracketMode(kGroupMode);
    // The group's calibration file holds its own two standards (as paths with folder and
    // extension) and one standard of an earlier run.
    CTalloComponent* c = g->GetComponent("T");
    // The rows hold the bare names a1 and a2, so own standards are recognised only if folder,
    // extension and case are ignored. Counting them from the file and from the results would enter
    // each one twice.
    const QString path = WriteCalibrationFile(
        {Table("L1", "C:\\data\\A1.RAW", *c->GetTalloResultsRow(0)->Peak()),
         Table("L2", "C:\\data\\a2.raw", *c->GetTalloResultsRow(1)->Peak()),
         Table("L1", "D:\\old\\x1.raw", Peak(11.0, 5.0))});
    // A group names its calibration file on its first sequence row.
    g->SeqRow(0)->CalibrationFile(path);

    doc->RebuildGroupCalibration();

    // Two stores are checked. The bracket's own component holds the points carried over from
    // outside, here x1, while the component in the bracket's file holds the replicates of its own
    // standards. Together they make three points.
    const CComponentIO* own = Kvr().Bracket(0)->GetComponent("T");
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(Replicates(own), 1);
    EXPECT_EQ((*own->GetCalLevel(0))[0].ResultFileName(), QStringLiteral("D:\\old\\x1.raw"));
    EXPECT_EQ(Replicates(&g->GetComponent("T")->MethodSettings()), 2);  // its own, from the results
    EXPECT_EQ(Kvr().GetBracketNumInUse(), 0);
}

TEST_F(ExternalCalibrationTest, GroupStartingAfreshClearsItsCarriedReplicates)
{
    CTalloFile* g = AddBracketWithStandards(kSampleStdNewCalibration, "a1", "a2");
    Kvr().GetOptions().BracketMode(kGroupMode);
    // There are two sources of old points, x1 already carried in the bracket and x2 in the file on
    // disk. A group that starts a new calibration must end with neither.
    CComponentIO carried = g->GetComponent("T")->MethodSettings();
    CReplicate old;
    old.ResultFileName("D:\\old\\x1.raw");
    carried.AddCalReplicate(old, "L1");
    Kvr().Bracket(0)->AddOrReplaceComponent(&carried);
    g->SeqRow(0)->CalibrationFile(WriteCalibrationFile({Table("L1", "D:\\old\\x2.raw", Peak(11.0, 5.0))}));

    doc->RebuildGroupCalibration();
    EXPECT_EQ(Replicates(Kvr().Bracket(0)->GetComponent("T")), 0);
}

TEST_F(ExternalCalibrationTest, LaterGroupOnTheSameFileTakesItsStandardsOut)
{
    CTalloFile* g1 = AddBracketWithStandards(kSampleStdBracket, "a1", "a2");
    CTalloFile* g2 = AddBracketWithStandards(kSampleStdBracket, "b1", "b2");
    Kvr().GetOptions().BracketMode(kGroupMode);
    CTalloComponent* c2 = g2->GetComponent("T");
    // b1 is a standard of group 2. That group counts it from its own results, so group 1 must not
    // also take it from the file.
    const QString path = WriteCalibrationFile({Table("L1", "C:\\data\\b1.raw", *c2->GetTalloResultsRow(0)->Peak()),
                                               Table("L1", "D:\\old\\x1.raw", Peak(11.0, 5.0))});
    g1->SeqRow(0)->CalibrationFile(path);
    g2->SeqRow(0)->CalibrationFile(path.toUpper() == path ? path : path);

    doc->RebuildGroupCalibration();
    // Group 1 does not count group 2's standard b1 that the file also holds.
    const CComponentIO* own1 = Kvr().Bracket(0)->GetComponent("T");
    ASSERT_NE(own1, nullptr);
    ASSERT_EQ(Replicates(own1), 1);
    EXPECT_EQ((*own1->GetCalLevel(0))[0].ResultFileName(), QStringLiteral("D:\\old\\x1.raw"));
    // The rebuild ends with the last group in use, 1 here and 0 in the test with a single group.
    EXPECT_EQ(Kvr().GetBracketNumInUse(), 1);
}

TEST_F(ExternalCalibrationTest, CopyToBracketLeavesOutItsOwnStandards)
{
    CTalloFile* f = AddBracketWithStandards(kSampleStdBracket, "a1", "a2");
    CComponentIO& m = f->GetComponent("T")->MethodSettings();
    // What a calibration left in the method settings: the bracket's own standards and one
    // carried over (the replicates hold paths, the rows bare names).
    for (int i = 0; i < 2; ++i) {
        CTalloResultsRow* r = f->GetComponent("T")->GetTalloResultsRow(i);
        CReplicate rep;
        rep.Amount(i + 1.0);
        rep.AreaResponse(r->Peak()->ResponseRatio());
        // The paths differ from the rows' names in folder, extension and, for the second, case,
        // and they use forward slashes. They must still be recognised as the bracket's own
        // standards.
        rep.ResultFileName(QStringLiteral("C:/data/%1.mzML").arg(i ? "A2" : "a1"));
        m.AddCalReplicate(rep, i ? "L2" : "L1");
    }
    CReplicate carried;
    carried.Amount(1.0);
    carried.ResultFileName("D:\\old\\x1.raw");
    m.AddCalReplicate(carried, "L1");

    doc->CopyComponentsToBracket(0);
    const CComponentIO* own = Kvr().Bracket(0)->GetComponent("T");
    ASSERT_EQ(Replicates(own), 1);
    EXPECT_EQ((*own->GetCalLevel(0))[0].ResultFileName(), QStringLiteral("D:\\old\\x1.raw"));
    // Only the copy leaves standards out; the settings it was made from keep all three replicates.
    EXPECT_EQ(Replicates(&m), 3);
}

} // namespace
