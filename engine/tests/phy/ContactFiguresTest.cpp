// The contact tests on hand-built poses whose answers are known.
#include <gtest/gtest.h>

#include <cmath>

#include "contact_shapes.h"
#include "phy/col/BoxVoronoi.h"

namespace {
namespace contact_figures_test {

using namespace qor::phy::col;
using namespace qor::phy::col::vec;
using namespace qortest;

namespace {

class ContactFigures : public ::testing::Test {
protected:
    TContactManifold m{};
};

const float kRoot2 = std::sqrt(2.0f);

V3 Normalize(const V3& v) { return v * (1.0f / Length(v)); }

} // namespace

TEST_F(ContactFigures, WhetherTouchingCounts)
{
    const V3 up{0, 0, 1};
    // Half-space tests need r > dist: resting exactly on it is no contact.
    EXPECT_FALSE(ContactSphereVsHalfspace({0, 0, 1}, 1.0f, up, 0.0f, m));
    EXPECT_FALSE(ContactSphereVsSphere({0, 0, 2}, 1.0f, {0, 0, 0}, 1.0f, m));
    // The capsule's half-space test accepts height = reach, depth 0.
    ASSERT_TRUE(ContactCapsuleVsHalfspace({0, 0, 1.5f}, up, 0.5f, 2.0f, up, 0.0f, m));
    EXPECT_EQ(m.mDepth, 0.0f);
    EXPECT_EQ(m.mNumPoints, 1u);
    EXPECT_FALSE(ContactBoxVsHalfspace(Identity({0, 0, 1}), {1, 1, 1}, up, 0.0f, m));
}

TEST_F(ContactFigures, SphereAgainstHalfspaceAndPlaneSides)
{
    ASSERT_TRUE(ContactSphereVsHalfspace({1, 2, 0.75f}, 1.0f, {0, 0, 1}, 0.0f, m));
    EXPECT_EQ(m.mNumPoints, 1u);
    EXPECT_FLOAT_EQ(m.mDepth, 0.25f);
    EXPECT_TRUE(Near(m.mPoints[0].mPointA, {1, 2, -0.25f}, 1e-6f));
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, {1, 2, 0}, 1e-6f));
    // A plane is two-sided: the sphere below pushes down.
    ASSERT_TRUE(ContactSphereVsPlane({0, 0, -0.75f}, 1.0f, {0, 0, 1}, 0.0f, m));
    EXPECT_EQ(m.mNormal, (V3{0, 0, -1}));
    ASSERT_TRUE(ContactCapsuleVsPlane({0, 0, -0.25f}, {1, 0, 0}, 0.5f, 2.0f, {0, 0, 1}, 0.0f, m));
    EXPECT_EQ(m.mNormal, (V3{0, 0, -1}));
    EXPECT_EQ(m.mNumPoints, 2u) << "lying flat: both ends";
}

TEST_F(ContactFigures, SmallBoxRestingOnLargeBox)
{
    const float delta = 0.01f;
    const Pose small = Identity({0.2f, -0.3f, 11.0f - delta});
    const Pose big = Identity();
    ASSERT_TRUE(ContactBoxVsBox(small, {1, 1, 1}, big, {10, 10, 10}, m, nullptr));
    EXPECT_TRUE(Near(m.mNormal, {0, 0, 1}, 1e-6f));
    EXPECT_NEAR(m.mDepth, delta + 0.003f, 1e-5f) << "the padded overlap of the big box's top face";
    ASSERT_EQ(m.mNumPoints, 4u);
    for (unsigned i = 0; i < 4; ++i) {
        const TContactPoint& p = m.mPoints[i];
        EXPECT_NEAR(p.mDepth, delta, 1e-5f);
        EXPECT_NEAR(p.mPointA.z, 10.0f - delta, 1e-5f) << "the small box's bottom corners";
        EXPECT_NEAR(std::fabs(p.mPointA.x - 0.2f), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(p.mPointA.y + 0.3f), 1.0f, 1e-5f);
        EXPECT_NEAR(p.mPointB.z, 10.0f, 1e-5f);
    }
    // The pair the other way round: the same contacts, mirrored.
    TContactManifold r{};
    ASSERT_TRUE(ContactBoxVsBox(big, {10, 10, 10}, small, {1, 1, 1}, r, nullptr));
    EXPECT_TRUE(Near(r.mNormal, {0, 0, -1}, 1e-6f));
    ASSERT_EQ(r.mNumPoints, 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_TRUE(Near(r.mPoints[i].mPointA, m.mPoints[i].mPointB, 1e-5f));
        EXPECT_TRUE(Near(r.mPoints[i].mPointB, m.mPoints[i].mPointA, 1e-5f));
    }
}

TEST_F(ContactFigures, BoxesCrossedEdgeOnEdge)
{
    const float delta = 0.05f;
    const Pose a = MakePose({1, 0, 0}, 0.7853982f, {0, 0, 2 * kRoot2 - delta});
    const Pose b = MakePose({0, 1, 0}, 0.7853982f, {0, 0, 0});
    ASSERT_TRUE(ContactBoxVsBox(a, {1, 1, 1}, b, {1, 1, 1}, m, nullptr));
    EXPECT_TRUE(Near(m.mNormal, {0, 0, 1}, 1e-5f));
    ASSERT_EQ(m.mNumPoints, 1u);
    EXPECT_NEAR(m.mPoints[0].mDepth, delta, 0.01f);
    EXPECT_TRUE(Near(m.mPoints[0].mPointA, {0, 0, kRoot2 - delta}, 1e-4f));
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, {0, 0, kRoot2}, 1e-4f));
}

TEST_F(ContactFigures, BoxOnItsEdgeTakesTheFaceAxis)
{
    // A box on its edge on a box's top face: the edge axis A0 x B1 is the
    // face normal B2 itself, with the same true overlap. Padded, the edge
    // axis comes out larger, and it would also have to win by twice the
    // length tolerance, so the face is chosen and the resting edge is
    // clipped to its two ends instead of giving one closest point.
    const float delta = 0.02f;
    const Pose a = MakePose({1, 0, 0}, 0.7853982f, {0, 0, 1 + kRoot2 - delta});
    ASSERT_TRUE(ContactBoxVsBox(a, {0.5f, 1, 1}, Identity(), {2, 2, 1}, m, nullptr));
    EXPECT_TRUE(Near(m.mNormal, {0, 0, 1}, 1e-5f));
    ASSERT_EQ(m.mNumPoints, 2u);
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_NEAR(std::fabs(m.mPoints[i].mPointA.x), 0.5f, 1e-5f) << "the edge's ends";
        EXPECT_NEAR(m.mPoints[i].mDepth, delta, 1e-4f);
    }
}

TEST_F(ContactFigures, BoxOnHalfspaceByRestingFeature)
{
    const V3 up{0, 0, 1};
    struct Case {
        const char* what;
        Pose pose;
        unsigned points;
    } cases[] = {
        {"face tilted within the direction tolerance", MakePose({1, 0, 0}, 0.01f, {0, 0, 0.98f}), 4},
        {"on an edge", MakePose({1, 0, 0}, 0.7853982f, {0, 0, kRoot2 - 0.01f}), 2},
        {"on a corner", MakePose({1, 1, 0}, 0.6f, {0, 0, 1.0f}), 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ContactBoxVsHalfspace(c.pose, {1, 1, 1}, up, 0.0f, m)) << c.what;
        EXPECT_EQ(m.mNumPoints, c.points) << c.what;
        for (unsigned i = 0; i < m.mNumPoints; ++i) EXPECT_NEAR(m.mPoints[i].mPointB.z, 0.0f, 1e-5f) << c.what;
    }
    // A normal too short to lean on any axis frees all three: no point, so no contact.
    EXPECT_FALSE(ContactBoxVsHalfspace(Identity(), {1, 1, 1}, {0.01f, 0.01f, 0.01f}, 0.0f, m));
}

TEST_F(ContactFigures, CapsuleOnAndThroughABox)
{
    const Pose box = Identity();
    const V3 h{1, 1, 1};
    // Lying flat on the top face: one point under each end of the part above the face.
    ASSERT_TRUE(ContactCapsuleVsBox({0, 0, 1.45f}, {1, 0, 0}, 0.5f, 4.0f, box, h, m, nullptr));
    EXPECT_TRUE(Near(m.mNormal, {0, 0, 1}, 1e-6f));
    ASSERT_EQ(m.mNumPoints, 2u);
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, {-1, 0, 1}, 1e-5f));
    EXPECT_TRUE(Near(m.mPoints[1].mPointB, {1, 0, 1}, 1e-5f));
    EXPECT_NEAR(m.mPoints[0].mDepth, 0.05f, 1e-5f);
    EXPECT_EQ(m.mPoints[0].mDepth, m.mPoints[1].mDepth);

    // The axis passing through: the face of least push-out, earlier faces winning ties.
    struct Case {
        const char* what;
        V3 offset;
        V3 normal;
        float depth;
    } cases[] = {
        {"above the middle: +y", {0, 0.2f, 0}, {0, 1, 0}, 0.5f + 0.8f},
        {"below the middle: -y", {0, -0.2f, 0}, {0, -1, 0}, 0.5f + 0.8f},
        {"centred: +y before -y, +z and -z", {0, 0, 0}, {0, 1, 0}, 0.5f + 1.0f},
        {"raised in z: +z", {0, 0, 0.3f}, {0, 0, 1}, 0.5f + 0.7f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ContactCapsuleVsBox(c.offset, {1, 0, 0}, 0.5f, 6.0f, box, h, m, nullptr)) << c.what;
        EXPECT_TRUE(Near(m.mNormal, c.normal, 1e-6f)) << c.what;
        EXPECT_NEAR(m.mDepth, c.depth, 1e-5f) << c.what;
        EXPECT_EQ(m.mNumPoints, 2u) << c.what;
    }
}

TEST_F(ContactFigures, CapsuleBesideABoxByEndsOrBisection)
{
    const Pose box = Identity();
    const V3 h{1, 1, 1};
    // Parallel to the +x+z edge: both ends, with the edge's diagonal normal.
    ASSERT_TRUE(ContactCapsuleVsBox({1.3f, 0.2f, 1.3f}, {0, 1, 0}, 0.5f, 1.0f, box, h, m, nullptr));
    EXPECT_TRUE(Near(m.mNormal, {1 / kRoot2, 0, 1 / kRoot2}, 1e-5f));
    EXPECT_NEAR(m.mDepth, 0.5f - 0.3f * kRoot2, 1e-5f);
    EXPECT_EQ(m.mNumPoints, 2u);
    EXPECT_FALSE(ContactCapsuleVsBox({0, 0, 3}, {1, 0, 0}, 0.5f, 2.0f, box, h, m, nullptr));

    // Tilted over a top edge: the closest point lies inside the segment and
    // the bisection finds it to within its ten halvings of a densely sampled answer.
    struct Case {
        V3 c, u;
    } cases[] = {{{0, 0, 1.3f}, Normalize({1, 0, 0.05f})}, {{0.5f, 0.3f, 1.2f}, Normalize({1, 0.2f, 0.12f})}};
    for (const Case& c : cases) {
        const float r = 0.5f, L = 6.0f;
        float bestSq = 1e9f;
        for (int i = 0; i <= 60000; ++i) {
            const V3 x = c.c + (L * (float(i) / 60000.0f - 0.5f)) * c.u;
            const V3 q{std::fmax(-1.0f, std::fmin(1.0f, x.x)), std::fmax(-1.0f, std::fmin(1.0f, x.y)),
                       std::fmax(-1.0f, std::fmin(1.0f, x.z))};
            bestSq = std::fmin(bestSq, LengthSq(x - q));
        }
        ASSERT_TRUE(ContactCapsuleVsBox(c.c, c.u, r, L, box, h, m, nullptr));
        EXPECT_EQ(m.mNumPoints, 1u);
        EXPECT_NEAR(m.mDepth, r - std::sqrt(bestSq), 0.01f);
        EXPECT_GT(m.mNormal.z, 0.9f);
    }
}

TEST_F(ContactFigures, PairCacheRejectsWithTheStoredSeparation)
{
    const Pose box = Identity();
    TPairCache cache{};
    EXPECT_FALSE(ContactSphereVsBox({3, 0, 0}, 0.5f, box, {1, 1, 1}, m, &cache));
    ASSERT_EQ(cache.mFlags, 1);
    EXPECT_TRUE(Near(cache.mPlaneNormal, {1, 0, 0}, 0));
    EXPECT_EQ(cache.mPlaneOffset, -1.0f);
    ASSERT_TRUE(ContactSphereVsBox({1.25f, 0, 0}, 0.5f, box, {1, 1, 1}, m, &cache));
    EXPECT_NEAR(m.mDepth, 0.25f, 1e-6f);

    struct Case {
        const char* what;
        Pose b;
        int featureA, featureB;
    } cases[] = {
        {"apart along A's x", Identity({3, 0, 0}), 0, -1},
        {"apart along B's face axis", MakePose({0, 0, 1}, 0.4f, {0, 0, 3}), 2, -1},
        {"apart along an edge axis", MakePose({1, 1, 0}, 0.7853982f, {2.4f, 2.4f, 0}), -1, -1},
    };
    for (const Case& c : cases) {
        TPairCache bc{};
        ASSERT_FALSE(ContactBoxVsBox(Identity(), {1, 1, 1}, c.b, {1, 1, 1}, m, &bc)) << c.what;
        EXPECT_EQ(bc.mFlags, 2) << c.what;
        if (c.featureA != -1 || c.featureB != -1) {
            EXPECT_EQ(bc.mFeatureA, c.featureA) << c.what;
            EXPECT_EQ(bc.mFeatureB, c.featureB) << c.what;
        }
        // A stale axis that no longer separates lets the full test run.
        ASSERT_TRUE(ContactBoxVsBox(Identity(), {1, 1, 1}, Identity({1.5f, 0, 0}), {1, 1, 1}, m, &bc)) << c.what;
        EXPECT_GE(m.mNumPoints, 1u);
    }
}

} // namespace contact_figures_test
} // namespace
