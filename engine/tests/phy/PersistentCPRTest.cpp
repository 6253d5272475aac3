#include "phy/constraints/PersistentCPR.h"

#include <gtest/gtest.h>

#include <set>

#include "phy/col/BoxVoronoi.h"
#include "phy/col/TestContact.h"
#include "phy_fixture.h"

namespace {
namespace persistent_cpr_test {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;
using qortest::Identity;
using qortest::Near;
using qortest::V3;

namespace {

const TPosQuatPhy kOrigin{{0, 0, 0}, {0, 0, 0, 1}};

V3 Normalize(const V3& v) { return v * (1.0f / Length(v)); }

// A manifold with normal +z and the given points (on A; B is depth above).
TContactManifold Manifold(std::initializer_list<std::pair<V3, float>> pts)
{
    TContactManifold m{};
    m.mNormal = {0, 0, 1};
    m.mDepth = 0;
    m.mNumPoints = 0;
    for (const auto& [p, d] : pts) {
        m.mPoints[m.mNumPoints++] = {p, p + d * m.mNormal, m.mNormal, d};
        m.mDepth = std::fmax(m.mDepth, d);
    }
    return m;
}

std::set<float> Xs(const CBasePersistentCPR& s)
{
    std::set<float> xs;
    for (unsigned i = 0; i < s.mNumPoints; ++i) xs.insert(s.mPointArray[i].mPosA.x);
    return xs;
}

} // namespace

// A box resting on a box keeps its four points, their cached impulses and
// growing ages, across steps of a slow slide.
TEST(PersistentPoints, BoxOnBoxAcrossSteps)
{
    const V3 hA{0.5f, 0.5f, 0.5f}, hB{5, 5, 5};
    CMatchedPointsPCPR set;
    for (int step = 0; step < 5; ++step) {
        const TPosQuatPhy poseA{{0.002f * float(step), 0, 5.49f}, {0, 0, 0, 1}};
        TContactManifold m{};
        ASSERT_TRUE(ContactBoxVsBox(Identity(poseA.p), hA, Identity(), hB, m, nullptr));
        ASSERT_EQ(m.mNumPoints, 4u);
        if (step == 0) {
            set.Reset(m, poseA, kOrigin, 0.05f);
            for (unsigned i = 0; i < set.mNumPoints; ++i) set.mPointArray[i].mImpulseN = 1.0f + float(i);
        } else {
            set.Persist(m, poseA, kOrigin, 0.05f, 0.001f);
        }
        ASSERT_EQ(set.mNumPoints, 4u) << "step " << step;
        float impulses = 0;
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(set.mPointArray[i].mAge, unsigned(step));
            EXPECT_NEAR(set.mPointArray[i].mDepth, 0.01f, 1e-4f);
            impulses += set.mPointArray[i].mImpulseN;
        }
        EXPECT_EQ(impulses, 10.0f) << "the cached impulses stay with their points";
        // Local positions are relative to A's centre: its bottom corners.
        EXPECT_TRUE(Near(set.mLocalCentroidA, {0, 0, -0.5f}, 1e-4f));
        EXPECT_TRUE(Near(set.mLocalNormalA, {0, 0, 1}, 1e-6f));
    }
}

TEST(PersistentPoints, MatchedPointsRules)
{
    const TContactManifold square =
        Manifold({{{0, 0, 0}, 0.1f}, {{1, 0, 0}, 0.1f}, {{1, 1, 0}, 0.1f}, {{0, 1, 0}, 0.1f}});
    CMatchedPointsPCPR set;
    set.Reset(square, kOrigin, kOrigin, 0.05f);
    set.mPointArray[0].mImpulseN = 7.0f;
    set.mPointArray[0].mTangent1 = {1, 0, 0};

    // Moved a little: all matched, impulses and tangents kept, ages 1.
    TContactManifold moved = square;
    for (unsigned i = 0; i < 4; ++i) moved.mPoints[i].mPointA.x += 0.01f, moved.mPoints[i].mPointB.x += 0.01f;
    set.Persist(moved, kOrigin, kOrigin, 0.05f, 0.001f);
    ASSERT_EQ(set.mNumPoints, 4u);
    EXPECT_EQ(set.mPointArray[0].mImpulseN, 7.0f);
    EXPECT_EQ(set.mPointArray[0].mTangent1, (V3{1, 0, 0}));
    EXPECT_EQ(set.mPointArray[0].mAge, 1u);
    EXPECT_FLOAT_EQ(set.mPointArray[0].mPosA.x, 0.01f);

    // A new point joins at age 0 with no impulse.
    TContactManifold more = Manifold({{{0.01f, 0, 0}, 0.1f}, {{0.5f, 0.5f, 0}, 0.2f}});
    set.Persist(more, kOrigin, kOrigin, 0.05f, 0.001f);
    ASSERT_EQ(set.mNumPoints, 2u) << "unmatched kept points go";
    EXPECT_EQ(set.mPointArray[0].mImpulseN, 7.0f);
    EXPECT_EQ(set.mPointArray[1].mAge, 0u);
    EXPECT_EQ(set.mPointArray[1].mImpulseN, 0.0f);

    // A turned normal removes a point even when a manifold point lies on it.
    TContactManifold tilted = more;
    tilted.mNormal = Normalize({0.1f, 0, 1});
    set.Persist(tilted, kOrigin, kOrigin, 0.05f, 0.001f);
    for (unsigned i = 0; i < set.mNumPoints; ++i) EXPECT_EQ(set.mPointArray[i].mAge, 0u) << "all points are new";

    // An empty manifold removes every point.
    set.Persist(Manifold({}), kOrigin, kOrigin, 0.05f, 0.001f);
    EXPECT_EQ(set.mNumPoints, 0u);

    // Two kept points near one manifold point: the first slot takes it.
    set.Reset(Manifold({{{0, 0, 0}, 0.1f}, {{0.02f, 0, 0}, 0.1f}}), kOrigin, kOrigin, 0.05f);
    set.mPointArray[0].mImpulseN = 3.0f;
    set.Persist(Manifold({{{0.01f, 0, 0}, 0.1f}}), kOrigin, kOrigin, 0.05f, 0.001f);
    ASSERT_EQ(set.mNumPoints, 1u);
    EXPECT_EQ(set.mPointArray[0].mImpulseN, 3.0f);

    set.Reset(Manifold({{{0, 0, 0}, 0.2f}, {{1, 0, 0}, 0.5f}, {{2, 0, 0}, 0.5f}}), kOrigin, kOrigin, 0.05f);
    EXPECT_EQ(set.Deepest(), 1u);
}

// More points than the set holds: the deepest and the outermost are kept,
// not whichever came first.
TEST(PersistentPoints, OverfullManifoldKeepsDeepestAndSpread)
{
    TContactManifold m{};
    m.mNormal = {0, 0, 1};
    m.mNumPoints = 0;
    // 30 points along x from 0 to 29, shallow except the last, which is deepest.
    for (int i = 0; i < 30; ++i) {
        const float d = i == 29 ? 0.5f : 0.1f;
        const V3 p{float(i), 0, 0};
        m.mPoints[m.mNumPoints++] = {p, p + d * m.mNormal, m.mNormal, d};
    }
    CMatchedPointsPCPR set;
    set.Reset(m, kOrigin, kOrigin, 0.05f);
    ASSERT_EQ(set.mNumPoints, 10u);
    const std::set<float> xs = Xs(set);
    EXPECT_TRUE(xs.count(29.0f)) << "the deepest";
    EXPECT_TRUE(xs.count(0.0f)) << "the far end";
    EXPECT_EQ(set.mPointArray[set.Deepest()].mDepth, 0.5f);

    // Full and all matched: new points have no room.
    TContactManifold again = m;
    set.Persist(again, kOrigin, kOrigin, 0.05f, 0.001f);
    EXPECT_EQ(set.mNumPoints, 10u);
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(set.mPointArray[i].mAge, 1u);

    // The largest-triangle policy fed 32 points with 10 kept stays in its arrays.
    TContactManifold full{};
    full.mNormal = {0, 0, 1};
    full.mNumPoints = TContactManifold::kMaxPoints;
    for (unsigned i = 0; i < full.mNumPoints; ++i) {
        const V3 p{float(i % 8), float(i / 8), 0};
        full.mPoints[i] = {p, p + 0.1f * full.mNormal, full.mNormal, 0.1f + 0.01f * float(i)};
    }
    CLargestTrianglePCPR tri;
    tri.mNumPoints = 10;
    for (unsigned i = 0; i < 10; ++i) {
        tri.mPointArray[i] = {};
        tri.mPointArray[i].mLocalPosA = {float(i) + 0.5f, 9, 0};
        tri.mPointArray[i].mLocalPosB = {float(i) + 0.5f, 9, 0.1f};
    }
    tri.mManifoldNormal = {0, 0, 1};
    tri.Persist(full, kOrigin, kOrigin, 0.05f, 0.001f);
    EXPECT_GE(tri.mNumPoints, 3u);
    EXPECT_LE(tri.mNumPoints, 4u);
}

TEST(PersistentPoints, LargestTrianglePolicy)
{
    // A 3 x 3 grid with its deepest point inside: three distinct corners
    // spanning the grid, and the deepest as the fourth.
    TContactManifold grid{};
    grid.mNormal = {0, 0, 1};
    grid.mNumPoints = 0;
    for (int i = 0; i < 9; ++i) {
        const V3 p{float(i % 3), float(i / 3), 0};
        const float d = i == 4 ? 0.3f : 0.1f;
        grid.mPoints[grid.mNumPoints++] = {p, p + d * grid.mNormal, grid.mNormal, d};
    }
    CLargestTrianglePCPR set;
    set.Reset(grid, kOrigin, kOrigin, 0.05f);
    ASSERT_EQ(set.mNumPoints, 4u);
    std::set<std::pair<float, float>> corners;
    for (unsigned i = 0; i < 4; ++i) corners.insert({set.mPointArray[i].mPosA.x, set.mPointArray[i].mPosA.y});
    EXPECT_EQ(corners.size(), 4u) << "distinct points";
    EXPECT_TRUE(corners.count({1.0f, 1.0f})) << "the deepest";
    float area2 = 0;
    {
        const V3 a = set.mPointArray[0].mPosA, b = set.mPointArray[1].mPosA, c = set.mPointArray[2].mPosA;
        area2 = Length(Cross(b - a, c - a));
    }
    EXPECT_FLOAT_EQ(area2, 4.0f) << "a triangle over half the grid";

    // The same manifold again: the kept points persist and age.
    set.Persist(grid, kOrigin, kOrigin, 0.05f, 0.0f);
    ASSERT_EQ(set.mNumPoints, 4u);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(set.mPointArray[i].mAge, 2u) << "refreshed at the pose and matched by the manifold";

    // Nothing left: every kept point moved apart (negative depth), no manifold.
    TPosQuatPhy lifted{{0, 0, -1}, {0, 0, 0, 1}};
    set.Persist(Manifold({}), kOrigin, lifted, 0.05f, 0.0f);
    EXPECT_EQ(set.mNumPoints, 4u) << "all vanished: the set keeps its count";

    // An empty manifold resets to nothing.
    set.Reset(Manifold({}), kOrigin, kOrigin, 0.05f);
    EXPECT_EQ(set.mNumPoints, 0u);
}

} // namespace persistent_cpr_test
} // namespace
