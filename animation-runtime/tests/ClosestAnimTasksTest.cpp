// Closest-animation tasks: the eased progress, a blend of zero length, the
// start of a blend (the re-rooted, extrapolated dead-blend pose), a blend
// between equal poses staying put, and the trajectory turning by the whole
// root offset over a blend.
#include "KxClipFixtures.h"
#include "KxTaskFixture.h"

#include "kxAttribDataDefs.h"
#include "kxAttribDataValues.h"
#include "kxBlendOps.h"
#include "kxClosestAnimTasks.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace closest_anim_tasks_test {

namespace {

using namespace KX;
using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;

// Task ids as runById takes them: 65 runs the pose blend, 66 the turning of the trajectory delta.
constexpr uint32_t kClosestTransforms = 65, kClosestDelta = 66;

TEST(KxClosestAnim, EasedProgress)
{
    // The value at 0.25 pins the curve's shape: (1 - cos(pi/4)) / 2 = 0.1464466, where a cubic
    // 3t^2 - 2t^3 would give 0.15625. The inputs -3 and 7 show that progress outside 0 to 1 is
    // clamped.
    const struct {
        float t, e;
    } cases[] = {{0.25f, 0.1464466f}, {-3.0f, 0.0f}, {7.0f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(closestAnimEase(c.t), c.e, 1e-5f) << c.t;
}

class ClosestAnimTest : public kxtest::TaskFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before this one places its own data through it.
        TaskFixture::SetUp();
        // Bone 1 is the character root, under bone 0; bone 2 under 1.
        static const char* const names[] = {"root", "hips", "spine"};
        static const uint32_t parents[] = {AnimRigDef::kNoParent, 0, 1};
        // The size is asked for with the same bone count and names that init gets, so that the
        // block fits the rig.
        const QVP::Memory::Format f = AnimRigDef::getMemoryRequirements(3, names);
        mRigBlock.assign(nullptr, f.size);
        QVP::Memory::Resource r{mRigBlock.data(), f};
        ASSERT_NE(AnimRigDef::init(r, 3, parents, names, 0, 1), nullptr);
        ASSERT_TRUE(Manager::registerObject(mRigBlock.data(), Manager::kAsset_Rig, 77));
        // The attribute is built from a pointer into mRigBlock, so the block is a member and stays
        // in place for the whole test.
        mRig = place<AttribDataRig>(64, [&](QVP::Memory::Resource& res) {
            return AttribDataRig::init(res, reinterpret_cast<const AnimRigDef*>(mRigBlock.data()));
        });
    }

    // Builds a three-bone pose in which k shifts every x and every angle, so different k give
    // different poses and equal k equal ones. For k = 1, bone 2 sits at (3, 1, 1) and its angle is
    // 1.6.
    AttribDataTransformBuffer* makePose(float k)
    {
        AttribDataTransformBuffer* a = AttribDataTransformBuffer::createPosQuat(temp(), 3);
        DataBuffer* b = a->getTransformBuffer();
        for (uint32_t c = 0; c < 3; ++c) {
            *b->getChannel<Vector3>(0, c) = Vector3(k + float(c), 0.5f * float(c), 1, 0);
            *b->getChannel<Quat>(1, c) = kxtest::axisAngle(1, 2, 0, k + 0.3f * float(c));
            b->setChannelUsed(c);
        }
        b->calculateFullFlag();
        return a;
    }
    // Gives every bone the same velocities: element 0 holds the linear one, element 1 the angular
    // one.
    AttribDataTransformBuffer* rates(const Vector3& linear, const Vector3& angular)
    {
        AttribDataTransformBuffer* a =
            AttribDataTransformBuffer::create(temp(), 2, DataBuffer::m_PosVelAngVelDescriptor, 3, 0);
        DataBuffer* b = a->getTransformBuffer();
        for (uint32_t c = 0; c < 3; ++c) {
            *b->getChannel<Vector3>(0, c) = linear;
            *b->getChannel<Vector3>(1, c) = angular;
            b->setChannelUsed(c);
        }
        return a;
    }
    AttribData* clipInfo(float duration)
    {
        return place<AttribDataSourceAnimClipInfo>(64, [&](QVP::Memory::Resource& r) {
            return AttribDataSourceAnimClipInfo::init(r, 0, 1, 1, duration, 0, 0, 0, 0);
        });
    }
    // The fraction is of the clip's duration: 0.5 of a 1 s clip makes a blend of 0.5 s.
    AttribData* setup(float fraction, float velocityScale = 0.0f)
    {
        auto* s = place<AttribDataClosestAnimSetup>(
            64, [&](QVP::Memory::Resource& r) { return AttribDataClosestAnimSetup::init(r, 0); });
        s->m_blendDurationFraction = fraction;
        s->m_defaultVelocityScale = velocityScale;
        return s;
    }
    // Both position pairs get the same values, so the progress is the same whichever pair a task
    // reads.
    AttribData* playback(float current, float previous)
    {
        return AttribDataPlaybackPos::create(temp(), current, previous, current, previous, false, 0);
    }

    // Inputs of one run of the pose task. The three poses have no default and must be given; the
    // rest default to a half-second blend at its start, with no root offset and no trajectory
    // movement.
    struct Inputs {
        AttribDataTransformBuffer* source;
        AttribDataTransformBuffer* state;
        AttribDataTransformBuffer* rates;
        float dt = 0.1f;
        float clipDuration = 1.0f;
        float fraction = 0.5f;
        float current = 0.0f;
        AttribData* velocityScale = nullptr;
        Quat offset = Quat::identity();
        Quat deltaAtt = Quat::identity();
        Vector3 deltaPos = Vector3(0, 0, 0, 0);
        bool complete = false;
    };
    // Runs the pose task once and returns its parameters. The task takes them by position, so
    // their order must stay; the tests read back 1 (the pose), 11 (the next dead-blend state) and
    // 14 (the next completion flag).
    std::vector<TaskParameter> runTransforms(const Inputs& in_)
    {
        std::vector<TaskParameter> p = {
            in(in_.source),
            out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER),
            in(mRig),
            in(AttribDataUpdatePlaybackPos::create(temp(), false, false, in_.dt, 0)),
            in(clipInfo(in_.clipDuration)),
            in(playback(in_.current, 0)),
            in(AttribDataVector4::create(temp(), in_.offset, 0)),
            in(setup(in_.fraction)),
            in(in_.velocityScale),
            in(in_.rates),
            in(in_.state),
            out(ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE, 1),
            in(AttribDataTrajectoryDeltaTransform::create(temp(), in_.deltaAtt, in_.deltaPos, 0)),
            in(AttribDataBool::create(temp(), in_.complete, 0)),
            out(ATTRIB_SEMANTIC_CP_BOOL, 1),
        };
        // A fatal assertion cannot be used in a function that returns a value, so a failed run
        // goes on and the callers check the result pointer themselves.
        EXPECT_EQ(runById(kClosestTransforms, p), 1u);
        return p;
    }
    // Reads the element array directly, without asking whether the channel is in use.
    static const Vector3& posAt(const DataBuffer* b, uint32_t c)
    {
        return static_cast<const Vector3*>(b->getElementData(0))[c];
    }
    static const Quat& quatAt(const DataBuffer* b, uint32_t c)
    {
        return static_cast<const Quat*>(b->getElementData(1))[c];
    }

    kxtest::AlignedBlock mRigBlock;
    AttribData* mRig = nullptr;
};

TEST_F(ClosestAnimTest, ABlendOfZeroLengthCompletesAtOnce)
{
    // Source and state differ in every bone, so an output equal to the source shows that nothing
    // of the state was mixed in.
    Inputs in_{makePose(0.2f), makePose(1.0f), rates(Vector3(0, 0, 0), Vector3(0, 0, 0))};
    // Blend length and current time are both 0 here, so a plain quotient for the progress would be
    // 0 / 0.
    in_.fraction = 0.0f;
    in_.offset = kxtest::axisAngle(0, 1, 0, 0.8f);
    std::vector<TaskParameter> p = runTransforms(in_);
    const DataBuffer* got = pose(p[1]);
    ASSERT_NE(got, nullptr);
    // Positions must match bit for bit, including the fourth float; a tolerance would hide a blend
    // with a tiny weight.
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(std::memcmp(&posAt(got, c), &posAt(in_.source->getTransformBuffer(), c), 16), 0);
    EXPECT_TRUE(result<AttribDataBool>(p[14])->m_value);

    // The trajectory task of the same update still sees the flag clear and
    // applies the whole offset.
    const Quat srcAtt = kxtest::axisAngle(1, 0, 0, 0.1f);
    std::vector<TaskParameter> d = {out(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM),
                                    in(AttribDataTrajectoryDeltaTransform::create(temp(), srcAtt, Vector3(1, 2, 3), 0)),
                                    in(clipInfo(1.0f)),
                                    in(playback(0.3f, 0.2f)),
                                    in(AttribDataVector4::create(temp(), in_.offset, 0)),
                                    in(setup(0.0f)),
                                    in(AttribDataBool::create(temp(), false, 0))};
    ASSERT_EQ(runById(kClosestDelta, d), 1u);
    auto* delta = result<AttribDataTrajectoryDeltaTransform>(d[0]);
    // The offset multiplies on the right of the source's own turn; the other order would give a
    // different rotation, as the axes differ.
    EXPECT_LE(kxtest::quatDistance(delta->m_deltaAtt, srcAtt * in_.offset), 2e-4f);
    // The offset turns about y, so the y component stays 2 whether or not the translation is
    // turned.
    EXPECT_EQ(delta->m_deltaPos.y, 2.0f);
}

TEST_F(ClosestAnimTest, AtTheStartTheStateIsExtrapolatedAndReRooted)
{
    // Only the linear velocity is set, so any turn in the result must come from the trajectory
    // delta.
    Inputs in_{makePose(0.2f), makePose(1.0f), rates(Vector3(1, 0, 0), Vector3(0, 0, 0))};
    in_.current = 0.0f; // g = 0
    in_.dt = 0.5f;
    // The velocity is scaled by 2.0 * 0.5 s = 1, so a rate of 1 moves each bone by 1 in x.
    in_.velocityScale = AttribDataFloat::create(temp(), 2.0f, 0); // s = 1
    in_.deltaAtt = kxtest::axisAngle(0, 0, 1, 0.5f);
    in_.deltaPos = Vector3(0.25f, 0, 0, 0);
    std::vector<TaskParameter> p = runTransforms(in_);
    const DataBuffer* got = pose(p[1]);
    const DataBuffer* prev = in_.state->getTransformBuffer();
    ASSERT_NE(got, nullptr);
    EXPECT_FALSE(result<AttribDataBool>(p[14])->m_value);
    // Bone 2 moved by its velocity; its rotation (no angular velocity) kept.
    EXPECT_NEAR(posAt(got, 2).x, posAt(prev, 2).x + 1.0f, 1e-6f);
    EXPECT_LE(kxtest::quatDistance(quatAt(got, 2), quatAt(prev, 2)), 1e-6f);
    // Bone 1, the character root, also re-rooted by the trajectory delta.
    const Quat tinv(-in_.deltaAtt.x, -in_.deltaAtt.y, -in_.deltaAtt.z, in_.deltaAtt.w);
    const Vector3& p1 = posAt(prev, 1);
    // Undoing the delta takes its translation off first and then turns back: x is 2 + 1 - 0.25 =
    // 2.75 before the rotation.
    const Vector3 want = quatRotate(tinv, Vector3(p1.x + 1.0f - 0.25f, p1.y, p1.z));
    EXPECT_LE(kxtest::posDistance(posAt(got, 1), want), 1e-5f);
    EXPECT_LE(kxtest::quatDistance(quatAt(got, 1), tinv * quatAt(prev, 1)), 1e-5f);
    // The new state holds the same, filed for the next update.
    const DataBuffer* state = pose(p[11]);
    ASSERT_NE(state, nullptr);
    EXPECT_LE(kxtest::posDistance(posAt(state, 1), want), 1e-5f);
}

TEST_F(ClosestAnimTest, EqualPosesStayPutThroughTheBlend)
{
    // With a blend of 0.5 s these times give g = 0.2, 0.5 and 0.9, all strictly inside the blend.
    for (float current : {0.1f, 0.25f, 0.45f}) {
        Inputs in_{makePose(0.6f), makePose(0.6f), rates(Vector3(0, 0, 0), Vector3(0, 0, 0))};
        in_.current = current; // g = current / 0.5
        std::vector<TaskParameter> p = runTransforms(in_);
        const DataBuffer* got = pose(p[1]);
        ASSERT_NE(got, nullptr);
        for (uint32_t c = 0; c < 3; ++c) {
            // Within the fast interpolation's error (its weights sum to 1
            // within 1e-4, scaling what the offset's rotation turns).
            EXPECT_LE(kxtest::posDistance(posAt(got, c), posAt(in_.source->getTransformBuffer(), c)), 5e-4f)
                << current << " channel " << c;
            EXPECT_LE(kxtest::quatDistance(quatAt(got, c), quatAt(in_.source->getTransformBuffer(), c)), 1e-4f)
                << current << " channel " << c;
            // Blending must also keep each bone marked as used.
            EXPECT_TRUE(got->hasChannel(c));
        }
    }
}

TEST_F(ClosestAnimTest, TheTrajectoryTurnsByTheWholeOffsetOverTheBlend)
{
    const Quat offset = kxtest::axisAngle(0, 1, 0, 0.9f);
    Quat total = Quat::identity();
    // Uneven steps, so the total cannot depend on a fixed step length. The blend ends at 0.5, and
    // the step on to 0.6 must add no further turn.
    const float times[] = {0.0f, 0.07f, 0.2f, 0.31f, 0.44f, 0.5f, 0.6f};
    for (size_t i = 1; i < sizeof(times) / sizeof(times[0]); ++i) {
        std::vector<TaskParameter> d = {
            out(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM),
            in(AttribDataTrajectoryDeltaTransform::create(temp(), Quat::identity(), Vector3(0, 0, 0), 0)),
            in(clipInfo(1.0f)),
            in(playback(times[i], times[i - 1])),
            in(AttribDataVector4::create(temp(), offset, 0)),
            in(setup(0.5f)),
            in(AttribDataBool::create(temp(), false, 0))};
        ASSERT_EQ(runById(kClosestDelta, d), 1u);
        total = total * result<AttribDataTrajectoryDeltaTransform>(d[0])->m_deltaAtt;
    }
    // The tolerance is wider than for a single step because the errors of six steps add up.
    EXPECT_LE(kxtest::quatDistance(total, offset), 2e-3f);
}

} // namespace

} // namespace closest_anim_tasks_test
