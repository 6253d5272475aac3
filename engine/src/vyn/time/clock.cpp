#include "vyn/time/clock.h"

namespace qor::vyn::time {

namespace {

// Shared by the three monotonic readers. Set up lazily at the first reading,
// which happens on the main thread.
ITimeSource* sSource = nullptr;
bool sInit = false;
unsigned long long sStartTime = 0;
struct {
    unsigned int mNumer = 1;
    unsigned int mDenom = 1;
} sInfoTime;

} // namespace

ITimeSource& GetTimeSource() { return sSource ? *sSource : GetPlatformTimeSource(); }

ITimeSource* SetTimeSource(ITimeSource* source)
{
    ITimeSource* previous = &GetTimeSource();
    sSource = source;
    sInit = false;
    return previous;
}

unsigned long long GetCurrentTick()
{
    // The platform's reading without the virtual call: task queues and
    // time-outs read this clock many times in every frame.
    const unsigned long long t = sSource ? sSource->ReadMonotonic() : ReadPlatformMonotonic();
    if (!sInit) {
        sInit = true;
        sStartTime = t;
        GetTimeSource().GetTimebase(sInfoTime.mNumer, sInfoTime.mDenom);
        if (sInfoTime.mDenom == 0) sInfoTime.mDenom = 1;
    }
    // A reading before the start (a source set back by hand) counts as the start.
    const unsigned long long d = t > sStartTime ? t - sStartTime : 0;
    const unsigned long long numer = sInfoTime.mNumer, denom = sInfoTime.mDenom;
    // The usual whole-nanosecond timebase needs no division (two of them cost
    // more than the reading on the sound play path).
    if (denom == 1) return d * numer;
    // Split so that d * numer cannot overflow for any realistic uptime.
    return (d / denom) * numer + (d % denom) * numer / denom;
}

unsigned long long GetTicksPerSecond() { return 1000000000ull; }

long long GetCurrentMili() { return static_cast<long long>(GetCurrentTick()) / 1000000; }

double GetCurrentSec() { return static_cast<double>(GetCurrentTick()) / 1000000000.0; }

long long GetUnivelsalTime() { return GetTimeSource().ReadCalendarSeconds(); }

} // namespace qor::vyn::time
