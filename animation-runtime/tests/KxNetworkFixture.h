// A small network for task-machinery tests: a located definition of node 0,
// a leaf and two more nodes, a network built on it with its own allocators,
// and a basic dispatcher bound to its queue.
#pragma once

#include "KxNetworkWriter.h"
#include "KxTestHost.h"
#include "kxAttribRegistration.h"
#include "kxAttribDataValues.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxTaskQueue.h"

#include <memory>

namespace kxtest {

// The network is built on the definition held in mRecord and is given mDispatcher, so both must
// outlive it. SetUp creates them first and TearDown releases them last.
class NetworkFixture : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        ASSERT_TRUE(KX::registerAttribDatas());
        NetworkSpec s;
        // The tree is 0 -> 1 -> {2, 3}. Each link is written on both sides, as a child and as a
        // parent, so change the two together.
        s.nodes.resize(4);
        s.nodes[0].children = {1};
        s.nodes[1].parent = 0;
        s.nodes[1].children = {2, 3};
        s.nodes[2].parent = 1;
        s.nodes[3].parent = 1;
        mRecord = std::make_unique<AlignedRecord>(writeNetworkDef(s));
        // The definition is located in place, inside the record's own memory, before the network
        // is built on it.
        ASSERT_TRUE(mRecord->def()->locate(mRecord->size));
        ASSERT_TRUE(KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask));
        mDispatcher = KX::DispatcherBasic::createAndInit();
        ASSERT_NE(mDispatcher, nullptr);
        mNet = KX::Network::createAndInit(mRecord->def(), mDispatcher, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mNet, nullptr);
        mQueue = mNet->getTaskQueue();
        // The queue and allocators belong to the network, which itself needs a dispatcher to be
        // created, so they can be bound only now.
        mDispatcher->setTaskQueue(mQueue);
        mDispatcher->setTempMemoryAllocator(mNet->getTempMemoryAllocator());
        mDispatcher->setPersistentMemoryAllocator(mNet->getPersistentMemoryAllocator());
    }
    void TearDown() override
    {
        // TearDown also runs after an ASSERT has cut SetUp short, so either pointer may still be
        // null.
        if (mNet)
            mNet->release();
        if (mDispatcher)
            mDispatcher->release();
        mRecord.reset();
        RuntimeTest::TearDown();
    }

    // Fills a parameter as a queuing function would.
    static void output(KX::TaskParameter& p, uint16_t node, uint16_t semantic, uint16_t lifespan, uint32_t frame = 0)
    {
        // An input() call with the same node, semantic and frame builds an equal address, which
        // pairs a reader with this output.
        p.m_attribAddress = {node, 0xFFFF, semantic, 0xFFFF, frame};
        p.m_taskParamFlags = KX::TaskParameter::kOutput;
        p.m_lifespan = lifespan;
        // Set for a single reader; a test with more has to change it after this call.
        p.m_numConsumers = 1;
    }
    static void input(KX::TaskParameter& p, uint16_t node, uint16_t semantic, uint32_t frame = 0)
    {
        p.m_attribAddress = {node, 0xFFFF, semantic, 0xFFFF, frame};
        p.m_taskParamFlags = KX::TaskParameter::kInput;
        p.m_lifespan = KX::TaskParameter::kInputLifespan;
        p.m_numConsumers = 1;
    }

    std::unique_ptr<AlignedRecord> mRecord;
    KX::DispatcherBasic* mDispatcher = nullptr;
    KX::Network* mNet = nullptr;
    // Borrowed from mNet, so it is not released separately and must not be used once the network
    // is gone.
    KX::TaskQueue* mQueue = nullptr;
};

} // namespace kxtest
