/*
 * Transforms vectors by 3x4 matrices, compares and bounds them, and interpolates between
 * directions. Vectors are treated as rows: r[0] to r[2] hold the images of the axes and r[3] the
 * translation. The member functions call the free ones and write back only x, y and z, so the
 * caller's w is kept.
 */
#include "QVVector3.h"

#include <cmath>
#include <cstring>

namespace QVP {

namespace {
// 1e-6 as the stored single-precision constant (bits 0x358637BD).
const float kSlerpEpsilon = [] {
    const uint32_t bits = 0x358637BD;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}();

void lerp3(Vector3& out, const Vector3& from, const Vector3& to, float t)
{
    out.x = from.x + t * (to.x - from.x);
    out.y = from.y + t * (to.y - from.y);
    out.z = from.z + t * (to.z - from.z);
}
} // namespace

Vector3 vTransform(const Vector3& v, const Matrix34& m)
{
    return Vector3(v.x * m.r[0].x + v.y * m.r[1].x + v.z * m.r[2].x + m.r[3].x,
                   v.x * m.r[0].y + v.y * m.r[1].y + v.z * m.r[2].y + m.r[3].y,
                   v.x * m.r[0].z + v.y * m.r[1].z + v.z * m.r[2].z + m.r[3].z);
}

Vector3 vRotate(const Vector3& v, const Matrix34& m)
{
    return Vector3(v.x * m.r[0].x + v.y * m.r[1].x + v.z * m.r[2].x, v.x * m.r[0].y + v.y * m.r[1].y + v.z * m.r[2].y,
                   v.x * m.r[0].z + v.y * m.r[1].z + v.z * m.r[2].z);
}

// Projects v onto the three axis rows, which is multiplication by the transpose. That equals the
// inverse only while the rows are orthogonal and of unit length.
Vector3 vInverseRotate(const Vector3& v, const Matrix34& m)
{
    return Vector3(v.dot(m.r[0]), v.dot(m.r[1]), v.dot(m.r[2]));
}

Vector3 vInverseTransform(const Vector3& v, const Matrix34& m)
{
    // The forward transform adds the translation last, so the inverse has to remove it first.
    const Vector3 d(v.x - m.r[3].x, v.y - m.r[3].y, v.z - m.r[3].z);
    return vInverseRotate(d, m);
}

namespace {
void assign3(Vector3& out, const Vector3& v)
{
    out.x = v.x;
    out.y = v.y;
    out.z = v.z;
}
} // namespace

void Vector3::transform(const Matrix34& m) { assign3(*this, vTransform(*this, m)); }
void Vector3::rotate(const Matrix34& m) { assign3(*this, vRotate(*this, m)); }
void Vector3::inverseTransform(const Matrix34& m) { assign3(*this, vInverseTransform(*this, m)); }
void Vector3::inverseRotate(const Matrix34& m) { assign3(*this, vInverseRotate(*this, m)); }

// Only NaN fails; infinities pass and w is not examined.
bool Vector3::isValid() const { return !std::isnan(x) && !std::isnan(y) && !std::isnan(z); }

bool Vector3::compare(const Vector3& a, const Vector3& b, float tolerance)
{
    return !(std::fabs(a.x - b.x) > tolerance) && !(std::fabs(a.y - b.y) > tolerance) &&
           !(std::fabs(a.z - b.z) > tolerance);
}

void vBounds(uint32_t count, const Vector3* points, Vector3& minimum, Vector3& maximum)
{
    // Without points the outputs keep whatever the caller had in them.
    if (count == 0)
        return;
    minimum = Vector3(points[0].x, points[0].y, points[0].z, 0.0f);
    maximum = minimum;
    for (uint32_t i = 1; i < count; ++i) {
        const Vector3& p = points[i];
        // The else is enough because minimum never exceeds maximum, so one value cannot lie
        // outside both.
        if (p.x < minimum.x)
            minimum.x = p.x;
        else if (p.x > maximum.x)
            maximum.x = p.x;
        if (p.y < minimum.y)
            minimum.y = p.y;
        else if (p.y > maximum.y)
            maximum.y = p.y;
        if (p.z < minimum.z)
            minimum.z = p.z;
        else if (p.z > maximum.z)
            maximum.z = p.z;
    }
}

// Turns from towards to by t of the angle between them while the length changes linearly. From (1,
// 0, 0) to (0, 3, 0) at t = 0.5 the angle is 45 degrees and the length 2, giving about (1.414,
// 1.414, 0).
void Vector3::slerp(const Vector3& from, const Vector3& to, float t)
{
    const float lf = std::sqrt(from.dot(from));
    const float lt = std::sqrt(to.dot(to));
    // A vector this short has no usable direction, and dividing by its length could blow up.
    if (lf < kSlerpEpsilon || lt < kSlerpEpsilon) {
        lerp3(*this, from, to, t);
        return;
    }
    const Vector3 uf(from.x / lf, from.y / lf, from.z / lf);
    const Vector3 ut(to.x / lt, to.y / lt, to.z / lt);
    const float c = uf.dot(ut);
    // Parallel directions need no turn and opposite ones define no unique plane, so both blend
    // linearly. Rounding can also push c just past 1, where acos would return NaN.
    if (c > 1.0f || c < -1.0f || std::fabs(std::fabs(c) - 1.0f) < kSlerpEpsilon) {
        lerp3(*this, from, to, t);
        return;
    }
    const float theta = std::acos(c);
    // Half the turn, because a quaternion stores the sine and cosine of the half angle.
    const float h = t * theta * 0.5f;
    const float s = std::sin(h);
    const float w = std::cos(h);
    const float length = lf + t * (lt - lf);

    Vector3 axis(uf.y * ut.z - uf.z * ut.y, uf.z * ut.x - uf.x * ut.z, uf.x * ut.y - uf.y * ut.x);
    const float axisSq = axis.dot(axis);
    if (axisSq == 0.0f) {
        axis = Vector3(1.0f, 0.0f, 0.0f);
    } else {
        const float inv = 1.0f / std::sqrt(axisSq);
        axis = Vector3(axis.x * inv, axis.y * inv, axis.z * inv);
    }
    const Vector3 q(s * axis.x, s * axis.y, s * axis.z);
    const Vector3 qxu(q.y * uf.z - q.z * uf.y, q.z * uf.x - q.x * uf.z, q.x * uf.y - q.y * uf.x);
    // Expanded quaternion rotation of uf: (2w² - 1)u + 2w(q × u) + 2(q · u)q.
    const float k0 = 2.0f * w * w - 1.0f;
    const float k1 = 2.0f * w;
    const float k2 = 2.0f * q.dot(uf);
    x = length * (k0 * uf.x + k1 * qxu.x + k2 * q.x);
    y = length * (k0 * uf.y + k1 * qxu.y + k2 * q.y);
    z = length * (k0 * uf.z + k1 * qxu.z + k2 * q.z);
}

} // namespace QVP
