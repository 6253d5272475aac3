// The rules under the scenes: refused masses and inertias, handles after
// removal, refused system parameters, the friction bound, contacts that
// cannot act, layers and their order, the freezing count, the step
// accumulator, speed clamps and the energy guard.
#include <cmath>
#include <limits>
#include <vector>

#include "dyn_fixture.h"
#include "phy/col/ColVec.h"

namespace {
namespace dynamics_rules_test {

using namespace qortest;
using namespace qor::phy;
using qor::phyCRS;
using qor::phyRigid;

using Rules = DynWorld;

TEST_F(Rules, MassAndInertiaMustBeUsable)
{
    phyCRS crs = MakeCRS();
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    CRigid* r = box.Get();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {0.0f, -1.0f, inf, nan}) {
        EXPECT_FALSE(box.SetMass(bad)) << bad;
        EXPECT_FALSE(r->SetMass(bad, false)) << bad;
    }
    EXPECT_FLOAT_EQ(box.GetMass(), 1.0f); // a unit cube at unit density
    EXPECT_TRUE(box.SetMass(4.0f));
    EXPECT_FLOAT_EQ(r->mInvMass, 0.25f);
    EXPECT_FLOAT_EQ(r->mLocalInertia.m[0][0], 4.0f / 6.0f); // scaled with the mass

    const TMat3 good = r->mLocalInertia;
    struct Case {
        const char* what;
        TMat3 inertia;
    } cases[] = {
        {"zero", TMat3::Diagonal(0, 0, 0)},
        {"flat", TMat3::Diagonal(1, 1, 0)},
        {"not finite", TMat3::Diagonal(1, nan, 1)},
        {"rank two",
         [] {
             TMat3 m = TMat3::Diagonal(1, 1, 2);
             m.m[0][1] = m.m[1][0] = 1; // rows 0 and 1 equal
             return m;
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(r->SetLocalInertia(c.inertia)) << c.what;
        EXPECT_FLOAT_EQ(r->mLocalInertia.m[0][0], good.m[0][0]) << c.what;
    }
    EXPECT_TRUE(r->SetLocalInertia(TMat3::Diagonal(2, 2, 2)));
    EXPECT_FLOAT_EQ(r->mLocalInvInertia.m[1][1], 0.5f);
}

TEST_F(Rules, RemovingABodyInvalidatesEveryHandleOnIt)
{
    phyCRS crs = MakeCRS();
    phyRigid a = crs.CreateRigidSphere(0.5f, At(0, 0, 0.5f), kNoOffset);
    phyRigid copy = a;
    qor::phyGeom geom = a.GetGeom();
    ASSERT_TRUE(geom.IsOk());
    EXPECT_TRUE(a.Destroy());
    EXPECT_FALSE(a.IsOk());
    EXPECT_FALSE(copy.IsOk());
    EXPECT_FALSE(geom.IsOk());
    EXPECT_FALSE(copy.Destroy());
    EXPECT_EQ(crs.GetNumRigids(), 0u);

    phyRigid b = crs.CreateRigidSphere(0.5f, At(0, 0, 0.5f), kNoOffset);
    crs.Clear();
    EXPECT_FALSE(b.IsOk());

    phyRigid c = crs.CreateRigidSphere(0.5f, At(0, 0, 0.5f), kNoOffset);
    EXPECT_TRUE(crs.Destroy());
    EXPECT_FALSE(c.IsOk());
    EXPECT_FALSE(crs.IsOk());
    c.SetVel({1, 0, 0}); // harmless on an expired handle
    EXPECT_EQ(c.GetVel().x, 0.0f);
}

TEST_F(Rules, RefusedSystemParametersMakeNoSystem)
{
    struct Case {
        const char* what;
        void (*change)(TCRSParams&);
        bool ok;
    } cases[] = {
        {"defaults", [](TCRSParams&) {}, true},
        {"volume tree", [](TCRSParams& p) { p.mBroadPhase = 3; }, true},
        {"broad phase 4", [](TCRSParams& p) { p.mBroadPhase = 4; }, false},
        {"broad phase huge", [](TCRSParams& p) { p.mBroadPhase = 0xFFFFFFFFu; }, false},
        {"zero step", [](TCRSParams& p) { p.mFixedStep = 0.0f; }, false},
        {"NaN step", [](TCRSParams& p) { p.mFixedStep = std::numeric_limits<float>::quiet_NaN(); }, false},
    };
    for (const Case& c : cases) {
        TCRSParams p;
        c.change(p);
        phyCRS crs = world.CreateCRS(p);
        EXPECT_EQ(crs.IsOk(), c.ok) << c.what;
        crs.Destroy();
    }
    EXPECT_FALSE(qor::phyUniverse().CreateCRS(TCRSParams{}).IsOk());
}

TEST_F(Rules, DefaultsOfTheSettings)
{
    phyCRS crs = MakeCRS();
    const TContactSettings& s = crs.Get()->mSettings;
    EXPECT_FLOAT_EQ(s.mVelBiasRate, 12.8f); // correction rate / step
    EXPECT_EQ(s.mVelIterations, 10u);
    EXPECT_EQ(s.mVelSubIterations, 3u);
    EXPECT_EQ(s.mPosIterations, 1u);
    EXPECT_EQ(s.mShockIterations, 0u);
    EXPECT_FLOAT_EQ(s.mAllowedPenetration, 0.005f);
    EXPECT_EQ(crs.Get()->StepsToFreeze(), 65u); // more than 1 s of 1/64 s steps
    EXPECT_FLOAT_EQ(crs.Get()->mMaxAngSpeedSq, 8.907318f * 64.0f);
    const TJointSettings& j = crs.Get()->mJointSettings;
    EXPECT_FLOAT_EQ(j.mJointLinearFactor, 0.1f);
    EXPECT_FLOAT_EQ(j.mJointAngularFactor, 0.1f);
    EXPECT_FLOAT_EQ(j.mJointVelBiasRate, 6.4f);
    crs.SetFixedDT(0.02f);
    EXPECT_FLOAT_EQ(s.mVelBiasRate, 10.0f);
    EXPECT_FLOAT_EQ(j.mJointVelBiasRate, 5.0f);
    EXPECT_FLOAT_EQ(crs.Get()->mMaxAngSpeedSq, 8.907318f * 64.0f); // set once at creation
    crs.SetSolverIterations(4, 2, 0);
    EXPECT_EQ(s.mVelIterations, 4u);
    EXPECT_EQ(s.mVelSubIterations, 2u);
    EXPECT_EQ(s.mPosIterations, 0u);

    // Handles walk the world's systems and a system's bodies; a joint type
    // pair outside the tables makes no joint.
    EXPECT_FALSE(crs.GetFirstRigid().IsOk());
    phyRigid body = crs.CreateRigidSphere(0.5f, At(0, 0, 5), kNoOffset);
    EXPECT_EQ(crs.GetFirstRigid().Get(), body.Get());
    phyCRS second = MakeCRS();
    EXPECT_EQ(crs.Next().Get(), second.Get());
    EXPECT_FALSE(second.Next().IsOk());
    crs.SetPriority(7);
    EXPECT_EQ(crs.GetPriority(), 7u);
    EXPECT_FALSE(crs.CreateJoint(3, 0, At(0, 0, 0), body).IsOk());
}

TEST(ContactRules, FrictionIsBoundedOnBothSides)
{
    // Static 0.5, dynamic 0.3, normal impulse 10: within +-5 the candidate
    // holds, beyond it the impulse slides at +-3.
    struct Case {
        float candidate, expected;
    } cases[] = {{0.0f, 0.0f}, {4.0f, 4.0f}, {-4.0f, -4.0f}, {5.0f, 5.0f}, {50.0f, 3.0f}, {-50.0f, -3.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CContact::ClampFriction(c.candidate, 10.0f, 0.5f, 0.3f), c.expected) << c.candidate;
    EXPECT_FLOAT_EQ(CContact::ClampFriction(1.0f, 0.0f, 0.5f, 0.3f), 0.0f); // no load, no friction
}

TEST_F(Rules, ContactsThatCannotActDoNothing)
{
    phyCRS crs = MakeCRS();
    CConstrainedRigidSystem* s = crs.Get();
    phyRigid a = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 3), kNoOffset);
    phyRigid b = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 3.9f), kNoOffset);
    a.SetVel({0, 0, 1});
    b.SetVel({0, 0, -1});

    // No points: every pass leaves the bodies alone.
    CContact empty(&s->mSettings, a.Get(), b.Get(), nullptr);
    col::TContactManifold m{};
    empty.Reset(m);
    EXPECT_EQ(empty.GetHint_NumSubIter(), 0u);
    empty.PreSolveVel();
    empty.SolveVel();
    empty.SolveShock();
    empty.PreSolvePos();
    empty.SolvePos();
    EXPECT_EQ(a.GetVel().z, 1.0f);
    EXPECT_EQ(b.GetVel().z, -1.0f);

    // Two kinematic bodies that overlap: no contact and no impulse.
    a.SetKinematic(true);
    b.SetKinematic(true);
    a.Get()->mVel = {0, 0, 1};
    RunWorld(0.1f);
    unsigned pairs = 0, contacts = 9, points = 9;
    crs.GetContactStats(pairs, contacts, points);
    EXPECT_EQ(contacts, 0u);
    m.mNumPoints = 1;
    m.mPoints[0] = {{0, 0, 3.5f}, {0, 0, 3.4f}, {0, 0, 1}, 0.1f};
    CContact fixed(&s->mSettings, a.Get(), b.Get(), nullptr);
    fixed.Reset(m);
    fixed.PreSolveVel();
    fixed.SolveVel();
    fixed.SolvePos();
    EXPECT_EQ(fixed.GetPoint(0).mImpulseN, 0.0f);
    EXPECT_FALSE(std::isnan(fixed.GetPoint(0).mMassN));
}

TEST_F(Rules, LayersRiseFromTheGroundAndOrderTheSolver)
{
    phyCRS crs = MakeCRS();
    CConstrainedRigidSystem* s = crs.Get();
    std::vector<phyRigid> boxes;
    for (int i = 0; i < 3; ++i)
        boxes.push_back(crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f + 1.0f * i), kNoOffset));
    phyRigid loner = crs.CreateRigidSphere(0.2f, At(20, 0, 5), kNoOffset);
    EXPECT_EQ(loner.Get()->mLayer, s->LayerCount() - 1); // connected to nothing
    RunWorld(0.1f);
    EXPECT_EQ(boxes[0].Get()->mLayer, 0u);
    EXPECT_EQ(boxes[1].Get()->mLayer, 1u);
    EXPECT_EQ(boxes[2].Get()->mLayer, 2u);
    ASSERT_EQ(s->NumSortedConstraints(), 3u);
    std::vector<std::uint32_t> layers;
    for (unsigned i = 0; i < s->NumSortedConstraints(); ++i) layers.push_back(s->SortedConstraints()[i]->mLayer);
    EXPECT_EQ(layers, (std::vector<std::uint32_t>{0, 0, 1}));

    // Removing bodies lowers the count; no layer stays at or above it.
    boxes[2].Destroy();
    boxes[1].Destroy();
    for (CRigid* r : s->mRigids) EXPECT_LT(r->mLayer, s->LayerCount());
    RunWorld(0.1f);
    EXPECT_EQ(s->NumSortedConstraints(), 1u);
}

TEST_F(Rules, FreezingCountsStrictlyAndASlightWakeLastsFiveSteps)
{
    phyCRS crs = MakeCRS();
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    RunWorld(2.0f);
    ASSERT_TRUE(box.IsFrozen());
    // Woken at rest: frozen again after more than 1 s of rest, on the 65th step.
    box.Unfreeze();
    int steps = 0;
    while (!box.IsFrozen() && steps < 200) {
        world.UpdateStep(1.0f / 64.0f);
        ++steps;
    }
    EXPECT_EQ(steps, 65);
    box.Get()->UnfreezeSlightly(crs.Get()->StepsToFreeze());
    for (int i = 1; i <= 5; ++i) {
        world.UpdateStep(1.0f / 64.0f);
        EXPECT_FALSE(box.IsFrozen()) << i;
    }
    world.UpdateStep(1.0f / 64.0f);
    EXPECT_TRUE(box.IsFrozen());

    // A threshold of 0 never freezes; freezing off never freezes.
    crs.SetFreezingParams(0.0f, 1.0f);
    box.Unfreeze();
    RunWorld(2.0f);
    EXPECT_FALSE(box.IsFrozen());
}

// Steps run while more than one step of time is left: a remainder equal to
// the step waits for the next update. The frame's time, known before the
// steps run, is what they then simulate.
TEST_F(Rules, TheAccumulatorRunsWholeStepsAndKeepsARemainderOfOneStep)
{
    phyCRS crs = MakeCRS();
    CConstrainedRigidSystem* s = crs.Get();
    const float dt = 1.0f / 64.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float elapsed;
        float simulated; // total after the call
        float remainder;
    } cases[] = {
        {0.5f * dt, 0.0f, 0.5f * dt},   // below a step
        {0.5f * dt, 0.0f, dt},          // equal to a step: kept
        {0.0f, 0.0f, dt},               // nothing added: still kept
        {1.5f * dt, 2 * dt, 0.5f * dt}, // 2.5 steps: two run
        {-0.25f * dt, 2 * dt, 0.25f * dt},
        {inf, 2 * dt, 0.25f * dt},
        {nan, 2 * dt, 0.25f * dt},
        {1.0f, 66 * dt, 0.25f * dt}, // a long stall runs every missed step
        {0.75f * dt, 66 * dt, dt},
        {2 * dt, 68 * dt, dt},     // three steps' worth: two run, one is kept
        {100.0f, 4164 * dt, 0.0f}, // past the most one update runs: the rest is dropped
    };
    for (const Case& c : cases) {
        const float before = s->mSimulatedTime;
        s->BeginFrame(c.elapsed);
        const float frame = s->mFrameTime;
        crs.UpdateStep(c.elapsed);
        EXPECT_EQ(s->mSimulatedTime, c.simulated) << c.elapsed;
        EXPECT_EQ(s->mRemainder, c.remainder) << c.elapsed;
        EXPECT_EQ(frame, s->mSimulatedTime - before) << c.elapsed;
    }
}

TEST_F(Rules, SpeedsAreClampedAndDragSlows)
{
    phyCRS crs = MakeCRS();
    crs.SetGravity({0, 0, 0});
    phyRigid ball = crs.CreateRigidSphere(0.5f, At(0, 0, 100), kNoOffset);
    ball.SetVel({5000, 0, 0});
    ball.SetVelRot({0, 0, 100});
    crs.SingleStep();
    EXPECT_NEAR(ball.GetVel().x, 1000.0f, 0.01f);
    EXPECT_NEAR(ball.GetVelRot().z, std::sqrt(8.907318f * 64.0f), 1e-3f);

    ball.SetVel({10, 0, 0});
    ball.SetVelRot({0, 0, 0});
    crs.SetAirDragCoeff(1.0f, 0.0f);
    crs.SingleStep();
    EXPECT_NEAR(ball.GetVel().x, 10.0f / (1.0f + 1.0f / 64.0f), 1e-4f);
}

TEST_F(Rules, KinematicBodiesIgnoreGravityAndImpulses)
{
    phyCRS crs = MakeCRS();
    phyRigid k = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 5), kNoOffset);
    k.SetKinematic(true);
    EXPECT_TRUE(k.IsKinematic());
    k.Get()->mVel = {1, 0, 0};
    k.AddImpulse({0, 0, 100}, {0, 0, 5});
    RunWorld(1.0f);
    EXPECT_NEAR(k.GetPQ().p.x, crs.Get()->mSimulatedTime, 1e-4f);
    EXPECT_NEAR(k.GetPQ().p.z, 5.0f, 1e-6f);
    k.SetKinematic(false);
    RunWorld(0.25f);
    EXPECT_LT(k.GetPQ().p.z, 5.0f);
}

TEST_F(Rules, EnergyGuardPaysForALiftWithSpeed)
{
    phyCRS crs = MakeCRS();
    CConstrainedRigidSystem* s = crs.Get();
    phyRigid ball = crs.CreateRigidSphere(0.5f, At(0, 0, 10), kNoOffset);
    CRigid* r = ball.Get();
    struct Case {
        GVec3<float> gravity;
        float lift;
        float speedAfter;
    } cases[] = {
        {{0, 0, -9.8f}, 0.01f, std::sqrt(1.0f - 2.0f * 9.8f * 0.01f)},   // lifted: pays g h per unit mass
        {{0, 0, -9.8f}, -0.01f, 1.0f},                                   // lowered: unchanged
        {{0, 0, -9.8f}, 1.0f, 0.0f},                                     // more than it has: stops
        {{0, 0, -20.0f}, 0.01f, std::sqrt(1.0f - 2.0f * 20.0f * 0.01f)}, // the system's own gravity
        {{0, 0, 9.8f}, -0.01f, std::sqrt(1.0f - 2.0f * 9.8f * 0.01f)},   // "up" is against gravity
    };
    for (const Case& c : cases) {
        crs.SetGravity(c.gravity);
        r->mVel = {1, 0, 0};
        r->mPosCorrection = {0, 0, c.lift};
        s->SolvePosConstraints_CGL(1);
        EXPECT_NEAR(qor::phy::col::vec::Length(r->mVel), c.speedAfter, 1e-4f) << c.lift << " " << c.gravity.z;
    }
    crs.SetGravity({0, 0, -9.8f});

    // A settled stack never gains a bounce from its corrections.
    ball.Destroy();
    std::vector<phyRigid> boxes;
    for (int i = 0; i < 3; ++i)
        boxes.push_back(crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f + 1.0f * i), kNoOffset));
    s->mFreezing = false;
    RunWorld(0.5f);
    float up = 0.0f;
    for (int i = 0; i < 64 * 3; ++i) {
        world.UpdateStep(1.0f / 64.0f);
        for (const phyRigid& b : boxes) up = std::fmax(up, b.GetVel().z);
    }
    EXPECT_LT(up, 0.02f);
    EXPECT_NEAR(boxes[2].GetPQ().p.z, 2.5f, 0.02f);
}

} // namespace dynamics_rules_test
} // namespace
