// The runtime started once and the rink of "brevinar.config" (44 wide,
// 114.46 long, the goal at (22, 111.14)), shared by the game's benchmarks.
#pragma once

#include "game/Playfield.h"
#include "vyn/vyn.h"

namespace benchrink {

inline bool Started()
{
    static const bool sReady = qor::vyn::Init(nullptr);
    return sReady;
}

inline qor::TPlayfieldConfig Rink()
{
    qor::TPlayfieldConfig c;
    c.mWidth = 44.0f;
    c.mLength = 114.46f;
    c.mHumansLength = 100.0f;
    c.mGoalPos = qor::GVec3<float>(22.0f, 111.14f, 0.0f);
    return c;
}

} // namespace benchrink
