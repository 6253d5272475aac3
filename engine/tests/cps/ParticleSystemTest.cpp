// The particle system's step, relaxation, root moves, collisions and bone
// poses, through its handle and views.
#include "cps_fixture.h"

#include <limits>
#include <vector>

#include "NullGuiDebugObj.h"
#include "phy/systems/CConstrainedParticleSystem.h"

using namespace qortest;
using qor::phyCPS;
using qor::phy::CConstrainedParticleSystem;

namespace {

constexpr float kDT = 1.0f / 32.0f;

// Three particles: 0 kinematic at the root, 1 and 2 dynamic; set 0 holds
// (0, 1), set 1 (pushing only) holds (1, 2) with rest 2 and weight 0.5.
cook::TCPSLayout ThreeParticles(bool pairInSet0)
{
    cook::TCPSLayout l;
    l.mPositions = {{0, 0, 0}, {0, 0, -1}, {0, 0, -3}};
    l.mNumKP = 1;
    l.mTopology = 0;
    l.mCRIter = 0;
    l.mAirDrag = 0;
    const cook::TDistance pair{1, 2, 2.0f, 0.5f};
    l.mSets = {{1.0f, {{0, 1, 1.0f, 0.0f}}}, {1.0f, {}}};
    (pairInSet0 ? l.mSets[0] : l.mSets[1]).mConstraints.push_back(pair);
    return l;
}

struct TSystem {
    TCPSDoc mDoc;
    TCPSWorld mWorld;
    phyCPS mCPS;
    explicit TSystem(const cook::TCPSLayout& l) : mDoc(l), mWorld(), mCPS(mWorld.mWorld.CreateCPS(mDoc.Dict()))
    {
        EXPECT_TRUE(mCPS.IsOk());
    }
    CConstrainedParticleSystem& S() const { return *mCPS.Get(); }
};

} // namespace

// Steps run while more than one step of time is left: a remainder equal to
// the step waits for the next update.
TEST(ParticleSystem, FixedStepAccumulator)
{
    TSystem t(TwoParticles());
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float elapsed;
        float stepped; // what the call returns
        float remainder;
    } cases[] = {
        {0.5f * kDT, 0.0f, 0.5f * kDT},    // below a step
        {0.5f * kDT, 0.0f, kDT},           // equal to a step: kept
        {1.5f * kDT, 2 * kDT, 0.5f * kDT}, // 2.5 steps: two run
        {-0.25f * kDT, 0.0f, 0.25f * kDT}, {inf, 0.0f, 0.25f * kDT},
        {nan, 0.0f, 0.25f * kDT},          {2.75f * kDT, 2 * kDT, kDT}, // three steps' worth: two run, one is kept
        {1000.0f, 4096 * kDT, 0.0f}, // past the most one update runs: the rest is dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.mCPS.UpdateStep(c.elapsed), c.stepped) << c.elapsed;
        EXPECT_EQ(t.S().mTimeRemainder, c.remainder) << c.elapsed;
    }
    // A single step leaves the accumulator alone.
    t.mCPS.SingleStep();
    EXPECT_EQ(t.S().mTimeRemainder, 0.0f);
}

TEST(ParticleSystem, VerletStepWithGravityAndDamping)
{
    struct Case {
        float drag, damping;
    };
    const Case cases[] = {
        {0.0f, 1.0f}, {1.0f, 1.0f - kDT * 9.2103405f}, {100.0f, 0.0f}, {-1.0f, 1.0f + kDT * 9.2103405f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drag);
        cook::TCPSLayout l = TwoParticles();
        l.mSets.clear(); // free fall
        TSystem t(l);
        t.mCPS.SetAirDragCoeff(c.drag);
        EXPECT_NEAR(t.S().mDamping, c.damping, 1e-6f);
        const float g = -9.8f * kDT * kDT;
        t.mCPS.SingleStep();
        EXPECT_NEAR(t.mCPS.GetPos(1).z, -1.0f + g, 1e-6f);
        t.mCPS.SingleStep();
        EXPECT_NEAR(t.mCPS.GetPos(1).z, -1.0f + g + (c.damping * g + g), 1e-6f);
        EXPECT_EQ(t.mCPS.GetPos(0).z, 0.0f) << "the kinematic particle does not fall";
    }
}

// Rest 2, particles 3 apart, intensity 1, weight 0.5: t = (9 - 4) / (9 + 4),
// each end moves 5/26 of the separation inwards. Set 1 pushes only.
TEST(ParticleSystem, RelaxationOfOneConstraint)
{
    struct Case {
        const char* name;
        bool set0;
        float apart, intensity, moveEach; // moveEach > 0: inwards
    };
    const Case cases[] = {
        {"set 0 pulls", true, 3.0f, 1.0f, 3.0f * 5.0f / 26.0f},
        {"set 1 does not pull", false, 3.0f, 1.0f, 0.0f},
        {"set 1 pushes", false, 1.0f, 1.0f, 0.5f * (1.0f - 4.0f) / (1.0f + 4.0f)},
        {"intensity 0 is skipped", true, 3.0f, 0.0f, 0.0f},
        {"negative intensity is skipped", true, 3.0f, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSystem t(ThreeParticles(c.set0));
        CConstrainedParticleSystem& s = t.S();
        s.mIntensities[c.set0 ? 0 : 1] = c.intensity;
        s.mIntensities[c.set0 ? 1 : 0] = 0.0f; // the other set out of the way
        s.SetTargetConfiguration(1, {0, 0, -1});
        s.SetTargetConfiguration(2, {0, 0, -1 - c.apart});
        s.ResetToTargetConfiguration();
        s.ConstraintRelaxation(1);
        EXPECT_NEAR(s.GetPos_HP(1).z, -1.0f - c.moveEach, 1e-5f);
        EXPECT_NEAR(s.GetPos_HP(2).z, -1.0f - c.apart + c.moveEach, 1e-5f);
    }
}

// The jump threshold is (half the longest rest length of set 0) squared:
// 0.25 here. A smaller root move carries the kinematic particles only; a
// larger one carries everything rigidly and clears the velocities.
TEST(ParticleSystem, RootMovesAndTheJumpRule)
{
    TSystem t(ThreeParticles(true));
    CConstrainedParticleSystem& s = t.S();
    EXPECT_FLOAT_EQ(s.mJumpThreshold2, 1.0f); // longest rest of set 0 is 2
    s.mIntensities = {0.0f, 0.0f};            // watch the moves alone

    t.mCPS.SetRootPQ(Pose{{0.9f, 0, 0}, {0, 0, 0, 1}});
    EXPECT_FALSE(s.mJumpDetected);
    EXPECT_EQ(t.mCPS.GetPos(0).x, 0.9f);
    EXPECT_EQ(t.mCPS.GetPos(1).x, 0.0f);

    const float kS = std::sqrt(0.5f);
    t.mCPS.SetRootPQ(Pose{{5, 0, 0}, {0, 0, kS, kS}}); // and a quarter turn about z
    EXPECT_TRUE(s.mJumpDetected);
    // Particle 1 sat 0.9 behind the root along -x, 1 below: carried rigidly.
    EXPECT_NEAR(t.mCPS.GetPos(1).x, 5.0f, 1e-5f);
    EXPECT_NEAR(t.mCPS.GetPos(1).y, -0.9f, 1e-5f);
    EXPECT_NEAR(t.mCPS.GetPos(1).z, -1.0f, 1e-5f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.mPosPrev[i], s.mPosCur[i]) << "velocity left on particle " << i;
}

TEST(ParticleSystem, ResetPutsEveryParticleAtRestOnItsTarget)
{
    TSystem t(ThreeParticles(true));
    for (int i = 0; i < 5; ++i) (void)t.mCPS.UpdateStep(0.05f);
    t.mCPS.Reset(Pose{{1, 2, 3}, {0, 0, 0, 1}});
    CConstrainedParticleSystem& s = t.S();
    EXPECT_EQ(s.mTimeRemainder, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.mPosCur[i], s.mPosTarget[i]);
        EXPECT_EQ(s.mPosPrev[i], s.mPosTarget[i]);
    }
    EXPECT_EQ(t.mCPS.GetPos(2), (V3{1, 2, 0}));
}

TEST(ParticleSystem, RefusedDescriptorGivesAnEmptyHandleAndNoSystem)
{
    TCPSWorld w;
    TCPSDoc bad(TwoParticles(), [](qor::res::EditResRef& d) { SetKey(d, "num_dp", 0); });
    EXPECT_FALSE(w.mWorld.CreateCPS(bad.Dict()).IsOk());
    EXPECT_FALSE(w.mWorld.CreateCPS(qor::res::CResLock()).IsOk());
    EXPECT_FALSE(w.mWorld.GetFirstCPS().IsOk());
    EXPECT_EQ(w.mWorld.Get()->mNumCPS, 0u);
}

TEST(ParticleSystem, DestroyAnswersTrueOnceAndEmptiesTheHandles)
{
    TSystem t(TwoParticles());
    phyCPS other = t.mCPS;
    EXPECT_EQ(t.mWorld.mWorld.GetFirstCPS().Get(), t.mCPS.Get());
    EXPECT_TRUE(t.mCPS.Destroy());
    EXPECT_FALSE(t.mCPS.IsOk());
    EXPECT_FALSE(other.IsOk());
    EXPECT_FALSE(t.mCPS.Destroy());
    EXPECT_FALSE(other.Destroy());
    EXPECT_EQ(t.mWorld.mWorld.Get()->mNumCPS, 0u);
    t.mWorld.mWorld.UpdateStep(0.1f); // the world steps on without it
}

TEST(ParticleSystem, EnablingAndTheGeomList)
{
    TSystem t(TwoParticles());
    qor::phy::CUniverse& w = *t.mWorld.mWorld.Get();
    // A sphere around the hanging particle: the broad phase reports it.
    w.CreateGeomSphere(0.5f, {{0, 0, -1.2f}, {0, 0, 0, 1}}, kIdentityPose, 0);
    t.mWorld.mWorld.UpdateStep(0.01f);
    EXPECT_EQ(t.S().mGeoms.size(), 1u);
    qor::phy::TGeomExt stranger;
    t.S().Notify_VanishedExt(&stranger);
    EXPECT_EQ(t.S().mGeoms.size(), 1u) << "a geom not in the list changes nothing";

    t.mCPS.SetEnabled(false);
    EXPECT_TRUE(t.S().mGeoms.empty());
    EXPECT_EQ(w.mNumCPS, 0u);
    EXPECT_EQ(w.mDisabledCPSs.size(), 1u);
    t.mCPS.SetEnabled(true);
    EXPECT_TRUE(t.S().mGeoms.empty()) << "until the broad phase reports it anew";
    EXPECT_EQ(w.mNumCPS, 1u);
    t.mWorld.mWorld.UpdateStep(0.01f);
    EXPECT_EQ(t.S().mGeoms.size(), 1u);
}

// One geom, pushed out of by hand: inside an open treatment the push waits
// for its end; outside it is applied at once; a geom far off moves nothing.
TEST(ParticleSystem, ManualCollision)
{
    cook::TCPSLayout l = TwoParticles();
    l.mRadius = 0.1f;
    TSystem t(l);
    qor::phyUniverse& w = t.mWorld.mWorld;
    const qor::phyGeom near = w.CreateGeomSphere(0.5f, {{0, 0, -1.5f}, {0, 0, 0, 1}}, kIdentityPose, 0);
    const qor::phyGeom far = w.CreateGeomSphere(0.5f, {{10, 0, 0}, {0, 0, 0, 1}}, kIdentityPose, 0);

    EXPECT_FALSE(t.mCPS.CollideWith(far));
    EXPECT_EQ(t.mCPS.GetPos(1).z, -1.0f);

    t.mCPS.BeginCollisionTreatment();
    EXPECT_TRUE(t.mCPS.CollideWith(near));
    EXPECT_EQ(t.mCPS.GetPos(1).z, -1.0f) << "pending until the treatment ends";
    t.mCPS.EndCollisionTreatment();
    EXPECT_NEAR(t.mCPS.GetPos(1).z, -1.5f + 0.6f, 1e-4f);

    t.mCPS.Reset(kIdentityPose);
    EXPECT_TRUE(t.mCPS.CollideWith(near));
    EXPECT_NEAR(t.mCPS.GetPos(1).z, -0.9f, 1e-4f) << "applied at once outside a treatment";
}

TEST(ParticleSystem, BonePosesAreSizedFromTheSystem)
{
    cook::TRopeOptions o;
    o.mParticles = 4;
    o.mLength = 3.0f;
    TSystem t(cook::MakeRope(o));
    EXPECT_EQ(t.mCPS.GetNumPoses(), 4);
    EXPECT_EQ(t.mCPS.GetNumBones(), 4);
    EXPECT_EQ(t.mCPS.GetBoneName(2), HStrNS("rope_02"));

    std::vector<Pose> poses(4, kIdentityPose);
    EXPECT_FALSE(t.mCPS.UpdateGD(poses.data(), 3)) << "an array shorter than the particles";
    ASSERT_TRUE(t.mCPS.UpdateGD(poses.data(), 4));
    // Hanging straight down: x turned onto -z, a quarter turn about y.
    const float kS = std::sqrt(0.5f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(poses[i].p.z, -static_cast<float>(i), 1e-6f);
        EXPECT_NEAR(std::fabs(poses[i].q.y), kS, 1e-4f);
        EXPECT_NEAR(std::fabs(poses[i].q.w), kS, 1e-4f);
    }

    // The fixed-point form gives the same poses to 2^-15.
    using TFix = phyCPS::TFix;
    std::vector<qor::GPosQuat<TFix>> fixed(4);
    const TFix zero = TFix::FromRaw(0), one = TFix::FromFloat(1.0f);
    fixed[0] = {{zero, zero, zero}, {zero, zero, zero, one}};
    EXPECT_FALSE(t.mCPS.UpdateGD(fixed.data(), 2));
    ASSERT_TRUE(t.mCPS.UpdateGD(fixed.data(), 4));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(fixed[i].p.z.ToFloat(), poses[i].p.z, 1.0f / 32768);
        EXPECT_NEAR(fixed[i].q.y.ToFloat(), poses[i].q.y, 1.0f / 32768);
    }
}

TEST(ParticleSystem, ViewsByTopologyAndTheirSets)
{
    // The documents outlive the world whose systems lock them.
    cook::TClothOptions co;
    co.mColumns = co.mRows = 3;
    TCPSDoc clothDoc(cook::MakeCloth(co));
    cook::TCPSLayout l = cook::MakeRope({});
    l.mSets.resize(1);
    TCPSDoc oneSet(l);
    TSystem rope(cook::MakeRope({}));
    const phyCPS cloth = rope.mWorld.mWorld.CreateCPS(clothDoc.Dict());
    ASSERT_TRUE(cloth.IsOk());

    EXPECT_TRUE(qor::phyRope(rope.mCPS).IsOk());
    EXPECT_FALSE(qor::phyCloth(rope.mCPS).IsOk());
    EXPECT_FALSE(qor::phyRope(cloth).IsOk());
    const qor::phyCloth c(cloth);
    ASSERT_TRUE(c.IsOk());
    c.SetShear(0.3f);
    c.SetBend(0.2f);
    EXPECT_FLOAT_EQ(cloth.Get()->mIntensities[1], 0.3f);
    EXPECT_FLOAT_EQ(c.GetBend(), 0.2f);

    // A rope whose resource has its stretch set only: bend is never written.
    const phyCPS shortRope = rope.mWorld.mWorld.CreateCPS(oneSet.Dict());
    const qor::phyRope r(shortRope);
    ASSERT_TRUE(r.IsOk());
    r.SetBend(0.7f);
    EXPECT_EQ(r.GetBend(), 0.0f);
    EXPECT_EQ(shortRope.Get()->mIntensities.size(), 1u);
    r.SetStretch(0.4f);
    EXPECT_FLOAT_EQ(r.GetStretch(), 0.4f);
    // The world lists all three.
    int n = 0;
    for (phyCPS s = rope.mWorld.mWorld.GetFirstCPS(); s.IsOk(); s = s.Next()) ++n;
    EXPECT_EQ(n, 3);
}

TEST(ParticleSystem, DebugDrawingByFlags)
{
    struct CCount : qortest::CNullGuiDebugObj {
        int lines = 0, spheres = 0, axes = 0;
        void DrawLine(const Vec3&, const Vec3&, const Vec4&) override { ++lines; }
        void DrawSphere(const Vec3&, float, int, int, const Vec4&, const Vec4&) override { ++spheres; }
        void DrawAxis(const Vec3&, const Quat&, float) override { ++axes; }
    } rec;
    cook::TRopeOptions o;
    o.mParticles = 5;
    TSystem t(cook::MakeRope(o));
    qor::vyn::dbg::AddGuiDebug(&rec);
    t.mCPS.DrawDebug(0);
    EXPECT_EQ(rec.lines + rec.spheres + rec.axes, 0);
    EXPECT_EQ(t.S().mDrawDebugFlags, 0u);
    t.mCPS.DrawDebug(0x61); // set 0 and every particle
    EXPECT_EQ(rec.lines, 4);
    EXPECT_EQ(rec.spheres, 5);
    t.mCPS.DrawDebug(0x80); // the bones, sized from the system
    EXPECT_EQ(rec.axes, 5);
    qor::vyn::dbg::RemoveGuiDebug(&rec);
}
