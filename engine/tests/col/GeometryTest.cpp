/*
 * Checks the geometry derived from volumes that are bounded by ranges along three to nine fixed
 * directions. Vertices come from the bounding planes, edges from pairs of planes, and a silhouette
 * from the edges seen along a direction. CreatePolytope sweeps that outline into side planes, and
 * the polytope then tests points, clips volumes and converts back to ranges. Functions report
 * refusal through their result, and the tests also check what a refused call leaves in its
 * outputs.
 */
#include "phy/col/CConvexPolytope.h"
#include "phy/col/CFixedVolGeoData.h"
#include "phy/col/FixedDir.h"
#include "phy/col/FixedVolGeometry.h"
#include "numeric/vecmath.h"
#include "NullGuiDebugObj.h"

#include "col_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace qor;
using namespace qor::phy::col;
using V3 = GVec3<float>;

using qortest::BoxVol;

namespace {

void ExpectV3(const V3& a, const V3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Accepts the end points in either order, since a segment is the same edge both ways. s points to
// two consecutive vertices.
bool SameSegment(const V3* s, V3 a, V3 b)
{
    auto eq = [](V3 p, V3 q) {
        return std::fabs(p.x - q.x) < 1e-5f && std::fabs(p.y - q.y) < 1e-5f && std::fabs(p.z - q.z) < 1e-5f;
    };
    return (eq(s[0], a) && eq(s[1], b)) || (eq(s[0], b) && eq(s[1], a));
}

// Counts lines and boxes and keeps the last box drawn; other debug calls go to the null base.
struct CRecordingDebug : qortest::CNullGuiDebugObj {
    void DrawLine(const Vec3&, const Vec3&, const Vec4&) override { ++mLines; }
    void DrawAABB(const Vec3& lo, const Vec3& hi, const Vec4&, const Vec4& fill) override
    {
        ++mBoxes;
        mLo = lo;
        mHi = hi;
        mFillAlpha = fill.w;
    }
    int mLines = 0, mBoxes = 0;
    Vec3 mLo{}, mHi{};
    float mFillAlpha = -1;
};

} // namespace

TEST(FixedVolGeometry, UnitBoxVerticesEdgesAndCentre)
{
    const FixedVol<float> box = BoxVol({0, 0, 0}, {1, 1, 1});
    const V3 corners[8] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    struct Case {
        // Three planes pass through each box edge when the diagonals are included: two faces and
        // the diagonal that touches there. Three planes form three pairs, so 12 edges are recorded
        // 36 times.
        unsigned n, edges;
    } cases[] = {{3, 12}, {9, 36}}; // with n = 9 each box edge once per plane pair through it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const CFixedVolGeoData geo(box, c.n);
        ASSERT_TRUE(geo.IsComplete());
        ASSERT_EQ(geo.mVertexCount, 8u);
        // The corner order is checked for three directions only.
        if (c.n == 3)
            for (unsigned v = 0; v < 8; ++v) ExpectV3(geo.mVertices[v], corners[v]);
        EXPECT_EQ(geo.mEdgeCount, c.edges);
        ExpectV3(geo.mCenter, {0.5f, 0.5f, 0.5f});
        // Halving a plane index gives its direction, since each direction has a minimum and a
        // maximum plane. The strict order means that opposite planes are never paired with each
        // other.
        for (unsigned e = 0; e < geo.mEdgeCount; ++e) EXPECT_LT(geo.mEdges[e].mPlane0 / 2, geo.mEdges[e].mPlane1 / 2);
    }
    // Empty volume: nothing with 9 directions, the corners 0/1 with 3.
    V3 out[48];
    // A value that no result here can have, so the checks prove that the count was written.
    unsigned count = 99;
    ASSERT_TRUE(GetVertices(FixedVol<float>::Empty(), out, count, 9));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(GetVertices(FixedVol<float>::Empty(), out, count, 3));
    EXPECT_EQ(count, 8u);
    // Direction counts of 2 and 10 are both refused.
    EXPECT_FALSE(GetVertices(box, out, count, 2));
    EXPECT_FALSE(GetVertices(box, out, count, 10));
}

TEST(FixedVolGeometry, MergeToleranceOfCorners)
{
    // A box whose x range ends 0.005 short of another corner: corners closer
    // than 0.01 merge, so the 8 vertices stay 8.
    FixedVol<float> box = BoxVol({0, 0, 0}, {1, 1, 1});
    box[3].mMax -= 0.005f; // the diagonal plane cuts 0.005 into the corner (1, 1, z)
    const CFixedVolGeoData geo(box, 9);
    ASSERT_TRUE(geo.IsComplete());
    EXPECT_EQ(geo.mVertexCount, 8u);
    // A corner 0.005 outside another range still counts as inside it.
    box = BoxVol({0, 0, 0}, {1, 1, 1});
    // The diagonal ranges still reach to x = 1, so the corners now at x = 0.995 must pass the
    // tolerance rather than an exact test.
    box[0].mMax = 0.995f; // x slab shorter than the diagonals' reach
    V3 out[48];
    unsigned count = 0;
    ASSERT_TRUE(GetVertices(box, out, count, 9));
    EXPECT_EQ(count, 8u);
}

TEST(FixedVolGeometry, SilhouetteAndExtrusion)
{
    const FixedVol<float> box = BoxVol({0, 0, 0}, {1, 1, 1});
    V3 out[2 * 96 * 2];
    unsigned count = 0;
    // Along z the side faces are seen edge-on, so the outline consists of the four edges of the
    // top face, all at z = 1.
    ASSERT_TRUE(GetSilhouette(box, {0, 0, 1}, out, count, 3));
    ASSERT_EQ(count, 4u);
    for (unsigned e = 0; e < 4; ++e) {
        EXPECT_EQ(out[2 * e].z, 1.0f);
        EXPECT_EQ(out[2 * e + 1].z, 1.0f);
    }
    // The count is both input and output: it must be set before the first call, and a second call
    // adds to what is there. Four edges fill out[0] to out[7], so the repeat begins at out[8].
    ASSERT_TRUE(GetSilhouette(box, {0, 0, 1}, out, count, 3));
    EXPECT_EQ(count, 8u); // appended after the first
    EXPECT_TRUE(SameSegment(out + 8, out[0], out[1]));

    CConvexPolytope poly;
    ASSERT_TRUE(CreatePolytope(poly, box, {0, 0, 1}, 3));
    ASSERT_EQ(poly.mCount, 4u);
    for (unsigned i = 0; i < 4; ++i) {
        // Side planes run parallel to the sweep direction, so their normals have no z part. With
        // nothing closing the two ends, points at z = 100 and z = -100 are inside and the polytope
        // is unbounded.
        EXPECT_EQ(poly.mPlanes[i].z, 0.0f);
        EXPECT_NEAR(std::fabs(poly.mPlanes[i].x) + std::fabs(poly.mPlanes[i].y), 1, 1e-6);
    }
    EXPECT_TRUE(poly.IsInside({0.5f, 0.5f, 100}, ~0u));
    EXPECT_TRUE(poly.IsInside({0.5f, 0.5f, -100}, ~0u));
    EXPECT_FALSE(poly.IsInside({1.5f, 0.5f, 0.5f}, ~0u));
    EXPECT_FALSE(poly.IsBounded());

    // A slanted direction over the full volume: the prism holds the swept box
    // and nothing beside it.
    CConvexPolytope slant;
    const V3 dir = numeric::Normalize(V3{0.3f, -0.2f, 1});
    ASSERT_TRUE(CreatePolytope(slant, box, dir, 9));
    EXPECT_GE(slant.mCount, 4u);
    // Moving the centre along the sweep direction must never leave the prism, whichever way and
    // however far.
    for (float t : {-50.0f, 0.0f, 30.0f})
        EXPECT_TRUE(slant.IsInside(numeric::Add(V3{0.5f, 0.5f, 0.5f}, numeric::Scale(dir, t)), ~0u)) << t;
    EXPECT_FALSE(slant.IsInside({3, 0.5f, 0.5f}, ~0u));

    // A full polytope refuses an extrusion it has no room for, unchanged.
    CConvexPolytope full;
    // After 30 planes the four side planes no longer fit. None of them may be added, as a partly
    // added set would bound a different shape.
    for (unsigned i = 0; i < 30; ++i) ASSERT_TRUE(full.AddPlane({1, 0, 0, float(i)}));
    EXPECT_FALSE(CreatePolytope(full, box, {0, 0, 1}, 3));
    EXPECT_EQ(full.mCount, 30u);
}

TEST(ConvexPolytope, PointTestClipAndBounds)
{
    CConvexPolytope p;
    // Without planes nothing excludes a point.
    EXPECT_TRUE(p.IsInside({1e9f, 0, 0}, ~0u));
    ASSERT_TRUE(p.AddPlane({1, 0, 0, 0}));   // x >= 0
    EXPECT_FALSE(p.IsInside({-1, 0, 0}, 2)); // one plane: tested whatever the mask
    EXPECT_TRUE(p.IsInside({-1, 0, 0}, 0));
    ASSERT_TRUE(p.AddPlane({0, 1, 0, 0}));
    // From two planes on, each mask bit selects one plane. Mask 2 tests only y >= 0, which (-1, 1,
    // 0) meets, while mask 3 adds x >= 0, which it fails.
    EXPECT_TRUE(p.IsInside({-1, 1, 0}, 2));
    EXPECT_FALSE(p.IsInside({-1, 1, 0}, 3));

    const FixedVol<float> box = BoxVol({0, 0, 0}, {1, 1, 1});
    CConvexPolytope half;
    // A point is inside when the normal's dot product with it plus w is not negative: here -z +
    // 0.5 >= 0.
    ASSERT_TRUE(half.AddPlane({0, 0, -1, 0.5f})); // z <= 0.5
    const FixedVol<float> c = half.Clip(box);
    EXPECT_NEAR(c[2].mMin, 0, 1e-6);
    EXPECT_NEAR(c[2].mMax, 0.5f, 1e-6);
    EXPECT_NEAR(c[0].mMax, 1, 1e-6);
    // With no planes to cut by, the volume must come back unchanged within rounding.
    const FixedVol<float> none = CConvexPolytope().Clip(box);
    for (unsigned k = 0; k < 9; ++k) {
        EXPECT_NEAR(none[k].mMin, box[k].mMin, 1e-5);
        EXPECT_NEAR(none[k].mMax, box[k].mMax, 1e-5);
    }

    CConvexPolytope faces;
    // Read with the same sign rule, these give x from -1 to 2, y from 0 to 3 and z from 1 to 4.
    const GVec4<float> six[6] = {{1, 0, 0, 1},  {-1, 0, 0, 2}, {0, 1, 0, 0},
                                 {0, -1, 0, 3}, {0, 0, 1, -1}, {0, 0, -1, 4}};
    for (unsigned i = 0; i < 6; ++i) {
        ASSERT_TRUE(faces.AddPlane(six[i]));
        // Two parallel planes have no corner in common, so there is nothing yet to build ranges
        // from.
        if (i == 1)
            for (const auto& r : faces.GetFixedVol().mRanges) EXPECT_TRUE(r.IsEmpty());
    }
    const FixedVol<float> expect = BoxVol({-1, 0, 1}, {2, 3, 4});
    const FixedVol<float> got = faces.GetFixedVol();
    for (unsigned k = 0; k < 9; ++k) {
        EXPECT_NEAR(got[k].mMin, expect[k].mMin, 1e-5) << k;
        EXPECT_NEAR(got[k].mMax, expect[k].mMax, 1e-5) << k;
    }
    EXPECT_TRUE(faces.IsBounded());
    faces.mCount = 5; // without the top cap the box is open upwards
    EXPECT_FALSE(faces.IsBounded());
}

TEST(FixedVolGeometry, DebugDrawing)
{
    CRecordingDebug dbg;
    const FixedVol<float> box = BoxVol({0, 0, 0}, {1, 2, 3});
    // Three directions make a plain box, drawn as one AABB with a fully transparent fill. With
    // nine, each recorded edge becomes a line, and the total of 36 also shows that the first call
    // drew none.
    DrawDebug(&dbg, box, {1, 0, 0, 1}, 3);
    EXPECT_EQ(dbg.mBoxes, 1);
    EXPECT_EQ(dbg.mHi.z, 3.0f);
    EXPECT_EQ(dbg.mFillAlpha, 0.0f);
    DrawDebug(&dbg, box, {1, 0, 0, 1}, 9);
    EXPECT_EQ(dbg.mLines, 36);
    // A null debug object has to be accepted without drawing.
    DrawDebug(nullptr, box, {1, 0, 0, 1}, 9);
}

// Volumes about the size of the merge tolerance record more vertices and
// edges than an 18-faced solid has; the geometry refuses them instead of
// writing past its arrays, and every user reports the refusal.
TEST(FixedVolGeometry, VolumesBeyondTheFixedCapacitiesAreRefused)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> jitter(0.0f, 1.0f);
    unsigned refused = 0, tried = 0;
    FixedVol<float> bad{};
    // Stops at the first volume that is refused and keeps it for the checks below. The upper limit
    // on tries makes a search without a hit fail instead of running on.
    for (; tried < 20000 && refused == 0; ++tried) {
        // Sizes from 0.01 to 0.06, close to the distance at which corners merge.
        const float size = 0.01f + 0.05f * jitter(rng);
        auto v = FixedVol<float>::Empty();
        for (unsigned c = 0; c < 8; ++c)
            FixedDir::AddToRanges(V3{(c & 4) ? size : 0, (c & 2) ? size : 0, (c & 1) ? size : 0}, v.mRanges);
        for (unsigned k = 3; k < 9; ++k) {
            // The width is taken before either cut. Each side loses less than 45 percent of it, so
            // at least a tenth remains and no range turns inside out.
            const float w = v[k].mMax - v[k].mMin;
            v[k].mMin += w * 0.45f * jitter(rng);
            v[k].mMax -= w * 0.45f * jitter(rng);
        }
        const CFixedVolGeoData geo(v, 9);
        if (!geo.IsComplete()) {
            ++refused;
            bad = v;
        }
    }
    ASSERT_GT(refused, 0u) << "no over-capacity volume found in " << tried << " tries";
    const CFixedVolGeoData geo(bad, 9);
    EXPECT_EQ(geo.mVertexCount, 0u);
    EXPECT_EQ(geo.mEdgeCount, 0u);
    V3 out[192];
    // The refused calls must leave this count alone, as a caller may already have entries in the
    // array.
    unsigned count = 7;
    EXPECT_FALSE(GetVertices(bad, out, count, 9));
    EXPECT_FALSE(GetEdges(bad, out, count, 9));
    EXPECT_EQ(count, 7u);
    CConvexPolytope poly;
    EXPECT_FALSE(CreatePolytope(poly, bad, {0, 0, 1}, 9));
    // The refusal has to reach the polytope's caller too, with no planes added on the way.
    EXPECT_EQ(poly.mCount, 0u);
}
