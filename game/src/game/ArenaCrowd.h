#pragma once
// The crowd in the arena's stands: seated through play, on its feet and
// jumping for a few seconds after a goal. The movement is drawn by the
// crowd's shader (shaders/crowd.shd); play hands it the time since the goal.
#include "gfx/api/gfxScnObj.h"

namespace qor {

// The "Cheer" of the crowd's material ("crowd" of the "stands" visual of
// `arena`, the rink group's "arena" object): the seconds since the goal, 0
// to sit the crowd down. Returns the materials written (0 without them).
unsigned SetCrowdCheer(const gfxScnObj& arena, float seconds);

} // namespace qor
