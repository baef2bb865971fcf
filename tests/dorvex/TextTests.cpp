// Display texts of the codes, trace families and combo positions, and the number rule.

#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/TranslateText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Compares code-to-text lookups, trace type mappings and number conversions with literal expected
// values. The tests share no fixture or state, so they can run in any order. Table-driven cases
// check forward mappings, the way back where there is one, and the result for input outside the
// known range.
TEST(Texts, CalibrationTextsEqualTheSettingsListItems)
{
    // The array position is the code passed in, so order matters: code 2 must give "Linear
    // Log-Log".
    const char* curves[] = {"Linear", "Quadratic", "Linear Log-Log", "Quadratic Log-Log",
                            "Average RF", "Point-to-Point", "Cubic Spline", "Locally Weighted"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(TranslateCurveIndexToString(i), QString::fromLatin1(curves[i]));
    const char* weights[] = {"Equal", "1/X", "1/X^2", "1/Y", "1/Y^2", "1/s^2"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(TranslateWeightingIndexToString(i), QString::fromLatin1(weights[i]));
    EXPECT_EQ(TranslateOriginIndexToString(0), QStringLiteral("Ignore"));
    EXPECT_EQ(TranslateOriginIndexToString(2), QStringLiteral("Include"));
    EXPECT_EQ(TranslateResponseIndexToString(1), QStringLiteral("Height"));
    EXPECT_EQ(TranslatePeakDetIndexToString(1), QStringLiteral("Highest Peak"));
    EXPECT_EQ(TranslateResultsTypeToString(0), QStringLiteral("Standard"));
    EXPECT_EQ(TranslateResultsTypeToString(3), QStringLiteral("Unknown"));
    // The function returns the bare name; the caller appends the suffix.
    EXPECT_EQ(PeakDetectionString(2) + QStringLiteral(" Integration"), QStringLiteral("Mirren Integration"));
    EXPECT_EQ(TranslateEdgeTypeToString(5), QStringLiteral("Tilt"));
    // A code without a name gives a readable text, not an empty one; curve index 8, one past the
    // table above, does the same.
    EXPECT_EQ(TranslateEdgeTypeToString(6), QStringLiteral("Unknown"));
    EXPECT_EQ(TranslateDetectionMethodToString(5), QStringLiteral("Reworked"));
    EXPECT_EQ(TranslateCurveIndexToString(8), QStringLiteral("Unknown"));
    for (int d = 0; d < 5; ++d)
        EXPECT_FALSE(TranslateDeviceTypeToString(d).isEmpty());
}

TEST(Texts, TraceFamiliesAndComboPositions)
{
    struct Case { int device; QList<int> offered; };
    // List order is combo order, and devices 1 and 9 share one family.
    const Case cases[] = {
        {0, {0, 1, 2}}, {1, {11, 12, 13, 14}}, {9, {11, 12, 13, 14}},
        {2, {41, 42, 43, 44}}, {3, {21, 22, 23}}, {4, {31, 32, 33, 34}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TraceTypesForDevice(c.device), c.offered) << c.device;
        for (int pos = 0; pos < c.offered.size(); ++pos) {
            // Position to type and back must agree: for device 2, position 1 gives 42, and 42
            // gives 1 again.
            const int t = TranslateTraceCBIndexToEnum(pos, c.device, 46);
            EXPECT_EQ(t, c.offered[pos]);
            EXPECT_EQ(TranslateTraceEnumToCBIndex(t, c.device, 46), pos);
        }
    }
    EXPECT_EQ(TranslateTraceEnumToCBIndex(3, 0, 46), 0) << "type 3 is never offered";
    // Device 3 offers three types, so position 7 falls back to the first, 21.
    EXPECT_EQ(TranslateTraceCBIndexToEnum(7, 3, 46), 21);

    // A type inside the family is left out of its own list, while the family's first type gets
    // only itself.
    EXPECT_EQ(SecondTraceTypesFor(1), (QList<int>{0, 2}));
    EXPECT_EQ(SecondTraceTypesFor(0), (QList<int>{0}));
    EXPECT_EQ(SecondTraceTypesFor(22), (QList<int>{21, 23}));
    EXPECT_EQ(SecondTraceTypesFor(21), (QList<int>{21}));
    EXPECT_EQ(SecondTraceTypesFor(32), (QList<int>{31, 33, 34}));
    EXPECT_EQ(TranslateTrace2EnumToCBIndex(1, 2), 1);
    // The last argument selects the family: the same two positions give 2 for device 0 and 23 for
    // device 3.
    EXPECT_EQ(ConvertCombo2NumToTrace2Type(1, 1, 0), 2);   // TIC - base peak
    EXPECT_EQ(ConvertCombo2NumToTrace2Type(1, 1, 3), 23);  // total scan - spectrum maximum
    EXPECT_EQ(ConvertCombo2NumToTrace2Type(0, 2, 4), 34);

    // Type 3 still belongs to its family although no combo offers it.
    EXPECT_TRUE(IsMSTraceType(3));
    EXPECT_TRUE(IsPDATraceType(22));
    EXPECT_FALSE(IsPDATraceType(24));
    EXPECT_TRUE(IsA2DCardTraceType(44));
    EXPECT_TRUE(IsWholeSignalTraceType(1));
    EXPECT_TRUE(IsWholeSignalTraceType(22));
    EXPECT_FALSE(IsWholeSignalTraceType(0));
}

TEST(NumberFormat, FixedTextsForTheAuditAndTheEditControls)
{
    struct Case { double v; int width; int decimals; unsigned flags; const char* text; };
    // Width 0 sets no limit. With width 5, 123456789.0 would need 11 characters in fixed form, so
    // the text turns to an exponent, even though that is still 7 long. Halves differ from printf,
    // which rounds 2.5 to even and gives 2.
    const Case cases[] = {
        {1.25, 10, 3, 0x10002, "1.250"},
        {2.675, 0, 2, 0x10002, "2.67"},       // binary value below 2.675
        {0.5, 0, 0, 0x10002, "1"},            // an exact half rounds away from zero
        {2.5, 0, 0, 0x10002, "3"},
        {-2.5, 0, 0, 0x10002, "-3"},
        {-0.0, 10, 3, 0x10002, "0.000"},
        {-0.0004, 0, 3, 0x10002, "0.000"},    // rounds to zero: no sign
        {-0.0005, 0, 3, 0x10002, "-0.001"},
        {1234567.891, 20, 2, 0x10002, "1234567.89"},
        {12.5, 7, 1, 0x2, "   12.5"},         // padded without the trim flag
        {123456789.0, 5, 1, 0x10002, "1.2e+08"},
        {std::nan(""), 10, 3, 0x10002, "NaN"},
        {std::numeric_limits<double>::infinity(), 10, 3, 0x10002, "Inf"},
        {-std::numeric_limits<double>::infinity(), 10, 3, 0x10002, "-Inf"},
        {3.14159, 0, 20, 0x10002, "3.141590000000000"},  // decimals clamped to 15
    };
    for (const Case& c : cases) {
        QString s;
        OV_STRING_FORMAT_NumberToString(c.v, s, c.width, c.decimals, c.flags, 0);
        EXPECT_EQ(s.toStdString(), c.text) << c.v << " w" << c.width << " d" << c.decimals;
    }
    bool ok = true;
    EXPECT_EQ(OV_STRING_FORMAT_StringToNumber(QStringLiteral(" 2.5 "), &ok), 2.5);
    EXPECT_TRUE(ok);
    for (const char* text : {"2,5", "nan", "-NaN", "inf", "-infinity", "1e999"}) {
        // Reset to true on each pass, so a false can only come from this call and not from the
        // text before.
        ok = true;
        EXPECT_EQ(OV_STRING_FORMAT_StringToNumber(QLatin1String(text), &ok), 0.0) << text;
        EXPECT_FALSE(ok) << text;
    }
    // The flag is optional; without it a null string cannot be told from a real zero.
    EXPECT_EQ(OV_STRING_FORMAT_StringToNumber(QString()), 0.0);
}
