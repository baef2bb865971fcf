#include "suite/dorvex/FixedCalibration.h"

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/fit/CurveFit.h"

#include <cmath>
#include <iterator>

namespace dorvex {

namespace {

// Three points on the line: a straight line for every curve that takes one.
constexpr double kFixedAmounts[] = {1.0, 10.0, 100.0};

} // namespace

QString FixedCalibrationMark() { return QStringLiteral("fixed calibration"); }

bool IsFixedCalibrationReplicate(const CReplicate& replicate) {
    return replicate.ResultFileName() == FixedCalibrationMark();
}

bool IsFixedCalibrationLevel(const CLevel& level) {
    if (level.NumReplicates() == 0)
        return false;
    for (int r = 0; r < level.NumReplicates(); ++r)
        if (!IsFixedCalibrationReplicate(level[r]))
            return false;
    return true;
}

std::optional<FixedLine> FixedCalibration(const CComponentIO& settings) {
    if (settings.NumCalLevels() < 2)
        return std::nullopt;
    double a0 = 0.0, r0 = 0.0, a1 = 0.0, r1 = 0.0;
    for (int l = 0; l < settings.NumCalLevels(); ++l) {
        const CLevel* level = settings.GetCalLevel(l);
        if (!level || !IsFixedCalibrationLevel(*level))
            return std::nullopt;
        const CReplicate& rep = (*level)[0];
        if (l == 0 || rep.Amount() < a0) {
            a0 = rep.Amount();
            r0 = rep.AreaResponse();
        }
        if (l == 0 || rep.Amount() > a1) {
            a1 = rep.Amount();
            r1 = rep.AreaResponse();
        }
    }
    if (!(a1 > a0))
        return std::nullopt;
    FixedLine line;
    line.slope = (r1 - r0) / (a1 - a0);
    line.intercept = r0 - line.slope * a0;
    // What is left of an intercept of 0 after the arithmetic above.
    if (std::fabs(line.intercept) < 1e-9 * std::fabs(r1))
        line.intercept = 0.0;
    return line;
}

void AddFixedCalibration(CComponentIO& settings, double slope, double intercept) {
    for (size_t k = 0; k < std::size(kFixedAmounts); ++k) {
        const QString levelName = QStringLiteral("Fixed %1").arg(k + 1);
        settings.AddCalLevel(CLevel(levelName, kFixedAmounts[k]));
        CReplicate rep;
        rep.Amount(kFixedAmounts[k]);
        rep.AreaResponse(slope * kFixedAmounts[k] + intercept);
        rep.HeightResponse(slope * kFixedAmounts[k] + intercept);
        rep.ResultFileName(FixedCalibrationMark());
        settings.AddCalReplicate(rep, levelName);
    }
}

QString FixedEquationText(const FixedLine& line) {
    QString e = QStringLiteral("y = ") + fit::EquationNumber(line.slope) + QStringLiteral("x");
    if (line.intercept != 0.0)
        e += (line.intercept < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ")) +
             fit::EquationNumber(std::fabs(line.intercept));
    return e + QStringLiteral("  fixed");
}

} // namespace dorvex
