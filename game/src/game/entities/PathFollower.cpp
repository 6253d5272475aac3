/*
 * Finds where an entity joins a polyline and reads points between its corners by a fractional
 * index.
 */
#include "game/entities/PathFollower.h"

#include <algorithm>

#include "game/WaveRecords.h"

namespace qor {

namespace {

float SqrDist2D(const GVec3<float>& a, const GVec3<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

void IPathFollower::SetPath(TPolyline* path, GVec3<float> from)
{
    mPath = path;
    mPathIndex = 0.0f;
    if (!path || path->mPoints.size() == 0) return;
    // Points farther than 100 units never beat point 0.
    float best = std::min(SqrDist2D(path->mPoints[0], from), 10000.0f);
    for (std::uint32_t i = 1; i < path->mPoints.size(); ++i) {
        const float d = SqrDist2D(path->mPoints[i], from);
        // Strictly less, so the first of equally near points wins.
        if (d < best) {
            best = d;
            mPathIndex = static_cast<float>(i);
        }
    }
}

GVec3<float> IPathFollower::GetPathInterpolatedPoint(float t, bool loop) const
{
    if (!mPath || mPath->mPoints.size() == 0) return {0.0f, 0.0f, 0.0f};
    const std::uint32_t n = mPath->mPoints.size();
    // Negative and NaN positions both become 0.
    const float whole = t > 0.0f ? t : 0.0f;
    // Past what an index can hold, the position counts as the last point.
    const std::uint32_t i0 = whole < 4.0e9f ? static_cast<std::uint32_t>(whole) : 0xFFFFFFFFu;
    const float f = whole - static_cast<float>(i0);
    std::uint32_t i, j;
    if (loop) {
        i = i0 % n;
        // With four points, t = 3.5 wraps to halfway between point 3 and point 0.
        j = (i + 1) % n;
    } else {
        i = std::min(i0, n - 1);
        // The test before adding 1 keeps the largest index from wrapping to 0. With four points, t
        // = 3.5 makes both indices 3, so the fraction has no effect.
        j = std::min(i0 < n ? i0 + 1 : n - 1, n - 1);
    }
    const GVec3<float>& a = mPath->mPoints[i];
    const GVec3<float>& b = mPath->mPoints[j];
    return {a.x * (1.0f - f) + b.x * f, a.y * (1.0f - f) + b.y * f, a.z * (1.0f - f) + b.z * f};
}

} // namespace qor
