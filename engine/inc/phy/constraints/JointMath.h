#pragma once
// Quaternion and small-matrix arithmetic of the joints: products, poses,
// the rotation vector of a quaternion along the shorter arc, the axes of a
// frame, and inversion of effective-mass blocks that drops rows no body can
// move along.

#include <cmath>

#include "phy/base/PosQuatPhy.h"
#include "phy/col/ColVec.h"

namespace qor::phy::jnt {

using V3 = GVec3<float>;
using Q = numeric::TQuaternion<float>;

inline V3 Add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 Scale(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// The products of the collision kit's vector helpers: the same functions, so
// code that sees both sets finds one.
using col::vec::Cross;
using col::vec::Dot;

inline Q Mul(const Q& a, const Q& b)
{
    return {a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y, a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
            a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Q Conj(const Q& q) { return {-q.x, -q.y, -q.z, q.w}; }
// The same orientation with w >= 0: the rotation it names is at most half a turn.
inline Q Shorter(const Q& q) { return q.w < 0.0f ? Q{-q.x, -q.y, -q.z, -q.w} : q; }

inline TPosQuatPhy Compose(const TPosQuatPhy& a, const TPosQuatPhy& b)
{
    return {Add(a.p, Rotate(a.q, b.p)), Mul(a.q, b.q)};
}
inline TPosQuatPhy Inverse(const TPosQuatPhy& a)
{
    const Q c = Conj(a.q);
    return {Scale(Rotate(c, a.p), -1.0f), c};
}

// Rows X, Y, Z of a frame's axes in world coordinates.
inline void AxesOf(const Q& q, V3 axes[3])
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    axes[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)};
    axes[1] = {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)};
    axes[2] = {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
}

// The rotation axis scaled by the angle, taken along the shorter arc, so
// that q and -q (one orientation) give the same vector.
inline V3 RotationVector(const Q& p)
{
    const Q q = Shorter(p);
    const float c = q.w > 1.0f ? 1.0f : q.w;
    if (std::fabs(c - 1.0f) <= 1e-6f) return {0, 0, 0};
    const float s2 = 1.0f - c * c;
    const float k = 2.0f * std::acos(c) / std::sqrt(s2);
    return {q.x * k, q.y * k, q.z * k};
}

struct TMat33 {
    float m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};

// Inverse of the leading n x n block of a symmetric positive semi-definite
// matrix. A row whose pivot vanishes (no body can move along it) is dropped:
// its row and column of the result stay zero, so it never pushes. Returns
// the number of rows kept.
unsigned InvertDroppingSingular(const TMat33& b, unsigned n, TMat33& out);

} // namespace qor::phy::jnt
