// The polled time-out.
#include "vyn/net/msg/vynNetTimeOut.h"

#include "vyn/time/clock.h"

namespace qor {

// Measures time-outs on a millisecond clock cut to 32 bits. A time-out is reached when its
// duration has passed and it was polled often enough, so a stall alone does not trigger it.
std::int32_t vynNetClockMili()
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(vyn::time::GetCurrentMili()));
}

std::int32_t vynNetElapsedMili(std::int32_t start)
{
    // Unsigned subtraction survives the wrap: from 0x7FFFFFF0 to 0x80000010 it gives 32.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(vynNetClockMili()) - static_cast<std::uint32_t>(start));
}

vynNetTimeOut::vynNetTimeOut() : mStart(vynNetClockMili()) {}

vynNetTimeOut::vynNetTimeOut(std::int32_t durationMs, std::int32_t checksNeeded, std::int32_t nowMs)
    : mStart(nowMs), mDuration(durationMs), mChecksNeeded(checksNeeded)
{}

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

bool vynNetTimeOut::IsReached() { return IsReachedAt(vynNetClockMili()); }

bool vynNetTimeOut::IsReachedAt(std::int32_t nowMs)
{
    // Each poll counts, and the counter stops at its maximum instead of overflowing.
    if (mChecks < INT32_MAX) ++mChecks;
    // While frozen, mStart holds the elapsed time itself, not a start time.
    const std::int32_t elapsed =
        mFrozen ? mStart
                : static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMs) - static_cast<std::uint32_t>(mStart));
    return elapsed > mDuration && mChecks >= mChecksNeeded;
}

bool vynNetTimeOut::DueAt(std::int32_t* atMs) const
{
    if (mFrozen || mChecks < mChecksNeeded || !atMs) return false;
    // Reached once more than the duration has passed.
    *atMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(mStart) + static_cast<std::uint32_t>(mDuration) + 1u);
    return true;
}

std::int32_t vynNetTimeOut::GetTime() const { return mFrozen ? mStart : vynNetElapsedMili(mStart); }

} // namespace qor
