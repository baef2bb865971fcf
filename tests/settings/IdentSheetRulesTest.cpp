// The identification sheet's rules without windows: page sets and swaps, the
// Identification page's trace layouts, the Detection page's blocks and the rows a grid's
// records name.
#include <gtest/gtest.h>

#include "settings/IdentSheetRules.h"

#include <string>

namespace {

using namespace identsheet;

// Runs identsheet's window-free rule functions against tables of inputs and expected results. Page
// sets and swaps belong together: a swap has to land on a page that the new algorithm's set
// contains, so a change to one table usually calls for a change in the other. The layout tests
// turn a selection into a struct of flags and compare them one by one, while the grid test
// compares whole lists of row changes. Table rows use EXPECT checks under a SCOPED_TRACE, so a
// failing row is named and the rows after it still run.
TEST(IdentSheetRules, PageSetsAndFirstPages) {
    struct Case { int algorithm; std::vector<int> pages; int first; };
    // Vectors compare element by element, so the order of the pages counts as well as which ones
    // are present. In each row the first active page is the third entry, right after 1 and 2. An
    // algorithm of -1 falls back to the kSorvane pages.
    const Case cases[] = {
        {kSorvane, {1, 2, 3, 4, 5}, 3},
        {kKelvo, {1, 2, 6, 7, 5}, 6},
        {kMirren, {1, 2, 8, 5}, 8},
        {kPlainpeak, {1, 2, 3, 4, 5}, 3},   // Plainpeak gets the Sorvane pages
        {-1, {1, 2, 3, 4, 5}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.algorithm);
        EXPECT_EQ(PageSet(c.algorithm), c.pages);
        EXPECT_EQ(FirstActivePage(c.algorithm), c.first);
    }
}

TEST(IdentSheetRules, ActivePageAfterEverySwap) {
    // Each page that can be active under the old algorithm, against each new algorithm.
    struct Case { int active; int toKelvo, toMirren, toSorvane; };
    // A -1 marks a page that already belongs to the new algorithm's set, so there is no swap to
    // check. Pages 3 and 4 pair with 6 and 7 in both directions, but all four lead to the single
    // page 8. Going back from 8 gives the first of a pair: 4 to 8 to 3, not 4 again.
    const Case cases[] = {
        {3, 6, 8, -1}, {4, 7, 8, -1}, {6, -1, 8, 3}, {7, -1, 8, 4}, {8, 6, -1, 3},
        {5, 5, 5, 5}, {1, 1, 1, 1}, {2, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        if (c.toKelvo > 0) {
            EXPECT_EQ(ActivePageAfterSwap(c.active, kKelvo), c.toKelvo);
        }
        if (c.toMirren > 0) {
            EXPECT_EQ(ActivePageAfterSwap(c.active, kMirren), c.toMirren);
        }
        if (c.toSorvane > 0) {
            EXPECT_EQ(ActivePageAfterSwap(c.active, kSorvane), c.toSorvane);
            // kPlainpeak shares kSorvane's page set, so a swap to it must land on the same page.
            EXPECT_EQ(ActivePageAfterSwap(c.active, kPlainpeak), c.toSorvane);
        }
    }
    // Page 5 is in the list although every page set above has it; pages 1 and 2 stay out. Within a
    // pair the higher page goes first: 7 before 6, 4 before 3.
    EXPECT_EQ(SwapRemovalOrder(), (std::vector<int>{5, 7, 6, 4, 3, 8}));
}

TEST(IdentSheetRules, TraceFamiliesAndOperators) {
    struct Case { int device; int low, high; int defaultPosition; };
    // Device 9 has no family of its own and expects the values of device 1. The default position
    // is not a trace type: device 3 expects 1, which lies outside its bounds of 20 to 24.
    const Case cases[] = {{0, -1, 4, 1}, {1, 10, 15, 0}, {2, 40, 45, 0}, {3, 20, 24, 1}, {4, 30, 35, 0}, {9, 10, 15, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(TraceBoundsForDevice(c.device).nLow, c.low);
        EXPECT_EQ(TraceBoundsForDevice(c.device).nHigh, c.high);
        EXPECT_EQ(DefaultTracePosition(c.device), c.defaultPosition);
    }
    for (int t : {1, 22})
        EXPECT_FALSE(OperatorAllowsPlus(t)) << t;
    for (int t : {0, 2, 11, 21, 23, 31, 44})
        EXPECT_TRUE(OperatorAllowsPlus(t)) << t;
}

TEST(IdentSheetRules, TraceLayouts) {
    struct Case {
        int trace; bool op;
        bool mass, wave, labelEnabled, bpmr, onetwo, wave12, range1, narrow, range2, filter;
    };
    // The flags are given by position and are all bool, so a column added or moved in the struct
    // shifts the expectations without a compile error. In these rows narrow and range2 go
    // together, and each such row has exactly one of bpmr, onetwo and wave12. Trace 1 differs: its
    // operator enables the label and the first range but brings no second range.
    const Case cases[] = {
        {0, false, true, false, true, false, false, false, true, false, false, true},
        {0, true, false, false, false, false, true, false, true, true, true, true},
        {21, true, false, false, false, false, false, true, true, true, true, false},
        {21, false, false, true, true, false, false, false, true, false, false, false},
        {1, false, true, false, false, false, false, false, false, false, false, true},
        {1, true, true, false, true, false, false, false, true, false, false, true},
        {22, false, false, true, false, false, false, false, false, false, false, false},
        {2, true, false, false, false, true, false, false, true, true, true, true},
        {23, true, false, false, false, false, false, true, true, true, true, false},
        {12, false, false, true, false, false, false, false, false, false, false, false},
        {33, true, false, true, false, false, false, false, false, false, false, false},
        {41, false, false, true, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The same trace can appear with and without an operator, so the number alone would not
        // identify the failing row.
        SCOPED_TRACE(std::to_string(c.trace) + (c.op ? " with operator" : ""));
        const TraceLayout l = LayoutForTraceType(c.trace, c.op);
        EXPECT_TRUE(l.bChanged);
        EXPECT_EQ(l.bMassLabel, c.mass);
        EXPECT_EQ(l.bWaveLabel, c.wave);
        EXPECT_EQ(l.bLabelEnabled, c.labelEnabled);
        EXPECT_EQ(l.bBpMr, c.bpmr);
        EXPECT_EQ(l.bOneTwo, c.onetwo);
        EXPECT_EQ(l.bWave1Two, c.wave12);
        EXPECT_EQ(l.bRange1Enabled, c.range1);
        EXPECT_EQ(l.bRange1Narrow, c.narrow);
        EXPECT_EQ(l.bRange2, c.range2);
        EXPECT_EQ(l.bScanFilter, c.filter);
    }
    // With no layout for trace 45, bChanged stays false; the other flags carry no expectation
    // here.
    EXPECT_FALSE(LayoutForTraceType(45, true).bChanged);
}

TEST(IdentSheetRules, DetectionBlocks) {
    struct Case {
        const char* name; bool spectrum; int device; bool exclusion; bool manual;
        bool button, notice, search, ionRatio, groupOnly, three, uncheck;
    };
    // Spectrum search and ion ratio never appear together in these rows. The exclusion flag turns
    // off the button and both blocks even on device 0, and is the one case that asks for the ion
    // ratio to be unchecked. A manual target keeps the highest peak blocks and adds the
    // three-column grid.
    const Case cases[] = {
        {"spectrum on MS", true, 0, false, false, true, false, true, false, false, false, false},
        {"highest peak on MS", false, 0, false, false, true, false, false, true, false, false, false},
        {"manual target", false, 0, false, true, true, false, false, true, false, true, false},
        {"exclusion flag", false, 0, true, false, false, false, false, false, false, false, true},
        {"non-MS detector", false, 3, false, false, false, true, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DetectionLayout l = LayoutForSelection(c.spectrum, c.device, c.exclusion, c.manual);
        EXPECT_EQ(l.bSpectrumButton, c.button);
        EXPECT_EQ(l.bNonMsNotice, c.notice);
        EXPECT_EQ(l.bSpectrumSearch, c.search);
        EXPECT_EQ(l.bIonRatio, c.ionRatio);
        EXPECT_EQ(l.bIonRatioGroupOnly, c.groupOnly);
        EXPECT_EQ(l.bThreeColumnGrid, c.three);
        EXPECT_EQ(l.bUncheckIonRatio, c.uncheck);
    }
}

TEST(IdentSheetRules, GridRowChanges) {
    // Rows "key:value", matched by their key as the grids match rows by mass.
    using Rows = std::vector<std::string>;
    // A row without a colon would be its own key, since find then returns npos and substr takes
    // the whole string.
    auto key = [](const std::string& row) { return row.substr(0, row.find(':')); };
    struct Case { const char* what; Rows before, after; std::vector<RowChange> changes; };
    // A change is {index before, index after}, with -1 for the side where the row does not exist.
    // In the combined case key 1 has a new value, giving {0, 0}; key 2 is gone, giving {1, -1};
    // key 3 is equal and gives nothing; key 4 is new at index 2, giving {-1, 2}. Edits and
    // deletions come in the old order, additions after them.
    const Case cases[] = {
        {"unchanged", {"1:a", "2:b"}, {"1:a", "2:b"}, {}},
        {"appended at the end", {"1:a"}, {"1:a", "2:b"}, {{-1, 1}}},
        {"first row of an empty grid", {}, {"1:a"}, {{-1, 0}}},
        {"one value edited", {"1:a", "2:b", "3:c"}, {"1:a", "2:B", "3:c"}, {{1, 1}}},
        {"middle row deleted", {"1:a", "2:b", "3:c"}, {"1:a", "3:c"}, {{1, -1}}},
        {"every row deleted", {"1:a", "2:b"}, {}, {{0, -1}, {1, -1}}},
        {"a key changed: the old row goes, a new one comes", {"1:a", "2:b"}, {"1:a", "5:b"}, {{1, -1}, {-1, 1}}},
        {"rows in another order are unchanged", {"1:a", "2:b"}, {"2:b", "1:a"}, {}},
        {"edit, delete and add at once", {"1:a", "2:b", "3:c"}, {"1:A", "3:c", "4:d"}, {{0, 0}, {1, -1}, {-1, 2}}},
        {"a repeated key matches one row each", {"1:a", "1:b"}, {"1:a"}, {{1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RowChanges(c.before, c.after, key), c.changes);
    }
}

} // namespace
