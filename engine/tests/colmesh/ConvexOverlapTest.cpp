// Overlap of a cooked box as a convex mesh agrees with the box primitive's
// own overlap tests over seeded poses (poses within a hair of touching are
// left out); caches skip the full test for a pair that stays apart; a
// descriptor without faces overlaps nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cooked_mesh.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestOverlap.h"
#include "phy/col/TestOverlapConvex.h"

namespace {
namespace convex_overlap_test {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;
constexpr auto Pose = qortest::AxisAnglePose;

struct TSeeded {
    std::mt19937 mRng{20261215};
    float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(mRng); }
    V3 Vec(float s) { return {U(-s, s), U(-s, s), U(-s, s)}; }
    GMat3x4<float> RandomPose(float reach) { return Pose(Vec(3.0f), Vec(reach)); }
};

// Whether the pair is clear of touching by a margin, judged by the contact
// test of the primitives: deeper than the margin, or apart even when the
// primitive is grown by it (near a touch the tests may differ by their
// tolerances).
template <class F> bool Decisive(F&& contact)
{
    TContactManifold m{};
    if (contact(m, 0.0f)) return m.mDepth > 0.01f;
    return !contact(m, 0.01f);
}

TEST(ConvexOverlap, CookedBoxAgreesWithTheBoxPrimitive)
{
    const V3 h{0.8f, 0.5f, 0.6f};
    qortest::TCookedMesh cooked(cook::MakeBox(h));
    const CTriMesh_Descriptor& d = cooked.mDesc;
    qortest::TCookedMesh other(cook::MakeBox({0.4f, 0.7f, 0.3f}));
    TSeeded s;
    int hits = 0, misses = 0;
    for (int i = 0; i < 400; ++i) {
        const GMat3x4<float> M = s.RandomPose(0.5f);
        const GMat3x4<float> B = s.RandomPose(2.0f);
        const V3 c = Axis(B, 3), a = Axis(B, 1);
        const float r = s.U(0.1f, 0.6f), L = s.U(0.0f, 1.0f);
        const bool far = [&] {
            TContactManifold m{};
            return !ContactSphereVsBox(c, r + 0.01f, M, h, m, nullptr);
        }();
        const bool sphere = OverlapSphereVsBox(c, r, M, h);
        if (far || sphere) EXPECT_EQ(OverlapSphereVsConvexTriMesh(c, r, M, d, nullptr), sphere) << i;

        if (Decisive(
                [&](TContactManifold& m, float g) { return ContactCapsuleVsBox(c, a, r + g, L, M, h, m, nullptr); })) {
            const bool cap = OverlapCapsuleVsBox(c, a, r, L, M, h, nullptr);
            EXPECT_EQ(OverlapCapsuleVsConvexTriMesh(c, a, r, L, M, d, nullptr), cap) << i;
        }
        const V3 hb{0.4f, 0.7f, 0.3f};
        if (Decisive([&](TContactManifold& m, float g) {
                return ContactBoxVsBox(B, hb + V3{g, g, g}, M, h, m, nullptr);
            })) {
            const bool box = OverlapBoxVsBox(B, hb, M, h, nullptr);
            EXPECT_EQ(OverlapBoxVsConvexTriMesh(B, hb, M, d), box) << i;
            EXPECT_EQ(OverlapConvexTriMeshVsConvexTriMesh(B, other.mDesc, M, d, nullptr), box) << i;
            (box ? hits : misses)++;
        }
        const V3 n = s.Vec(1.0f) * (1.0f / std::fmax(Length(s.Vec(1.0f)), 1e-3f));
        const V3 unit = Length(n) > 0 ? n * (1.0f / Length(n)) : V3{0, 0, 1};
        const float off = s.U(-1.0f, 1.0f);
        if (Decisive([&](TContactManifold& m, float g) { return ContactBoxVsHalfspace(M, h, unit, off - g, m); }))
            EXPECT_EQ(OverlapConvexTriMeshVsHalfspace(M, d, unit, off), OverlapBoxVsHalfspace(M, h, unit, off)) << i;
    }
    // The poses cover both answers.
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 20);
}

TEST(ConvexOverlap, PlaneTriangleAndGround)
{
    qortest::TCookedMesh cooked(cook::MakeBox({1, 1, 1}));
    const CTriMesh_Descriptor& d = cooked.mDesc;
    const V3 up{0, 0, 1};
    // Resting on the plane z = 0: the half-space (strictly below) says no,
    // the plane (touching counts) says yes.
    EXPECT_FALSE(OverlapConvexTriMeshVsHalfspace(Pose({}, {0, 0, 1}), d, up, 0));
    EXPECT_TRUE(OverlapConvexTriMeshVsPlane(Pose({}, {0, 0, 1}), d, up, 0));
    EXPECT_FALSE(OverlapConvexTriMeshVsPlane(Pose({}, {0, 0, 1.01f}), d, up, 0));
    EXPECT_TRUE(OverlapConvexTriMeshVsPlane(Pose({}, {0, 0, -0.5f}), d, up, 0));

    const V3 a{-0.5f, -0.5f, 0}, b{3, -0.5f, 0}, c{-0.5f, 3, 0};
    EXPECT_TRUE(OverlapConvexTriMeshVsTriangle(Pose({0.3f, 0, 0}, {0, 0, 0.9f}), d, a, b, c, up, 0));
    EXPECT_FALSE(OverlapConvexTriMeshVsTriangle(Pose({0.3f, 0, 0}, {0, 0, 1.9f}), d, a, b, c, up, 0));
    // Beside the triangle's corner, over its plane but not over the triangle.
    EXPECT_FALSE(OverlapConvexTriMeshVsTriangle(Pose({}, {3, 3, 0.5f}), d, a, b, c, up, 0));

    qortest::TCookedMesh grid(cook::MakeGrid(4, 4, 1.0f));
    EXPECT_TRUE(OverlapConvexTriMeshVsTriMesh(Pose({0, 0, 0.5f}, {2, 2, 0.9f}), d, grid.mDesc));
    EXPECT_FALSE(OverlapConvexTriMeshVsTriMesh(Pose({0, 0, 0.5f}, {2, 2, 2.0f}), d, grid.mDesc));
    EXPECT_FALSE(OverlapConvexTriMeshVsTriMesh(Pose({}, {7, 2, 0.5f}), d, grid.mDesc));
}

TEST(ConvexOverlap, CachesAndEmptyMeshes)
{
    qortest::TCookedMesh cooked(cook::MakeBox({1, 1, 1}));
    const CTriMesh_Descriptor& d = cooked.mDesc;
    const GMat3x4<float> M = Pose({}, {});
    TPairCache sphere;
    EXPECT_FALSE(OverlapSphereVsConvexTriMesh({0, 0, 3}, 0.5f, M, d, &sphere));
    EXPECT_EQ(sphere.mFlags, 2);
    ASSERT_GE(sphere.mFeatureB, 0);
    EXPECT_EQ(d.mFaces[sphere.mFeatureB].mNormal[2], 1.0f);
    EXPECT_TRUE(OverlapSphereVsConvexTriMesh({0, 0, 1.2f}, 0.5f, M, d, &sphere));
    // Inside: overlaps without a face deciding.
    TPairCache inside;
    EXPECT_TRUE(OverlapSphereVsConvexTriMesh({0.1f, 0, 0}, 0.05f, M, d, &inside));
    EXPECT_EQ(inside.mFlags, 0);

    TPairCache capsule;
    EXPECT_FALSE(OverlapCapsuleVsConvexTriMesh({0, 0, 4}, {1, 0, 0}, 0.5f, 1, M, d, &capsule));
    EXPECT_TRUE(OverlapCapsuleVsConvexTriMesh({0, 0, 1.3f}, {1, 0, 0}, 0.5f, 1, M, d, &capsule));
    EXPECT_EQ(capsule.mFlags, 3);
    EXPECT_TRUE(OverlapCapsuleVsConvexTriMesh({0, 0, 0}, {1, 0, 0}, 0.1f, 0.5f, M, d, nullptr)) << "wholly inside";

    TPairCache pair;
    const GMat3x4<float> far = Pose({0.4f, 0.2f, 0}, {2.5f, 2.5f, 2.5f});
    const GMat3x4<float> near = Pose({0.4f, 0.2f, 0}, {1.4f, 0, 0});
    EXPECT_FALSE(OverlapConvexTriMeshVsConvexTriMesh(far, d, M, d, &pair));
    EXPECT_EQ(pair.mFlags, 2);
    EXPECT_TRUE(OverlapConvexTriMeshVsConvexTriMesh(near, d, M, d, &pair));

    CTriMesh_Descriptor empty;
    empty.mIsValid = empty.mIsConvex = true;
    EXPECT_FALSE(OverlapSphereVsConvexTriMesh({0, 0, 0}, 1, M, empty, nullptr));
    EXPECT_FALSE(OverlapCapsuleVsConvexTriMesh({0, 0, 0}, {1, 0, 0}, 1, 1, M, empty, nullptr));
    EXPECT_FALSE(OverlapBoxVsConvexTriMesh(M, {1, 1, 1}, M, empty));
    EXPECT_FALSE(OverlapConvexTriMeshVsConvexTriMesh(M, empty, M, d, nullptr));
}

} // namespace convex_overlap_test
} // namespace
