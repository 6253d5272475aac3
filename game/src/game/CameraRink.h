#pragma once
// The rink clamps as the cameras use them, with a quick answer for the usual
// case: an eye already inside the boards by the margin and away from every
// corner square comes back unchanged without the corner tests. The result is
// always the rink's own clamp.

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

// The rink's clamp of p (ClampPositionToLimits, or its KeepingHeight form).
// The straight clamp to the boards is the rink's first step, made the same
// way (without branches); the rink then pulls a point toward a corner's arc
// only where that step landed in the corner's square, and leaves every
// other point, its height included, where the step put it.
inline GVec3<float> CameraBoardsClamp(const CPlayfield& rink, const GVec3<float>& p, float margin, bool keepHeight)
{
    constexpr float R = CPlayfield::kCornerRadius;
    const float w = rink.mWidth, l = rink.mLength;
    float x = std::min(std::max(p.x, margin), w - margin);
    float y = std::min(std::max(p.y, margin), l - margin);
    const bool left = x <= R, bottom = y <= R;
    if (!((left || x >= w - R) && (bottom || y >= l - R))) return {x, y, p.z};
    // A rink wider and longer than two corners has its corner squares
    // apart: the point lies in one of them, and a pull toward that corner's
    // arc leaves it there, out of every other, so the rink's walk over the
    // four corners moves it once, as here, with the rink's arithmetic. A
    // narrower rink is left to the rink.
    if (!(w > 2.0f * R && l > 2.0f * R))
        return keepHeight ? rink.ClampPositionToLimitsKeepingHeight(p, margin) : rink.ClampPositionToLimits(p, margin);
    const float reach = std::max(R - margin, 0.0f);
    const float cx = left ? R : w - R, cy = bottom ? R : l - R;
    const float dx = x - cx, dy = y - cy;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (!(d > reach)) return {x, y, p.z};
    return {cx + reach * dx / d, cy + reach * dy / d, keepHeight ? p.z : 0.0f};
}

// The rink's clamps with the usual case, a point already inside, first.
inline GVec3<float> CameraClamp(const CPlayfield& rink, const GVec3<float>& p, float margin)
{
    return CameraEyeClear(rink, p, margin) ? p : CameraBoardsClamp(rink, p, margin, false);
}

inline GVec3<float> CameraClampKeepingHeight(const CPlayfield& rink, const GVec3<float>& p, float margin)
{
    return CameraEyeClear(rink, p, margin) ? p : CameraBoardsClamp(rink, p, margin, true);
}

} // namespace qor
