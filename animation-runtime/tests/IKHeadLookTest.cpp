// The head-look task on a spine, neck and head: the line of sight meets the
// target after a pass at weight 1 (eye on and off the line of sight), the
// shares by bias, the blend weight, the trajectory delta, weights and biases
// out of range, and chains that do not fit.
#include "KxIKFixture.h"

#include "kxIKChains.h"

#include <gtest/gtest.h>

#include <limits>

namespace ik_head_look_test {

namespace {

using namespace kxtest;
using namespace KX;
using KX::ik::cross;
using KX::ik::dot;
using KX::ik::length;
using KX::ik::normalisedOr;
using KX::ik::rotate;

constexpr uint32_t kSpine = 2, kNeck = 3, kHead = 4;

class IKHeadLookTest : public IKFixture {
protected:
    void SetUp() override
    {
        IKFixture::SetUp();
        buildRig({{0, Vector3(0, 0, 0), Quat::identity()},
                  {0, Vector3(0, 1, 0), axisAngle(Vector3(0, 1, 0), 0.4f)},
                  {1, Vector3(0, 0.3f, 0), axisAngle(Vector3(1, 0, 0), 0.1f)},
                  {2, Vector3(0, 0.3f, 0.05f), axisAngle(Vector3(0, 0, 1), -0.2f)},
                  {3, Vector3(0, 0.15f, 0), axisAngle(Vector3(1, 1, 0), 0.3f)},
                  {2, Vector3(0.2f, 0.2f, 0), Quat::identity()}});
        mSetup = make<AttribDataHeadLookSetup>();
        mSetup->m_pointingVector = Vector3(0, 0, 1);
        mChain = make<AttribDataHeadLookChain>();
        mChain->m_endJointIndex = kHead;
        mChain->m_rootJointIndex = kSpine;
        mIn = pose();
    }
    using IKFixture::pose;
    using TaskFixture::pose;

    QVP::DataBuffer* look(const Vector3& target, float weight = 1.0f, AttribDataTransformBuffer* in = nullptr,
                          AttribData* delta = nullptr)
    {
        mParams = Params(8, none());
        mParams[0] = TaskFixture::in(in ? in : mIn);
        mParams[1] = TaskFixture::in(delta);
        mParams[2] = TaskFixture::in(AttribDataFloat::create(heap(), weight, 0));
        mParams[3] = TaskFixture::in(AttribDataVector3::create(heap(), target, 0));
        mParams[4] = TaskFixture::in(mChain);
        mParams[5] = TaskFixture::in(mSetup);
        mParams[6] = rigIn();
        mParams[7] = out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        EXPECT_EQ(run(TaskHeadLookTransforms, mParams), 1u);
        return pose(mParams[7]);
    }

    // Distance of the target from the line of sight, and whether it lies in front.
    std::pair<float, bool> sightMiss(QVP::DataBuffer* b, const Vector3& target)
    {
        const Vector3 eye = charPos(b, kHead, mSetup->m_endEffectorOffset);
        const Vector3 dir = normalisedOr(rotate(charRot(b, kHead), mSetup->m_pointingVector), ik::xAxis());
        const Vector3 v = target - eye;
        return {length(v - dir * dot(v, dir)), dot(v, dir) > 0.0f};
    }

    AttribDataHeadLookSetup* mSetup = nullptr;
    AttribDataHeadLookChain* mChain = nullptr;
    AttribDataTransformBuffer* mIn = nullptr;
    Params mParams;
};

TEST_F(IKHeadLookTest, LineOfSightMeetsTheTarget)
{
    struct Case {
        const char* name;
        Vector3 offset;
        uint32_t root;
    } cases[] = {
        {"eye at the joint", Vector3(0, 0, 0), kSpine},
        {"eye on the line of sight", Vector3(0, 0, 0.1f), kSpine},
        {"eye off the line of sight", Vector3(0.06f, 0.1f, 0.08f), kSpine},
        {"one joint", Vector3(0.06f, 0.1f, 0.08f), kHead},
    };
    const Vector3 targets[] = {Vector3(2, 1.5f, 3), Vector3(-3, 2, 1), Vector3(0.5f, 0.5f, -4), Vector3(0, 5, 0.2f)};
    for (const Case& c : cases) {
        mSetup->m_endEffectorOffset = c.offset;
        mChain->m_rootJointIndex = c.root;
        for (const Vector3& t : targets) {
            QVP::DataBuffer* b = look(t);
            const auto [miss, ahead] = sightMiss(b, t);
            EXPECT_LT(miss, 1e-3f) << c.name << " target " << t.x << "," << t.y << "," << t.z;
            EXPECT_TRUE(ahead) << c.name;
            for (uint32_t j : {0u, 1u, 5u})
                EXPECT_TRUE(sameBits(b, mIn->getTransformBuffer(), j));
        }
    }
}

TEST_F(IKHeadLookTest, SharesFollowTheBias)
{
    // Three joints at one point, eye at the joint: every joint turns about
    // the same axis, so the local angles show the shares of a quarter turn.
    std::vector<TJoint> joints = mJoints;
    for (uint32_t j : {kSpine, kNeck, kHead})
        joints[j] = TJoint{joints[j].parent, Vector3(0, 0, 0), Quat::identity()};
    joints[1].rot = Quat::identity();
    joints[1].pos = Vector3(0, 0, 0);
    AttribDataTransformBuffer* in = pose(joints);
    const float quarter = 1.5707964f;
    struct Case {
        float bias;
        float angles[3]; // spine, neck, head
    } cases[] = {
        {0.0f, {quarter / 3, quarter / 3, quarter / 3}},
        {1.0f, {0.0f, quarter / 3, 2 * quarter / 3}},
        {-2.0f, {quarter, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        mSetup->m_bias = c.bias;
        QVP::DataBuffer* b = look(Vector3(5, 0, 0), 1.0f, in);
        const uint32_t chainJoints[] = {kSpine, kNeck, kHead};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(length(ik::rotationVector(quatOf(b, chainJoints[k]))), c.angles[k], 2e-3f)
                << "bias " << c.bias << " joint " << k;
    }
}

TEST_F(IKHeadLookTest, WeightTargetAtTheEyeAndDeltas)
{
    const Vector3 target(2, 1.5f, 3);
    QVP::DataBuffer* b = look(target, 0.0f);
    for (uint32_t j = 0; j < 6; ++j)
        EXPECT_TRUE(sameRotation(quatOf(b, j), mJoints[j].rot, 1e-6f)) << j;
    // The eye already at the target: nothing turns.
    b = look(charPos(mIn->getTransformBuffer(), kHead));
    for (uint32_t j = 0; j < 6; ++j)
        EXPECT_TRUE(sameRotation(quatOf(b, j), mJoints[j].rot, 1e-6f)) << j;
    // A target of the previous frame's space moves by the inverse delta.
    mSetup->m_updateTargetByDeltas = 1;
    const Vector3 dp(0.5f, 0, -1);
    b = look(target + dp, 1.0f, nullptr, AttribDataTrajectoryDeltaTransform::create(heap(), Quat::identity(), dp, 0));
    EXPECT_LT(sightMiss(b, target).first, 1e-3f);
}

TEST_F(IKHeadLookTest, WeightsAndBiasesOutOfRangeGiveUnitRotations)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float bias : {0.0f, 7.0f, -50.0f, 1e9f, std::nanf("")}) {
        for (float weight : {1.0f, -3.0f, 25.0f, 1e30f, -inf, std::nanf("")}) {
            mSetup->m_bias = bias;
            QVP::DataBuffer* b = look(Vector3(-2, 3, 1), weight);
            for (uint32_t j : {kSpine, kNeck, kHead}) {
                const Quat q = quatOf(b, j);
                EXPECT_NEAR(q.dot(q), 1.0f, 1e-4f) << "bias " << bias << " weight " << weight;
            }
        }
    }
}

TEST_F(IKHeadLookTest, ChainsThatDoNotFitPassThePoseThrough)
{
    struct Case {
        const char* name;
        uint32_t end, root;
    } cases[] = {{"root is joint 0", kHead, 0},
                 {"root not above end", kHead, 5},
                 {"end past the rig", 6, kSpine},
                 {"root past the rig", kHead, 0xFFFFFFFF},
                 {"end above root", kSpine, kHead}};
    for (const Case& c : cases) {
        mChain->m_endJointIndex = c.end;
        mChain->m_rootJointIndex = c.root;
        EXPECT_FALSE(ikChainFitsRig(nullptr, mChain, mRig)) << c.name;
        if (c.root != 0) // joint 0 is above everything; it fails as a root only
            EXPECT_EQ(countIKChainJoints(mRig, c.end, c.root), 0u) << c.name;
        QVP::DataBuffer* b = look(Vector3(1, 2, 3));
        for (uint32_t j = 0; j < 6; ++j)
            EXPECT_TRUE(sameBits(b, mIn->getTransformBuffer(), j)) << c.name;
    }
    EXPECT_EQ(countIKChainJoints(mRig, kHead, kSpine), 3u);
    EXPECT_EQ(countIKChainJoints(mRig, kHead, kHead), 1u);
}

} // namespace

} // namespace ik_head_look_test
