// The shortest rotation between two directions and the two 3x4 transform
// operations the IK solves build their frames with.
#include "QVVector3.h"

#include <cmath>

namespace QVP {

namespace {

// A single-precision constant just below the machine epsilon: every
// "too short to have a direction" test of the rotation helpers uses it.
constexpr float kEpsilon = 1.1920899822825959e-07f;

Vector3 cross3(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Quat normalisedOrIdentity(const Quat& q)
{
    const float n2 = q.dot(q);
    if (!(n2 > 0.0f) || !std::isfinite(n2))
        return Quat::identity();
    const float f = 1.0f / std::sqrt(n2);
    return Quat(q.x * f, q.y * f, q.z * f, q.w * f);
}

// u and v not opposite (or the caller accepts the half-turn fallback).
Quat rotationBetween(const Vector3& u, const Vector3& v, int depth)
{
    float c = u.dot(v);
    const float m = std::sqrt(u.dot(u) * v.dot(v));
    if (c > m)
        c = m;
    if (c < -m)
        c = -m;
    if (!(m >= kEpsilon))
        return Quat::identity();
    if (std::fabs(c + m) >= m * kEpsilon || depth > 0) {
        const Vector3 a = cross3(u, v);
        return normalisedOrIdentity(Quat(a.x, a.y, a.z, c + m));
    }
    // Opposite directions: go through a direction perpendicular to u, which
    // is then perpendicular to v too, so neither half comes back here.
    const float inv = 1.0f / std::sqrt(u.dot(u));
    const Vector3 n(u.x * inv, u.y * inv, u.z * inv);
    Vector3 p = (n.z > -0.5f && n.z < 0.5f) ? Vector3(-n.y, n.x, 0.0f) : Vector3(-n.z, 0.0f, n.x);
    const float pl = std::sqrt(p.dot(p));
    if (pl > 0.0f)
        p = Vector3(p.x / pl, p.y / pl, p.z / pl);
    return rotationBetween(p, v, depth + 1) * rotationBetween(u, p, depth + 1);
}

} // namespace

void Quat::forRotation(const Vector3& u, const Vector3& v) { *this = rotationBetween(u, v, 0); }

void Matrix34::multiply(const Matrix34& m)
{
    Matrix34 out;
    for (int i = 0; i < 3; ++i)
        out.r[i] = vRotate(r[i], m);
    out.r[3] = vTransform(r[3], m);
    for (int i = 0; i < 4; ++i)
        out.r[i].w = 0.0f;
    *this = out;
}

Quat Matrix34::toQuat() const
{
    const Vector3& ax = r[0];
    const Vector3& ay = r[1];
    const Vector3& az = r[2];
    const float X = ax.x, Y = ay.y, Z = az.z;
    const float tr = 1.0f + X + Y + Z;
    if (tr > 1.0f) {
        const float s = 2.0f * std::sqrt(tr);
        return Quat((ay.z - az.y) / s, (az.x - ax.z) / s, (ax.y - ay.x) / s, s * 0.25f);
    }
    if (X > Y && X > Z) {
        const float s = 2.0f * std::sqrt(1.0f + X - Y - Z);
        return Quat(s * 0.25f, (ax.y + ay.x) / s, (az.x + ax.z) / s, (ay.z - az.y) / s);
    }
    if (Y > Z) {
        const float s = 2.0f * std::sqrt(1.0f + Y - X - Z);
        return Quat((ax.y + ay.x) / s, s * 0.25f, (ay.z + az.y) / s, (az.x - ax.z) / s);
    }
    const float s = 2.0f * std::sqrt(1.0f + Z - X - Y);
    return Quat((az.x + ax.z) / s, (ay.z + az.y) / s, s * 0.25f, (ax.y - ay.x) / s);
}

} // namespace QVP
