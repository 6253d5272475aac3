// The gun-aim task on a spine with two arms holding a gun in the right hand:
// the barrel line meets the target and both hands keep their hold, the blend
// weight, one arm or two, the hinge flip, a singular spine frame and chains
// that do not fit; and the two-bone arm solve on its own.
#include "KxIKFixture.h"

#include "kxIKChains.h"

#include <gtest/gtest.h>

namespace ik_gun_aim_test {

namespace {

using namespace kxtest;
using namespace KX;
using KX::ik::dot;
using KX::ik::length;
using KX::ik::normalisedOr;
using KX::ik::rotate;

constexpr uint32_t kSpine = 2, kChest = 3, kShoulderR = 4, kHandR = 6, kShoulderL = 7, kHandL = 9;

class IKGunAimTest : public IKFixture {
protected:
    void SetUp() override
    {
        IKFixture::SetUp();
        const Quat bend = axisAngle(Vector3(0, 1, 0), -1.2f);
        buildRig({{0, Vector3(0, 0, 0), Quat::identity()},
                  {0, Vector3(0, 1, 0), Quat::identity()},
                  {1, Vector3(0, 0.3f, 0), axisAngle(Vector3(1, 0, 0), 0.1f)},
                  {2, Vector3(0, 0.3f, 0), axisAngle(Vector3(0, 1, 0), 0.2f)},
                  {3, Vector3(0.2f, 0.1f, 0), axisAngle(Vector3(0, 1, 0), -0.4f)},
                  {4, Vector3(0.3f, 0, 0), bend},
                  {5, Vector3(0.3f, 0, 0), axisAngle(Vector3(0, 1, 0), 0.3f)},
                  {3, Vector3(-0.2f, 0.1f, 0), axisAngle(Vector3(0, 1, 0), 0.4f)},
                  {7, Vector3(-0.3f, 0, 0), axisAngle(Vector3(0, 1, 0), 2.0f)},
                  {8, Vector3(-0.3f, 0, 0), Quat::identity()}});
        mChain = make<AttribDataGunAimIKChain>();
        mChain->m_gunPivotOffset = Vector3(0, 0, 0);
        mChain->m_barrelOffset = Vector3(0.05f, 0.02f, 0.1f);
        mChain->m_pointingVector = Vector3(0, 0, 2);
        mChain->m_primaryArmHingeAxis = Vector3(0, 1, 0);
        mChain->m_secondaryArmHingeAxis = Vector3(0, -1, 0);
        mChain->m_gunJointIndex = kHandR;
        mChain->m_spineEndJointIndex = kChest;
        mChain->m_spineRootJointIndex = kSpine;
        mChain->m_primaryArmEndJointIndex = kHandR;
        mChain->m_secondaryArmEndJointIndex = kHandL;
        mChain->m_useSecondaryArm = 1;
        mIn = pose();
    }
    using IKFixture::pose;
    using TaskFixture::pose;

    QVP::DataBuffer* aim(const Vector3& target, float weight = 1.0f)
    {
        Params p(7, none());
        p[0] = in(mIn);
        p[2] = in(AttribDataVector3::create(heap(), target, 0));
        p[3] = in(AttribDataFloat::create(heap(), weight, 0));
        p[4] = in(mChain);
        p[5] = rigIn();
        p[6] = out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        EXPECT_EQ(run(TaskGunAimTransforms, p), 1u);
        return pose(p[6]);
    }
    float barrelMiss(QVP::DataBuffer* b, const Vector3& target)
    {
        const Vector3 start = charPos(b, kHandR, mChain->m_barrelOffset);
        const Vector3 dir = normalisedOr(rotate(charRot(b, kHandR), mChain->m_pointingVector), ik::xAxis());
        const Vector3 v = target - start;
        return length(v - dir * dot(v, dir));
    }
    // The left hand's frame seen from the gun (the right hand).
    std::pair<Vector3, Quat> hold(QVP::DataBuffer* b)
    {
        const Quat g = charRot(b, kHandR);
        const Vector3 rel = rotate(ik::conj(g), charPos(b, kHandL) - charPos(b, kHandR));
        return {rel, ik::conj(g) * charRot(b, kHandL)};
    }

    AttribDataGunAimIKChain* mChain = nullptr;
    AttribDataTransformBuffer* mIn = nullptr;
};

TEST_F(IKGunAimTest, BarrelMeetsTheTargetAndTheHandsKeepTheirHold)
{
    const auto before = hold(mIn->getTransformBuffer());
    // Targets around the barrel's present line, so that the left hand's
    // place on the gun stays within the left arm's reach.
    QVP::DataBuffer* in = mIn->getTransformBuffer();
    const Vector3 start = charPos(in, kHandR, mChain->m_barrelOffset);
    const Vector3 dir = normalisedOr(rotate(charRot(in, kHandR), mChain->m_pointingVector), ik::xAxis());
    for (const Quat& turn :
         {axisAngle(Vector3(0, 1, 0), 0.25f), axisAngle(Vector3(1, 0, 0), -0.2f), axisAngle(Vector3(1, 1, 0), 0.15f)}) {
        const Vector3 t = start + rotate(turn, dir) * 3.0f;
        for (float bias : {0.0f, 0.5f}) {
            mChain->m_bias = bias;
            QVP::DataBuffer* b = aim(t);
            EXPECT_LT(barrelMiss(b, t), 1e-3f) << t.x << "," << t.y << "," << t.z;
            const auto after = hold(b);
            EXPECT_TRUE(near3(after.first, before.first, 1e-4f));
            EXPECT_TRUE(sameRotation(after.second, before.second, 1e-4f));
        }
    }
    // Far off the line the barrel still meets the target; the left hand
    // holds as far as its arm reaches.
    EXPECT_LT(barrelMiss(aim(Vector3(-1, 1.2f, 4)), Vector3(-1, 1.2f, 4)), 1e-3f);
}

TEST_F(IKGunAimTest, WeightArmsAndHingeFlip)
{
    const Vector3 target(-1, 1.2f, 4);
    QVP::DataBuffer* b = aim(target, 0.0f);
    for (uint32_t j = 0; j < 10; ++j)
        EXPECT_TRUE(sameRotation(quatOf(b, j), mJoints[j].rot, 1e-5f)) << j;

    mChain->m_useSecondaryArm = 0;
    b = aim(target);
    for (uint32_t j = kShoulderL; j <= kHandL; ++j)
        EXPECT_TRUE(sameBits(b, mIn->getTransformBuffer(), j)) << j;

    // A flipped hinge is the opposite axis.
    mChain->m_flipPrimaryHinge = 1;
    QVP::DataBuffer* flipped = aim(target);
    mChain->m_flipPrimaryHinge = 0;
    mChain->m_primaryArmHingeAxis = Vector3(0, -1, 0);
    QVP::DataBuffer* negatedAxis = aim(target);
    for (uint32_t j = 0; j < 10; ++j)
        EXPECT_TRUE(sameBits(flipped, negatedAxis, j)) << j;

    // One spine joint: it and the gun share the turn.
    mChain->m_primaryArmHingeAxis = Vector3(0, 1, 0);
    mChain->m_spineRootJointIndex = kChest;
    EXPECT_LT(barrelMiss(aim(target), target), 1e-3f);
}

TEST_F(IKGunAimTest, SingularSpineFramesAndUnfitChainsPassThrough)
{
    // A zero rotation makes the spine end's frame singular: no aim with it.
    std::vector<TJoint> joints = mJoints;
    joints[kChest].rot = Quat(0, 0, 0, 0);
    mIn = pose(joints);
    QVP::DataBuffer* b = aim(Vector3(0.5f, 1.8f, 3));
    for (uint32_t j = 0; j < 10; ++j)
        EXPECT_TRUE(sameBits(b, mIn->getTransformBuffer(), j)) << j;
    mIn = pose();

    struct Case {
        const char* name;
        uint32_t AttribDataGunAimIKChain::*field;
        uint32_t value;
    } cases[] = {
        {"spine root is joint 0", &AttribDataGunAimIKChain::m_spineRootJointIndex, 0},
        {"spine root below the end", &AttribDataGunAimIKChain::m_spineRootJointIndex, kShoulderR},
        {"spine end none", &AttribDataGunAimIKChain::m_spineEndJointIndex, 0xFFFFFFFF},
        {"gun past the rig", &AttribDataGunAimIKChain::m_gunJointIndex, 10},
        {"hand without a grandparent below 0", &AttribDataGunAimIKChain::m_primaryArmEndJointIndex, kSpine},
        {"secondary hand past the rig", &AttribDataGunAimIKChain::m_secondaryArmEndJointIndex, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        const uint32_t keep = mChain->*c.field;
        mChain->*c.field = c.value;
        EXPECT_FALSE(ikChainFitsRig(nullptr, mChain, mRig)) << c.name;
        b = aim(Vector3(0.5f, 1.8f, 3));
        for (uint32_t j = 0; j < 10; ++j)
            EXPECT_TRUE(sameBits(b, mIn->getTransformBuffer(), j)) << c.name;
        mChain->*c.field = keep;
    }
    // No gun joint: the gun frame is the pivot in character space.
    mChain->m_gunJointIndex = 0xFFFFFFFF;
    EXPECT_TRUE(ikChainFitsRig(nullptr, mChain, mRig));
    b = aim(Vector3(0.5f, 1.8f, 3));
    for (uint32_t j = 0; j < 10; ++j)
        EXPECT_NEAR(quatOf(b, j).dot(quatOf(b, j)), 1.0f, 1e-4f);
}

TEST_F(IKGunAimTest, ArmReachesTheTargetFrame)
{
    QVP::DataBuffer* b = mIn->getTransformBuffer();
    const Vector3 shoulder = charPos(b, kShoulderR);
    const Quat want = axisAngle(Vector3(1, -1, 2), 0.9f);
    QVP::Matrix34 target{};
    const ik::TMat3 m = ik::TMat3::of(want);
    for (int i = 0; i < 3; ++i)
        target.r[i] = m.c[i];
    // Within reach: the hand lands on the frame.
    target.r[3] = shoulder + Vector3(0.3f, -0.1f, 0.25f);
    AttribDataTransformBuffer* work = pose();
    TwoBoneArmIKTransforms(mRig, kHandR, 1.0f, Vector3(0, 1, 0), work->getTransformBuffer(), target);
    EXPECT_TRUE(near3(charPos(work->getTransformBuffer(), kHandR), target.r[3], 1e-4f));
    EXPECT_TRUE(sameRotation(charRot(work->getTransformBuffer(), kHandR), want, 1e-5f));
    // Beyond reach: straight toward it at full length.
    const Vector3 dir = normalisedOr(Vector3(1, 0.2f, 0.5f), ik::xAxis());
    target.r[3] = shoulder + dir * 3.0f;
    work = pose();
    TwoBoneArmIKTransforms(mRig, kHandR, 1.0f, Vector3(0, 1, 0), work->getTransformBuffer(), target);
    EXPECT_TRUE(near3(charPos(work->getTransformBuffer(), kHandR), shoulder + dir * 0.6f, 1e-4f));
    // An arm that does not fit the rig is left alone.
    work = pose();
    TwoBoneArmIKTransforms(mRig, int32_t(kSpine), 1.0f, Vector3(0, 1, 0), work->getTransformBuffer(), target);
    TwoBoneArmIKTransforms(mRig, -5, 1.0f, Vector3(0, 1, 0), work->getTransformBuffer(), target);
    for (uint32_t j = 0; j < 10; ++j)
        EXPECT_TRUE(sameBits(work->getTransformBuffer(), b, j)) << j;
}

} // namespace

} // namespace ik_gun_aim_test
