// The foot-lock task over frames while the character walks forward: a
// footfall holds the ankle (or the ball) still in the world, the foot then
// catches up and is freed; the ground clamp, the toe lift, the reset on
// absolute time, a refused negative catch-up factor and chains that do not
// fit.
#include "KxIKFixture.h"

#include "kxAttribDataEvents.h"
#include "kxEventTrackCurve.h"
#include "kxIKChains.h"

#include <gtest/gtest.h>

namespace ik_lock_foot_test {

namespace {

using namespace kxtest;
using namespace KX;
using KX::ik::dot;
using KX::ik::length;
using KX::ik::rotate;

constexpr uint32_t kHip = 2, kKnee = 3, kAnkle = 4, kBall = 5, kToe = 6;
constexpr uint32_t kFootfall = 7;
constexpr float kDt = 1.0f / 30.0f;

class IKLockFootTest : public IKFixture {
protected:
    void SetUp() override
    {
        IKFixture::SetUp();
        buildRig({{0, Vector3(0, 0, 0), Quat::identity()},
                  {0, Vector3(0, 1, 0), Quat::identity()},
                  {1, Vector3(0.1f, 0, 0), axisAngle(Vector3(1, 0, 0), -0.4f)},
                  {2, Vector3(0, -0.45f, 0), axisAngle(Vector3(1, 0, 0), 0.8f)},
                  {3, Vector3(0, -0.45f, 0), axisAngle(Vector3(1, 0, 0), -0.4f)},
                  {4, Vector3(0, -0.05f, 0.12f), Quat::identity()},
                  {5, Vector3(0, 0, 0.06f), Quat::identity()}});
        mSetup = make<AttribDataLockFootSetup>();
        mSetup->m_kneeRotationAxis = Vector3(1, 0, 0);
        mSetup->m_kneeAxisScale = 1.0f;
        mSetup->m_straightestLegFactor = 1.0f;
        mSetup->m_upAxisFlags = 2;
        mSetup->m_catchUpSpeedFactor = 0.5f;
        mSetup->m_snapToSourceDistance = 0.01f;
        mSetup->m_defaultBlendWeight = 1.0f;
        mChain = make<AttribDataLockFootChain>();
        mChain->m_hipIndex = kHip;
        mChain->m_kneeIndex = kKnee;
        mChain->m_ankleIndex = kAnkle;
        mChain->m_ballIndex = kBall;
        mChain->m_toeIndex = kToe;
        mChain->m_footfallEventID = kFootfall;
        mIn = pose();
    }
    using IKFixture::pose;
    using TaskFixture::pose;

    AttribDataSampledEvents* footfall(float value)
    {
        AttribDataSampledEvents* e = AttribDataSampledEvents::create(heap(), 0, 2, 0);
        EXPECT_TRUE(e->getCurveBuffer()->addSample(SampledCurveEvent{1, 0, 99, 0.5f, 1.0f}));
        EXPECT_TRUE(e->getCurveBuffer()->addSample(SampledCurveEvent{1, 0, kFootfall, value, 1.0f}));
        return e;
    }

    // One frame: the character moved by step since the last; the foot's
    // world position (character space moved by all steps so far).
    struct TFrame {
        QVP::DataBuffer* pose;
        AttribDataLockFootState* state;
        Vector3 world;
    };
    TFrame frame(float footfallValue, const Vector3& step, bool absolute = false, uint32_t point = kAnkle)
    {
        mWalked = absolute ? Vector3(0, 0, 0) : mWalked + step;
        Params p(12, none());
        p[0] = in(mIn);
        p[1] = in(AttribDataTrajectoryDeltaTransform::create(heap(), Quat::identity(), step, 0));
        p[4] = in(mSetup);
        p[5] = in(mChain);
        p[6] = rigIn();
        p[7] = in(footfall(footfallValue));
        p[8] = in(update(false, absolute, kDt));
        p[9] = out(ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE);
        p[10] = in(mState);
        p[11] = out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        EXPECT_EQ(run(TaskLockFootTransforms, p), 1u);
        mState = result<AttribDataLockFootState>(p[9]);
        QVP::DataBuffer* b = pose(p[11]);
        Vector3 local(0, 0, 0);
        return TFrame{b, mState, charPos(b, point, local) + mWalked};
    }

    AttribDataLockFootSetup* mSetup = nullptr;
    AttribDataLockFootChain* mChain = nullptr;
    AttribDataTransformBuffer* mIn = nullptr;
    AttribDataLockFootState* mState = nullptr;
    Vector3 mWalked{0, 0, 0};
};

TEST_F(IKLockFootTest, HeldDuringTheFootfallThenCatchesUpAndIsFreed)
{
    const Vector3 step(0, 0, 0.05f);
    const TFrame first = frame(0.0f, step);
    ASSERT_NE(first.state, nullptr);
    EXPECT_TRUE(first.state->m_footFree);
    for (uint32_t j = 0; j < 7; ++j)
        EXPECT_TRUE(sameBits(first.pose, mIn->getTransformBuffer(), j)) << "free foot: the input pose";

    const TFrame planted = frame(1.0f, step);
    EXPECT_TRUE(planted.state->m_footfallStarted);
    EXPECT_FALSE(planted.state->m_footFree);
    for (int k = 0; k < 3; ++k) {
        const TFrame held = frame(k == 1 ? 0.4f : 1.0f, step);
        EXPECT_TRUE(near3(held.world, planted.world, 1e-4f)) << "held frame " << k;
        EXPECT_TRUE(held.state->m_inFootfall);
    }
    // Catching up: the gap to the animation's foot shrinks each frame until
    // the foot is freed and the output is the input again.
    float gap = 1e9f;
    bool freed = false;
    for (int k = 0; k < 12 && !freed; ++k) {
        const TFrame f = frame(k == 0 ? 1.5f : 0.0f, step); // above 1 counts as no footfall
        const float g = length(f.world - (charPos(mIn->getTransformBuffer(), kAnkle) + mWalked));
        EXPECT_LT(g, gap);
        gap = g;
        freed = f.state->m_footFree != 0;
    }
    EXPECT_TRUE(freed);
    const TFrame after = frame(0.0f, step);
    for (uint32_t j = 0; j < 7; ++j)
        EXPECT_TRUE(sameBits(after.pose, mIn->getTransformBuffer(), j));
}

TEST_F(IKLockFootTest, TheBallIsHeldWhenUsed)
{
    mSetup->m_useBallJoint = 1;
    const Vector3 step(0.03f, 0, 0.03f);
    frame(0.0f, step, false, kBall);
    const TFrame planted = frame(1.0f, step, false, kBall);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(near3(frame(1.0f, step, false, kBall).world, planted.world, 1e-4f)) << k;
}

TEST_F(IKLockFootTest, AbsoluteTimeResetsAndGroundAndToeAreClamped)
{
    const Vector3 step(0, 0, 0.05f);
    frame(1.0f, step);
    frame(1.0f, step);
    const TFrame reset = frame(0.0f, step, true);
    EXPECT_TRUE(reset.state->m_footFree);
    // Restarted from the identity: only this frame's step is accumulated.
    EXPECT_TRUE(sameRotation(reset.state->m_accumulatedTrajectory.m_att, Quat::identity(), 1e-7f));
    EXPECT_TRUE(near3(reset.state->m_accumulatedTrajectory.m_pos, step, 1e-7f));

    // The free ankle below the ground bound is lifted onto it.
    const float ankleY = charPos(mIn->getTransformBuffer(), kAnkle).y;
    mSetup->m_fixGroundPenetration = 1;
    mSetup->m_lowerHeightBound = ankleY + 0.05f;
    const TFrame lifted = frame(0.0f, step);
    EXPECT_NEAR(charPos(lifted.pose, kAnkle).y, ankleY + 0.05f, 1e-4f);
    EXPECT_FALSE(lifted.state->m_footFree);

    // The toe below its bound: the ball turns about its axis to lift it.
    mSetup->m_fixGroundPenetration = 0;
    mSetup->m_useBallJoint = 1;
    mSetup->m_fixToeGroundPenetration = 1;
    mSetup->m_ballRotationAxis = Vector3(1, 0, 0);
    mState = nullptr;
    const float toeY = charPos(mIn->getTransformBuffer(), kToe).y;
    mSetup->m_toeLowerHeightBound = toeY + 0.02f;
    const TFrame toe = frame(0.0f, step);
    EXPECT_NEAR(charPos(toe.pose, kToe).y, toeY + 0.02f, 1e-4f);
    mSetup->m_toeLowerHeightBound = toeY - 0.02f;
    const TFrame above = frame(0.0f, step);
    EXPECT_TRUE(sameBits(above.pose, mIn->getTransformBuffer(), kBall));
}

TEST(IKToeLift, RaisesTheOffsetAndKeepsTheBallOnAZeroDenominator)
{
    using namespace KX::ik;
    const Vector3 up(0, 1, 0), beta(1, 0, 0);
    const Vector3 v(0, -0.02f, 0.06f);
    const float theta = toeLiftAngle(up, beta, v, 0.02f);
    EXPECT_NEAR(dot(rotate(axisAngle(beta, theta), v) - v, up), 0.02f, 1e-5f);
    // Hanging straight down and asked to rise by twice its length: the
    // leading coefficient is 0 and the ball stays.
    EXPECT_EQ(toeLiftAngle(up, beta, Vector3(0, -0.05f, 0), 0.1f), 0.0f);
    // Along the axis it cannot rise.
    EXPECT_EQ(toeLiftAngle(up, beta, Vector3(0.05f, 0, 0), 0.01f), 0.0f);
}

TEST_F(IKLockFootTest, NegativeCatchUpIsRefusedAndChainsMustFit)
{
    AttribLocateFn locate = Manager::getAttribLocateFn(ATTRIB_TYPE_LOCK_FOOT_SETUP);
    ASSERT_NE(locate, nullptr);
    EXPECT_TRUE(locate(mSetup, sizeof(AttribDataLockFootSetup)));
    mSetup->m_catchUpSpeedFactor = -0.5f;
    EXPECT_FALSE(locate(mSetup, sizeof(AttribDataLockFootSetup)));
    mSetup->m_catchUpSpeedFactor = std::nanf("");
    EXPECT_FALSE(locate(mSetup, sizeof(AttribDataLockFootSetup)));
    mSetup->m_catchUpSpeedFactor = 0.5f;

    EXPECT_TRUE(ikChainFitsRig(mSetup, mChain, mRig));
    struct Case {
        const char* name;
        uint32_t hip, knee, ankle, ball, toe;
        uint8_t useBall, toeFix, simple;
    } cases[] = {
        {"knee not the hip's child", kHip, kAnkle, kAnkle, kBall, kToe, 0, 0, 0},
        {"hip is joint 0", 0, 1, 2, kBall, kToe, 0, 0, 0},
        {"ankle past the rig", kHip, kKnee, 70, kBall, kToe, 0, 0, 0},
        {"ball not the ankle's child", kHip, kKnee, kAnkle, kToe, kToe, 1, 0, 0},
        {"toe not the ball's child", kHip, kKnee, kAnkle, kBall, kBall, 1, 1, 0},
        {"simple from a ball past the rig", 0, 0, 0, 0xFFFFFFFF, 0, 1, 0, 1},
        {"simple from an ankle too high", 0, 0, 1, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        mChain->m_hipIndex = c.hip;
        mChain->m_kneeIndex = c.knee;
        mChain->m_ankleIndex = c.ankle;
        mChain->m_ballIndex = c.ball;
        mChain->m_toeIndex = c.toe;
        mSetup->m_useBallJoint = c.useBall;
        mSetup->m_fixToeGroundPenetration = c.toeFix;
        mSetup->m_assumeSimpleHierarchy = c.simple;
        EXPECT_FALSE(ikChainFitsRig(mSetup, mChain, mRig)) << c.name;
        mState = nullptr;
        const TFrame f = frame(1.0f, Vector3(0, 0, 0.05f));
        for (uint32_t j = 0; j < 7; ++j)
            EXPECT_TRUE(sameBits(f.pose, mIn->getTransformBuffer(), j)) << c.name;
    }
}

} // namespace

} // namespace ik_lock_foot_test
