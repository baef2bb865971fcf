// Degenerate calibrations, inverse evaluation outside the curve's range and the settings
// rules of the curve page.

#include "suite/dorvex/fit/CurveFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace dorvex::fit;

namespace {
std::vector<CalPoint> Line(std::initializer_list<double> xs, double slope, double icpt)
{
    std::vector<CalPoint> p;
    for (double x : xs)
        p.push_back({x, icpt + slope * x, false, 0.0});
    return p;
}
}  // namespace

TEST(CurveFitEdge, DegenerateInputsGiveAStatusNotACurve)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<CalPoint> pts;
        CurveSpec spec;
        FitStatus want;
    };
    const Case cases[] = {
        {"no points", {}, {CurveType::Linear, Origin::Ignore, Weighting::Equal}, FitStatus::NotEnoughPoints},
        {"one point linear", Line({2}, 3, 1), {}, FitStatus::NotEnoughPoints},
        {"one level linear", Line({2, 2, 2}, 3, 1), {}, FitStatus::Singular},
        {"two levels quadratic", Line({1, 1, 2, 2}, 3, 1), {CurveType::Quadratic}, FitStatus::Singular},
        {"all excluded", {{1, 2, true, 0}, {2, 4, true, 0}}, {}, FitStatus::NotEnoughPoints},
        {"only NaN", {{nan, 2, false, 0}, {1, nan, false, 0}}, {}, FitStatus::InvalidInput},
        {"log of zeros", Line({0, 0}, 1, 0), {CurveType::LinearLogLog}, FitStatus::InvalidInput},
        {"1/x of blanks", Line({0, 0}, 1, 1), {CurveType::Linear, Origin::Ignore, Weighting::InvX},
         FitStatus::InvalidInput},
        {"1/s^2 without replicates", Line({1, 2, 3}, 1, 1),
         {CurveType::Linear, Origin::Ignore, Weighting::InvS2}, FitStatus::InvalidInput},
        {"one knot", Line({4, 4}, 1, 0), {CurveType::PointToPoint}, FitStatus::Singular},
        {"average RF of a blank", Line({0}, 1, 1), {CurveType::AverageRF}, FitStatus::InvalidInput},
    };
    for (const Case& c : cases) {
        const FitResult f = Fit(c.pts, c.spec);
        EXPECT_EQ(f.status, c.want) << c.name;
        EXPECT_FALSE(f.Fitted()) << c.name;
        AmountStatus st = AmountStatus::Ok;
        EXPECT_EQ(f.Amount(5.0, st), 0.0) << c.name;
        EXPECT_EQ(st, AmountStatus::NotFitted) << c.name;
        EXPECT_EQ(f.Response(1.0), 0.0) << c.name;
        double x[3], y[3];
        EXPECT_EQ(f.Fill(x, y, 3, 10.0), 0) << c.name;
    }
}

TEST(CurveFitEdge, UnusablePointsAreSkippedAndCounted)
{
    // A blank under 1/X, and non-positive points under a log form, leave the rest fitted.
    std::vector<CalPoint> pts = Line({0, 1, 2, 4}, 2, 0.5);
    FitResult f = Fit(pts, {CurveType::Linear, Origin::Ignore, Weighting::InvX});
    ASSERT_TRUE(f.Fitted());
    EXPECT_EQ(f.skipped, 1);
    EXPECT_EQ(f.used, 3);
    EXPECT_NEAR(f.coef[1], 2.0, 1e-12);
    EXPECT_NEAR(f.coef[0], 0.5, 1e-12);

    pts = {{0, 1, false, 0}, {1, 3, false, 0}, {10, 30, false, 0}, {100, 300, false, 0}, {5, -1, false, 0}};
    f = Fit(pts, {CurveType::LinearLogLog});
    ASSERT_TRUE(f.Fitted());
    EXPECT_EQ(f.skipped, 2);
    EXPECT_NEAR(f.coef[1], 1.0, 1e-12);
    EXPECT_NEAR(f.Response(50), 150, 1e-9);
    EXPECT_EQ(f.Response(0), 0.0);
    EXPECT_EQ(f.Response(-3), 0.0);
}

TEST(CurveFitEdge, ExactLinesAreRecoveredByEveryCurveType)
{
    // y = 5x through the origin: every form describes it exactly.
    const auto pts = Line({1, 2, 4, 8, 16}, 5, 0);
    for (int t = 0; t <= 7; ++t) {
        const FitResult f = Fit(pts, {CurveTypeFromInt(t), Origin::Ignore, Weighting::Equal});
        ASSERT_TRUE(f.Fitted()) << t;
        EXPECT_NEAR(f.rSquared, 1.0, 1e-12) << t;
        for (double a : {1.0, 3.0, 12.0}) {
            EXPECT_NEAR(f.Response(a), 5 * a, 1e-9 * 5 * a) << t << " at " << a;
            AmountStatus st = AmountStatus::NotFitted;
            EXPECT_NEAR(f.Amount(5 * a, st), a, 1e-9 * a) << t << " at " << a;
            EXPECT_EQ(st, AmountStatus::Ok) << t;
        }
    }
}

TEST(CurveFitEdge, QuadraticInverseTakesTheCalibratedBranch)
{
    // y = 100x - 2x^2 (vertex at x = 25, y = 1250) calibrated on 1..10.
    std::vector<CalPoint> pts;
    for (double x : {1.0, 2.0, 4.0, 6.0, 8.0, 10.0})
        pts.push_back({x, 100 * x - 2 * x * x, false, 0.0});
    const FitResult f = Fit(pts, {CurveType::Quadratic});
    ASSERT_TRUE(f.Fitted());
    AmountStatus st = AmountStatus::NotFitted;
    EXPECT_NEAR(f.Amount(100 * 5 - 50, st), 5.0, 1e-9);  // the other root is 45
    EXPECT_EQ(st, AmountStatus::Ok);
    EXPECT_EQ(f.Amount(1300, st), 0.0);  // above the maximum
    EXPECT_EQ(st, AmountStatus::OutOfRange);
    // Calibrated on the falling side (x 30..45) the larger root is taken.
    pts.clear();
    for (double x : {30.0, 35.0, 40.0, 45.0})
        pts.push_back({x, 100 * x - 2 * x * x, false, 0.0});
    const FitResult g = Fit(pts, {CurveType::Quadratic});
    EXPECT_NEAR(g.Amount(450, st), 45.0, 1e-8);
    EXPECT_EQ(st, AmountStatus::Ok);
}

TEST(CurveFitEdge, InverseOutsideTheInvertibleRange)
{
    const auto pts = Line({1, 2, 4, 8}, 3, 0);
    struct Case {
        CurveType type;
        double response;
        AmountStatus want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {CurveType::LinearLogLog, 0.0, AmountStatus::OutOfRange},
        {CurveType::LinearLogLog, -4.0, AmountStatus::OutOfRange},
        {CurveType::QuadraticLogLog, -1.0, AmountStatus::OutOfRange},
        {CurveType::Linear, std::nan(""), AmountStatus::InvalidInput},
        {CurveType::Quadratic, inf, AmountStatus::InvalidInput},
        {CurveType::Linear, -30.0, AmountStatus::Ok},        // below the intercept: a negative amount
        {CurveType::PointToPoint, 60.0, AmountStatus::Ok},   // extrapolated
        {CurveType::CubicSpline, 1.0, AmountStatus::Ok},     // extrapolated below
    };
    for (const Case& c : cases) {
        const FitResult f = Fit(pts, {c.type});
        ASSERT_TRUE(f.Fitted());
        AmountStatus st = AmountStatus::Ok;
        const double a = f.Amount(c.response, st);
        EXPECT_EQ(st, c.want) << int(c.type) << " " << c.response;
        EXPECT_TRUE(std::isfinite(a));
    }
    // A flat calibration cannot be inverted.
    const FitResult flat = Fit(Line({1, 2, 3}, 0, 7), {CurveType::Linear});
    ASSERT_TRUE(flat.Fitted());
    AmountStatus st = AmountStatus::Ok;
    EXPECT_EQ(flat.Amount(7, st), 0.0);
    EXPECT_EQ(st, AmountStatus::OutOfRange);
    // A point-to-point curve that falls at its upper end cannot reach a larger response.
    const FitResult p2p = Fit({{1, 10, false, 0}, {2, 20, false, 0}, {3, 15, false, 0}},
                              {CurveType::PointToPoint});
    p2p.Amount(25, st);
    EXPECT_EQ(st, AmountStatus::OutOfRange);
}

TEST(CurveFitEdge, OriginHandling)
{
    // Force through zero with one point is a valid calibration; Include adds (0,0).
    const FitResult one = Fit(Line({4}, 2.5, 0), {CurveType::Linear, Origin::Force});
    ASSERT_TRUE(one.Fitted());
    EXPECT_NEAR(one.coef[1], 2.5, 1e-15);
    const FitResult inc = Fit(Line({4}, 2.5, 1), {CurveType::Linear, Origin::Include});
    ASSERT_TRUE(inc.Fitted());
    EXPECT_EQ(inc.used, 2);
    EXPECT_NEAR(inc.coef[1], 11.0 / 4.0, 1e-14);
    // Point-to-point forced through zero interpolates from the origin.
    const FitResult p2p = Fit(Line({2, 4}, 3, 2), {CurveType::PointToPoint, Origin::Force});
    EXPECT_NEAR(p2p.Response(1.0), 4.0, 1e-12);
    // Origin and weighting not allowed for a form are replaced by the first choice.
    const FitResult rf = Fit(Line({1, 2}, 3, 0), {CurveType::AverageRF, Origin::Force, Weighting::InvX2});
    EXPECT_EQ(rf.spec.origin, Origin::Ignore);
    EXPECT_EQ(rf.spec.weighting, Weighting::Equal);
}

// The spread of the response factors is a statistic of two points or more: one
// point's reads NA, not 0.0.
TEST(CurveFitEdge, AverageResponseFactorOfOnePointHasNoRsd)
{
    struct Case {
        const char* name;
        std::vector<CalPoint> points;
        const char* rsd;
    };
    std::vector<CalPoint> spread = Line({1, 2}, 3, 0);
    spread[1].y = 7.0;   // factors 3 and 3.5
    const Case cases[] = {{"one point", Line({2}, 3, 0), "RF %RSD = NA"},
                          {"two equal factors", Line({1, 2}, 3, 0), "RF %RSD = 0.0"},
                          {"two factors", spread, "RF %RSD = 10.9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FitResult rf = Fit(c.points, {CurveType::AverageRF});
        ASSERT_TRUE(rf.Fitted());
        EXPECT_TRUE(rf.equation.contains(QLatin1String(c.rsd))) << rf.equation.toStdString();
    }
}

TEST(CurveFitEdge, AllowedSettingsFollowTheCurvePage)
{
    for (int t = 0; t <= 7; ++t) {
        const CurveType ct = CurveTypeFromInt(t);
        const bool poly = t <= 1, interp = t == 5 || t == 6;
        EXPECT_TRUE(OriginAllowed(ct, Origin::Ignore));
        EXPECT_EQ(OriginAllowed(ct, Origin::Force), poly || interp) << t;
        EXPECT_EQ(OriginAllowed(ct, Origin::Include), poly) << t;
        EXPECT_EQ(WeightingAllowed(ct, Origin::Ignore, Weighting::InvY), poly) << t;
        EXPECT_EQ(WeightingAllowed(ct, Origin::Force, Weighting::InvS2), poly) << t;
        EXPECT_FALSE(WeightingAllowed(ct, Origin::Include, Weighting::InvX));
        EXPECT_TRUE(WeightingAllowed(ct, Origin::Include, Weighting::Equal));
    }
    EXPECT_EQ(CurveTypeFromInt(9), CurveType::Linear);
    EXPECT_EQ(OriginFromInt(-1), Origin::Ignore);
    EXPECT_EQ(WeightingFromInt(6), Weighting::Equal);
}

TEST(CurveFitEdge, EquationAndFill)
{
    const FitResult f = Fit(Line({1, 2, 3}, 2, -1), {CurveType::Linear});
    EXPECT_EQ(f.equation, QStringLiteral("y = 2x - 1  R^2 = 1.000000"));
    const FitResult q = Fit(Line({1, 2, 3}, 2, 0), {CurveType::LinearLogLog});
    EXPECT_EQ(q.equation, QStringLiteral("log(y) = 1log(x) + 0.30103  R^2 = 1.000000"));
    // Responses that do not follow the amount at all (two runs alternating at every level):
    // R^2 is 0 up to rounding, shown as 0, not as "-0.000000".
    std::vector<CalPoint> flat;
    for (double amount : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0})
        for (double response : {0.41, 124.5})
            flat.push_back({amount, response, false, 0.0});
    for (CurveType t : {CurveType::Quadratic, CurveType::LinearLogLog}) {
        const FitResult none = Fit(flat, {t, Origin::Ignore, t == CurveType::Quadratic ? Weighting::InvY2 : Weighting::Equal});
        EXPECT_TRUE(none.equation.endsWith(QStringLiteral("R^2 = 0.000000"))) << none.equation.toStdString();
    }
    double x[5], y[5];
    ASSERT_EQ(f.Fill(x, y, 5, 8.0), 5);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[4], 8.0);
    EXPECT_DOUBLE_EQ(y[2], 7.0);
    EXPECT_EQ(f.Fill(x, y, 1, 8.0, 2.0), 1);
    EXPECT_EQ(x[0], 2.0);
}
