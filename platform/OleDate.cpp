/*
 * Converts Qt and C library times to and from OLE dates, as whole days from a base date and a
 * fraction of a day. Both encoders check the year and end in FromFields, which builds the number;
 * the decoder splits it again.
 */
#include "platform/OleDate.h"

#include <cmath>

namespace platform {
namespace {

const QDate kOleBase(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

bool InRange(const QDate& date) {
    return date.isValid() && date.year() >= 100 && date.year() <= 9999;
}

double FromFields(const QDate& date, qint64 msOfDay) {
    const qint64 days = kOleBase.daysTo(date);
    const double frac = double(msOfDay) / double(kMsPerDay);
    // Before the base the fraction moves away from zero: 06:00 two days earlier is -2 - 0.25 =
    // -2.25, not -1.75.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

} // namespace

double OleDateFromDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid() || !InRange(dateTime.date()))
        return 0.0;
    return FromFields(dateTime.date(), dateTime.time().msecsSinceStartOfDay());
}

// NaN fails both range comparisons, so the negated test refuses it as well.
QDateTime DateTimeFromOleDate(double dOleDate, Qt::TimeSpec spec) {
    // The OLE range: 100-01-01 (-657434) to 9999-12-31 (2958465).
    if (dOleDate == 0.0 || !(dOleDate > -657435.0 && dOleDate < 2958466.0))
        return QDateTime();
    // Cutting toward zero finds the day on either side: -2.25 gives day -2 and 0.25, 06:00.
    const double whole = dOleDate < 0 ? std::ceil(dOleDate) : std::floor(dOleDate);
    qint64 ms = std::llround(std::fabs(dOleDate - whole) * double(kMsPerDay));
    qint64 days = qint64(whole);
    if (ms >= kMsPerDay) {   // rounded up to midnight
        ms -= kMsPerDay;
        days += dOleDate < 0 ? -1 : 1;
    }
    return QDateTime(kOleBase.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)), spec);
}

double OleDateFromTime(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0.0;
    const long long year = static_cast<long long>(local.tm_year) + 1900;
    if (year < 100 || year > 9999)
        return 0.0;
    const QDate date(static_cast<int>(year), local.tm_mon + 1, local.tm_mday);
    if (!date.isValid() || local.tm_hour < 0 || local.tm_hour > 23 || local.tm_min < 0 || local.tm_min > 59 ||
        local.tm_sec < 0 || local.tm_sec > 61)
        return 0.0;
    // Holding second 60 at 59 keeps 23:59:60 from becoming the next day's midnight.
    const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
    return FromFields(date, qint64(local.tm_hour * 3600 + local.tm_min * 60 + sec) * 1000);
}

} // namespace platform
