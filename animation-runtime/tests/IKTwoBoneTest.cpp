// The two-bone IK task on a leg (hip, knee, ankle below a turned pelvis):
// reaching targets across the leg's shell, the limits of reach, the bend's
// side, swivel and reference axis, the end joint's orientation, the blend
// weight, the trajectory delta, and the pose passed through when the chain
// or the input does not fit the rig.
#include "KxIKFixture.h"

#include "kxIKChains.h"

#include <gtest/gtest.h>

namespace ik_two_bone_test {

namespace {

using namespace kxtest;
using namespace KX;
using KX::ik::cross;
using KX::ik::dot;
using KX::ik::length;
using KX::ik::normalisedOr;
using KX::ik::rotate;

constexpr uint32_t kHip = 2, kKnee = 3, kAnkle = 4;

class IKTwoBoneTest : public IKFixture {
protected:
    void SetUp() override
    {
        IKFixture::SetUp();
        buildRig({{0, Vector3(0, 0, 0), Quat::identity()},
                  {0, Vector3(0, 1, 0), axisAngle(Vector3(0, 0, 1), 0.3f)},
                  {1, Vector3(0.2f, 0, 0), axisAngle(Vector3(0, 1, 0), 0.2f)},
                  {2, Vector3(0, -0.5f, 0), axisAngle(Vector3(1, 0, 0), 0.4f)},
                  {3, Vector3(0, -0.4f, 0), axisAngle(Vector3(0, 1, 0), 0.3f)},
                  {4, Vector3(0.1f, -0.05f, 0), Quat::identity()},
                  {1, Vector3(-0.2f, 0, 0), axisAngle(Vector3(1, 1, 0), 0.5f)}});
        mSetup = make<AttribDataTwoBoneIKSetup>();
        mSetup->m_midJointRotationAxis = Vector3(1, 0, 0);
        mChain = make<AttribDataTwoBoneIKChain>();
        mChain->m_endJointIndex = kAnkle;
        mIn = pose();
        mHipPos = charPos(mIn->getTransformBuffer(), kHip);
    }

    // Runs the task toward target; extra inputs by parameter index.
    QVP::DataBuffer* solve(const Vector3& target, std::vector<std::pair<uint32_t, AttribData*>> extra = {},
                           AttribDataTransformBuffer* in = nullptr)
    {
        mParams = Params(11, none());
        mParams[0] = TaskFixture::in(in ? in : mIn);
        mParams[2] = TaskFixture::in(AttribDataVector3::create(heap(), target, 0));
        mParams[7] = TaskFixture::in(mSetup);
        mParams[8] = TaskFixture::in(mChain);
        mParams[9] = rigIn();
        mParams[10] = out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        for (auto& e : extra)
            mParams[e.first] = TaskFixture::in(e.second);
        EXPECT_EQ(run(TaskTwoBoneIKTransforms, mParams), 1u);
        return pose(mParams[10]);
    }
    using IKFixture::pose;
    using TaskFixture::pose;

    // The hinge axis in character space after the solve, dotted with the
    // bend (upper bone x lower bone).
    float bendSide(QVP::DataBuffer* b)
    {
        const Vector3 h = rotate(charRot(b, kHip), mSetup->m_midJointRotationAxis);
        const Vector3 a = charPos(b, kKnee) - charPos(b, kHip);
        const Vector3 l = charPos(b, kAnkle) - charPos(b, kKnee);
        return dot(h, cross(a, l));
    }

    AttribDataTwoBoneIKSetup* mSetup = nullptr;
    AttribDataTwoBoneIKChain* mChain = nullptr;
    AttribDataTransformBuffer* mIn = nullptr;
    Vector3 mHipPos;
    Params mParams;
};

TEST_F(IKTwoBoneTest, ReachesTargetsAcrossTheShellOnThePreferredSide)
{
    const Vector3 dirs[] = {Vector3(0, -1, 0), Vector3(0.3f, -1, 0.4f), Vector3(-0.5f, -0.2f, 1), Vector3(1, 0.5f, 0),
                            Vector3(0, 0.2f, -1)};
    for (const Vector3& dir : dirs) {
        for (float dist : {0.12f, 0.3f, 0.55f, 0.8f, 0.89f}) {
            const Vector3 target = mHipPos + normalisedOr(dir, ik::xAxis()) * dist;
            QVP::DataBuffer* b = solve(target);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(near3(charPos(b, kAnkle), target, 1e-4f)) << dist << " toward " << dir.x << "," << dir.y;
            EXPECT_GE(bendSide(b), -1e-6f);
            // The default keeps the ankle's character-space orientation.
            EXPECT_TRUE(sameRotation(charRot(b, kAnkle), charRot(mIn->getTransformBuffer(), kAnkle), 1e-5f));
            // Only the three chain rotations change.
            for (uint32_t j : {0u, 1u, 5u, 6u})
                EXPECT_TRUE(sameBits(b, mIn->getTransformBuffer(), j)) << j;
            for (uint32_t j = 0; j < 7; ++j)
                EXPECT_TRUE(near3(posOf(b, j), posOf(mIn->getTransformBuffer(), j), 0.0f));
        }
    }
}

TEST_F(IKTwoBoneTest, ReachLimits)
{
    const Vector3 dir = normalisedOr(Vector3(0.2f, -1, 0.3f), ik::xAxis());
    struct Case {
        const char* name;
        float dist;
        float expectedDist; // of the ankle from the hip, along dir
    } cases[] = {{"beyond reach: straight toward it", 2.0f, 0.9f}, {"exactly at reach", 0.9f, 0.9f}};
    for (const Case& c : cases) {
        QVP::DataBuffer* b = solve(mHipPos + dir * c.dist);
        EXPECT_TRUE(near3(charPos(b, kAnkle), mHipPos + dir * c.expectedDist, 1e-4f)) << c.name;
    }
    // Too close: the discriminant is held at 0, the ankle stays on the line.
    QVP::DataBuffer* b = solve(mHipPos + dir * 0.02f);
    const Vector3 reached = charPos(b, kAnkle) - mHipPos;
    EXPECT_LT(length(cross(reached, dir)), 1e-4f);
    EXPECT_GT(dot(reached, dir), 0.0f);
    // At the root joint: aimed along the solve frame's x axis (the pelvis's).
    b = solve(mHipPos);
    const Vector3 along = normalisedOr(charPos(b, kAnkle) - mHipPos, ik::xAxis());
    const Vector3 pelvisX = rotate(charRot(mIn->getTransformBuffer(), 1), Vector3(1, 0, 0));
    EXPECT_TRUE(near3(along, pelvisX, 1e-4f));
}

TEST_F(IKTwoBoneTest, FlipSwivelAndReferenceAxis)
{
    const Vector3 target = mHipPos + Vector3(0.1f, -0.6f, 0.2f);
    QVP::DataBuffer* plain = solve(target);
    const Vector3 kneePlain = charPos(plain, kKnee);

    mSetup->m_flipMidJointRotationDirection = 1;
    QVP::DataBuffer* flipped = solve(target);
    EXPECT_TRUE(near3(charPos(flipped, kAnkle), target, 1e-4f));
    EXPECT_LE(bendSide(flipped), 1e-6f) << "bent to the other side";
    mSetup->m_flipMidJointRotationDirection = 0;

    // A swivel turns the knee about the hip-target line, the ankle stays.
    QVP::DataBuffer* swivelled = solve(target, {{4, AttribDataFloat::create(heap(), 0.5f, 0)}});
    EXPECT_TRUE(near3(charPos(swivelled, kAnkle), target, 1e-4f));
    const Vector3 line = normalisedOr(target - mHipPos, ik::xAxis());
    auto across = [&](const Vector3& p) {
        const Vector3 v = p - mHipPos;
        return normalisedOr(v - line * dot(v, line), ik::xAxis());
    };
    const Vector3 k0 = across(kneePlain), k1 = across(charPos(swivelled, kKnee));
    EXPECT_NEAR(std::atan2(dot(cross(k0, k1), line), dot(k0, k1)), 0.5f, 1e-4f);

    // A reference axis across the line: the hinge axis points along it.
    const Vector3 ref = normalisedOr(cross(line, Vector3(0, 0, 1)), ik::xAxis());
    mSetup->m_midJointReferenceAxis = ref;
    mSetup->m_globalReferenceAxis = 1;
    QVP::DataBuffer* referenced = solve(target);
    EXPECT_TRUE(near3(charPos(referenced, kAnkle), target, 1e-4f));
    EXPECT_NEAR(dot(rotate(charRot(referenced, kHip), Vector3(1, 0, 0)), ref), 1.0f, 1e-4f);
}

TEST_F(IKTwoBoneTest, EndJointOrientationFlags)
{
    const Vector3 target = mHipPos + Vector3(0, -0.7f, 0.1f);
    const Quat O = axisAngle(Vector3(1, 2, 3), 1.0f);
    AttribData* orientation = AttribDataVector4::create(heap(), O, 0);
    struct Case {
        const char* name;
        uint8_t keep, match;
        float omega;
    } cases[] = {{"match target", 0, 1, 0.0f}, {"match target, swivel share", 0, 1, 0.6f}};
    for (const Case& c : cases) {
        mSetup->m_keepEndEffOrientation = c.keep;
        mSetup->m_matchTargetOrientation = c.match;
        QVP::DataBuffer* b = solve(target, {{3, orientation}, {6, AttribDataFloat::create(heap(), c.omega, 0)}});
        EXPECT_TRUE(sameRotation(charRot(b, kAnkle), O, 1e-5f)) << c.name;
        EXPECT_TRUE(near3(charPos(b, kAnkle), target, 1e-4f)) << c.name;
    }
    // Neither flag: the ankle keeps its local rotation.
    mSetup->m_keepEndEffOrientation = 0;
    mSetup->m_matchTargetOrientation = 0;
    QVP::DataBuffer* b = solve(target, {{3, orientation}});
    EXPECT_TRUE(sameRotation(quatOf(b, kAnkle), mJoints[kAnkle].rot, 1e-6f));
}

TEST_F(IKTwoBoneTest, WeightZeroKeepsTheInputAndDeltasMoveTheTarget)
{
    const Vector3 target = mHipPos + Vector3(0.3f, -0.5f, 0);
    QVP::DataBuffer* b = solve(target, {{5, AttribDataFloat::create(heap(), 0.0f, 0)}});
    for (uint32_t j = 0; j < 7; ++j) {
        if (j >= kHip && j <= kAnkle)
            EXPECT_TRUE(sameRotation(quatOf(b, j), mJoints[j].rot, 1e-6f)) << j;
        else
            EXPECT_TRUE(sameBits(b, mIn->getTransformBuffer(), j)) << j;
    }
    // A target given before this frame's trajectory delta.
    mSetup->m_updateTargetByDeltas = 1;
    const Quat dq = axisAngle(Vector3(0, 1, 0), 0.4f);
    const Vector3 dp(0.1f, 0, -0.2f);
    AttribData* delta = AttribDataTrajectoryDeltaTransform::create(heap(), dq, dp, 0);
    b = solve(rotate(dq, target) + dp, {{1, delta}});
    EXPECT_TRUE(near3(charPos(b, kAnkle), target, 1e-4f));
}

TEST_F(IKTwoBoneTest, ChainsAndPosesThatDoNotFitPassThePoseThrough)
{
    const Vector3 target = mHipPos + Vector3(0.3f, -0.5f, 0);
    struct Case {
        const char* name;
        uint8_t simple;
        uint32_t end, mid, root;
    } cases[] = {
        {"end past the rig", 1, 99, 0, 0},  {"root is joint 0", 1, 2, 0, 0},  {"mid past the rig", 0, 4, 0x7FFFFFFF, 2},
        {"root not above mid", 0, 4, 3, 6}, {"mid equal to end", 0, 4, 4, 2}, {"root equal to mid", 0, 4, 3, 3},
    };
    for (const Case& c : cases) {
        mSetup->m_assumeSimpleHierarchy = c.simple;
        mChain->m_endJointIndex = c.end;
        mChain->m_midJointIndex = c.mid;
        mChain->m_rootJointIndex = c.root;
        EXPECT_FALSE(ikChainFitsRig(mSetup, mChain, mRig)) << c.name;
        QVP::DataBuffer* b = solve(target);
        for (uint32_t j = 0; j < 7; ++j)
            EXPECT_TRUE(sameBits(b, mIn->getTransformBuffer(), j)) << c.name << " joint " << j;
    }
    // An explicit chain that fits solves like the simple one.
    mSetup->m_assumeSimpleHierarchy = 0;
    mChain->m_endJointIndex = kAnkle;
    mChain->m_midJointIndex = kKnee;
    mChain->m_rootJointIndex = kHip;
    EXPECT_TRUE(ikChainFitsRig(mSetup, mChain, mRig));
    EXPECT_TRUE(near3(charPos(solve(target), kAnkle), target, 1e-4f));

    // Inputs of another length: the output keeps the rig's joint count and
    // takes only the joints both have, unsolved.
    for (uint32_t length : {3u, 40u}) {
        std::vector<TJoint> joints(length, TJoint{0, Vector3(1, 2, 3), Quat::identity()});
        QVP::DataBuffer* b = solve(target, {}, pose(joints));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getLength(), 7u);
        EXPECT_TRUE(near3(posOf(b, 2), Vector3(1, 2, 3), 0.0f));
        EXPECT_EQ(b->hasChannel(6), length > 6);
    }
}

} // namespace

} // namespace ik_two_bone_test
