#pragma once
// The calibration sheet's rules, free of any window: which origin and weighting choices a
// curve type allows (and where a disabled choice falls back to), the ordered concentration
// limits, and the rows of the calibration exclusion list.

#include "suite/dorvex/Enums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CComponentIO;

// --- Curve page -------------------------------------------------------------------------

// Curve types are in list order (eCurveIndex), origins and weightings in button order.
inline constexpr int kNumCurveTypes = kCurveLocallyWeighted + 1;

struct CurveEnableState {
    bool bIgnoreForce = true;   // Ignore and Force
    bool bInclude = true;
    bool bWeighting = true;     // all six weighting buttons
};

// The enable rule of a curve type with the selected origin (-1: none). A curve outside the
// list enables everything.
CurveEnableState CurveEnableRules(int nCurve, int nOrigin);

// The choices after a change: the enable state for (curve, origin), then a selected origin
// or weighting whose button became disabled falls back to the first of its group (a
// disabled first button keeps its selection). -1 (none selected) counts as the first.
struct CurveChoice {
    int nOrigin = kOriginIgnore;
    int nWeighting = kWeightEqual;
    CurveEnableState state;
};
CurveChoice ApplyCurveRules(int nCurve, int nOrigin, int nWeighting);

// --- Flags page -------------------------------------------------------------------------

inline constexpr double kMaxCalLimit = 1e20;

// The smallest gap between the quantitation and the linearity limit.
double CalLimitStep(double dQuantitation);

struct CalLimits {
    double dDetection = 0.0;
    double dQuantitation = 0.0;
    double dLinearity = 0.0;
    double dCarryOver = 0.0;
};

// What a limit edit is initialised with: shown value and range.
struct CalLimitEdit {
    double dValue = 0.0;
    double dMin = 0.0;
    double dMax = kMaxCalLimit;
};

// The four limit edits (detection, quantitation, linearity, carry-over) before the
// stored limits go into them.
QList<CalLimitEdit> CalLimitEditsForStored(const CalLimits& stored);

// The linked-limit rule on the four texts of the edits, each checked against its edit's
// minimum and 1e20 first.
struct CalLimitResult {
    int nRefused = -1;       // index of the first text refused (not a number, out of range); -1 none
    bool bChanged = false;   // a limit was raised
    CalLimits limits;        // the limits after the rule (as read when refused)
    QList<CalLimitEdit> edits;   // quantitation, linearity and carry-over re-initialised (empty when refused)
};
CalLimitResult AdjustCalLimits(const QStringList& texts, const QList<double>& minimums);
// The rule on numbers already checked.
bool AdjustCalLimits(CalLimits& limits);

// --- Exclusion list ---------------------------------------------------------------------

struct ExclusionRow {
    int nLevel = 0;           // the level's index (the row's item data)
    int nReplicate = 0;       // within the level, from 0
    QString strLevel;         // column 0
    QString strReplicate;     // column 1, "%i"
    QString strExpected;      // column 2, "%.3lf %s"
    QString strDiff;          // column 3, "%.3lf"; "NA" for a level amount of 0
    QString strExclude;       // column 4, "Yes" or empty
};

inline constexpr const char* kExcludeYes = "Yes";

// The list's rows for the method settings `s`: every replicate of every calibration
// level. `rowAmount` answers the calculated amount of the point's standard sample when
// the bracket holds that sample's result row (false: it does not); the other points are
// read off a curve fitted through `s`, or count as exact when it does not fit. An
// internal standard has no rows.
using ExclusionRowAmount = std::function<bool(int nLevel, int nReplicate, double& dAmount)>;
QList<ExclusionRow> BuildExclusionRows(const CComponentIO& s, const ExclusionRowAmount& rowAmount);

// The click rule of the Exclude column: "Yes" (any case) becomes empty, anything else "Yes".
QString ToggleExclude(const QString& text);

// The replicates the list's rows name (level text and replicate text, ignoring case), with
// the exclusion each row asks for; rows that name no replicate give nothing.
struct ExclusionRequest {
    int nLevel = 0;
    int nReplicate = 0;
    bool bExcluded = false;
};
QList<ExclusionRequest> MatchExclusionRows(const CComponentIO& s, const QList<ExclusionRow>& rows);
