#pragma once
// What one logic step knows, made once by whoever runs the step and handed
// to each part it steps (modules, entities): its length, its number and the
// clock reading of the frame it runs in. A part never keeps a step length of
// its own; it reads the record, so a module run at another period moves its
// parts by the time that really passed.
#include <cstdint>

namespace qor {

// The logic step's length when nobody set another: the game-module
// manager's default period.
inline constexpr std::uint32_t kDefaultStepMs = 50;

struct TStepRecord {
    // The step's length in milliseconds, and in seconds (mStepMs / 1000,
    // rounded once, so a rate per second times it gives the same float
    // wherever it is taken).
    std::uint32_t mStepMs = kDefaultStepMs;
    float mStepSeconds = static_cast<float>(kDefaultStepMs) / 1000.0f;
    // Steps run before this one by whoever made the record (0 for the first).
    std::uint32_t mStepNumber = 0;
    // The engine clock's reading (milliseconds) for the frame the step runs
    // in; 0 when the step runs outside a frame (a test's direct step).
    std::uint32_t mClockMs = 0;
    // The scheduler's time at which the step begins (0 outside a scheduler):
    // what input devices stamp the events they promote in the step with.
    std::uint32_t mStartMs = 0;
};

// A record of `stepMs` milliseconds.
[[nodiscard]] constexpr TStepRecord MakeStepRecord(std::uint32_t stepMs, std::uint32_t stepNumber = 0,
                                                   std::uint32_t clockMs = 0, std::uint32_t startMs = 0)
{
    TStepRecord step;
    step.mStepMs = stepMs;
    step.mStepSeconds = static_cast<float>(stepMs) / 1000.0f;
    step.mStepNumber = stepNumber;
    step.mClockMs = clockMs;
    step.mStartMs = startMs;
    return step;
}

} // namespace qor
