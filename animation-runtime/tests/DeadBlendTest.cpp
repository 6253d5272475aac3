// The dead blend: the rotation rates it derives from two poses, the
// capture of the network's last outputs into a transition's entries, and
// the physics queries that decide whether a transition needs it.
#include "KxNodeFixture.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxDeadBlend.h"
#include "kxNodeDef.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dead_blend_test {

namespace {

using namespace KX;
using kxtest::NodeNetworkBuilder;

QVP::Quat aboutX(float angle) { return QVP::Quat(std::sin(0.5f * angle), 0, 0, std::cos(0.5f * angle)); }

TEST(DeadBlendRates, TheAngularVelocityTurnsTheOlderPoseIntoTheNewer)
{
    const QVP::Quat q0 = aboutX(0.3f);
    // A quaternion and its negation stand for the same rotation, so the pair must give no rate.
    // Differencing the components without matching signs would see a large turn here.
    const QVP::Quat flipped(-q0.x, -q0.y, -q0.z, -q0.w);
    const QVP::Quat q1 = aboutX(0.5f);
    // The angle between q0 and q1 is 0.5 - 0.3 = 0.2, which over 0.1 s is a rate of 2. The last
    // three rows hold steps that cannot be divided by and expect a zero rate. NaN has its own row
    // because it compares false with everything, so a test for step <= 0 would let it through.
    const struct {
        const char* what;
        QVP::Quat newer, older;
        float step;
        float x; // expected x component; y and z stay 0
    } cases[] = {
        {"a turn of 0.2 over 0.1 s", q1, q0, 0.1f, 2.0f},
        {"the other way", q0, q1, 0.1f, -2.0f},
        {"no turn", q0, q0, 0.1f, 0.0f},
        {"no turn, the quaternion's sign flipped", flipped, q0, 0.1f, 0.0f},
        {"a sign-flipped newer pose takes the short arc", QVP::Quat(-q1.x, -q1.y, -q1.z, -q1.w), q0, 0.1f, 2.0f},
        {"no step", q1, q0, 0.0f, 0.0f},
        {"a negative step", q1, q0, -0.1f, 0.0f},
        {"a NaN step", q1, q0, std::nanf(""), 0.0f},
    };
    for (const auto& c : cases) {
        const QVP::Vector3 v = deadBlendAngularVelocity(c.newer, c.older, c.step);
        EXPECT_NEAR(v.x, c.x, 1e-4f) << c.what;
        EXPECT_NEAR(v.y, 0.0f, 1e-6f) << c.what;
        EXPECT_NEAR(v.z, 0.0f, 1e-6f) << c.what;
        // Compared exactly, unlike x, y and z: w is no part of the rate and must be a plain zero,
        // not a rounding remainder.
        EXPECT_EQ(v.w, 0.0f) << c.what;
    }
}

// Fixture for one round of build, step, fileState and initialiseDeadBlend, after which own, rate
// and capturedQuat read back what the capture filed on the clip node. The state has to be filed
// before the capture, which returns false without one.
class DeadBlendCapture : public kxtest::NodeNetworkTest {
protected:
    // Clip 0 as the root; its pose and trajectory kept two updates.
    void build(bool withDefinition, bool computeVelocities, PhysicsScene* scene = nullptr)
    {
        NodeNetworkBuilder b;
        mClip = b.clip("clip", 0, 0, mAssets->rig());
        if (withDefinition)
            b.tie(mClip, ATTRIB_SEMANTIC_DEAD_BLEND_DEF, 0xFFFF, [&](auto& r) {
                // init can give null, so the field is written only on success and the null is
                // passed on to the builder.
                AttribDataDeadBlendDefDefault* d = AttribDataDeadBlendDefDefault::init(r, 0);
                if (d)
                    d->m_computeVelocities = computeVelocities;
                return d;
            });
        ASSERT_NO_FATAL_FAILURE(instantiate(b, scene));
        // The rates come from the two newest poses, so both outputs must outlive the update that
        // made them. The request goes to the network, hence after instantiate.
        for (uint16_t s : {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM})
            ASSERT_TRUE(
                mNet->addPostUpdateAccessAttrib({mClip, 0xFFFF, s, 0xFFFF, AttribAddress::kAnyValidFrame}, 2, true));
    }
    // Files a dead-blend state on the clip node.
    AttribDataDeadBlendStateDefault* fileState(bool fromPhysics)
    {
        AttribDataDeadBlendStateDefault* s =
            AttribDataDeadBlendStateDefault::create(mNet->getPersistentMemoryAllocator(), 0);
        EXPECT_NE(s, nullptr);
        s->m_blendingFromPhysics = fromPhysics;
        // Valid every frame and never expiring, so the state is still found after the test moves
        // the frame number on.
        EXPECT_TRUE(mNet->addAttribData(
            {mClip, 0xFFFF, ATTRIB_SEMANTIC_DEAD_BLEND_STATE, 0xFFFF, AttribAddress::kValidEveryFrame},
            AttribDataDeadBlendStateDefault::handleOf(s), NodeBinEntry::kNeverExpires));
        return s;
    }
    // Gives null when the node has no such entry, which tests use to see that nothing was
    // captured. The cast is unchecked: T must be the type stored under the semantic.
    template <typename T> T* own(uint16_t semantic) const
    {
        const NodeBinEntry* e =
            mNet->getAttribDataNodeBinEntry({mClip, 0xFFFF, semantic, 0xFFFF, AttribAddress::kAnyValidFrame});
        return e ? static_cast<T*>(e->m_attribDataHandle.m_attribData) : nullptr;
    }
    // Element 1, which holds quaternions in a pose, holds angular velocities in the rates buffer,
    // hence the Vector3. The entry is not checked for null, so it must exist before this is
    // called.
    QVP::Vector3 rate(uint32_t bone) const
    {
        return *own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_TRANSFORM_RATES)
                    ->getTransformBuffer()
                    ->getChannel<QVP::Vector3>(1, bone);
    }
    QVP::Quat capturedQuat(uint32_t bone) const
    {
        return *own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE)
                    ->getTransformBuffer()
                    ->getChannel<QVP::Quat>(1, bone);
    }

    uint16_t mClip = 0;
};

TEST_F(DeadBlendCapture, TheCaptureTakesTheTwoNewestOutputs)
{
    // Bone 1 turns about x at 0.6 rad/s, bone 3 does not turn; the
    // trajectory moves forward at about 1 unit a second. Rates are taken
    // over the network's 0.1 s update, whatever step a physics scene took.
    const struct {
        const char* what;
        uint32_t frames; // stepped before the capture
        bool definition, computeVelocities;
        float bone1;     // expected x rate of bone 1
        bool bindPose;   // the captured pose is the bind pose
        float sceneStep; // the scene's last step; below 0: no scene
    } cases[] = {
        {"first frame: the bind pose, still", 0, true, true, 0.0f, true, -1.0f},
        {"second frame: the first output twice, still", 1, true, true, 0.0f, false, -1.0f},
        {"running: the rates of the last step", 4, true, true, 0.6f, false, -1.0f},
        {"velocities off: held still", 4, true, false, 0.0f, false, -1.0f},
        {"no definition: the defaults compute", 4, false, false, 0.6f, false, -1.0f},
        {"a scene stepping a quarter of the update", 4, true, true, 0.6f, false, 0.025f},
        {"a scene stepping as long as the update", 4, true, true, 0.6f, false, 0.1f},
    };
    // Declared outside the loop so that it outlasts each network built on it. A negative step only
    // selects a null scene in the call to build.
    kxtest::SteppedScene scene;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene.mLastStep = c.sceneStep;
        ASSERT_NO_FATAL_FAILURE(build(c.definition, c.computeVelocities, c.sceneStep < 0.0f ? nullptr : &scene));
        // At 0.6 rad/s bone 1 turns 0.06 rad per update, and 0.06 / 0.1 gives 0.6 back. Dividing
        // by the scene's 0.025 instead would give 2.4, which the quarter-step case would catch.
        for (uint32_t f = 0; f < c.frames; ++f)
            step(0.1f);
        fileState(true);
        // From here the newest output belongs to the current frame minus one, which is why the
        // expected pose and delta are looked up there.
        ++mNet->m_currentFrameNo; // the capture runs in the next update's connection pass
        ASSERT_TRUE(initialiseDeadBlend(mRecord->def()->getNodeDef(mClip), mNet));
        ASSERT_NE(own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_TRANSFORM_RATES), nullptr);
        EXPECT_NEAR(rate(1).x, c.bone1, 0.02f);
        EXPECT_NEAR(rate(3).x, 0.0f, 1e-6f);
        EXPECT_TRUE(own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_TRANSFORM_RATES)->getTransformBuffer()->isFull());
        const QVP::DataBuffer* expected = c.bindPose ? mAssets->rig()->getBindPose()->getTransformBuffer()
                                                     : getNetworkOutput(mClip, mNet, mNet->getCurrentFrameNo() - 1);
        ASSERT_NE(expected, nullptr);
        const QVP::Quat want = *const_cast<QVP::DataBuffer*>(expected)->getChannel<QVP::Quat>(1, 1);
        EXPECT_FLOAT_EQ(capturedQuat(1).x, want.x);
        EXPECT_FLOAT_EQ(capturedQuat(1).w, want.w);
        // The trajectory velocity is the last delta over the step, and the
        // delta's filtered-out flag is kept; none before the first update.
        const NodeBinEntry* delta = mNet->getAttribDataNodeBinEntry(
            {mClip, 0xFFFF, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, 0xFFFF, mNet->getCurrentFrameNo() - 1});
        // Stays null with no frames stepped, so the expected velocity is then zero and the
        // expected flag false.
        const auto* d =
            delta && c.frames
                ? static_cast<const AttribDataTrajectoryDeltaTransform*>(delta->m_attribDataHandle.m_attribData)
                : nullptr;
        // Without a definition the case's computeVelocities is never applied, and the expected
        // result is that of velocities switched on.
        const bool computes = c.computeVelocities || !c.definition;
        const auto* v = own<AttribDataVelocity>(ATTRIB_SEMANTIC_VELOCITY);
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->m_linearVel.x, d && computes ? d->m_deltaPos.x / 0.1f : 0.0f);
        EXPECT_FLOAT_EQ(v->m_linearVel.z, d && computes ? d->m_deltaPos.z / 0.1f : 0.0f);
        EXPECT_EQ(v->m_angularVel.x, 0.0f);
        const auto* filtered = own<AttribDataBool>(ATTRIB_SEMANTIC_CP_BOOL);
        ASSERT_NE(filtered, nullptr);
        // The flag is expected whether or not velocities are computed, so computes plays no part
        // here.
        EXPECT_EQ(filtered->getValue(), d && d->m_filteredOut);
        dropNetwork();
    }
}

// The return value tells whether a dead-blend state was found, not whether a capture ran: with a
// state that is not blending from physics it is true, yet no rates are filed.
TEST_F(DeadBlendCapture, NothingIsCapturedWithoutAPhysicalSource)
{
    ASSERT_NO_FATAL_FAILURE(build(true, true));
    step();
    const NodeDef* node = mRecord->def()->getNodeDef(mClip);
    EXPECT_FALSE(initialiseDeadBlend(node, mNet)) << "no dead-blend state";
    fileState(false);
    EXPECT_TRUE(initialiseDeadBlend(node, mNet));
    EXPECT_EQ(own<AttribDataTransformBuffer>(ATTRIB_SEMANTIC_TRANSFORM_RATES), nullptr);
}

TEST_F(DeadBlendCapture, PhysicsQueriesAskTheStateOrTheChildren)
{
    // A two-child node over a physical source and a plain destination.
    NodeNetworkBuilder b;
    const uint16_t t = b.add("transit", 0);
    b.node(t).updateConnectionsId = kxtest::fn::kConnChildren;
    b.node(t).deleteId = kxtest::fn::kDeleteWithChildren;
    const uint16_t source = b.clip("source", t, 0, mAssets->rig());
    const uint16_t dest = b.clip("dest", t, 1, mAssets->rig());
    // Marked in the builder, before instantiate turns it into the definition that the queries are
    // given.
    b.node(source).flags |= NodeDef::kPhysicsNode;
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    const NodeDef* node = mRecord->def()->getNodeDef(t);
    NodeConnections* c = mNet->getActiveNodeConnections(t);
    ASSERT_EQ(c->m_numActiveChildNodes, 2);
    // With two children, "from" looks at the first, the physical source, and "to" at the second,
    // the plain destination.
    EXPECT_TRUE(isBlendingFromPhysics(node, mNet));
    EXPECT_FALSE(isBlendingToPhysics(node, mNet));
    EXPECT_FALSE(isBlendingFromPhysicsToPhysics(node, mNet));
    EXPECT_TRUE(isBlendingToOrFromPhysics(node, mNet));
    EXPECT_EQ(getPhysicalNodeID(node, mNet), source);
    EXPECT_EQ(getPhysicalNodeID(mRecord->def()->getNodeDef(dest), mNet), 0xFFFF);
    EXPECT_EQ(getNodeRootControlMethod(mRecord->def()->getNodeDef(dest), mNet), 2u) << "no physics below";

    c->m_numActiveChildNodes = 1; // the destination alone, as in a dead blend
    c->m_activeChildNodeIDs[0] = dest;
    EXPECT_FALSE(isBlendingFromPhysics(node, mNet)) << "both ask the one child";
    EXPECT_FALSE(isBlendingToPhysics(node, mNet));
    // The same query was false with both children active; now the source is the only child and so
    // also answers for the destination.
    c->m_activeChildNodeIDs[0] = source;
    EXPECT_TRUE(isBlendingToPhysics(node, mNet));

    // A state answers for the children.
    AttribDataDeadBlendStateDefault* s =
        AttribDataDeadBlendStateDefault::create(mNet->getPersistentMemoryAllocator(), 0);
    // Both flags are cleared while the one active child is still the physical source, so a false
    // answer below can only come from the state.
    s->m_blendingToPhysics = 0;
    s->m_blendingFromPhysics = 0;
    ASSERT_TRUE(
        mNet->addAttribData({t, 0xFFFF, ATTRIB_SEMANTIC_DEAD_BLEND_STATE, 0xFFFF, AttribAddress::kValidEveryFrame},
                            AttribDataDeadBlendStateDefault::handleOf(s), NodeBinEntry::kNeverExpires));
    EXPECT_EQ(getDeadBlendStateDefault(node, mNet), s);
    EXPECT_FALSE(isBlendingToOrFromPhysics(node, mNet));
    // The network holds this same object, as the pointer comparison above shows, so writing
    // through s changes the next answer.
    s->m_blendingToPhysics = 1;
    EXPECT_TRUE(isBlendingToPhysics(node, mNet));
    EXPECT_EQ(getDeadBlendDefDefault(node, mNet), nullptr) << "none in the definition";

    // Starts true so that the final check proves the call wrote false, rather than leaving the
    // variable alone.
    bool found = true;
    EXPECT_EQ(getParentStateMachineOrNetworkRootNodeID(mRecord->def()->getNodeDef(dest), mNet, &found), t)
        << "no state machine above: the network's root";
    EXPECT_FALSE(found);
}

} // namespace

} // namespace dead_blend_test
