/*
 * Plain functions that turn stored integration settings into the values an edit or event list
 * shows, turn them back, and decide whether an edit is allowed. They keep no state between calls.
 * The noise region functions work on a range list and a component passed in, and the event
 * functions look up an opcode's type first and let that type choose formatting, parsing and
 * checking. The range table at the end reuses the same conversions, so its limits are in shown
 * units, not stored ones.
 */
#include "settings/IntegrationRules.h"

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/PestraEvents.h"

#include <cmath>

namespace integration {

// The two directions are inverse only up to floating-point rounding: 1.05 - 1.0 is slightly more
// than 0.05, so the result is 5.000000000000004. A factor converted out and back need not be
// bit-equal to the stored one.
double RisePercentFromFactor(double dFactor) { return (dFactor - 1.0) * 100.0; }
double RiseFactorFromPercent(double dPercent) { return dPercent / 100.0 + 1.0; }

// The relation runs backwards: a larger stored value means a lower cutoff. A stored 0.02 shows as
// 50 and a stored 0.0001 as 10000.
double PeakSNCutoffFromRecip(double dRecip) { return dRecip == 0.0 ? 0.0 : 1.0 / dRecip; }
double RecipFromPeakSNCutoff(double dCutoff) { return dCutoff == 0.0 ? 0.0 : 1.0 / dCutoff; }

double TolerancePercentFromFraction(double dFraction) { return dFraction * 100.0; }
double FractionFromTolerancePercent(double dPercent) { return dPercent / 100.0; }

int KelvoInt(double dValue) { return int(std::lround(dValue)); }
QString KelvoIntText(double dValue) { return QString::asprintf("%i", KelvoInt(dValue)); }

void LoadNoiseRegion(OV_RngStruct<double>& ranges, const CComponentIO& c)
{
    // The list is not grown here: an empty one stays empty, so the caller must supply a pair for
    // the stored region to land in.
    if (ranges.Count() > 0)
        ranges[0] = OV_Pair<double>(c.NoiseRegionStart(), c.NoiseRegionEnd());
}

void StoreNoiseRegion(OV_RngStruct<double>& ranges, CComponentIO& c)
{
    // This has to come before ranges[0] is read, which needs an element to exist. As a result, an
    // emptied list overwrites a stored region with (0, 0).
    if (ranges.Count() == 0) {
        ranges.RemoveAll();
        ranges.Append(0.0, 0.0);
        ranges.Flag(0);
    }
    // Further pairs in the list are ignored.
    const OV_Pair<double> region = ranges[0];
    if (region.first != c.NoiseRegionStart() || region.second != c.NoiseRegionEnd())
        c.SetNoiseRegion(region.first, region.second);
}

// Only the list is changed. The component keeps its (0, 0) until StoreNoiseRegion runs. With
// nothing stored, an empty list and a shown range of 2.5 to 10, the list becomes the single pair
// (2.5, 10).
bool DefaultNoiseRegion(OV_RngStruct<double>& ranges, const CComponentIO& c, double dShownStart, double dShownEnd)
{
    // The negated comparison also turns away an empty range, a reversed one and NaN limits, which
    // a test for dShownEnd <= dShownStart would let through in the NaN case.
    if (c.NoiseRegionStart() != 0.0 || c.NoiseRegionEnd() != 0.0 || !(dShownEnd > dShownStart))
        return false;
    if (ranges.Count() > 0 && (ranges[0].first != 0.0 || ranges[0].second != 0.0))
        return false;
    ranges.RemoveAll();
    ranges.Append(dShownStart, dShownEnd);
    return true;
}

// The lower bound is needed because 0 and -2 also leave no remainder. The upper bound looks at the
// result: 14 gives 15, which is just allowed, while 16 would give 17 and is left alone.
bool SmoothingRaises(int n) { return n >= 2 && n % 2 == 0 && n + 1 <= kMaxSmoothing; }
int RaisedSmoothing(int n) { return SmoothingRaises(n) ? n + 1 : n; }

int SmoothingFromText(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // A fraction such as "3.5" or a number too large for an int also fails to parse. The resulting
    // 0 is not raised by RaisedSmoothing and lies below kMinSmoothing.
    return ok ? n : 0;
}

// ReadEventValue is the counterpart. Three decimals are all that survive the trip: 0.12345 is
// shown as "0.123" and read back as 0.123. Counts are formatted the same way, so 2 becomes
// "2.000".
QString FormatEventValue(int nType, double dValue)
{
    switch (nType) {
    case kEventNumber:
    case kEventCount:
        return QString::asprintf("%.3lf", dValue);
    case kEventOnOff:
    case kEventSwitch:
        // Any value other than zero shows as "On", and reading it back gives exactly 1.
        return dValue != 0.0 ? QStringLiteral("On") : QStringLiteral("Off");
    default:
        return QStringLiteral("NA");
    }
}

double ReadEventValue(const CPestraEventDefinitions& defs, int nOpcode, const QString& text)
{
    switch (defs.EventType(nOpcode)) {
    case kEventNumber:
    case kEventCount: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    }
    case kEventOnOff:
    case kEventSwitch:
        // The match is exact, including case and surrounding spaces, so "on" reads as 0. The
        // numeric branch above does trim its text.
        return text == QLatin1String("On") ? 1.0 : 0.0;
    default:
        // The "NA" shown for these types carries no value, so the number has to come from the
        // definitions.
        return defs.EventDefault(nOpcode);
    }
}

bool EventValueChecked(int nType) { return nType != kEventAction; }

bool EventValueInRange(const CPestraEventDefinitions& defs, int nOpcode, double dValue)
{
    if (!EventValueChecked(defs.EventType(nOpcode)))
        return true;
    // NaN fails both comparisons and therefore counts as out of range.
    return dValue >= defs.EventMinVal(nOpcode) && dValue <= defs.EventMaxVal(nOpcode);
}

QString EventRangeMessage(const CPestraEventDefinitions& defs, int nOpcode)
{
    // The temporary made by toUtf8 lives until the end of the full expression, so the pointer from
    // constData stays valid while the text is formatted. Keeping that pointer in a variable first
    // would leave it dangling.
    return QString::asprintf("Out of range for event: %s . Please enter a value between %.3lf and %.3lf",
                             defs.EventLabel(nOpcode).toUtf8().constData(), defs.EventMinVal(nOpcode),
                             defs.EventMaxVal(nOpcode));
}

QString FormatEventTime(bool bInitial, double dTime, int nRTDecimals)
{
    if (bInitial)
        return QStringLiteral("Initial Value");
    // The star takes the precision from nRTDecimals: a time of 1.5 with 2 decimals gives "1.50".
    return QString::asprintf("%.*lf", nRTDecimals, dTime);
}

double ReadEventTime(const QString& text)
{
    bool ok = false;
    const double t = text.trimmed().toDouble(&ok);
    // "Initial Value" needs no case of its own, as it simply fails to parse. The result cannot be
    // told from a typed 0, so whether a row is initial must be tracked separately.
    return ok ? t : 0.0;
}

QString EventRowText(const QString& time, const QString& label, const QString& value)
{
    return time + QLatin1Char(':') + label + QLatin1Char(':') + value;
}

const char* const kCannotDeleteInitial = "Cannot delete an initial entry.";
const char* const kCannotChangeInitial = "Cannot change an initial entry time or event.";
const char* const kChooseEvent = "Please choose an event in the Event list first.";

bool CanDeleteRow(bool bCurrentRowInitial) { return !bCurrentRowInitial; }

bool CanChangeRow(bool bRowInitial, double dRowTime, int nRowOpcode, double dNewTime, int nNewOpcode)
{
    // The times are compared exactly. An initial row's time text reads back as 0 through
    // ReadEventTime, so an edit of the value alone passes when the row's own time is 0.
    return !bRowInitial || (dRowTime == dNewTime && nRowOpcode == nNewOpcode);
}

const std::vector<SettingRange>& IntegrationRanges()
{
    using C = const CComponentIO&;
    using O = const COptions&;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The lambdas capture nothing, which is what lets them convert to the plain
    // function pointer in SettingRange. Limits apply after conversion: a rise of 0.1 to 500
    // percent means stored factors from 1.001 to 6. Smoothing and the noise region are listed once
    // for each page that edits them, because limits can differ: the region runs to 999 on page 4
    // but to 100 on page 7.
    static const std::vector<SettingRange> kRanges = {
        {"smoothing points (Sorvane)", 3, 1, 15, [](C c, O) { return double(c.SmoothingPoints()); }},
        {"Sorvane S/N threshold", 3, 0, 999, [](C c, O) { return c.SorvaneSNThreshold(); }},
        {"Sorvane expected width", 3, 0, 999, [](C c, O) { return c.SorvaneExpectedWidth(); }},
        {"Sorvane peak height %", 3, 0, 100, [](C c, O) { return c.SorvanePeakHeightPct(); }},
        {"Sorvane tailing factor", 3, 0.5, 9, [](C c, O) { return c.SorvaneTailingFactor(); }},
        {"rise percentage", 4, 0.1, 500, [](C c, O) { return RisePercentFromFactor(c.SorvaneRiseFactor()); }},
        {"valley S/N", 4, 1, 100, [](C c, O) { return c.SorvaneValleySN(); }},
        {"peak S/N cutoff", 4, 50, 10000, [](C c, O) { return PeakSNCutoffFromRecip(c.SorvanePeakSNCutoffRecip()); }},
        {"baseline noise tolerance", 4, 0, 100, [](C, O o) { return TolerancePercentFromFraction(o.BaselineNoiseTolerance()); }},
        {"minimum scans in baseline", 4, 2, 100, [](C, O o) { return double(o.MinScansInBaseline()); }},
        {"background scans", 4, 1, 100, [](C, O o) { return double(o.BackgroundScans()); }},
        {"noise region start (Sorvane)", 4, 0, 999, [](C c, O) { return c.NoiseRegionStart(); }},
        {"noise region end (Sorvane)", 4, 0, 999, [](C c, O) { return c.NoiseRegionEnd(); }},
        {"smoothing points (Kelvo)", 6, 1, 15, [](C c, O) { return double(c.SmoothingPoints()); }},
        {"Kelvo baseline window", 6, 1, 500, [](C c, O) { return double(KelvoInt(c.KelvoBaselineWindow())); }},
        {"Kelvo area noise factor", 6, 1, 500, [](C c, O) { return double(KelvoInt(c.KelvoAreaNoiseFactor())); }},
        {"Kelvo peak noise factor", 6, 1, 1000, [](C c, O) { return double(KelvoInt(c.KelvoPeakNoiseFactor())); }},
        {"Kelvo peak height %", 6, 0, 100, [](C c, O) { return c.KelvoPeakHeightPct(); }},
        {"Kelvo tailing factor", 6, 0.5, 9, [](C c, O) { return c.KelvoTailingFactor(); }},
        {"Kelvo minimum peak width", 7, 0, 100, [](C c, O) { return double(KelvoInt(c.KelvoMinPeakWidth())); }},
        {"Kelvo multiplet resolution", 7, 1, 500, [](C c, O) { return double(KelvoInt(c.KelvoMultipletResolution())); }},
        {"Kelvo area tail extension", 7, 0, 100, [](C c, O) { return double(KelvoInt(c.KelvoAreaTailExtension())); }},
        {"Kelvo area scan window", 7, 0, 100, [](C c, O) { return double(KelvoInt(c.KelvoAreaScanWindow())); }},
        {"noise region start (Kelvo)", 7, 0, 100, [](C c, O) { return c.NoiseRegionStart(); }},
        {"noise region end (Kelvo)", 7, 0, 100, [](C c, O) { return c.NoiseRegionEnd(); }},
        {"smoothing points (Mirren)", 8, 1, 15, [](C c, O) { return double(c.SmoothingPoints()); }},
    };
    return kRanges;
}

} // namespace integration
