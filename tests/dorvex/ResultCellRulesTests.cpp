// The kind of every result cell of a row: the one rule set that the results grid and the
// reports both show, for the conditions a row and its component can be in.
#include "suite/dorvex/ResultCellRules.h"

#include "suite/dorvex/Dorvex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using resultcells::Kind;

// A cell's kind as a letter: V value, F not found, A not applicable, U undefined.
char Letter(Kind k)
{
    switch (k) {
    case Kind::kValue: return 'V';
    case Kind::kNotFound: return 'F';
    case Kind::kNotApplicable: return 'A';
    case Kind::kUndefined: return 'U';
    }
    return '?';
}

// The kinds in the grid's column order: response, ISTD response, ratio, specified,
// amount, % diff, %RSD, level, RT, exclude.
std::string Kinds(const resultcells::Cells& c)
{
    std::string s;
    for (const resultcells::Cell* cell :
         {&c.response, &c.istdResponse, &c.ratio, &c.specified, &c.amount, &c.percentDiff, &c.percentRsd})
        s += Letter(cell->kind);
    s += Letter(c.level);
    s += Letter(c.rt.kind);
    s += Letter(c.exclude);
    return s;
}

TEST(ResultCellRules, EveryCellOfARowHasTheKindItsConditionsGive)
{
    struct Case {
        const char* name;
        int type;
        bool istd, external, found, curveValid, amount, excluded;
        bool diffKept = true;   // false: the % difference holds no value
        const char* kinds;
        bool rsdKept = true;    // false: the %RSD holds no value (a level of one value)
    };
    const Case cases[] = {
        // name                             type              istd   ext    found  curve  amount excl
        {"found standard",                  kResultsStandard, false, false, true,  true,  true,  false, true, "VVVVVVVVVV"},
        {"excluded standard",               kResultsStandard, false, false, true,  true,  true,  true,  true, "VVVVVVAVVV"},
        {"standard not found",              kResultsStandard, false, false, false, true,  true,  false, true, "FVFVFFFVFF"},
        {"internal standard's standard",    kResultsStandard, true,  false, true,  true,  true,  false, true, "VAAVAAAVVA"},
        {"internal standard not found",     kResultsStandard, true,  false, false, true,  true,  false, true, "FAFVFFFVFF"},
        {"external calibration",            kResultsStandard, false, true,  true,  true,  true,  false, true, "VAAVVVVVVV"},
        {"standard without an amount",      kResultsStandard, false, false, true,  true,  false, false, true, "VVVVUAAVVV"},
        {"amount without a valid curve",    kResultsStandard, false, false, true,  false, true,  false, true, "VVVVAVVVVV"},
        {"no curve and no amount",          kResultsUnknown,  false, false, true,  false, false, false, true, "VVVAAAAAVA"},
        {"% difference of no value",        kResultsStandard, false, false, true,  true,  true,  false, false, "VVVVVUVVVV"},
        {"QC",                              kResultsQC,       false, false, true,  true,  true,  false, true, "VVVVVVVVVA"},
        {"QC marked excluded",              kResultsQC,       false, false, true,  true,  true,  true,  true, "VVVVVVVVVA"},
        {"blank",                           kResultsBlank,    false, false, true,  true,  true,  false, true, "VVVAVAAAVA"},
        {"unknown not found",               kResultsUnknown,  false, false, false, true,  false, false, true, "FVFAFFFAFF"},
        {"standard alone at its level",     kResultsStandard, false, false, true,  true,  true,  false, true, "VVVVVVAVVV", false},
        {"QC alone at its level",           kResultsQC,       false, false, true,  true,  true,  false, true, "VVVVVVAVVA", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CTalloResultsRow r;
        r.ResultsType(k.type);
        r.PeakStatus(k.found ? kPeakFound : kPeakNotFound);
        r.Response(1234.5);
        r.ISTDResponse(500.0);
        r.ResponseRatio(2.469);
        r.SpecifiedAmount(10.0);
        r.CalculatedAmount(k.amount ? 9.5 : kNoValue);
        r.AmountPercentDiff(k.diffKept ? -5.0 : kNoValue);
        r.PercentRSD(k.rsdKept ? 3.25 : kNoValue);
        r.RetentionTime(2.5);
        r.Excluded(k.excluded ? 1 : 0);
        resultcells::Context context;
        context.bInternalStandard = k.istd;
        context.bExternalCalibration = k.external;
        context.bCurveValid = k.curveValid;
        const resultcells::Cells cells = resultcells::Of(r, context);
        EXPECT_EQ(Kinds(cells), k.kinds);
        // An exclusion is shown only for a standard.
        EXPECT_EQ(cells.peakStatus, k.excluded && k.type == kResultsStandard ? int(kPeakExcluded) : r.PeakStatus());
    }
}

TEST(ResultCellRules, ValuesCarryTheProgramsDecimals)
{
    CTalloResultsRow r;
    r.ResultsType(kResultsStandard);
    r.PeakStatus(kPeakFound);
    r.CalculatedAmount(9.5);
    r.ResponseRatio(2.469);
    resultcells::Context context;
    context.bCurveValid = true;
    const resultcells::Cells c = resultcells::Of(r, context);
    EXPECT_EQ(c.amount.value, 9.5);
    EXPECT_EQ(c.amount.decimals, resultdecimals::kAmount);
    EXPECT_EQ(c.ratio.value, 2.469);
    EXPECT_EQ(c.ratio.decimals, resultdecimals::kRatio);
    EXPECT_EQ(c.rt.decimals, resultdecimals::kRetentionTime);
    EXPECT_EQ(c.percentDiff.decimals, resultdecimals::kPercent);
}

// The context of a bracket's component: its type, the bracket's calibration and the curve
// of its method settings.
TEST(ResultCellRules, TheContextOfAComponentComesFromItsBracketAndSettings)
{
    CComponentIO target;
    target.ComponentName(QStringLiteral("T"));
    for (int i = 1; i <= 3; ++i) {
        CLevel l(QStringLiteral("L%1").arg(i), i * 10.0);
        CReplicate rep;
        rep.Amount(i * 10.0);
        rep.AreaResponse(3.0 * i * 10.0 + 2.0);
        l.AddReplicate(rep);
        target.AddCalLevel(l);
    }
    CComponentIO istd;
    istd.ComponentName(QStringLiteral("IS"));
    istd.ComponentType(kComponentISTD);
    CTalloFile file;
    const CTalloComponent* t = file.AddOrReplaceComponent(&target);
    const CTalloComponent* is = file.AddOrReplaceComponent(&istd);
    ASSERT_TRUE(t && is);

    resultcells::Context c = resultcells::ContextOf(&file, *t);
    EXPECT_FALSE(c.bInternalStandard);
    EXPECT_FALSE(c.bExternalCalibration);
    EXPECT_TRUE(c.bCurveValid);
    c = resultcells::ContextOf(&file, *is);
    EXPECT_TRUE(c.bInternalStandard);
    EXPECT_FALSE(c.bCurveValid);   // no replicates: no curve
    EXPECT_TRUE(resultcells::ContextOf(nullptr, *t).bExternalCalibration);
    file.GetOptions().CalibrationMode(kExternalCalibration);
    EXPECT_TRUE(resultcells::ContextOf(&file, *t).bExternalCalibration);
}

}  // namespace
