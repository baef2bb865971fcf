#pragma once
// A result row's cells for the report sections and the spreadsheet summaries, by the
// rules the results grid shows them by (suite/dorvex/ResultCellRules.h): "NF" where the
// peak was not found, nothing where the grid shows "NA" or "Undefined", else the value
// with the grid's decimals.

#include <QString>

#include "suite/dorvex/ResultCellRules.h"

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
    static CResultCell From(const resultcells::Cell& cell) {
        switch (cell.kind) {
        case resultcells::Kind::kValue: return CResultCell{kValue, cell.value, cell.decimals};
        case resultcells::Kind::kNotFound: return CResultCell{kNotFound, 0.0, 0};
        default: return CResultCell{};
        }
    }
};

struct CResultCells {
    CResultCell rt, response, istdResponse, ratio, specified, amount, percentDiff, percentRsd;
    CResultCell expectedResponse, responsePercentDiff;
    int peakStatus = 0;   // the status shown (excluded for an excluded standard)

    // context: the component's, from resultcells::ContextOf, taken once per component.
    static CResultCells Of(const CTalloResultsRow& r, const resultcells::Context& context) {
        const resultcells::Cells k = resultcells::Of(r, context);
        CResultCells c;
        c.rt = CResultCell::From(k.rt);
        c.response = CResultCell::From(k.response);
        c.istdResponse = CResultCell::From(k.istdResponse);
        c.ratio = CResultCell::From(k.ratio);
        c.specified = CResultCell::From(k.specified);
        c.amount = CResultCell::From(k.amount);
        c.percentDiff = CResultCell::From(k.percentDiff);
        c.percentRsd = CResultCell::From(k.percentRsd);
        c.expectedResponse = CResultCell::From(k.expectedResponse);
        c.responsePercentDiff = CResultCell::From(k.responsePercentDiff);
        c.peakStatus = k.peakStatus;
        return c;
    }
};
