// Pose tasks: the bind pose, filling unused channels from it, filtering
// channels and trajectory deltas out, the network's stage tasks, and the
// round trip between local and character space.
#include "KxBundle.h"
#include "KxNetworkFixture.h"
#include "kxAttribDataArrays.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxCommonTasks.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace pose_tasks_test {

namespace {

using namespace KX;
using QVP::DataBuffer;
using Mapping = AttribDataMirroredAnimMapping;

const char* const kBones[] = {"root", "hips", "spine"};
// Each parent index is lower than its child's, so walking the bones in order meets a parent before
// its children.
const uint32_t kParents[] = {AnimRigDef::kNoParent, 0, 1};

// Both helpers return a reference to the stored transform without asking whether the channel is
// used. That lets the tests read what an unused channel contains, and write to it.
QVP::Vector3& posOf(DataBuffer* b, uint32_t c) { return *b->getChannel<QVP::Vector3>(0, c); }
QVP::Quat& quatOf(DataBuffer* b, uint32_t c) { return *b->getChannel<QVP::Quat>(1, c); }

// Provides a three-bone rig and calls task functions directly, with no scheduling in between, so a
// test hands over inputs already marked as met and reads the result from its own parameter array.
// The order of that array is fixed by each task and differs between them: some take the output
// first, others last.
class PoseTasksTest : public kxtest::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        // The size is computed from the same bone count and names that init receives below. The
        // two calls have to agree, or the rig would not match its block.
        const QVP::Memory::Format f = AnimRigDef::getMemoryRequirements(3, kBones);
        mRigBlock.assign(nullptr, f.size);
        QVP::Memory::Resource r{mRigBlock.data(), f};
        // The argument 2 makes the last bone the trajectory bone, which the tests on trajectory
        // deltas depend on.
        mRig = AnimRigDef::init(r, 3, kParents, kBones, 2, 0);
        ASSERT_NE(mRig, nullptr);
        DataBuffer* bind = mRig->getBindPose()->getTransformBuffer();
        // Bind positions start at 10 while pose() uses x = c, so a value tells where it came from:
        // channel 1 reads 11 from the bind pose and 1 from a pose.
        for (uint32_t c = 0; c < 3; ++c)
            posOf(bind, c) = QVP::Vector3(10.0f + c, 0, 0);
        ASSERT_TRUE(Manager::registerObject(mRig, Manager::kAsset_Rig, 77));
        // The alignment of 16 given here has to match the alignas on mRigAttrib.
        QVP::Memory::Resource ar{mRigAttrib, {sizeof(mRigAttrib), 16}};
        mRigAttr = AttribDataRig::init(ar, mRig);
        ASSERT_NE(mRigAttr, nullptr);
    }

    // No task produces the rig, so the parameter is marked as met by hand.
    TaskParameter rigParam() const
    {
        TaskParameter p{};
        p.m_attribDataHandle = {mRigAttr, AttribDataRig::getMemoryRequirements()};
        p.m_taskParamFlags = TaskParameter::kInput | TaskParameter::kDependencyMet;
        return p;
    }
    // The task fills in the attribute data, so the handle can be read only after a successful run.
    TaskParameter outParam(uint16_t semantic) const
    {
        TaskParameter p{};
        output(p, 1, semantic, 0);
        return p;
    }
    // Builds a three-channel pose in which only the listed channels are used. The memory comes
    // from the network's temporary allocator, and the tests do not free it themselves.
    AttribDataTransformBuffer* pose(std::initializer_list<uint32_t> used)
    {
        AttribDataTransformBuffer* a = AttribDataTransformBuffer::createPosQuat(mNet->getTempMemoryAllocator(), 3);
        DataBuffer* b = a->getTransformBuffer();
        for (uint32_t c = 0; c < 3; ++c) {
            b->setChannelUnused(c);
            // Unused channels get a transform too, so a test can see whether a task replaced it or
            // left it there.
            posOf(b, c) = QVP::Vector3(float(c), 1, 2);
            // This is a unit quaternion for a turn of 0.4 * c radians about z; channel 0 is the
            // identity.
            quatOf(b, c) = QVP::Quat(0, 0, std::sin(0.2f * c), std::cos(0.2f * c));
        }
        for (uint32_t c : used)
            b->setChannelUsed(c);
        // The full flag describes all channels together, so it is calculated after the last change
        // to the used flags.
        b->calculateFullFlag();
        return a;
    }
    static TaskParameter in(AttribData* a, QVP::Memory::Format f)
    {
        TaskParameter p{};
        p.m_attribDataHandle = {a, f};
        p.m_taskParamFlags = TaskParameter::kInput | TaskParameter::kDependencyMet;
        return p;
    }
    uint32_t run(Dispatcher::TaskFn fn, TaskParameter* params, uint32_t n)
    {
        Dispatcher::TaskParameters tp{params, n, mDispatcher};
        return fn(&tp);
    }
    // The cast is unchecked and holds only for outputs that are transform buffers; the tests of
    // other outputs do their own cast.
    static DataBuffer* out(TaskParameter& p)
    {
        return static_cast<AttribDataTransformBuffer*>(p.m_attribDataHandle.m_attribData)->getTransformBuffer();
    }

    // This block is the storage behind mRig and has to live as long as the rig is used.
    kxtest::AlignedBlock mRigBlock;
    AnimRigDef* mRig = nullptr;
    alignas(16) uint8_t mRigAttrib[64] = {};
    AttribDataRig* mRigAttr = nullptr;
};

// Channel 1 is the gap: the pose stores x = 1 there, but as it is unused the result must be 11.
// Channel 0 is used and keeps 0 instead of the bind pose's 10. The task writes to a new buffer, so
// the gap in the input remains.
TEST_F(PoseTasksTest, BindPoseFillsWhatAPoseLacks)
{
    AttribDataTransformBuffer* partial = pose({0, 2});
    EXPECT_FALSE(partial->getTransformBuffer()->isFull());
    TaskParameter params[3] = {in(partial, partial->getInstanceMemoryRequirements()), rigParam(),
                               outParam(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    ASSERT_EQ(run(TaskApplyBindPoseTransforms, params, 3), 1u);
    DataBuffer* b = out(params[2]);
    EXPECT_TRUE(b->isFull());
    EXPECT_EQ(posOf(b, 0).x, 0.0f) << "used channels keep their transform";
    EXPECT_EQ(posOf(b, 1).x, 11.0f) << "channel 1 from the bind pose";
    EXPECT_FALSE(partial->getTransformBuffer()->hasChannel(1)) << "the input is left alone";

    TaskParameter get[2] = {rigParam(), outParam(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    ASSERT_EQ(run(TaskGetBindPoseTransforms, get, 2), 1u);
    EXPECT_EQ(out(get[1])->getLength(), 3u);
    EXPECT_TRUE(out(get[1])->isFull());
    EXPECT_EQ(posOf(out(get[1]), 2).x, 12.0f);
}

// Rigs past one word of channel flags: every unused channel below the rig's
// bone count takes the bind pose, whatever the pattern of used ones, and
// channels past the rig stay unused.
TEST_F(PoseTasksTest, BindPoseFillsUnusedChannelsAcrossFlagWords)
{
    constexpr uint32_t kRigBones = 70;
    std::vector<std::string> names;
    std::vector<const char*> namePtrs;
    std::vector<uint32_t> parents;
    for (uint32_t i = 0; i < kRigBones; ++i)
        names.push_back("bone" + std::to_string(i));
    // Pointers are taken in a second loop, once all names are stored. A growing vector moves its
    // strings, which could leave earlier c_str() pointers dangling.
    for (uint32_t i = 0; i < kRigBones; ++i) {
        namePtrs.push_back(names[i].c_str());
        parents.push_back(i == 0 ? AnimRigDef::kNoParent : i - 1);
    }
    const QVP::Memory::Format f = AnimRigDef::getMemoryRequirements(kRigBones, namePtrs.data());
    kxtest::AlignedBlock block;
    block.assign(nullptr, f.size);
    QVP::Memory::Resource r{block.data(), f};
    AnimRigDef* rig = AnimRigDef::init(r, kRigBones, parents.data(), namePtrs.data(), 0, 0);
    ASSERT_NE(rig, nullptr);
    DataBuffer* bind = rig->getBindPose()->getTransformBuffer();
    // Bind positions run from 100 to 169 and the poses below use -1 throughout, so the two sources
    // cannot be confused.
    for (uint32_t c = 0; c < kRigBones; ++c)
        posOf(bind, c) = QVP::Vector3(100.0f + float(c), 0, 0);

    struct Case {
        const char* name;
        uint32_t length;
        bool (*used)(uint32_t channel);
    };
    // The edges pattern leaves channels 0, 31, 32, 63 and 69 unused, which are the first and last
    // bones and both sides of a 32-bit boundary. The last case has 75 channels for 70 bones, so
    // the odd channels 71 and 73 have no bone to be filled from.
    const Case cases[] = {
        {"all used", kRigBones, [](uint32_t) { return true; }},
        {"none used", kRigBones, [](uint32_t) { return false; }},
        {"every third", kRigBones, [](uint32_t c) { return c % 3 != 0; }},
        {"word edges", kRigBones, [](uint32_t c) { return c != 0 && c != 31 && c != 32 && c != 63 && c != 69; }},
        {"longer than the rig", kRigBones + 5, [](uint32_t c) { return c % 2 == 0; }},
    };
    for (const Case& k : cases) {
        AttribDataTransformBuffer* a =
            AttribDataTransformBuffer::createPosQuat(mNet->getTempMemoryAllocator(), k.length);
        ASSERT_NE(a, nullptr) << k.name;
        DataBuffer* b = a->getTransformBuffer();
        for (uint32_t c = 0; c < k.length; ++c) {
            posOf(b, c) = QVP::Vector3(-1.0f, 0, 0);
            if (k.used(c))
                b->setChannelUsed(c);
            else
                b->setChannelUnused(c);
        }
        ASSERT_TRUE(applyBindPose(rig, b)) << k.name;
        for (uint32_t c = 0; c < k.length; ++c) {
            const bool inRig = c < kRigBones;
            EXPECT_EQ(b->hasChannel(c), k.used(c) || inRig) << k.name << " channel " << c;
            // The bind pose is expected only where a channel is unused and has a bone. With 75
            // channels, channel 1 becomes 101 while channel 71 keeps -1.
            const float expected = k.used(c) || !inRig ? -1.0f : 100.0f + float(c);
            EXPECT_EQ(posOf(b, c).x, expected) << k.name << " channel " << c;
        }
        bool allUsed = true;
        for (uint32_t c = 0; c < k.length; ++c)
            allUsed = allUsed && (k.used(c) || c < kRigBones);
        // Filling has to bring the full flag up to date as well, as this test does not calculate
        // it. The flag stays false only in the last case, because of channels 71 and 73.
        EXPECT_EQ(b->isFull(), allUsed) << k.name;
    }
}

// A listed transform channel becomes unused. A trajectory delta is filtered if the rig's
// trajectory bone, 2, is in the list or if the input was filtered already; a filtered delta is
// also reset to a zero position and the identity orientation.
TEST_F(PoseTasksTest, FilteringClearsListedChannelsAndTheTrajectory)
{
    AttribDataTransformBuffer* full = pose({0, 1, 2});
    ASSERT_TRUE(full->getTransformBuffer()->isFull());
    AttribDataUIntArray* ids = AttribDataUIntArray::create(mNet->getTempMemoryAllocator(), 2);
    ids->getValues()[0] = 1;
    ids->getValues()[1] = 99; // past the buffer: ignored
    TaskParameter params[3] = {in(full, full->getInstanceMemoryRequirements()),
                               in(ids, AttribDataUIntArray::getMemoryRequirements(2)),
                               outParam(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    ASSERT_EQ(run(TaskFilterTransforms, params, 3), 1u);
    EXPECT_FALSE(out(params[2])->hasChannel(1));
    EXPECT_TRUE(out(params[2])->hasChannel(2));
    EXPECT_FALSE(out(params[2])->isFull());

    struct Case {
        const char* what;
        uint32_t listed;
        bool inputFiltered;
        bool filtered;
    };
    const Case cases[] = {{"trajectory bone listed", 2, false, true},
                          {"other bone listed", 1, false, false},
                          {"input already filtered", 1, true, true}};
    for (const Case& c : cases) {
        AttribDataTrajectoryDeltaTransform* d = AttribDataTrajectoryDeltaTransform::create(
            mNet->getTempMemoryAllocator(), QVP::Quat(0, 0.6f, 0, 0.8f), QVP::Vector3(1, 2, 3), 0);
        d->m_filteredOut = c.inputFiltered;
        // Only the first entry changes from case to case. The second is still 99, which is no bone
        // of this rig, so it has no influence on the trajectory either.
        ids->getValues()[0] = c.listed;
        TaskParameter tp[4] = {outParam(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM),
                               in(d, AttribDataTrajectoryDeltaTransform::getMemoryRequirements()),
                               in(ids, AttribDataUIntArray::getMemoryRequirements(2)), rigParam()};
        ASSERT_EQ(run(TaskFilterTrajectoryDelta, tp, 4), 1u);
        auto* r = static_cast<AttribDataTrajectoryDeltaTransform*>(tp[0].m_attribDataHandle.m_attribData);
        EXPECT_EQ(r->m_filteredOut != 0, c.filtered) << c.what;
        // The input delta keeps its position (1, 2, 3) even when it is flagged as filtered, so the
        // zero here shows the task writing a neutral delta and not copying the input.
        EXPECT_EQ(r->m_deltaPos.x, c.filtered ? 0.0f : 1.0f) << c.what;
        EXPECT_EQ(r->m_deltaAtt.w, c.filtered ? 1.0f : 0.8f) << c.what;
    }
}

TEST_F(PoseTasksTest, StageTasksOutputTrue)
{
    for (Dispatcher::TaskFn fn :
         {TaskNetworkUpdateRoot, TaskNetworkUpdatePhysics, TaskNetworkUpdateCharacterController}) {
        TaskParameter p[1] = {outParam(ATTRIB_SEMANTIC_ROOT_UPDATED)};
        ASSERT_EQ(run(fn, p, 1), 1u);
        EXPECT_TRUE(static_cast<AttribDataBool*>(p[0].m_attribDataHandle.m_attribData)->getValue());
    }
}

// The inputs after the output come in pairs of a pose and its flags, and a channel is taken only
// if the pose uses it and its flag is set. Channel 1 fails both ways: the first pose does not use
// it, and the second pose's flag for it is off. Channel 2 passes in both pairs, so the 7 of the
// second replaces the 2 of the first.
TEST_F(PoseTasksTest, TheMergedPhysicsPoseTakesFlaggedUsedChannelsLaterPairsWinning)
{
    AttribDataTransformBuffer* first = pose({0, 2});
    AttribDataTransformBuffer* second = pose({0, 1, 2});
    posOf(second->getTransformBuffer(), 2).x = 7.0f;
    AttribDataBoolArray* every = AttribDataBoolArray::create(mNet->getTempMemoryAllocator(), 3);
    AttribDataBoolArray* last = AttribDataBoolArray::create(mNet->getTempMemoryAllocator(), 3);
    for (uint32_t c = 0; c < 3; ++c)
        every->getValues()[c] = 1;
    // Only entry 2 is set, and the test counts on create leaving the others at zero. A nonzero
    // entry 1 would let channel 1 in from the second pose.
    last->getValues()[2] = 1;
    TaskParameter p[6] = {rigParam(),
                          outParam(ATTRIB_SEMANTIC_MERGED_PHYSICS_TRANS_BUFFER),
                          in(first, first->getInstanceMemoryRequirements()),
                          in(every, AttribDataBoolArray::getMemoryRequirements(3)),
                          in(second, second->getInstanceMemoryRequirements()),
                          in(last, AttribDataBoolArray::getMemoryRequirements(3))};
    ASSERT_EQ(run(TaskNetworkMergePhysicsRigTransformBuffers, p, 6), 1u);
    DataBuffer* m = out(p[1]);
    ASSERT_EQ(m->getLength(), 3u) << "one channel per rig bone";
    EXPECT_TRUE(m->hasChannel(0));
    EXPECT_EQ(posOf(m, 0).x, 0.0f) << "from the first pose";
    EXPECT_FALSE(m->hasChannel(1)) << "used only where a flag allows it";
    EXPECT_EQ(posOf(m, 1).x, 11.0f) << "the bind pose stays in an unused channel";
    EXPECT_EQ(posOf(m, 2).x, 7.0f) << "the later pair wins";
    EXPECT_FALSE(m->isFull());

    // The switch's pass-through: a copy, not a reference.
    TaskParameter q[2] = {in(first, first->getInstanceMemoryRequirements()),
                          outParam(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    ASSERT_EQ(run(TaskSwitchPassThroughTransformBuffers, q, 2), 1u);
    EXPECT_NE(q[1].m_attribDataHandle.m_attribData, first);
    EXPECT_EQ(posOf(out(q[1]), 2).x, 2.0f);
    // The copy keeps the gap of its input; nothing is filled from the bind pose here.
    EXPECT_FALSE(out(q[1])->hasChannel(1));
}

TEST_F(PoseTasksTest, CharacterSpaceAndBackGivesTheLocalPose)
{
    AttribDataTransformBuffer* local = pose({0, 1});
    AttribDataTransformBuffer* chars = pose({});
    DataBuffer* l = local->getTransformBuffer();
    DataBuffer* c = chars->getTransformBuffer();
    // The output starts with no used channels. The root is at (0, 1, 2) without rotation and bone
    // 1 has the offset (1, 1, 2), so bone 1 ends at (1, 2, 4).
    ASSERT_TRUE(calculateCharSpaceTransforms(mRig, l, c));
    // Bone 1 sits at the root's position plus its own offset turned by the
    // root's orientation (identity here).
    EXPECT_NEAR(posOf(c, 1).x, 1.0f, 1e-6f);
    EXPECT_NEAR(posOf(c, 1).y, 2.0f, 1e-6f);
    EXPECT_FALSE(c->hasChannel(2));
    EXPECT_EQ(posOf(c, 2).x, 12.0f) << "an unused channel takes the bind pose";
    // A bone's local transform is computed from its parent's character space transform. Working in
    // place therefore requires that a parent is not overwritten while a child still needs it.
    ASSERT_TRUE(calculateLocalSpaceTransforms(mRig, c, c)) << "in place";
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(posOf(c, i).x, posOf(l, i).x, 1e-5f) << i;
        EXPECT_NEAR(posOf(c, i).y, posOf(l, i).y, 1e-5f) << i;
        EXPECT_NEAR(quatOf(c, i).z, quatOf(l, i).z, 1e-5f) << i;
        EXPECT_NEAR(quatOf(c, i).w, quatOf(l, i).w, 1e-5f) << i;
    }
    // The way back does not restore the bind pose's 12 in an unused channel, so the round trip
    // preserves used channels only.
    EXPECT_EQ(posOf(c, 2).x, 0.0f) << "unused: zero position";
    EXPECT_EQ(quatOf(c, 2).w, 1.0f) << "unused: identity";
}

TEST_F(PoseTasksTest, MirroringReflectsAcrossTheAxisAndKeepsListedBones)
{
    AttribDataTransformBuffer* a = pose({0});
    DataBuffer* b = a->getTransformBuffer();
    posOf(b, 0) = QVP::Vector3(1, 2, 3);
    quatOf(b, 0) = QVP::Quat(0.1f, 0.2f, 0.3f, 0.9f);
    // Reflection across x negates the position's x and the quaternion's y and z. These are pure
    // sign changes, so exact comparison works and the quaternion need not have unit length.
    subTaskMirrorTransformsWithMapping(3, 0, nullptr, b);
    EXPECT_EQ(posOf(b, 0).x, -1.0f);
    EXPECT_EQ(posOf(b, 0).y, 2.0f);
    EXPECT_EQ(quatOf(b, 0).x, 0.1f);
    EXPECT_EQ(quatOf(b, 0).y, -0.2f);
    EXPECT_EQ(quatOf(b, 0).z, -0.3f);

    // The whole task: hips and spine swap sides; the spine is kept as it was.
    Mapping* m = Mapping::create(mNet->getTempMemoryAllocator(), 0, 0, 0, 0);
    // Axis 0 is x, as in the direct call above.
    m->m_axis = 0;
    AttribDataTransformBuffer* src = pose({0, 1, 2});
    posOf(src->getTransformBuffer(), 1) = QVP::Vector3(4, 0, 0);
    AttribDataUIntArray* keep = AttribDataUIntArray::create(mNet->getTempMemoryAllocator(), 1);
    keep->getValues()[0] = 2;
    TaskParameter params[5] = {rigParam(), in(m, Mapping::getMemoryRequirements(0, 0, 0, 0)),
                               in(keep, AttribDataUIntArray::getMemoryRequirements(1)),
                               in(src, src->getInstanceMemoryRequirements()),
                               outParam(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    ASSERT_EQ(run(TaskMirrorTransforms, params, 5), 1u);
    DataBuffer* o = out(params[4]);
    // In character space bone 1 is at (4, 1, 2) and its reflection at (-4, 1, 2). Taking away the
    // root's (0, 1, 2), which the reflection does not move, leaves a local x of -4.
    EXPECT_NEAR(posOf(o, 1).x, -4.0f, 1e-5f) << "reflected in character space, back in local";
    EXPECT_EQ(posOf(o, 2).x, 2.0f) << "a kept bone keeps its local transform";
    EXPECT_TRUE(o->isFull());

    AttribDataTrajectoryDeltaTransform* d = AttribDataTrajectoryDeltaTransform::create(
        mNet->getTempMemoryAllocator(), QVP::Quat(0, 0.6f, 0, 0.8f), QVP::Vector3(1, 2, 3), 0);
    // The same delta goes in twice and only its flag changes. Unfiltered it is reflected, so x
    // becomes -1 and the quaternion's y becomes -0.6 while w stays 0.8; filtered it comes out as
    // zero and identity, still flagged.
    for (bool filtered : {false, true}) {
        d->m_filteredOut = filtered;
        keep->getValues()[0] = 1; // not the trajectory bone
        TaskParameter tp[5] = {outParam(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM),
                               in(m, Mapping::getMemoryRequirements(0, 0, 0, 0)),
                               in(keep, AttribDataUIntArray::getMemoryRequirements(1)), rigParam(),
                               in(d, AttribDataTrajectoryDeltaTransform::getMemoryRequirements())};
        ASSERT_EQ(run(TaskMirrorTrajectoryDelta, tp, 5), 1u);
        auto* r = static_cast<AttribDataTrajectoryDeltaTransform*>(tp[0].m_attribDataHandle.m_attribData);
        EXPECT_EQ(r->m_filteredOut != 0, filtered);
        EXPECT_EQ(r->m_deltaPos.x, filtered ? 0.0f : -1.0f);
        EXPECT_EQ(r->m_deltaAtt.y, filtered ? 0.0f : -0.6f);
        EXPECT_EQ(r->m_deltaAtt.w, filtered ? 1.0f : 0.8f);
    }
}

} // namespace

} // namespace pose_tasks_test
