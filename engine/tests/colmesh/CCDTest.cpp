// Continuous collision: swept volumes narrow the step, bisection finds the
// first overlap, and the mesh ray only enters faces from their front.
#include <gtest/gtest.h>

#include <vector>

#include "cooked_mesh.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/world/CCDUtils.h"
#include "phy/world/CGeom.h"

namespace {

using namespace qor;
using namespace qor::phy;
namespace cook = qor::tools::phycook;
using V3 = GVec3<float>;

const TPosQuatPhy kIdentity{{0, 0, 0}, {0, 0, 0, 1}};

struct CCDTest : ::testing::Test {
    const CPairwiseTestDispatcher dispatcher;
    // A world geom moving from `from` to `to` over one second.
    static void Move(CGeom& g, const V3& from, const V3& to)
    {
        g.Init(nullptr, {from, {0, 0, 0, 1}}, 0);
        g.MovePQ({to, {0, 0, 0, 1}}, 1.0f);
    }
};

// Walls x = const, each one large triangle facing -x (towards a body coming
// from the origin), or +x when `back`.
cook::TTriangleList Walls(const std::vector<float>& xs, bool back = false)
{
    cook::TTriangleList list;
    for (const float x : xs) {
        const auto base = static_cast<std::uint16_t>(list.mPositions.size());
        list.mPositions.push_back({x, -20, -20});
        list.mPositions.push_back({x, 20, -20});
        list.mPositions.push_back({x, 0, 20});
        if (back)
            list.mTriangles.push_back({base, std::uint16_t(base + 1), std::uint16_t(base + 2)});
        else
            list.mTriangles.push_back({base, std::uint16_t(base + 2), std::uint16_t(base + 1)});
    }
    return list;
}

TEST_F(CCDTest, SweptSphereNarrowsTheStepToTheFacesItCrosses)
{
    struct TCase {
        std::vector<float> walls;
        float lo, hi;
    };
    const TCase cases[] = {{{4}, 0.3f, 0.5f}, {{4, 7}, 0.3f, 0.8f}, {{-0.5f}, 0.0f, 0.05f}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.walls.size());
        qortest::TCookedMesh mesh(Walls(c.walls));
        CGeomGroundTriMesh ground(kIdentity, nullptr, kNoShape, &mesh.mDesc);
        ground.Init(nullptr, kIdentity, CGeom::eStatic);
        CGeomSphere ball(kIdentity, 1.0f);
        Move(ball, {0, 0, 0}, {10, 0, 0});
        col::TIntervalMinMax iv{0, 1};
        dtl::vector<unsigned short> faces;
        ASSERT_TRUE(CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(&ball, 0, &ground, 0, iv, faces));
        EXPECT_EQ(faces.size(), c.walls.size());
        EXPECT_NEAR(iv.mMin, c.lo, 1e-5f);
        EXPECT_NEAR(iv.mMax, c.hi, 1e-5f);
    }
}

TEST_F(CCDTest, TimeOfImpactAgainstAMeshEntersFacesFromTheFront)
{
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back);
        qortest::TCookedMesh mesh(Walls({4}, back));
        CGeomGroundTriMesh ground(kIdentity, nullptr, kNoShape, &mesh.mDesc);
        ground.Init(nullptr, kIdentity, CGeom::eStatic);
        CGeomSphere ball(kIdentity, 1.0f);
        Move(ball, {0, 0, 0}, {10, 0, 0});
        col::TIntervalMinMax iv{0, 1};
        dtl::vector<unsigned short> faces;
        ASSERT_TRUE(CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(&ball, 0, &ground, 0, iv, faces));
        unsigned iterations = 0;
        const bool hit = CCD_ComputeOverlapTOI_GeomVsTriMesh(&ball, 0, &ground, 0, iv, faces, 1e-3f, iterations);
        EXPECT_EQ(hit, !back);
        if (hit) {
            // The sphere first touches the wall when its centre reaches x = 3.
            EXPECT_GE(iv.mMax, 0.3f - 1e-4f);
            EXPECT_LE(iv.mMax - iv.mMin, 1e-3f);
            EXPECT_LE(iv.mMax, 0.3f + 1e-3f);
            EXPECT_GT(iterations, 1u);
        }
    }
}

TEST_F(CCDTest, TimeOfImpactBetweenGeoms)
{
    struct TCase {
        const char* what;
        V3 from, to;
        bool hit;
        float toi; // the first overlap: centres 1 apart
    };
    const TCase cases[] = {
        {"overlapping from the start", {0.5f, 0, 0}, {5, 0, 0}, true, 0.0f},
        {"met before the middle", {-5, 0, 0}, {5, 0, 0}, true, 0.4f},
        {"passed through between the samples", {-10, 0, 0}, {30, 0, 0}, true, 0.225f},
        {"missing sideways", {-5, 3, 0}, {5, 3, 0}, false, 0},
        {"not moving", {3, 0, 0}, {3, 0, 0}, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CGeomSphere a(kIdentity, 0.5f), b(kIdentity, 0.5f);
        Move(a, c.from, c.to);
        b.Init(nullptr, kIdentity, 0);
        col::TIntervalMinMax iv{0, 1};
        unsigned iterations = 0;
        const bool hit = CCD_ComputeOverlapTOI_GeomVsGeom(dispatcher, &a, 0, &b, 0, iv, 1e-3f, iterations, nullptr);
        ASSERT_EQ(hit, c.hit);
        if (!hit) continue;
        EXPECT_GE(iv.mMax, c.toi - 1e-4f);
        EXPECT_LE(iv.mMax, c.toi + 1e-3f);
        if (c.toi == 0.0f) EXPECT_EQ(iterations, 1u);
    }

    // Swept spheres: the interval where the bounding spheres can meet.
    CGeomSphere a(kIdentity, 0.5f), b(kIdentity, 0.5f);
    Move(a, {-5, 0, 0}, {5, 0, 0});
    b.Init(nullptr, kIdentity, 0);
    col::TIntervalMinMax iv{0, 1};
    ASSERT_TRUE(CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(&a, 0, &b, 0, iv));
    EXPECT_LE(iv.mMin, 0.4f + 1e-4f);
    EXPECT_GE(iv.mMin, 0.3f);
    Move(a, {-5, 9, 0}, {5, 9, 0});
    iv = {0, 1};
    EXPECT_FALSE(CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(&a, 0, &b, 0, iv));

    // Moving together (a stack falling as one): no relative ray; the volumes
    // meet over the whole interval when they touch, else never.
    for (const float gap : {-0.2f, 3.0f}) {
        CGeomSphere lower(kIdentity, 0.5f), upper(kIdentity, 0.5f);
        Move(lower, {0, 0, 0}, {0, 0, -2});
        Move(upper, {0, 0, 1 + gap}, {0, 0, gap - 1});
        iv = {0, 1};
        EXPECT_EQ(CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(&upper, 0, &lower, 0, iv), gap < 0.0f) << gap;
        EXPECT_EQ(iv.mMin, 0.0f);
        EXPECT_EQ(iv.mMax, 1.0f);
    }
}

} // namespace
