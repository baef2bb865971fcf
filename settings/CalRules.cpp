/*
 * Works out the calibration settings rules from its arguments alone and keeps no state between
 * calls. ApplyCurveRules builds on CurveEnableRules to replace choices that are not allowed. The
 * text form of AdjustCalLimits parses and checks the entries, then hands the numbers to the
 * numeric form. BuildExclusionRows turns levels and replicates into display texts, and
 * MatchExclusionRows finds the indices again from those texts, so the two must keep the same
 * format.
 */
#include "settings/CalRules.h"

#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/FixedCalibration.h"
#include "suite/dorvex/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The origin matters for the linear and quadratic curves alone, where including the origin as a
// point switches weighting off. The other listed types have fixed answers.
CurveEnableState CurveEnableRules(int nCurve, int nOrigin)
{
    CurveEnableState s;
    switch (nCurve) {
    case kCurveLinear:
    case kCurveQuadratic:
        s.bWeighting = nOrigin != kOriginInclude;
        break;
    case kCurveLinearLogLog:
    case kCurveQuadraticLogLog:
    case kCurveAverageRF:
    case kCurveLocallyWeighted:
        s.bIgnoreForce = s.bInclude = s.bWeighting = false;
        break;
    case kCurvePointToPoint:
    case kCurveCubicSpline:
        s.bInclude = false;
        s.bWeighting = false;
        break;
    default:
        break;
    }
    return s;
}

// The state is computed once, before the fallback, and stays right afterwards: the curves that can
// force the origin back have answers that do not depend on it. Example: point-to-point with
// Include gives Ignore and equal weighting; linear with Include keeps Include but resets the
// weighting to equal.
CurveChoice ApplyCurveRules(int nCurve, int nOrigin, int nWeighting)
{
    CurveChoice c;
    c.nOrigin = nOrigin < 0 ? kOriginIgnore : nOrigin;
    c.nWeighting = nWeighting < 0 ? kWeightEqual : nWeighting;
    c.state = CurveEnableRules(nCurve, c.nOrigin);
    const bool originEnabled = c.nOrigin == kOriginInclude ? c.state.bInclude : c.state.bIgnoreForce;
    if (c.nOrigin != kOriginIgnore && !originEnabled)
        c.nOrigin = kOriginIgnore;
    if (c.nWeighting != kWeightEqual && !c.state.bWeighting)
        c.nWeighting = kWeightEqual;
    return c;
}

// One percent of the quantitation limit, but at least 0.1: a limit of 50 gives 0.5, a limit of 5
// gives 0.1.
double CalLimitStep(double dQuantitation)
{
    return std::max(dQuantitation / 100.0, 0.1);
}

// Each edit starts at its own minimum, which comes from the limit before it. Detection 1,
// quantitation 20 and linearity 50 give the minimums 0, 1, 20.2 and 50.
QList<CalLimitEdit> CalLimitEditsForStored(const CalLimits& l)
{
    const double q = std::min(l.dDetection, kMaxCalLimit);
    const double lin = std::min(l.dQuantitation + CalLimitStep(l.dQuantitation), kMaxCalLimit);
    const double co = std::min(l.dLinearity, kMaxCalLimit);
    return {{0.0, 0.0, kMaxCalLimit}, {q, q, kMaxCalLimit}, {lin, lin, kMaxCalLimit}, {co, co, kMaxCalLimit}};
}

// Works upwards from detection, since each raised limit can push up the next; one pass is then
// enough. Limits are never lowered. Example: 5, 2, 3, 4 becomes 5, 5, 5.1, 5.1 and returns true.
bool AdjustCalLimits(CalLimits& l)
{
    bool changed = false;
    if (l.dQuantitation < l.dDetection) {
        l.dQuantitation = l.dDetection;
        changed = true;
    }
    const double floor = std::min(l.dQuantitation + CalLimitStep(l.dQuantitation), kMaxCalLimit);
    if (l.dLinearity < floor) {
        l.dLinearity = floor;
        changed = true;
    }
    if (l.dLinearity > l.dCarryOver) {
        l.dCarryOver = l.dLinearity;
        changed = true;
    }
    return changed;
}

// All four texts are read even after a refusal, so the result holds every value, while nRefused
// keeps the first bad index. A missing text is read as an empty string, a missing minimum as 0.
CalLimitResult AdjustCalLimits(const QStringList& texts, const QList<double>& minimums)
{
    CalLimitResult r;
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = OV_STRING_FORMAT_StringToNumber(i < texts.size() ? texts[i] : QString(), &ok);
        const double lo = i < minimums.size() ? minimums[i] : 0.0;
        // The finite test is needed for NaN, which would slip through both range comparisons.
        if (r.nRefused < 0 && (!ok || !std::isfinite(v[i]) || v[i] < lo || v[i] > kMaxCalLimit))
            r.nRefused = i;
    }
    r.limits = {v[0], v[1], v[2], v[3]};
    if (r.nRefused >= 0)
        return r;
    r.bChanged = AdjustCalLimits(r.limits);
    const CalLimits& l = r.limits;
    // Detection has no entry because the rule never changes it, so index 0 here is quantitation,
    // one less than in the list of texts.
    r.edits = {{l.dQuantitation, std::min(l.dDetection, kMaxCalLimit), kMaxCalLimit},
               {l.dLinearity, std::min(l.dQuantitation + CalLimitStep(l.dQuantitation), kMaxCalLimit), kMaxCalLimit},
               {l.dCarryOver, std::min(l.dLinearity, kMaxCalLimit), kMaxCalLimit}};
    return r;
}

// Row indices are the real positions in the level, counting skipped replicates too: if replicate 0
// carries a fixed calibration, the first row shows "1".
QList<ExclusionRow> BuildExclusionRows(const CComponentIO& s, const ExclusionRowAmount& rowAmount)
{
    QList<ExclusionRow> rows;
    if (s.ComponentType() == 1)
        return rows;
    std::unique_ptr<CCaliCurve> curve;   // fitted once, when a point needs it
    bool curveBuilt = false;
    for (int i = 0; i < s.NumCalLevels(); ++i) {
        const CLevel& level = *s.GetCalLevel(i);
        const double expected = level.BaseAmount();
        for (int j = 0; j < level.NumReplicates(); ++j) {
            const CReplicate& rep = level[j];
            // The points that carry a fixed calibration are no standards to leave out.
            if (dorvex::IsFixedCalibrationReplicate(rep))
                continue;
            ExclusionRow row;
            row.nLevel = i;
            row.nReplicate = j;
            row.strLevel = level.LevelName();
            row.strReplicate = QString::asprintf("%i", j);
            row.strExpected = QString::asprintf("%.3lf %s", expected, qUtf8Printable(s.CalibrationUnits()));
            double calculated = expected;
            if (!(rowAmount && rowAmount(i, j, calculated))) {
                // The separate flag stops a null curve from being built again for each further
                // point.
                if (!curveBuilt) {
                    curve.reset(s.BuildCaliCurve());
                    curveBuilt = true;
                }
                // The callback may have written to the amount before returning false, so the
                // expected value is restored.
                calculated = expected;
                if (curve && curve->IsValid()) {
                    bool ok = false;
                    const double a = curve->AmountFor(rep.Response(s.response_index()), &ok);
                    calculated = ok ? a : kNoValue;
                }
            }
            // A standard whose amount the curve does not give (beyond a parabola's top, a
            // flat curve) has no difference: not one computed from the no-value mark.
            row.strDiff = expected == 0.0 || IsNoValue(calculated)
                              ? QStringLiteral("NA")
                              : QString::asprintf("%.3lf", (calculated - expected) / expected * 100.0);
            row.strExclude = rep.Excluded() ? QString::fromLatin1(kExcludeYes) : QString();
            rows.append(row);
        }
    }
    return rows;
}

QString ToggleExclude(const QString& text)
{
    return text.compare(QLatin1String(kExcludeYes), Qt::CaseInsensitive) == 0 ? QString()
                                                                            : QString::fromLatin1(kExcludeYes);
}

// The search does not stop at the first hit, so levels whose names differ in case alone each give
// a request. The indices hold as long as the levels of s stay unchanged.
QList<ExclusionRequest> MatchExclusionRows(const CComponentIO& s, const QList<ExclusionRow>& rows)
{
    QList<ExclusionRequest> out;
    if (s.ComponentType() == 1)
        return out;
    for (const ExclusionRow& row : rows) {
        for (int i = 0; i < s.NumCalLevels(); ++i) {
            const CLevel& level = *s.GetCalLevel(i);
            if (level.NumReplicates() == 0 || level.LevelName().compare(row.strLevel, Qt::CaseInsensitive) != 0)
                continue;
            for (int j = 0; j < level.NumReplicates(); ++j)
                if (QString::asprintf("%i", j).compare(row.strReplicate, Qt::CaseInsensitive) == 0)
                    out.append({i, j, row.strExclude.compare(QLatin1String(kExcludeYes), Qt::CaseInsensitive) == 0});
        }
    }
    return out;
}
