// Inputs with no natural answer get a defined, finite one.
#include <gtest/gtest.h>

#include <cmath>

#include "contact_shapes.h"
#include "phy/col/BoxVoronoi.h"
#include "phy/col/TestOverlap.h"

namespace {
namespace contact_degenerate_test {

using namespace qor::phy::col;
using namespace qor::phy::col::vec;
using namespace qortest;

namespace {

void ExpectFinite(const TContactManifold& m, const std::string& what)
{
    // A NaN normal fails here as well, because a comparison with NaN is false.
    EXPECT_NEAR(Length(m.mNormal), 1.0f, 1e-5f) << what;
    EXPECT_TRUE(std::isfinite(m.mDepth)) << what;
    for (unsigned i = 0; i < m.mNumPoints; ++i) {
        const TContactPoint& p = m.mPoints[i];
        // One NaN or infinite coordinate makes the whole sum non-finite, and opposite infinities
        // add up to NaN, so a single test covers all six.
        EXPECT_TRUE(std::isfinite(p.mPointA.x + p.mPointA.y + p.mPointA.z + p.mPointB.x + p.mPointB.y + p.mPointB.z))
            << what;
    }
}

} // namespace

// A capsule of length 0 gives what its sphere gives, in every capsule test.
TEST(ContactDegenerate, CapsuleOfNoLengthActsAsASphere)
{
    Rng rng(7);
    const EShape others[] = {EShape::Sphere, EShape::Capsule, EShape::Box, EShape::Halfspace, EShape::Plane};
    for (EShape kb : others) {
        for (int i = 0; i < 200; ++i) {
            TShapeAt cap = RandomShape(rng, EShape::Capsule, {0, 0, 0});
            cap.L = 0.0f;
            // Copied from the capsule, not drawn again, so both shapes share centre and radius and
            // any difference in the results comes from the capsule routine.
            TShapeAt sphere = cap;
            sphere.kind = EShape::Sphere;
            const TShapeAt b = RandomShape(rng, kb, cap.c);
            TContactManifold mc{}, ms{};
            bool supported = false;
            bool hitC, hitS;
            if (kb == EShape::Sphere) {
                // Only the sphere-capsule order exists: the zero capsule is B.
                hitC = ContactSphereVsCapsule(b.c, b.r, cap.c, cap.u, cap.r, 0.0f, mc);
                // The other sphere stays first, as in the capsule call, so the two normals point
                // the same way and compare without a sign flip.
                hitS = ContactSphereVsSphere(b.c, b.r, sphere.c, sphere.r, ms);
            } else if (kb == EShape::Capsule) {
                hitC = Contact(cap, b, mc, supported);
                // The zero-length capsule was shape A above, so its sphere goes first here too and
                // the other capsule keeps its full length.
                hitS = ContactSphereVsCapsule(sphere.c, sphere.r, b.c, b.u, b.r, b.L, ms);
            } else {
                hitC = Contact(cap, b, mc, supported);
                hitS = Contact(sphere, b, ms, supported);
            }
            const std::string what = std::string("capsule of length 0 vs ") + Name(kb) + " #" + std::to_string(i);
            ASSERT_EQ(hitC, hitS) << what;
            if (!hitC) continue;
            ExpectFinite(mc, what);
            EXPECT_TRUE(Near(mc.mNormal, ms.mNormal, 1e-5f)) << what;
            EXPECT_NEAR(mc.mDepth, ms.mDepth, 1e-5f) << what;
            // The two ends of the capsule coincide, so they must not report one contact twice
            // where the sphere reports it once.
            ASSERT_EQ(mc.mNumPoints, ms.mNumPoints) << what;
            EXPECT_TRUE(Near(mc.mPoints[0].mPointA, ms.mPoints[0].mPointA, 1e-5f)) << what;
        }
    }
    // Two capsules of no length are two spheres.
    TContactManifold m{};
    // The centres are 0.5 apart and the radii add up to 1, which leaves a depth of 0.5. The normal
    // points from B at the origin towards A, whatever the two axes are.
    ASSERT_TRUE(ContactCapsuleVsCapsule({0, 0, 0.5f}, {1, 0, 0}, 0.5f, 0.0f, {0, 0, 0}, {0, 1, 0}, 0.5f, 0.0f, m));
    EXPECT_TRUE(Near(m.mNormal, {0, 0, 1}, 1e-6f));
    EXPECT_FLOAT_EQ(m.mDepth, 0.5f);
}

TEST(ContactDegenerate, CoincidentCentresAndCrossingAxesGetAFixedNormal)
{
    TContactManifold m{};
    // The distance is 0, so the depth is the sum of the radii, 0.5 + 0.25 = 0.75. The centres give
    // no direction, and the normal is compared exactly because it is a fixed fallback.
    ASSERT_TRUE(ContactSphereVsSphere({1, 2, 3}, 0.5f, {1, 2, 3}, 0.25f, m));
    ExpectFinite(m, "coincident spheres");
    EXPECT_EQ(m.mNormal, (V3{0, 0, 1}));
    EXPECT_FLOAT_EQ(m.mDepth, 0.75f);
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, m.mPoints[0].mPointA + m.mDepth * m.mNormal, 1e-6f));

    struct Case {
        const char* what;
        V3 uA, uB;
    } cases[] = {
        {"crossing at right angles", {1, 0, 0}, {0, 1, 0}},
        {"crossing at a slant", {1, 0, 0}, {0.6f, 0.8f, 0}},
        {"lying along one another", {0, 0, 1}, {0, 0, 1}},
    };
    // In each case the axes meet at the origin, so the depth is 0.3 + 0.2 = 0.5. The cross product
    // of the axes is a usable normal for the first two cases but zero for the parallel pair, which
    // needs some other direction at right angles to the shared axis.
    for (const Case& c : cases) {
        ASSERT_TRUE(ContactCapsuleVsCapsule({0, 0, 0}, c.uA, 0.3f, 2.0f, {0, 0, 0}, c.uB, 0.2f, 2.0f, m)) << c.what;
        ExpectFinite(m, c.what);
        EXPECT_NEAR(Dot(m.mNormal, c.uA), 0.0f, 1e-6f) << c.what;
        EXPECT_NEAR(Dot(m.mNormal, c.uB), 0.0f, 1e-6f) << c.what;
        EXPECT_FLOAT_EQ(m.mDepth, 0.5f) << c.what;
        // Same input, same answer.
        TContactManifold again{};
        // Writes to a fresh manifold, so the exact comparison cannot pass on values left over from
        // the first call.
        ASSERT_TRUE(ContactCapsuleVsCapsule({0, 0, 0}, c.uA, 0.3f, 2.0f, {0, 0, 0}, c.uB, 0.2f, 2.0f, again));
        EXPECT_EQ(again.mNormal, m.mNormal) << c.what;
    }
}

TEST(ContactDegenerate, SphereCentredOnACapsuleAxisGetsTheDeepestContact)
{
    TContactManifold m{};
    // The closest point on the axis is the sphere's own centre, so again there is no direction to
    // normalise. The depth is the radii added, 0.5 + 0.25 = 0.75.
    ASSERT_TRUE(ContactSphereVsCapsule({0, 0.3f, 0}, 0.5f, {0, 0, 0}, {0, 1, 0}, 0.25f, 2.0f, m));
    ExpectFinite(m, "on the axis");
    EXPECT_NEAR(Dot(m.mNormal, {0, 1, 0}), 0.0f, 1e-6f) << "pushed out sideways";
    EXPECT_FLOAT_EQ(m.mDepth, 0.75f);
    ASSERT_EQ(m.mNumPoints, 1u);
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, m.mPoints[0].mPointA + m.mDepth * m.mNormal, 1e-6f));
}

TEST(ContactManifold, FullManifoldKeepsTheDeepestPoints)
{
    TContactManifold m{};
    m.mNumPoints = 0;
    // Depths run 1, 2, 3 and so on, so point 0 is the shallowest and the one to be replaced.
    // AppendPoint returns true when it stores the point and false when it drops it.
    for (unsigned i = 0; i < TContactManifold::kMaxPoints; ++i)
        EXPECT_TRUE(m.AppendPoint({{float(i), 0, 0}, {float(i), 0, 0}, {0, 0, 1}, 1.0f + float(i)}));
    // Full: a shallower point than all held is dropped ...
    EXPECT_FALSE(m.AppendPoint({{-1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, 0.5f}));
    EXPECT_EQ(m.mNumPoints, TContactManifold::kMaxPoints);
    // ... a deeper one takes the place of the shallowest.
    EXPECT_TRUE(m.AppendPoint({{99, 0, 0}, {99, 0, 0}, {0, 0, 1}, 100.0f}));
    EXPECT_EQ(m.mNumPoints, TContactManifold::kMaxPoints);
    // The deeper point is written into the slot of the one it evicts, so the count stays at the
    // maximum.
    EXPECT_EQ(m.mPoints[0].mDepth, 100.0f);
    float shallowest = 1e9f;
    for (const TContactPoint& p : m.mPoints) shallowest = std::fmin(shallowest, p.mDepth);
    // Depth 1 was evicted and 0.5 never got in, so the next shallowest, 2, is now the minimum.
    EXPECT_EQ(shallowest, 2.0f);
}

// A box-box contact whose face routine keeps no point answers no contact:
// deep overlaps at seeded poses show the case, and every true answer has points.
TEST(ContactDegenerate, BoxPairWithNoPointIsNoContact)
{
    Rng rng(31);
    int keptNone = 0;
    for (int i = 0; i < 3000; ++i) {
        const Pose a = rng.RandomPose(0.3f);
        const Pose b = rng.RandomPose(0.3f);
        const V3 ha = rng.Vec(0.1f, 1.0f), hb = rng.Vec(0.1f, 1.0f);
        TContactManifold m{};
        // A miss has two causes, boxes that are apart and boxes that overlap but kept no point.
        // The separate overlap test below tells them apart.
        const bool hit = ContactBoxVsBox(a, ha, b, hb, m, nullptr);
        if (hit)
            EXPECT_GE(m.mNumPoints, 1u) << i;
        else if (OverlapBoxVsBox(a, ha, b, hb, nullptr))
            ++keptNone; // the axes overlap, yet no point was kept
    }
    // Without this count the test would still pass if a new seed or size range never produced an
    // overlap without points.
    EXPECT_GT(keptNone, 0) << "the seeded poses no longer reach the case";
}

} // namespace contact_degenerate_test
} // namespace
