#include "gfx/math/utils.h"
#include "gfx/spatial/TFrustum.h"
#include "numeric/vecmath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
namespace projection_test {

using namespace qor;
using namespace qor::gfx;
using namespace qor::gfx::math;
using V3 = GVec3<float>;

namespace {

constexpr ECoordSystemType kRH = eCoordSystem_RightHanded;

// Elements listed as (row, column, value); all others must be 0.
struct TElem {
    unsigned r, c;
    float v;
};

void ExpectMatrix(const GMat4x4<float>& m, std::initializer_list<TElem> nonZero, float tol = 1e-6f)
{
    GMat4x4<float> e{};
    for (const TElem& x : nonZero) e(x.r, x.c) = x.v;
    for (unsigned i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], e.m[i], tol) << "element " << i / 4 << "," << i % 4;
}

GVec4<float> Apply(const GMat4x4<float>& m, const V3& p)
{
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
            m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
            m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3),
            m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3)};
}

void ExpectPlane(const GVec4<float>& p, GVec4<float> e)
{
    const float len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    EXPECT_NEAR(p.x, e.x / len, 1e-5);
    EXPECT_NEAR(p.y, e.y / len, 1e-5);
    EXPECT_NEAR(p.z, e.z / len, 1e-5);
    EXPECT_NEAR(p.w, e.w / len, 1e-5);
}

} // namespace

TEST(ProjectionBuilders, ClosedForms)
{
    GMat4x4<float> m;
    SetToPerspectiveFovY(3.14159265f / 2, 1, 1, 3, kRH, m);
    ExpectMatrix(m, {{0, 0, 1}, {1, 1, 1}, {2, 2, -2}, {2, 3, -3}, {3, 2, -1}});
    SetToPerspectiveFovY(3.14159265f / 2, 2, 1, 3, kRH, m);
    EXPECT_NEAR(m(0, 0), 0.5f, 1e-6);
    SetToPerspectiveFovX(3.14159265f / 2, 2, 1, 3, kRH, m);
    ExpectMatrix(m, {{0, 0, 1}, {1, 1, 2}, {2, 2, -2}, {2, 3, -3}, {3, 2, -1}});
    SetToPerspective(4, 2, 1, 3, kRH, m);
    ExpectMatrix(m, {{0, 0, 0.5f}, {1, 1, 1}, {2, 2, -2}, {2, 3, -3}, {3, 2, -1}});
    SetToPerspectiveOffCenter(-1, 3, -2, 2, 2, 4, kRH, m);
    ExpectMatrix(m, {{0, 0, 1}, {0, 2, 0.5f}, {1, 1, 1}, {2, 2, -3}, {2, 3, -8}, {3, 2, -1}});
    SetToProjectionOrthoOffCenter(-1, 1, -1, 1, 1, 3, kRH, m);
    ExpectMatrix(m, {{0, 0, 1}, {1, 1, 1}, {2, 2, -1}, {2, 3, 2}, {3, 3, 1}});
    SetToProjectionOrthoOffCenter(0, 4, 2, 4, 0, 10, kRH, m);
    ExpectMatrix(m, {{0, 0, 0.5f}, {0, 3, -1}, {1, 1, 1}, {1, 3, -3}, {2, 2, -0.2f}, {2, 3, 1}, {3, 3, 1}});
}

TEST(ProjectionBuilders, FrustumsOfPerspectiveAndOrthographicMatrices)
{
    GMat4x4<float> m;
    SetToPerspectiveFovY(3.14159265f / 2, 1, 1, 3, kRH, m);
    const TFrustum p(m);
    ExpectPlane(p.mPlanes[0], {1, 0, -1, 0});
    ExpectPlane(p.mPlanes[1], {-1, 0, -1, 0});
    ExpectPlane(p.mPlanes[2], {0, 1, -1, 0});
    ExpectPlane(p.mPlanes[3], {0, -1, -1, 0});
    ExpectPlane(p.mPlanes[4], {0, 0, -1, -1}); // z <= -near
    ExpectPlane(p.mPlanes[5], {0, 0, 1, 3});   // z >= -far
    const auto v = p.GetFixedVol();
    EXPECT_NEAR(v[2].mMin, -3, 1e-5);
    EXPECT_NEAR(v[2].mMax, -1, 1e-5);
    EXPECT_NEAR(v[0].mMin, -3, 1e-5);
    EXPECT_NEAR(v[0].mMax, 3, 1e-5);

    SetToProjectionOrthoOffCenter(-2, 2, -1, 1, 1, 3, kRH, m);
    const TFrustum o(m);
    ExpectPlane(o.mPlanes[0], {1, 0, 0, 2});
    ExpectPlane(o.mPlanes[1], {-1, 0, 0, 2});
    ExpectPlane(o.mPlanes[4], {0, 0, -1, 3}); // the z row maps near to +1: z <= 3
    ExpectPlane(o.mPlanes[5], {0, 0, 1, -1}); // z >= 1
}

TEST(ViewBuilders, LookAtClosedForms)
{
    GMat3x4<float> v3;
    SetToLookAt(V3{0, 0, 5}, V3{0, 0, 0}, V3{0, 1, 0}, kRH, v3);
    EXPECT_EQ(v3, (GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5}}));
    GMat4x4<float> v4;
    SetToLookAt(V3{0, 0, 5}, V3{0, 0, 0}, V3{0, 1, 0}, kRH, v4);
    EXPECT_EQ(v4, (GMat4x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1}}));
    GPosQuat<float> pq;
    SetToLookAt(V3{0, 0, 5}, V3{0, 0, 0}, V3{0, 1, 0}, kRH, pq);
    EXPECT_EQ(pq.p, (V3{0, 0, -5}));
    EXPECT_EQ(pq.q, (numeric::TQuaternion<float>{0, 0, 0, 1}));

    // Looking from +x at the origin: the view maps the eye to 0 and the
    // target onto -z; the quaternion is a quarter turn about y.
    SetToLookAt(V3{3, 0, 0}, V3{0, 0, 0}, V3{0, 1, 0}, kRH, v4);
    const GVec4<float> eye = Apply(v4, {3, 0, 0}), target = Apply(v4, {0, 0, 0});
    EXPECT_NEAR(eye.x, 0, 1e-6);
    EXPECT_NEAR(eye.z, 0, 1e-6);
    EXPECT_NEAR(target.z, -3, 1e-6);
    SetToLookAt(V3{3, 0, 0}, V3{0, 0, 0}, V3{0, 1, 0}, kRH, pq);
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(std::fabs(pq.q.y), h, 1e-6);
    EXPECT_NEAR(std::fabs(pq.q.w), h, 1e-6);
    EXPECT_NEAR(pq.q.y * pq.q.w, -0.5f, 1e-6); // rotation by -90 degrees about y
    // A view straight down takes the trace <= 0 branches and stays unit length.
    SetToLookAt(V3{0, 5, 0}, V3{0, 0, 0}, V3{0, 0, -1}, kRH, pq);
    EXPECT_NEAR(pq.q.x * pq.q.x + pq.q.y * pq.q.y + pq.q.z * pq.q.z + pq.q.w * pq.q.w, 1, 1e-6);
}

TEST(ViewBuilders, ReflectionAndObliqueClip)
{
    GMat4x4<float> r;
    SetToReflection(GVec4<float>{0, 1, 0, 2}, kRH, r);
    const GVec4<float> o = Apply(r, {0, 0, 0});
    EXPECT_EQ(o.y, 4.0f);
    EXPECT_EQ(o.w, 1.0f);
    GMat3x4<float> r3;
    const float h = std::sqrt(0.5f);
    SetToReflection(GVec4<float>{h, h, 0, 0}, kRH, r3);
    EXPECT_NEAR(r3(0, 1), -1, 1e-6); // the diagonal mirror swaps x and y (negated)
    EXPECT_NEAR(r3(0, 0), 0, 1e-6);

    GMat4x4<float> proj, view;
    SetToPerspectiveFovY(1.0f, 1, 1, 100, kRH, proj);
    SetToLookAt(V3{0, 0, 0}, V3{0, 0, -1}, V3{0, 1, 0}, kRH, view);
    const GMat4x4<float> before = proj;
    // The plane z = -5 facing the camera (normal +z) has the camera on its
    // positive side: refused, projection untouched.
    EXPECT_FALSE(AddClipPlane(V3{0, 0, -5}, V3{0, 0, 1}, view, proj));
    EXPECT_EQ(proj, before);
    ASSERT_TRUE(AddClipPlane(V3{0, 0, -5}, V3{0, 0, -1}, view, proj));
    // Points on the clip plane map to the near clip plane z/w = -1; the far
    // row (fourth) is unchanged.
    for (const V3& p : {V3{0, 0, -5}, V3{1, 2, -5}, V3{-2, 0.5f, -5}}) {
        const GVec4<float> c = Apply(proj, p);
        EXPECT_NEAR(c.z / c.w, -1, 1e-5);
    }
    EXPECT_EQ(proj(3, 2), -1.0f);
    EXPECT_EQ(proj(0, 0), before(0, 0));
}

} // namespace projection_test
} // namespace
