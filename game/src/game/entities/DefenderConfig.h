#pragma once
// Section "defenders" of "brevinar.config", read once and shared by every
// defender of a wave: the plain keys as written (per second, not yet scaled),
// the per-difficulty lists by row and the kinds of check.
#include <cstdint>

#include "dtl/vector.h"
#include "game/WaveRecords.h"
#include "res/CResLock.h"

namespace qor::res {
class CResManager;
}

namespace qor {

struct TDefenderCheckDef {
    float mType = 0.0f;
    float mDistanceMax = 0.0f;
    float mDistanceMin[3] = {};
};

struct TDefenderSection {
    float mDamping = 0.1f;
    float mHighChecksWhenHitWall = 10.0f;
    float mMinDistanceToForcePatrolAttack = 3.16f;
    float mSpeedFollowLine = 0.4f;
    float mSpeedFollowPolyline = 0.1f;
    float mSpeedRun = 0.2f;
    float mSpeedTackle = 0.4f;
    float mSpeedShootGame = 0.1f;
    float mRows[kDefenderRowCount][3] = {};
    dtl::svector<TDefenderCheckDef> mChecks;
};

// Reads `section` into `out`. Plain keys count only as reals (an integer
// takes the default, silently). A per-difficulty list missing, of fewer than
// three numbers or holding something else takes the wave file's default for
// that row and difficulty; its numbers are converted by their node type. A
// check without a numeric "Type" and "DistanceMax" and three numbers in
// "DistanceMin" is left out. Every replacement and omission is reported, as
// is an empty check list; the result is false then.
[[nodiscard]] bool ReadDefenderSection(const res::CResLock& section, TDefenderSection& out);

// The same from "brevinar.config" through `manager`.
TDefenderSection LoadDefenderSection(res::CResManager* manager);

} // namespace qor
