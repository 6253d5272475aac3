// The primitive shapes through the shape interface: derived radii and mass
// properties (inertia against integrals over the solid), bounds, ray
// hits with a shared record, sphere projections and debug drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NullGuiDebugObj.h"
#include "phy/col/BoxVoronoi.h"
#include "phy/col/ColVec.h"
#include "phy/shapes/PrimitiveShapes.h"

namespace {
namespace primitive_shapes_test {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;

// Builds a pose whose first three columns are the local axes in world space and whose fourth is
// the position. Nothing here normalises or checks the axes, so a turned pose must be given unit
// axes at right angles to each other.
GMat3x4<float> At(const V3& p, const V3& x = {1, 0, 0}, const V3& y = {0, 1, 0}, const V3& z = {0, 0, 1})
{
    GMat3x4<float> m{};
    const V3 cols[4] = {x, y, z, p};
    for (int c = 0; c < 4; ++c) {
        m(0, c) = cols[c].x;
        m(1, c) = cols[c].y;
        m(2, c) = cols[c].z;
    }
    return m;
}

// The tolerance is an absolute distance, not a share of the values, so checks on coordinates near
// 1000 pass a wider one. A NaN component makes the comparison false and so fails the check.
bool Near(const V3& a, const V3& b, float tol = 1e-5f) { return Length(a - b) <= tol; }

// Inertia of a solid about its centre, by summing a fine grid of cells over
// its bounds: a check that owes nothing to the closed forms.
V3 IntegratedInertia(const V3& half, float mass, bool (*inside)(const V3&, const void*), const void* shape)
{
    // Each axis is sampled at 80 cell centres, 512000 points in all, running from -0.9875 to
    // 0.9875 of the half extent. The sums are doubles so that so many small additions do not lose
    // precision.
    const int n = 80;
    double sum[3] = {0, 0, 0}, count = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const V3 p{half.x * ((i + 0.5f) * 2 / n - 1), half.y * ((j + 0.5f) * 2 / n - 1),
                           half.z * ((k + 0.5f) * 2 / n - 1)};
                // A cell outside the solid must stay out of the count as well as the sums, because
                // the count stands for the solid's volume below.
                if (!inside(p, shape)) continue;
                count += 1;
                sum[0] += double(p.y) * p.y + double(p.z) * p.z;
                sum[1] += double(p.x) * p.x + double(p.z) * p.z;
                sum[2] += double(p.x) * p.x + double(p.y) * p.y;
            }
    // Each inside cell carries mass / count, so neither density nor cell volume is needed. A shape
    // that contains no sample would divide zero by zero.
    return {float(mass * sum[0] / count), float(mass * sum[1] / count), float(mass * sum[2] / count)};
}

TEST(PrimitiveShapes, RadiiVolumesAndInertia)
{
    const TShapeSphere sphere(1.0f);
    EXPECT_EQ(sphere.mOuterRadius, 1.0f);
    EXPECT_NEAR(sphere.ComputeVolume(), 4.18879f, 1e-5f);
    // A solid sphere has 2/5 m r^2, here 0.4 * 5 * 1 = 2.
    EXPECT_FLOAT_EQ(sphere.ComputeLocalInertia(5.0f)(1, 1), 2.0f);

    const TShapeBox box({1, 2, 3});
    // The box takes half extents: the outer radius reaches a corner, 1 + 4 + 9 = 14 under the
    // root, and the inner one is the smallest half extent.
    EXPECT_FLOAT_EQ(box.mOuterRadius, std::sqrt(14.0f));
    EXPECT_EQ(box.mInnerRadius, 1.0f);
    EXPECT_EQ(box.ComputeVolume(), 48.0f);
    // m (b^2 + c^2) / 12 over the full edges 2, 4, 6.
    const GMat3x3<float> ib = box.ComputeLocalInertia(12.0f);
    // The mass of 12 cancels the divisor, leaving the sums of squared edges: 16 + 36, 4 + 36 and 4
    // + 16.
    EXPECT_FLOAT_EQ(ib(0, 0), 52.0f);
    EXPECT_FLOAT_EQ(ib(1, 1), 40.0f);
    EXPECT_FLOAT_EQ(ib(2, 2), 20.0f);
    EXPECT_EQ(ib(0, 1), 0.0f);

    struct TCase {
        float r, L;
    };
    // L is the length between the cap centres, so the whole height is L + 2r. The cases cover a
    // long body, a body shorter than its caps, and no body at all.
    for (const TCase k : {TCase{0.5f, 2.0f}, TCase{1.0f, 0.5f}, TCase{0.3f, 0.0f}}) {
        const TShapeCapsule cap(k.r, k.L);
        EXPECT_FLOAT_EQ(cap.mOuterRadius, k.r + k.L / 2);
        EXPECT_EQ(cap.mInnerRadius, k.r);
        const V3 expect = IntegratedInertia(
            {k.r, k.r + k.L / 2, k.r}, 10.0f,
            [](const V3& p, const void* s) {
                const auto* c = static_cast<const TShapeCapsule*>(s);
                // Clamping the distance past the body's end to zero lets one formula serve both
                // parts: beside the body it is a cylinder test, beyond it a sphere test about the
                // cap centre.
                const float y = std::fmax(std::fabs(p.y) - c->mHeight / 2, 0.0f);
                return p.x * p.x + y * y + p.z * p.z <= c->mRadiusSq;
            },
            &cap);
        const GMat3x3<float> ic = cap.ComputeLocalInertia(10.0f);
        // One percent leaves room for the stepped surface of the cell grid, while still catching a
        // wrong term in the closed form.
        EXPECT_NEAR(ic(0, 0), expect.x, 0.01f * expect.x) << k.r << " " << k.L;
        EXPECT_NEAR(ic(1, 1), expect.y, 0.01f * expect.y) << k.r << " " << k.L;
        EXPECT_EQ(ic(2, 2), ic(0, 0));
    }
    // No length: exactly the sphere of its radius.
    EXPECT_FLOAT_EQ(TShapeCapsule(0.7f, 0.0f).ComputeLocalInertia(3.0f)(1, 1),
                    TShapeSphere(0.7f).ComputeLocalInertia(3.0f)(1, 1));

    const TShapePlane plane(0.0f, true);
    EXPECT_EQ(plane.mOuterRadius, 1000.0f);
    EXPECT_EQ(plane.ComputeVolume(), 0.0f);
    EXPECT_EQ(plane.ComputeLocalInertia(4.0f)(0, 0), 1.0f);
}

TEST(PrimitiveShapes, Bounds)
{
    GAABB<3u> b;
    // The axis runs along y, so the y half extent is 0.5 + 2 / 2 = 1.5 about 2, while x and z
    // reach only the radius.
    TShapeCapsule(0.5f, 2.0f).ComputeAABB(At({1, 2, 3}), b);
    EXPECT_TRUE(Near(b.mMin, {0.5f, 0.5f, 2.5f}));
    EXPECT_TRUE(Near(b.mMax, {1.5f, 3.5f, 3.5f}));
    // A box turned a quarter about z swaps its x and y extents.
    TShapeBox({1, 2, 3}).ComputeAABB(At({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}), b);
    EXPECT_TRUE(Near(b.mMax, {2, 1, 3}));
    // With the surface at height 5, a level half space reaches 1 above and 1999 below it, and a
    // level two-sided plane 1 to either side. Once the normal tilts off the axis, the bounds widen
    // to 1000 each way about the position.
    struct {
        bool halfSpace;
        V3 z;
        V3 lo, hi;
    } const planes[] = {
        {true, {0, 0, 1}, {-1000, -1000, 5 - 1999}, {1000, 1000, 6}},
        {false, {0, 0, 1}, {-1000, -1000, 4}, {1000, 1000, 6}},
        {false, {0, 0.6f, 0.8f}, {-1000, -1000, -995}, {1000, 1000, 1005}},
    };
    for (const auto& k : planes) {
        // Both normals are at right angles to x, so the cross product is already a unit y axis and
        // the pose stays a right-handed rotation.
        TShapePlane(0, k.halfSpace).ComputeAABB(At({0, 0, 5}, {1, 0, 0}, Cross(k.z, {1, 0, 0}), k.z), b);
        EXPECT_TRUE(Near(b.mMin, k.lo, 1e-3f)) << k.halfSpace;
        EXPECT_TRUE(Near(b.mMax, k.hi, 1e-3f)) << k.halfSpace;
    }
    V3 c;
    float r;
    // The root of 1 + 4 + 4 is exactly 3, which allows the exact comparison.
    TShapeBox({1, 2, 2}).ComputeBoundingSphere(At({4, 0, 0}), c, r);
    EXPECT_EQ(r, 3.0f);
    EXPECT_TRUE(Near(c, {4, 0, 0}));
}

TEST(PrimitiveShapes, RaysShareOneRecord)
{
    const TShapeSphere sphere(1.0f);
    const TShapeBox box({1, 1, 1});
    TRayCollisionData out;
    // The box at x = 10 is hit first, then the nearer sphere at the origin
    // replaces it, then the box again counts without replacing.
    ASSERT_TRUE(box.TestRay(At({10, 0, 0}), {-5, 0, 0}, {1, 0, 0}, 100, 0, out));
    // The near face is at x = 9 and the ray starts at -5, giving 14; the sphere's surface at -1
    // then gives 4.
    EXPECT_FLOAT_EQ(out.mT, 14.0f);
    EXPECT_TRUE(Near(out.mNormal, {-1, 0, 0}));
    ASSERT_TRUE(sphere.TestRay(At({0, 0, 0}), {-5, 0, 0}, {1, 0, 0}, 100, 0, out));
    EXPECT_FLOAT_EQ(out.mT, 4.0f);
    ASSERT_TRUE(box.TestRay(At({10, 0, 0}), {-5, 0, 0}, {1, 0, 0}, 100, 0, out));
    EXPECT_EQ(out.mNumHits, 3u);
    EXPECT_FLOAT_EQ(out.mT, 4.0f);
    // A miss leaves the record alone.
    EXPECT_FALSE(sphere.TestRay(At({0, 5, 0}), {-5, 0, 0}, {1, 0, 0}, 100, 0, out));
    EXPECT_EQ(out.mNumHits, 3u);

    // b thickens the ray. In the second sphere case the radius grows to 1.6, so a ray offset by
    // 1.5 hits sqrt(1.6^2 - 1.5^2) before the centre. For the box, a ray at z = 1.2 misses the
    // face edge at 1 but hits with b = 0.25, and does so 0.25 sooner: 5 - 1 - 0.25 = 3.75.
    struct {
        const IShape* shape;
        GMat3x4<float> pose;
        V3 o, v;
        float maxT, b;
        bool hit;
        float t;
        V3 n;
    } const cases[] = {
        {&sphere, At({0, 0, 0}), {0.5f, 0, 0}, {0, 1, 0}, 10, 0, true, 0, {1, 0, 0}}, // starts inside
        {&sphere,
         At({0, 0, 0}),
         {-5, 1.5f, 0},
         {1, 0, 0},
         10,
         0.6f,
         true,
         5 - std::sqrt(2.56f - 2.25f),
         V3{-std::sqrt(0.31f), 1.5f, 0} * (1 / 1.6f)},
        {&sphere, At({0, 0, 0}), {-5, 0, 0}, {1, 0, 0}, 3, 0, false, 0, {}},                 // too short
        {&box, At({0, 0, 0}), {0, -5, 0.5f}, {0, 2, 0}, 10, 0, true, 2, {0, -1, 0}},         // t in units of v
        {&box, At({0, 0, 0}), {0, -5, 1.2f}, {0, 1, 0}, 10, 0.25f, true, 3.75f, {0, -1, 0}}, // thick ray
        {&box, At({0, 0, 0}), {0, -5, 1.2f}, {0, 1, 0}, 10, 0, false, 0, {}},
    };
    for (const auto& k : cases) {
        // Each case needs a fresh record, since a nearer hit left from an earlier case would keep
        // its time and normal.
        TRayCollisionData r;
        ASSERT_EQ(k.shape->TestRay(k.pose, k.o, k.v, k.maxT, k.b, r), k.hit) << k.o.y;
        // The time and normal in a miss row are only fillers, so they are not compared.
        if (!k.hit) continue;
        EXPECT_NEAR(r.mT, k.t, 1e-5f) << k.o.y;
        EXPECT_TRUE(Near(r.mNormal, k.n, 1e-4f)) << k.o.y;
    }
}

TEST(PrimitiveShapes, CapsuleRays)
{
    const TShapeCapsule cap(0.5f, 2.0f);
    const GMat3x4<float> pose = At({0, 0, 0});
    TRayCollisionData r;
    ASSERT_TRUE(cap.TestRay(pose, {-5, 0.5f, 0}, {1, 0, 0}, 10, 0, r));
    EXPECT_FLOAT_EQ(r.mT, 4.5f);
    EXPECT_TRUE(Near(r.mNormal, {-1, 0, 0}));
    // Without this reset the earlier hit at 4.5 would be nearer than the cap's 4.6 and would stay
    // in the record.
    r = {};
    // Past the body's end the cap answers.
    ASSERT_TRUE(cap.TestRay(pose, {-5, 1.3f, 0}, {1, 0, 0}, 10, 0, r));
    // The ray passes 0.3 above the cap centre at y = 1, so it meets the cap sqrt(0.25 - 0.09) =
    // 0.4 before the axis. Dividing the offset (-0.4, 0.3) by the radius 0.5 gives the normal.
    EXPECT_NEAR(r.mT, 5.0f - 0.4f, 1e-5f);
    EXPECT_TRUE(Near(r.mNormal, {-0.8f, 0.6f, 0}, 1e-5f));
    r = {};
    // A ray along the axis never meets the side and reports nothing.
    EXPECT_FALSE(cap.TestRay(pose, {0, -5, 0}, {0, 1, 0}, 10, 0, r));
    // A capsule without length has the sphere's inertia, yet it keeps the capsule's rule for rays
    // along the axis.
    EXPECT_FALSE(TShapeCapsule(0.5f, 0.0f).TestRay(pose, {0, -5, 0}, {0, 1, 0}, 10, 0, r));
}

TEST(PrimitiveShapes, PlaneRays)
{
    const GMat3x4<float> up = At({0, 0, 0});
    // The rows tell three outcomes apart: a hit along the way raises the count, a start in contact
    // sets t to 0 without counting, and a miss leaves everything. The parallel ray 0.0005 above b
    // still counts as touching, while the one 0.1 above it does not.
    struct {
        bool halfSpace;
        V3 o, v;
        float b;
        bool hit;
        unsigned hits; // after one earlier hit at t = 7
        float t;
        V3 n;
    } const cases[] = {
        {true, {0, 0, 5}, {0, 0, -1}, 0, true, 2, 5, {0, 0, 1}},
        {true, {0, 0, 5}, {0, 0, -1}, 1, true, 2, 4, {0, 0, 1}},
        {true, {0, 0, -3}, {1, 0, 0}, 0, true, 1, 0, {0, 0, 1}},      // inside: contact, count unchanged
        {true, {0, 0, 0.5f}, {1, 0, 0}, 1, true, 1, 0, {0, 0, 1}},    // within b
        {false, {0, 0, -5}, {0, 0, 1}, 0, true, 2, 5, {0, 0, -1}},    // below a two-sided plane
        {true, {0, 0, 1.0005f}, {1, 0, 0}, 1, true, 2, 0, {0, 0, 1}}, // parallel at b
        {true, {0, 0, 1.1f}, {1, 0, 0}, 1, false, 1, 7, {9, 9, 9}},
        {true, {0, 0, 5}, {0, 0, 1}, 0, false, 1, 7, {9, 9, 9}}, // going away
    };
    for (const auto& k : cases) {
        TRayCollisionData r;
        // The record is seeded with an earlier hit, and its normal is no unit vector, so an
        // untouched record cannot be mistaken for a written one.
        r.mNumHits = 1;
        r.mT = 7;
        r.mNormal = {9, 9, 9};
        EXPECT_EQ(TShapePlane(0, k.halfSpace).TestRay(up, k.o, k.v, 10, k.b, r), k.hit) << k.o.z;
        EXPECT_EQ(r.mNumHits, k.hits) << k.o.z;
        EXPECT_NEAR(r.mT, k.t, 1e-6f) << k.o.z;
        EXPECT_TRUE(Near(r.mNormal, k.n)) << k.o.z;
    }
}

TEST(PrimitiveShapes, SphereSetProjection)
{
    // All centres lie on the z axis, so every expected push has only a z component.
    const V3 centres[3] = {{0, 0, 1.4f}, {0, 0, 1.5f}, {0, 0, 3}};
    const float one[1] = {0.5f};
    const float each[3] = {0.5f, 0.6f, 2.5f};
    const TShapeSphere sphere(1.0f);
    const TShapeCapsule flat(1.0f, 0.0f);
    const TShapeBox box({1, 1, 1});
    // The offset is added to the height along the normal, so -1 puts the surface at z = 1 and -2
    // puts it at z = 2.
    const TShapePlane half(-1.0f, true), plane(-2.0f, false);
    const struct {
        const IShape* shape;
        const float* radii;
        unsigned radiusCount;
        unsigned counts[3];
        // The push is the overlap. For the sphere, 1 + 0.6 - 1.5 = 0.1 and 1 + 2.5 - 3 = 0.5. For
        // the two-sided plane the centre at 1.5 lies 0.5 below with radius 0.6, giving -0.1, and
        // the one at 3 lies 1 above with radius 2.5, giving 1.5.
        float push[3];
    } cases[] = {
        // One radius for all; the sphere at 1.5 just touches: no push.
        {&sphere, one, 1, {1, 0, 0}, {0.1f, 0, 0}},
        {&flat, one, 1, {1, 0, 0}, {0.1f, 0, 0}},
        {&sphere, each, 3, {1, 1, 1}, {0.1f, 0.1f, 0.5f}},
        {&box, one, 1, {1, 0, 0}, {0.1f, 0, 0}},
        {&half, one, 1, {1, 0, 0}, {0.1f, 0, 0}},
        // Two-sided plane z = 2: each side pushes away from the plane.
        {&plane, each, 3, {0, 1, 1}, {0, -0.1f, 1.5f}},
    };
    for (const auto& k : cases) {
        TProjectionData out[3] = {};
        const bool any = k.shape->ProjectSphereSet(At({0, 0, 0}), 3, centres, k.radiusCount, k.radii, out);
        // The return value must agree with the counts: true as soon as one sphere was pushed.
        EXPECT_EQ(any, k.counts[0] + k.counts[1] + k.counts[2] > 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out[i].mCount, k.counts[i]) << k.shape->GetType() << " " << i;
            EXPECT_TRUE(Near(out[i].mDisplacement, {0, 0, k.push[i]}, 1e-5f)) << k.shape->GetType() << " " << i;
        }
    }
    TProjectionData none{};
    EXPECT_FALSE(sphere.ProjectSphereSet(At({0, 0, 0}), 0, centres, 1, one, &none));
}

// Stands in for the drawing interface and keeps the line and fill colour of each call, in order.
// Only the latest size is kept, so a size check speaks for the last shape drawn.
class CRecorder : public qortest::CNullGuiDebugObj {
public:
    std::vector<Vec4> mLines, mFills;
    float mSize = 0;
    void DrawSphere(const Mat3x4&, float r, int, int, const Vec4& l, const Vec4& f) override { Note(l, f, r); }
    void DrawCapsule(const Mat3x4&, float, float h, int, int, const Vec4& l, const Vec4& f) override { Note(l, f, h); }
    void DrawBox(const Mat3x4&, const Vec3& h, const Vec4& l, const Vec4& f) override { Note(l, f, h.y); }
    void DrawGrid(const Vec3& c, const Vec3&, const Vec3&, float s, float, int, int, const Vec4& l,
                  const Vec4& f) override
    {
        // Cell size and centre x are folded into one number, so a single check covers both.
        Note(l, f, s + c.x);
    }
    void Note(const Vec4& l, const Vec4& f, float size)
    {
        mLines.push_back(l);
        mFills.push_back(f);
        mSize = size;
    }
};

TEST(PrimitiveShapes, DebugDrawingByFlags)
{
    const GVec4<float> red{1, 0, 0, 1}, none{0, 0, 0, 0};
    CRecorder rec;
    // Bit 1 of the flags asks for lines and bit 2 for fill; a part not asked for is passed as a
    // fully clear colour. With flags 0 the draw call is still made, with both colours clear.
    TShapeSphere(2.0f).DrawDebug(&rec, At({0, 0, 0}), 1, red);
    TShapeCapsule(1.0f, 3.0f).DrawDebug(&rec, At({0, 0, 0}), 2, red);
    TShapeBox({1, 4, 1}).DrawDebug(&rec, At({0, 0, 0}), 3, red);
    TShapePlane(0, true).DrawDebug(&rec, At({5, 0, 0}), 0, red);
    TShapeSphere(2.0f).DrawDebug(nullptr, At({0, 0, 0}), 3, red);
    // Four records from five calls: the one given a null drawing object must return without
    // drawing.
    ASSERT_EQ(rec.mLines.size(), 4u);
    EXPECT_EQ(rec.mLines[0], red);
    EXPECT_EQ(rec.mFills[0], none);
    EXPECT_EQ(rec.mLines[1], none);
    EXPECT_EQ(rec.mFills[1], red);
    EXPECT_EQ(rec.mFills[2], red);
    EXPECT_EQ(rec.mLines[3], none);
    // The first grid argument is the corner, not the middle: half a cell back from the pose is 5 -
    // 20 = -15.
    EXPECT_EQ(rec.mSize, 40.0f - 15.0f); // one 40 m cell centred on the pose
}

} // namespace primitive_shapes_test
} // namespace
