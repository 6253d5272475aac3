// Stored networks of real node types, registered through the ordered
// registration, located, instantiated and stepped: each frame's pose is the
// blend computed directly from the clips' own sampled poses and the weight
// the control value maps to through the operator chain.
#include "KxNodeNetwork.h"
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

#include <limits>
#include <memory>

namespace {

using namespace KX;
using kxtest::AlignedRecord;
using kxtest::NodeNetworkBuilder;

class NodesEndToEnd : public kxtest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        ASSERT_TRUE(registerNodeLibrary());
        ASSERT_TRUE(CoreTaskIDs::registerQVCoreTasks(DispatcherBasic::registerTask));
        mAssets = std::make_unique<kxtest::NodeAssets>(4);
        ASSERT_TRUE(mAssets->load(mHost));
    }
    void TearDown() override
    {
        if (mNet)
            mNet->release();
        if (mDispatcher)
            mDispatcher->release();
        if (mRecord) {
            EXPECT_TRUE(mRecord->def()->unloadAnimations(0, &mHost));
            EXPECT_TRUE(mRecord->def()->dislocate());
        }
        mRecord.reset();
        mAssets->release();
        RuntimeTest::TearDown();
    }

    // Locates the definition, loads its clips and builds a network on it.
    void instantiate(NodeNetworkBuilder& b)
    {
        mRecord = std::make_unique<AlignedRecord>(kxtest::writeNetworkDef(b.spec()));
        ASSERT_TRUE(mRecord->def()->locate(mRecord->size)) << NetworkDef::getLocateFailure();
        ASSERT_TRUE(mRecord->def()->loadAnimations(0, &mHost));
        mDispatcher = DispatcherBasic::createAndInit();
        ASSERT_NE(mDispatcher, nullptr);
        mNet = Network::createAndInit(mRecord->def(), mDispatcher, &mController, nullptr, nullptr, nullptr);
        ASSERT_NE(mNet, nullptr);
        mDispatcher->setTaskQueue(mNet->getTaskQueue());
        mDispatcher->setTempMemoryAllocator(mNet->getTempMemoryAllocator());
        mDispatcher->setPersistentMemoryAllocator(mNet->getPersistentMemoryAllocator());
        ASSERT_TRUE(mNet->addPostUpdateAccessAttrib({mNet->getRootNodeID(), 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER,
                                                     0xFFFF, AttribAddress::kAnyValidFrame},
                                                    1, true));
    }

    void setControl(uint16_t node, float value)
    {
        alignas(16) uint8_t block[32];
        QVP::Memory::Resource r{block, {sizeof(block), 16}};
        AttribDataFloat* f = AttribDataFloat::init(r, value, 0);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(mNet->setControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, node, f));
    }

    // The sample time the clip node's tasks chose this frame.
    float sampleTime(uint16_t clipNode) const
    {
        NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(
            {clipNode, 0xFFFF, ATTRIB_SEMANTIC_ANIM_SAMPLE_POS, 0xFFFF, mNet->getCurrentFrameNo()});
        EXPECT_NE(e, nullptr);
        return e ? static_cast<const AttribDataPlaybackPos*>(e->m_attribDataHandle.m_attribData)->m_currentPosReal
                 : 0.0f;
    }

    std::unique_ptr<kxtest::NodeAssets> mAssets;
    std::unique_ptr<AlignedRecord> mRecord;
    DispatcherBasic* mDispatcher = nullptr;
    Network* mNet = nullptr;
    CharacterController mController;
};

TEST_F(NodesEndToEnd, ABlendOfTwoClipsOnAnOperatorChainMatchesTheDirectBlend)
{
    NodeNetworkBuilder b;
    const uint16_t lean = b.controlFloat("lean", 0.0f);
    const uint16_t absolute = b.floatOperator("abs", kxtest::fn::kImmOpFloat, {lean});
    b.tie(absolute, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
          [](auto& r) { return AttribDataFloatOperation::init(r, 6, 0); });
    const uint16_t half = b.floatOperator("half", kxtest::fn::kImmConst, {absolute});
    b.tie(half, ATTRIB_SEMANTIC_2_FLOAT_OPERATION, 0xFFFF, [](auto& r) { return AttribData2FloatOperation::init(r, 0, 0); });
    b.tie(half, ATTRIB_SEMANTIC_FLOAT_CONST, 0xFFFF, [](auto& r) { return AttribDataFloat::init(r, 0.5f, 0); });
    const uint16_t blend = b.blend2("blend", 0, half, 0.1f, 0.9f);
    const uint16_t walk = b.clip("walk", blend, 0, mAssets->rig());
    const uint16_t run = b.clip("run", blend, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    ASSERT_EQ(mNet->getRootNodeID(), blend);

    // Control values and the weight the chain maps them to: |x| / 2 between
    // 0.1 and 0.9; a NaN control counts as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float control;
        float weight;
    } frames[] = {{0.0f, 0.0f}, {-0.6f, 0.25f}, {1.0f, 0.5f}, {1.5f, 0.8125f}, {2.5f, 1.0f}, {-1.8f, 1.0f},
                  {0.2f, 0.0f}, {1.2f, 0.625f}, {nan, 0.0f}};
    kxtest::PoseBuffer a(kxtest::kNodeRigBones), c(kxtest::kNodeRigBones), expected(kxtest::kNodeRigBones);
    for (const auto& f : frames) {
        setControl(lean, f.control);
        ASSERT_EQ(stepNetwork(*mNet, 1.0f / 30.0f, true), uint32_t(Network::kUpdateFinished))
            << mNet->getUpdateFailure();
        const float t0 = sampleTime(walk), t1 = sampleTime(run);
        EXPECT_FLOAT_EQ(t0, t1) << "both clips play on the network's time";
        ASSERT_TRUE(mAssets->clip(0)->animComputeAtTime(t0, mAssets->rig(), mAssets->map(0), 0, nullptr, a.buffer, nullptr));
        ASSERT_TRUE(mAssets->clip(1)->animComputeAtTime(t1, mAssets->rig(), mAssets->map(1), 0, nullptr, c.buffer, nullptr));
        NodeBinEntry* weight = mNet->getAttribDataNodeBinEntry(
            {blend, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, mNet->getCurrentFrameNo()});
        ASSERT_NE(weight, nullptr);
        const float w = static_cast<AttribDataFloat*>(weight->m_attribDataHandle.m_attribData)->m_value;
        EXPECT_NEAR(w, f.weight, 1e-6f) << "control " << f.control;
        ASSERT_TRUE(BlendOpsBase::interpQuatInterpPosPartial(expected.buffer, a.buffer, c.buffer, w));
        NodeBinEntry* out = mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        ASSERT_NE(out, nullptr);
        auto* pose = static_cast<AttribDataTransformBuffer*>(out->m_attribDataHandle.m_attribData)->getTransformBuffer();
        ASSERT_EQ(pose->getLength(), expected.buffer->getLength());
        for (uint32_t bone = 1; bone < kxtest::kNodeRigBones; ++bone) {
            const auto* p = static_cast<const QVP::Vector3*>(pose->getElementData(0));
            const auto* q = static_cast<const QVP::Quat*>(pose->getElementData(1));
            EXPECT_EQ(kxtest::posDistance(p[bone], expected.pos(bone)), 0.0f) << "control " << f.control << " bone " << bone;
            EXPECT_EQ(kxtest::quatDistance(q[bone], expected.quat(bone)), 0.0f) << "control " << f.control << " bone " << bone;
        }
    }
    EXPECT_GT(sampleTime(walk), 0.25f) << "the clips advanced frame by frame";
}

} // namespace
