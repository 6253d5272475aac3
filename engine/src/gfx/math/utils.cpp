/*
 * Builds projection, view and reflection transforms, addressed as (row, column) with the
 * translation in the last column. The perspective setters differ only in the scales and shifts
 * they hand to one shared helper, and the look-at setters share one set of axes. The view looks
 * along negative z. The coordinate system argument has no effect on the results here.
 */
#include "gfx/math/utils.h"

#include <cmath>

#include "numeric/vecmath.h"

namespace qor::gfx::math {

using numeric::Cross;
using numeric::Dot;
using numeric::Normalize;
using numeric::Sub;

namespace {

// Depth runs from -1 at z = -n to 1 at z = -f after the divide by w = -z. With n = 1 and f = 3, z
// = -3 gives 6 - 3 = 3 over w = 3, which is 1. n and f must differ.
void Perspective(float m00, float m02, float m11, float m12, float n, float f, GMat4x4<float>& m)
{
    m = GMat4x4<float>{};
    m(0, 0) = m00;
    m(0, 2) = m02;
    m(1, 1) = m11;
    m(1, 2) = m12;
    m(2, 2) = -(f + n) / (f - n);
    m(2, 3) = -2 * f * n / (f - n);
    m(3, 2) = -1;
}

// Takes the full angle in radians: a quarter turn gives 1. A zero angle would divide by zero.
float Cot(float fov) { return std::cos(fov * 0.5f) / std::sin(fov * 0.5f); }

// Rows x, y, z and the translation of the view transform.
void LookAtRows(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, GVec3<float>* r, float* t)
{
    // z points from the target back to the eye, so what is being looked at has negative z.
    const GVec3<float> z = Normalize(Sub(eye, target));
    // The up vector need not be perpendicular to the view, but if it is parallel the cross product
    // is zero and gives no axis.
    const GVec3<float> x = Normalize(Cross(up, z));
    const GVec3<float> y = Cross(z, x);
    r[0] = x;
    r[1] = y;
    r[2] = z;
    // The eye expressed in the new axes and negated, so that the eye itself maps to the origin.
    for (unsigned i = 0; i < 3; ++i) t[i] = -Dot(r[i], eye);
}

float Sgn(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

} // namespace

// Width and height are measured on the near plane: width 2 at zNear 1 gives an x scale of 1.
void SetToPerspective(float width, float height, float zNear, float zFar, ECoordSystemType, GMat4x4<float>& m)
{
    Perspective(2 * zNear / width, 0, 2 * zNear / height, 0, zNear, zFar, m);
}

void SetToPerspectiveFovY(float fovY, float aspect, float zNear, float zFar, ECoordSystemType, GMat4x4<float>& m)
{
    const float c = Cot(fovY);
    Perspective(c / aspect, 0, c, 0, zNear, zFar, m);
}

void SetToPerspectiveFovX(float fovX, float aspect, float zNear, float zFar, ECoordSystemType, GMat4x4<float>& m)
{
    const float c = Cot(fovX);
    Perspective(c, 0, aspect * c, 0, zNear, zFar, m);
}

// The third-column terms shift an uncentred window. For left 0, right 2 and zNear 1, a point at x
// = 0, z = -1 lands on -1, the left edge.
void SetToPerspectiveOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                               ECoordSystemType, GMat4x4<float>& m)
{
    Perspective(2 * zNear / (right - left), (right + left) / (right - left), 2 * zNear / (top - bottom),
                (top + bottom) / (top - bottom), zNear, zFar, m);
}

void SetToProjectionOrthoOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                   ECoordSystemType, GMat4x4<float>& m)
{
    m = GMat4x4<float>{};
    m(0, 0) = static_cast<float>(2.0 * (1.0 / static_cast<double>(right - left)));
    m(1, 1) = static_cast<float>(2.0 * (1.0 / static_cast<double>(top - bottom)));
    // Centres the window: left 0 and right 4 give scale 0.5 and shift -1, so x = 4 maps to 1.
    m(0, 3) = -(right + left) / (right - left);
    m(1, 3) = -(top + bottom) / (top - bottom);
    m(2, 2) = -2 / (zFar - zNear);
    m(2, 3) = (zFar + zNear) / (zFar - zNear);
    m(3, 3) = 1;
}

void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType,
                 GMat3x4<float>& m)
{
    GVec3<float> r[3];
    float t[3];
    LookAtRows(eye, target, up, r, t);
    m = GMat3x4<float>{{r[0].x, r[0].y, r[0].z, t[0], r[1].x, r[1].y, r[1].z, t[1], r[2].x, r[2].y, r[2].z, t[2]}};
}

void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType c,
                 GMat4x4<float>& m)
{
    GMat3x4<float> v;
    SetToLookAt(eye, target, up, c, v);
    // The twelve shared elements are the first three rows; the fourth is filled in as 0, 0, 0, 1.
    for (unsigned i = 0; i < 12; ++i) m.m[i] = v.m[i];
    m(3, 0) = m(3, 1) = m(3, 2) = 0;
    m(3, 3) = 1;
}

// Stores the view rotation as a quaternion and the view translation in p, which is not the eye
// position.
void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType,
                 GPosQuat<float>& pq)
{
    GVec3<float> r[3];
    float t[3];
    LookAtRows(eye, target, up, r, t);
    const float R[3][3] = {{r[0].x, r[0].y, r[0].z}, {r[1].x, r[1].y, r[1].z}, {r[2].x, r[2].y, r[2].z}};
    float x, y, z, w;
    const float T = R[0][0] + R[1][1] + R[2][2];
    // Each branch first computes a component that is well away from zero, because the others are
    // divided by it. Identity has T = 3, so w = 1 and x, y and z are 0.
    if (T > 1e-6f) {
        w = std::sqrt(T + 1) * 0.5f;
        const float s = 0.25f / w;
        x = (R[2][1] - R[1][2]) * s;
        y = (R[0][2] - R[2][0]) * s;
        z = (R[1][0] - R[0][1]) * s;
    } else if (R[0][0] > R[1][1] && R[0][0] > R[2][2]) {
        x = std::sqrt(1 + R[0][0] - R[1][1] - R[2][2]) * 0.5f;
        const float s = 0.25f / x;
        y = (R[1][0] + R[0][1]) * s;
        z = (R[2][0] + R[0][2]) * s;
        w = (R[2][1] - R[1][2]) * s;
    } else if (R[1][1] > R[2][2]) {
        y = std::sqrt(1 + R[1][1] - R[0][0] - R[2][2]) * 0.5f;
        const float s = 0.25f / y;
        x = (R[0][1] + R[1][0]) * s;
        z = (R[1][2] + R[2][1]) * s;
        w = (R[0][2] - R[2][0]) * s;
    } else {
        z = std::sqrt(1 + R[2][2] - R[0][0] - R[1][1]) * 0.5f;
        const float s = 0.25f / z;
        x = (R[2][0] + R[0][2]) * s;
        y = (R[1][2] + R[2][1]) * s;
        w = (R[1][0] - R[0][1]) * s;
    }
    // Normalizing removes the rounding error left by the conversion.
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    pq.p = {t[0], t[1], t[2]};
    pq.q = {x / len, y / len, z / len, w / len};
}

// Needs a unit normal. Points whose dot product with the normal equals d stay fixed: plane (0, 1,
// 0, 2) sends y = 5 to -5 + 4 = -1.
void SetToReflection(const GVec4<float>& plane, ECoordSystemType, GMat3x4<float>& m)
{
    const float a = plane.x, b = plane.y, c = plane.z, d = plane.w;
    m = GMat3x4<float>{{1 - 2 * a * a, -2 * a * b, -2 * a * c, 2 * a * d, -2 * a * b, 1 - 2 * b * b, -2 * b * c,
                        2 * b * d, -2 * a * c, -2 * b * c, 1 - 2 * c * c, 2 * c * d}};
}

void SetToReflection(const GVec4<float>& plane, ECoordSystemType cs, GMat4x4<float>& m)
{
    GMat3x4<float> r;
    SetToReflection(plane, cs, r);
    for (unsigned i = 0; i < 12; ++i) m.m[i] = r.m[i];
    m(3, 0) = m(3, 1) = m(3, 2) = 0;
    m(3, 3) = 1;
}

// Replaces the near plane of a perspective projection with the given plane, changing only the
// depth row. The view must be free of scaling, because the normal is turned by the same 3x3 part
// as the point.
bool AddClipPlane(const GVec3<float>& point, const GVec3<float>& normal, const GMat4x4<float>& view,
                  GMat4x4<float>& projection)
{
    const GVec3<float> n{view(0, 0) * normal.x + view(0, 1) * normal.y + view(0, 2) * normal.z,
                         view(1, 0) * normal.x + view(1, 1) * normal.y + view(1, 2) * normal.z,
                         view(2, 0) * normal.x + view(2, 1) * normal.y + view(2, 2) * normal.z};
    const GVec3<float> p{view(0, 0) * point.x + view(0, 1) * point.y + view(0, 2) * point.z + view(0, 3),
                         view(1, 0) * point.x + view(1, 1) * point.y + view(1, 2) * point.z + view(1, 3),
                         view(2, 0) * point.x + view(2, 1) * point.y + view(2, 2) * point.z + view(2, 3)};
    const float d = -Dot(n, p);
    // d is the plane's value at the eye, so the eye must lie on the negative side. Otherwise, and
    // when d is not a number, the projection stays untouched.
    if (!(d < 0)) return false;
    const GMat4x4<float>& P = projection;
    // The view-space frustum corner farthest along the plane normal. It reads the old depth row
    // through P, so it has to be computed before that row is overwritten.
    const double q[4] = {(Sgn(n.x) + P(0, 2)) / P(0, 0), (Sgn(n.y) + P(1, 2)) / P(1, 1), -1.0, (1 + P(2, 2)) / P(2, 3)};
    const double cq = double(n.x) * q[0] + double(n.y) * q[1] + double(n.z) * q[2] + double(d) * q[3];
    const double k = 2.0 / cq;
    projection(2, 0) = static_cast<float>(k * n.x);
    projection(2, 1) = static_cast<float>(k * n.y);
    // The row is k times the plane minus the w row (0, 0, -1, 0), hence the 1. Points on the plane
    // get depth -w, and k puts the corner q at depth w.
    projection(2, 2) = static_cast<float>(k * n.z + 1.0);
    projection(2, 3) = static_cast<float>(k * d);
    return true;
}

} // namespace qor::gfx::math
