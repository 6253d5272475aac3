#pragma once
// The fixed-step accumulator the world's simulating systems share: how many
// whole steps an update runs for the time it is handed, and what is kept for
// the next update.

#include <cmath>

namespace qor::phy {

struct TFixedSteps {
    unsigned mCount = 0;     // whole steps to run now
    float mStepped = 0.0f;   // the time they simulate
    float mRemainder = 0.0f; // kept for the next update
};

// Most steps one update runs: a stall longer than that is not caught up on.
constexpr unsigned kMaxFixedStepsPerUpdate = 4096;

// The steps for `dt` more seconds on top of `remainder`, with steps of
// `step`. Steps are counted while more than one step of time is left, so a
// remainder exactly equal to the step is kept for the next update rather than
// run now: 2.5 steps' worth runs two and keeps half a step, exactly one
// step's worth runs none. A negative dt lowers the remainder. The count adds
// the step up one at a time, as the steps advance the simulated time.
// A non-finite dt, or a step that is not a positive number, runs nothing and
// keeps the remainder. Past kMaxFixedStepsPerUpdate steps the time still owed
// is dropped and the remainder is 0.
inline TFixedSteps PlanFixedSteps(float remainder, float dt, float step)
{
    TFixedSteps out;
    out.mRemainder = remainder;
    if (!std::isfinite(dt) || !(step > 0.0f)) return out;
    const float total = remainder + dt;
    while (total - out.mStepped > step) {
        if (out.mCount == kMaxFixedStepsPerUpdate) {
            out.mRemainder = 0.0f;
            return out;
        }
        out.mStepped += step;
        ++out.mCount;
    }
    out.mRemainder = total - out.mStepped;
    return out;
}

} // namespace qor::phy
