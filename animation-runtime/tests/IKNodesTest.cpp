// The IK nodes' queuing and update-connections functions on a small network:
// network node, the IK node, its child and a control-parameter node wired
// to its first input. The parameter tables name the inputs the tasks read;
// a second queuing call in the frame joins the first task.
#include "KxNetworkWriter.h"
#include "KxTestHost.h"

#include "kxAttribDataIK.h"
#include "kxAttribRegistration.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeIK.h"
#include "kxNodeInitData.h"
#include "kxTaskQueue.h"

#include <gtest/gtest.h>

#include <memory>

namespace ik_nodes_test {

namespace {

using namespace KX;
using kxtest::AlignedRecord;

// Builds a four-node network in memory, calls the IK nodes' queuing functions on it and compares
// each task they return, parameter by parameter, with a table. Each test calls build first, which
// leaves a live network, its dispatcher and a dependent task that asks for the IK node's transform
// buffer. queue passes that dependent to the function under test and expectRows checks the result.
// The last test instead calls the update-connections functions and watches the cursor they share.
// The constants are indices into the spec's node list, and kNone stands for an open input or an
// address part left unset.
constexpr uint16_t kIK = 1, kChild = 2, kCP = 3, kNone = 0xFFFF;

// One expected parameter, in the order the tables write it: {kCP, kNone, 31, kNone, f, 22, false}
// is owner kCP, no target, semantic 31, no anim set, frame f, flags 22, no data yet. The first
// four share a type, so swapped values still compile.
struct TParamRow {
    uint16_t owner, target, semantic, animSet;
    uint32_t frame, flags;
    bool hasAttrib;
};

class IKNodesTest : public kxtest::RuntimeTest {
protected:
    // Returns void because the ASSERT macros need it. numInputs must be at least 1, since input 0
    // is always wired: build(5) gives kCP followed by four open inputs.
    void build(uint32_t numInputs)
    {
        ASSERT_TRUE(registerAttribDatas());
        kxtest::NetworkSpec s;
        s.nodes.resize(4);
        s.nodes[0].children = {kIK};
        s.nodes[kIK].parent = 0;
        s.nodes[kIK].children = {kChild};
        s.nodes[kIK].inputs.assign(numInputs, kNone);
        s.nodes[kIK].inputs[0] = kCP;
        s.nodes[kChild].parent = kIK;
        s.nodes[kCP].flags = NodeDef::kControlParamNode;
        s.nodes[kCP].type = 20;
        // The anim set 0xFFFF equals kNone, so this record belongs to no set, while the chain
        // below is tied to set 0. These two account for the table rows that belong to kIK and
        // already hold data.
        s.ties.push_back({kIK, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, kxtest::attribBytes(112, [](auto& r) {
                              EXPECT_NE(AttribDataTwoBoneIKSetup::init(r, 0), nullptr);
                          })});
        s.ties.push_back({kIK, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0, kxtest::attribBytes(32, [](auto& r) {
                              EXPECT_NE(AttribDataTwoBoneIKChain::init(r, 0), nullptr);
                          })});
        mRecord = std::make_unique<AlignedRecord>(kxtest::writeNetworkDef(s));
        ASSERT_TRUE(mRecord->def()->locate(mRecord->size));
        // Tasks are registered before the queue is asked to create one by its id further down.
        ASSERT_TRUE(CoreTaskIDs::registerQVCoreTasks(DispatcherBasic::registerTask));
        mDispatcher = DispatcherBasic::createAndInit();
        ASSERT_NE(mDispatcher, nullptr);
        mNet = Network::createAndInit(mRecord->def(), mDispatcher, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mNet, nullptr);
        mDependent = mNet->getTaskQueue()->createNewRootTaskOnQueue(CoreTaskIDs::TaskEmptyTask, 0, 1, false, false);
        ASSERT_NE(mDependent, nullptr);
        // The dependent's single input is the IK node's transform buffer for the current frame,
        // the same address as the last row of each table, where the queued task writes it.
        TaskParameter& p = mDependent->params()[0];
        p.m_attribAddress = {kIK, kNone, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, kNone, mNet->getCurrentFrameNo()};
        p.m_taskParamFlags = TaskParameter::kInput;
    }
    void TearDown() override
    {
        // The pointers are still null if build stopped early. The network goes before the
        // dispatcher it was created with, and the record last, because the network was given a
        // definition inside it.
        if (mNet)
            mNet->release();
        if (mDispatcher)
            mDispatcher->release();
        mRecord.reset();
        RuntimeTest::TearDown();
    }

    Task* queue(TaskQueuingFn fn)
    {
        // Made anew for each call, so nothing carries over from one queuing call to the next
        // through it.
        Dependencies deps;
        return fn(mRecord->def()->getNodeDef(kIK), mNet->getTaskQueue(), mNet, &deps, mDependent,
                  &mDependent->params()[0]);
    }
    void expectRows(const Task* t, uint32_t id, const std::vector<TParamRow>& rows)
    {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_taskid, id);
        // Must stop here on a mismatch, because the loop indexes params by the table's size.
        ASSERT_EQ(t->m_numParams, rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const TaskParameter& p = t->params()[i];
            const TParamRow& r = rows[i];
            EXPECT_EQ(p.m_attribAddress.m_owningNodeID, r.owner) << "param " << i;
            EXPECT_EQ(p.m_attribAddress.m_targetNodeID, r.target) << "param " << i;
            EXPECT_EQ(p.m_attribAddress.m_semantic, r.semantic) << "param " << i;
            EXPECT_EQ(p.m_attribAddress.m_animSetIndex, r.animSet) << "param " << i;
            EXPECT_EQ(p.m_attribAddress.m_validFrame, r.frame) << "param " << i;
            // The dependency-met bit is masked off on both sides, so a table makes no claim about
            // it.
            EXPECT_EQ(p.m_taskParamFlags & ~uint32_t(TaskParameter::kDependencyMet),
                      r.flags & ~uint32_t(TaskParameter::kDependencyMet))
                << "param " << i;
            // Checks only whether data is attached at queuing time, not which data it is.
            EXPECT_EQ(p.m_attribDataHandle.m_attribData != nullptr, r.hasAttrib) << "param " << i;
        }
    }

    std::unique_ptr<AlignedRecord> mRecord;
    DispatcherBasic* mDispatcher = nullptr;
    Network* mNet = nullptr;
    Task* mDependent = nullptr;
};

TEST_F(IKNodesTest, TwoBoneQueuesOneTaskPerFrame)
{
    build(5);
    const uint32_t f = mNet->getCurrentFrameNo();
    const Task* t = queue(nodeTwoBoneIKQueueTwoBoneIKTransformBuffs);
    // Rows 2 to 6 are the five inputs, of which only the first is wired. The positions match the
    // indices IKTwoBoneTest fills: 2 target, 4 swivel, 5 weight, 7 setup, 8 chain, 9 rig, 10
    // output.
    expectRows(t, 27,
               {{kChild, kNone, 6, kNone, f, 2, false},
                {kChild, kNone, 7, kNone, f, 2, false},
                {kCP, kNone, 31, kNone, f, 22, false},
                {kNone, kNone, 32, kNone, f, 22, false},
                {kNone, kNone, 28, kNone, f, 22, false},
                {kNone, kNone, 28, kNone, f, 22, false},
                {kNone, kNone, 28, kNone, f, 22, false},
                {kIK, kNone, 38, kNone, 0xFFFFFFFF, 6, true},
                {kIK, kNone, 39, 0, 0xFFFFFFFF, 6, true},
                {0, kNone, 17, 0, 0xFFFFFFFF, 6, false},
                {kIK, kNone, 6, kNone, f, 1, false}});
    EXPECT_EQ(queue(nodeTwoBoneIKQueueTwoBoneIKTransformBuffs), nullptr) << "already queued this frame";
}

TEST_F(IKNodesTest, FootLockReadsEventsTimeAndItsOwnState)
{
    build(2);
    const uint32_t f = mNet->getCurrentFrameNo();
    const Task* t = queue(nodeLockFootQueueLockFootTransformBuffs);
    // With two inputs, the definitions start at row 4. Semantic 40 on the IK node appears twice,
    // told apart by frame and flags: once at f and once at 0xFFFFFFFD.
    expectRows(t, 28,
               {{kChild, kNone, 6, kNone, f, 2, false},
                {kChild, kNone, 7, kNone, f, 2, false},
                {kCP, kNone, 28, kNone, f, 22, false},
                {kNone, kNone, 28, kNone, f, 22, false},
                {kIK, kNone, 38, kNone, 0xFFFFFFFF, 6, true},
                {kIK, kNone, 39, 0, 0xFFFFFFFF, 6, true},
                {0, kNone, 17, 0, 0xFFFFFFFF, 6, false},
                {kChild, kIK, 12, kNone, f, 2, false},
                {0, kIK, 0, kNone, f, 2, true}, // the network node files the time update
                {kIK, kNone, 40, kNone, f, 9, false},
                {kIK, kNone, 40, kNone, 0xFFFFFFFD, 22, false},
                {kIK, kNone, 6, kNone, f, 1, false}});
}

TEST_F(IKNodesTest, HeadLookAndGunAimParameterOrder)
{
    build(2);
    const uint32_t f = mNet->getCurrentFrameNo();
    // Here 39 comes before 38, the reverse of the two-bone table. The gun aim call that follows
    // still gets its own task in the same frame, and its table has no 38 row.
    expectRows(queue(nodeHeadLookQueueHeadLookTransformBuffs), 25,
               {{kChild, kNone, 6, kNone, f, 2, false},
                {kChild, kNone, 7, kNone, f, 2, false},
                {kCP, kNone, 28, kNone, f, 22, false},
                {kNone, kNone, 31, kNone, f, 22, false},
                {kIK, kNone, 39, 0, 0xFFFFFFFF, 6, true},
                {kIK, kNone, 38, kNone, 0xFFFFFFFF, 6, true},
                {0, kNone, 17, 0, 0xFFFFFFFF, 6, false},
                {kIK, kNone, 6, kNone, f, 1, false}});
    // The gun aim's unconnected weight is the node's own default.
    expectRows(queue(nodeGunAimIKQueueGunAimIKTransformBuffs), 26,
               {{kChild, kNone, 6, kNone, f, 2, false},
                {kChild, kNone, 7, kNone, f, 2, false},
                {kCP, kIK, 31, kNone, f, 6, false},
                {kIK, kNone, 28, kNone, 0xFFFFFFFF, 6, false},
                {kIK, kNone, 39, 0, 0xFFFFFFFF, 6, true},
                {0, kNone, 17, 0, 0xFFFFFFFF, 6, false},
                {kIK, kNone, 6, kNone, f, 1, false}});
}

TEST_F(IKNodesTest, UpdateConnectionsStepsTheInitCursorExceptFootLock)
{
    build(5);
    alignas(8) uint8_t block[64];
    // The block must cover what getMemoryRequirements asks for, so a larger count may need a
    // larger block.
    QVP::Memory::Resource r{block, NodeInitDataArray::getMemoryRequirements(2)};
    NodeInitDataArray* init = NodeInitDataArray::init(r, 2);
    ASSERT_NE(init, nullptr);
    NodeDef* node = mRecord->def()->getNodeDef(kIK);
    // The cases share one cursor, so their order matters: it goes to 1, then to 2, the count given
    // to init, and stays there for the remaining calls.
    struct Case {
        UpdateNodeConnectionsFn fn;
        uint16_t cursorAfter;
    } cases[] = {{nodeTwoBoneIKUpdateConnections, 1},
                 {nodeHeadLookUpdateConnections, 2},
                 {nodeGunAimIKUpdateConnections, 2},
                 {nodeGunAimIKUpdateConnections, 2},
                 {nodeLockFootUpdateConnections, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.fn(node, mNet, init), kIK);
        EXPECT_EQ(init->m_cursor, c.cursorAfter);
    }
    // Foot lock also accepts a null init array and still returns the node's id.
    EXPECT_EQ(nodeLockFootUpdateConnections(node, mNet, nullptr), kIK);
}

} // namespace

} // namespace ik_nodes_test
