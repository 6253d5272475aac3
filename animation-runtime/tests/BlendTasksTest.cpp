// Pose and trajectory-delta blend tasks through the dispatcher's table: the
// output's channel count, each task's operation, feather weights, the
// pass-through, weight clamping, filtered-out sources and sign flips.
#include "KxClipFixtures.h"
#include "KxTaskFixture.h"

#include "kxAttribDataArrays.h"
#include "kxAttribDataValues.h"
#include "kxBlendOps.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace blend_tasks_test {

namespace {

using namespace KX;
using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;

// Sources come from simple formulas, so a test can work out what a channel should hold. Each
// helper call builds a new object, which matters because a blend may negate rotations inside its
// second source.
class BlendTasksTest : public kxtest::TaskFixture {
protected:
    // A pose of n channels, channel c at (c + k, 1, 2) turned about z by
    // 0.1 (c + k), channels listed in unused cleared.
    AttribDataTransformBuffer* makePose(uint32_t n, float k, std::initializer_list<uint32_t> unused = {})
    {
        AttribDataTransformBuffer* a = AttribDataTransformBuffer::createPosQuat(temp(), n);
        DataBuffer* b = a->getTransformBuffer();
        for (uint32_t c = 0; c < n; ++c) {
            *b->getChannel<Vector3>(0, c) = Vector3(float(c) + k, 1, 2);
            // A quaternion holds the sine and cosine of half the turn, hence 0.05 here for a turn
            // of 0.1 per step. Channel 2 with k = 10 gets h = 0.6, a turn of 1.2 radians.
            const float h = 0.05f * (float(c) + k);
            *b->getChannel<Quat>(1, c) = Quat(0, 0, std::sin(h), std::cos(h));
            b->setChannelUsed(c);
        }
        // Only the flag is cleared. The position and rotation written above stay in the buffer,
        // and the pass-through test reads them back from unused channels.
        for (uint32_t c : unused)
            b->setChannelUnused(c);
        // This has to follow the last flag change, since the full flag is worked out from the used
        // flags.
        b->calculateFullFlag();
        return a;
    }
    AttribData* weight(float v) { return AttribDataFloat::create(temp(), v, 0); }
    // The place in the list is the index the task looks up: a channel for the pose tasks, a bone
    // for the trajectory tasks.
    AttribDataFloatArray* weights(std::initializer_list<float> values)
    {
        AttribDataFloatArray* a = AttribDataFloatArray::create(temp(), uint32_t(values.size()));
        uint32_t i = 0;
        for (float v : values)
            a->getValues()[i++] = v;
        return a;
    }
    // Indexes the raw element array and does not consult the used flags, so it can read unused
    // channels too. The caller must keep c below the buffer's length.
    static const Vector3& posAt(const DataBuffer* b, uint32_t c)
    {
        return static_cast<const Vector3*>(b->getElementData(0))[c];
    }
    static const Quat& quatAt(const DataBuffer* b, uint32_t c)
    {
        return static_cast<const Quat*>(b->getElementData(1))[c];
    }
};

// Runs each task and then calls the matching blend function directly on equal inputs. The two must
// agree bit for bit, so this checks the task's wiring and leaves the blend arithmetic to the blend
// function's own tests.
TEST_F(BlendTasksTest, EachPoseTaskRunsItsOperationIntoAPoseOfTheFirstSourcesLength)
{
    using Op = bool (*)(DataBuffer*, const DataBuffer*, DataBuffer*, float);
    using FeatherOp = bool (*)(DataBuffer*, const DataBuffer*, DataBuffer*, float, uint32_t, const float*);
    // Exactly one of op and feather is set. That choice decides both whether the task gets a
    // weights parameter and which reference call is made.
    struct Case {
        uint32_t id;
        Op op;
        FeatherOp feather;
    } cases[] = {
        {16, BlendOpsBase::addQuatAddPosPartial, nullptr},
        {17, BlendOpsBase::addQuatLeavePosPartial, nullptr},
        {18, BlendOpsBase::interpQuatAddPosPartial, nullptr},
        {19, BlendOpsBase::interpQuatInterpPosPartial, nullptr},
        {21, nullptr, BlendOpsBase::addQuatAddPosPartialFeathered},
        {22, nullptr, BlendOpsBase::addQuatLeavePosPartialFeathered},
        {23, nullptr, BlendOpsBase::interpQuatAddPosPartialFeathered},
        {24, nullptr, BlendOpsBase::interpQuatInterpPosPartialFeathered},
    };
    for (const Case& c : cases) {
        // The second source is longer; the feather weights cover two of
        // the four channels.
        AttribDataTransformBuffer* a = makePose(4, 0.0f, {3});
        // With channel 3 unused in a and channel 2 unused in b, channels 0 and 1 are used in both
        // sources, 2 only in the first and 3 only in the second.
        AttribDataTransformBuffer* b = makePose(6, 10.0f, {2});
        AttribDataFloatArray* w = weights({0.5f, 2.0f});
        std::vector<TaskParameter> p = {in(a), in(b), in(weight(0.75f))};
        // Parameters are positional: the feather weights go after the blend weight and before the
        // output, which stays last so that p.back() finds it.
        if (c.feather)
            p.push_back(in(w));
        p.push_back(out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER));
        ASSERT_EQ(runById(c.id, p), 1u) << c.id;
        const DataBuffer* got = pose(p.back());
        ASSERT_NE(got, nullptr) << c.id;
        EXPECT_EQ(got->getLength(), 4u) << c.id;
        // placeholder
        EXPECT_FALSE(got->isFull()) << c.id;

        // The reference call gets newly built poses because the task's blend was free to negate
        // rotations in b. The weights in w are only read, so they are shared.
        AttribDataTransformBuffer* a2 = makePose(4, 0.0f, {3});
        AttribDataTransformBuffer* b2 = makePose(6, 10.0f, {2});
        kxtest::PoseBuffer want(4);
        ASSERT_TRUE(c.op ? c.op(want.buffer, a2->getTransformBuffer(), b2->getTransformBuffer(), 0.75f)
                         : c.feather(want.buffer, a2->getTransformBuffer(), b2->getTransformBuffer(), 0.75f, 2,
                                     w->getValues()));
        for (uint32_t ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(got->hasChannel(ch), want.buffer->hasChannel(ch)) << c.id << " channel " << ch;
            if (!want.buffer->hasChannel(ch))
                continue;
            // Twelve bytes cover x, y and z and leave the position's fourth word out of the
            // comparison. Rotations are compared over all four words.
            EXPECT_EQ(std::memcmp(&posAt(got, ch), &want.pos(ch), 12), 0) << c.id << " channel " << ch;
            EXPECT_EQ(std::memcmp(&quatAt(got, ch), &want.quat(ch), 16), 0) << c.id << " channel " << ch;
        }
        // These two tasks add rotation only. The second pose's x is ch + 10, so if its position
        // leaked in, task 17 would give 0 + 0.75 * 10 = 7.5 for channel 0 instead of 0.
        if (c.id == 17 || c.id == 22)
            for (uint32_t ch = 0; ch < 2; ++ch)
                EXPECT_EQ(posAt(got, ch).x, float(ch)) << "positions stay the first source's";
    }
}

TEST_F(BlendTasksTest, PassThroughCopiesUsedFlagsAndFullFlag)
{
    for (bool full : {true, false}) {
        AttribDataTransformBuffer* a = full ? makePose(5, 1.0f) : makePose(5, 1.0f, {1, 4});
        std::vector<TaskParameter> p = {in(a), out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 1)};
        ASSERT_EQ(runById(20, p), 1u);
        const DataBuffer* got = pose(p[1]);
        ASSERT_NE(got, nullptr);
        // The output must be a buffer of its own, not the source's handed on.
        EXPECT_NE(got, a->getTransformBuffer());
        EXPECT_EQ(got->isFull(), full);
        // Positions are checked in channels 1 and 4 as well, even when they are unused: the copy
        // takes the element data whole and does not skip by flag.
        for (uint32_t c = 0; c < 5; ++c) {
            EXPECT_EQ(got->hasChannel(c), a->getTransformBuffer()->hasChannel(c));
            EXPECT_EQ(posAt(got, c).x, float(c) + 1.0f);
        }
    }
}

// Adds a two-bone rig for the feathered trajectory tasks, which need it to find the trajectory
// bone's entry among the weights.
class DeltaBlendTest : public BlendTasksTest {
protected:
    void SetUp() override
    {
        BlendTasksTest::SetUp();
        static const char* const names[] = {"root", "trajectory"};
        static const uint32_t parents[] = {AnimRigDef::kNoParent, 0};
        const QVP::Memory::Format f = AnimRigDef::getMemoryRequirements(2, names);
        mRigBlock.assign(nullptr, f.size);
        QVP::Memory::Resource r{mRigBlock.data(), f};
        // Bone 1 is the trajectory bone, so its weight sits at index 1 of the arrays that run()
        // builds.
        ASSERT_NE(AnimRigDef::init(r, 2, parents, names, 1, 0), nullptr);
        ASSERT_TRUE(Manager::registerObject(mRigBlock.data(), Manager::kAsset_Rig, 77));
        mRig = place<AttribDataRig>(64, [&](QVP::Memory::Resource& res) {
            return AttribDataRig::init(res, reinterpret_cast<const AnimRigDef*>(mRigBlock.data()));
        });
    }
    AttribDataTrajectoryDeltaTransform* delta(const Quat& q, const Vector3& p, bool filtered = false)
    {
        AttribDataTrajectoryDeltaTransform* d = AttribDataTrajectoryDeltaTransform::create(temp(), q, p, 0);
        d->m_filteredOut = filtered;
        return d;
    }
    // Builds the parameter list for one trajectory task and returns its output, which comes first
    // here, unlike in the pose tasks. Ids 32 to 37 take two deltas and a weight; 38 to 43 also
    // take bone weights and the rig, and trajectoryWeight has no effect below 38.
    AttribDataTrajectoryDeltaTransform* run(uint32_t id, AttribData* d0, AttribData* d1, float alpha,
                                            float trajectoryWeight = 1.0f)
    {
        std::vector<TaskParameter> p = {out(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM), in(d0), in(d1),
                                        in(weight(alpha))};
        if (id >= 38) {
            // The 7 belongs to the root and is there to expose a wrong index: with alpha 0.5 it
            // would give 3.5, clamped to 1, and not the expected blend.
            p.push_back(in(weights({7.0f, trajectoryWeight})));
            p.push_back(in(mRig));
        }
        EXPECT_EQ(runById(id, p), 1u) << id;
        return result<AttribDataTrajectoryDeltaTransform>(p[0]);
    }

    // Holds the memory the rig lives in. The registration and mRig are both made from its address,
    // so it is a member and lasts as long as the fixture.
    kxtest::AlignedBlock mRigBlock;
    AttribData* mRig = nullptr;
};

// The turns are 1 radian apart about the same axis. Both have positive w and their dot product is
// cos(0.5), about 0.88, so no sign flip happens unless a test negates one on purpose.
const Quat kTurnA = kxtest::axisAngle(0, 1, 0, 0.4f);
const Quat kTurnB = kxtest::axisAngle(0, 1, 0, -0.6f);

TEST_F(DeltaBlendTest, FilteredSourcesGiveWayAndWeightsClamp)
{
    for (uint32_t id = 32; id <= 43; ++id) {
        // With both sources filtered out there is nothing to blend: the result is the identity
        // rotation with zero position, and it is marked filtered out itself.
        AttribDataTrajectoryDeltaTransform* both =
            run(id, delta(kTurnA, Vector3(1, 0, 0), true), delta(kTurnB, Vector3(0, 0, 2), true), 0.5f);
        EXPECT_TRUE(both->m_filteredOut) << id;
        EXPECT_EQ(both->m_deltaAtt.w, 1.0f) << id;
        EXPECT_EQ(both->m_deltaPos.x, 0.0f) << id;
        // A lone remaining source is taken whole, whatever the weight. Interpolating by 0.1 would
        // give z = 0.2, but the full 2 is expected and the rotation must match bit for bit.
        AttribDataTrajectoryDeltaTransform* one =
            run(id, delta(kTurnA, Vector3(1, 0, 0), true), delta(kTurnB, Vector3(0, 0, 2)), 0.1f);
        EXPECT_FALSE(one->m_filteredOut) << id;
        EXPECT_EQ(std::memcmp(&one->m_deltaAtt, &kTurnB, 16), 0) << id;
        EXPECT_EQ(one->m_deltaPos.z, 2.0f) << id;
        // 1.5 acts as 1 and -2 as 0 in every member.
        for (const auto& [alpha, clamped] : {std::pair{1.5f, 1.0f}, std::pair{-2.0f, 0.0f}}) {
            // Both runs get fresh deltas, because a task may negate its second source's rotation
            // and so change the input of the next run.
            AttribDataTrajectoryDeltaTransform* a =
                run(id, delta(kTurnA, Vector3(1, 0, 0)), delta(kTurnB, Vector3(0, 0, 2)), alpha);
            AttribDataTrajectoryDeltaTransform* b =
                run(id, delta(kTurnA, Vector3(1, 0, 0)), delta(kTurnB, Vector3(0, 0, 2)), clamped);
            EXPECT_EQ(std::memcmp(&a->m_deltaAtt, &b->m_deltaAtt, 16), 0) << id << " alpha " << alpha;
            EXPECT_EQ(std::memcmp(&a->m_deltaPos, &b->m_deltaPos, 12), 0) << id << " alpha " << alpha;
        }
    }
}

TEST_F(DeltaBlendTest, RotationAndPositionRules)
{
    // Added rotation and position with weight 0: the first source.
    AttribDataTrajectoryDeltaTransform* r0 =
        run(32, delta(kTurnA, Vector3(1, 2, 3)), delta(kTurnB, Vector3(5, 5, 5)), 0.0f);
    EXPECT_EQ(r0->m_deltaPos.y, 2.0f);
    EXPECT_LE(kxtest::quatDistance(r0->m_deltaAtt, kTurnA), 2e-6f);

    struct Case {
        uint32_t id;
        Quat rot;
        Vector3 pos;
    };
    const float w = 0.25f;
    const Vector3 p0(2, 0, 0), p1(0, 0, 4);
    Vector3 slerped;
    // The expected value comes from the vector class's own slerp, so the check is that tasks 34
    // and 37 use it with the right weight.
    slerped.slerp(p0, p1, w);
    // Interpolating goes a quarter of the way from 0.4 to -0.6, a turn of 0.15. Adding puts a
    // quarter of the second turn, -0.15, on top of the first and gives 0.25, so the two rules
    // cannot be confused.
    const Quat interp = kxtest::exactSlerp(kTurnA, kTurnB, w);
    const Quat added = kxtest::axisAngle(0, 1, 0, -0.6f * w) * kTurnA;
    // The first three ids add the rotation and the next three interpolate it. Within each three,
    // the position is added (0 + 0.25 * 4 = 1 in z, x kept at 2), interpolated linearly (x falls
    // to 1.5), then slerped.
    const Case cases[] = {
        {32, added, Vector3(2, 0, 1)},  {33, added, Vector3(1.5f, 0, 1)},  {34, added, slerped},
        {35, interp, Vector3(2, 0, 1)}, {36, interp, Vector3(1.5f, 0, 1)}, {37, interp, slerped},
    };
    for (const Case& c : cases) {
        // Six ids on is the feathered form of the same rule. Its alpha 0.5 times trajectory weight
        // 0.5 equals the plain form's 0.25, so one expected value serves both.
        for (uint32_t id : {c.id, c.id + 6}) {
            // The feathered form's trajectory weight 0.5 with alpha 0.5.
            AttribDataTrajectoryDeltaTransform* d =
                run(id, delta(kTurnA, p0), delta(kTurnB, p1), id >= 38 ? 0.5f : w, 0.5f);
            EXPECT_LE(kxtest::quatDistance(d->m_deltaAtt, c.rot), 2e-4f) << id;
            EXPECT_LE(kxtest::posDistance(d->m_deltaPos, c.pos), 1e-5f) << id;
        }
    }
    // A trajectory weight of 2 with alpha 0.8 clamps to 1.
    AttribDataTrajectoryDeltaTransform* full = run(42, delta(kTurnA, p0), delta(kTurnB, p1), 0.8f, 2.0f);
    // The clamp applies to the product, 0.8 * 2 = 1.6, so the result is exactly the second
    // position. The feathered pose blends differ: they clamp alpha alone and let a channel weight
    // carry the product past 1.
    EXPECT_LE(kxtest::posDistance(full->m_deltaPos, p1), 1e-6f);
    // Weights that stop before the trajectory bone (1) give it weight 1.
    std::vector<TaskParameter> shortWeights = {out(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM),
                                               in(delta(kTurnA, p0)),
                                               in(delta(kTurnB, p1)),
                                               in(weight(0.5f)),
                                               in(weights({0.0f})),
                                               in(mRig)};
    // The single weight 0 is the root's. Used by mistake, it would leave the position at (2, 0,
    // 0); weight 1 with alpha 0.5 gives the midpoint (1, 0, 2).
    ASSERT_EQ(runById(42, shortWeights), 1u);
    EXPECT_LE(
        kxtest::posDistance(result<AttribDataTrajectoryDeltaTransform>(shortWeights[0])->m_deltaPos, Vector3(1, 0, 2)),
        1e-6f);

    // The second source is left negated when it lies in the other
    // hemisphere (interpolated) or has negative w (added).
    const Quat negB(-kTurnB.x, -kTurnB.y, -kTurnB.z, -kTurnB.w);
    // negB is the same turn as kTurnB with all signs reversed, so it meets both conditions: its w
    // is negative and so is its dot product with kTurnA. Task 32 covers the added rule and 36 the
    // interpolated one.
    for (uint32_t id : {32u, 36u}) {
        AttribDataTrajectoryDeltaTransform* second = delta(negB, p1);
        AttribDataTrajectoryDeltaTransform* d = run(id, delta(kTurnA, p0), second, w);
        // Negation only changes sign bits, so the source must equal kTurnB exactly afterwards, and
        // the blend must come out as if kTurnB had been passed.
        EXPECT_EQ(std::memcmp(&second->m_deltaAtt, &kTurnB, 16), 0) << id;
        EXPECT_LE(kxtest::quatDistance(d->m_deltaAtt, id == 32 ? added : interp), 2e-4f) << id;
    }
}

} // namespace

} // namespace blend_tasks_test
