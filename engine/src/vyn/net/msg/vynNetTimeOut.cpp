// The polled time-out.
#include "vyn/net/msg/vynNetTimeOut.h"

#include "vyn/time/clock.h"

namespace qor {

std::int32_t vynNetClockMili()
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(vyn::time::GetCurrentMili()));
}

std::int32_t vynNetElapsedMili(std::int32_t start)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(vynNetClockMili()) - static_cast<std::uint32_t>(start));
}

vynNetTimeOut::vynNetTimeOut() : mStart(vynNetClockMili()) {}

void vynNetTimeOut::Set(std::int32_t durationMs, std::int32_t checksNeeded)
{
    mDuration = durationMs;
    mChecksNeeded = checksNeeded;
    Reset();
}

void vynNetTimeOut::Reset()
{
    mFrozen = false;
    mStart = vynNetClockMili();
    mChecks = 0;
}

bool vynNetTimeOut::IsReached()
{
    if (mChecks < INT32_MAX) ++mChecks;
    return GetTime() > mDuration && mChecks >= mChecksNeeded;
}

std::int32_t vynNetTimeOut::GetTime() const { return mFrozen ? mStart : vynNetElapsedMili(mStart); }

} // namespace qor
