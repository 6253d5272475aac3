/*
 * Holds a barrier's polygon with its bounding rectangle and answers whether a point lies inside.
 * SetPerimeter computes the rectangle once, PointInsidePerimeter uses it to reject far points
 * cheaply before counting edges, and GenerateVisuals builds the wall from the same points.
 */
#include "game/Barrier.h"

#include <algorithm>

#include "game/Wall.h"

namespace qor {

CBarrier::~CBarrier()
{
    delete mPerimeter;
    mPerimeter = nullptr;
    mObject.Reset();
}

void CBarrier::SetPerimeter(TPolyline* perimeter)
{
    // Passing the held pointer again keeps it and recomputes the bounds, which is needed after its
    // points were edited.
    if (perimeter != mPerimeter) delete mPerimeter;
    mPerimeter = perimeter;
    mMinX = mMinY = 0.0f;
    // Negative extents: no point passes the rectangle test.
    mWidth = mDepth = -1.0f;
    if (!perimeter || perimeter->mPoints.empty()) return;
    const dtl::svector<GVec3<float>>& p = perimeter->mPoints;
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const GVec3<float>& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    mMinX = minX;
    mMinY = minY;
    mWidth = maxX - minX;
    mDepth = maxY - minY;
}

bool CBarrier::PointInsidePerimeter(float x, float y) const
{
    if (!(mMinX <= x && x <= mMinX + mWidth && mMinY <= y && y <= mMinY + mDepth)) return false;
    if (!mPerimeter) return false;
    const std::uint32_t n = mPerimeter->mPoints.size();
    if (n == 0) return false;
    const GVec3<float>* p = mPerimeter->mPoints.data();
    bool inside = false;
    for (std::uint32_t i = 1; i < n; ++i) {
        const GVec3<float>& a = p[i - 1];
        const GVec3<float>& b = p[i];
        // Counts the edges to the right of the point. In the square (0, 0), (2, 0), (2, 2), (0, 2)
        // the point (1, 1) crosses only the edge at x = 2, so it is inside. Horizontal edges are
        // ruled out before the division by b.y - a.y.
        if (y > std::min(a.y, b.y) && y <= std::max(a.y, b.y) && x <= std::max(a.x, b.x) && a.y != b.y &&
            (a.x == b.x || x <= a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)))
            inside = !inside;
    }
    return inside;
}

void CBarrier::GenerateVisuals(gfxScene scene, gfxManager manager)
{
    if (!mPerimeter || mPerimeter->mPoints.empty()) return;
    mObject = BuildWallObject(scene, manager, "Barriers", "barrier", "graphics/Vrel_masterPath_Red.grp",
                              mPerimeter->mPoints.data(), mPerimeter->mPoints.size(), 1.5f);
}

} // namespace qor
