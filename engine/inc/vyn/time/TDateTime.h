#pragma once
// TDateTime: a calendar date and time packed into 64 bits, from the most
// significant end:
//
//   bits 63-51  year in full (13 bits)      bits 41-37  hour 0-23
//   bits 50-47  month 1-12                  bits 36-31  minute 0-59
//   bits 46-42  day of the month 1-31       bits 30-0   seconds x 2^25
//
// The seconds field is unsigned fixed point with 25 fraction bits (bits
// 30-25 are the whole seconds). Comparing two values as unsigned integers
// orders them in time; all zero bits means "unset".
//
// Stored as two 32-bit words, low word first (bits 31-0, then 63-32); files
// that keep a TDateTime write the two words in that order, each
// little-endian.
//
// The conversions to and from second counts use 1970-01-01 00:00:00 as their
// epoch (despite the "1900" in two names) and treat every year divisible by
// 4 as a leap year, which matches the calendar from 1970 to February 2100.

#include <compare>

namespace qor::vyn {

// Broken-down time in the field order of the C library's struct tm.
struct tm_struct {
    int tm_sec;
    int tm_min;
    int tm_hour;
    int tm_mday;  // 1-31
    int tm_mon;   // 0-11
    int tm_year;  // years since 1900
    int tm_wday;  // 0 = Sunday
    int tm_yday;  // 0-365
    int tm_isdst; // neither read nor written by these conversions
};

// Days of a common year before each month, and the year's total.
extern const long long DaysToMonth[13];

// Breaks t seconds since 1970-01-01 00:00:00 into every field of out but
// tm_isdst. out must not be null.
void BinaryToDate(unsigned long long t, tm_struct* out);
// Seconds since 1970-01-01 00:00:00 of the sec, min, hour, mday, mon and year
// fields of in (other fields not read). A month outside 0-11 gives 0. A date
// before 1970 wraps around as an unsigned count.
unsigned long long DateToBinary(const tm_struct* in);

struct TDateTime {
    unsigned int mLow = 0;  // bits 31-0
    unsigned int mHigh = 0; // bits 63-32

    static constexpr unsigned int kFractionBits = 25;

    static const TDateTime MIN_DATE; // 0: unset
    static const TDateTime MAX_DATE; // 8191-12-31 23:59:59, zero fraction

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(unsigned long long value)
        : mLow(static_cast<unsigned int>(value)), mHigh(static_cast<unsigned int>(value >> 32))
    {}

    constexpr unsigned long long GetValue() const { return (static_cast<unsigned long long>(mHigh) << 32) | mLow; }
    constexpr void SetValue(unsigned long long value) { *this = TDateTime(value); }
    constexpr bool IsSet() const { return (mLow | mHigh) != 0; }

    constexpr unsigned int GetYear() const { return mHigh >> 19; }
    constexpr unsigned int GetMonth() const { return (mHigh >> 15) & 0xFu; }
    constexpr unsigned int GetDay() const { return (mHigh >> 10) & 0x1Fu; }
    constexpr unsigned int GetHour() const { return (mHigh >> 5) & 0x1Fu; }
    constexpr unsigned int GetMinute() const { return static_cast<unsigned int>((GetValue() >> 31) & 0x3Fu); }
    constexpr unsigned int GetSecond() const { return (mLow >> kFractionBits) & 0x3Fu; }
    // The whole seconds field: seconds x 2^25.
    constexpr unsigned int GetSecondsFixed() const { return mLow & 0x7FFFFFFFu; }

    // Writes every field; each value is cut to its field's width and the
    // seconds fraction becomes 0.
    constexpr void SetFields(unsigned int year, unsigned int month, unsigned int day, unsigned int hour,
                             unsigned int minute, unsigned int second)
    {
        SetValue((static_cast<unsigned long long>(year & 0x1FFFu) << 51) |
                 (static_cast<unsigned long long>(month & 0xFu) << 47) |
                 (static_cast<unsigned long long>(day & 0x1Fu) << 42) |
                 (static_cast<unsigned long long>(hour & 0x1Fu) << 37) |
                 (static_cast<unsigned long long>(minute & 0x3Fu) << 31) |
                 (static_cast<unsigned long long>(second & 0x3Fu) << kFractionBits));
    }

    // Sets the date and time s seconds after 1970-01-01 00:00:00 (s read as an
    // unsigned count). The 25 fraction bits keep their value.
    void SetFromSeconds1900(long long s);
    // Whole seconds from 1970-01-01 00:00:00 to this date and time (fraction
    // dropped); 0 when the date is unset or invalid (month 0 or above 12, day
    // 0) or before 1970.
    long long GetSecondsFrom1900() const;

    // The current UTC date and time (whole seconds) from the installed time
    // source. MIN_DATE if the C library cannot break the time down.
    static TDateTime Now();
    // The local date and time of s seconds since 1970-01-01 00:00:00 UTC (as
    // file systems report their times); MIN_DATE if the C library fails.
    static TDateTime FromLocalTime(long long s);

    friend constexpr bool operator==(const TDateTime& a, const TDateTime& b) { return a.GetValue() == b.GetValue(); }
    friend constexpr std::strong_ordering operator<=>(const TDateTime& a, const TDateTime& b)
    {
        return a.GetValue() <=> b.GetValue();
    }
};

inline constexpr TDateTime TDateTime::MIN_DATE{0ull};
inline constexpr TDateTime TDateTime::MAX_DATE{0xFFFE7EFDF6000000ull};

} // namespace qor::vyn
