#pragma once
// Vector and pose arithmetic of the collision tests, written as operators so
// the formulas read like the geometry they compute. Every expression keeps
// the order of operations it is written in (the library builds without
// contraction), so results repeat bit for bit across builds.

#include <cmath>

#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor::phy::col::vec {

using V3 = GVec3<float>;

inline V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator-(const V3& a) { return {-a.x, -a.y, -a.z}; }
inline V3 operator*(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator*(float s, const V3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSq(const V3& a) { return Dot(a, a); }
inline float Length(const V3& a) { return std::sqrt(Dot(a, a)); }
inline float Comp(const V3& a, int k) { return k == 0 ? a.x : (k == 1 ? a.y : a.z); }
inline void SetComp(V3& a, int k, float v) { (k == 0 ? a.x : (k == 1 ? a.y : a.z)) = v; }
inline V3 Unit(int k) { return {k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f}; }

// A unit vector perpendicular to the unit vector u, the same for the same u:
// u crossed with the world axis it leans on least.
inline V3 AnyPerpendicular(const V3& u)
{
    const float ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    const int k = (ax <= ay && ax <= az) ? 0 : (ay <= az ? 1 : 2);
    const V3 p = Cross(u, Unit(k));
    return p * (1.0f / Length(p));
}

// Column k of a pose: local axis k (0 to 2) or the position (3).
inline V3 Axis(const GMat3x4<float>& pose, int k) { return {pose(0, k), pose(1, k), pose(2, k)}; }
inline V3 ToWorld(const GMat3x4<float>& pose, const V3& q)
{
    return Axis(pose, 3) + q.x * Axis(pose, 0) + q.y * Axis(pose, 1) + q.z * Axis(pose, 2);
}
inline V3 DirToWorld(const GMat3x4<float>& pose, const V3& q)
{
    return q.x * Axis(pose, 0) + q.y * Axis(pose, 1) + q.z * Axis(pose, 2);
}
inline V3 ToLocal(const GMat3x4<float>& pose, const V3& p)
{
    const V3 d = p - Axis(pose, 3);
    return {Dot(Axis(pose, 0), d), Dot(Axis(pose, 1), d), Dot(Axis(pose, 2), d)};
}
inline V3 DirToLocal(const GMat3x4<float>& pose, const V3& d)
{
    return {Dot(Axis(pose, 0), d), Dot(Axis(pose, 1), d), Dot(Axis(pose, 2), d)};
}
// The frame of `inner` seen from `outer`: inverse(outer) * inner, with the
// inverse taken as rotation transposed and translation -R^T t.
inline GMat3x4<float> Relative(const GMat3x4<float>& outer, const GMat3x4<float>& inner)
{
    GMat3x4<float> r{};
    for (int k = 0; k < 3; ++k) {
        const V3 a = DirToLocal(outer, Axis(inner, k));
        r(0, k) = a.x;
        r(1, k) = a.y;
        r(2, k) = a.z;
    }
    const V3 t = ToLocal(outer, Axis(inner, 3));
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

} // namespace qor::phy::col::vec
