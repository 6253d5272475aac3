#pragma once
// The engine's clocks (main thread).
//
// The monotonic clock counts from its first reading in the process (or from
// the last time source change): GetCurrentTick, GetCurrentMili and
// GetCurrentSec all read it, and whichever reads first fixes the start, so
// that reading returns 0. A tick is one nanosecond.
//
// Every reading goes through the installed ITimeSource: the platform source
// by default, or one a test installs to drive time by hand
// (vyn/time/ManualTimeSource.h).

namespace qor::vyn::time {

// Where the clocks take their time from.
class ITimeSource {
public:
    virtual ~ITimeSource() = default;
    // A monotonic reading in the source's own units; never goes backwards.
    virtual unsigned long long ReadMonotonic() = 0;
    // The ratio numer / denom that turns monotonic units into nanoseconds
    // (denom 0 is read as 1).
    virtual void GetTimebase(unsigned int& numer, unsigned int& denom) = 0;
    // The current calendar time: whole seconds since 1970-01-01 00:00:00 UTC.
    virtual long long ReadCalendarSeconds() = 0;
};

// The platform's source: CLOCK_MONOTONIC and time().
ITimeSource& GetPlatformTimeSource();
// The platform source's monotonic reading, without the virtual call.
unsigned long long ReadPlatformMonotonic();

// Installs source (null: the platform source) and returns the previous one
// (never null). The monotonic clock restarts: the next reading returns 0.
// The caller keeps ownership and keeps source alive while it is installed.
ITimeSource* SetTimeSource(ITimeSource* source);
ITimeSource& GetTimeSource();

// Nanoseconds since the clock's first reading.
unsigned long long GetCurrentTick();
// Always 1000000000.
unsigned long long GetTicksPerSecond();
// Milliseconds since the first reading (ticks / 1000000, truncated). Callers
// keep it as an unsigned 32-bit count of milliseconds.
long long GetCurrentMili();
// Seconds since the first reading.
double GetCurrentSec();
// The current calendar time in whole seconds since 1970-01-01 00:00:00 UTC
// (Unix time): TDateTime::SetFromSeconds1900 of the value is the current UTC
// date and time.
long long GetUnivelsalTime();

} // namespace qor::vyn::time
