#pragma once
// The crowd in the arena's stands: seated through play, on its feet and
// jumping for a few seconds after a goal. The movement is drawn by the
// crowd's shader (shaders/crowd.shd); play hands it the time since the goal.
#include "gfx/api/gfxScnGrp.h"

namespace qor {

// The "Cheer" of the crowd's material ("crowd" of the arena object's
// "stands" visual in `rink`): the seconds since the goal, 0 to sit the crowd
// down. Returns the materials written (0 without the arena).
unsigned SetCrowdCheer(const gfxScnGrp& rink, float seconds);

} // namespace qor
