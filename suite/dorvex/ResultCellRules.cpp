/*
 * Decides, for one results row, which cells show a number and which show a word such as NF or NA.
 * ContextOf gathers what depends on the component and file, Of combines it with the row, and Word
 * gives the text for a cell without a number. The context holds nothing of a row, so one can serve
 * all rows of a component.
 */
#include "suite/dorvex/ResultCellRules.h"

#include <memory>

#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"

namespace resultcells {

Context ContextOf(const CTalloFile* pFile, const CTalloComponent& component) {
    Context c;
    const CComponentIO& settings = component.MethodSettings();
    c.bInternalStandard = settings.ComponentType() == kComponentISTD;
    // Without a file the calibration counts as external, so no ratio cells apply.
    c.bExternalCalibration = !pFile || pFile->GetOptions().CalibrationMode() != kInternalStandardCalibration;
    // The unique_ptr frees the curve on return; it is built only to ask whether it is valid.
    const std::unique_ptr<CCaliCurve> curve(settings.BuildCaliCurve());
    c.bCurveValid = curve && curve->IsValid();
    return c;
}

Cells Of(const CTalloResultsRow& row, const Context& context) {
    using namespace resultdecimals;
    const bool bNotFound = row.PeakStatus() == kPeakNotFound;
    const int type = row.ResultsType();
    const bool bStandard = type == kResultsStandard;
    const bool bStdOrQc = bStandard || type == kResultsQC;
    const bool bExcludedStandard = bStandard && row.Excluded() != 0;
    const bool bIstd = context.bInternalStandard;
    const bool bNoRatio = bIstd || context.bExternalCalibration;
    const bool bAmount = !IsNoValue(row.CalculatedAmount());

    // A value whose record holds the no-value mark could not be computed.
    const auto value = [](double v, int n) {
        return IsNoValue(v) ? Cell{Kind::kUndefined, 0.0, 0} : Cell{Kind::kValue, v, n};
    };
    const auto notApplicable = Cell{Kind::kNotApplicable, 0.0, 0};
    // A cell of the peak: "not found" before any other rule.
    const auto ofPeak = [&](bool bApplies, double v, int n) {
        if (bNotFound)
            return Cell{Kind::kNotFound, 0.0, 0};
        return bApplies ? value(v, n) : notApplicable;
    };

    Cells c;
    c.response = ofPeak(true, row.Response(), kResponse);
    // The internal standard's response stands also where the row's own peak was not found.
    c.istdResponse = bNoRatio ? notApplicable : value(row.ISTDResponse(), kResponse);
    c.ratio = ofPeak(!bNoRatio, row.ResponseRatio(), kRatio);
    // Bypasses ofPeak, so a standard or QC keeps its specified amount even when its peak was not
    // found.
    c.specified = bStdOrQc ? value(row.SpecifiedAmount(), kAmount) : notApplicable;
    // The order matters: not found wins over not applicable, and only then can a missing amount
    // show as undefined.
    if (bNotFound)
        c.amount = Cell{Kind::kNotFound, 0.0, 0};
    else if (bIstd || !context.bCurveValid)
        c.amount = notApplicable;
    else
        c.amount = value(row.CalculatedAmount(), kAmount);
    // With no calculated amount, the amount cell may say Undefined, but the cells derived from it
    // become not applicable.
    const bool bAmountShown = bStdOrQc && !bIstd && bAmount;
    c.percentDiff = ofPeak(bAmountShown, row.AmountPercentDiff(), kPercent);
    c.expectedResponse = ofPeak(bAmountShown, row.ExpectedResponse(), kRatio);
    c.responsePercentDiff = ofPeak(bAmountShown, row.ResponsePercentDiff(), kPercent);
    // A level of one replicate has no %RSD: not applicable, as for an excluded standard.
    c.percentRsd = ofPeak(bAmountShown && !bExcludedStandard && !IsNoValue(row.PercentRSD()), row.PercentRSD(), kPercent);
    c.rt = ofPeak(true, row.RetentionTime(), kRetentionTime);
    c.level = bStdOrQc ? Kind::kValue : Kind::kNotApplicable;
    c.exclude = bNotFound ? Kind::kNotFound : bStandard && !bIstd ? Kind::kValue : Kind::kNotApplicable;
    // Exclusion overrides the row's own status, even for a peak not found, whose cells still say
    // so.
    c.peakStatus = bExcludedStandard ? kPeakExcluded : row.PeakStatus();
    return c;
}

QString Word(Kind kind) {
    switch (kind) {
    // Empty because the cell shows its number instead.
    case Kind::kValue: return QString();
    case Kind::kNotFound: return QStringLiteral("NF");
    case Kind::kUndefined: return QStringLiteral("Undefined");
    case Kind::kNotApplicable: break;
    }
    return QStringLiteral("NA");
}

}  // namespace resultcells
