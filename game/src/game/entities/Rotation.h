#pragma once
// Rotation arithmetic on the plain quaternion (x, y, z, w) and on 3x3
// matrices, shared by the entities and the cameras. Inline and exact to the
// order of operations written here, so results compare bit for bit.

#include <cmath>

#include "numeric/matrix.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor {

using TQuatF = numeric::TQuaternion<float>;

// Pi as a float, for the angle arithmetic of the skaters' steering and
// checks. In a namespace of its own, so that code which opens namespace qor
// keeps its own constants of that name.
namespace angles {
inline constexpr float kPi = 3.14159265358979f;
}

// The Hamilton product a·b (b applied first, then a).
inline TQuatF QuatMul(const TQuatF& a, const TQuatF& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The rotation matrix of a unit quaternion (row major, acting on columns).
inline GMat3x3<float> QuatToMat3(const TQuatF& q)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return GMat3x3<float>{{1.0f - 2.0f * (yy + zz), 2.0f * (xy - wz), 2.0f * (xz + wy), 2.0f * (xy + wz),
                           1.0f - 2.0f * (xx + zz), 2.0f * (yz - wx), 2.0f * (xz - wy), 2.0f * (yz + wx),
                           1.0f - 2.0f * (xx + yy)}};
}

inline GVec3<float> MulMat3(const GMat3x3<float>& m, const GVec3<float>& v)
{
    return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
            m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

inline GMat3x3<float> MulMat3(const GMat3x3<float>& a, const GMat3x3<float>& b)
{
    GMat3x3<float> r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
    return r;
}

// v rotated by the unit quaternion q, through its matrix.
inline GVec3<float> QuatRotate(const TQuatF& q, const GVec3<float>& v) { return MulMat3(QuatToMat3(q), v); }

// Rotation about z by `radians`.
inline GMat3x3<float> RotZ(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return GMat3x3<float>{{c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f}};
}

// Rotation about x by `radians`.
inline GMat3x3<float> RotX(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return GMat3x3<float>{{1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c}};
}

} // namespace qor
