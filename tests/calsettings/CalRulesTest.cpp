// The calibration sheet's rules without windows: the curve page's enable matrix and its
// fall-backs, the ordered limits of the flags page, the exclusion list's rows.
#include <gtest/gtest.h>

#include "settings/CalRules.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/FixedCalibration.h"

namespace {

// Linear and Quadratic enable all three groups, except that a selected Include turns the
// weightings off. Point-to-Point and Cubic Spline keep just Ignore and Force; the other curves in
// the table enable nothing. An origin of -1 means no button is selected and leaves the weightings
// on.
TEST(CurveRules, EnableMatrixByCurveAndSelectedOrigin) {
    struct Case { int curve; int origin; bool ignoreForce; bool include; bool weighting; };
    const Case cases[] = {
        {kCurveLinear, kOriginIgnore, true, true, true},
        {kCurveLinear, kOriginInclude, true, true, false},
        {kCurveQuadratic, kOriginForce, true, true, true},
        {kCurveQuadratic, kOriginInclude, true, true, false},
        {kCurveLinearLogLog, kOriginIgnore, false, false, false},
        {kCurveQuadraticLogLog, kOriginIgnore, false, false, false},
        {kCurveAverageRF, kOriginForce, false, false, false},
        {kCurveLocallyWeighted, kOriginIgnore, false, false, false},
        {kCurvePointToPoint, kOriginIgnore, true, false, false},
        {kCurveCubicSpline, kOriginInclude, true, false, false},
        {kCurveLinear, -1, true, true, true},
    };
    for (const Case& c : cases) {
        const CurveEnableState s = CurveEnableRules(c.curve, c.origin);
        EXPECT_EQ(s.bIgnoreForce, c.ignoreForce) << "curve " << c.curve << " origin " << c.origin;
        EXPECT_EQ(s.bInclude, c.include) << "curve " << c.curve << " origin " << c.origin;
        EXPECT_EQ(s.bWeighting, c.weighting) << "curve " << c.curve << " origin " << c.origin;
    }
}

// The origin and the weighting fall back separately. Point-to-Point with Include and weighting 3
// loses both, giving Ignore and Equal, while Cubic Spline with Force keeps its origin because that
// button stays enabled.
TEST(CurveRules, DisabledChoicesFallBackToTheFirstOfTheirGroup) {
    struct Case { int curve; int origin; int weighting; int toOrigin; int toWeighting; };
    const Case cases[] = {
        {kCurveAverageRF, kOriginForce, 1, kOriginIgnore, kWeightEqual},     // Force, 1/X -> Ignore, Equal
        {kCurvePointToPoint, kOriginInclude, 3, kOriginIgnore, kWeightEqual},
        {kCurveCubicSpline, kOriginForce, 0, kOriginForce, kWeightEqual},    // Force stays enabled
        {kCurveLinear, kOriginInclude, 2, kOriginInclude, kWeightEqual},     // Include disables weighting
        {kCurveLinear, kOriginForce, 5, kOriginForce, 5},
        {kCurveLinearLogLog, -1, -1, kOriginIgnore, kWeightEqual},           // none counts as the first
    };
    for (const Case& c : cases) {
        const CurveChoice r = ApplyCurveRules(c.curve, c.origin, c.weighting);
        EXPECT_EQ(r.nOrigin, c.toOrigin) << "curve " << c.curve;
        EXPECT_EQ(r.nWeighting, c.toWeighting) << "curve " << c.curve;
    }
    // A disabled first button keeps its selection.
    const CurveChoice rf = ApplyCurveRules(kCurveAverageRF, kOriginIgnore, kWeightEqual);
    // Ignore is both disabled and selected here: the fall-back goes to the first of the group even
    // when that button is grey.
    EXPECT_FALSE(rf.state.bIgnoreForce);
    EXPECT_EQ(rf.nOrigin, kOriginIgnore);
}

// The limits stand in the order detection, quantitation, linearity, carry-over, and a later one is
// raised to fit the one before it. Linearity must exceed quantitation by a step of a hundredth of
// it, but at least 0.1: 50 gives 0.5 and so 50.5, while 5 would give 0.05 and takes 0.1, so 5.1.
// Carry-over may equal linearity.
TEST(CalLimitRule, RaisesTheLimitsInOrder) {
    struct Case { CalLimits in; CalLimits out; bool changed; };
    const Case cases[] = {
        {{5, 2, 0, 0}, {5, 5, 5.1, 5.1}, true},                 // LOQ raised to LOD, step 0.1
        {{0, 50, 50.2, 60}, {0, 50, 50.5, 60}, true},           // step LOQ / 100
        {{0, 50, 50.5, 60}, {0, 50, 50.5, 60}, false},
        {{0, 1e20, 0, 0}, {0, 1e20, 1e20, 1e20}, true},         // capped at 1e20
        {{0, 1e20, 1e20, 1e20}, {0, 1e20, 1e20, 1e20}, false},
        {{1, 2, 3, 2.5}, {1, 2, 3, 3}, true},                   // carry-over alone
    };
    for (const Case& c : cases) {
        // The function changes its argument, so it gets a copy and the case keeps its input for
        // the failure message.
        CalLimits l = c.in;
        EXPECT_EQ(AdjustCalLimits(l), c.changed) << c.in.dDetection << " " << c.in.dQuantitation;
        EXPECT_DOUBLE_EQ(l.dQuantitation, c.out.dQuantitation);
        EXPECT_DOUBLE_EQ(l.dLinearity, c.out.dLinearity);
        EXPECT_DOUBLE_EQ(l.dCarryOver, c.out.dCarryOver);
    }
}

// nRefused is the index of the text that fails, or -1 when the four pass. A text fails when it is
// no number, lies below the minimum at its index, or exceeds 1e20. A refusal comes before any
// adjusting, so it leaves no edits behind.
TEST(CalLimitRule, ChecksTheTextsFirstAndReinitialisesThreeEdits) {
    // The third minimum applies to linearity, which is why 0.05 is refused at index 2.
    const QList<double> mins{0.0, 0.0, 0.1, 0.0};
    struct Case { QStringList texts; int refused; };
    for (const Case& c : {Case{{"1", "abc", "3", "4"}, 1}, Case{{"-1", "2", "3", "4"}, 0},
                          Case{{"1", "2", "0.05", "4"}, 2}, Case{{"1", "2", "3", "2e20"}, 3}}) {
        const CalLimitResult r = AdjustCalLimits(c.texts, mins);
        EXPECT_EQ(r.nRefused, c.refused) << c.texts.join(' ').toStdString();
        EXPECT_FALSE(r.bChanged);
        EXPECT_TRUE(r.edits.isEmpty());
    }
    const CalLimitResult r = AdjustCalLimits({"5", "2", "0", "0"}, {0, 0, 0, 0});
    ASSERT_EQ(r.nRefused, -1);
    EXPECT_TRUE(r.bChanged);
    // The detection limit is the starting point and gets no edit, so index 0 is the quantitation
    // limit.
    ASSERT_EQ(r.edits.size(), 3);
    EXPECT_DOUBLE_EQ(r.edits[0].dValue, 5.0);   // quantitation, minimum the detection limit
    EXPECT_DOUBLE_EQ(r.edits[0].dMin, 5.0);
    EXPECT_DOUBLE_EQ(r.edits[1].dMin, 5.1);     // linearity, minimum quantitation + step
    EXPECT_DOUBLE_EQ(r.edits[2].dValue, 5.1);
    EXPECT_DOUBLE_EQ(r.edits[2].dMin, 5.1);

    // For stored limits there are four edits, detection included, so the indexes shift by one
    // against the list above. The minimums come from the stored neighbours: carry-over gets 7, the
    // stored linearity, although linearity's own minimum is 1e20.
    const QList<CalLimitEdit> init = CalLimitEditsForStored({2, 1e20, 7, 9});
    ASSERT_EQ(init.size(), 4);
    EXPECT_DOUBLE_EQ(init[1].dMin, 2.0);
    EXPECT_DOUBLE_EQ(init[2].dMin, 1e20);       // capped
    EXPECT_DOUBLE_EQ(init[3].dMin, 7.0);
}

// Two levels of three and one replicate, responses on the line response = 2 * amount
// except the middle point of L1.
CComponentIO ExclusionFixture() {
    // The level indexes follow the order of adding: L1 is 0, L2 is 1, Empty is 2 and L0 is 3.
    CComponentIO c;
    c.ComponentName("Caffeine");
    c.CalibrationUnits("ng/ml");
    c.curve_index(kCurveLinear);
    c.origin_index(kOriginForce);
    c.response_index(0);
    CLevel l1("L1", 10.0), l2("L2", 20.0), l0("L0", 0.0);
    // The 22 at amount 10 is the point off the line, which would give 20.
    for (double area : {20.0, 22.0, 20.0}) {
        CReplicate r;
        r.Amount(10.0);
        r.AreaResponse(area);
        l1.AddReplicate(r);
    }
    CReplicate r2;
    r2.Amount(20.0);
    r2.AreaResponse(40.0);
    // Excluded from the start, so tests can see a set state being listed and switched back.
    r2.Excluded(1);
    l2.AddReplicate(r2);
    c.AddCalLevel(l1);
    c.AddCalLevel(l2);
    // Without replicates this level yields no row, yet it takes index 2, so L0 must still be
    // reported as level 3.
    c.AddCalLevel(CLevel("Empty", 5.0));
    CReplicate r0;
    r0.AreaResponse(1.0);
    l0.AddReplicate(r0);
    c.AddCalLevel(l0);
    return c;
}

TEST(ExclusionList, RowsPerReplicateWithTheirDifference) {
    const CComponentIO c = ExclusionFixture();
    QList<std::pair<int, int>> asked;
    // The callback may supply the calculated amount of a standard. When it returns false, the
    // amount has to come from the fitted curve.
    const QList<ExclusionRow> rows = BuildExclusionRows(c, [&](int lvl, int rep, double& amount) {
        asked.append({lvl, rep});
        // Replicates 0 and 2 of L1 get the supplied amount; replicate 1 and the other levels fall
        // through to the curve.
        if (lvl != 0 || rep == 1)
            return false;
        amount = 12.5;   // the standard's result row
        return true;
    });
    // Three rows for L1, one for L2, none for Empty and one for L0. The excluded replicate is
    // listed too.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(asked, (QList<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {3, 0}}));
    EXPECT_EQ(rows[0].strLevel, "L1");
    EXPECT_EQ(rows[1].strReplicate, "1");
    EXPECT_EQ(rows[0].strExpected, "10.000 ng/ml");
    // The difference is a percentage of the level amount: (12.5 - 10) / 10 * 100 = 25.
    EXPECT_EQ(rows[0].strDiff, "25.000");     // the result row's 12.5 against 10
    EXPECT_EQ(rows[3].nLevel, 1);
    EXPECT_EQ(rows[3].strExclude, "Yes");
    EXPECT_EQ(rows[0].strExclude, "");
    // A percentage of zero cannot be formed, so the text stands in for it.
    EXPECT_EQ(rows[4].strDiff, "NA");          // level amount 0
    // The middle point of L1 lies above the fitted line: a positive difference.
    EXPECT_GT(rows[1].strDiff.toDouble(), 0.0);

    // The rows depend on the component type as well: with type 1 the same levels give an empty
    // list. A null callback is accepted.
    CComponentIO istd = c;
    istd.ComponentType(1);
    EXPECT_TRUE(BuildExclusionRows(istd, nullptr).isEmpty());

    // A fixed calibration's points are no standards: none is offered to leave out, and a
    // row naming one changes nothing.
    CComponentIO fixed;
    fixed.CalibrationUnits("ng/ml");
    dorvex::AddFixedCalibration(fixed, 2.0, 0.5);
    EXPECT_TRUE(BuildExclusionRows(fixed, nullptr).isEmpty());
    CComponentIO both = c;
    dorvex::AddFixedCalibration(both, 2.0, 0.5);
    EXPECT_EQ(BuildExclusionRows(both, nullptr).size(), rows.size()) << "the standards' rows, and no more";
}

// The word is compared ignoring case, and whatever is not a yes turns into "Yes".
TEST(ExclusionList, ClicksToggleAndRowsNameTheirReplicates) {
    EXPECT_EQ(ToggleExclude(""), "Yes");
    EXPECT_EQ(ToggleExclude("yes"), "");
    EXPECT_EQ(ToggleExclude("No"), "Yes");

    const CComponentIO c = ExclusionFixture();
    QList<ExclusionRow> rows = BuildExclusionRows(c, nullptr);
    rows[1].strExclude = ToggleExclude(rows[1].strExclude);
    // This row began as "Yes", so the toggle asks for the point to be included again.
    rows[3].strExclude = ToggleExclude(rows[3].strExclude);
    rows[0].strLevel = "l1";          // matched ignoring case
    // Names a level the component does not have, so six rows go in and five requests come out.
    ExclusionRow stray;
    stray.strLevel = "L9";
    stray.strReplicate = "0";
    rows.append(stray);
    // A request carries the level and replicate indexes with the wanted state, and unchanged rows
    // get one too: request 0 simply repeats that its point is included.
    const QList<ExclusionRequest> req = MatchExclusionRows(c, rows);
    ASSERT_EQ(req.size(), 5);
    EXPECT_FALSE(req[0].bExcluded);
    EXPECT_TRUE(req[1].bExcluded);
    EXPECT_EQ(req[1].nReplicate, 1);
    EXPECT_FALSE(req[3].bExcluded);
    EXPECT_EQ(req[3].nLevel, 1);
}

} // namespace
