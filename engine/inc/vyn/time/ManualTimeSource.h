#pragma once
// A time source driven by hand, for tests and tools that need exact time:
// the monotonic reading is a nanosecond count set by the owner, and the
// calendar a second count set likewise.

#include "vyn/time/clock.h"

namespace qor::vyn::time {

class CManualTimeSource final : public ITimeSource {
public:
    explicit CManualTimeSource(unsigned long long nanoseconds = 0, long long calendarSeconds = 0)
        : mNow(nanoseconds), mCalendar(calendarSeconds)
    {}

    unsigned long long ReadMonotonic() override { return mNow; }
    void GetTimebase(unsigned int& numer, unsigned int& denom) override { numer = denom = 1; }
    long long ReadCalendarSeconds() override { return mCalendar; }

    void SetNanoseconds(unsigned long long ns) { mNow = ns; }
    void AdvanceNanoseconds(unsigned long long ns) { mNow += ns; }
    void AdvanceMili(unsigned long long ms) { mNow += ms * 1000000ull; }
    void SetCalendarSeconds(long long s) { mCalendar = s; }

private:
    unsigned long long mNow;
    long long mCalendar;
};

// Installs a source for the life of a scope and puts the previous one back.
class CScopedTimeSource {
public:
    explicit CScopedTimeSource(ITimeSource& source) : mPrevious(SetTimeSource(&source)) {}
    ~CScopedTimeSource() { SetTimeSource(mPrevious); }
    CScopedTimeSource(const CScopedTimeSource&) = delete;
    CScopedTimeSource& operator=(const CScopedTimeSource&) = delete;

private:
    ITimeSource* mPrevious;
};

} // namespace qor::vyn::time
