// Stored networks of real node types, registered through the ordered
// registration, located, instantiated and stepped: each frame's pose is the
// blend computed directly from the clips' own sampled poses and the weight
// the control value maps to through the operator chain.
#include "KxClipFixtures.h"
#include "KxNodeFixture.h"
#include "KxTestHost.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxBlendOps.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeRegistration.h"
#include "kxNodes.h"
#include "kxPhysicsNull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>
#include <memory>

namespace nodes_end_to_end_test {

namespace {

using namespace KX;
using kxtest::AlignedRecord;
using kxtest::NodeNetworkBuilder;

using NodesEndToEnd = kxtest::NodeNetworkTest;

TEST_F(NodesEndToEnd, ABlendOfTwoClipsOnAnOperatorChainMatchesTheDirectBlend)
{
    // The graph is built from the control upwards: lean feeds the absolute value, that feeds the
    // halving operator, and its result weighs the two clips under the blend. Each builder call
    // returns the node id that the next one takes as its input or parent.
    NodeNetworkBuilder b;
    const uint16_t lean = b.controlFloat("lean", 0.0f);
    const uint16_t absolute = b.floatOperator("abs", kxtest::fn::kImmOpFloat, {lean});
    b.tie(absolute, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
          [](auto& r) { return AttribDataFloatOperation::init(r, 6, 0); });
    const uint16_t half = b.floatOperator("half", kxtest::fn::kImmConst, {absolute});
    b.tie(half, ATTRIB_SEMANTIC_2_FLOAT_OPERATION, 0xFFFF,
          [](auto& r) { return AttribData2FloatOperation::init(r, 0, 0); });
    // This constant is the factor of the halving operator: a control of 1.0 leaves the chain as
    // 0.5 before the blend maps it into its own range.
    b.tie(half, ATTRIB_SEMANTIC_FLOAT_CONST, 0xFFFF, [](auto& r) { return AttribDataFloat::init(r, 0.5f, 0); });
    // The last two arguments are the input range that becomes weight 0 to 1. An input of 0.3 gives
    // (0.3 - 0.1) / 0.8 = 0.25.
    const uint16_t blend = b.blend2("blend", 0, half, 0.1f, 0.9f);
    const uint16_t walk = b.clip("walk", blend, 0, mAssets->rig());
    const uint16_t run = b.clip("run", blend, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    // The pose is read through getRootOutput below, so the blend has to be the root for that pose
    // to be the blended one.
    ASSERT_EQ(mNet->getRootNodeID(), blend);

    // Control values and the weight the chain maps them to: |x| / 2 between
    // 0.1 and 0.9; a NaN control counts as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // For example, -1.8 becomes 0.9 after the chain, the top of the range, so its weight is 1. 1.5
    // becomes 0.75 and (0.75 - 0.1) / 0.8 = 0.8125. 2.5 becomes 1.25 and is clamped to 1, while
    // 0.2 becomes 0.1 and gives exactly 0.
    const struct {
        float control;
        float weight;
    } frames[] = {{0.0f, 0.0f},  {-0.6f, 0.25f}, {1.0f, 0.5f},   {1.5f, 0.8125f}, {2.5f, 1.0f},
                  {-1.8f, 1.0f}, {0.2f, 0.0f},   {1.2f, 0.625f}, {nan, 0.0f}};
    kxtest::PoseBuffer a(kxtest::kNodeRigBones), c(kxtest::kNodeRigBones), expected(kxtest::kNodeRigBones);
    for (const auto& f : frames) {
        setControl(lean, f.control);
        ASSERT_NO_FATAL_FAILURE(step(1.0f / 30.0f));
        // The times are read after the step, so the clips are sampled directly at the very time
        // the network used for this frame's pose.
        const float t0 = sampleTime(walk), t1 = sampleTime(run);
        EXPECT_FLOAT_EQ(t0, t1) << "both clips play on the network's time";
        ASSERT_TRUE(
            mAssets->clip(0)->animComputeAtTime(t0, mAssets->rig(), mAssets->map(0), 0, nullptr, a.buffer, nullptr));
        ASSERT_TRUE(
            mAssets->clip(1)->animComputeAtTime(t1, mAssets->rig(), mAssets->map(1), 0, nullptr, c.buffer, nullptr));
        NodeBinEntry* weight = mNet->getAttribDataNodeBinEntry(
            {blend, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, mNet->getCurrentFrameNo()});
        ASSERT_NE(weight, nullptr);
        // The network's own weight, not the table's, goes into the expected blend. Rounding in the
        // operator chain is thus absorbed by the 1e-6 tolerance here and cannot disturb the exact
        // pose comparison below.
        const float w = static_cast<AttribDataFloat*>(weight->m_attribDataHandle.m_attribData)->m_value;
        EXPECT_NEAR(w, f.weight, 1e-6f) << "control " << f.control;
        ASSERT_TRUE(BlendOpsBase::interpQuatInterpPosPartial(expected.buffer, a.buffer, c.buffer, w));
        NodeBinEntry* out = mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        ASSERT_NE(out, nullptr);
        auto* pose =
            static_cast<AttribDataTransformBuffer*>(out->m_attribDataHandle.m_attribData)->getTransformBuffer();
        ASSERT_EQ(pose->getLength(), expected.buffer->getLength());
        // Element 0 of the transform buffer holds positions and element 1 rotations. The loop
        // starts at bone 1, so bone 0 is not compared.
        for (uint32_t bone = 1; bone < kxtest::kNodeRigBones; ++bone) {
            const auto* p = static_cast<const QVP::Vector3*>(pose->getElementData(0));
            const auto* q = static_cast<const QVP::Quat*>(pose->getElementData(1));
            // The distance must be exactly zero: both poses come from the same clips, times and
            // weight, so any difference means the network took another path through the
            // arithmetic.
            EXPECT_EQ(kxtest::posDistance(p[bone], expected.pos(bone)), 0.0f)
                << "control " << f.control << " bone " << bone;
            EXPECT_EQ(kxtest::quatDistance(q[bone], expected.quat(bone)), 0.0f)
                << "control " << f.control << " bone " << bone;
        }
    }
    // Nine steps of 1/30 s add up to 0.3 s. Even if the first one did not advance the clip, the
    // remaining eight would give about 0.267 s, still above the bound.
    EXPECT_GT(sampleTime(walk), 0.25f) << "the clips advanced frame by frame";
}

TEST_F(NodesEndToEnd, AManyWayBlendChangesPairAsTheValueMovesAndDeletesTheChildrenThatLeave)
{
    NodeNetworkBuilder b;
    const uint16_t x = b.controlFloat("x", 0.5f);
    // Child k sits at value k, so the control value reads directly as a position between two
    // neighbouring clips.
    const uint16_t blend = b.blendN("blendN", 0, x, {0.0f, 1.0f, 2.0f, 3.0f});
    uint16_t clips[4];
    for (uint32_t k = 0; k < 4; ++k)
        clips[k] = b.clip("clip" + std::to_string(k), blend, k, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    // A value between two sources takes that pair: 1.5 gives children 1 and 2 at 0.5. On an inner
    // source the lower pair wins, so 2.0 is children 1 and 2 at weight 1, not 2 and 3 at 0. Values
    // past an end clamp, but infinity falls back to the first pair at weight 0, not to the last.
    // The repeated 1.5 covers a frame in which the pair stays the same.
    const struct {
        float x;
        uint32_t lower, upper;
        float weight;
    } steps[] = {{0.5f, 0, 1, 0.5f},
                 {1.5f, 1, 2, 0.5f},
                 {1.5f, 1, 2, 0.5f},
                 {3.5f, 2, 3, 1.0f},
                 {-1.0f, 0, 1, 0.0f},
                 {2.0f, 1, 2, 1.0f},
                 {std::numeric_limits<float>::infinity(), 0, 1, 0.0f}};
    // Remembers which clips have ever been in the pair, so the final loop can show that the steps
    // gave all four a turn.
    bool wasActive[4] = {};
    for (const auto& s : steps) {
        setControl(x, s.x);
        ASSERT_NO_FATAL_FAILURE(step(1.0f / 30.0f));
        const NodeConnections* c = mNet->getActiveNodeConnections(blend);
        ASSERT_EQ(c->m_numActiveChildNodes, 2u);
        EXPECT_EQ(c->m_activeChildNodeIDs[0], clips[s.lower]) << s.x;
        EXPECT_EQ(c->m_activeChildNodeIDs[1], clips[s.upper]) << s.x;
        // The address carries the current frame number, so a weight left over from an earlier step
        // cannot satisfy the lookup.
        NodeBinEntry* weight = mNet->getAttribDataNodeBinEntry(
            {blend, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, mNet->getCurrentFrameNo()});
        ASSERT_NE(weight, nullptr);
        EXPECT_FLOAT_EQ(static_cast<AttribDataFloat*>(weight->m_attribDataHandle.m_attribData)->m_value, s.weight);
        for (uint32_t k = 0; k < 4; ++k) {
            const bool active = k == s.lower || k == s.upper;
            // A child that left the pair has no data left; one that stayed
            // keeps its sync track from frame to frame.
            NodeBinEntry* track = mNet->getAttribDataNodeBinEntry(
                {clips[k], 0xFFFF, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, 0xFFFF, AttribAddress::kAnyValidFrame});
            // The lookup above accepts any valid frame, which finds a track kept from an earlier
            // frame as well. It must therefore come back empty for a child that has left, whatever
            // frame its data was written in.
            EXPECT_EQ(track != nullptr, active) << "clip " << k << " at " << s.x;
            // This is stricter than the track check: the bin's whole attribute list has to be
            // empty, not only the sync track. The step from 3.5 to -1.0 replaces both children at
            // once.
            if (!active)
                EXPECT_EQ(mNet->getNodeBin(clips[k])->m_attributes, nullptr) << "clip " << k << " at " << s.x;
            wasActive[k] = wasActive[k] || active;
        }
        NodeBinEntry* out = mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        EXPECT_NE(out, nullptr);
    }
    for (bool a : wasActive)
        EXPECT_TRUE(a);
}

TEST_F(NodesEndToEnd, AFeatherBlendWeighsEachBoneByItsOwnWeight)
{
    NodeNetworkBuilder b;
    const uint16_t x = b.controlFloat("x", 0.6f);
    // Bone 1 keeps child 0, bone 2 follows half the weight, bones past the
    // array the plain weight.
    const uint16_t blend = b.feather("feather", 0, x, {1.0f, 0.0f, 0.5f});
    const uint16_t walk = b.clip("walk", blend, 0, mAssets->rig());
    const uint16_t run = b.clip("run", blend, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    ASSERT_NO_FATAL_FAILURE(step(1.0f / 30.0f));
    kxtest::PoseBuffer a(kxtest::kNodeRigBones), c(kxtest::kNodeRigBones), expected(kxtest::kNodeRigBones);
    ASSERT_TRUE(mAssets->clip(0)->animComputeAtTime(sampleTime(walk), mAssets->rig(), mAssets->map(0), 0, nullptr,
                                                    a.buffer, nullptr));
    ASSERT_TRUE(mAssets->clip(1)->animComputeAtTime(sampleTime(run), mAssets->rig(), mAssets->map(1), 0, nullptr,
                                                    c.buffer, nullptr));
    // This array has to match the one given to the feather node above, and the 3 passed below is
    // its length. A change to only one of them makes the poses differ.
    const float bones[] = {1.0f, 0.0f, 0.5f};
    ASSERT_TRUE(BlendOpsBase::interpQuatInterpPosPartialFeathered(expected.buffer, a.buffer, c.buffer, 0.6f, 3, bones));
    auto* pose = static_cast<AttribDataTransformBuffer*>(
                     mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)->m_attribDataHandle.m_attribData)
                     ->getTransformBuffer();
    const auto* p = static_cast<const QVP::Vector3*>(pose->getElementData(0));
    for (uint32_t bone = 1; bone < kxtest::kNodeRigBones; ++bone)
        EXPECT_EQ(kxtest::posDistance(p[bone], expected.pos(bone)), 0.0f) << bone;
    // The loop above rests on the feathered blend function being right. These last two checks
    // compare with child 0's own sampled pose instead, so they would also notice a mistake inside
    // that function.
    EXPECT_EQ(kxtest::posDistance(p[1], a.pos(1)), 0.0f) << "bone weight 0 keeps child 0";
    EXPECT_GT(kxtest::posDistance(p[4], a.pos(4)), 0.0f) << "bones past the array blend with the plain weight";
}

// Calls the pair search directly on an array in local memory, without a network or fixture, so its
// edge cases can be listed row by row.
TEST(NodeFunctionTables, ManyWayPairsAndWeights)
{
    // The array is placed inside this block and does not own it, so the block must outlive every
    // use of w. The resource states the size and the 16-byte alignment that the declaration
    // provides.
    alignas(16) uint8_t block[64];
    QVP::Memory::Resource r{block, {sizeof(block), 16}};
    AttribDataFloatArray* w = AttribDataFloatArray::init(r, 4, 0);
    const float values[] = {0.0f, 1.0f, 2.0f, 3.0f};
    std::copy(values, values + 4, w->getValues());
    // The weight is the distance into the pair: 2.5 lies between 2 and 3, giving (2.5 - 2) / (3 -
    // 2) = 0.5. NaN is answered like a value below the first source, with pair 0 and 1 at weight
    // 0.
    const struct {
        float x;
        uint16_t lower, upper;
        float weight;
    } rows[] = {{-1.0f, 0, 1, 0.0f},
                {0.0f, 0, 1, 0.0f},
                {0.25f, 0, 1, 0.25f},
                {2.0f, 1, 2, 1.0f},
                {2.5f, 2, 3, 0.5f},
                {5.0f, 2, 3, 1.0f},
                {std::numeric_limits<float>::quiet_NaN(), 0, 1, 0.0f}};
    for (const auto& row : rows) {
        // The starting values are not valid answers, so a call that returned true without writing
        // its outputs would fail the comparisons.
        float weight = -1;
        uint16_t lower = 99, upper = 99;
        ASSERT_TRUE(findActiveSourceIndexesAndBlendWeight(row.x, w, weight, lower, upper));
        EXPECT_EQ(lower, row.lower) << row.x;
        EXPECT_EQ(upper, row.upper) << row.x;
        EXPECT_FLOAT_EQ(weight, row.weight) << row.x;
    }
    // The array is rewritten in place as 0, 0, 1 and shortened to three values. The first pair
    // then has no width, and dividing by it would be 0 / 0, a NaN, where weight 0 is expected.
    w->getValues()[0] = 0.0f, w->getValues()[1] = 0.0f, w->getValues()[2] = 1.0f, w->m_numValues = 3;
    float weight = -1;
    uint16_t lower = 99, upper = 99;
    ASSERT_TRUE(findActiveSourceIndexesAndBlendWeight(0.0f, w, weight, lower, upper));
    EXPECT_EQ(lower, 0u);
    EXPECT_EQ(weight, 0.0f) << "equal neighbours never divide";
    // One value cannot form a pair, so the function reports failure.
    w->m_numValues = 1;
    EXPECT_FALSE(findActiveSourceIndexesAndBlendWeight(0.0f, w, weight, lower, upper));
}

TEST_F(NodesEndToEnd, AThreeClipSequencePlaysInOrderAndStaysOnTheLast)
{
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "not looping");
        NodeNetworkBuilder b;
        const uint16_t seq = b.sequence("sequence", 0, loop);
        uint16_t clips[3];
        for (uint32_t k = 0; k < 3; ++k)
            clips[k] = b.clip("clip" + std::to_string(k), seq, k, mAssets->rig(), false);
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        std::vector<uint16_t> played;
        // Sixteen steps of 0.5 s cover 8 s, which has to be enough to pass through all three clips
        // and, when looping, to come back to the first.
        for (int frame = 0; frame < 16; ++frame) {
            ASSERT_NO_FATAL_FAILURE(step(0.5f));
            const NodeConnections* c = mNet->getActiveNodeConnections(seq);
            ASSERT_EQ(c->m_numActiveChildNodes, 1u);
            // Only changes of the active child are recorded: frames playing 0, 0, 1, 1, 2 leave 0,
            // 1, 2. Staying on a clip adds nothing, so the list does not depend on how many frames
            // each one lasts.
            if (played.empty() || played.back() != c->m_activeChildNodeIDs[0])
                played.push_back(c->m_activeChildNodeIDs[0]);
            // Only the active child keeps data; the one left behind lost it.
            for (uint16_t clip : clips)
                if (clip != c->m_activeChildNodeIDs[0])
                    EXPECT_EQ(mNet->getNodeBin(clip)->m_attributes, nullptr) << "clip " << clip << " frame " << frame;
            EXPECT_NE(mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER), nullptr);
        }
        const std::vector<uint16_t> once = {clips[0], clips[1], clips[2]};
        // Exact equality covers both halves of the test's name: the clips came in order, and
        // nothing followed the last one in the remaining frames.
        if (!loop) {
            EXPECT_EQ(played, once);
        } else {
            // Only the first four entries are compared, since how far the loop gets afterwards
            // depends on the clips' lengths. The fatal size check also keeps begin() + 4 inside
            // the vector.
            ASSERT_GE(played.size(), 4u);
            EXPECT_EQ(std::vector<uint16_t>(played.begin(), played.begin() + 4),
                      (std::vector<uint16_t>{clips[0], clips[1], clips[2], clips[0]}));
        }
        // The next pass instantiates a different network in the same fixture, so this one is
        // dropped first.
        dropNetwork();
    }
}

TEST_F(NodesEndToEnd, ASwitchPicksItsChildByWeightOrOnlyAtItsEnd)
{
    for (bool onlyAtEnd : {false, true}) {
        SCOPED_TRACE(onlyAtEnd ? "only at the end" : "every frame");
        NodeNetworkBuilder b;
        const uint16_t w = b.controlFloat("w", 0.0f);
        const uint16_t sw = b.switchNode("switch", 0, w, onlyAtEnd);
        uint16_t clips[4];
        for (uint32_t k = 0; k < 4; ++k)
            clips[k] = b.clip("clip" + std::to_string(k), sw, k, mAssets->rig(), false);
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Weights and the child an immediate switch picks: quarters of the
        // range; below 0, NaN or above 1 clamp.
        const struct {
            float w;
            uint32_t child;
        } steps[] = {{0.0f, 0}, {0.2499f, 0}, {0.25f, 1}, {0.6f, 2}, {1.0f, 3}, {7.0f, 3}, {-0.5f, 0}, {nan, 0}};
        // The waiting switch is expected to stay on child 0 through all eight steps, 2 s in total,
        // whatever the weight. More steps, longer ones or shorter clips could let it reach its end
        // and pick again.
        uint32_t expectAtEnd = 0;
        for (const auto& s : steps) {
            setControl(w, s.w);
            ASSERT_NO_FATAL_FAILURE(step(0.25f));
            const uint16_t active = mNet->getActiveNodeConnections(sw)->m_activeChildNodeIDs[0];
            if (!onlyAtEnd)
                EXPECT_EQ(active, clips[s.child]) << s.w;
            else
                EXPECT_EQ(active, clips[expectAtEnd]) << "a switch told to wait keeps its first child until it ends";
        }
        dropNetwork();
    }
    // The same selection called directly, with the child count as a parameter. With a single child
    // every weight has to land on index 0, as the row with 0.5 shows.
    const struct {
        float w;
        uint32_t n;
        uint16_t index;
    } rows[] = {{0.0f, 4, 0}, {0.25f, 4, 1}, {0.2499f, 4, 0}, {1.0f, 4, 3}, {2.0f, 4, 3}, {-0.5f, 4, 0}, {0.5f, 1, 0}};
    for (const auto& r : rows) {
        uint16_t index = 99;
        ASSERT_TRUE(findActiveSourceIndex(r.w, r.n, index));
        EXPECT_EQ(index, r.index) << r.w;
    }
    uint16_t index = 0;
    // With no children there is no index to return, so the call fails instead of clamping.
    EXPECT_FALSE(findActiveSourceIndex(0.5f, 0, index));
}

TEST_F(NodesEndToEnd, TheMirrorQueuesItsTasksByWhatDrivesItsParent)
{
    // Below a time-driven blend the mirror takes the time forms of its
    // tasks, while the clip below it follows the mirror's sync events.
    NodeNetworkBuilder b;
    const uint16_t x = b.controlFloat("x", 0.5f);
    // The blend gets its second child from the plain clip below, whose id is not needed because
    // only the mirror's branch is inspected.
    const uint16_t blend = b.blend2("blend", 0, x);
    const uint16_t mirror = b.mirror("mirror", blend);
    const uint16_t mirrored = b.clip("mirrored", mirror, 0, mAssets->rig());
    b.clip("plain", blend, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_NO_FATAL_FAILURE(step(1.0f / 30.0f));
        const NodeBin* bin = mNet->getNodeBin(mirror);
        // This list and the next together cover the ids 56 to 64, so each task in that span is
        // either required or ruled out. Checking the absent ones matters too: a mirror that queued
        // both forms would pass the first loop alone.
        for (uint32_t task : {64u, 59u, 61u, 56u, 57u})
            EXPECT_NE(bin->findQueuedTask(task), nullptr) << "task " << task;
        for (uint32_t task : {63u, 58u, 60u, 62u})
            EXPECT_EQ(bin->findQueuedTask(task), nullptr) << "task " << task;
        // The clip below is fed the mirror's own sync-event position.
        EXPECT_NE(mNet->getNodeBin(mirrored)->findQueuedTask(CoreTaskIDs::TaskAnimSyncEventsUpdateSyncEventPos),
                  nullptr);
        EXPECT_NE(mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER), nullptr);
    }
}

TEST_F(NodesEndToEnd, ASyncEventBlendKeepsBothChildrenAtTheSameSyncEventPosition)
{
    NodeNetworkBuilder b;
    const uint16_t x = b.controlFloat("x", 0.3f);
    const uint16_t blend = b.blend2SyncEvents("blend", 0, x);
    const uint16_t even = b.clip("even", blend, 0, mAssets->rig());
    const uint16_t uneven = b.clip("uneven", blend, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    // The lambda returns a value, so it cannot use a fatal assertion, which needs a void function.
    // A missing entry is recorded as a failure and replaced by a position no clip should report,
    // which avoids reading through null.
    auto syncPos = [&](uint16_t node) {
        NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(
            {node, 0xFFFF, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, 0xFFFF, mNet->getCurrentFrameNo()});
        EXPECT_NE(e, nullptr) << "node " << node;
        return e ? static_cast<AttribDataUpdateSyncEventPlaybackPos*>(e->m_attribDataHandle.m_attribData)->m_absPosAdj
                 : SyncEventPos{99, -1.0f};
    };
    std::vector<uint32_t> events;
    for (int frame = 0; frame < 80; ++frame) {
        ASSERT_NO_FATAL_FAILURE(step(1.0f / 30.0f));
        // Both clips must be driven by the sync-event position and not by time. With the time task
        // queued they would advance at their own pace and drift apart.
        for (uint16_t clip : {even, uneven}) {
            EXPECT_NE(mNet->getNodeBin(clip)->findQueuedTask(CoreTaskIDs::TaskAnimSyncEventsUpdateSyncEventPos),
                      nullptr);
            EXPECT_EQ(mNet->getNodeBin(clip)->findQueuedTask(CoreTaskIDs::TaskAnimSyncEventsUpdateTimePos), nullptr);
        }
        const SyncEventPos a = syncPos(even), c = syncPos(uneven);
        // The event index has to match exactly, while the fraction within the event may differ by
        // rounding up to 1e-4.
        EXPECT_EQ(a.m_index, c.m_index) << "frame " << frame;
        EXPECT_NEAR(a.m_fraction, c.m_fraction, 1e-4f) << "frame " << frame;
        // Event indices are recorded only when they change, so four entries mean at least three
        // crossings within the 80 frames, about 2.67 s. Without that, agreement inside the first
        // event alone would be enough to pass.
        if (events.empty() || events.back() != a.m_index)
            events.push_back(a.m_index);
    }
    EXPECT_GE(events.size(), 4u) << "the children passed every event together";
    EXPECT_NE(mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER), nullptr);
}

} // namespace

} // namespace nodes_end_to_end_test
