// The continuous form of the step: bodies move to their first impact before
// the solver runs, and pairs found meeting inside the step hold their bodies
// back and lose most of an approach that would close within the tunnel time.
#include <cmath>

#include "dyn_fixture.h"
#include "group_doc.h"
#include "phy/systems/Group.h"

namespace {
namespace dynamics_continuous_test {

using namespace qortest;
using qor::phyCRS;
using qor::phyRigid;
using qor::phy::CConstrainedRigidSystem;
using qor::phy::CRigid;

using Continuous = DynWorld;

qor::phy::TCRSParams ContinuousParams(bool on = true)
{
    qor::phy::TCRSParams p;
    p.mContinuous = on;
    return p;
}

constexpr float kStep = 1.0f / 64.0f;

// A 200 m/s sphere of radius 0.1 starting at x = 0 touches a target whose
// face at x = 9.975 when its centre reaches 9.875: in the fourth step, 2.5 ms in.
TEST_F(Continuous, FastSphereStopsAtItsFirstImpact)
{
    struct Case {
        const char* name;
        bool rigidTarget;
        bool continuous;
    } cases[] = {
        {"static wall", false, true},
        {"resting body", true, true},
        {"static wall, discrete", false, false},
        {"resting body, discrete", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phyCRS crs = MakeCRS(ContinuousParams(c.continuous));
        crs.SetGravity({0, 0, 0});
        qor::phyGeomBox wall;
        phyRigid target;
        if (c.rigidTarget) {
            target = crs.CreateRigidBox({0.025f, 1, 1}, At(10, 0, 2), kNoOffset);
            ASSERT_TRUE(target.SetMass(50.0f));
        } else {
            wall = world.CreateGeomBox({0.025f, 1, 1}, At(10, 0, 2), kNoOffset, qor::phy::CGeom::eStatic);
        }
        phyRigid ball = crs.CreateRigidSphere(0.1f, At(0, 0, 2), kNoOffset);
        ball.SetContinuous(true);
        ball.SetVel({200, 0, 0});
        CConstrainedRigidSystem* sys = crs.Get();
        // One step's time waits in the accumulator: each update below runs
        // one step.
        crs.UpdateStep(kStep);
        bool impact = false;
        for (int i = 0; i < 4; ++i) {
            world.UpdateStep(kStep);
            for (const CConstrainedRigidSystem::TPairMP* p : sys->Pairs()) {
                if (!c.continuous) EXPECT_FALSE(p->HasImpact()); // every test leaves (0, -1)
                if (p->HasImpact() && p->mInterval.mMax > 0.0f) {
                    impact = true;
                    EXPECT_NEAR(p->mInterval.mMax, 0.5f / 200.0f, 4e-5f);
                    const bool ballFirst = p->mImpactGeomA == ball.Get()->mGeom;
                    EXPECT_NEAR((ballFirst ? p->mImpactPosA : p->mImpactPosB).x, 9.875f, 0.008f);
                }
            }
        }
        EXPECT_EQ(impact, c.continuous);
        float farthest = ball.GetPQ().p.x;
        for (int i = 0; i < 32; ++i) {
            world.UpdateStep(kStep);
            farthest = std::fmax(farthest, ball.GetPQ().p.x);
        }
        if (c.continuous) {
            // 90 % of the approach went before the move to the impact; the
            // solver took the rest. It never passes the face.
            EXPECT_LT(farthest, 9.875f + 0.008f);
            EXPECT_GT(ball.GetPQ().p.x, 9.3f);
            EXPECT_LT(std::fabs(ball.GetVel().x), 1.0f);
        } else {
            EXPECT_GT(ball.GetPQ().p.x, 10.0f);
        }
        crs.Destroy();
        if (wall.IsOk()) wall.Destroy();
    }
}

// A 200 m/s sphere meets the plane x = 9.975 of a wall 2.5 ms into the
// fourth step. The wall sweeps across the path at 100 m/s, and every frame of
// the world runs six steps of the system before the world moves the wall, so
// each step must meet the wall where its move has taken it by then.
TEST_F(Continuous, FastBodyMeetsAMovingWorldGeomWhereItsMoveHasTakenIt)
{
    constexpr float kFrame = 6 * kStep;
    struct Case {
        const char* name;
        float fromY, toY; // the wall's centre; it blocks |y| < 1.1
        bool continuous;
        bool caught;
    } cases[] = {
        // At the impact the wall's centre is 6 cm from the path.
        {"moving into the path", -5, 5, true, true},
        // In the path at first, 4.9 m away by the time the sphere arrives.
        {"moving out of the path", 0, 10, true, false},
        {"moving into the path, discrete", -5, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phyCRS crs = MakeCRS(ContinuousParams(c.continuous));
        crs.SetGravity({0, 0, 0});
        // Off the path, beyond the wall: the system's volume reaches the
        // wall from the first frame, so the world pairs them at once.
        phyRigid anchor = crs.CreateRigidSphere(0.1f, At(12, -3, 2), kNoOffset);
        qor::phyGeomBox wall = world.CreateGeomBox({0.025f, 1, 1}, At(10, c.fromY, 2), kNoOffset, 0);
        wall.MovePQ(At(10, c.toY, 2), 0.1f);
        phyRigid ball = crs.CreateRigidSphere(0.1f, At(0, 0, 2), kNoOffset);
        ball.SetContinuous(true);
        ball.SetVel({200, 0, 0});
        // One step's time waits in the accumulator: the frame runs six steps.
        crs.UpdateStep(kStep);
        world.UpdateStep(kFrame);
        if (c.caught) {
            EXPECT_LT(ball.GetPQ().p.x, 9.875f + 0.008f);
            EXPECT_GT(ball.GetPQ().p.x, 9.3f);
            EXPECT_LT(ball.GetVel().x, 20.0f);
        } else {
            EXPECT_NEAR(ball.GetPQ().p.x, 200.0f * kFrame, 0.01f);
            EXPECT_NEAR(ball.GetVel().x, 200.0f, 1e-3f);
        }
        EXPECT_NEAR(anchor.GetPQ().p.x, 12.0f, 1e-4f);
        crs.Destroy();
        wall.Destroy();
    }
}

// A wall sweeps 40 m across a resting sphere in 0.4 s. In the continuous form
// the system's broad phase holds the wall by the stretch of its move each
// step covers, so the first frame reports no pair; the discrete form holds
// the whole move and reports one.
TEST_F(Continuous, WorldGeomProxiesCoverTheStepsStretchOfTheirMove)
{
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous ? "continuous" : "discrete");
        phyCRS crs = MakeCRS(ContinuousParams(continuous));
        crs.SetGravity({0, 0, 0});
        phyRigid ball = crs.CreateRigidSphere(0.1f, At(10, 0, 2), kNoOffset);
        qor::phyGeomBox wall = world.CreateGeomBox({0.025f, 1, 1}, At(10, -20, 2), kNoOffset, 0);
        wall.MovePQ(At(10, 20, 2), 0.4f);
        world.UpdateStep(4 * kStep);
        EXPECT_EQ(crs.Get()->Pairs().empty(), continuous);
        EXPECT_NEAR(ball.GetPQ().p.y, 0.0f, 1e-6f);
        crs.Destroy();
        wall.Destroy();
    }
}

// The ground is an open mesh box, 2 m a side about the origin, its faces
// outward; its top face at z = 1 lies across the fall of a 200 m/s sphere of
// radius 0.1, which would step from z = 3.75 to 0.625, past the face.
TEST_F(Continuous, FastBodyStopsAtAGroundMesh)
{
    const std::string mesh = MeshBody("open_ground.txt");
    ASSERT_FALSE(mesh.empty());
    const std::string text = std::string("{ .Scene { .Childs { .ground { .phy { .phyGeom_Descriptor ") +
                             "{ .pos < 0. 0. 0. > .rot < 0. 0. 0. 1. > .is_static 1 .is_boundary 0 .is_disabled 0 " +
                             ".shape { .mesh { " + mesh + " } } " + kCOP + "} } } } } }";
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous ? "continuous" : "discrete");
        qor::res::CUnmanagedRes doc;
        ASSERT_TRUE(ParseGroupDoc(text, doc));
        qor::phyGroup group = world.CreateGroup("ground", qor::res::CResRef(qor::res::CResLock(&doc)), 0xF);
        ASSERT_TRUE(group.IsOk());
        ASSERT_EQ(group.FindEntity(qor::phyGroup::TName("ground")).GetType(), qor::phy::eEntityGeom);
        phyCRS crs = MakeCRS(ContinuousParams(continuous));
        crs.SetGravity({0, 0, 0});
        phyRigid ball = crs.CreateRigidSphere(0.1f, At(0.3f, -0.2f, 10), kNoOffset);
        ball.SetContinuous(true);
        ball.SetVel({0, 0, -200});
        float lowest = ball.GetPQ().p.z;
        for (int i = 0; i < 32; ++i) {
            world.UpdateStep(kStep);
            lowest = std::fmin(lowest, ball.GetPQ().p.z);
        }
        if (continuous) {
            EXPECT_GT(lowest, 1.1f - 0.008f);
            EXPECT_LT(ball.GetPQ().p.z, 1.2f);
            EXPECT_LT(std::fabs(ball.GetVel().z), 1.0f);
        } else {
            EXPECT_LT(ball.GetPQ().p.z, -50.0f); // through the face and on
        }
        crs.Destroy();
        EXPECT_TRUE(group.Destroy());
    }
}

TEST_F(Continuous, GeomsArePredictedWhateverThePredictFlag)
{
    for (bool continuous : {false, true})
        for (bool predict : {false, true}) {
            phyCRS crs = MakeCRS(ContinuousParams(continuous));
            crs.Get()->mPredictGeoms = predict;
            phyRigid ball = crs.CreateRigidSphere(0.25f, At(0, 0, 3), kNoOffset);
            ball.SetVel({2, 0, 0});
            crs.SingleStep();
            const float predicted = ball.Get()->mGeom->mMoveTime;
            EXPECT_EQ(predicted, continuous || predict ? kStep : 0.0f) << continuous << predict;
            crs.Destroy();
        }
}

TEST_F(Continuous, BodiesMoveByTheirStepTimeOrElseTheFallback)
{
    phyCRS crs = MakeCRS(ContinuousParams());
    phyRigid ball = crs.CreateRigidSphere(0.25f, At(0, 0, 3), kNoOffset);
    CRigid* r = ball.Get();
    struct Case {
        float stepTime, fallback, moved;
    } cases[] = {
        {0.004f, 1.0f, 0.004f}, // the argument is not read
        {0.0f, 0.002f, 0.002f},
        {-1.0f, 0.003f, 0.003f},
    };
    for (const Case& c : cases) {
        r->mPos = {0, 0, 3};
        r->mVel = {1, 0, 0};
        r->mStepTime = c.stepTime;
        r->mFallbackTime = c.fallback;
        r->IntegratePosCCD(kStep);
        EXPECT_FLOAT_EQ(r->mPos.x, c.moved) << c.stepTime;
    }
    // A step with nothing in the way gives every body the whole step back.
    r->mVel = {0, 0, 0};
    crs.SetGravity({0, 0, 0});
    crs.SingleStep();
    EXPECT_EQ(r->mStepTime, kStep);
    EXPECT_EQ(r->mFallbackTime, kStep);
}

TEST_F(Continuous, StackRestsAndFreezesInTheContinuousForm)
{
    phyCRS crs = MakeCRS(ContinuousParams());
    phyRigid boxes[3];
    for (int i = 0; i < 3; ++i) {
        boxes[i] = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f + i), kNoOffset);
        boxes[i].SetContinuous(true);
    }
    RunWorld(3.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(boxes[i].IsFrozen()) << i;
        // Bodies move before the solver: gravity sinks each footing a little.
        EXPECT_NEAR(boxes[i].GetPQ().p.z, 0.5f + i, 0.01f * (i + 1)) << i;
        EXPECT_NEAR(boxes[i].GetPQ().p.x, 0.0f, 1e-3f) << i;
    }
}

} // namespace dynamics_continuous_test
} // namespace

namespace {
namespace dynamics_continuous_test {

// A frame of the world can hand a system several steps. A 200 m/s sphere
// covers 18.75 m in six steps of 1/64 s, far past a wall 10 m ahead that one
// step's reach (3.1 m) would not pair it with before the steps run.
TEST_F(Continuous, AFrameOfManyStepsPairsTheWallsItsStepsReach)
{
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous ? "continuous" : "discrete");
        phyCRS crs = MakeCRS(ContinuousParams(continuous));
        crs.SetGravity({0, 0, 0});
        qor::phyGeomBox wall = world.CreateGeomBox({0.025f, 1, 1}, At(10, 0, 2), kNoOffset, qor::phy::CGeom::eStatic);
        phyRigid ball = crs.CreateRigidSphere(0.1f, At(0, 0, 2), kNoOffset);
        ball.SetContinuous(true);
        ball.SetVel({200, 0, 0});
        float farthest = 0.0f;
        for (int frame = 0; frame < 4; ++frame) {
            world.UpdateStep(6 * kStep);
            farthest = std::fmax(farthest, ball.GetPQ().p.x);
        }
        if (continuous)
            EXPECT_LT(farthest, 9.875f + 0.008f);
        else
            EXPECT_GT(ball.GetPQ().p.x, 10.0f);
        crs.Destroy();
        wall.Destroy();
    }
}

} // namespace dynamics_continuous_test
} // namespace
