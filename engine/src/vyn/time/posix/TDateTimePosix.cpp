// The calendar readings of TDateTime on POSIX systems.
#include "vyn/time/TDateTime.h"
#include "vyn/time/clock.h"

#include <ctime>

namespace qor::vyn {

namespace {

// std::tm counts years from 1900 and months from 0, while SetFields takes the full year and months
// 1 to 12: tm_year 126 with tm_mon 0 becomes 2026, month 1.
TDateTime FromTm(const std::tm& tm)
{
    TDateTime d;
    d.SetFields(static_cast<unsigned int>(tm.tm_year) + 1900u, static_cast<unsigned int>(tm.tm_mon) + 1u,
                static_cast<unsigned int>(tm.tm_mday), static_cast<unsigned int>(tm.tm_hour),
                static_cast<unsigned int>(tm.tm_min), static_cast<unsigned int>(tm.tm_sec));
    return d;
}

} // namespace

TDateTime TDateTime::Now()
{
    // Read through the replaceable source, so SetTimeSource also moves this date.
    const std::time_t now = static_cast<std::time_t>(time::GetTimeSource().ReadCalendarSeconds());
    std::tm tm{};
    // gmtime_r gives null when the year does not fit tm_year.
    if (!gmtime_r(&now, &tm)) return MIN_DATE;
    return FromTm(tm);
}

TDateTime TDateTime::FromLocalTime(long long s)
{
    const std::time_t t = static_cast<std::time_t>(s);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return MIN_DATE;
    return FromTm(tm);
}

} // namespace qor::vyn
