#pragma once
// The play states of one wave. The numbers are kept: recorded runs and
// logs print them, and the camera and HUD data were written against them.
#include <cstdint>

namespace qor {

enum class EPlayState : std::uint8_t {
    Intro = 0,     // the teams skate in; input swallowed at first
    Announcement,  // the wave's title over the intro camera
    Skating,       // the player skates the wave
    Shooting,      // lining up the shot in a shot area
    ShotResult,    // the puck is on its way; the goal is watched
    Goal,          // celebration
    Miss,          // the keeper saved or the shot went wide: a life lost
    Failed,        // checked, out of bounds or out of time: a life lost
    PuckFollow,    // the camera follows the spinning puck (entered by nothing today)
    GoalReplay,    // the goal replayed, twice
    FailureReplay, // the failure replayed, twice
    WaveComplete,  // the results on the rink's scoreboard
    Defeat,        // no lives left: "GAME OVER"
    DefeatShown,   // after the defeat: the front end takes over
};

inline constexpr std::uint32_t kPlayStateCount = 14;

// The state's number, as logs and recorded runs print it.
[[nodiscard]] constexpr std::uint32_t PlayStateNumber(EPlayState state) { return static_cast<std::uint32_t>(state); }

} // namespace qor
