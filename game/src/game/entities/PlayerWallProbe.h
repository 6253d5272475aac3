#pragma once
// The point the user's skater tests against the boards on every update:
// 0.75 ahead of him along his facing (local -y). Inline, so the update's
// test costs no call; the wall-hit handling itself stays out of line.
#include "game/entities/Rotation.h"

namespace qor {

// `pos` plus the rotation `q` applied to (0, -0.75, 0): its matrix's middle
// column scaled, without the two products by zero.
inline GVec3<float> PlayerWallProbe(const GVec3<float>& pos, const TQuatF& q, GVec3<float>& ahead)
{
    ahead = GVec3<float>(-0.75f * (2.0f * (q.x * q.y - q.w * q.z)), -0.75f * (1.0f - 2.0f * (q.x * q.x + q.z * q.z)),
                         -0.75f * (2.0f * (q.y * q.z + q.w * q.x)));
    return GVec3<float>(pos.x + ahead.x, pos.y + ahead.y, pos.z + ahead.z);
}

} // namespace qor
