#pragma once
// The rink clamps as the cameras use them, with a quick answer for the usual
// case: an eye already inside the boards by the margin and away from every
// corner square comes back unchanged without the clamp. The result is always
// the rink's own clamp.

#include <algorithm>
#include <cmath>

#include "game/Playfield.h"

namespace qor {

inline bool CameraEyeClear(const CPlayfield& rink, const GVec3<float>& p, float margin)
{
    constexpr float R = CPlayfield::kCornerRadius;
    const float w = rink.mWidth, l = rink.mLength;
    // Margins stay below the corner radius here, so a point strictly between
    // the corner squares along one axis and within the margins along the
    // other is where the clamp leaves it.
    if (margin >= R) return false;
    return (p.x > R && p.x < w - R && p.y >= margin && p.y <= l - margin) ||
           (p.y > R && p.y < l - R && p.x >= margin && p.x <= w - margin);
}

// The rink's clamps with the usual case, a point already inside, first.
inline GVec3<float> CameraClamp(const CPlayfield& rink, const GVec3<float>& p, float margin)
{
    return CameraEyeClear(rink, p, margin) ? p : rink.ClampPositionToLimits(p, margin);
}

inline GVec3<float> CameraClampKeepingHeight(const CPlayfield& rink, const GVec3<float>& p, float margin)
{
    return CameraEyeClear(rink, p, margin) ? p : rink.ClampPositionToLimitsKeepingHeight(p, margin);
}

} // namespace qor
