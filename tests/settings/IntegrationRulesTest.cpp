// The integration pages' rules without windows: shown and stored forms, the smoothing
// rule, event values and rows, and the ranges against the records' defaults.
#include <gtest/gtest.h>

#include "settings/IntegrationRules.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/PestraEvents.h"

#include <cmath>

namespace {

using namespace integration;

// Checks the conversions between what an integration page shows and what a record stores, and the
// decisions taken on those values. Shown and stored forms are tested as pairs of function
// pointers, so one loop covers three kinds of conversion. Event tests format a value or time and
// feed the resulting text to the matching reader, which exposes what is lost in the text. The last
// test ties the parts together by running a new component's defaults through the page ranges and
// the event ranges.
TEST(IntegrationRules, ShownAndStoredFormsBothWays) {
    struct Case { const char* what; double (*toShown)(double); double (*toStored)(double); double stored, shown; };
    // Rise is (factor - 1) * 100, so 1.125 shows as 12.5; the cutoff is a reciprocal, so 0.005
    // shows as 200; tolerance is a fraction times 100. A cutoff of 0 maps to 0 in both directions
    // instead of being divided.
    const Case cases[] = {
        {"rise 1.05", RisePercentFromFactor, RiseFactorFromPercent, 1.05, 5.0},
        {"rise 12.5 %", RisePercentFromFactor, RiseFactorFromPercent, 1.125, 12.5},
        {"rise at its minimum", RisePercentFromFactor, RiseFactorFromPercent, 1.001, 0.1},
        {"rise of nothing", RisePercentFromFactor, RiseFactorFromPercent, 1.0, 0.0},
        {"cutoff 100", PeakSNCutoffFromRecip, RecipFromPeakSNCutoff, 0.01, 100.0},
        {"cutoff 200", PeakSNCutoffFromRecip, RecipFromPeakSNCutoff, 0.005, 200.0},
        {"cutoff at its minimum", PeakSNCutoffFromRecip, RecipFromPeakSNCutoff, 0.02, 50.0},
        {"cutoff at its maximum", PeakSNCutoffFromRecip, RecipFromPeakSNCutoff, 0.0001, 10000.0},
        {"no cutoff stored", PeakSNCutoffFromRecip, RecipFromPeakSNCutoff, 0.0, 0.0},
        {"tolerance 10 %", TolerancePercentFromFraction, FractionFromTolerancePercent, 0.1, 10.0},
        {"tolerance 25 %", TolerancePercentFromFraction, FractionFromTolerancePercent, 0.25, 25.0},
        {"tolerance 100 %", TolerancePercentFromFraction, FractionFromTolerancePercent, 1.0, 100.0},
        {"tolerance 0", TolerancePercentFromFraction, FractionFromTolerancePercent, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The allowed error grows with the shown value, 1e-5 at 10000, and the floor of 1.0 keeps
        // it above zero when 0 is expected. Stored values are at most 1.125 here, so a fixed 1e-12
        // is enough for them.
        EXPECT_NEAR(c.toShown(c.stored), c.shown, 1e-9 * std::max(1.0, c.shown));
        EXPECT_NEAR(c.toStored(c.shown), c.stored, 1e-12);
        EXPECT_TRUE(std::isfinite(c.toShown(c.stored)));
    }
}

// The advanced pages' region: loaded into the edit's first pair, stored back without
// touching an unchanged region, an emptied edit standing for (0, 0); the chromatogram's
// range only for a region turned on with none stored.
TEST(IntegrationRules, NoiseRegionLoadStoreAndDefault) {
    CComponentIO c;
    c.SetNoiseRegion(1.5, 2.25);
    OV_RngStruct<double> ranges;
    LoadNoiseRegion(ranges, c);
    // Loading writes only into an existing first pair and never adds one, so the caller has to
    // append a pair beforehand.
    EXPECT_EQ(ranges.Count(), 0) << "no pair to load into";
    ranges.Append(0.0, 0.0);
    LoadNoiseRegion(ranges, c);
    EXPECT_EQ(ranges[0], OV_Pair<double>(1.5, 2.25));

    ranges[0] = OV_Pair<double>(3.0, 4.0);
    StoreNoiseRegion(ranges, c);
    EXPECT_EQ(c.NoiseRegionStart(), 3.0);
    EXPECT_EQ(c.NoiseRegionEnd(), 4.0);

    // Storing from an empty list changes both sides: the list itself gains a (0, 0) pair with flag
    // 0, and the component's region of 3.0 to 4.0 is reset to zeros.
    OV_RngStruct<double> emptied;
    StoreNoiseRegion(emptied, c);
    // Fatal on purpose, because the next check indexes the first pair.
    ASSERT_EQ(emptied.Count(), 1);
    EXPECT_EQ(emptied[0], OV_Pair<double>(0.0, 0.0));
    EXPECT_EQ(emptied.Flag(), 0);
    EXPECT_EQ(c.NoiseRegionStart(), 0.0);
    EXPECT_EQ(c.NoiseRegionEnd(), 0.0);

    struct Case { const char* what; double storedStart, storedEnd, listStart, listEnd, shownStart, shownEnd; bool taken; };
    // The shown range is taken only when the stored region and the list are both zero and the
    // chromatogram has a range to offer. A typed 0.5 to 0.7 therefore wins over 1.0 to 2.0 even
    // with nothing stored.
    const Case cases[] = {
        {"none stored, list at 0", 0, 0, 0, 0, 1.0, 2.0, true},
        {"a stored region stays", 1.5, 2.5, 1.5, 2.5, 1.0, 2.0, false},
        {"a typed range stays", 0, 0, 0.5, 0.7, 1.0, 2.0, false},
        {"the chromatogram shows no range", 0, 0, 0, 0, 0.0, 0.0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CComponentIO s;
        // For the cases with none stored, the setter is skipped so that the component keeps the
        // region it was constructed with.
        if (k.storedStart != 0.0 || k.storedEnd != 0.0)
            s.SetNoiseRegion(k.storedStart, k.storedEnd);
        OV_RngStruct<double> list;
        list.Append(k.listStart, k.listEnd);
        EXPECT_EQ(DefaultNoiseRegion(list, s, k.shownStart, k.shownEnd), k.taken);
        // The return value and the list must agree: on false the pair is left exactly as it was.
        EXPECT_EQ(list[0], k.taken ? OV_Pair<double>(k.shownStart, k.shownEnd) : OV_Pair<double>(k.listStart, k.listEnd));
    }
}

TEST(IntegrationRules, KelvoWholeNumbersAreRounded) {
    struct Case { double stored; int n; const char* text; };
    // Halves go away from zero: 7.5 gives 8 and -2.5 gives -3. Truncation would give 7 and -2.
    const Case cases[] = {{40.0, 40, "40"}, {7.5, 8, "8"}, {7.49, 7, "7"}, {0.0, 0, "0"}, {-2.5, -3, "-3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(KelvoInt(c.stored), c.n);
        EXPECT_EQ(KelvoIntText(c.stored), QString::fromLatin1(c.text));
    }
}

TEST(IntegrationRules, SmoothingTakesTheNextOddNumber) {
    struct Case { int typed; int kept; };
    // The highest entry raised is 14, to 15. 0 and 16 must come back unchanged: adding one to 0
    // would turn a refused entry into an accepted 1.
    const Case cases[] = {
        {2, 3}, {4, 5}, {8, 9}, {14, 15},   // even entries raised
        {1, 1}, {5, 5}, {15, 15},           // odd entries stay
        {0, 0}, {16, 16}, {17, 17}, {-2, -2}, // left to the range check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(RaisedSmoothing(c.typed), c.kept);
        // The predicate has to agree with the conversion, true for 8, which becomes 9, and false
        // for 5 or 16, which stay.
        EXPECT_EQ(SmoothingRaises(c.typed), c.kept != c.typed);
    }
    struct Text { const char* text; int n; };
    // Surrounding spaces are ignored, but text that is not a whole number gives 0, so "4.5" is not
    // cut to 4. That 0 is then not raised either.
    for (const Text& t : {Text{"4", 4}, Text{" 12 ", 12}, Text{"-3", -3}, Text{"", 0}, Text{"abc", 0}, Text{"4.5", 0}}) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(SmoothingFromText(QString::fromLatin1(t.text)), t.n);
    }
}

TEST(IntegrationRules, EventValuesByType) {
    const CPestraEventDefinitions defs;
    struct Case { int opcode; double value; const char* text; double readBack; };
    // The value read back comes from the text, not from the original number, so 0.12345 returns as
    // 0.123 and a switch value of -1.0 returns as 1.0. An action has no value to show and reads
    // back as its default from the definitions.
    const Case cases[] = {
        {kPestraPeakWidth, 0.25, "0.250", 0.25},         // number: three decimals
        {kPestraPeakWidth, 0.12345, "0.123", 0.123},     // rounded by its text
        {kPestraBunchFactor, 4.0, "4.000", 4.0},         // count: as a number
        {kPestraIntegration, 1.0, "On", 1.0},            // on / off
        {kPestraIntegration, 0.0, "Off", 0.0},
        {kPestraValleyDetection, 0.5, "On", 1.0},        // any value but 0 is on
        {kPestraTangentSkim, -1.0, "On", 1.0},           // switch
        {kPestraTangentSkim, 0.0, "Off", 0.0},
        {kPestraForceBaseline, 3.0, "NA", defs.EventDefault(kPestraForceBaseline)},  // action
        {-99, 3.0, "NA", 0.0},                           // unknown opcode: no value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        const QString text = FormatEventValue(defs.EventType(c.opcode), c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(ReadEventValue(defs, c.opcode, text), c.readBack);
    }
    // Texts that are no numbers, and switch texts other than "On".
    EXPECT_EQ(ReadEventValue(defs, kPestraThreshold, QStringLiteral("x")), 0.0);
    // The match is case-sensitive, so a lower-case "on" counts as off.
    EXPECT_EQ(ReadEventValue(defs, kPestraIntegration, QStringLiteral("on")), 0.0);
    EXPECT_EQ(ReadEventValue(defs, kPestraIntegration, QStringLiteral("NA")), 0.0);
}

TEST(IntegrationRules, EventRangeEndsAndTheMessage) {
    const CPestraEventDefinitions defs;
    // Definitions are listed by position, and the opcode has to be looked up from it before
    // anything else can be asked.
    for (int item = 0; item < defs.NumEventDefintions(); ++item) {
        const int op = defs.EventOPCodeForItem(item);
        SCOPED_TRACE(defs.EventLabel(op).toStdString());
        const double lo = defs.EventMinVal(op), hi = defs.EventMaxVal(op);
        const bool checked = EventValueChecked(defs.EventType(op));
        EXPECT_EQ(checked, defs.EventType(op) != kEventAction);
        // Both ends belong to the range, and the default must lie within it too.
        EXPECT_TRUE(EventValueInRange(defs, op, lo));
        EXPECT_TRUE(EventValueInRange(defs, op, hi));
        EXPECT_TRUE(EventValueInRange(defs, op, defs.EventDefault(op)));
        // The step outside is at least 0.001 and grows with the limit: an end of 10 is tested at
        // 10.001, an end of 1000000 at 1000001.
        const double below = lo - std::max(1e-3, std::abs(lo) * 1e-6), above = hi + std::max(1e-3, hi * 1e-6);
        // Types that are not checked accept values beyond both ends, hence the expected result of
        // !checked.
        EXPECT_EQ(EventValueInRange(defs, op, below), !checked);
        EXPECT_EQ(EventValueInRange(defs, op, above), !checked);
    }
    // The text is compared exactly, including the space before the full stop. Limits have three
    // decimals for counts as well, so 64 reads 64.000.
    EXPECT_EQ(EventRangeMessage(defs, kPestraPeakWidth),
              QStringLiteral("Out of range for event: Peak Width . Please enter a value between 0.001 and 10.000"));
    EXPECT_EQ(EventRangeMessage(defs, kPestraBunchFactor),
              QStringLiteral("Out of range for event: Bunch Factor . Please enter a value between 1.000 and 64.000"));
}

TEST(IntegrationRules, EventRowTexts) {
    struct Case { bool initial; double time; int decimals; const char* text; double readBack; };
    // An initial row ignores its time: 5.0 shows the fixed label, which reads back as 0. For other
    // rows the decimals decide what survives, 1.23456 returning as 1.23 or 1.235.
    const Case cases[] = {
        {false, 1.23456, 2, "1.23", 1.23},
        {false, 1.23456, 3, "1.235", 1.235},
        {false, 0.0, 2, "0.00", 0.0},
        {true, 5.0, 2, "Initial Value", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = FormatEventTime(c.initial, c.time, c.decimals);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(ReadEventTime(text), c.readBack);
    }
    EXPECT_EQ(EventRowText(QStringLiteral("1.50"), QStringLiteral("Threshold"), QStringLiteral("5.000")),
              QStringLiteral("1.50:Threshold:5.000"));
}

TEST(IntegrationRules, InitialRowsKeepTheirTimeAndEvent) {
    EXPECT_TRUE(CanDeleteRow(false));
    EXPECT_FALSE(CanDeleteRow(true));
    struct Case { const char* what; bool initial; double newTime; int newOpcode; bool allowed; };
    const double t = 0.0;
    const int op = kPestraInitThreshold;
    // An initial row may change its value but neither its time nor its opcode. Opcodes are
    // compared, not labels, so kPestraThreshold is refused for a row holding kPestraInitThreshold
    // although both have the same label.
    const Case cases[] = {
        {"initial row, value only", true, t, op, true},
        {"initial row, new time", true, 1.5, op, false},
        {"initial row, timed event of the same label", true, t, kPestraThreshold, false},
        {"timed row, new time and event", false, 1.5, kPestraPeakWidth, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CanChangeRow(c.initial, t, op, c.newTime, c.newOpcode), c.allowed);
    }
}

TEST(IntegrationRules, DefaultsLieInsideTheirPagesRanges) {
    const CComponentIO component;
    const COptions options;
    // The engine's own cutoff of 100, stored as its reciprocal.
    EXPECT_DOUBLE_EQ(component.SorvanePeakSNCutoffRecip(), 0.01);
    for (const SettingRange& r : IntegrationRanges()) {
        SCOPED_TRACE(r.pszName);
        EXPECT_LE(r.dMin, r.dMax);
        // Limits are in the form the page shows, so the default is converted before comparing: the
        // stored 0.01 is judged as a cutoff of 100.
        const double v = r.pfnShown(component, options);
        EXPECT_GE(v, r.dMin);
        EXPECT_LE(v, r.dMax);
    }
    // A new component's events: initial ones, each inside its own range.
    const CPestraEventDefinitions defs;
    const CPestraEventList events = component.PestraEventList();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(events.NumEvents(), 0);
    for (int i = 0; i < events.NumEvents(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(defs.IsOPCodeInitialEvent(events[i].OPCode()));
        EXPECT_TRUE(EventValueInRange(defs, events[i].OPCode(), events[i].Value()));
    }
}

}  // namespace
