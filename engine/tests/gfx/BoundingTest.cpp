/*
 * Checks the bounding volumes against values worked out by hand: boxes and spheres that grow, the
 * planes of a view volume, and sets of slabs that are intersected. Boxes and spheres are changed
 * in place by Add(), while slab volumes are combined into new ones with operator+ or Intersect().
 * The identity frustum links two of these forms, since its planes are also turned into ranges
 * along nine fixed directions. The cases lean towards the edges: empty boxes, coincident points,
 * disjoint volumes and a slab array that is full.
 */
#include "gfx/math/bvutils.h"
#include "gfx/spatial/CSlabVol.h"
#include "gfx/spatial/TAABB.h"
#include "gfx/spatial/TBoundingSphere.h"
#include "gfx/spatial/TFrustum.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {
namespace bounding_test {

using namespace qor;
using namespace qor::gfx;
using V3 = GVec3<float>;

namespace {

// The tolerance is absolute and applies to each component. A tolerance of 0 asks for equal values,
// which the rotation by the identity uses.
void ExpectV3(const V3& a, const V3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

GMat4x4<float> Identity() { return GMat4x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

} // namespace

TEST(AABB, EmptyBoxGrowsToAPointAndKeepsAZeroCentre)
{
    TAABB b;
    // An empty box is inside out, so the first point added becomes both its minimum and its
    // maximum. Its size, -FLT_MAX - FLT_MAX, overflows to minus infinity.
    EXPECT_EQ(b.mMin.x, FLT_MAX);
    EXPECT_EQ(b.mMax.z, -FLT_MAX);
    ExpectV3(b.mCenter, {0, 0, 0});
    EXPECT_TRUE(std::isinf(b.GetSize().x) && b.GetSize().x < 0);

    TAABB e1, e2;
    // Adding empty to empty must leave the centre at zero instead of working it out from the
    // inverted bounds.
    e1.Add(e2);
    EXPECT_EQ(e1.mMin.y, FLT_MAX);
    ExpectV3(e1.mCenter, {0, 0, 0});

    b.Add(V3{1, 2, 3});
    ExpectV3(b.mMin, {1, 2, 3});
    ExpectV3(b.mMax, {1, 2, 3});
    ExpectV3(b.mCenter, {1, 2, 3});

    // The arguments go axis by axis, minimum then maximum: x 0 to 2, y -1 to 1, z 4 to 8, hence
    // the centre (1, 0, 6).
    TAABB c(0, 2, -1, 1, 4, 8);
    ExpectV3(c.mCenter, {1, 0, 6});
    // Moving the centre keeps the half size (1, 1, 2), so the box now runs from (9, 9, 8) to (11,
    // 11, 12).
    c.SetCenter({10, 10, 10});
    ExpectV3(c.GetHalfSize(), {1, 1, 2});
    ExpectV3(c.GetSize(), {2, 2, 4});
    ExpectV3(c.mMin, {9, 9, 8});
    const V3 corners[2] = {{-5, 0, 0}, {0, 0, 20}};
    // The array grows the box by both points: -5 lowers x, the zeros lower y and z, and 20 raises
    // z. The upper x and y stay at 11.
    c.Add(corners);
    ExpectV3(c.mMin, {-5, 0, 0});
    ExpectV3(c.mMax, {11, 11, 20});
}

TEST(BoundingSphere, MergeTable)
{
    struct Case {
        const char* what;
        TBoundingSphere<float> a, b;
        V3 centre;
        float radius;
    } cases[] = {
        {"same centre takes the larger radius", {{1, 1, 1}, 1}, {{1, 1, 1}, 3}, {1, 1, 1}, 3},
        {"a sphere inside changes nothing", {{0, 0, 0}, 5}, {{1, 0, 0}, 1}, {0, 0, 0}, 5},
        {"the other contains this one", {{1, 0, 0}, 1}, {{0, 0, 0}, 5}, {0, 0, 0}, 5},
        {"two unit spheres four apart", {{0, 0, 0}, 1}, {{0, 4, 0}, 1}, {0, 2, 0}, 3},
    };
    for (const Case& c : cases) {
        TBoundingSphere<float> s = c.a;
        // In the last case the merged sphere spans both far ends: the radius is (1 + 4 + 1) / 2 =
        // 3 and the centre lies halfway, at y = 2.
        s.Add(c.b);
        SCOPED_TRACE(c.what);
        ExpectV3(s.mCenter, c.centre);
        EXPECT_NEAR(s.mRadius, c.radius, 1e-5);
    }
}

TEST(BoundingSphere, FitToPoints)
{
    V3 cube[8];
    // The bits of i choose the signs, so the eight values give each corner once; i = 5 is (1, -1,
    // 1).
    for (unsigned i = 0; i < 8; ++i) cube[i] = {(i & 4) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 1) ? 1.f : -1.f};
    const TBoundingSphere<float> s(cube, 8, 10);
    ExpectV3(s.mCenter, {0, 0, 0});
    EXPECT_NEAR(s.mRadius, std::sqrt(3.0f), 1e-5);

    // With all points in one place the distances are zero. The radius has to be exactly 0, with no
    // NaN from dividing by a zero length.
    const V3 origin[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const TBoundingSphere<float> o(origin, 3, 4);
    ExpectV3(o.mCenter, {0, 0, 0});
    EXPECT_EQ(o.mRadius, 0.0f);

    const TBoundingSphere<float> z(cube, 8, 0); // no pass: centroid and mean distance
    ExpectV3(z.mCenter, {0, 0, 0});
    EXPECT_NEAR(z.mRadius, std::sqrt(3.0f), 1e-5);
}

TEST(Frustum, IdentityIsTheClipCube)
{
    const TFrustum f(Identity());
    // A plane is a normal and an offset, and a point p is inside when n.p + w >= 0. The first one,
    // x + 1 >= 0, is the cube's side at x = -1.
    const GVec4<float> expect[6] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                                    {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(f.mPlanes[i].x, expect[i].x) << i;
        EXPECT_FLOAT_EQ(f.mPlanes[i].y, expect[i].y) << i;
        EXPECT_FLOAT_EQ(f.mPlanes[i].z, expect[i].z) << i;
        EXPECT_FLOAT_EQ(f.mPlanes[i].w, expect[i].w) << i;
    }
    const auto v = f.GetFixedVol();
    for (unsigned k = 0; k < 9; ++k) {
        // The first three directions are the axes, where the cube reaches 1. The others are
        // diagonals of two axes, where an edge at (1, 1) reaches 2 / sqrt(2) = 1.4142135.
        const float e = k < 3 ? 1.0f : 1.4142135f;
        EXPECT_NEAR(v[k].mMin, -e, 1e-5) << k;
        EXPECT_NEAR(v[k].mMax, e, 1e-5) << k;
    }
    const TFrustum zero;
    EXPECT_EQ(zero.mPlanes[3].w, 0.0f);
}

TEST(SlabVol, IntersectionRotationAndCapacity)
{
    phy::col::FixedVol<float> box{};
    for (unsigned k = 0; k < 9; ++k) box[k] = {-1, 1};
    const CSlabVol a(box);
    ASSERT_EQ(a.mCount, 9u);
    // Slabs with the same direction are merged, so the count stays at 9 instead of doubling.
    const CSlabVol self = a + a;
    EXPECT_EQ(self.mCount, 9u);

    const TSlab boxA[3] = {{{1, 0, 0}, 0, 1}, {{0, 1, 0}, 0, 1}, {{0, 0, 1}, 0, 1}};
    const TSlab boxB[3] = {{{1, 0, 0}, 3, 4}, {{0, 1, 0}, 0, 1}, {{0, 0, 1}, 0, 1}};
    // Along x the result keeps the larger minimum, 3, and the smaller maximum, 1. Emptiness shows
    // as this inverted slab; the count is still 3.
    const CSlabVol disjoint = CSlabVol(boxA, boxA + 3) + CSlabVol(boxB, boxB + 3);
    ASSERT_EQ(disjoint.mCount, 3u);
    EXPECT_GT(disjoint.mSlabs[0].mMin, disjoint.mSlabs[0].mMax);

    // An opposite slab merges with its partner negated.
    const TSlab negX[1] = {{{-1, 0, 0}, -0.5f, 2}};
    // The range -0.5 to 2 along -x is -2 to 0.5 along x. Cut with 0 to 1 that leaves 0 to 0.5.
    const CSlabVol m = CSlabVol(boxA, boxA + 3) + CSlabVol(negX, negX + 1);
    ASSERT_GE(m.mCount, 1u);
    EXPECT_FLOAT_EQ(m.mSlabs[0].mMin, 0);
    EXPECT_FLOAT_EQ(m.mSlabs[0].mMax, 0.5f);

    const GMat3x3<float> I{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    const CSlabVol r = I * a;
    ASSERT_EQ(r.mCount, a.mCount);
    for (unsigned i = 0; i < r.mCount; ++i) {
        ExpectV3(r.mSlabs[i].mDir, a.mSlabs[i].mDir, 0);
        EXPECT_EQ(r.mSlabs[i].mMin, a.mSlabs[i].mMin);
    }

    // Two volumes of 20 distinct directions each, every slab cutting the
    // other: 40 slabs do not fit, the result is refused and holds 32.
    TSlab many[2][20];
    for (unsigned v = 0; v < 2; ++v)
        for (unsigned i = 0; i < 20; ++i) {
            const float t = 0.3f * i + 1.7f * v;
            const V3 d = numeric::Normalize(V3{std::cos(t), std::sin(t), 0.3f * (float(i) - 9.5f) + 0.11f * v});
            many[v][i] = {d, -1.0f - 0.01f * i, 1.0f + 0.01f * v};
        }
    CSlabVol out;
    // A false result still leaves slabs in the output, filled up to the limit, so callers must
    // look at the return value and not at the count.
    EXPECT_FALSE(CSlabVol::Intersect(CSlabVol(many[0], many[0] + 20), CSlabVol(many[1], many[1] + 20), out));
    EXPECT_EQ(out.mCount, CSlabVol::kMaxSlabs);
    CSlabVol full(many[0], many[0] + 20);
    // Twenty slabs and twelve more reach the 32 that fit. The thirteenth is refused and leaves the
    // count unchanged.
    for (unsigned i = 0; i < 12; ++i) ASSERT_TRUE(full.Append(many[1][i]));
    EXPECT_FALSE(full.Append(many[1][12]));
    EXPECT_EQ(full.mCount, 32u);
}

} // namespace bounding_test
} // namespace
