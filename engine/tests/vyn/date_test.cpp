/*
 * Checks the conversions between seconds, tm fields and the packed 64-bit TDateTime. One table of
 * dates drives both directions and is itself compared with the C library. The tm fields count
 * years from 1900 and months from 0, while TDateTime stores the full year and months from 1.
 * SetFromSeconds1900 and GetSecondsFrom1900 take 1970 as their zero, the same as BinaryToDate.
 */
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/TDateTime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <type_traits>

using namespace qor::vyn;

static_assert(sizeof(TDateTime) == 8 && std::is_trivially_copyable_v<TDateTime>);

namespace {

struct TDateCase {
    const char* name;
    unsigned long long seconds;
    int year, mon, mday, hour, min, sec, yday, wday; // tm conventions
};

// The day of the year counts from 0, so 1970 ends on day 364 and the leap year 1972 on day 365. In
// 2000, also a leap year, 1 March is day 60. Weekday 0 is Sunday, and the epoch was a Thursday, 4.
const TDateCase kCases[] = {
    {"epoch", 0, 70, 0, 1, 0, 0, 0, 0, 4},
    {"end of 1970", 31535999, 70, 11, 31, 23, 59, 59, 364, 4},
    {"29 February 1972", 68169600, 72, 1, 29, 0, 0, 0, 59, 2},
    {"31 December 1972", 94608000, 72, 11, 31, 0, 0, 0, 365, 0},
    {"1 January 1973", 94694400, 73, 0, 1, 0, 0, 0, 0, 1},
    {"29 February 2000", 951782400, 100, 1, 29, 0, 0, 0, 59, 2},
    {"1 March 2000", 951868800, 100, 2, 1, 0, 0, 0, 60, 3},
    {"2038 rollover", 2147483647, 138, 0, 19, 3, 14, 7, 18, 2},
    {"28 February 2100", 4107456000, 200, 1, 28, 0, 0, 0, 58, 0},
};

} // namespace

TEST(Date, BinaryToDateAndBackAgree)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        tm_struct tm{};
        // A marker value, which shows below that the conversion leaves this field alone.
        tm.tm_isdst = 77;
        BinaryToDate(c.seconds, &tm);
        EXPECT_EQ(tm.tm_year, c.year);
        EXPECT_EQ(tm.tm_mon, c.mon);
        EXPECT_EQ(tm.tm_mday, c.mday);
        EXPECT_EQ(tm.tm_hour, c.hour);
        EXPECT_EQ(tm.tm_min, c.min);
        EXPECT_EQ(tm.tm_sec, c.sec);
        EXPECT_EQ(tm.tm_yday, c.yday);
        EXPECT_EQ(tm.tm_wday, c.wday);
        EXPECT_EQ(tm.tm_isdst, 77); // not touched
        EXPECT_EQ(DateToBinary(&tm), c.seconds);

        // The C library agrees over this range.
        const std::time_t t = static_cast<std::time_t>(c.seconds);
        std::tm ref{};
        ASSERT_TRUE(gmtime_r(&t, &ref));
        EXPECT_EQ(ref.tm_year, c.year);
        EXPECT_EQ(ref.tm_yday, c.yday);
        EXPECT_EQ(ref.tm_wday, c.wday);

        TDateTime d;
        d.SetFromSeconds1900(static_cast<long long>(c.seconds));
        EXPECT_EQ(d.GetYear(), static_cast<unsigned>(c.year + 1900));
        EXPECT_EQ(d.GetMonth(), static_cast<unsigned>(c.mon + 1));
        EXPECT_EQ(d.GetSecondsFrom1900(), static_cast<long long>(c.seconds));
    }
}

// Months 12 and -1 are the nearest values outside 0 to 11. Both give 0, which is also the result
// for the epoch itself.
TEST(Date, DateToBinaryRejectsMonthsOutsideTheTable)
{
    tm_struct tm{};
    tm.tm_year = 100;
    tm.tm_mday = 1;
    tm.tm_mon = 12;
    EXPECT_EQ(DateToBinary(&tm), 0ull);
    tm.tm_mon = -1;
    EXPECT_EQ(DateToBinary(&tm), 0ull);
}

TEST(Date, PackedFieldsAndConstants)
{
    TDateTime d;
    d.SetFields(2010, 7, 14, 18, 33, 42);
    // From the top down: 13 bits of year, 4 of month, 5 of day, 5 of hour, 6 of minute and 6 of
    // second. The lowest 25 bits are left for a fraction of a second.
    const unsigned long long expect =
        (2010ull << 51) | (7ull << 47) | (14ull << 42) | (18ull << 37) | (33ull << 31) | (42ull << 25);
    EXPECT_EQ(d.GetValue(), expect);
    EXPECT_EQ(d.mLow, static_cast<unsigned int>(expect)); // low word first
    EXPECT_EQ(d.mHigh, static_cast<unsigned int>(expect >> 32));
    // The minute takes bits 31 to 36, so its lowest bit is in mLow and the other five are in
    // mHigh. 33 is 100001 in binary and needs both words to be read correctly.
    EXPECT_EQ(d.GetMinute(), 33u); // straddles the two words
    EXPECT_EQ(d.GetSecond(), 42u);

    const TDateTime& max = TDateTime::MAX_DATE;
    // 8191 is the largest value that 13 bits can hold.
    EXPECT_EQ(max.GetYear(), 8191u);
    EXPECT_EQ(max.GetMonth(), 12u);
    EXPECT_EQ(max.GetDay(), 31u);
    EXPECT_EQ(max.GetHour(), 23u);
    EXPECT_EQ(max.GetMinute(), 59u);
    EXPECT_EQ(max.GetSecond(), 59u);
    EXPECT_EQ(max.GetSecondsFixed() & 0x1FFFFFFu, 0u);
    EXPECT_FALSE(TDateTime::MIN_DATE.IsSet());
}

// Larger units sit in higher bits, so comparing the packed values as numbers orders them by time;
// a later year outweighs any month or day.
TEST(Date, OrdersLikeTime)
{
    TDateTime a, b, c;
    a.SetFields(2010, 12, 31, 23, 59, 59);
    b.SetFields(2011, 1, 1, 0, 0, 0);
    c.SetFields(2011, 1, 1, 0, 1, 0); // the minute's low bit lives in the low word
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(TDateTime::MIN_DATE, a);
    EXPECT_LT(c, TDateTime::MAX_DATE);
}

TEST(Date, SecondsFrom1900Edges)
{
    TDateTime d;
    EXPECT_EQ(d.GetSecondsFrom1900(), 0); // unset
    d.SetFromSeconds1900(0);
    EXPECT_EQ(d.GetYear(), 1970u);
    EXPECT_EQ(d.GetSecondsFrom1900(), 0);
    d.SetFromSeconds1900(86400);
    EXPECT_EQ(d.GetSecondsFrom1900(), 86400);

    // The packed fields can hold dates that don't exist, such as month 15 in its four bits. These,
    // and years before 1970, give 0 seconds, the same as an unset date.
    struct {
        const char* name;
        unsigned int year, month, day;
    } invalid[] = {{"month 0", 2000, 0, 1},
                   {"day 0", 2000, 1, 0},
                   {"1969", 1969, 12, 31},
                   {"month 13", 2000, 13, 1},
                   {"month 15", 2000, 15, 31}};
    for (const auto& c : invalid) {
        TDateTime v;
        v.SetFields(c.year, c.month, c.day, 12, 0, 0);
        EXPECT_EQ(v.GetSecondsFrom1900(), 0) << c.name;
    }
}

TEST(Date, SetFromSecondsKeepsTheFraction)
{
    TDateTime d(0x1234567ull); // only fraction bits
    // 951782400 is midnight on 29 February 2000, so 61 seconds more makes it 00:01:01.
    d.SetFromSeconds1900(951782400 + 61);
    EXPECT_EQ(d.GetSecondsFixed() & 0x1FFFFFFu, 0x1234567u);
    EXPECT_EQ(d.GetMinute(), 1u);
    EXPECT_EQ(d.GetSecond(), 1u);
    EXPECT_EQ(d.GetSecondsFrom1900(), 951782400 + 61);

    // A negative count reads as a huge unsigned count: no crash, a valid pack.
    d.SetFromSeconds1900(-1);
    EXPECT_LE(d.GetMonth(), 12u);
}

TEST(Date, NowIsTheSourcesUtcTime)
{
    // Midnight on 1 March 2000 plus 13 hours, 7 minutes and 9 seconds.
    time::CManualTimeSource source(0, 951868800 + 3600 * 13 + 60 * 7 + 9);
    time::CScopedTimeSource scope(source);
    const TDateTime now = TDateTime::Now();
    EXPECT_EQ(now.GetYear(), 2000u);
    EXPECT_EQ(now.GetMonth(), 3u);
    EXPECT_EQ(now.GetDay(), 1u);
    EXPECT_EQ(now.GetHour(), 13u);
    EXPECT_EQ(now.GetMinute(), 7u);
    EXPECT_EQ(now.GetSecond(), 9u);
    EXPECT_EQ(now.GetSecondsFrom1900(), time::GetUnivelsalTime());
}

// The expected fields come from localtime_r for the same instant, so the test does not depend on
// the machine's time zone.
TEST(Date, LocalTimeMatchesTheCLibrary)
{
    const long long s = 1'000'000'000;
    const std::time_t t = static_cast<std::time_t>(s);
    std::tm ref{};
    ASSERT_TRUE(localtime_r(&t, &ref));
    const TDateTime d = TDateTime::FromLocalTime(s);
    EXPECT_EQ(d.GetYear(), static_cast<unsigned>(ref.tm_year + 1900));
    EXPECT_EQ(d.GetDay(), static_cast<unsigned>(ref.tm_mday));
    EXPECT_EQ(d.GetHour(), static_cast<unsigned>(ref.tm_hour));
}
