/*
 * Checks the clock against time sources whose readings the test controls, and against the
 * platform's own. A CScopedTimeSource installs a source and puts the previous one back when its
 * scope ends. The clock is shared state that counts from the first reading after a change of
 * source, so a test takes one reading before it advances the source.
 */
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/clock.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace qor::vyn::time;

TEST(Clock, TicksPerSecondIsOneBillion) { EXPECT_EQ(GetTicksPerSecond(), 1000000000ull); }

TEST(Clock, ManualSourceDrivesEveryReader)
{
    CManualTimeSource source(5'000'000'000ull, 1'700'000'000);
    CScopedTimeSource scope(source);
    EXPECT_EQ(GetCurrentMili(), 0); // the first reading fixes the start
    source.AdvanceMili(16);
    EXPECT_EQ(GetCurrentMili(), 16);
    EXPECT_EQ(GetCurrentTick(), 16'000'000ull);
    source.AdvanceNanoseconds(999'999); // milliseconds truncate
    EXPECT_EQ(GetCurrentMili(), 16);
    // 16 ms plus 999,999 ns is 16,999,999 ns: still 16 whole milliseconds, but the seconds keep
    // the rest.
    EXPECT_DOUBLE_EQ(GetCurrentSec(), 0.016999999);
    source.SetNanoseconds(1'000'000'000ull); // set back before the start
    // The source now reads 1 s while the start was 5 s; the elapsed time stops at zero instead of
    // wrapping to a huge unsigned value.
    EXPECT_EQ(GetCurrentTick(), 0ull);
    EXPECT_EQ(GetUnivelsalTime(), 1'700'000'000);
}

TEST(Clock, ChangingTheSourceRestartsTheClock)
{
    CManualTimeSource a(100), b(7'000'000'000ull);
    CScopedTimeSource scopeA(a);
    GetCurrentTick();
    a.AdvanceMili(40);
    EXPECT_EQ(GetCurrentMili(), 40);
    {
        CScopedTimeSource scopeB(b);
        EXPECT_EQ(GetCurrentMili(), 0);
        b.AdvanceMili(3);
        EXPECT_EQ(GetCurrentMili(), 3);
    }
    EXPECT_EQ(&GetTimeSource(), &a);
    EXPECT_EQ(GetCurrentMili(), 0); // restarted again on the way back
}

// A source whose units are not nanoseconds: 3 units = 125 ns.
class CSlowTimebase final : public ITimeSource {
public:
    unsigned long long ReadMonotonic() override { return mNow; }
    void GetTimebase(unsigned int& numer, unsigned int& denom) override
    {
        numer = 125;
        denom = 3;
    }
    long long ReadCalendarSeconds() override { return 0; }
    unsigned long long mNow = 10;
};

TEST(Clock, TimebaseScalesUnitsWithoutOverflow)
{
    CSlowTimebase source;
    CScopedTimeSource scope(source);
    GetCurrentTick();
    source.mNow += 3;
    EXPECT_EQ(GetCurrentTick(), 125ull);
    source.mNow += 1;
    EXPECT_EQ(GetCurrentTick(), 166ull); // 4 * 125 / 3, truncated
    // About 40 days of units: a plain units * 125 would still fit, but the
    // scaled result must be exact.
    source.mNow = 10 + 3ull * 27'648'000'000'000ull;
    // 125 * 27,648,000,000,000 ns is 3.456e15 ns, exactly 40 days.
    EXPECT_EQ(GetCurrentTick(), 125ull * 27'648'000'000'000ull);
}

TEST(Clock, PlatformSourceIsMonotonicAndCalendarIsUnixTime)
{
    CScopedTimeSource scope(GetPlatformTimeSource());
    const unsigned long long t0 = GetCurrentTick();
    const unsigned long long t1 = GetCurrentTick();
    EXPECT_LE(t0, t1);
    const long long now = static_cast<long long>(std::time(nullptr));
    // The two calendar readings are taken at different moments, so a second boundary may fall
    // between them.
    EXPECT_NEAR(static_cast<double>(GetUnivelsalTime()), static_cast<double>(now), 2.0);
}
