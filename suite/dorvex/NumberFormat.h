#pragma once
// The one number-to-text rule of the program. Audit texts and the validated numeric
// edit controls both use it, so a value shown in a control and the same value written
// to the audit trail are the same text.

#include <QString>

// Flags.
enum : unsigned {
    OV_FMT_FIXED = 0x0002,   // fixed notation with exactly `decimals` decimals
    OV_FMT_TRIM = 0x10000,   // no padding to `width`
};

// value -> text. C locale, '.' as decimal point, no group separators, "-0" is written "0".
// decimals is clamped to 0..15. With width > 0 and OV_FMT_TRIM clear the text is padded
// with blanks on the left to width. A value whose fixed text would exceed a non-zero width
// (or 40 characters) is written in exponent notation with `decimals` decimals.
// NaN and infinities give "NaN", "Inf", "-Inf". The last argument is unused.
void OV_STRING_FORMAT_NumberToString(double value, QString& text, int width, int decimals,
                                     unsigned flags, int reserved = 0);

// Number text for audit values: "%.<n>f"; when longer than 12 characters, "%12.<n>g"
// with blanks removed. nDecimals is taken from 0 to 9.
QString FormatDoubleTrimmed(double dValue, int nDecimals);

// The text of a peak's signal-to-noise ratio wherever it is shown or printed: "NA" for
// -1.0 (a peak without one, e.g. a manual peak), the ratio with two decimals above 0
// (an exponent past 25 characters), else "INF" (no noise measured under the peak).
QString SignalToNoiseText(double dRatio);

// The list separator of the user's locale: ";" where the decimal point is ",", else ",".
QChar ListSeparator();

// "low[-high]" per range (numbers trimmed to nDecimals), joined by the list separator
// and a blank; "NA" for no ranges. Stored in *pText when given. The text of the range
// edit controls and of the audit values of mass ranges.
template <typename T> class OV_RngStruct;
QString FormatMassRangeList(QString* pText, const OV_RngStruct<double>& ranges, int nDecimals);

// text -> value (C locale, blanks around it allowed); 0.0 when the text does not parse
// as a finite number ("nan", "inf" and overflowing values do not).
double OV_STRING_FORMAT_StringToNumber(const QString& text, bool* ok = nullptr);
