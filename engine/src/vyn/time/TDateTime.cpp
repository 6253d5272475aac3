#include "vyn/time/TDateTime.h"

namespace qor::vyn {

const long long DaysToMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

namespace {

// 1968 starts a four-year cycle with its leap year first; 1 January 1970 is
// day 731 of that cycle.
constexpr unsigned long long kDaysFrom1968 = 731;
constexpr unsigned long long kDaysPerCycle = 4 * 365 + 1;
constexpr unsigned long long kLeapDayOfCycle = 31 + 28; // 29 February, counted from 0

// Days since 1970-01-01 for years since 1900 y, month 0-11 m, day 1-31.
long long DaysSince1970(long long y, long long m, long long day)
{
    long long days = (day - 1) + DaysToMonth[m] + 365 * (y - 70) + (y - 69) / 4;
    if (m >= 2 && y % 4 == 0) ++days;
    return days;
}

} // namespace

void BinaryToDate(unsigned long long t, tm_struct* out)
{
    const unsigned long long minutes = t / 60, hours = minutes / 60, days = hours / 24;
    out->tm_sec = static_cast<int>(t - minutes * 60);
    out->tm_min = static_cast<int>(minutes - hours * 60);
    out->tm_hour = static_cast<int>(hours - days * 24);

    const unsigned long long d = days + kDaysFrom1968;
    const unsigned long long q = d / kDaysPerCycle, r = d % kDaysPerCycle;
    const unsigned long long leapDays = q + (r >= kLeapDayOfCycle + 1 ? 1 : 0);
    const unsigned long long years = (d - leapDays) / 365;
    unsigned long long yday = d - years * 365 - leapDays;
    if (r >= kLeapDayOfCycle + 1 && r <= 365) ++yday; // the cycle's leap year, after 29 February
    // Huge counts wrap the year: the C++ conversion to int is modular.
    out->tm_year = static_cast<int>(years + 68);
    out->tm_yday = static_cast<int>(yday);

    const bool leap = out->tm_year % 4 == 0;
    int m = 11;
    for (; m > 0; --m) {
        const long long start = DaysToMonth[m] + ((m >= 2 && leap) ? 1 : 0);
        if (start <= static_cast<long long>(yday)) break;
    }
    out->tm_mon = m;
    out->tm_mday = static_cast<int>(yday + 1 - (DaysToMonth[m] + ((m >= 2 && leap) ? 1 : 0)));
    out->tm_wday = static_cast<int>((days + 4) % 7); // 1 January 1970 was a Thursday
}

unsigned long long DateToBinary(const tm_struct* in)
{
    if (!in || in->tm_mon < 0 || in->tm_mon > 11) return 0;
    const long long days = DaysSince1970(in->tm_year, in->tm_mon, in->tm_mday);
    const long long s = ((days * 24 + in->tm_hour) * 3600) + static_cast<long long>(in->tm_min) * 60 + in->tm_sec;
    return static_cast<unsigned long long>(s);
}

void TDateTime::SetFromSeconds1900(long long s)
{
    tm_struct tm{};
    BinaryToDate(static_cast<unsigned long long>(s), &tm);
    const unsigned int fraction = mLow & ((1u << kFractionBits) - 1);
    // Unsigned arithmetic: a wrapped year from a huge count must not overflow.
    SetFields(static_cast<unsigned int>(tm.tm_year) + 1900u, static_cast<unsigned int>(tm.tm_mon) + 1u,
              static_cast<unsigned int>(tm.tm_mday), static_cast<unsigned int>(tm.tm_hour),
              static_cast<unsigned int>(tm.tm_min), static_cast<unsigned int>(tm.tm_sec));
    mLow |= fraction;
}

long long TDateTime::GetSecondsFrom1900() const
{
    const unsigned int month = GetMonth(), day = GetDay(), year = GetYear();
    // The month indexes DaysToMonth: values from files can hold 13 to 15.
    if (month == 0 || month > 12 || day == 0 || year < 1970) return 0;
    const long long days = DaysSince1970(static_cast<long long>(year) - 1900, month - 1, day);
    return ((days * 24 + GetHour()) * 3600) + static_cast<long long>(GetMinute()) * 60 + GetSecond();
}

} // namespace qor::vyn
