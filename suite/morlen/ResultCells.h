#pragma once
// A result row's values as the results grid shows them, for the report sections and the
// spreadsheet summaries: "NF" where the peak was not found, nothing where the grid shows
// "NA" or "Undefined", else the value with the grid's decimals.

#include <QString>

#include "suite/dorvex/Enums.h"
#include "suite/dorvex/ResultDecimals.h"
#include "suite/dorvex/TalloResults.h"

struct CResultCell {
    enum Kind { kValue, kNotFound, kNone };
    Kind kind = kNone;
    double value = 0.0;
    int decimals = 0;
    // "NF", "" or the number.
    QString Text() const {
        if (kind == kNotFound)
            return QStringLiteral("NF");
        return kind == kValue ? QString::number(value, 'f', decimals) : QString();
    }
};

struct CResultCells {
    CResultCell rt, response, istdResponse, ratio, specified, amount, percentDiff, percentRsd;

    // bIstd: the component is an internal standard; bExternal: the batch is calibrated
    // without internal standards.
    static CResultCells Of(const CTalloResultsRow& r, bool bIstd, bool bExternal) {
        using namespace resultdecimals;
        const bool bNotFound = r.PeakStatus() == kPeakNotFound;
        const bool bStandard = r.ResultsType() == kResultsStandard;
        const bool bStdOrQc = bStandard || r.ResultsType() == kResultsQC;
        const bool bAmount = !IsNoValue(r.CalculatedAmount());
        const auto value = [](double v, int n) {
            return IsNoValue(v) ? CResultCell{} : CResultCell{CResultCell::kValue, v, n};
        };
        const auto found = [&](bool bShown, double v, int n) {
            if (bNotFound)
                return CResultCell{CResultCell::kNotFound, 0.0, 0};
            return bShown ? value(v, n) : CResultCell{};
        };
        CResultCells c;
        c.rt = found(true, r.RetentionTime(), kRetentionTime);
        c.response = found(true, r.Response(), kResponse);
        c.istdResponse = bIstd || bExternal ? CResultCell{} : value(r.ISTDResponse(), kResponse);
        c.ratio = found(!bIstd && !bExternal, r.ResponseRatio(), kRatio);
        c.specified = bStdOrQc ? value(r.SpecifiedAmount(), kAmount) : CResultCell{};
        c.amount = found(!bIstd && bAmount, r.CalculatedAmount(), kAmount);
        c.percentDiff = found(bStdOrQc && !bIstd && bAmount, r.AmountPercentDiff(), kPercent);
        c.percentRsd = found(bStdOrQc && !bIstd && bAmount && !(bStandard && r.Excluded()), r.PercentRSD(), kPercent);
        return c;
    }
};
