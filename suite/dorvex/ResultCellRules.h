#pragma once
// Which kind each result cell of a result row is: a value with its decimals, a peak not
// found, not applicable (an internal standard's ratio or amount, an unknown's specified
// amount, an amount without a valid curve, ...) or undefined (no value could be computed).
// The results grid and every report and spreadsheet take their cells from here and only
// choose the words: the grid shows "NF", "NA" and "Undefined", the reports "NF" and
// nothing, so that no output states a cell otherwise than the grid does.

#include <QString>

#include "suite/dorvex/ResultDecimals.h"

class CTalloComponent;
class CTalloFile;
class CTalloResultsRow;

namespace resultcells {

enum class Kind { kValue, kNotFound, kNotApplicable, kUndefined };

struct Cell {
    Kind kind = Kind::kNotApplicable;
    double value = 0.0;   // the value of a kValue cell
    int decimals = 0;     // its decimals (resultdecimals)
};

// What a component's cells depend on beyond the row itself.
struct Context {
    bool bInternalStandard = false;     // the component is an internal standard
    bool bExternalCalibration = false;  // the bracket is not calibrated with internal standards
    bool bCurveValid = false;           // the component's calibration curve is fitted
};

// The context of a component of a bracket (no bracket: external calibration). The curve
// is built from the component's method settings, as the amounts are calculated; build
// the context once per component, not per row.
Context ContextOf(const CTalloFile* pFile, const CTalloComponent& component);

struct Cells {
    Cell response, istdResponse, ratio, specified, amount, percentDiff, percentRsd, rt;
    // The curve's response at the specified amount and the response's % difference from
    // it: beside an amount's % difference only.
    Cell expectedResponse, responsePercentDiff;
    Kind level = Kind::kNotApplicable;    // kValue: the row's level (standards and QCs)
    Kind exclude = Kind::kNotApplicable;  // kValue: the row's exclusion can be set (a found standard)
    int peakStatus = 0;                   // the status shown (excluded for an excluded standard)
};

Cells Of(const CTalloResultsRow& row, const Context& context);

// The grid's word for a cell that holds no value ("NF", "NA", "Undefined"); empty for a value.
QString Word(Kind kind);

}  // namespace resultcells
