#pragma once
// OLE automation dates: days since 1899-12-30 00:00 as a double, the fraction the time
// of day (before the base the days count negative and the fraction stays positive).
// 0.0 stands for "no date". Dates outside the years 100 to 9999 have no OLE date.

#include <QDateTime>
#include <ctime>

namespace platform {

// The date and time fields as they are (no time-zone change), to the millisecond;
// 0.0 for an invalid time or one outside the range.
double OleDateFromDateTime(const QDateTime& dateTime);
// The fields of an OLE date in the given time spec; invalid for 0.0 and outside the
// range. Rounds to the millisecond.
QDateTime DateTimeFromOleDate(double dOleDate, Qt::TimeSpec spec = Qt::LocalTime);
// A time in seconds as local calendar time, to the second (a leap second stays in its
// minute); 0.0 when it cannot be converted.
double OleDateFromTime(std::time_t t);

} // namespace platform
