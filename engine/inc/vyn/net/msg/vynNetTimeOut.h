#pragma once
// A time-out that its owner polls: reached once a duration has passed and
// the owner has asked at least a given number of times. It runs on the
// engine's millisecond clock (vyn/time/clock.h), which tests drive.

#include <cstdint>

namespace qor {

class vynNetTimeOut {
public:
    // Starts the clock; duration and checks needed are 0 until Set.
    vynNetTimeOut();
    // Set at nowMs, a reading of vynNetClockMili the caller took.
    vynNetTimeOut(std::int32_t durationMs, std::int32_t checksNeeded, std::int32_t nowMs);

    // Sets both values and restarts (checks counted from 0).
    void Set(std::int32_t durationMs, std::int32_t checksNeeded);
    // Restarts with the same values.
    void Reset();
    // Counts one check (every call counts), then answers whether more than
    // the duration has passed and at least checksNeeded checks were counted.
    bool IsReached();
    // The same against nowMs, a reading of vynNetClockMili the caller took
    // (one reading serves a walk over many time-outs).
    bool IsReachedAt(std::int32_t nowMs);
    // Milliseconds since the last (re)start.
    std::int32_t GetTime() const;
    // Once every check needed was counted: true, with *atMs the clock
    // millisecond (vynNetClockMili) from which IsReached answers true; it
    // then depends on the clock alone. False before.
    bool DueAt(std::int32_t* atMs) const;

    std::int32_t GetDuration() const { return mDuration; }
    std::int32_t GetChecks() const { return mChecks; }

private:
    std::int32_t mStart;        // clock milliseconds at the (re)start; the elapsed time while frozen
    bool mFrozen = false;       // nothing sets it yet; kept so a paused time-out can be added
    std::int32_t mDuration = 0; // milliseconds that must pass
    std::int32_t mChecks = 0;   // IsReached calls since the (re)start
    std::int32_t mChecksNeeded = 0;
};

// The low 32 bits of the engine's millisecond clock; differences are taken
// by wrapping subtraction, so a run may last longer than 24 days.
std::int32_t vynNetClockMili();
// now - start as wrapping 32-bit milliseconds.
std::int32_t vynNetElapsedMili(std::int32_t start);

} // namespace qor
