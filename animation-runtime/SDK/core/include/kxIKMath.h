// The rotation arithmetic the IK solves share: vector and 3x3 helpers in the
// conventions of the pose buffers (quaternions x, y, z, w; p * q applies q
// first), the rotation-vector conversions, the matrix-to-quaternion
// conversion, the fast interpolation of rotations by a weight and the hinge
// angle that bends a two-bone limb to a distance. Everything is total: no
// input, however degenerate, divides by zero into the results or indexes
// outside a table (non-finite inputs give non-finite outputs, nothing worse).
#pragma once

#include "QVVector3.h"

#include <cmath>

namespace KX::ik {

using QVP::Quat;
using QVP::Vector3;

// Single precision, just below the machine epsilon.
inline constexpr float kEpsilon = 1.1920899822825959e-07f;

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3 operator-(const Vector3& a) { return Vector3(-a.x, -a.y, -a.z); }
inline Vector3 operator*(const Vector3& a, float s) { return Vector3(a.x * s, a.y * s, a.z * s); }
inline Vector3 operator*(float s, const Vector3& a) { return Vector3(a.x * s, a.y * s, a.z * s); }
inline float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length2(const Vector3& a) { return dot(a, a); }
inline float length(const Vector3& a) { return std::sqrt(dot(a, a)); }
inline Vector3 cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// a / |a|, or fallback when |a|^2 is exactly 0.
inline Vector3 normalisedOr(const Vector3& a, const Vector3& fallback)
{
    const float l2 = length2(a);
    return l2 == 0.0f ? fallback : a * (1.0f / std::sqrt(l2));
}
inline Vector3 xAxis() { return Vector3(1.0f, 0.0f, 0.0f); }

inline Quat conj(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }
inline Quat scaled(const Quat& q, float s) { return Quat(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quat negated(const Quat& q) { return Quat(-q.x, -q.y, -q.z, -q.w); }
// The rotation of u by q (q need not be of unit length: the formula scales).
inline Vector3 rotate(const Quat& q, const Vector3& u)
{
    const Vector3 v(q.x, q.y, q.z);
    return u * (2.0f * q.w * q.w - 1.0f) + cross(v, u) * (2.0f * q.w) + v * (2.0f * dot(v, u));
}
// The rotation of v by q as the full product q v q* (w of the result
// dropped). Its bits differ from rotate's; the tasks that use it keep them.
inline Vector3 rotateByProduct(const Quat& q, const Vector3& v)
{
    const Quat r = q * Quat(v.x, v.y, v.z, 0.0f) * conj(q);
    return Vector3(r.x, r.y, r.z, 0.0f);
}
// q / |q|; the identity when the length is 0 or not finite.
Quat normalisedOrIdentity(const Quat& q);
// The shortest rotation carrying the direction of u onto v's.
Quat rotationBetween(const Vector3& u, const Vector3& v);

// A 3x3 rotation by its columns, the images of the x, y and z axes.
struct TMat3 {
    Vector3 c[3];

    static TMat3 identity() { return TMat3{{Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}}; }
    static TMat3 of(const Quat& q);
    Vector3 operator*(const Vector3& v) const { return c[0] * v.x + c[1] * v.y + c[2] * v.z; }
    Vector3 transposed(const Vector3& v) const { return Vector3(dot(c[0], v), dot(c[1], v), dot(c[2], v)); }
    TMat3 operator*(const TMat3& m) const { return TMat3{{*this * m.c[0], *this * m.c[1], *this * m.c[2]}}; }
    // M^T m.
    TMat3 transposedTimes(const TMat3& m) const
    {
        return TMat3{{transposed(m.c[0]), transposed(m.c[1]), transposed(m.c[2])}};
    }
    // The quaternion of the rotation (the matrix-to-quaternion procedure).
    Quat toQuat() const;
    // Row i of the matrix.
    Vector3 row(int i) const
    {
        return i == 0 ? Vector3(c[0].x, c[1].x, c[2].x)
                      : (i == 1 ? Vector3(c[0].y, c[1].y, c[2].y) : Vector3(c[0].z, c[1].z, c[2].z));
    }
};

// The rotation vector of q (axis times angle, the angle in -pi..pi, the
// shorter way); zero for a rotation too small to have an axis or |w| >= 1.
Vector3 rotationVector(const Quat& q);
// The quaternion of a rotation vector; the identity below kEpsilon.
Quat fromRotationVector(const Vector3& s);

// The interpolation weight as the fast blend uses it: NaN becomes 0 and the
// magnitude is held to kMaxBlendWeight, so that extrapolating weights give
// finite results (they never reach the sine's tables otherwise either).
inline constexpr float kMaxBlendWeight = 1024.0f;
float heldWeight(float t);

// Fast interpolation of rotations from q0 to q1 by t, not normalised: a
// straight blend when the rotations are within 0.05 of each other in their
// dot product, the polynomial arc cosine and the table sine otherwise. When
// the dot product is negative q0 is negated (negateFirst) or q1.
Quat fastInterpolate(const Quat& q0, const Quat& q1, float t, bool negateFirst);
// The same, normalised (the identity for a zero result).
inline Quat blendRotation(const Quat& q0, const Quat& q1, float t, bool negateFirst)
{
    return normalisedOrIdentity(fastInterpolate(q0, q1, t, negateFirst));
}

// The bend about the hinge h that turns the lower bone b (hanging from the
// end of the upper bone a, all in one frame) so that the limb's end lies at
// distance dist from its root; of the two bends the one with h . (a x end)
// not negative. Given as x = tan(angle / 2), from which the bend's sine,
// cosine and quaternion follow without a trigonometric call. 0 when the lower
// bone has no part across the hinge or the equation's denominator is 0, and
// whenever the result would not be finite.
float hingeHalfTangent(const Vector3& a, const Vector3& b, const Vector3& h, float dist);
// The bend as an angle.
inline float hingeAngle(const Vector3& a, const Vector3& b, const Vector3& h, float dist)
{
    return 2.0f * std::atan(hingeHalfTangent(a, b, h, dist));
}
// The rotation about h (used as given, not normalised) by the angle whose
// half tangent is x.
Quat halfTangentRotation(const Vector3& h, float x);

// The angle about the axis beta that raises the offset v (both in one frame)
// by lift along the direction up, through x = tan(angle / 2); of the two
// roots the smaller turn. 0 when the equation's leading coefficient is 0 or
// the result would not be finite; an offset along beta cannot rise and the
// discriminant is then held at 0.
float toeLiftAngle(const Vector3& up, const Vector3& beta, const Vector3& v, float lift);

} // namespace KX::ik
