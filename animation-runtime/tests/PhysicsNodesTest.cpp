// The physics node and the physics grouper on the null back end: stored
// networks stepped over clips (the node hands on its child's pose and
// trajectory, or the bind pose; the grouper merges two clips by its table),
// the definition checks, and the grouper's and physics node's tasks run
// directly on poses and masks of the wrong sizes.
#include "KxNodeFixture.h"
#include "KxTaskFixture.h"

#include "kxAttribDataArrays.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxEventTrack.h"
#include "kxNodePhysics.h"
#include "kxPhysicsNull.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace physics_nodes_test {

namespace {

using namespace KX;
using kxtest::NodeNetworkBuilder;
using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;
namespace fn = kxtest::fn;

using kxtest::posAt;
using kxtest::quatAt;

// Compares with exact ==, no tolerance, because the nodes and tasks under test are expected to
// hand channels on bit for bit rather than recompute them. The two channel indices are separate so
// that a caller can compare different slots. A failed ASSERT here leaves just this helper; the
// calling loop goes on to the next channel.
void expectSameChannel(const DataBuffer* got, uint32_t c, const DataBuffer* want, uint32_t wc, const std::string& what)
{
    ASSERT_EQ(got->hasChannel(c), want->hasChannel(wc)) << what << " channel " << c;
    // Both sides agree that the channel is unused at this point, so its stored position and
    // rotation carry no meaning and are not compared.
    if (!want->hasChannel(wc))
        return;
    const Vector3 &p = posAt(got, c), &q = posAt(want, wc);
    const Quat &a = quatAt(got, c), &b = quatAt(want, wc);
    EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << what << " channel " << c;
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << what << " channel " << c;
}

// Shared helpers for stepping a stored network and reading what its nodes put out. The usual order
// is: build, instantiate, keep the outputs to be compared, step, then read with current or poseOf.
class PhysicsNetwork : public kxtest::NodeNetworkTest {
protected:
    // Keeps the node's output of the semantic readable after each update.
    void keep(uint16_t node, uint16_t semantic, uint16_t lifespan = 1)
    {
        // Has to be called after instantiate, since it registers with the live network, and before
        // the step whose output is to be read. The lifespan matters when a later frame looks back:
        // the initialisation test passes 3 so that the poses of the two frames before the current
        // one can still be found.
        ASSERT_TRUE(mNet->addPostUpdateAccessAttrib({node, 0xFFFF, semantic, 0xFFFF, AttribAddress::kAnyValidFrame},
                                                    lifespan, true));
    }
    // The network node's stages around the physics step.
    static void addNetworkStages(NodeNetworkBuilder& b)
    {
        // Each pair is a semantic and the id stored for it in node 0's queuing table. Tests that
        // set a physics rig call this on the builder before instantiate, because the table belongs
        // to the definition the network is made from.
        const uint32_t stages[][2] = {{ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_UPDATED, 85},
                                      {ATTRIB_SEMANTIC_PHYSICS_UPDATED, 86},
                                      {ATTRIB_SEMANTIC_ROOT_UPDATED, 87},
                                      {ATTRIB_SEMANTIC_MERGED_PHYSICS_TRANS_BUFFER, 88}};
        for (const auto& st : stages)
            b.node(0).queuingIds[st[0]] = st[1];
    }
    // Finds a node's output by the current frame number, so a value left over from an earlier
    // frame is not taken for this one. A missing entry or a wrong type is recorded as a failure
    // and gives null; the test itself goes on, so callers have to check the pointer before they
    // use it.
    template <typename T> T* current(uint16_t node, uint16_t semantic)
    {
        NodeBinEntry* e = mNet->getAttribDataNodeBinEntry({node, 0xFFFF, semantic, 0xFFFF, mNet->getCurrentFrameNo()});
        AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
        EXPECT_TRUE(a && a->m_type == T::sm_type) << "node " << node << " semantic " << semantic;
        // The check is repeated because EXPECT_TRUE does not stop the function; the static_cast
        // may be reached only when the type tag matches.
        return a && a->m_type == T::sm_type ? static_cast<T*>(a) : nullptr;
    }
    // Gives a pointer into the network's own data, not a copy. Callers fetch it again after each
    // step, and a test that needs older poses copies the numbers out.
    DataBuffer* poseOf(uint16_t node)
    {
        auto* a = current<AttribDataTransformBuffer>(node, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        return a ? a->getTransformBuffer() : nullptr;
    }
    // Exact comparison again, as the trajectory is chosen from a child and not blended. A null on
    // either side fails the ASSERT before anything is read, so results of current can be passed in
    // unchecked.
    static void expectSameDelta(const AttribDataTrajectoryDeltaTransform* got,
                                const AttribDataTrajectoryDeltaTransform* want)
    {
        ASSERT_TRUE(got && want);
        EXPECT_TRUE(got->m_deltaPos.x == want->m_deltaPos.x && got->m_deltaPos.y == want->m_deltaPos.y &&
                    got->m_deltaPos.z == want->m_deltaPos.z);
        EXPECT_TRUE(got->m_deltaAtt.x == want->m_deltaAtt.x && got->m_deltaAtt.y == want->m_deltaAtt.y &&
                    got->m_deltaAtt.z == want->m_deltaAtt.z && got->m_deltaAtt.w == want->m_deltaAtt.w);
    }
    // Null counts as not identity, so a missing output fails the expectation instead of crashing
    // the test. The rotation has to be exactly (0, 0, 0, 1); the equivalent (0, 0, 0, -1) is
    // refused.
    static bool isIdentity(const AttribDataTrajectoryDeltaTransform* d)
    {
        return d && d->m_deltaPos.x == 0 && d->m_deltaPos.y == 0 && d->m_deltaPos.z == 0 && d->m_deltaAtt.x == 0 &&
               d->m_deltaAtt.y == 0 && d->m_deltaAtt.z == 0 && d->m_deltaAtt.w == 1;
    }
};

// The physics node has no rig here, so its output can be checked directly against the clip below
// it: pose, trajectory delta and an event buffer that exists but is empty.
TEST_F(PhysicsNetwork, NodeWorkingFromItsInputHandsOnTheChildsPoseAndTrajectoryWithNoEvents)
{
    NodeNetworkBuilder b;
    const uint16_t physics = b.physicsNode("physics", 0, true, 1);
    const uint16_t clip = b.clip("clip", physics, 0, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    // The clip's outputs are consumed inside the update, so they must be kept for the comparison
    // afterwards. The macro around keep is needed because the ASSERT in keep returns from keep
    // alone and would not stop the test.
    for (uint16_t s : {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM})
        ASSERT_NO_FATAL_FAILURE(keep(clip, s));
    for (uint16_t s : {ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER})
        ASSERT_NO_FATAL_FAILURE(keep(physics, s));
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_NO_FATAL_FAILURE(step(0.1f));
        // No rig: the set-up's method 1 is not asked for.
        EXPECT_EQ(mNet->m_rootControlMethod, 0);
        DataBuffer* out = poseOf(physics);
        DataBuffer* in = poseOf(clip);
        ASSERT_TRUE(out && in);
        // The loop below runs over the input's length and uses the same index on the output, so
        // the lengths have to match before any channel is read.
        ASSERT_EQ(out->getLength(), in->getLength());
        for (uint32_t c = 0; c < in->getLength(); ++c)
            expectSameChannel(out, c, in, c, "frame " + std::to_string(frame));
        expectSameDelta(
            current<AttribDataTrajectoryDeltaTransform>(physics, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM),
            current<AttribDataTrajectoryDeltaTransform>(clip, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM));
        auto* events = current<AttribDataSampledEvents>(physics, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
        // The buffer itself must be there even though nothing was triggered: an absent buffer is a
        // failure, not another way of saying no events.
        ASSERT_NE(events, nullptr);
        EXPECT_EQ(events->getDiscreteBuffer()->getNumTriggeredEvents(), 0u);
    }
}

TEST_F(PhysicsNetwork, NodeWithoutInputGivesTheBindPoseAndNoMotion)
{
    NodeNetworkBuilder b;
    // No clip below the node names a rig here, so the builder is given one directly. The bind pose
    // that the node puts out is taken from it.
    b.rig(mAssets->rig());
    const uint16_t physics = b.physicsNode("physics", 0, false);
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    ASSERT_NO_FATAL_FAILURE(keep(physics, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM));
    // A second frame shows that the result stays the bind pose with no motion, and that nothing is
    // carried over from the first update.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_NO_FATAL_FAILURE(step(0.1f));
        DataBuffer* out = poseOf(physics);
        const DataBuffer* bind = mAssets->rig()->getBindPose()->getTransformBuffer();
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->getLength(), kxtest::kNodeRigBones);
        for (uint32_t c = 0; c < out->getLength(); ++c)
            expectSameChannel(out, c, bind, c, "bind pose");
        EXPECT_TRUE(isIdentity(
            current<AttribDataTrajectoryDeltaTransform>(physics, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM)));
    }
}

TEST_F(PhysicsNetwork, GrouperTakesEachChannelFromTheChildItsTableNames)
{
    // Per case: the table, whether the base's trajectory wins a tie, and
    // whether the override is a physics node asking for method 1 (which
    // weighs less than the base's missing method, counted as 2).
    const struct {
        // Indexed by channel: 0 takes the channel from the base, 1 from the override. Channels
        // past the end of the table come from the base, so an empty table means the base
        // throughout.
        std::vector<int32_t> table;
        bool preferBase;
        bool physicalOverride;
        // The expected winner. Case one: neither child has a method, 2 against 2 is a tie, and
        // preferBase gives it to the base. Case two is the same tie with preferBase off, so the
        // override wins. Case three: the base's 2 beats the override's 1, so the base wins
        // although preferBase is off.
        bool baseTrajectory;
    } cases[] = {
        {{}, true, false, true},
        {{0, 1, 0, 1, 1}, false, false, false},
        {{1, 1}, false, true, true}, // a table shorter than the rig: the rest from the base
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "table of " << k.table.size() << ", prefer base " << k.preferBase);
        NodeNetworkBuilder b;
        const uint16_t grouper = b.grouper("grouper", 0, k.table, k.preferBase);
        const uint16_t base = b.clip("base", grouper, 0, mAssets->rig());
        uint16_t over = 0, overClip = 0;
        // With a physics node as the override, the clip under it is what gets compared later. That
        // works because the node without a rig hands on its child's pose and trajectory unchanged,
        // as the first test checks.
        if (k.physicalOverride) {
            over = b.physicsNode("override", grouper, true, 1);
            overClip = b.clip("overClip", over, 1, mAssets->rig());
        } else {
            over = overClip = b.clip("override", grouper, 1, mAssets->rig());
        }
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        for (uint16_t n : {base, overClip})
            for (uint16_t s : {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM})
                ASSERT_NO_FATAL_FAILURE(keep(n, s));
        ASSERT_NO_FATAL_FAILURE(keep(grouper, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM));
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_NO_FATAL_FAILURE(step(0.1f));
            DataBuffer* out = poseOf(grouper);
            DataBuffer* b0 = poseOf(base);
            DataBuffer* b1 = poseOf(overClip);
            ASSERT_TRUE(out && b0 && b1);
            for (uint32_t c = 0; c < out->getLength(); ++c) {
                // The size test must come first, since the table may be shorter than the pose.
                // With the table {1, 1}, channels 0 and 1 are expected from the override and
                // channel 2 onwards from the base.
                const bool fromOverride = c < k.table.size() && k.table[c] == 1;
                expectSameChannel(out, c, fromOverride ? b1 : b0, c, fromOverride ? "override" : "base");
            }
            // The trajectory is taken whole from one child and does not follow the channel table:
            // in the third case channel 0 comes from the override while the trajectory is the
            // base's.
            expectSameDelta(
                current<AttribDataTrajectoryDeltaTransform>(grouper, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM),
                current<AttribDataTrajectoryDeltaTransform>(k.baseTrajectory ? base : overClip,
                                                            ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM));
        }
        // Each case builds its own network in the same fixture, so the current one has to go
        // before the next is instantiated.
        dropNetwork();
    }
}

TEST_F(PhysicsNetwork, WithANullRigAndNoSceneTheNodeKeepsAStateWithoutAsking)
{
    NodeNetworkBuilder b;
    const uint16_t physics = b.physicsNode("physics", 0, true, 1);
    b.clip("clip", physics, 0, mAssets->rig());
    addNetworkStages(b);
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    PhysicsRig rig;
    // The rig is handed to the live network, so this comes after instantiate and before the first
    // step; every update in this test therefore runs with a rig.
    ASSERT_TRUE(mNet->setPhysicsRig(&rig));
    ASSERT_EQ(mNet->getPhysicsScene(), nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_NO_FATAL_FAILURE(step(0.1f));
        // The set-up's method is asked for once a rig exists.
        EXPECT_EQ(mNet->m_rootControlMethod, 1);
        // Looked up for any valid frame rather than the current one, so the test does not depend
        // on which frame number the state's entry carries.
        NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(
            {physics, 0xFFFF, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, 0xFFFF, AttribAddress::kAnyValidFrame});
        ASSERT_NE(e, nullptr);
        const auto* state = static_cast<const AttribDataPhysicsState*>(e->m_attribDataHandle.m_attribData);
        // The cast above is unchecked, so the type tag is asserted before any field of the derived
        // type is read.
        ASSERT_EQ(state->m_type, ATTRIB_TYPE_PHYSICS_STATE);
        // No scene: no time step. The pre-physics step takes the rig on
        // once (the null rig's reference does nothing).
        EXPECT_EQ(state->m_lastPhysicsTimeStep, 0.0f);
        // Expected to be 1 after each of the three updates: the reference is a flag that stays
        // set, not a count that grows with the frames.
        EXPECT_EQ(state->m_referencesPhysicsRig, 1);
    }
}

TEST_F(PhysicsNetwork, WithANullRigTheTopOfTheTreeStillGivesItsPose)
{
    // Nothing above the top physics node or grouper produces a mask: the
    // rig path's tasks must not wait for one. Per case: a physics node
    // from its input (root to physics or not), one giving the bind pose,
    // and a grouper whose override is a physics node.
    const struct {
        const char* what;
        bool grouper;
        bool useInput;
        // Doubles as the expected root control method of the whole network: with a rig set, the
        // value asked for by the physics node is what the network must show after each step.
        uint32_t method;
    } cases[] = {
        {"physics from its input, root by physics", false, true, 1},
        {"physics from its input, root by the controller", false, true, 2},
        {"physics from the bind pose", false, false, 0},
        {"grouper over a physics node", true, true, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        NodeNetworkBuilder b;
        addNetworkStages(b);
        // Node 0 is the network node, so 0 can stand for "this case has no such node". The tests
        // of clip and base below rely on that.
        uint16_t top = 0, physics = 0, clip = 0, base = 0;
        if (k.grouper) {
            top = b.grouper("grouper", 0, {0, 1}, true);
            base = b.clip("base", top, 0, mAssets->rig());
            physics = b.physicsNode("physics", top, k.useInput, k.method);
            clip = b.clip("clip", physics, 1, mAssets->rig());
        } else {
            b.rig(mAssets->rig());
            // Without a grouper, top and physics are the same node, which the keep loop below then
            // visits twice.
            top = physics = b.physicsNode("physics", 0, k.useInput, k.method);
            if (k.useInput)
                clip = b.clip("clip", physics, 0, mAssets->rig());
        }
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        PhysicsRig rig;
        ASSERT_TRUE(mNet->setPhysicsRig(&rig));
        for (uint16_t n : {physics, top})
            ASSERT_NO_FATAL_FAILURE(keep(n, ATTRIB_SEMANTIC_TRANSFORM_BUFFER));
        // Both are 0 in the bind pose case, and base is 0 in all cases without a grouper; those
        // must be skipped, or the network node would be addressed instead.
        for (uint16_t n : {clip, base})
            if (n)
                ASSERT_NO_FATAL_FAILURE(keep(n, ATTRIB_SEMANTIC_TRANSFORM_BUFFER));
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_NO_FATAL_FAILURE(step(0.1f));
            EXPECT_EQ(mNet->m_rootControlMethod, int32_t(k.method));
            DataBuffer* out = poseOf(physics);
            // The null rig must not change the pose, so the node is still expected to give its
            // clip's pose, or the bind pose where it has no clip.
            const DataBuffer* want = clip ? poseOf(clip) : mAssets->rig()->getBindPose()->getTransformBuffer();
            ASSERT_TRUE(out && want);
            ASSERT_EQ(out->getLength(), kxtest::kNodeRigBones);
            for (uint32_t c = 0; c < out->getLength(); ++c)
                expectSameChannel(out, c, want, c, "physics, frame " + std::to_string(frame));
            if (!k.grouper)
                continue;
            DataBuffer* grouped = poseOf(top);
            DataBuffer* b0 = poseOf(base);
            ASSERT_TRUE(grouped && b0);
            // The table is {0, 1}: channel 1 comes from the physics node, while channel 0 and
            // those past the table's end come from the base clip.
            for (uint32_t c = 0; c < grouped->getLength(); ++c)
                expectSameChannel(grouped, c, c == 1 ? out : b0, c, "grouper, frame " + std::to_string(frame));
        }
        // The rig is local to this iteration, so the network that was given it is dropped before
        // the rig goes out of scope.
        dropNetwork();
    }
}

TEST_F(PhysicsNetwork, ARigTakingTheNodeOnStartsFromTheOutputAbove)
{
    // The initialisation is filled when the node's state is created (the
    // first update with a rig) and not again once the rig is referenced.
    // No state machine above: the network's root (here the node itself)
    // supplies the two newest poses; the bind pose stands in before frame 2
    // and where the root kept no output.
    const struct {
        // The frame whose update is the first to see the rig. The values cover no earlier output
        // (1), a single one (2) and more than two (4).
        uint32_t rigFrom;
        bool rootKept;
    } cases[] = {{1, true}, {2, true}, {4, true}, {4, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "rig from frame " << k.rigFrom << ", root kept " << k.rootKept);
        NodeNetworkBuilder b;
        addNetworkStages(b);
        const uint16_t physics = b.physicsNode("physics", 0, true, 1);
        b.clip("clip", physics, 0, mAssets->rig());
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        PhysicsRig rig;
        // Sets the translation row of the controller's transform to recognisable numbers. The
        // checks for 5 and 6 below show that both transforms of the initialisation come from it.
        mController.m_worldTransform.m_rows[3] = Vector3(4, 5, 6, 0);
        if (k.rootKept)
            ASSERT_NO_FATAL_FAILURE(keep(physics, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 3));
        // Copies a pose into plain floats so that it can be compared after the network has moved
        // on. A used channel gives seven numbers and an unused one a single -1, so two used
        // channels and one unused give 15, and poses with a different number of used channels also
        // differ in length.
        auto flatten = [](const DataBuffer* d) {
            std::vector<float> v;
            for (uint32_t c = 0; c < d->getLength(); ++c) {
                if (!d->hasChannel(c)) {
                    v.push_back(-1.0f);
                    continue;
                }
                const Vector3& p = posAt(d, c);
                const Quat& q = quatAt(d, c);
                v.insert(v.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
            }
            return v;
        };
        // The node's output per frame, the bind pose at index 0.
        std::vector<std::vector<float>> outputs{flatten(mAssets->rig()->getBindPose()->getTransformBuffer())};
        const uint32_t r = k.rigFrom;
        // Index of the newest pose expected in the initialisation. As the bind pose sits at index
        // 0, an index equals a frame number: a rig from frame 4 gives 3, a rig from frame 1 gives
        // 0, and so does a root that kept nothing.
        const uint32_t newer = !k.rootKept || r < 2 ? 0 : r - 1;
        // Index of the pose before that. A rig from frame 4 gives 2. A rig from frame 2 has just
        // one earlier output, so frame 1 serves for both poses.
        const uint32_t older = !k.rootKept || r < 2 ? 0 : (r == 2 ? 1 : r - 2);
        // Runs one frame past the one where the rig arrives. The checks are then made twice
        // against the same indices, which would fail at the second pass if the initialisation were
        // filled again.
        for (uint32_t frame = 1; frame <= r + 1; ++frame) {
            // Set before the step, so that frame r is already updated with the rig; all frames
            // before it run without one.
            if (frame == r)
                ASSERT_TRUE(mNet->setPhysicsRig(&rig));
            ASSERT_NO_FATAL_FAILURE(step(0.1f));
            // The outputs are indexed by frame number, which holds only if the first step is frame
            // 1 and each step adds one.
            ASSERT_EQ(mNet->getCurrentFrameNo(), frame);
            DataBuffer* out = poseOf(physics);
            ASSERT_NE(out, nullptr);
            outputs.push_back(flatten(out));
            // Any valid frame is accepted because the record is filled in frame r and has to be
            // found again in frame r + 1.
            NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(
                {physics, 0xFFFF, ATTRIB_SEMANTIC_PHYSICS_INITIALISATION, 0xFFFF, AttribAddress::kAnyValidFrame});
            if (frame < r) {
                EXPECT_EQ(e, nullptr) << "no rig, no record";
                continue;
            }
            ASSERT_NE(e, nullptr);
            auto* init = static_cast<AttribDataPhysicsInitialisation*>(e->m_attribDataHandle.m_attribData);
            ASSERT_EQ(init->m_type, ATTRIB_TYPE_PHYSICS_INITIALISATION);
            EXPECT_EQ(init->m_firstTransform.m_rows[3][1], 5.0f);
            EXPECT_EQ(init->m_secondTransform.m_rows[3][2], 6.0f);
            EXPECT_EQ(init->m_reserved, 0u) << "no scene, no time step";
            // Slot 0 holds the newer pose and slot 1 the older. Neither is the output of frame r
            // itself, because the record is filled during that update from what earlier frames
            // left behind.
            EXPECT_EQ(flatten(init->getTransforms(0)->getTransformBuffer()), outputs[newer]) << "frame " << frame;
            EXPECT_EQ(flatten(init->getTransforms(1)->getTransformBuffer()), outputs[older]) << "frame " << frame;
        }
        // The clip moves, so the frames' poses tell the frames apart.
        EXPECT_NE(outputs[1], outputs[2]);
        EXPECT_NE(outputs[2], outputs[3]);
        dropNetwork();
    }
}

// Asks the definition tree directly instead of reading the network's m_rootControlMethod. The
// subtree's method is reported even though no rig is set, while the network's own value stays 0 in
// that situation, as the first test shows.
TEST_F(PhysicsNetwork, RootControlMethodOfASubtree)
{
    NodeNetworkBuilder b;
    const uint16_t grouper = b.grouper("grouper", 0, {}, true);
    const uint16_t physics = b.physicsNode("physics", grouper, true, 1);
    b.clip("a", physics, 0, mAssets->rig());
    const uint16_t blend = b.blend2("blend", grouper, b.controlFloat("w", 0.5f));
    const uint16_t inner = b.physicsNode("inner", blend, true, 3);
    b.clip("b", inner, 1, mAssets->rig());
    const uint16_t plain = b.clip("c", blend, 2, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    ASSERT_NO_FATAL_FAILURE(step(0.1f));
    NetworkDef* def = mRecord->def();
    EXPECT_EQ(recursivelyGetRootControlMethod(def->getNodeDef(physics), mNet), 1u);
    // A subtree with no physics node reports 0, which stands for no method.
    EXPECT_EQ(recursivelyGetRootControlMethod(def->getNodeDef(plain), mNet), 0u);
    EXPECT_EQ(recursivelyGetRootControlMethod(def->getNodeDef(blend), mNet), 3u);
    // The grouper counts its first child's 1 as is, the second's 3: the larger.
    EXPECT_EQ(recursivelyGetRootControlMethod(def->getNodeDef(grouper), mNet), 3u);
    // Without a rig nothing converts, and the configuration is kept clear.
    AttribDataPhysicsGrouperConfig* config = getPhysicsGrouperConfig(mNet, def->getNodeDef(grouper));
    ASSERT_NE(config, nullptr);
    // A second request must give the same object: the configuration is made once per node and then
    // found again, not created on each call.
    EXPECT_EQ(config, getPhysicsGrouperConfig(mNet, def->getNodeDef(grouper)));
    EXPECT_EQ(config->m_baseNonPhysical, 0);
    EXPECT_EQ(config->m_overrideNonPhysical, 0);
}

// Each definition must be well formed for the builder and still be refused when it is located,
// with a message that names the expected reason.
TEST_F(PhysicsNetwork, DefinitionsThePhysicsNodesCannotRunAreRefused)
{
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas below cannot capture anything; the builder and
        // the rig reach them as arguments.
        void (*build)(NodeNetworkBuilder&, const AnimRigDef*);
        const char* reason;
    } cases[] = {
        {"input animation without a child",
         [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
             b.rig(rig);
             // Only the node's own check stands in the way.
             b.node(b.physicsNode("physics", 0, true)).queuingIds[ATTRIB_SEMANTIC_UPDATE_TIME_POS] = 0;
         },
         "needs a child"},
        {"a channel table naming a third child",
         [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
             // The entries 0 and 1 are valid, so it is the third entry, 2, that has to be caught;
             // a check of the first entries alone would miss it.
             const uint16_t g = b.grouper("grouper", 0, {0, 1, 2}, true);
             b.clip("a", g, 0, rig);
             b.clip("b", g, 1, rig);
         },
         "other than 0 and 1"},
        {"a negative table entry",
         [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
             // The entries are signed, so testing just for values above 1 would let this one
             // through.
             const uint16_t g = b.grouper("grouper", 0, {-1}, true);
             b.clip("a", g, 0, rig);
             b.clip("b", g, 1, rig);
         },
         "other than 0 and 1"},
        {"a grouper with one child",
         [](NodeNetworkBuilder& b, const AnimRigDef* rig) { b.clip("a", b.grouper("grouper", 0, {}, true), 0, rig); },
         "two children"},
    };
    for (const auto& k : cases) {
        NodeNetworkBuilder b;
        k.build(b, mAssets->rig());
        // Makes sure that the refusal below comes from locating the definition and not from a
        // builder that had already failed.
        ASSERT_TRUE(b.ok());
        EXPECT_FALSE(locate(b)) << k.what;
        // Matching part of the message ties the failure to the intended check; a definition
        // refused for some other reason would otherwise pass the test.
        EXPECT_NE(std::string(NetworkDef::getLocateFailure()).find(k.reason), std::string::npos)
            << k.what << ": " << NetworkDef::getLocateFailure();
        mRecord.reset();
    }
}

// The tasks on their own, over a five-bone rig.
class PhysicsTasks : public kxtest::TaskFixture {
protected:
    static constexpr uint32_t kBones = 5;
    void SetUp() override
    {
        TaskFixture::SetUp();
        static const char* const names[] = {"root", "a", "b", "c", "d"};
        // Parents are given by bone index: a and d hang from the root, b and c from a. Each parent
        // stands before its children.
        static const uint32_t parents[] = {AnimRigDef::kNoParent, 0, 1, 1, 0};
        // The size is computed from the same bone count and names that init gets below, since the
        // block is allocated to exactly that size.
        const QVP::Memory::Format f = AnimRigDef::getMemoryRequirements(kBones, names);
        mRigBlock.assign(nullptr, f.size);
        QVP::Memory::Resource r{mRigBlock.data(), f};
        ASSERT_NE(AnimRigDef::init(r, kBones, parents, names, 0, 1), nullptr);
        ASSERT_TRUE(Manager::registerObject(mRigBlock.data(), Manager::kAsset_Rig, 78));
        mRig = place<AttribDataRig>(64, [&](QVP::Memory::Resource& res) {
            return AttribDataRig::init(res, reinterpret_cast<const AnimRigDef*>(mRigBlock.data()));
        });
    }
    // Channel c gets the position (k + c, k, -k), so a value shows both its pose and its channel:
    // k = 10 and c = 2 give (12, 10, -10). The default of 99 lies past the poses made here and so
    // leaves all channels used.
    AttribDataTransformBuffer* makePose(uint32_t n, float k, uint32_t unusedChannel = 99)
    {
        AttribDataTransformBuffer* a = AttribDataTransformBuffer::createPosQuat(temp(), n);
        DataBuffer* b = a->getTransformBuffer();
        for (uint32_t c = 0; c < n; ++c) {
            *b->getChannel<Vector3>(0, c) = Vector3(k + float(c), k, -k, 0);
            *b->getChannel<Quat>(1, c) = Quat(0, 0, 0, 1);
            if (c == unusedChannel)
                b->setChannelUnused(c);
            else
                b->setChannelUsed(c);
        }
        // Has to come after the loop, because the flag sums up the used marks set there.
        b->calculateFullFlag();
        return a;
    }
    AttribDataIntArray* table(const std::vector<int32_t>& v)
    {
        AttribDataIntArray* a = AttribDataIntArray::create(temp(), uint32_t(v.size()));
        for (size_t i = 0; i < v.size(); ++i)
            a->getValues()[i] = v[i];
        return a;
    }
    AttribDataBoolArray* mask(const std::vector<uint8_t>& v)
    {
        AttribDataBoolArray* a = AttribDataBoolArray::create(temp(), uint32_t(v.size()));
        for (size_t i = 0; i < v.size(); ++i)
            a->getValues()[i] = v[i];
        return a;
    }
    // A null result gives an empty vector. The masks expected in these tests are not empty, so a
    // missing output shows as a readable mismatch.
    static std::vector<uint8_t> values(const AttribDataBoolArray* a)
    {
        return a ? std::vector<uint8_t>(a->getValues(), a->getValues() + a->m_numValues) : std::vector<uint8_t>{};
    }

    // A member rather than a local of SetUp, because the rig built in it is registered by address
    // and used by the tasks run later in the test.
    kxtest::AlignedBlock mRigBlock;
    AttribData* mRig = nullptr;
};

TEST_F(PhysicsTasks, GrouperMasksSplitTheParentsMaskByTheTable)
{
    // Tables and parent masks shorter than the rig count as 0 and false
    // past their ends.
    const struct {
        std::vector<int32_t> table;
        // With a table, a channel goes to one side if the parent has it: in the second case
        // channel 2 is named for the override but cleared by the parent, so it is 0 in both
        // results. With the empty table the base's mask is expected to be all ones, even for
        // channel 1, where the parent holds 0.
        std::vector<uint8_t> parent;
        std::vector<uint8_t> base, over;
    } cases[] = {
        {{}, {1, 0, 1, 1, 1}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
        {{0, 1, 1, 0, 1}, {1, 1, 0, 1, 1}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}},
        {{1, 0}, {1, 1, 1}, {0, 1, 1, 0, 0}, {1, 0, 0, 0, 0}},
    };
    for (const auto& k : cases) {
        // Both tasks take the same parameters; 78 gives the base's mask and 79 the override's.
        for (uint32_t id : {78u, 79u}) {
            Params p{in(mRig), in(table(k.table)), in(mask(k.parent)), out(ATTRIB_SEMANTIC_OUTPUT_MASK)};
            ASSERT_EQ(runById(id, p), 1u);
            EXPECT_EQ(values(result<AttribDataBoolArray>(p[3])), id == 78 ? k.base : k.over)
                << "task " << id << ", table of " << k.table.size();
        }
    }
    // Without a parent mask (a grouper at the top of the tree) every
    // channel is the grouper's to split.
    for (uint32_t id : {78u, 79u}) {
        // The table has four entries for five bones. Channel 4 counts as 0 and so goes to the
        // base, which is why the base's expected mask ends in 1.
        Params p{in(mRig), in(table({0, 1, 1, 0})), none(), out(ATTRIB_SEMANTIC_OUTPUT_MASK)};
        ASSERT_EQ(runById(id, p), 1u);
        const std::vector<uint8_t> want =
            id == 78 ? std::vector<uint8_t>{1, 0, 0, 1, 1} : std::vector<uint8_t>{0, 1, 1, 0, 0};
        EXPECT_EQ(values(result<AttribDataBoolArray>(p[3])), want) << "task " << id << " without a parent mask";
    }
    // The physics node hands its parent's mask on as it is.
    Params p{in(mask({1, 0, 1})), out(ATTRIB_SEMANTIC_OUTPUT_MASK)};
    ASSERT_EQ(runById(74, p), 1u);
    // The result keeps the input's length of three; this task is given no rig and does not stretch
    // the mask to five bones.
    EXPECT_EQ(values(result<AttribDataBoolArray>(p[1])), (std::vector<uint8_t>{1, 0, 1}));
}

TEST_F(PhysicsTasks, GrouperPoseReadsOnlyInsideBothChildrenAndTheTable)
{
    // The override holds two channels, the table names it for channels 1
    // and 3; channel 3 lies past it and comes from the base. The base's
    // unused channel 2 stays unused.
    AttribDataTransformBuffer* base = makePose(kBones, 10.0f, 2);
    AttribDataTransformBuffer* over = makePose(2, 20.0f);
    // Channel 1 should come out as (21, 20, -20) from the override. Channel 3 should be the base's
    // (13, 10, -10) although the table names the override, as that pose ends after channel 1.
    Params p{in(mRig), none(), out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER), in(table({0, 1, 0, 1})), in(base), in(over)};
    ASSERT_EQ(runById(75, p), 1u);
    const DataBuffer* got = pose(p[2]);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->getLength(), kBones);
    const DataBuffer* b0 = base->getTransformBuffer();
    const DataBuffer* b1 = over->getTransformBuffer();
    for (uint32_t c = 0; c < kBones; ++c)
        expectSameChannel(got, c, c == 1 ? b1 : b0, c, "grouped");
    // Channel 2 is unused in the result, so the flag must describe the merged pose and cannot
    // simply be left set.
    EXPECT_FALSE(got->isFull());

    // A base shorter than the rig leaves the channels past it unused.
    AttribDataTransformBuffer* shortBase = makePose(3, 1.0f);
    Params q{in(mRig), none(), out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER), in(table({})), in(shortBase), in(over)};
    // The empty table sends all channels to the base, which holds three; channels 3 and 4 have no
    // source and must be marked unused.
    ASSERT_EQ(runById(75, q), 1u);
    for (uint32_t c = 0; c < kBones; ++c)
        EXPECT_EQ(pose(q[2])->hasChannel(c), c < 3) << c;
}

TEST_F(PhysicsTasks, NodeTasksWithoutARig)
{
    auto* setupInput = AttribDataPhysicsSetup::create(temp(), 0, 0);
    // The one difference between the two setups: this flag makes the trajectory task take the
    // child's delta, and without it the task gives identity.
    setupInput->m_flags[3] = 1;
    auto* setupBind = AttribDataPhysicsSetup::create(temp(), 0, 0);
    // A unit rotation, as 0.36 + 0.64 = 1, whose w of 0.8 differs from the 1 of identity, so the
    // check on w tells the two results apart.
    auto* childDelta = AttribDataTrajectoryDeltaTransform::create(temp(), Quat(0, 0.6f, 0, 0.8f), Vector3(1, 2, 3), 0);

    // The animated trajectory: the child's with input animation, else none.
    for (auto* setup : {setupInput, setupBind}) {
        Params p{in(setup), out(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM), in(childDelta)};
        ASSERT_EQ(runById(69, p), 1u);
        auto* d = result<AttribDataTrajectoryDeltaTransform>(p[1]);
        ASSERT_NE(d, nullptr);
        EXPECT_FLOAT_EQ(d->m_deltaPos.x, setup == setupInput ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(d->m_deltaAtt.w, setup == setupInput ? 0.8f : 1.0f);
    }
    // The physical trajectory without a rig, and the post-physics pose
    // without one: identity and an empty pose of the rig's size.
    Params t{none(), none(), none(), out(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM), none()};
    ASSERT_EQ(runById(70, t), 1u);
    EXPECT_FLOAT_EQ(result<AttribDataTrajectoryDeltaTransform>(t[3])->m_deltaAtt.w, 1.0f);
    Params post{in(mRig), none(), none(), out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER), none(), none(), in(setupInput)};
    ASSERT_EQ(runById(72, post), 1u);
    ASSERT_NE(pose(post[3]), nullptr);
    // The rig parameter alone fixes the size here, as no pose is passed in; the channels' contents
    // are not checked.
    EXPECT_EQ(pose(post[3])->getLength(), kBones);

    // The pre-physics state counts its updates and keeps the pose it
    // started from.
    AttribDataTransformBuffer* child = makePose(kBones, 3.0f);
    // Null for the first update, which therefore has to start a new state; the second is given the
    // state that the first produced.
    AttribDataPhysicsState* previous = nullptr;
    for (uint32_t update = 1; update <= 2; ++update) {
        // All 15 slots start as none and just the ones this path needs are filled. The physics rig
        // is among those left out, so the task runs its path without one.
        Params pre(15, none());
        pre[0] = in(mRig);
        pre[3] = out(ATTRIB_SEMANTIC_PRE_PHYSICS_TRANSFORMS);
        pre[4] = in(setupInput);
        pre[5] = in(previous);
        pre[6] = out(ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE);
        pre[12] = in(child);
        pre[13] = in(child);
        ASSERT_EQ(runById(71, pre), 1u);
        auto* state = result<AttribDataPhysicsState>(pre[6]);
        ASSERT_NE(state, nullptr);
        // This field holds the update count: 1 for the new state and 2 once the earlier state is
        // passed in, which shows that the count is carried from one state to the next.
        EXPECT_EQ(state->m_reserved, update);
        EXPECT_NE(result<AttribDataBool>(pre[3]), nullptr);
        const DataBuffer* kept = state->getTransforms()->getTransformBuffer();
        for (uint32_t c = 0; c < kBones; ++c)
            expectSameChannel(kept, c, child->getTransformBuffer(), c, "state pose");
        // Links the updates: the output state of this one becomes the input in slot 5 of the next.
        previous = state;
    }

    Params events{out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER)};
    ASSERT_EQ(runById(73, events), 1u);
    EXPECT_EQ(result<AttribDataSampledEvents>(events[0])->getDiscreteBuffer()->getNumTriggeredEvents(), 0u);
}

} // namespace

} // namespace physics_nodes_test
