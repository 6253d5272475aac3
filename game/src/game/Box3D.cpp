/*
 * Finds the face by which a moving point entered a box, from its present and previous positions.
 */
#include "game/Box3D.h"

namespace qor {

bool TBox3D::Collision(GVec3<float> now, GVec3<float> before, GVec3<float>& normal) const
{
    if (!Inside(now)) return false;
    // The first axis that matches wins: from below both mMin.x and mMin.y the normal is (-1, 0,
    // 0).
    if (before.x < mMin.x)
        normal = GVec3<float>(-1, 0, 0);
    else if (before.x > mMax.x)
        normal = GVec3<float>(1, 0, 0);
    else if (before.y < mMin.y)
        normal = GVec3<float>(0, -1, 0);
    else if (before.y > mMax.y)
        normal = GVec3<float>(0, 1, 0);
    else if (before.z < mMin.z)
        normal = GVec3<float>(0, 0, -1);
    else if (before.z > mMax.z)
        normal = GVec3<float>(0, 0, 1);
    else
        normal = GVec3<float>(0, 1, 0);
    return true;
}

} // namespace qor
