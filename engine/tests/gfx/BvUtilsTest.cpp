/*
 * Checks the bounding-volume helpers against small shapes whose answers can be worked out by hand:
 * overlap tests, ray and line hits, corners and edges of slab volumes, and slab volumes built from
 * spheres or a matrix. A slab is a normal with a lowest and highest distance along it, and
 * UnitCube supplies the three-slab volume that the ray and the edge tests share. Many inputs sit
 * on a boundary or just past it, which pins touching as a hit. The tests share no state, so their
 * order does not matter.
 */
#include "gfx/math/bvutils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {
namespace bv_utils_test {

using namespace qor;
using namespace qor::gfx;
using namespace qor::gfx::math;
using V3 = GVec3<float>;

namespace {
CSlabVol UnitCube()
{
    const TSlab s[3] = {{{1, 0, 0}, 0, 1}, {{0, 1, 0}, 0, 1}, {{0, 0, 1}, 0, 1}};
    return CSlabVol(s, s + 3);
}
} // namespace

TEST(BvTests, SpheresAndBoxes)
{
    const TAABB cube(-1, 1, -1, 1, -1, 1);
    // The sphere reaches down to x = 2 - 1 = 1, exactly the cube's face, and touching counts. At
    // 2.01 a gap of 0.01 is a miss.
    EXPECT_TRUE(TestIntersection(cube, TBoundingSphere<float>({2, 0, 0}, 1)));
    EXPECT_FALSE(TestIntersection(TBoundingSphere<float>({2.01f, 0, 0}, 1), cube));
    EXPECT_TRUE(TestIntersection(TBoundingSphere<float>({0, 0, 0}, 1), TBoundingSphere<float>({2, 0, 0}, 1)));
    EXPECT_FALSE(TestIntersection(TBoundingSphere<float>({0, 0, 0}, 1), TBoundingSphere<float>({2.1f, 0, 0}, 1)));

    const TAABB b02(0, 2, 0, 2, 0, 2);
    struct Case {
        TAABB other;
        bool hit;
    } cases[] = {{TAABB(1, 3, 1, 3, 1, 3), true},
                 {TAABB(-1, 1, -1, 1, -1, 1), true},
                 {TAABB(0.5f, 1, 0.5f, 1, 0.5f, 1), true},
                 {TAABB(2, 3, 0, 2, 0, 2), true},
                 {TAABB(2.01f, 3, 0, 2, 0, 2), false}};
    for (const Case& c : cases) EXPECT_EQ(TestIntersection(b02, c.other), c.hit);

    // Box against selected planes: x >= 5 rejects the cube, unless masked out.
    const GVec4<float> planes[2] = {{0, 1, 0, 10}, {1, 0, 0, -5}};
    // These planes keep points with n.p + w >= 0. The cube's best value on the second plane is 1 -
    // 5 = -4, so it fails; mask 1 selects the first plane alone.
    EXPECT_FALSE(TestIntersection(cube, planes, planes + 2, 3));
    EXPECT_TRUE(TestIntersection(cube, planes, planes + 2, 1));
    // An identity matrix makes the frustum the clip cube from -1 to 1 on each axis.
    const TFrustum clip(GMat4x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    EXPECT_TRUE(TestIntersection(clip, TAABB(0.9f, 3, 0.9f, 3, 0.9f, 3)));
    EXPECT_FALSE(TestIntersection(TAABB(1.1f, 3, 0, 1, 0, 1), clip));
    EXPECT_TRUE(TestIntersection(TBoundingSphere<float>({1.5f, 0, 0}, 0.6f), clip));
    EXPECT_FALSE(TestIntersection(clip, TBoundingSphere<float>({1.5f, 0, 0}, 0.4f)));
}

TEST(BvTests, Rays)
{
    float t = -1;
    // From inside the sphere t is the distance to the exit, 2; from x = -5 it is the distance to
    // the entry at x = -2, so 3.
    EXPECT_TRUE(TestIntersection(V3{0, 0, 0}, V3{1, 0, 0}, TBoundingSphere<float>({0, 0, 0}, 2), t));
    EXPECT_FLOAT_EQ(t, 2);
    EXPECT_TRUE(TestIntersection(V3{-5, 0, 0}, V3{1, 0, 0}, TBoundingSphere<float>({0, 0, 0}, 2), t));
    EXPECT_FLOAT_EQ(t, 3);
    EXPECT_FALSE(TestIntersection(V3{5, 0, 0}, V3{1, 0, 0}, TBoundingSphere<float>({0, 0, 0}, 2), t));
    EXPECT_FALSE(TestIntersection(V3{-5, 3, 0}, V3{1, 0, 0}, TBoundingSphere<float>({0, 0, 0}, 2), t));

    const V3 p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0};
    EXPECT_TRUE(TestIntersection(V3{0.25f, 0.25f, 1}, V3{0, 0, -1}, p0, p1, p2, t));
    EXPECT_FLOAT_EQ(t, 1);
    // The triangle's winding gives it a +Z normal, so a ray coming from below meets its back and
    // is not a hit.
    EXPECT_FALSE(TestIntersection(V3{0.25f, 0.25f, -1}, V3{0, 0, 1}, p0, p1, p2, t));
    EXPECT_FALSE(TestIntersection(V3{0.9f, 0.9f, 1}, V3{0, 0, -1}, p0, p1, p2, t));

    const CSlabVol cube = UnitCube();
    EXPECT_FALSE(TestIntersection(cube.begin(), cube.end(), V3{2, 0.5f, 0.5f}, V3{0, 1, 0}));
    EXPECT_TRUE(TestIntersection(cube.begin(), cube.end(), V3{2, 0.5f, 0.5f}, V3{1, 0, 0})); // the whole line
    // The x slab needs a parameter from -2 to -1 and the y slab one from 5 to 10; the intervals do
    // not meet.
    EXPECT_FALSE(TestIntersection(cube.begin(), cube.end(), V3{2, 2, 0.5f}, V3{1, -0.2f, 0}));
    EXPECT_TRUE(TestIntersection(cube.begin(), cube.begin(), V3{9, 9, 9}, V3{1, 0, 0}));
    EXPECT_TRUE(IsInside(cube.begin(), cube.end(), V3{0.5f, 0.5f, 0.5f}, 7));
    EXPECT_FALSE(IsInside(cube.begin(), cube.end(), V3{0.5f, 2, 0.5f}, 7));
    // Mask 5 has bits 0 and 2 set, so the y slab that y = 2 violates is skipped.
    EXPECT_TRUE(IsInside(cube.begin(), cube.end(), V3{0.5f, 2, 0.5f}, 5));
}

TEST(BvGeometry, VerticesAndEdges)
{
    const CSlabVol cube = UnitCube();
    V3 out[64];
    ASSERT_EQ(GetVertexs(cube, out, 64), 8u);
    EXPECT_EQ(out[7], (V3{1, 1, 1}));
    TSlab four[4] = {cube[0], cube[1], cube[2], cube[0]};
    // Of the four triples of slabs, two contain both copies of the x slab and have no common
    // corner; the other two give 8 corners each, duplicates included.
    EXPECT_EQ(GetVertexs(CSlabVol(four, four + 4), out, 64), 16u);
    EXPECT_EQ(GetVertexs(CSlabVol(four, four + 4), out, 5), 5u); // never past the buffer

    V3 p;
    EXPECT_FALSE(GetIntersection(GVec4<float>{1, 0, 0, 1}, GVec4<float>{2, 0, 0, 1}, GVec4<float>{0, 0, 1, 1}, p));
    // Here w is the distance itself, n.p = w, unlike the planes of the box test above.
    ASSERT_TRUE(GetIntersection(GVec4<float>{1, 0, 0, 1}, GVec4<float>{0, 1, 0, 2}, GVec4<float>{0, 0, 1, 3}, p));
    EXPECT_EQ(p, (V3{1, 2, 3}));

    dtl::vector<V3> edges;
    ASSERT_TRUE(GetEdges(cube, edges));
    EXPECT_EQ(edges.size(), 24u);
    for (unsigned e = 0; e < edges.size(); e += 2) {
        const V3 d = numeric::Sub(edges[e], edges[e + 1]);
        EXPECT_FLOAT_EQ(std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z), 1.0f); // axis-parallel, unit length
    }
    // A second call on the filled vector still leaves 24 points, 12 edges of two ends, so old
    // contents are replaced.
    ASSERT_TRUE(GetEdges(cube, edges));
    EXPECT_EQ(edges.size(), 24u);

    EXPECT_EQ(Fac(0), 1u);
    // 12! is the largest factorial that fits in 32 bits.
    EXPECT_EQ(Fac(12), 479001600u);
}

TEST(BvGeometry, BoundingVolumes)
{
    const TBoundingSphere<float> s[2] = {{{0, 0, 0}, 1}, {{5, -2, 1}, 0.5f}};
    const CSlabVol v = ComputeBoundingVolume(dtl::TStrideConstIterator<TBoundingSphere<float>>(s, 2));
    ASSERT_EQ(v.mCount, 3u);
    EXPECT_FLOAT_EQ(v[0].mMin, -1);
    EXPECT_FLOAT_EQ(v[0].mMax, 5.5f);
    // The second sphere decides the y minimum: -2 - 0.5 = -2.5, below the first sphere's -1.
    EXPECT_FLOAT_EQ(v[1].mMin, -2.5f);
    EXPECT_FLOAT_EQ(v[2].mMax, 1.5f);
    const float f[3] = {1, 2, 3};
    const CSlabVol w = ComputeBoundingVolume(dtl::TStrideConstIterator<float>(f, 3));
    EXPECT_EQ(w[0].mMin, FLT_MAX);
    EXPECT_EQ(w[0].mMax, -FLT_MAX);

    // The clip cube: slabs x, -x, y, -y, z with the near slab reaching to the far corner.
    const CSlabVol p = ComputeBoundingVolume(GMat4x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    ASSERT_EQ(p.mCount, 5u);
    for (unsigned k = 0; k < 5; ++k) {
        EXPECT_FLOAT_EQ(p[k].mMin, -1) << k;
        EXPECT_FLOAT_EQ(p[k].mMax, 1) << k;
    }
}

} // namespace bv_utils_test
} // namespace
