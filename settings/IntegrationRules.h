#pragma once
// The integration pages' rules that need no window: the three numbers shown in another
// form than they are stored in, the odd smoothing rule, how an event's value is shown,
// read back and checked, when an event row may be deleted or changed, and the ranges of
// every setting the integration pages edit.

#include <QString>

#include <vector>

#include "suite/dorvex/MassRange.h"

class CComponentIO;
class COptions;
class CPestraEventDefinitions;

namespace integration {

// --- shown and stored forms ---

// Rise: stored as a factor, shown as a percentage (1.05 <-> 5).
double RisePercentFromFactor(double dFactor);
double RiseFactorFromPercent(double dPercent);
// Peak S/N cutoff: stored as its reciprocal. A stored 0 means no cutoff and shows as 0
// (an empty edit); a shown 0 stores 0 again, so no division by zero either way.
double PeakSNCutoffFromRecip(double dRecip);
double RecipFromPeakSNCutoff(double dCutoff);
// Baseline noise tolerance: stored as a fraction, shown in percent.
double TolerancePercentFromFraction(double dFraction);
double FractionFromTolerancePercent(double dPercent);

// Kelvo's whole-number settings are doubles in the record; their edits and audit texts
// use the rounded value.
int KelvoInt(double dValue);
QString KelvoIntText(double dValue);

// --- the manual noise region of the advanced pages ---

// The advanced pages edit the region as a list of ranges whose first pair is the region.
// Loading: the first pair (when there is one) takes the stored start and end.
void LoadNoiseRegion(OV_RngStruct<double>& ranges, const CComponentIO& c);
// Saving: a list left without a range stands for (0, 0) with its flag word cleared; the
// first pair becomes the stored start and end (written only when they differ).
void StoreNoiseRegion(OV_RngStruct<double>& ranges, CComponentIO& c);
// Turning the region on with none stored (start and end both 0) and the list still at
// (0, 0) takes the range the chromatogram shows, when it shows one; true when it did.
bool DefaultNoiseRegion(OV_RngStruct<double>& ranges, const CComponentIO& c, double dShownStart, double dShownEnd);

// --- smoothing ---

constexpr int kMinSmoothing = 1;
constexpr int kMaxSmoothing = 15;
// Smoothing takes an odd number of points: an even entry from 2 to 14 becomes the next
// odd number. 0, odd numbers, 16 and above and negative entries stay as typed, for the
// edit's range check to refuse or accept.
bool SmoothingRaises(int n);
int RaisedSmoothing(int n);
// A smoothing edit's text read as a signed integer; a text that is not a number reads 0.
int SmoothingFromText(const QString& text);

// --- events ---

enum : int { kEventNumber = 0, kEventOnOff = 1, kEventSwitch = 2, kEventCount = 3, kEventAction = 4 };

// The text of an event value of a type: three decimals for numbers, "On" / "Off" for
// switches, "NA" for anything else.
QString FormatEventValue(int nType, double dValue);
// A value read back from its text: the number (a text that is not a number reads 0),
// "On" 1 and anything else 0 for switches, the opcode's default for the others.
double ReadEventValue(const CPestraEventDefinitions& defs, int nOpcode, const QString& text);
// Whether the first value of the opcode's events is range checked (all but actions).
bool EventValueChecked(int nType);
// The first value lies within the opcode's minimum and maximum, both included (always
// true for an opcode that is not checked).
bool EventValueInRange(const CPestraEventDefinitions& defs, int nOpcode, double dValue);
// "Out of range for event: <label> . Please enter a value between <min> and <max>".
QString EventRangeMessage(const CPestraEventDefinitions& defs, int nOpcode);
// The time column: "Initial Value" for an initial event, else the time to the document's
// retention-time decimals.
QString FormatEventTime(bool bInitial, double dTime, int nRTDecimals);
// The time column read back: 0 for "Initial Value" and for what is not a number.
double ReadEventTime(const QString& text);
// A row's text in the history records: time, label and value joined by ":".
QString EventRowText(const QString& time, const QString& label, const QString& value);

extern const char* const kCannotDeleteInitial;  // "Cannot delete an initial entry."
extern const char* const kCannotChangeInitial;  // "Cannot change an initial entry time or event."
extern const char* const kChooseEvent;          // Add or Change with no event chosen

// An initial row is never deleted.
bool CanDeleteRow(bool bCurrentRowInitial);
// An initial row keeps its time and event: only its value may change.
bool CanChangeRow(bool bRowInitial, double dRowTime, int nRowOpcode, double dNewTime, int nNewOpcode);

// --- the integration pages' ranges ---

struct SettingRange {
    const char* pszName;   // the setting, for messages and tests
    int nPage;             // the page number in the identification sheet (3, 4, 6, 7, 8)
    double dMin, dMax;     // the shown range, both ends included
    double (*pfnShown)(const CComponentIO&, const COptions&);  // the shown value of a record
};
// Every range-checked setting of the integration pages, with the shown value of a record.
const std::vector<SettingRange>& IntegrationRanges();

} // namespace integration
