#pragma once
// A fixed calibration: a component whose line (response = slope x amount + intercept) is
// given by the lab, not fitted to standards of the batch. It is carried in the settings
// by points on that line, one per level of its own, each replicate marked as the fixed
// calibration's, so that the curve fit gives the line as it is and every amount comes
// from the same code as a fitted curve's. Those points are no standards: no view, report
// or summary shows them as such; the line is shown with its equation and "fixed" where a
// fitted curve shows its R^2.

#include <QString>

#include <optional>

class CComponentIO;
class CLevel;
class CReplicate;

namespace dorvex {

// The result-file name that marks a replicate as a point of a fixed calibration.
QString FixedCalibrationMark();

struct FixedLine {
    double slope = 0.0;
    double intercept = 0.0;
};

bool IsFixedCalibrationReplicate(const CReplicate& replicate);
// A level that holds replicates and only the fixed calibration's.
bool IsFixedCalibrationLevel(const CLevel& level);
// The line of a component whose calibration levels are all a fixed calibration's (two at
// least, of distinct amounts); none for any other component.
std::optional<FixedLine> FixedCalibration(const CComponentIO& settings);
// Puts the line in the settings as the points that carry it (levels "Fixed 1" to
// "Fixed 3" at amounts 1, 10 and 100, whatever levels it had are kept).
void AddFixedCalibration(CComponentIO& settings, double slope, double intercept);
// "y = 2.000e+03x + 5.0  fixed": the line as given.
QString FixedEquationText(const FixedLine& line);

} // namespace dorvex
