// A test with the node library registered, the node test assets loaded and
// at most one network at a time built from a NodeNetworkBuilder.
#pragma once

#include "KxNodeNetwork.h"
#include "KxTestHost.h"
#include "kxAttribDataValues.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeRegistration.h"
#include "kxPhysicsNull.h"

#include <gtest/gtest.h>

#include <memory>

namespace kxtest {

// Channel c's position or rotation in a pose buffer.
inline const QVP::Vector3& posAt(const QVP::DataBuffer* b, uint32_t c)
{
    return static_cast<const QVP::Vector3*>(b->getElementData(0))[c];
}
inline const QVP::Quat& quatAt(const QVP::DataBuffer* b, uint32_t c)
{
    return static_cast<const QVP::Quat*>(b->getElementData(1))[c];
}

// A physics scene that reports a chosen length for its last step.
class SteppedScene : public KX::PhysicsScene {
public:
    float getLastPhysicsTimeStep() const override { return mLastStep; }
    float mLastStep = 0.0f;
};

class NodeNetworkTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        ASSERT_TRUE(KX::registerNodeLibrary());
        ASSERT_TRUE(KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask));
        mAssets = std::make_unique<NodeAssets>(4);
        ASSERT_TRUE(mAssets->load(mHost.mClips));
    }
    void TearDown() override
    {
        dropNetwork();
        mAssets.reset();
        RuntimeTest::TearDown();
    }

    // Writes and locates the definition; false (the reason in
    // NetworkDef::getLocateFailure) when it is refused.
    bool locate(NodeNetworkBuilder& b)
    {
        mRecord = std::make_unique<AlignedRecord>(writeNetworkDef(b.spec()));
        mLocated = mRecord->def()->locate(mRecord->size);
        return mLocated;
    }
    // Locates the definition, loads its clips and builds a network on it
    // (over scene, when one is given) whose root pose stays readable after
    // each update.
    void instantiate(NodeNetworkBuilder& b, KX::PhysicsScene* scene = nullptr)
    {
        ASSERT_TRUE(b.ok());
        ASSERT_TRUE(locate(b)) << KX::NetworkDef::getLocateFailure();
        ASSERT_TRUE(mRecord->def()->loadAnimations(0, &mHost));
        mDispatcher = KX::DispatcherBasic::createAndInit();
        ASSERT_NE(mDispatcher, nullptr);
        mNet = KX::Network::createAndInit(mRecord->def(), mDispatcher, &mController, scene, nullptr, nullptr);
        ASSERT_NE(mNet, nullptr);
        mDispatcher->setTaskQueue(mNet->getTaskQueue());
        mDispatcher->setTempMemoryAllocator(mNet->getTempMemoryAllocator());
        mDispatcher->setPersistentMemoryAllocator(mNet->getPersistentMemoryAllocator());
        ASSERT_TRUE(
            mNet->addPostUpdateAccessAttrib({mNet->getRootNodeID(), 0xFFFF, KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER,
                                             0xFFFF, KX::AttribAddress::kAnyValidFrame},
                                            1, true));
    }
    // Releases the network and its definition.
    void dropNetwork()
    {
        if (mNet)
            mNet->release();
        if (mDispatcher)
            mDispatcher->release();
        mNet = nullptr;
        mDispatcher = nullptr;
        if (mRecord && mLocated) {
            EXPECT_TRUE(mRecord->def()->unloadAnimations(0, &mHost));
            EXPECT_TRUE(mRecord->def()->dislocate());
        }
        mRecord.reset();
        mLocated = false;
    }

    void setControl(uint16_t node, float value)
    {
        alignas(16) uint8_t block[32];
        QVP::Memory::Resource r{block, {sizeof(block), 16}};
        KX::AttribDataFloat* f = KX::AttribDataFloat::init(r, value, 0);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(mNet->setControlParameter(KX::ATTRIB_SEMANTIC_CP_FLOAT, node, f));
    }
    void setVector(uint16_t node, const QVP::Vector3& value)
    {
        alignas(16) uint8_t block[48];
        QVP::Memory::Resource r{block, {sizeof(block), 16}};
        KX::AttribDataVector3* v = KX::AttribDataVector3::init(r, value, 0);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(mNet->setControlParameter(KX::ATTRIB_SEMANTIC_CP_VECTOR3, node, v));
    }
    void step(float dt = 0.1f)
    {
        ASSERT_EQ(KX::stepNetwork(*mNet, dt, true), uint32_t(KX::Network::kUpdateFinished)) << mNet->getUpdateFailure();
    }
    // The sample time the clip node's tasks chose this frame.
    float sampleTime(uint16_t clipNode) const
    {
        KX::NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(
            {clipNode, 0xFFFF, KX::ATTRIB_SEMANTIC_ANIM_SAMPLE_POS, 0xFFFF, mNet->getCurrentFrameNo()});
        EXPECT_NE(e, nullptr);
        return e ? static_cast<const KX::AttribDataPlaybackPos*>(e->m_attribDataHandle.m_attribData)->m_currentPosReal
                 : 0.0f;
    }

    std::unique_ptr<NodeAssets> mAssets;
    std::unique_ptr<AlignedRecord> mRecord;
    bool mLocated = false;
    KX::DispatcherBasic* mDispatcher = nullptr;
    KX::Network* mNet = nullptr;
    KX::CharacterController mController;
};

} // namespace kxtest
