#pragma once
// The pose the physics module passes around: a position, then a rotation
// quaternion x, y, z, w; with the rotations of vectors it needs.

#include "numeric/posquat.h"

namespace qor::phy {

using TPosQuatPhy = GPosQuat<float>;

// v rotated by the unit quaternion q.
inline GVec3<float> Rotate(const numeric::TQuaternion<float>& q, const GVec3<float>& v)
{
    // v + 2w (q x v) + 2 q x (q x v)
    const GVec3<float> u{q.x, q.y, q.z};
    const GVec3<float> t{2.0f * (u.y * v.z - u.z * v.y), 2.0f * (u.z * v.x - u.x * v.z),
                         2.0f * (u.x * v.y - u.y * v.x)};
    return {v.x + q.w * t.x + (u.y * t.z - u.z * t.y), v.y + q.w * t.y + (u.z * t.x - u.x * t.z),
            v.z + q.w * t.z + (u.x * t.y - u.y * t.x)};
}
// v rotated by the inverse of the unit quaternion q.
inline GVec3<float> RotateInv(const numeric::TQuaternion<float>& q, const GVec3<float>& v)
{
    return Rotate(numeric::TQuaternion<float>{-q.x, -q.y, -q.z, q.w}, v);
}

} // namespace qor::phy
