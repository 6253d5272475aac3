// Joints: the 36 type pairs, their DOF masks, the handle, and the motions
// they must produce: a pendulum's period, a hinge's axis, a cone, a twist
// limit, motors, breaking and mending.
#include <cmath>
#include <vector>

#include "dyn_fixture.h"
#include "phy/constraints/JointFactory.h"

namespace qortest {
namespace {
namespace joint_test {

using qor::phyJoint;
using qor::phyRigid;
using qor::phy::CJoint;
using Q = qor::numeric::TQuaternion<float>;

constexpr float kPi = 3.14159265f;
constexpr float kDt = 1.0f / 64.0f;

GPosQuat<float> Pose(float x, float y, float z, const Q& q) { return {{x, y, z}, q}; }
Q AboutAxis(float ax, float ay, float az, float angle)
{
    const float s = std::sin(0.5f * angle);
    return {ax * s, ay * s, az * s, std::cos(0.5f * angle)};
}
GVec3<float> Rotated(const Q& q, const GVec3<float>& v) { return qor::phy::Rotate(q, v); }
float Dot(const GVec3<float>& a, const GVec3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct JointWorld : DynWorld {
    void SetUp() override
    {
        DynWorld::SetUp();
        crs = MakeCRS();
        crs.SetFreezingParams(0.0f, 1000.0f);
    }
    phyRigid Ball(const GPosQuat<float>& pose, float radius = 0.1f)
    {
        phyRigid b = crs.CreateRigidSphere(radius, pose, kNoOffset);
        EXPECT_TRUE(b.SetMass(1.0f));
        return b;
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) crs.SingleStep();
    }
    qor::phyCRS crs;
};

struct TFamilyRow {
    std::uint32_t pos, rot, dof;
    unsigned count;
};

TEST_F(JointWorld, EveryTypePairCreatesWithItsDofAndSteps)
{
    // P = 0x7 and p = 3, R = 0x70000 and r = 3 for the full parts as made.
    const TFamilyRow rows[] = {
        {0, 0, 0, 0},        {0, 1, 0x70000, 3},  {0, 2, 0x70000, 3},  {0, 3, 0, 0},        {0, 4, 0x10000, 1},
        {0, 5, 0x10000, 1},  {0, 6, 0x60000, 2},  {0, 7, 0x70000, 3},  {0, 8, 0x70000, 3},  {0, 9, 0x60000, 1},
        {0, 10, 0x70000, 2}, {0, 11, 0x70000, 2}, {1, 0, 0x7, 3},      {1, 1, 0x70007, 6},  {1, 2, 0x70007, 6},
        {1, 3, 0x7, 3},      {1, 4, 0x10007, 4},  {1, 5, 0x10007, 4},  {1, 6, 0x60007, 5},  {1, 7, 0x70007, 6},
        {1, 8, 0x70007, 6},  {1, 9, 0x60007, 4},  {1, 10, 0x70007, 5}, {1, 11, 0x70007, 5}, {2, 0, 0x7, 3},
        {2, 1, 0x70007, 6},  {2, 2, 0x70007, 6},  {2, 3, 0x7, 3},      {2, 4, 0x10007, 4},  {2, 5, 0x10007, 4},
        {2, 6, 0x60007, 5},  {2, 7, 0x70007, 6},  {2, 8, 0x70007, 6},  {2, 9, 0x60007, 4},  {2, 10, 0x70007, 5},
        {2, 11, 0x70007, 5},
    };
    phyRigid anchor = Ball(At(0, 0, 20));
    anchor.SetKinematic(true);
    std::vector<phyJoint> joints;
    std::vector<phyRigid> bodies;
    float x = -30.0f;
    for (const TFamilyRow& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pos << "," << r.rot);
        phyRigid body = Ball(At(x, 0, 10));
        phyRigid second = Ball(At(x, 0, 9));
        phyJoint toWorld = crs.CreateJoint(r.pos, r.rot, At(x, 0, 10.5f), body);
        phyJoint between = crs.CreateJoint(r.pos, r.rot, At(x, 0, 9.5f), body, second);
        phyJoint toGeom = crs.CreateJoint(r.pos, r.rot, At(x, 0, 0), floor, second);
        ASSERT_TRUE(toWorld.IsOk());
        ASSERT_TRUE(between.IsOk());
        ASSERT_TRUE(toGeom.IsOk());
        EXPECT_EQ(toWorld.GetDOF(), r.dof);
        EXPECT_EQ(toWorld.GetNumDOF(), r.count);
        second.SetVel({0.5f, 0.3f, 0.0f});
        second.SetVelRot({0.2f, 1.0f, -0.4f});
        joints.push_back(toWorld);
        bodies.push_back(second);
        x += 1.5f;
    }
    Steps(32);
    for (const phyRigid& b : bodies) {
        EXPECT_TRUE(Finite(b.GetPQ().p));
        EXPECT_TRUE(Finite(b.GetVelRot()));
    }
}

TEST_F(JointWorld, PairsOutsideTheTablesOrWithoutBodiesGiveEmptyHandles)
{
    phyRigid body = Ball(At(0, 0, 5));
    qor::phyCRS other = MakeCRS();
    phyRigid foreign = other.CreateRigidSphere(0.1f, At(3, 0, 5), kNoOffset);
    const std::uint32_t bad[][2] = {{3, 0}, {0, 12}, {0xFFFFFFFFu, 0}, {1, 0xFFFFFFFFu}};
    for (const auto& p : bad) EXPECT_FALSE(crs.CreateJoint(p[0], p[1], At(0, 0, 5), body).IsOk());
    EXPECT_FALSE(crs.CreateJoint(1, 1, At(0, 0, 5), phyRigid()).IsOk());
    EXPECT_FALSE(crs.CreateJoint(1, 1, At(0, 0, 5), foreign).IsOk());
    EXPECT_FALSE(crs.CreateJoint(1, 1, At(0, 0, 5), body, body).IsOk());
    EXPECT_FALSE(crs.CreateJoint(1, 1, At(0, 0, 5), qor::phyGeom(), body).IsOk());
    qor::phy::CConstrainedRigidSystem* s = crs.Get();
    EXPECT_TRUE(s->Joints().empty());
    // A joint the system made without bodies stays out of the solver.
    CJoint* bare = s->CreateJoint(1, 1);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(s->CreateJoint(2, 12), nullptr);
    Steps(4);
    for (unsigned i = 0; i < s->NumSortedConstraints(); ++i)
        EXPECT_NE(s->SortedConstraints()[i], static_cast<qor::phy::IConstraint*>(bare));
    EXPECT_LT(body.GetPQ().p.z, 5.0f); // falls freely
}

TEST_F(JointWorld, HandleDefaultsSettersAndValidity)
{
    phyRigid body = Ball(At(0, 0, 5));
    phyJoint j = crs.CreateJoint(1, 1, At(0, 0, 6), body);
    ASSERT_TRUE(j.IsOk());
    const CJoint* imp = j.GetUID();
    EXPECT_EQ(j.GetFlags(), 0x3F);
    EXPECT_EQ(imp->mBrokenMask, 0u);
    EXPECT_FLOAT_EQ(imp->GetForceLimit().x, 64000.0f);
    EXPECT_FLOAT_EQ(imp->mMotorImpulseLimit[5], 100000.0f);
    EXPECT_EQ(j.GetBreakForce(), 0.0f);
    j.SetBreakForce(320.0f, 64.0f);
    EXPECT_NEAR(j.GetBreakForce(), 320.0f, 1e-3f);
    EXPECT_NEAR(j.GetBreakTorque(), 64.0f, 1e-3f);
    j.SetMotorForceLimits({64, 64, 64}, {128, 128, 128});
    EXPECT_FLOAT_EQ(imp->mMotorImpulseLimit[3], 2.0f);
    // A world joint's frame stays where it was made.
    body.SetVel({3, 0, 0});
    Steps(3);
    EXPECT_EQ(j.GetFramePQ(), At(0, 0, 6));
    // Fixed point with 15 fraction bits: 32768 is 1.
    using F = qor::numeric::TFixedPoint<15u, int>;
    const F one = F::FromRaw(32768), zero = F::FromRaw(0);
    j.SetFramePQ(GPosQuat<F>{{one, zero, one}, {zero, zero, zero, one}});
    EXPECT_EQ(j.GetFramePQ(), At(1, 0, 1));

    phyJoint copy = j;
    EXPECT_TRUE(j.Destroy());
    EXPECT_FALSE(copy.IsOk());
    EXPECT_FALSE(copy.Destroy());
    EXPECT_EQ(copy.GetFlags(), 0);

    phyJoint k = crs.CreateJoint(1, 1, At(0, 0, 6), body);
    ASSERT_TRUE(k.IsOk());
    EXPECT_TRUE(body.Destroy()); // takes its joints along
    EXPECT_FALSE(k.IsOk());

    phyRigid other = Ball(At(0, 0, 5));
    phyJoint m = crs.CreateJoint(1, 1, At(0, 0, 6), other);
    EXPECT_TRUE(m.GetCRS().IsOk());
    EXPECT_TRUE(crs.Destroy());
    EXPECT_FALSE(m.IsOk());
    EXPECT_FALSE(m.GetCRS().IsOk());
    EXPECT_EQ(m.GetFramePQ(), At(0, 0, 0));
}

TEST_F(JointWorld, CorrectionsSplitBetweenTwoBodiesAndGoWholeToOne)
{
    crs.SetGravity({0, 0, 0});
    phyRigid a = Ball(At(0, 0, 5));
    phyRigid b = Ball(At(2, 0, 5));
    CJoint* pair = crs.CreateJoint(1, 1, At(1, 0, 5), a, b).GetUID();
    CJoint* world = crs.CreateJoint(1, 1, At(1, 0, 8), b).GetUID();
    const GVec3<float> d{1, -2, 4};
    pair->ApplyJointDisplacement(d);
    EXPECT_NEAR(a.Get()->mPosCorrection.z, 0.2f, 1e-6f);
    EXPECT_NEAR(b.Get()->mPosCorrection.z, -0.2f, 1e-6f);
    b.Get()->mPosCorrection = {0, 0, 0};
    world->ApplyJointDisplacement(d);
    EXPECT_NEAR(b.Get()->mPosCorrection.y, 0.2f, 1e-6f);
    EXPECT_NEAR(b.Get()->mPosCorrection.z, -0.4f, 1e-6f);
}

// Time between upward zero crossings of x, averaged.
float MeasurePeriod(const std::vector<float>& xs, float dt)
{
    std::vector<float> crossings;
    for (std::size_t i = 1; i < xs.size(); ++i)
        if (xs[i - 1] < 0.0f && xs[i] >= 0.0f)
            crossings.push_back((static_cast<float>(i - 1) + xs[i - 1] / (xs[i - 1] - xs[i])) * dt);
    if (crossings.size() < 2) return 0.0f;
    return (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
}

TEST_F(JointWorld, PendulumPeriodMatchesTheSmallAngleFormula)
{
    // Ball joint at the pivot, 5 degrees off; a small sphere is nearly a
    // point mass: I about the pivot = m L^2 + 2/5 m r^2.
    const float len = 1.0f, r = 0.05f, theta = 5.0f * kPi / 180.0f;
    phyRigid bob = Ball(At(len * std::sin(theta), 0, 10.0f - len * std::cos(theta)), r);
    ASSERT_TRUE(crs.CreateJoint(1, 0, At(0, 0, 10), bob).IsOk());
    std::vector<float> xs;
    for (int i = 0; i < 64 * 9; ++i) {
        crs.SingleStep();
        xs.push_back(bob.GetPQ().p.x);
    }
    const float expected = 2.0f * kPi * std::sqrt((len * len + 0.4f * r * r) / (9.8f * len));
    EXPECT_NEAR(MeasurePeriod(xs, kDt), expected, 0.02f * expected);
    // Pulling the bob back onto its circle must not damp the swing.
    float lastSwing = 0.0f;
    for (std::size_t i = xs.size() - 64 * 2; i < xs.size(); ++i) lastSwing = std::fmax(lastSwing, std::fabs(xs[i]));
    EXPECT_GT(lastSwing, 0.95f * len * std::sin(theta));
    EXPECT_NEAR(std::hypot(bob.GetPQ().p.x, bob.GetPQ().p.z - 10.0f), len, 0.01f);
}

TEST_F(JointWorld, HingeKeepsItsAxis)
{
    // Locked position, locked swing, free twist: the twist axis X is the
    // hinge; turned to world y, the body swings in the xz plane only.
    const Q toY = AboutAxis(0, 0, 1, 0.5f * kPi);
    phyRigid body = crs.CreateRigidBox({0.1f, 0.1f, 0.5f}, At(0, 0, 9.5f), kNoOffset);
    ASSERT_TRUE(crs.CreateJoint(1, 6, Pose(0, 0, 10, toY), body).IsOk());
    body.SetVel({2.0f, 1.0f, 0.0f});
    body.SetVelRot({0.5f, 0.0f, 3.0f});
    float worstTilt = 0.0f, swing = 0.0f;
    for (int i = 0; i < 128; ++i) {
        crs.SingleStep();
        const GPosQuat<float> pq = body.GetPQ();
        worstTilt = std::fmax(worstTilt, std::fabs(Dot(Rotated(pq.q, {0, 1, 0}), {0, 1, 0}) - 1.0f));
        swing = std::fmax(swing, std::fabs(pq.p.x));
        EXPECT_NEAR(pq.p.y, 0.0f, 0.03f);
    }
    EXPECT_LT(worstTilt, 1.0f - std::cos(3.0f * kPi / 180.0f));
    EXPECT_GT(swing, 0.2f); // it did swing about the hinge
}

// The swing (angle between the frames' X axes) and the twist of a body
// jointed at its centre to the world, with frame 1 at `frame`.
float SwingOf(const Q& body, const Q& frame)
{
    const GVec3<float> x1 = Rotated(frame, {1, 0, 0});
    const GVec3<float> x2 = Rotated(body, x1);
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, Dot(x1, x2))));
}

// Limits act on velocities once reached, so a limit is passed by at most
// one step's travel before it holds.
TEST_F(JointWorld, ConeStopsTheSwingAtItsAngle)
{
    crs.SetGravity({0, 0, 0});
    const Q down = AboutAxis(0, 1, 0, 0.5f * kPi);
    phyRigid body = Ball(At(0, 0, 5), 0.2f);
    phyJoint j = crs.CreateJoint(1, 9, Pose(0, 0, 5, down), body);
    ASSERT_TRUE(j.IsOk());
    j.SetRotLimits(0x20000, 0.3f, 0.0f);
    const float spin = 4.0f;
    body.SetVelRot({0.0f, spin, 0.0f});
    float largest = 0.0f;
    for (int i = 0; i < 64; ++i) {
        crs.SingleStep();
        largest = std::fmax(largest, SwingOf(body.GetPQ().q, down));
    }
    EXPECT_GT(largest, 0.29f);
    EXPECT_LT(largest, 0.3f + spin * kDt + 0.01f);
    EXPECT_LT(SwingOf(body.GetPQ().q, down), 0.31f);
    // A cone angle of 0 means no cone.
    j.SetRotLimits(0x40000, 0.0f, 0.0f);
    body.SetVelRot({0.0f, spin, 0.0f});
    Steps(16);
    EXPECT_GT(SwingOf(body.GetPQ().q, down), 0.6f);
}

TEST_F(JointWorld, TwistLimitHoldsAndTwistMotorReachesItsSpeed)
{
    crs.SetGravity({0, 0, 0});
    phyRigid body = crs.CreateRigidBox({0.5f, 0.2f, 0.1f}, At(0, 0, 5), kNoOffset);
    phyJoint j = crs.CreateJoint(1, 5, At(0, 0, 5), body);
    ASSERT_TRUE(j.IsOk());
    j.SetRotLimits(0x10000, -0.3f, 0.3f);
    const float spin = 6.0f;
    body.SetVelRot({spin, 0.0f, 0.0f});
    auto twist = [&] {
        const Q q = body.GetPQ().q;
        return 2.0f * std::atan2(q.x, q.w);
    };
    float most = 0.0f;
    for (int i = 0; i < 64; ++i) {
        crs.SingleStep();
        most = std::fmax(most, std::fabs(twist()));
    }
    EXPECT_GT(most, 0.29f);
    EXPECT_LT(most, 0.3f + spin * kDt + 0.01f);
    EXPECT_LT(std::fabs(twist()), 0.31f);

    // Limit off, motor on: driven to 2 rad/s about X.
    j.SetFlags(1 << 21);
    j.SetTargetFrameVel({0, 0, 0}, {2.0f, 0, 0});
    Steps(64);
    EXPECT_NEAR(body.GetVelRot().x, 2.0f, 0.05f);
}

TEST_F(JointWorld, LinearMotorDrivesAFreeAxis)
{
    crs.SetGravity({0, 0, 0});
    phyRigid body = Ball(At(0, 0, 5));
    phyJoint j = crs.CreateJoint(2, 1, At(0, 0, 5), body);
    // X limit off and X motor on; Y and Z stay held.
    j.SetFlags(0x3E | (1 << 18));
    j.SetTargetFrameVel({2.0f, 0, 0}, {0, 0, 0});
    Steps(32);
    EXPECT_NEAR(body.GetVel().x, 2.0f, 0.05f);
    EXPECT_NEAR(body.GetPQ().p.z, 5.0f, 0.01f);
}

TEST_F(JointWorld, JointBreaksAtItsThresholdAndActsAgainOnceFlagsMend)
{
    // Hanging from its centre: every step gravity asks for an impulse of
    // m g dt = 0.153 per iteration at most.
    phyRigid body = Ball(At(0, 0, 5));
    phyJoint j = crs.CreateJoint(1, 1, At(0, 0, 5), body);
    j.SetFlags(0x3F | (1 << 24));
    j.SetBreakImpulse(1.0f, 0.0f);
    Steps(16);
    EXPECT_FALSE(j.IsBroken(0x70007));
    // Breaking bits clear: no threshold breaks it.
    j.SetFlags(0x3F);
    j.SetBreakImpulse(0.05f, 0.0f);
    Steps(4);
    EXPECT_FALSE(j.IsBroken(0x70007));
    j.SetFlags(0x3F | (1 << 24));
    Steps(1);
    EXPECT_TRUE(j.IsBroken(0x7));
    EXPECT_TRUE(j.IsBroken(0x70000));
    Steps(32);
    EXPECT_LT(body.GetPQ().p.z, 4.5f); // falls once broken
    j.SyncFlags(0x3F);
    EXPECT_FALSE(j.IsBroken(0x70007));
    Steps(64 * 4);
    EXPECT_NEAR(body.GetPQ().p.z, 5.0f, 0.05f); // pulled back to the anchor
}

TEST_F(JointWorld, AngularBreakBreaksTheRotationOnly)
{
    crs.SetGravity({0, 0, 0});
    phyRigid body = Ball(At(0, 0, 5));
    phyJoint j = crs.CreateJoint(1, 1, At(0, 0, 5), body);
    j.SetFlags(0x3F | (1 << 27));
    j.SetBreakImpulse(0.0f, 0.001f);
    body.SetVelRot({0, 0, 5});
    Steps(1);
    EXPECT_TRUE(j.IsBroken(0x70000));
    EXPECT_FALSE(j.IsBroken(0x7));
}

TEST_F(JointWorld, OppositeSignQuaternionsOfOneOrientationDoNotPush)
{
    crs.SetGravity({0, 0, 0});
    phyRigid body = Ball(At(0, 0, 5));
    phyJoint j = crs.CreateJoint(0, 1, At(0, 0, 5), body);
    ASSERT_TRUE(j.IsOk());
    body.SetPQ(Pose(0, 0, 5, {0, 0, 0, -1}));
    Steps(1);
    const GVec3<float> w = body.GetVelRot();
    EXPECT_NEAR(w.x * w.x + w.y * w.y + w.z * w.z, 0.0f, 1e-8f);
    const Q q = body.GetPQ().q;
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f);
}

} // namespace joint_test
} // namespace
} // namespace qortest
