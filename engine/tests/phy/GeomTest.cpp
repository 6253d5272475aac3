// Geoms: kinematic moves and their velocities, prediction, volumes, pivots,
// and handles that outlive the geom.
#include <gtest/gtest.h>

#include <cmath>

#include "phy/world/CGeom.h"
#include "phy/col/ColVec.h"

namespace {
namespace geom_test {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col::vec;
using Q = numeric::TQuaternion<float>;

bool Near(const V3& a, const V3& b, float tol = 1e-5f) { return Length(a - b) <= tol; }

// A world standing in for the real one: counts what geoms tell it.
struct TFakeWorld : IGeomHost {
    int GetEntityType() const override { return eEntityUniverse; }
    std::uint32_t GetUID() const override { return 1; }
    bool IsEnabled() const override { return true; }
    void AddEntity(IEntity*) override { ++mAdded; }
    void RemoveEntity(IEntity*) override { ++mRemoved; }
    void NotifyEntityDirtyBV(const IEntity*) override { ++mNotices; }
    int mAdded = 0, mRemoved = 0, mNotices = 0;
};

struct TFakeRigid : IGeomCarrier {
    int GetEntityType() const override { return eEntityRigid; }
    std::uint32_t GetUID() const override { return 2; }
    bool IsEnabled() const override { return true; }
    const TCollidableObjectParams* GetCOP() const override { return nullptr; }
    TCollidableObjectParams* GetCOP() override { return nullptr; }
    bool IsFrozen() const override { return true; }
    V3 GetVel() const override { return {1, 2, 3}; }
    V3 GetVelRot() const override { return {0, 0, 1}; }
};

Q AboutZ(float angle) { return {0, 0, std::sin(angle / 2), std::cos(angle / 2)}; }
const TPosQuatPhy kIdentity{{0, 0, 0}, {0, 0, 0, 1}};

TEST(Geom, MovesReachTheirTargetWithTheVelocitiesOfTheMove)
{
    TFakeWorld world;
    CGeomSphere g(kIdentity, 0.5f);
    g.Init(&world, kIdentity, 0);
    EXPECT_TRUE(g.IsFrozen());
    g.MovePQ({{4, 0, 0}, AboutZ(1.0f)}, 1.0f);
    EXPECT_EQ(world.mNotices, 1);
    EXPECT_FALSE(g.IsFrozen());
    EXPECT_TRUE(Near(g.PredictPos(-1), {0, 0, 0}));
    EXPECT_TRUE(Near(g.PredictPos(0.5f), {2, 0, 0}));
    EXPECT_TRUE(Near(g.PredictPos(3), {4, 0, 0}));
    for (int step = 1; step <= 4; ++step) {
        EXPECT_TRUE(Near(g.ComputeVel(), {4, 0, 0}, 1e-4f)) << step; // (target - position) / time left
        // Blended quaternions turn at a near-constant rate.
        EXPECT_TRUE(Near(g.ComputeVelRot(), {0, 0, 1}, 1e-2f)) << step;
        g.SyncMoved(0.25f);
    }
    EXPECT_EQ(g.mMoveTime, 0.0f);
    EXPECT_TRUE(Near(g.mPQ.p, {4, 0, 0}));
    EXPECT_TRUE(Near(g.ComputeVel(), {4, 0, 0}, 1e-4f)); // the last step's motion
    g.SyncMoved(0.25f);
    EXPECT_TRUE(Near(g.ComputeVel(), {0, 0, 0}));
    EXPECT_EQ(world.mNotices, 6);

    // A teleport leaves no velocity; the point velocity adds w x r.
    g.MovePQ({{4, 0, 0}, AboutZ(1.0f + 2.0f)}, 2.0f);
    EXPECT_TRUE(Near(g.ComputeVelAtGlobalPoint({5, 0, 0}), {0, 1, 0}, 1e-4f));
    g.SetPQ({{1, 1, 1}, AboutZ(0)});
    EXPECT_TRUE(Near(g.ComputeVelRot(), {0, 0, 0}));
    EXPECT_EQ(g.ComputeVelUpperBound(), 0.0f);

    // A geom on a rigid body answers with the body.
    TFakeRigid rigid;
    CGeomBox carried(kIdentity, V3{1, 1, 1});
    carried.Init(&rigid, kIdentity, 0);
    EXPECT_TRUE(Near(carried.ComputeVel(), {1, 2, 3}));
    EXPECT_TRUE(carried.IsFrozen());
}

TEST(Geom, SameRotationBySignFlippedQuaternionDoesNotSpin)
{
    const Q q = AboutZ(0.7f);
    const Q neg{-q.x, -q.y, -q.z, -q.w};
    EXPECT_TRUE(Near(RotationVelocity(q, neg, 0.5f), {0, 0, 0}));
    EXPECT_TRUE(Near(RotationVelocity(q, q, 0.5f), {0, 0, 0}));
    // The short way round either sign: a quarter turn in 2 s is pi/4 per s.
    const Q quarter = AboutZ(0.7f + 1.5707963f);
    const Q quarterNeg{-quarter.x, -quarter.y, -quarter.z, -quarter.w};
    EXPECT_TRUE(Near(RotationVelocity(q, quarter, 2.0f), {0, 0, 0.7853982f}, 1e-4f));
    EXPECT_TRUE(Near(RotationVelocity(q, quarterNeg, 2.0f), {0, 0, 0.7853982f}, 1e-4f));
}

TEST(Geom, VolumesFollowTheMove)
{
    TFakeWorld world;
    CGeomSphere g({{1, 0, 0}, {0, 0, 0, 1}}, 0.5f); // the shape sits 1 off the pivot
    g.Init(&world, kIdentity, 0);
    ASSERT_EQ(g.GetBV().GetKind(), col::TSimpleBV3::eAABB);
    EXPECT_TRUE(Near(g.GetBV().Box().mMin, {0.5f, -0.5f, -0.5f}));

    g.MovePQ({{0, 0, 0}, AboutZ(3.14159265f)}, 1.0f); // turning carries the shape to (-1, 0, 0)
    ASSERT_EQ(g.GetBV().GetKind(), col::TSimpleBV3::eSweptSphere);
    const col::TSimpleBV3 half = g.PredictBV(0.0f, 0.5f);
    ASSERT_EQ(half.GetKind(), col::TSimpleBV3::eSweptSphere);
    EXPECT_TRUE(Near(half.Swept().mP0, {1, 0, 0}, 1e-4f));
    EXPECT_TRUE(Near(half.Swept().mP1, {0, 0, 0}, 1e-4f));
    EXPECT_EQ(g.PredictBV(2.0f, 3.0f).GetKind(), col::TSimpleBV3::eSphere); // clamped to the end

    CGeomSphere spinner(kIdentity, 0.5f); // turning about its own centre
    spinner.Init(&world, kIdentity, 0);
    spinner.MovePQ({{0, 0, 0}, AboutZ(2.0f)}, 1.0f);
    EXPECT_EQ(spinner.GetBV().GetKind(), col::TSimpleBV3::eSphere);
}

TEST(Geom, ChangePivotKeepsTheShapeInPlace)
{
    TFakeWorld world;
    CGeomBox g({{1, 2, 3}, AboutZ(0.3f)}, V3{1, 2, 3});
    g.Init(&world, {{-1, 0, 2}, AboutZ(0.5f)}, 0);
    const GMat3x4<float> before = g.GetTransformS2W();
    g.ChangePivot({{5, 5, 5}, AboutZ(-1.0f)});
    const GMat3x4<float> after = g.GetTransformS2W();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(after(i, j), before(i, j), 1e-5f);
    EXPECT_TRUE(Near(g.mPQ.p, {5, 5, 5}));
}

TEST(Geom, DestroyAnswersWhetherItDestroyed)
{
    TFakeWorld world;
    auto* g = vyn::mem::New<CGeomSphere>(kIdentity, 0.5f);
    g->Init(&world, kIdentity, CGeom::eStatic);
    phyGeom a(g->mWeak), b(g->mWeak);
    EXPECT_TRUE(a.IsStatic());
    EXPECT_TRUE(a.As(IShape::eSphere).IsOk());
    EXPECT_FALSE(a.As(IShape::eBox).IsOk());
    a.SetFlags(CGeom::eBoundary); // the world refiles it
    EXPECT_EQ(world.mRemoved, 1);
    EXPECT_EQ(world.mAdded, 1);
    EXPECT_NE(a.GetCOP().GetCollisionGroup(), 0u);
    EXPECT_TRUE(a.Destroy());
    EXPECT_EQ(world.mRemoved, 2);
    EXPECT_FALSE(a.IsOk());
    EXPECT_FALSE(b.IsOk()); // the other handle sees it gone
    EXPECT_FALSE(b.Destroy());

    TFakeRigid rigid;
    auto* carried = vyn::mem::New<CGeomSphere>(kIdentity, 0.5f);
    carried->Init(&rigid, kIdentity, 0);
    phyGeom c(carried->mWeak);
    EXPECT_FALSE(c.Destroy()); // a rigid body's geom is the body's to destroy
    EXPECT_TRUE(c.IsOk());
    vyn::mem::Delete(carried);
    EXPECT_FALSE(c.IsOk());
}

} // namespace geom_test
} // namespace
