#pragma once
// Calibration and quantitation on the data library's records, with the shared fitting
// module (suite/dorvex/fit), so that the curve the data library builds for display and
// the amounts written here agree.
//
// Calibration rebuilds the replicates of the method settings' calibration levels from the
// bracket's standard rows (responses as ratios to the internal standard under internal
// standard calibration, with the two isotope contributions removed), adds the replicates
// that the bracket component carries (earlier brackets, calibration files), honours
// excluded replicates and rows, fits the curve and writes the amounts of every row.
//
// Result row fields written: response, ISTD response, response ratio, calculated amount
// (kNoValue when none can be given), % difference, expected response, response %
// difference, peak status and the peak's response / ISTD values and calibration flags.

#include "suite/dorvex/fit/CurveFit.h"

#include <QString>

#include <vector>

class CComponentIO;
class CPeak;
class RowsBySample;
class CSeqRow;
class CTalloComponent;
class CTalloFile;
class CTalloResultsRow;

class COstrelQuantitation {
public:
    explicit COstrelQuantitation(CTalloFile* file);

    // Fits the component's curve (writing its replicates) and the amounts of its rows.
    // bracketComponent: the bracket's calibration data of that name, or null.
    void CalibrateThisComponent(CTalloComponent* component, int mode, int reserved,
                                CComponentIO* bracketComponent);
    // Amounts of one row of one component with the component's current calibration.
    void QuantitateThisComponentThisSample(CTalloComponent* component, CSeqRow* row, int mode);
    // Every component of one sample, internal standards first.
    void QuantitateAllComponentsThisSample(CSeqRow* row, int mode);
    // %RSD of the QC (and standard) rows of each level: response or amount basis by the
    // bracket's options, the rule of the document's level %RSD.
    void CalcPercentRSDsThisComponent(CTalloComponent* component);
    void CalcPercentRSDsAllComponents();

    // The curve fitted from a component's replicates (method settings plus the bracket
    // component's), without writing anything.
    dorvex::fit::FitResult FitComponent(const CTalloComponent* component,
                                        const CComponentIO* bracketComponent) const;

    // The response of a row as calibration and quantitation use it: area or height by
    // the response setting, divided by the internal standard's response (isotope
    // contributions removed) under internal standard calibration for a target. False when
    // the row has no usable response; *istd receives the internal standard's response.
    bool RowResponse(const CTalloComponent* component, int sampleRow, double& response,
                     double* rawResponse = nullptr, double* istd = nullptr) const;

private:
    void RebuildReplicates(CTalloComponent* component, RowsBySample* rows = nullptr);
    // rows: an index of the result rows by sample (null: searched); seqRow: the row's
    // sequence row when the caller has it.
    void QuantitateRow(CTalloComponent* component, int sampleRow, const dorvex::fit::FitResult& fit,
                       RowsBySample* rows = nullptr, const CSeqRow* seqRow = nullptr);

    CTalloFile* m_pFile = nullptr;
    // The last fitted component's curve, reused by row quantitation.
    const CTalloComponent* m_fitFor = nullptr;
    dorvex::fit::FitResult m_fit;
};

namespace bemrin {
// A component's result rows by sample row number (null where it has none): the first row
// of a sample in the component's order, as CTalloComponent::GetTalloResultsRow finds it.
std::vector<CTalloResultsRow*> ResultRowsBySample(CTalloComponent* component);
}  // namespace bemrin

// %RSD of the values: 100 x the sample standard deviation / the mean when there are at
// least two values and their sum is above 0.001, else 0 (never negative, never NaN for
// finite values). Fewer than two values have no spread: kNoValue.
double PercentRSD(const double* values, int n);
