// The closest-animation node in stored networks over the node test clips
// (clip k is the shared curves shifted by 0.37 k s). A switch plays a lead
// clip for some frames, then hands over to the closest-animation node,
// which must pick the child whose start is nearest the lead's pose, blend
// into it when asked, and leave the network's frame, queue and heap as it
// found them.
#include "KxBundle.h"
#include "KxNodeFixture.h"

#include "QVFastHeapAllocator.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxCharacterControl.h"
#include "kxNodeClosestAnim.h"
#include "kxNodeInitData.h"
#include "kxRig.h"
#include "kxTaskQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace closest_anim_node_test {

namespace {

using namespace KX;
using kxtest::NodeNetworkBuilder;
using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;

using kxtest::posAt;
using kxtest::quatAt;

bool samePose(const DataBuffer* a, const DataBuffer* b)
{
    if (!a || !b || a->getLength() != b->getLength())
        return false;
    for (uint32_t c = 0; c < a->getLength(); ++c) {
        if (a->hasChannel(c) != b->hasChannel(c))
            return false;
        if (!a->hasChannel(c))
            continue;
        const Vector3 &p = posAt(a, c), &q = posAt(b, c);
        const Quat &r = quatAt(a, c), &s = quatAt(b, c);
        if (std::fabs(p.x - q.x) > 1e-6f || std::fabs(p.y - q.y) > 1e-6f || std::fabs(p.z - q.z) > 1e-6f ||
            std::fabs(r.x - s.x) > 1e-6f || std::fabs(r.y - s.y) > 1e-6f || std::fabs(r.z - s.z) > 1e-6f ||
            std::fabs(r.w - s.w) > 1e-6f)
            return false;
    }
    return true;
}

class ClosestAnimNode : public kxtest::NodeNetworkTest {
protected:
    // A switch on control w: child 0 the lead clip 0, child 1 the
    // closest-animation node over clips 1, 2 and 3.
    void build(bool velocity, void (*fill)(AttribDataClosestAnimSetup&), PhysicsScene* scene = nullptr)
    {
        NodeNetworkBuilder b;
        mSwitch = b.switchNode("switch", 0, mW = b.controlFloat("w", 0.0f), false);
        b.clip("lead", mSwitch, 0, mAssets->rig());
        mClosest = b.closestAnim("closest", mSwitch, velocity, fill);
        for (uint32_t k = 1; k <= 3; ++k)
            mChildren.push_back(b.clip("clip" + std::to_string(k), mClosest, k, mAssets->rig()));
        ASSERT_NO_FATAL_FAILURE(instantiate(b, scene));
        // Outputs two frames back stay for the velocity variant and the
        // dead blend's rates.
        ASSERT_TRUE(mNet->addPostUpdateAccessAttrib(
            {mSwitch, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, AttribAddress::kAnyValidFrame}, 3, true));
        ASSERT_NO_FATAL_FAILURE(keep(mClosest));
        for (uint16_t c : mChildren)
            ASSERT_TRUE(mNet->addPostUpdateAccessAttrib(
                {c, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true));
    }
    void keep(uint16_t node)
    {
        ASSERT_TRUE(mNet->addPostUpdateAccessAttrib(
            {node, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true));
    }
    // Steps, checking the network got its own frame and queue back.
    void stepChecked(float dt = 0.1f)
    {
        TaskQueue* queue = mNet->getTaskQueue();
        const uint32_t frame = mNet->getCurrentFrameNo();
        ASSERT_NO_FATAL_FAILURE(step(dt));
        EXPECT_EQ(mNet->getTaskQueue(), queue);
        EXPECT_EQ(mNet->getCurrentFrameNo(), frame + 1);
    }
    uint16_t activeChild() const
    {
        const NodeConnections* c = mNet->getActiveNodeConnections(mClosest);
        return c && c->m_numActiveChildNodes == 1 ? c->m_activeChildNodeIDs[0] : 0xFFFF;
    }
    const DataBuffer* poseOf(uint16_t node) const
    {
        NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(
            {node, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, mNet->getCurrentFrameNo()});
        const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
        return a && a->m_type == ATTRIB_TYPE_TRANSFORM_BUFFER
                   ? static_cast<const AttribDataTransformBuffer*>(a)->getTransformBuffer()
                   : nullptr;
    }
    template <typename T> const T* own(uint16_t semantic) const
    {
        for (NodeBinEntry* e = mNet->getNodeBin(mClosest)->m_attributes; e; e = e->m_next)
            if (e->m_address.m_semantic == semantic && e->m_attribDataHandle.m_attribData &&
                e->m_attribDataHandle.m_attribData->m_type == T::sm_type)
                return static_cast<const T*>(e->m_attribDataHandle.m_attribData);
        return nullptr;
    }
    // Plays the lead for leadFrames, then switches to the node.
    void leadThenSwitch(uint32_t leadFrames)
    {
        for (uint32_t i = 0; i < leadFrames; ++i)
            ASSERT_NO_FATAL_FAILURE(stepChecked());
        ASSERT_NO_FATAL_FAILURE(setControl(mW, 0.9f));
        ASSERT_NO_FATAL_FAILURE(stepChecked());
    }

    uint16_t mSwitch = 0, mW = 0, mClosest = 0;
    std::vector<uint16_t> mChildren;
};

void noRootBlend(AttribDataClosestAnimSetup& s) { s.m_alignRootRotations = 0; }
void halfSecondBlend(AttribDataClosestAnimSetup& s) { s.m_blendDurationFraction = 0.25f; }

TEST_F(ClosestAnimNode, PicksTheChildWhoseStartIsNearestTheLeadsPose)
{
    // The lead's time when the node takes over, and the child starting
    // nearest it (0.37, 0.74 or 1.11 s into the shared curves).
    const struct {
        uint32_t leadFrames;
        uint32_t nearest;
    } cases[] = {{4, 0}, {8, 1}, {11, 2}};
    for (bool velocity : {false, true})
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << "lead frames " << k.leadFrames << (velocity ? ", velocity" : ""));
            mChildren.clear();
            ASSERT_NO_FATAL_FAILURE(build(velocity, noRootBlend));
            ASSERT_NO_FATAL_FAILURE(leadThenSwitch(k.leadFrames));
            EXPECT_EQ(activeChild(), mChildren[k.nearest]);
            // The chosen child plays from its start; the node passes it on.
            ASSERT_NO_FATAL_FAILURE(stepChecked());
            EXPECT_EQ(activeChild(), mChildren[k.nearest]);
            EXPECT_TRUE(samePose(poseOf(mClosest), poseOf(mChildren[k.nearest])));
            dropNetwork();
        }
}

TEST_F(ClosestAnimNode, TurnsAndBlendsIntoTheWinnerThenPassesItThrough)
{
    ASSERT_NO_FATAL_FAILURE(build(false, halfSecondBlend));
    ASSERT_NO_FATAL_FAILURE(leadThenSwitch(8));
    const uint16_t winner = activeChild();
    ASSERT_EQ(winner, mChildren[1]);
    const auto* done = own<AttribDataBool>(ATTRIB_SEMANTIC_CP_BOOL);
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->getValue());
    const auto* turn = own<AttribDataVector4>(ATTRIB_SEMANTIC_CP_VECTOR4);
    ASSERT_NE(turn, nullptr);
    // A yaw: about the up axis only.
    EXPECT_NEAR(turn->m_value.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turn->m_value.z, 0.0f, 1e-6f);
    EXPECT_NEAR(turn->m_value.y * turn->m_value.y + turn->m_value.w * turn->m_value.w, 1.0f, 1e-5f);
    ASSERT_NE(own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_TRANSFORM_RATES), nullptr);
    ASSERT_NE(own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE), nullptr);

    // While blending the output is its own, not the child's; half a second
    // of the child later it is the child's, and stays so.
    bool blended = false;
    for (int frame = 0; frame < 9; ++frame) {
        ASSERT_NO_FATAL_FAILURE(stepChecked());
        EXPECT_EQ(activeChild(), winner);
        const bool same = samePose(poseOf(mClosest), poseOf(winner));
        blended |= !same;
        if (frame >= 6)
            EXPECT_TRUE(same) << "frame " << frame;
    }
    EXPECT_TRUE(blended);
    done = own<AttribDataBool>(ATTRIB_SEMANTIC_CP_BOOL);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->getValue());
}

TEST_F(ClosestAnimNode, EarlyOrSingleChildActivationTakesChildZeroWithoutAnEvaluation)
{
    // As the network's root from frame 1: child 0 at once, its blend done.
    for (bool blend : {true, false}) {
        NodeNetworkBuilder b;
        mClosest = b.closestAnim("closest", 0, false, blend ? nullptr : noRootBlend);
        const uint16_t only = b.clip("clip", mClosest, 2, mAssets->rig());
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        ASSERT_NO_FATAL_FAILURE(keep(only));
        ASSERT_NO_FATAL_FAILURE(stepChecked());
        EXPECT_EQ(activeChild(), only);
        const auto* done = own<AttribDataBool>(ATTRIB_SEMANTIC_CP_BOOL);
        EXPECT_EQ(done != nullptr, blend);
        if (done)
            EXPECT_TRUE(done->getValue());
        EXPECT_EQ(own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_TRANSFORM_RATES), nullptr);
        ASSERT_NO_FATAL_FAILURE(stepChecked());
        EXPECT_TRUE(samePose(poseOf(mClosest), poseOf(only)));
        dropNetwork();
    }
    // Activated later with one child and no root blend: no decision state.
    mChildren.clear();
    NodeNetworkBuilder b;
    mSwitch = b.switchNode("switch", 0, mW = b.controlFloat("w", 0.0f), false);
    b.clip("lead", mSwitch, 0, mAssets->rig());
    mClosest = b.closestAnim("closest", mSwitch, false, noRootBlend);
    const uint16_t only = b.clip("clip", mClosest, 2, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    ASSERT_NO_FATAL_FAILURE(leadThenSwitch(5));
    EXPECT_EQ(activeChild(), only);
    EXPECT_EQ(own<AttribDataUpdatePlaybackPos>(ATTRIB_SEMANTIC_UPDATE_TIME_POS), nullptr);
}

TEST_F(ClosestAnimNode, DeadBlendRatesFollowTheLastTwoOutputs)
{
    ASSERT_NO_FATAL_FAILURE(build(false, noRootBlend));
    for (int i = 0; i < 4; ++i)
        ASSERT_NO_FATAL_FAILURE(stepChecked());
    // Bone 1 turns about x at 0.6 rad/s, bone 4 at -0.4, bone 3 not at all
    // (the clip's curves), so its rates over the last 0.1 s step say so.
    NodeDef* node = mRecord->def()->getNodeDef(mClosest);
    ASSERT_TRUE(initialiseDeadBlend(mNet, node, Vector3(1, 2, 3), Quat(0, 0, 0, 1)));
    const auto* rates = own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_TRANSFORM_RATES);
    const auto* state = own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE);
    ASSERT_TRUE(rates && state);
    const DataBuffer* r = rates->getTransformBuffer();
    const Vector3* angular = static_cast<const Vector3*>(r->getElementData(1));
    EXPECT_NEAR(angular[1].x, 0.6f, 1e-3f);
    EXPECT_NEAR(angular[4].x, -0.4f, 1e-3f);
    EXPECT_NEAR(angular[3].x, 0.0f, 1e-6f);
    // The character root (bone 0) takes the given transform, still.
    EXPECT_FLOAT_EQ(posAt(state->getTransformBuffer(), 0).y, 2.0f);
    EXPECT_EQ(angular[0].x, 0.0f);
    // The rest of the frozen pose is the previous output.
    const DataBuffer* previous = getNetworkOutput(mNet, mNet->getCurrentFrameNo() - 1);
    ASSERT_NE(previous, nullptr);
    EXPECT_FLOAT_EQ(posAt(state->getTransformBuffer(), 2).x, posAt(previous, 2).x);
}

TEST_F(ClosestAnimNode, DeadBlendRatesAreMeasuredOverTheNetworksUpdate)
{
    // The two outputs the rates compare lie one network update apart,
    // whatever step a physics scene last took: bone 1 turns at 0.6 rad/s
    // and bone 4 at -0.4 under every update length, and no bone drifts.
    const struct {
        const char* what;
        float update;    // seconds per network update
        float sceneStep; // the scene's last step; below 0: no scene
    } cases[] = {
        {"a scene stepping a quarter of the update", 0.1f, 0.025f},
        {"a scene stepping half of a shorter update", 0.05f, 0.025f},
        {"a scene stepping as long as the update", 0.1f, 0.1f},
        {"a scene that has not stepped", 0.1f, 0.0f},
        {"no scene", 0.1f, -1.0f},
    };
    kxtest::SteppedScene scene;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene.mLastStep = c.sceneStep;
        ASSERT_NO_FATAL_FAILURE(build(false, noRootBlend, c.sceneStep < 0.0f ? nullptr : &scene));
        for (int i = 0; i < 4; ++i)
            ASSERT_NO_FATAL_FAILURE(stepChecked(c.update));
        ASSERT_TRUE(
            initialiseDeadBlend(mNet, mRecord->def()->getNodeDef(mClosest), Vector3(1, 2, 3), Quat(0, 0, 0, 1)));
        const auto* rates = own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_TRANSFORM_RATES);
        ASSERT_NE(rates, nullptr);
        const DataBuffer* r = rates->getTransformBuffer();
        const Vector3* linear = static_cast<const Vector3*>(r->getElementData(0));
        const Vector3* angular = static_cast<const Vector3*>(r->getElementData(1));
        EXPECT_NEAR(angular[1].x, 0.6f, 1e-3f);
        EXPECT_NEAR(angular[4].x, -0.4f, 1e-3f);
        EXPECT_NEAR(angular[3].x, 0.0f, 1e-6f);
        for (uint32_t j = 0; j < r->getLength(); ++j) {
            EXPECT_EQ(linear[j].x, 0.0f) << "bone " << j;
            EXPECT_EQ(linear[j].y, 0.0f) << "bone " << j;
            EXPECT_EQ(linear[j].z, 0.0f) << "bone " << j;
        }
        dropNetwork();
        mChildren.clear();
    }
}

TEST_F(ClosestAnimNode, VelocityFormInItsSecondFrameMovesTheCursorOnce)
{
    NodeNetworkBuilder b;
    mClosest = b.closestAnim("closest", 0, true);
    for (uint32_t k = 1; k <= 2; ++k)
        mChildren.push_back(b.clip("clip", mClosest, k, mAssets->rig()));
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    ASSERT_NO_FATAL_FAILURE(stepChecked());
    ASSERT_NO_FATAL_FAILURE(stepChecked());
    // A fresh activation in frame 2, with three init-data entries to hand out.
    NodeDef* node = mRecord->def()->getNodeDef(mClosest);
    nodeClosestAnimDeleteInstance(node, mNet, mClosest);
    alignas(16) uint8_t block[32] = {};
    auto* init = reinterpret_cast<NodeInitDataArray*>(block);
    init->m_entries.m_offset = 16;
    init->m_numEntries = 3;
    init->m_cursor = 0;
    const uint32_t frame = mNet->getCurrentFrameNo();
    TaskQueue* queue = mNet->getTaskQueue();
    EXPECT_EQ(nodeClosestAnimUpdateConnectionsUseVelocity(node, mNet, init), mClosest);
    EXPECT_EQ(init->m_cursor, 1u);
    EXPECT_EQ(mNet->getCurrentFrameNo(), frame);
    EXPECT_EQ(mNet->getTaskQueue(), queue);
    EXPECT_NE(activeChild(), 0xFFFF);
}

TEST_F(ClosestAnimNode, ADecisionTheHeapCannotHoldFailsTheFrameAndGivesEverythingBack)
{
    ASSERT_NO_FATAL_FAILURE(build(false, noRootBlend));
    for (int i = 0; i < 4; ++i)
        ASSERT_NO_FATAL_FAILURE(stepChecked());
    // A second network on the definition, its heap a little over what the
    // lead's frames take: too small for the decision's own queue.
    const uint32_t heapSize = mNet->m_tempMemoryHighWaterMark + 2048;
    const QVP::Memory::Format f = QVP::FastHeapAllocator::getMemoryRequirements(heapSize);
    kxtest::AlignedBlock block(nullptr, f.size);
    QVP::FastHeapAllocator* heap = QVP::FastHeapAllocator::init(block.data(), f.size, heapSize);
    ASSERT_NE(heap, nullptr);
    Network* net = Network::createAndInit(mRecord->def(), mDispatcher, &mController, nullptr, heap, nullptr);
    ASSERT_NE(net, nullptr);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(stepNetwork(*net, 0.1f, true), uint32_t(Network::kUpdateFinished)) << net->getUpdateFailure();
        heap->reset();
    }
    alignas(16) uint8_t w[32];
    QVP::Memory::Resource r{w, {sizeof(w), 16}};
    ASSERT_TRUE(net->setControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, mW, AttribDataFloat::init(r, 0.9f, 0)));
    TaskQueue* queue = net->getTaskQueue();
    EXPECT_EQ(stepNetwork(*net, 0.1f, true), uint32_t(Network::kUpdateFailed));
    EXPECT_NE(std::string(net->getUpdateFailure() ? net->getUpdateFailure() : "").find("temporary heap"),
              std::string::npos);
    EXPECT_EQ(net->getCurrentFrameNo(), 5u);
    EXPECT_EQ(net->getTaskQueue(), queue);
    // Child 0 stands in for the choice.
    const NodeConnections* c = net->getActiveNodeConnections(mClosest);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getActiveChild(0), mChildren[0]);
    heap->reset();
    net->release();
    mDispatcher->setTaskQueue(mNet->getTaskQueue());
}

TEST_F(ClosestAnimNode, ANodeWithoutChildrenIsRefused)
{
    NodeNetworkBuilder b;
    b.rig(mAssets->rig());
    kxtest::NodeSpec& n = b.node(b.closestAnim("closest", 0, false));
    // Only the node's own check stands in the way.
    n.queuingIds[ATTRIB_SEMANTIC_UPDATE_TIME_POS] = n.queuingIds[ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] = 0;
    ASSERT_TRUE(b.ok());
    EXPECT_FALSE(locate(b));
    EXPECT_NE(std::string(NetworkDef::getLocateFailure()).find("closest-animation node needs a child"),
              std::string::npos)
        << NetworkDef::getLocateFailure();
}

} // namespace

} // namespace closest_anim_node_test
