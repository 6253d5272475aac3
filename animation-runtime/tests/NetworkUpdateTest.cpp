// A stored network (node 0, one leaf, a control parameter) with test node
// functions registered in a fixed order, located, instantiated and updated
// frame after frame: task order, lifespans, reading after the update,
// external tasks run to the frame's end, capacities failing the update.
#include "KxNetworkWriter.h"
#include "KxTestHost.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxNetworkRestorePoint.h"
#include "kxTaskQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace network_update_test {

namespace {

using namespace KX;

// runTask serves these three ids, which SetUp registers and TearDown withdraws. The extra tasks of
// the capacity test start at 300, so they cannot collide with them.
constexpr uint32_t kTaskTransforms = 200, kTaskTrajectory = 201, kTaskEvents = 202;
constexpr uint16_t kLeaf = 1, kSpeed = 2;
// The queuing and task functions are registered as plain functions without a context argument, so
// the tests steer them and read their trace through these globals. SetUp resets them; a new switch
// needs a reset there too, or it leaks into the next test.
std::vector<uint32_t> gOrder;
bool gEventsExternal = false;
bool gEventsNeedRoot = false;
uint32_t gExtraTasks = 0;
uint32_t gExtraInputs = 0;
// Slots for the extra inputs of queueTransforms, whose loop has no bound of its own: gExtraInputs
// must stay at 40 or below. The largest value used here is 33.
TaskParameter gExtraParams[40];

// Describes a task's output. The address has to be written first, because the network derives the
// lifespan from it: an output someone asked to read after the update gets a different answer from
// one used within the frame alone. The single consumer is a starting count that later links raise.
void fillOutput(Network* net, TaskParameter& p, uint16_t node, uint16_t semantic)
{
    p.m_attribAddress = {node, 0xFFFF, semantic, 0xFFFF, net->getCurrentFrameNo()};
    p.m_taskParamFlags = TaskParameter::kOutput;
    p.m_lifespan = net->outputLifespan(p.m_attribAddress);
    p.m_numConsumers = 1;
}

// Describes a task's input and tries to meet it from data the network holds, else leaves it in
// deps for a producer. The result is dropped on purpose: too many waiting inputs still fail the
// update, which is where the tests look for it.
void fillInput(Network* net, TaskParameter& p, uint16_t node, uint16_t semantic, Dependencies* deps)
{
    p.m_attribAddress = {node, 0xFFFF, semantic, 0xFFFF, net->getCurrentFrameNo()};
    p.m_taskParamFlags = TaskParameter::kInput;
    p.m_lifespan = TaskParameter::kInputLifespan;
    p.m_numConsumers = 1;
    (void)net->resolveInput(p, deps);
}

// The leaf's three queuing functions: one task per output; the pose also
// reads the speed control parameter.
Task* queueTransforms(NodeDef* node, TaskQueue* q, Network* net, Dependencies* deps, Task* parent, TaskParameter* pp)
{
    // Two parameters, in an order runTask depends on: the output at 0 and the speed at 1.
    Task* t = q->createNewTaskOnQueue(kTaskTransforms, node->getNodeID(), 2, parent, pp, false, false);
    if (!t)
        return nullptr;
    fillOutput(net, t->params()[0], node->getNodeID(), ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    // runTask dereferences this handle without a check, so the speed must be held by the network
    // or its definition before the pose task runs.
    fillInput(net, t->params()[1], kSpeed, ATTRIB_SEMANTIC_CP_FLOAT, deps);
    // Extra inputs left to a producer, to overflow what one queuing call holds.
    for (uint32_t i = 0; i < gExtraInputs; ++i)
        fillInput(net, gExtraParams[i], node->getNodeID(), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, deps);
    // Extra tasks on the leaf, to overflow a capacity on purpose.
    for (uint32_t i = 0; i < gExtraTasks; ++i)
        if (!q->createNewRootTaskOnQueue(300 + i, node->getNodeID(), 0, false, false))
            break;
    // The pose task is returned even if an extra task was refused, since those are separate root
    // tasks and the caller is concerned with this one.
    return t;
}
// One output and no input, so deps goes unused and nothing delays the task: it is ready as soon as
// it is queued.
Task* queueTrajectory(NodeDef* node, TaskQueue* q, Network* net, Dependencies*, Task* parent, TaskParameter* pp)
{
    Task* t = q->createNewTaskOnQueue(kTaskTrajectory, node->getNodeID(), 1, parent, pp, false, false);
    if (t)
        fillOutput(net, t->params()[0], node->getNodeID(), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    return t;
}
// Queues the events task in one of several shapes. gEventsExternal turns it into an external task
// under a core task id; gEventsNeedRoot adds an input that holds it back until the network node's
// root update has run. The parameter count must follow the second switch, because params()[1] is
// filled only then.
Task* queueEvents(NodeDef* node, TaskQueue* q, Network* net, Dependencies* deps, Task* parent, TaskParameter* pp)
{
    const uint32_t id = gEventsExternal ? CoreTaskIDs::TaskNetworkUpdateRoot : kTaskEvents;
    Task* t =
        q->createNewTaskOnQueue(id, node->getNodeID(), gEventsNeedRoot ? 2 : 1, parent, pp, gEventsExternal, false);
    if (!t)
        return nullptr;
    // The output semantic is the same whichever id the task was queued under, which lets runTask
    // recognise the events task in its external form.
    fillOutput(net, t->params()[0], node->getNodeID(), ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    // Events after the root update: the network node's stage chain.
    if (gEventsNeedRoot)
        fillInput(net, t->params()[1], 0, ATTRIB_SEMANTIC_ROOT_UPDATED, deps);
    return t;
}

std::vector<AttribAddress> gConds;
// The leaf's step in the connection walk. It has no children to visit, so it answers with its own
// id, and it is the place where a test's condition addresses enter the network, once per walk.
uint16_t leafConnections(NodeDef* node, Network* net, NodeInitDataArray*)
{
    // The result is ignored because an overlong list shows up as a failed update, which the
    // condition test checks.
    if (!gConds.empty())
        (void)net->addConditionAttribs(gConds.data(), uint32_t(gConds.size()));
    return node->getNodeID();
}
// The leaf produces a semantic itself or not at all: its own id if a queuing function is stored
// for it, otherwise 0xFFFF for no producer.
uint16_t leafHasQueuing(bool, uint16_t semantic, NodeDef* node, Network*)
{
    return node->getTaskQueuingFn(semantic) ? node->getNodeID() : 0xFFFF;
}

// The body of all three leaf tasks. It tells them apart by the semantic of parameter 0, not by
// task id, so it also works when registered under TaskNetworkUpdateRoot. It logs the run in
// gOrder, builds a value the tests can predict, and files it.
uint32_t runTask(Dispatcher::TaskParameters* p)
{
    TaskParameter& out = p->m_parameters[0];
    Dispatcher* d = p->m_dispatcher;
    // fillOutput stamped the address with the current frame, so the results can carry the frame
    // number: in frame 3 the trajectory delta is x = 3 and the events value is 3.
    const uint32_t frame = out.m_attribAddress.m_validFrame;
    AttribDataHandle h{};
    switch (out.m_attribAddress.m_semantic) {
    case ATTRIB_SEMANTIC_TRANSFORM_BUFFER: {
        gOrder.push_back(kTaskTransforms);
        // The pose is just the speed passed through, so reading it back shows which control
        // parameter value the task saw, 1.5 by default or 2.5 once set.
        const float speed = static_cast<AttribDataFloat*>(p->m_parameters[1].m_attribDataHandle.m_attribData)->m_value;
        // The allocator is chosen by the same lifespan the entry is filed with below. Keep the two
        // in step, or the data and its entry could end at different times.
        h = AttribDataFloat::handleOf(AttribDataFloat::create(d->allocatorFor(out.m_lifespan), speed, 0));
        break;
    }
    case ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM:
        gOrder.push_back(kTaskTrajectory);
        h = AttribDataTrajectoryDeltaTransform::handleOf(AttribDataTrajectoryDeltaTransform::create(
            d->allocatorFor(out.m_lifespan), QVP::Quat{0, 0, 0, 1}, QVP::Vector3{float(frame), 0, 0, 0}, 0));
        break;
    // Everything that is neither pose nor trajectory counts as events, the only other output the
    // leaf queues.
    default:
        gOrder.push_back(kTaskEvents);
        h = AttribDataFloat::handleOf(AttribDataFloat::create(d->allocatorFor(out.m_lifespan), float(frame), 0));
        break;
    }
    // The result is delivered twice: filed in the network under its address for later look-ups,
    // and set on the task's own parameter.
    d->addAttribData(out.m_attribAddress, h, out.m_lifespan);
    out.m_attribDataHandle = h;
    return 1;
}

class NetworkUpdateTest : public kxtest::RuntimeTest {
protected:
    // Builds the whole chain from registration to a running network. The ids returned by the
    // registrations are the numbers written into the spec below, so adding or reordering one means
    // changing those numbers as well.
    void SetUp() override
    {
        RuntimeTest::SetUp();
        gOrder.clear();
        gEventsExternal = false;
        gEventsNeedRoot = false;
        gExtraTasks = 0;
        gExtraInputs = 0;
        gConds.clear();
        ASSERT_TRUE(registerAttribDatas());
        // The registration order is the data format: these ids are stored.
        ASSERT_EQ(Manager::registerTaskQueuingFn(queueTransforms), 1u);
        ASSERT_EQ(Manager::registerTaskQueuingFn(queueTrajectory), 2u);
        ASSERT_EQ(Manager::registerTaskQueuingFn(queueEvents), 3u);
        ASSERT_EQ(Manager::registerTaskQueuingFn(nodeNetworkQueueUpdateTime), 4u);
        ASSERT_EQ(Manager::registerUpdateNodeConnectionsFn(nodeUpdateConnectionsDefaultChildren), 1u);
        ASSERT_EQ(Manager::registerUpdateNodeConnectionsFn(nodeUpdateConnectionsNULL), 2u);
        ASSERT_EQ(Manager::registerHasQueuingFunctionForSemanticFn(nodeNetworkHasQueuingFunctionForSemantic), 1u);
        ASSERT_EQ(Manager::registerInitNodeInstanceFn(nodeControlParamInitInstance), 1u);
        ASSERT_EQ(Manager::registerUpdateNodeConnectionsFn(leafConnections), 3u);
        ASSERT_EQ(Manager::registerHasQueuingFunctionForSemanticFn(leafHasQueuing), 2u);

        kxtest::NetworkSpec s;
        // The vector index is the node id, so kLeaf and kSpeed must match these positions and the
        // order of nodeNames. Node 0 lists the leaf as its child but not the speed node, which is
        // why the connection walk leaves the latter inactive.
        s.nodes.resize(3);
        s.nodes[0].children = {kLeaf};
        s.nodes[0].updateConnectionsId = 1;
        s.nodes[0].hasQueuingId = 1;
        s.nodes[kLeaf].parent = 0;
        // Stored ids, not pointers: 1, 2 and 3 are queueTransforms, queueTrajectory and
        // queueEvents in the order registered above. Likewise updateConnectionsId 3 is
        // leafConnections and hasQueuingId 2 is leafHasQueuing.
        s.nodes[kLeaf].queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = 1;
        s.nodes[kLeaf].queuingIds[ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = 2;
        s.nodes[kLeaf].queuingIds[ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] = 3;
        s.nodes[kLeaf].updateConnectionsId = 3;
        s.nodes[kLeaf].hasQueuingId = 2;
        s.nodes[kSpeed].flags = NodeDef::kControlParamNode;
        s.nodes[kSpeed].type = 20;
        s.nodes[kSpeed].initId = 1;
        s.nodeNames = {"network", "leaf", "speed"};
        // The default value of the speed parameter, 1.5, stored in the definition. The pose tests
        // and the restore point test expect this number back.
        s.ties.push_back({kSpeed, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, kxtest::attribBytes(32, [](auto& r) {
                              EXPECT_NE(AttribDataFloat::init(r, 1.5f, 0), nullptr);
                          })});
        mStored = kxtest::writeNetworkDef(s);
        // The record is located in place, while mStored stays as written so that TearDown can
        // compare the two.
        mRecord = std::make_unique<kxtest::AlignedRecord>(mStored);
        ASSERT_TRUE(mRecord->def()->locate(mRecord->size));

        ASSERT_TRUE(CoreTaskIDs::registerQVCoreTasks(DispatcherBasic::registerTask));
        for (uint32_t id : {kTaskTransforms, kTaskTrajectory, kTaskEvents})
            ASSERT_TRUE(DispatcherBasic::registerTask(runTask, "test", id, 0));
        mDispatcher = DispatcherBasic::createAndInit();
        ASSERT_NE(mDispatcher, nullptr);
        mNet = Network::createAndInit(mRecord->def(), mDispatcher, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mNet, nullptr);
    }
    // GoogleTest runs this even when an ASSERT stopped SetUp halfway, hence the null checks. The
    // network goes before the dispatcher it was given, and both before the record that holds the
    // definition.
    void TearDown() override
    {
        if (mNet)
            mNet->release();
        if (mDispatcher)
            mDispatcher->release();
        // The task registry is static and outlives the fixture, so a null function replaces
        // runTask under each id.
        for (uint32_t id : {kTaskTransforms, kTaskTrajectory, kTaskEvents})
            EXPECT_TRUE(DispatcherBasic::registerTask(nullptr, nullptr, id, 0));
        if (mRecord) {
            EXPECT_TRUE(mRecord->def()->dislocate());
            std::vector<uint8_t> expected = mStored;
            // This leading region is the one part that may differ from the stored bytes: after
            // dislocate it is expected to be zero except for a first value of 4, the id SetUp got
            // for nodeNetworkQueueUpdateTime.
            std::memset(expected.data(), 0, 4 * NodeDef::kNumSemantics);
            const uint32_t netQueue = 4;
            std::memcpy(expected.data(), &netQueue, 4);
            EXPECT_EQ(mRecord->bytes(), expected) << "dislocate gives back the stored bytes";
        }
        mRecord.reset();
        RuntimeTest::TearDown();
    }

    std::vector<uint8_t> mStored;
    std::unique_ptr<kxtest::AlignedRecord> mRecord;
    DispatcherBasic* mDispatcher = nullptr;
    Network* mNet = nullptr;
};

TEST_F(NetworkUpdateTest, FramesRunTheirTasksLastReadyFirstAndKeepWhatWasAskedFor)
{
    // The pose stays readable after the update; the events do not.
    ASSERT_TRUE(mNet->addPostUpdateAccessAttrib(
        {kLeaf, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true));
    // The trajectory delta has to be kept as well, since the loop reads the translation and
    // orientation changes once the update is over.
    ASSERT_TRUE(mNet->addPostUpdateAccessAttrib(
        {kLeaf, 0xFFFF, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true));
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        gOrder.clear();
        ASSERT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished)) << mNet->getUpdateFailure();
        EXPECT_EQ(mNet->getCurrentFrameNo(), frame);
        // Queued in the order pose, trajectory, events; ready at once, so the
        // last one queued runs first.
        EXPECT_EQ(gOrder, (std::vector<uint32_t>{kTaskEvents, kTaskTrajectory, kTaskTransforms}));
        EXPECT_TRUE(mNet->isNodeActive(kLeaf));
        EXPECT_FALSE(mNet->isNodeActive(kSpeed)) << "not reached by the connection walk";

        const NodeBinEntry* pose = mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        ASSERT_NE(pose, nullptr);
        EXPECT_EQ(static_cast<AttribDataFloat*>(pose->m_attribDataHandle.m_attribData)->m_value, 1.5f)
            << "the speed came from the definition";
        // The change belongs to the latest frame and is not summed up: after frame 3 it is 3, not
        // 1 + 2 + 3 = 6.
        EXPECT_EQ(mNet->getTranslationChange().x, float(frame));
        EXPECT_EQ(mNet->getOrientationChange().w, 1.0f);
        EXPECT_EQ(mNet->getRootOutput(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER), nullptr)
            << "an output nobody asked to keep lives only within the update";
        EXPECT_EQ(mNet->getNumOrphanedAttribs(), 0u);
    }
    // The network's clock was stamped with the frame.
    const NodeBinEntry* time = mNet->getNodeAttribEntry(0, 1);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->m_address.m_semantic, ATTRIB_SEMANTIC_UPDATE_TIME_POS);
    EXPECT_EQ(time->m_address.m_validFrame, 3u);
    // The value is the step just given, 0.1, and not the 0.3 that three steps add up to.
    EXPECT_EQ(static_cast<AttribDataUpdatePlaybackPos*>(time->m_attribDataHandle.m_attribData)->m_value, 0.1f);

    // The control parameter: the network's own copy of the default, set
    // between updates and read by the next one.
    AttribData* speed = mNet->getControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, kSpeed);
    ASSERT_NE(speed, nullptr);
    EXPECT_NE(speed, mRecord->def()->getAttribData(ATTRIB_SEMANTIC_CP_FLOAT, kSpeed)) << "a copy, not the definition's";
    EXPECT_EQ(static_cast<AttribDataFloat*>(speed)->m_value, 1.5f);
    // The new value is built in this aligned stack block by init, so no allocator is involved in
    // making it.
    alignas(16) uint8_t block[32];
    QVP::Memory::Resource r{block, {32, 16}};
    ASSERT_TRUE(mNet->setControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, kSpeed, AttribDataFloat::init(r, 2.5f, 0)));
    // A parameter is matched by semantic and node together: the node exists, but it holds a float
    // and not an unsigned integer.
    EXPECT_FALSE(mNet->setControlParameter(ATTRIB_SEMANTIC_CP_UINT, kSpeed, speed)) << "no such parameter";
    ASSERT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished));
    EXPECT_EQ(static_cast<AttribDataFloat*>(
                  mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)->m_attribDataHandle.m_attribData)
                  ->m_value,
              2.5f);
    EXPECT_EQ(mNet->getActiveNodeCount(), 2u) << "the network node and the leaf";
    uint32_t ids[3] = {};
    // The array has room for three ids but two are written, the network node first and then the
    // leaf.
    EXPECT_EQ(mNet->getActiveNodes(ids, 3), 2u);
    EXPECT_EQ(ids[1], kLeaf);
    EXPECT_EQ(mNet->getNumActiveControlParameterNodes(), 0u);
    // Without the network's copy the definition's default answers.
    mNet->cleanNodeData(kSpeed);
    EXPECT_EQ(mNet->getControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, kSpeed),
              mRecord->def()->getAttribData(ATTRIB_SEMANTIC_CP_FLOAT, kSpeed));
    EXPECT_EQ(mNet->getControlParameter(ATTRIB_SEMANTIC_CP_UINT, kSpeed), nullptr);
    EXPECT_FALSE(mNet->broadcastRequestToStateMachines(0, true)) << "no state machines";

    // Without transforms no pose task is queued.
    gOrder.clear();
    ASSERT_EQ(stepNetwork(*mNet, 0.1f, false), uint32_t(Network::kUpdateFinished));
    EXPECT_EQ(gOrder, (std::vector<uint32_t>{kTaskEvents, kTaskTrajectory}));
}

// Within a frame a lower method is refused and leaves the current one standing, so 1 after 2
// changes nothing. Zero is the exception: it is accepted at any time and resets the method, after
// which it can rise again.
TEST_F(NetworkUpdateTest, RootControlMethodOnlyRisesWithinAFrame)
{
    EXPECT_TRUE(mNet->setRootControlMethod(2));
    EXPECT_FALSE(mNet->setRootControlMethod(1));
    EXPECT_EQ(mNet->m_rootControlMethod, 2);
    EXPECT_TRUE(mNet->setRootControlMethod(0));
    EXPECT_EQ(mNet->m_rootControlMethod, 0);
    ASSERT_TRUE(mNet->setRootControlMethod(3));
    ASSERT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished));
    EXPECT_EQ(mNet->m_rootControlMethod, 0) << "every frame starts with the animation in control";
}

// The lifespan counts updates and the entry goes during the last of them: filed with 3, it is
// found after the first and second update and gone after the third.
TEST_F(NetworkUpdateTest, LifespanThreeSurvivesExactlyTwoUpdates)
{
    ASSERT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished));
    AttribDataUInt* v = AttribDataUInt::create(mNet->getPersistentMemoryAllocator(), 7, 0);
    // Valid in every frame, so the look-up cannot miss because of the frame number; a null answer
    // means the entry itself has gone.
    const AttribAddress addr{kLeaf, 0xFFFF, ATTRIB_SEMANTIC_CP_UINT, 0xFFFF, AttribAddress::kValidEveryFrame};
    ASSERT_TRUE(mNet->addAttribData(addr, AttribDataUInt::handleOf(v), 3));
    const bool expected[] = {true, true, false};
    for (bool present : expected) {
        ASSERT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished));
        EXPECT_EQ(mNet->getAttribDataNodeBinEntry(addr) != nullptr, present) << "frame " << mNet->getCurrentFrameNo();
    }
}

// Drives one frame by hand with startUpdate and update. A call to update returns after running an
// external task and hands that task back; the next call carries on with what remains.
TEST_F(NetworkUpdateTest, AFrameWithAnExternalTaskRunsToItsEnd)
{
    gEventsExternal = true;
    // Replaces the built-in function under this core id so the external task ends up in runTask.
    // As the registry outlives the test, the built-in one has to be put back at the end.
    ASSERT_TRUE(DispatcherBasic::registerTask(runTask, "test", CoreTaskIDs::TaskNetworkUpdateRoot, 0));
    ASSERT_TRUE(mNet->startUpdate(0.1f, false, true));
    // An attribute dropped during the frame waits for the frame's end.
    ASSERT_TRUE(mNet->addToOrphanList(AttribDataFloat::create(mNet->getPersistentMemoryAllocator(), 1.0f, 0)));
    Task* task = nullptr;
    EXPECT_EQ(mNet->update(task), uint32_t(Network::kUpdateMoreToDo));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->m_taskid, uint32_t(CoreTaskIDs::TaskNetworkUpdateRoot));
    EXPECT_EQ(gOrder, (std::vector<uint32_t>{kTaskEvents})) << "the network ran its external task";
    EXPECT_EQ(mNet->getNumOrphanedAttribs(), 1u) << "kept while tasks remain that may read it";
    EXPECT_EQ(mNet->update(task), uint32_t(Network::kUpdateFinished));
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(gOrder, (std::vector<uint32_t>{kTaskEvents, kTaskTrajectory, kTaskTransforms}));
    EXPECT_EQ(mNet->getTaskQueue()->m_numTasksNotExecuted, 0u);
    EXPECT_EQ(mNet->getNumOrphanedAttribs(), 0u);
    EXPECT_EQ(mNet->m_orphanedAttribs, nullptr) << "the frame's orphans are freed";

    // The host's loop does the same in one call, frame after frame.
    for (int i = 0; i < 3; ++i) {
        gOrder.clear();
        EXPECT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished));
        EXPECT_EQ(gOrder.size(), 3u);
    }
    ASSERT_TRUE(CoreTaskIDs::registerQVCoreTasks(DispatcherBasic::registerTask)); // the built-in task 82 again
}

// Follows a chain of dependencies through the network node: the events wait for the root, the root
// for physics, physics for the character controller, and that one for the trajectory delta. Asking
// for ROOT_UPDATED is enough to get the whole chain queued.
TEST_F(NetworkUpdateTest, TheNetworkNodesStagesRunInOrderBeforeWhatWaitsForTheRoot)
{
    gEventsNeedRoot = true;
    ASSERT_TRUE(mNet->startUpdate(0.1f, false, true)) << mNet->getUpdateFailure();
    std::vector<uint32_t> externals;
    Task* task = nullptr;
    uint32_t result;
    // One external task comes back per unfinished call, so the list records the order in which the
    // stages ran.
    while ((result = mNet->update(task)) == Network::kUpdateMoreToDo)
        externals.push_back(task->m_taskid);
    ASSERT_EQ(result, uint32_t(Network::kUpdateFinished)) << mNet->getUpdateFailure();
    EXPECT_EQ(externals,
              (std::vector<uint32_t>{CoreTaskIDs::TaskNetworkUpdateCharacterController,
                                     CoreTaskIDs::TaskNetworkUpdatePhysics, CoreTaskIDs::TaskNetworkUpdateRoot}));
    // The trajectory delta feeds the character controller, and the events
    // wait for the root: both orders show in the run.
    EXPECT_EQ(gOrder, (std::vector<uint32_t>{kTaskTrajectory, kTaskEvents, kTaskTransforms}));
}

TEST_F(NetworkUpdateTest, ACapacityExceededFailsTheUpdateVisibly)
{
    // Three tasks of the leaf plus six more exceed the eight a node records.
    gExtraTasks = 6;
    // The pose task and its six extras make seven, the trajectory is the eighth, and the events
    // task is the ninth, one more than fits.
    EXPECT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFailed));
    ASSERT_NE(mNet->getUpdateFailure(), nullptr);
    // The message has to name the limit, so whoever reads it knows which capacity to look at.
    EXPECT_NE(std::string(mNet->getUpdateFailure()).find("(8)"), std::string::npos);
    // The next frame within the limits runs clean again.
    gExtraTasks = 0;
    EXPECT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished));
    EXPECT_EQ(mNet->getUpdateFailure(), nullptr);
}

TEST_F(NetworkUpdateTest, InputsBeyondWhatAQueuingCallHoldsFailTheUpdateVisibly)
{
    // The speed input is met at once; 32 inputs waiting for producers fit, the 33rd does not.
    gExtraInputs = 32;
    // The extra inputs share one address, yet each takes its own place: the limit counts inputs,
    // not distinct addresses.
    EXPECT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished));
    gExtraInputs = 33;
    EXPECT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFailed));
    ASSERT_NE(mNet->getUpdateFailure(), nullptr);
    EXPECT_NE(std::string(mNet->getUpdateFailure()).find("(32)"), std::string::npos);
    gExtraInputs = 0;
    EXPECT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished));
}

// Condition addresses become inputs of the network's root task only if something must still be
// produced for them. The root task has three parameters without them, and a needed address adds a
// fourth.
TEST_F(NetworkUpdateTest, ConditionAddressesJoinTheRootTaskOnlyWhenNeededAndAreBounded)
{
    struct Case {
        const char* what;
        AttribAddress address;
        bool needed;
    };
    const Case cases[] = {
        {"produced by the active leaf", {kLeaf, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, 0}, true},
        {"no producer", {kLeaf, 0xFFFF, ATTRIB_SEMANTIC_CP_UINT, 0xFFFF, 0}, false},
        {"owner inactive", {kSpeed, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, 0}, false},
        {"held already", {0, 0xFFFF, ATTRIB_SEMANTIC_ACTIVE_ANIM_SET_INDEX, 0xFFFF, 0}, false},
    };
    for (const Case& c : cases) {
        // Must be set before startUpdate, because leafConnections hands the list over during the
        // connection walk.
        gConds = {c.address};
        ASSERT_TRUE(mNet->startUpdate(0.1f, false, true)) << c.what;
        // Task 0 is the root task. It is examined between startUpdate and update, while the
        // frame's tasks are still in the queue.
        Task* root = mNet->getTaskQueue()->getTask(0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->m_numParams, c.needed ? 4u : 3u) << c.what;
        if (c.needed) {
            // Linked to the pose task already queued: one task, two consumers.
            Task* pose = mNet->getNodeBin(kLeaf)->findQueuedTask(kTaskTransforms);
            ASSERT_NE(pose, nullptr);
            // fillOutput started the count at 1, and the condition's link to the same output
            // raises it to 2.
            EXPECT_EQ(pose->params()[0].m_numConsumers, 2);
        }
        Task* t = nullptr;
        // Finishes the frame so that the next case can start its own.
        while (mNet->update(t) == Network::kUpdateMoreToDo) {}
        EXPECT_EQ(mNet->getUpdateFailure(), nullptr) << c.what;
    }
    // The address repeated here has no producer and would not join the root task, yet 257 of them
    // still fail: the limit applies to the addresses handed in, not to those needed.
    gConds.assign(Network::kMaxConditionAttribs + 1, cases[1].address);
    EXPECT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFailed)) << "257 addresses do not fit";
    EXPECT_NE(std::string(mNet->getUpdateFailure()).find("256"), std::string::npos);
}

// Lists the semantics of a node's entries in the order the network keeps them, so a comparison
// catches a changed order as well as a missing entry. The loop ends at the first null entry, and a
// node without entries gives an empty list.
std::vector<uint16_t> semanticsOf(Network* net, uint16_t node)
{
    std::vector<uint16_t> out;
    for (uint32_t i = 0; const NodeBinEntry* e = net->getNodeAttribEntry(node, i); ++i)
        out.push_back(e->m_address.m_semantic);
    return out;
}

TEST_F(NetworkUpdateTest, ARestorePointRewindsTheNetworkAndCanBeAppliedAgain)
{
    ASSERT_TRUE(mNet->addPostUpdateAccessAttrib(
        {kLeaf, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true));
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished));
    NetworkRestorePoint* point = NetworkRestorePoint::create(mRecord->def());
    ASSERT_NE(point, nullptr);
    ASSERT_TRUE(point->setFromNetwork(*mNet));
    EXPECT_FALSE(point->setFromNetwork(*mNet)) << "a full point must be released first";
    const std::vector<uint16_t> node0 = semanticsOf(mNet, 0);
    const std::vector<uint16_t> leaf = semanticsOf(mNet, kLeaf);
    ASSERT_EQ(node0.size(), 4u) << "animation set, time, physics rig, character controller";

    alignas(16) uint8_t block[32];
    QVP::Memory::Resource r{block, {32, 16}};
    // From here the network moves away from the saved state: another speed and three more frames,
    // which takes it from frame 2 to frame 5.
    ASSERT_TRUE(mNet->setControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, kSpeed, AttribDataFloat::init(r, 9.0f, 0)));
    ASSERT_TRUE(mNet->setActiveAnimSetIndex(0));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished));

    // Two rounds show that applying leaves the point intact. The first rewinds from frame 5, the
    // second from frame 3, and both must land on frame 2 with the speed back at 1.5 instead of 9.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(point->applyToNetwork(*mNet));
        EXPECT_EQ(mNet->getCurrentFrameNo(), 2u);
        EXPECT_TRUE(mNet->isNodeActive(kLeaf));
        EXPECT_EQ(semanticsOf(mNet, 0), node0) << "restored in the order saved, newest first";
        EXPECT_EQ(semanticsOf(mNet, kLeaf), leaf);
        EXPECT_EQ(static_cast<AttribDataFloat*>(mNet->getControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, kSpeed))->m_value,
                  1.5f);
        EXPECT_EQ(mNet->getActiveAnimSet(), 0);
        // The network runs on from the restored frame.
        ASSERT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFinished)) << mNet->getUpdateFailure();
        EXPECT_EQ(mNet->getCurrentFrameNo(), 3u);
        EXPECT_EQ(static_cast<AttribDataFloat*>(
                      mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)->m_attribDataHandle.m_attribData)
                      ->m_value,
                  1.5f);
    }
    // Releasing empties the point but keeps the object, so it can be filled again. The second
    // filling needs its own release before the object's memory is freed.
    ASSERT_TRUE(point->release());
    EXPECT_TRUE(point->isEmpty());
    EXPECT_TRUE(point->setFromNetwork(*mNet));
    point->release();
    QVP::Memory::memFree(point);
}

} // namespace

} // namespace network_update_test
