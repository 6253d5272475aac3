// The platform time source on POSIX systems.
#include "vyn/time/clock.h"

#include <ctime>

namespace qor::vyn::time {

namespace {

class CPosixTimeSource final : public ITimeSource {
public:
    unsigned long long ReadMonotonic() override { return ReadPlatformMonotonic(); }
    // CLOCK_MONOTONIC already counts nanoseconds.
    void GetTimebase(unsigned int& numer, unsigned int& denom) override { numer = denom = 1; }
    long long ReadCalendarSeconds() override { return static_cast<long long>(::time(nullptr)); }
};

} // namespace

unsigned long long ReadPlatformMonotonic()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<unsigned long long>(ts.tv_sec) * 1000000000ull + static_cast<unsigned long long>(ts.tv_nsec);
}

ITimeSource& GetPlatformTimeSource()
{
    // Constant-initialised (no dynamic construction), so usable from static
    // initialisers of other sources.
    static constinit CPosixTimeSource sPlatform;
    return sPlatform;
}

} // namespace qor::vyn::time
