#pragma once
// The rink's per-update geometry, inline: skaters, the puck and the camera
// call it several times per update, and a call across files costs as much
// as the arithmetic. Included by Playfield.h only.

#include <algorithm>
#include <cmath>

namespace qor {

inline int CPlayfield::CornerSquare(const GVec3<float>& p, float& cx, float& cy) const
{
    constexpr float R = kCornerRadius;
    const float W = mWidth, L = mLength;
    if (p.x < R && p.y > L - R) {
        cx = R;
        cy = L - R;
        return 0;
    }
    if (p.x > W - R && p.y > L - R) {
        cx = W - R;
        cy = L - R;
        return 1;
    }
    if (p.x < R && p.y < R) {
        cx = R;
        cy = R;
        return 2;
    }
    if (p.x > W - R && p.y < R) {
        cx = W - R;
        cy = R;
        return 3;
    }
    return -1;
}

inline bool CPlayfield::Collision(GVec3<float> p, GVec3<float>& normal, float& factor) const
{
    if (p.z < 0.0f) {
        normal = GVec3<float>(0, 0, 1);
        factor = 0.3f;
        return true;
    }
    const float W = mWidth, L = mLength;
    float cx, cy;
    if (CornerSquare(p, cx, cy) >= 0) {
        const float dx = cx - p.x, dy = cy - p.y;
        const float l = std::sqrt(dx * dx + dy * dy);
        // Inside the arc (a NaN distance counts as inside, never as a normal).
        if (!(l > kCornerRadius)) return false;
        normal = GVec3<float>(dx / l, dy / l, 0);
        factor = 0.7f;
        return true;
    }
    if (p.x < 0.0f)
        normal = GVec3<float>(1, 0, 0);
    else if (p.x > W)
        normal = GVec3<float>(-1, 0, 0);
    else if (p.y < 0.0f)
        normal = GVec3<float>(0, 1, 0);
    else if (p.y > L)
        normal = GVec3<float>(0, -1, 0);
    else
        return false;
    factor = 0.7f;
    return true;
}

inline GVec3<float> CPlayfield::Clamp(GVec3<float> p, float r, bool dropHeight) const
{
    constexpr float R = kCornerRadius;
    const float W = mWidth, L = mLength;
    float x = std::min(std::max(p.x, r), W - r);
    float y = std::min(std::max(p.y, r), L - r);
    float z = p.z;
    const bool left = x <= R, near = y <= R;
    // Away from every corner square the straight clamp is the answer.
    if (!((left || x >= W - R) && (near || y >= L - R))) return GVec3<float>(x, y, z);
    // A body as wide as the corner (or wider) fits only at its centre.
    const float reach = std::max(R - r, 0.0f);
    if (W > 2.0f * R && L > 2.0f * R) {
        // The corner squares lie apart: the point is in one of them, and the
        // pull toward that corner's arc keeps it on the corner's side of
        // both lines, out of every other square.
        const float cx = left ? R : W - R, cy = near ? R : L - R;
        const float dx = x - cx, dy = y - cy;
        const float l = std::sqrt(dx * dx + dy * dy);
        if (!(l > reach)) return GVec3<float>(x, y, z);
        return GVec3<float>(cx + reach * dx / l, cy + reach * dy / l, dropHeight ? 0.0f : z);
    }
    // The squares overlap: near left, near right, far left, far right, each
    // on the result of the one before, with inclusive tests.
    const float cxs[4] = {R, W - R, R, W - R};
    const float cys[4] = {R, R, L - R, L - R};
    for (int k = 0; k < 4; ++k) {
        const bool inX = (k & 1) ? x >= W - R : x <= R;
        const bool inY = (k & 2) ? y >= L - R : y <= R;
        if (!inX || !inY) continue;
        const float dx = x - cxs[k], dy = y - cys[k];
        const float l = std::sqrt(dx * dx + dy * dy);
        if (l > reach) {
            x = cxs[k] + reach * dx / l;
            y = cys[k] + reach * dy / l;
            if (dropHeight) z = 0.0f;
        }
    }
    return GVec3<float>(x, y, z);
}

inline GVec3<float> CPlayfield::ClampPositionToLimits(GVec3<float> p, float radius) const
{
    return Clamp(p, radius, true);
}

inline GVec3<float> CPlayfield::ClampPositionToLimitsKeepingHeight(GVec3<float> p, float radius) const
{
    return Clamp(p, radius, false);
}

inline bool CPlayfield::NeedClampPositionToLimits(GVec3<float> p, float radius) const
{
    const GVec3<float> q = Clamp(p, radius, false);
    return q.x != p.x || q.y != p.y;
}

} // namespace qor
