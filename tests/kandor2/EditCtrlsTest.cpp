// The validated edits and the scan filter choice: their texts, their own checks and
// messages, and exchanges that write only when every control passed.
#include "KandorTestSupport.h"
#include "platform/PromptService.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/raw/Filter.h"
#include "suite/kandor2/ScanFilterCombo.h"

namespace {

using platform::IDOK;

// Each case gets a fresh edit limited to 1.0 to 999.0. A null typed text leaves what Initialize
// wrote, while an empty one clears the edit, and an emptied edit is refused like a wrong number.
TEST(EditCtrls, DoubleTextsAndChecks) {
    struct Case { const char* name; double value; int width, decimals; bool readOnly; const char* typed; const char* shown; bool ok; };
    // The width of 9 adds no blanks: 12.3456 at 2 decimals shows as "12.35". The read-only case
    // lies below the minimum and still passes, because a value the user cannot change is not held
    // to the limits.
    const Case cases[] = {
        {"value in the program's format", 12.3456, 9, 2, false, nullptr, "12.35", true},
        {"no padding to the width", 5.0, 9, 3, false, nullptr, "5.000", true},
        {"read-only out of range keeps its sign", -3.5, 9, 2, true, nullptr, "-3.50", true},
        {"typed below the minimum", 5.0, 9, 2, false, "0.5", "0.5", false},
        {"typed above the maximum", 5.0, 9, 2, false, "1000", "1000", false},
        {"typed text that is no number", 5.0, 9, 2, false, "abc", "abc", false},
        {"emptied", 5.0, 9, 2, false, "", "", false},
        {"typed limit itself", 5.0, 9, 2, false, "999", "999", true},
    };
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget w;
        CKW_DoubleEditCtrl edit(&w);
        edit.setReadOnly(c.readOnly);
        edit.Initialize(c.value, 1.0, 999.0, c.width, c.decimals, 0, 0);
        if (c.typed) {
            // The initial text is removed first, so the keys replace it instead of adding to it;
            // for the empty case this step does all the work.
            edit.selectAll();
            edit.del();
            QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        }
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown));
        // The answer has to be queued before CheckValue, which raises the message while it runs.
        // Pending() back at 0 then shows that the message really came.
        if (!c.ok)
            prompts.ExpectMessage(IDOK, QStringLiteral("between 1.00 and 999.00"));
        EXPECT_EQ(edit.CheckValue(), c.ok);
        EXPECT_EQ(prompts.Pending(), 0);
    }
    EXPECT_EQ(prompts.Failures(), QStringList());
}

TEST(EditCtrls, IntAndStringChecks) {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    QWidget w;
    CKW_IntEditCtrl points(&w);
    points.Initialize(7, 1, 15);
    EXPECT_EQ(points.text(), QStringLiteral("7"));
    struct Case { const char* typed; bool ok; };
    // The upper limit itself passes and the next integer does not. "2.5" lies within 1 to 15 but
    // is refused because it is no integer.
    for (const Case c : {Case{"15", true}, Case{"16", false}, Case{"2.5", false}, Case{"-1", false}}) {
        SCOPED_TRACE(c.typed);
        points.setText(QString::fromLatin1(c.typed));
        if (!c.ok)
            prompts.ExpectMessage(IDOK, QStringLiteral("between 1 and 15"));
        EXPECT_EQ(points.CheckValue(), c.ok);
    }
    CKW_StringEditCtrl keys(&w);
    // The text has 15 characters and the limit is 10, so Initialize cuts it to the first ten; the
    // shortened text then passes its check without a message.
    keys.Initialize(QStringLiteral("ABCDEFGHIJ-more"), 10);
    EXPECT_EQ(keys.text(), QStringLiteral("ABCDEFGHIJ"));
    EXPECT_TRUE(keys.CheckValue());
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

TEST(EditCtrls, RangeTextsParseAndLimits) {
    struct Case { const char* name; const char* text; int count; double low0, high0; bool ok; };
    // A count of -1 marks text that does not parse, and 0 an empty list, which is valid. Parsing
    // and checking are separate: "200-100" parses as one range from 200 to 100, and only
    // CheckValue refuses it. A single value becomes a range with equal ends, so "127.1" gives
    // 127.1 to 127.1.
    const Case cases[] = {
        {"one range", "100-200", 1, 100, 200, true},
        {"a single value and a range", "127.1, 300-310.5", 2, 127.1, 127.1, true},
        {"semicolons and blanks", " 100 - 200 ;300 ", 2, 100, 200, true},
        {"none", "NA", 0, 0, 0, true},
        {"empty", "", 0, 0, 0, true},
        {"open end", "100-", -1, 0, 0, false},
        {"empty item", "100,,200", -1, 0, 0, false},
        {"low above high", "200-100", 1, 200, 100, false},
        {"outside the limits", "5-20", 1, 5, 20, false},
        {"too many ranges", "100, 200, 300", 3, 100, 100, false},
    };
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OV_RngStruct<double> parsed;
        const bool parses = CKW_DoubleRangeEditCtrl::ParseRanges(QString::fromLatin1(c.text), parsed);
        EXPECT_EQ(parses, c.count >= 0);
        // Ranges are compared only when some are expected; what a failed parse leaves in the list
        // is not pinned down.
        if (c.count > 0) {
            EXPECT_EQ(parsed.Count(), c.count);
            EXPECT_DOUBLE_EQ(parsed[0].first, c.low0);
            EXPECT_DOUBLE_EQ(parsed[0].second, c.high0);
        }
        QWidget w;
        CKW_DoubleRangeEditCtrl edit(&w);
        // With limits of 10 to 2000, "5-20" fails by its low end; "100, 200, 300" has every value
        // inside and fails by its third range.
        edit.Initialize(OV_RngStruct<double>(), 10.0, 2000.0, 12, 2, 2, 1, 0, 0, 0, 0, 0, 0);
        edit.setText(QString::fromLatin1(c.text));
        if (!c.ok)
            prompts.ExpectMessage(IDOK);
        EXPECT_EQ(edit.CheckValue(), c.ok);
        EXPECT_EQ(prompts.Pending(), 0);
    }
    // The text of a list is the audit text of the same list.
    OV_RngStruct<double> ranges;
    // One entry has equal ends and the other more digits than the 2 shown, so both forms and the
    // rounding are compared.
    ranges.Append(127.1, 127.1);
    ranges.Append(300.0, 310.456);
    QWidget w;
    CKW_DoubleRangeEditCtrl edit(&w);
    edit.Initialize(ranges, 10.0, 2000.0, 12, 2, 100, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(edit.text(), FormatMassRangeList(nullptr, ranges, 2));
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// A page of two edits: a refused second entry keeps the valid first one out as well.
TEST(EditCtrls, AnExchangeWritesOnlyWhenEveryControlPasses) {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    PageFields fields;
    CountingPage page(10497, QStringLiteral("Identification"), &fields);
    // Called directly because no sheet shows this page; it gives the edits their limits and first
    // texts, so it must come before setText.
    page.OnInitDialog();
    page.m_pRT->setText(QStringLiteral("8.25"));
    page.m_pPoints->setText(QStringLiteral("40"));
    prompts.ExpectMessage(IDOK, QStringLiteral("between 1 and 15"));
    // DoDataExchange takes the time before the points, so 8.25 has already passed when 40 is
    // refused. The time field still holds 5.0, which means that values are held back until the
    // whole exchange succeeds.
    EXPECT_FALSE(page.UpdateData(true));
    EXPECT_EQ(fields.rt, 5.0);
    EXPECT_EQ(fields.points, 7);
    // Only the points are corrected; 8.25 is still in its edit and is written by this second
    // exchange.
    page.m_pPoints->setText(QStringLiteral("9"));
    EXPECT_TRUE(page.UpdateData(true));
    EXPECT_EQ(fields.rt, 8.25);
    EXPECT_EQ(fields.points, 9);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

TEST(ScanFilters, TextsAtTheFiltersPrecision) {
    struct Case { const char* text; int precision; const char* expected; };
    // The precision governs masses and ranges alike: at 1 decimal, 445.1234 becomes 445.1 and
    // 50-500 becomes 50.0-500.0. Repeated blanks shrink to one, and an empty text stays empty.
    const Case cases[] = {
        {"MS1 + Full [100-1000]", 2, "MS1 + Full [100.00-1000.00]"},
        {"MS2  -  Full 445.1234 [50-500]", 1, "MS2 - Full 445.1 [50.0-500.0]"},
        {"", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CKW_FilterStruct s = CKW_FilterStruct::ParseFilterStructString(QString::fromLatin1(c.text), c.precision);
        EXPECT_EQ(s.ToString(), QString::fromLatin1(c.expected));
        CFilter filter;
        s.ToCFilter(filter);
        // The same arguments serve all cases, yet the second expects one decimal: the precision
        // carried over by ToCFilter decides the text.
        EXPECT_EQ(filter.GetFilterString(-1, -1, 2), QString::fromLatin1(c.expected));
        EXPECT_EQ(filter.FilterMassPrecision(), c.precision);
    }

    QWidget w;
    CKW_ScanFilterComboBoxCtrl combo(&w);
    // At 2 decimals the first two texts are the same filter, so they share an item and the MS2
    // filter gets index 1.
    combo.Initialize({"MS1 + Full [100-1000]", "MS1 + Full [100.00-1000.00]", "MS2 + Full 445.12 [50-500]"}, 8, 2, 2, 0);
    EXPECT_EQ(combo.count(), 2);   // one item per filter
    // Written with "50.0" where the list was given "50", so the match must be by filter and not by
    // the text as entered.
    combo.SetFilter(CKW_FilterStruct::ParseFilterStructString(QStringLiteral("MS2 + Full 445.12 [50.0-500.0]"), 2));
    EXPECT_EQ(combo.currentIndex(), 1);
    // A filter outside the list clears the selection but stays readable as the edit text.
    combo.SetFilter(CKW_FilterStruct::ParseFilterStructString(QStringLiteral("MS3 + Full"), 2));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("MS3 + Full"));
    combo.setEditText(QStringLiteral("MS1 + SIM [499.5-500.5]"));
    EXPECT_EQ(combo.GetFilter().ToString(), QStringLiteral("MS1 + SIM [499.50-500.50]"));
}

} // namespace
