// One update of a network: connections, lifespans, the task queue built from
// the root node's requested outputs, and running it through the dispatcher.
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxCommonTasks.h"
#include "kxRig.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxPhysicsNull.h"
#include "kxTaskGraphCache.h"
#include "kxTaskQueue.h"

namespace KX {

// Node 0 is the network node itself; the root of the tree is its first child.
uint16_t Network::getRootNodeID() const { return m_networkDef->getNodeDef(0)->getChildNodeID(0); }

uint16_t Network::getActiveAnimSet() const
{
    return m_activeAnimSetAttrib ? static_cast<uint16_t>(m_activeAnimSetAttrib->m_value) : 0;
}

const AnimRigDef* Network::getActiveRig() const
{
    // Asked several times an update (queueing, the pose and its bone
    // count), each a look-up in the definition and the registry: the rig
    // found stays the answer until the set or the registry (by a removal)
    // changes.
    const uint16_t set = getActiveAnimSet();
    const uint32_t generation = Manager::getRegistryGeneration();
    if (m_activeRig && set == m_activeRigSet && generation == m_activeRigGeneration)
        return m_activeRig;
    // A null result is not kept as an answer, because the test above needs a rig: the look-up is
    // repeated at each call until one is found.
    m_activeRig = m_networkDef ? m_networkDef->getRig(set) : nullptr;
    m_activeRigSet = set;
    m_activeRigGeneration = generation;
    return m_activeRig;
}

// Writes the time into the first position entry of node 0 that is valid for the last frame, this
// one or every frame, and moves it to this frame. In frame 8 an entry stamped 7 is reused and
// stamped 8, which lets frame 9 find it again. The frame number must therefore have been advanced
// before the call. Without a matching entry nothing is written.
void Network::updateNetworkTime(float time, bool absolute)
{
    NodeBin* bin = getNodeBin(0);
    for (NodeBinEntry* e = bin->m_attributes; e; e = e->m_next) {
        if (e->m_address.m_semantic != ATTRIB_SEMANTIC_UPDATE_TIME_POS)
            continue;
        if (e->m_address.m_validFrame != m_currentFrameNo - 1 && e->m_address.m_validFrame != m_currentFrameNo &&
            e->m_address.m_validFrame != AttribAddress::kValidEveryFrame)
            continue;
        auto* t = static_cast<AttribDataUpdatePlaybackPos*>(e->m_attribDataHandle.m_attribData);
        t->m_isFraction = 0;
        t->m_isAbs = absolute ? 1 : 0;
        t->m_value = time;
        e->m_address.m_validFrame = m_currentFrameNo;
        return;
    }
}

// Brings a node into the current frame and lets its connections function choose and visit its
// children. Returns kNoNode for a node without a bin or when the recursion limits are hit, and
// nodeId at once if the node was already visited this frame.
uint16_t Network::updateNodeInstanceConnections(uint16_t nodeId, NodeInitDataArray* initData)
{
    NodeBin* bin = getNodeBin(nodeId);
    if (!bin)
        return kNoNode;
    if (bin->m_lastUpdateFrame == m_currentFrameNo)
        return nodeId;
    // Read before the stamp below is renewed, as is the test that follows: a node last updated in
    // frame 6 has just become active in frame 8, one updated in frame 7 has not.
    m_activeNodesConnections[nodeId]->m_justBecameActive = bin->m_lastUpdateFrame != m_currentFrameNo - 1;
    // A node back after frames of inactivity must not start with the task
    // record of the frame it was last active in.
    if (bin->m_lastUpdateFrame != m_currentFrameNo - 1)
        bin->m_numQueuedTasks = 0;
    bin->m_lastUpdateFrame = m_currentFrameNo;
    NodeDef* node = m_networkDef->getNodeDef(nodeId);
    UpdateNodeConnectionsFn fn = node->getUpdateConnectionsFn();
    if (!fn)
        return nodeId;
    // A node visited is not visited again in a frame, unless a parent's
    // change of children deleted its instance; children that lead back to
    // such a parent would then recurse without end. Nesting deeper than the
    // node count, or more calls than a budget per outermost update, means
    // the children loop: the frame fails instead. No network nests anywhere
    // near the fixed cap, which keeps a long chain off the end of the stack.
    constexpr uint32_t kMaxNesting = 1024;
    const uint32_t n = m_networkDef->getNumNodeDefs();
    // A count of 0 means no call is in progress, so the first call sets up the budget and nested
    // calls draw on it. With 10 nodes the budget is 16 * 10 + 16 = 176 calls.
    const bool outermost = m_connectCallsLeft == 0;
    if (outermost) {
        m_connectCallsLeft = 16 * n + 16;
        m_connectDepth = 0;
    } else if (--m_connectCallsLeft == 0 || m_connectDepth >= n || m_connectDepth >= kMaxNesting) {
        recordFailure("the node connections recursed past what the network's nodes allow");
        // With 1 left, the next nested call counts down to 0 and fails as well, so the rest of the
        // recursion unwinds quickly. A 0 here would let that call pass for an outermost one and
        // refill the budget.
        m_connectCallsLeft = 1; // stays above 0 until the outermost call ends
        return kNoNode;
    }
    ++m_connectDepth;
    const uint16_t result = fn(node, this, initData);
    --m_connectDepth;
    if (outermost)
        m_connectCallsLeft = 0;
    return result;
}

// Prepares one frame: advances the frame number, ages attributes, updates the connections from the
// root down, then queues the tasks that update() runs. Returns false if queueing, readying the
// tasks or any step that recorded a failure went wrong.
bool Network::startUpdate(float updateTime, bool absoluteTime, bool queueTransforms)
{
    ++m_currentFrameNo;
    m_updateFailure = nullptr;
    m_taskQueue->clearFailure();
    const uint16_t set = getActiveAnimSet();
    if (m_physicsRig) {
        m_physicsRig->setRig(m_networkDef->getRig(set), m_networkDef->getPhysicsRigDef(set));
        m_physicsRig->setActiveAnimToPhysicsMap(m_networkDef->getAnimToPhysicsMap(set));
    }
    // Cleared for each frame, since setRootControlMethod otherwise refuses anything below the
    // value already held.
    m_rootControlMethod = 0;
    if (m_characterController)
        m_characterController->resetRequestedCharacterControllerProperties();
    // This runs before the connections are updated, so it follows those left by the previous frame
    // and also ages nodes that are about to be switched off.
    updateAttribDataLifespans(0);

    m_dispatcher->setTaskQueue(m_taskQueue);
    m_dispatcher->setTempMemoryAllocator(m_tempDataAllocator);
    m_dispatcher->setPersistentMemoryAllocator(m_persistentDataAllocator);

    // Poses of the active rig are the blocks the temporary heap recycles
    // within the update.
    const AnimRigDef* rig = getActiveRig();
    m_tempDataAllocator->setRecycledFormat(
        AttribDataTransformBuffer::getPosQuatMemoryRequirements(rig && rig->getHierarchy() ? rig->getNumBones() : 0));

    m_maxOrphanedAttribs = kMaxOrphanedAttribs;
    m_numOrphanedAttribs = 0;
    m_orphanedAttribs = static_cast<AttribData**>(
        m_tempDataAllocator->memAlloc(sizeof(AttribData*) * kMaxOrphanedAttribs, alignof(AttribData*)));
    if (!m_orphanedAttribs) {
        fail("the temporary allocator has no room for the orphan list");
        return false;
    }
    updateNetworkTime(updateTime, absoluteTime);
    // Has to be emptied before queueing, which both sizes the root task by this list and allows
    // graph reuse only when it is empty.
    m_numConditionAttribs = 0;

    const uint16_t root = getRootNodeID();
    if (root != kNoNode && root < m_networkDef->getNumNodeDefs())
        updateNodeInstanceConnections(root, nullptr);
    // Node 0 does not go through the call above, which starts at its child, so its frame is
    // stamped here.
    getNodeBin(0)->m_lastUpdateFrame = m_currentFrameNo;
    findPhysicsAndGrouperNodes();
    if (m_physicsRig)
        m_physicsRig->setRootControlledByPhysics(m_rootControlMethod == 1);

    const bool queued = root != kNoNode && queueFrameTasks(queueTransforms);
    if (root == kNoNode)
        fail("the network node has no root node");
    m_runsWorkedOutOrder = m_taskQueue->runOrder() != nullptr;
    const bool ready = m_taskQueue->initReadyTasks(m_reusedTaskGraph);
    // The queue records its own failures; copying them to the network makes the return below and
    // the later result of update() reflect them.
    if (const char* f = m_taskQueue->failure())
        fail(f);
    return queued && ready && !m_updateFailure;
}

// Fills the queue by replaying the recorded graph if the cache has a usable one, otherwise by
// building from the root task. A build is recorded only if the cache wants it and the queue is
// still empty.
bool Network::queueFrameTasks(bool queueTransforms)
{
    m_reusedTaskGraph = false;
    TaskGraphCache* cache = nullptr;
    // Transition conditions make the root task's inputs a matter of the
    // frame: such updates always build.
    if (m_taskGraphReuse && m_numConditionAttribs == 0) {
        if (!m_taskGraphCache)
            m_taskGraphCache = TaskGraphCache::create(*this);
        cache = m_taskGraphCache;
    }
    bool recording = false;
    if (cache) {
        // The key must be computed before the cache is asked for its graph, since it describes
        // this frame's state.
        cache->computeKey(*this, queueTransforms);
        if (cache->hasGraph() && cache->replay(*this, *m_taskQueue)) {
            m_reusedTaskGraph = true;
            return true;
        }
        if (cache->wanted() && m_taskQueue->getNumTasks() == 0) {
            cache->beginRecording();
            m_recordingTaskGraph = recording = true;
        }
    }
    const bool queued = buildDummyRootTaskAndQueueDependents(queueTransforms, true, true);
    // Tests the local flag because noteQueuingFn clears the member when it spoils a recording, and
    // the recording still has to be ended then.
    if (recording) {
        m_recordingTaskGraph = false;
        cache->endRecording(*this, *m_taskQueue);
    }
    return queued;
}

// Uses the cache without a test, so it may be called only once queueFrameTasks has created one.
void Network::recordBinding(TaskParameter& param, ParamBinding binding) { m_taskGraphCache->note(&param, binding); }

void Network::noteQueuingFn(TaskQueuingFn fn)
{
    // Once spoiled, the rest of the build goes unrecorded.
    if (m_recordingTaskGraph && !isQueuingFnReusable(fn)) {
        m_taskGraphCache->spoil();
        m_recordingTaskGraph = false;
    }
}

// The graph is dropped whichever way the switch goes, so turning reuse back on does not bring back
// one recorded before.
void Network::setTaskGraphReuse(bool on)
{
    m_taskGraphReuse = on;
    invalidateTaskGraph();
}

void Network::invalidateTaskGraph()
{
    if (m_taskGraphCache)
        m_taskGraphCache->invalidate();
}

// Method 0 is accepted at any time and clears the controller's requests. Any other value must be
// at least the current one: after 2, a request for 1 is refused, while another 2 or a 3 is taken.
bool Network::setRootControlMethod(int32_t method)
{
    if (method == 0) {
        m_rootControlMethod = 0;
        if (m_characterController)
            m_characterController->resetRequestedCharacterControllerProperties();
        return true;
    }
    if (method < m_rootControlMethod)
        return false;
    m_rootControlMethod = method;
    return true;
}

// Creates a task whose inputs are the wanted outputs of the root node plus the condition
// attributes still to be produced. Each input's owner is then asked to queue its producer, and
// queueTasksFor follows the inputs those producers need in turn. A false return leaves the queue
// partly filled, with the reason recorded by fail().
bool Network::buildDummyRootTaskAndQueueDependents(bool queueTransforms, bool queueTrajectory, bool queueEvents)
{
    const uint16_t root = getRootNodeID();
    uint16_t semantics[3];
    uint32_t numOutputs = 0;
    if (queueTransforms)
        semantics[numOutputs++] = ATTRIB_SEMANTIC_TRANSFORM_BUFFER;
    if (queueTrajectory)
        semantics[numOutputs++] = ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM;
    if (queueEvents)
        semantics[numOutputs++] = ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER;
    // The condition addresses the state machines need that nothing holds
    // yet and some node produces: the count and the parameters agree.
    bool needed[kMaxConditionAttribs];
    uint32_t n = numOutputs;
    const uint16_t s = getActiveAnimSet();
    for (uint32_t i = 0; i < m_numConditionAttribs; ++i) {
        const AttribAddress& a = m_conditionAttribs[i];
        needed[i] = false;
        if (!isNodeActive(a.m_owningNodeID))
            continue;
        // An entry counts as held if it has the semantic, is valid now, and its target and
        // animation set either agree or are left open on one side or the other.
        bool held = false;
        for (const NodeBinEntry* e = getNodeBin(a.m_owningNodeID)->m_attributes; e && !held; e = e->m_next) {
            const AttribAddress& b = e->m_address;
            held =
                b.m_semantic == a.m_semantic &&
                (a.m_targetNodeID == kNoNode || b.m_targetNodeID == a.m_targetNodeID || b.m_targetNodeID == kNoNode) &&
                (b.m_validFrame == m_currentFrameNo || b.m_validFrame == AttribAddress::kValidEveryFrame) &&
                (b.m_animSetIndex == s || s == kNoNode || b.m_animSetIndex == kNoNode);
        }
        NodeDef* owner = m_networkDef->getNodeDef(a.m_owningNodeID);
        NodeHasQueuingFunctionForSemanticFn has = owner->getHasQueuingFunctionForSemanticFn();
        needed[i] = !held && has && has(true, a.m_semantic, owner, this) != kNoNode;
        n += needed[i] ? 1 : 0;
    }
    // The task is created with room for exactly n parameters, so n must equal the number filled
    // below. With 3 outputs and 4 conditions of which 2 are needed, n is 5; the loop looks at 7
    // candidates and k ends at 5.
    Task* task = m_taskQueue->createNewRootTaskOnQueue(CoreTaskIDs::TaskEmptyTask, 0, n, false, true);
    if (!task) {
        fail(m_taskQueue->failure() ? m_taskQueue->failure() : "the root task could not be queued");
        return false;
    }
    for (uint32_t i = 0, k = 0; i < numOutputs + m_numConditionAttribs; ++i) {
        if (i >= numOutputs && !needed[i - numOutputs])
            continue;
        TaskParameter& p = task->params()[k++];
        p.m_attribAddress = i < numOutputs ? AttribAddress{root, kNoNode, semantics[i], kNoNode, m_currentFrameNo}
                                           : m_conditionAttribs[i - numOutputs];
        p.m_taskParamFlags = TaskParameter::kInput;
        p.m_lifespan = 0;
        p.m_numConsumers = 1;
        noteBinding(p, ParamBinding::kFixed);
    }
    // Queuing starts only after all parameters are written, because each queuing function is
    // handed the whole root task.
    for (uint32_t i = 0; i < n; ++i) {
        TaskParameter& p = task->params()[i];
        NodeDef* ownerDef = m_networkDef->getNodeDef(p.m_attribAddress.m_owningNodeID);
        TaskQueuingFn fn = ownerDef ? ownerDef->getTaskQueuingFn(p.m_attribAddress.m_semantic) : nullptr;
        if (!fn) {
            fail("the root node has no queuing function for a requested output");
            return false;
        }
        noteQueuingFn(fn);
        // The queuing function may leave here the inputs that still need a producer; they are
        // queued for the task it returned. A null task means there is nothing to follow.
        Dependencies deps;
        Task* t = fn(ownerDef, m_taskQueue, this, &deps, task, &p);
        // Checked before t or deps is used, since the queuing function reports failure through the
        // queue and not through its result.
        if (m_taskQueue->failure()) {
            fail(m_taskQueue->failure());
            return false;
        }
        for (uint32_t k = 0; t && k < deps.m_count; ++k)
            if (!queueTasksFor(t, deps.m_params[k]))
                return false;
    }
    return true;
}

// Queues the producer of one input and then, depth first, the producers of that task's own inputs.
// The recursion ends at tasks that leave no unmet inputs, or with false at the first failure,
// which each caller passes straight up.
bool Network::queueTasksFor(Task* task, TaskParameter* param)
{
    NodeDef* owner = m_networkDef->getNodeDef(param->m_attribAddress.m_owningNodeID);
    TaskQueuingFn fn = owner ? owner->getTaskQueuingFn(param->m_attribAddress.m_semantic) : nullptr;
    if (!fn) {
        fail("an input was left to a node that has no queuing function for it");
        return false;
    }
    noteQueuingFn(fn);
    Dependencies deps;
    Task* t = fn(owner, m_taskQueue, this, &deps, task, param);
    if (m_taskQueue->failure()) {
        fail(m_taskQueue->failure());
        return false;
    }
    for (uint32_t k = 0; t && k < deps.m_count; ++k)
        if (!queueTasksFor(t, deps.m_params[k]))
            return false;
    return true;
}

// Tries three sources in order: an entry already held by the network, a node that can queue a
// producer, and data in the definition. If none has it the result is still true, but
// kDependencyMet stays unset, so the flag and not the result tells whether there is data.
bool Network::resolveInput(TaskParameter& param, Dependencies* deps)
{
    if (NodeBinEntry* e = getAttribDataNodeBinEntry(param.m_attribAddress)) {
        param.m_attribDataHandle = e->m_attribDataHandle;
        param.m_taskParamFlags |= TaskParameter::kDependencyMet;
        noteBinding(param, ParamBinding::kHeldInput);
        return true;
    }
    noteBinding(param, ParamBinding::kUnheldInput);
    const NodeDef* owner = m_networkDef->getNodeDef(param.m_attribAddress.m_owningNodeID);
    if (owner && owner->getTaskQueuingFn(param.m_attribAddress.m_semantic)) {
        if (!deps->add(&param)) {
            fail("more inputs waiting for producers than one queuing call holds (32)");
            // Also recorded on the queue, because that is where the code that called the queuing
            // function looks for failures.
            m_taskQueue->recordFailure("more inputs waiting for producers than one queuing call holds (32)");
            return false;
        }
        return true;
    }
    const AttribDataHandle h = getDefinitionAttrib(param.m_attribAddress);
    if (h.m_attribData) {
        param.m_attribDataHandle = h;
        param.m_taskParamFlags |= TaskParameter::kDependencyMet;
    }
    return true;
}

// Runs the queue until it needs the caller or is finished. On kUpdateMoreToDo, task holds the task
// just dealt with and update() has to be called again; any other result ends the frame and leaves
// task null.
uint32_t Network::update(Task*& task)
{
    task = nullptr;
    Task* external = nullptr;
    const uint32_t result = m_dispatcher->execute(m_taskQueue, external);
    if (result == Dispatcher::kExternalTask) {
        // Tasks with these three ids are run here, on the calling thread, before being handed
        // back; other ids are handed back without being run.
        const uint32_t id = external->m_taskid;
        if (id == CoreTaskIDs::TaskNetworkUpdateCharacterController || id == CoreTaskIDs::TaskNetworkUpdatePhysics ||
            id == CoreTaskIDs::TaskNetworkUpdateRoot) {
            if (Dispatcher::TaskFn fn = m_dispatcher->getTaskFunctionPointer(external)) {
                Dispatcher::TaskParameters params{external->params(), external->m_numParams, m_dispatcher};
                fn(&params);
            } else {
                fail("a queued task id has no registered task function");
            }
        }
        // Either way the task is done: its dependents must not wait forever.
        --m_taskQueue->m_numTasksNotExecuted;
        // A refusal is kept as the queue's failure(), read below.
        (void)m_taskQueue->updateDependentTasks(external);
        task = external;
        return kUpdateMoreToDo;
    }
    if (const char* f = m_taskQueue->failure())
        fail(f);
    // Temporary data is released on failure too, before the result is chosen.
    freeAllTempData();
    return m_updateFailure ? kUpdateFailed : kUpdateFinished;
}

// Gives the first entry in the root's list that is valid for this frame and for the active
// animation set, or for every frame or any set. Null if the root has no bin or no such entry.
NodeBinEntry* Network::getRootOutput(uint16_t semantic) const
{
    const uint16_t root = getRootNodeID();
    const NodeBin* bin = getNodeBin(root);
    const uint16_t s = getActiveAnimSet();
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next) {
        const AttribAddress& a = e->m_address;
        if (a.m_semantic == semantic &&
            (a.m_validFrame == m_currentFrameNo || a.m_validFrame == AttribAddress::kValidEveryFrame) &&
            (a.m_animSetIndex == s || a.m_animSetIndex == kNoNode || s == kNoNode))
            return e;
    }
    return nullptr;
}

QVP::Vector3 Network::getTranslationChange() const
{
    const NodeBinEntry* e = getRootOutput(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    // Without a delta the answer is no movement; getOrientationChange likewise falls back to the
    // identity rotation.
    if (!e || !e->m_attribDataHandle.m_attribData)
        return QVP::Vector3{0, 0, 0, 0};
    return static_cast<const AttribDataTrajectoryDeltaTransform*>(e->m_attribDataHandle.m_attribData)->m_deltaPos;
}

QVP::Quat Network::getOrientationChange() const
{
    const NodeBinEntry* e = getRootOutput(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    if (!e || !e->m_attribDataHandle.m_attribData)
        return QVP::Quat{0, 0, 0, 1};
    return static_cast<const AttribDataTrajectoryDeltaTransform*>(e->m_attribDataHandle.m_attribData)->m_deltaAtt;
}

// Returns the root's own buffer, not a copy, after applyBindPose has worked on it in place. Null
// if there is no such output or its data is of another type.
QVP::DataBuffer* Network::getTransforms()
{
    NodeBinEntry* e = getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    if (!a || a->m_type != ATTRIB_TYPE_TRANSFORM_BUFFER)
        return nullptr;
    QVP::DataBuffer* b = static_cast<AttribDataTransformBuffer*>(a)->getTransformBuffer();
    const AnimRigDef* rig = getActiveRig();
    const bool flagged = applyBindPose(rig, b);
    const uint32_t bones = rig && rig->getHierarchy() ? rig->getNumBones() : 0;
    const uint32_t length = b->getLength();
    // With no channel past the rig's, the flag the fill set stands.
    if (flagged && bones >= length)
        return b;
    // With a rig of 20 bones and a buffer of 24 channels, channels 20 to 23 are marked unused.
    // Without a usable rig bones is 0, so the whole buffer is marked.
    for (uint32_t c = bones; c < length; ++c)
        b->setChannelUnused(c);
    // The channels were changed after the fill, so the flag has to be worked out again.
    b->calculateFullFlag();
    return b;
}

uint16_t nodeUpdateConnectionsNULL(NodeDef* node, Network*, NodeInitDataArray*) { return node->getNodeID(); }

// Visits the active children as they stand without changing which are active. The children's
// results are ignored; a recursion failure is recorded on the network instead.
uint16_t nodeUpdateConnectionsDefaultChildren(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const NodeConnections* c = net->getActiveNodeConnections(node->getNodeID());
    for (uint32_t i = 0; c && i < c->m_numActiveChildNodes; ++i)
        net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[i], initData);
    return node->getNodeID();
}

// Names the node that can produce a semantic, or 0xFFFF for none. The time position belongs to
// node 0 itself; anything else is passed to the root node, and only when the question comes from
// the parent side.
uint16_t nodeNetworkHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef*, Network* net)
{
    if (semantic == ATTRIB_SEMANTIC_UPDATE_TIME_POS)
        return 0;
    if (!fromParent)
        return 0xFFFF;
    const uint16_t root = net->getRootNodeID();
    NodeDef* rootDef = net->getNetworkDef()->getNodeDef(root);
    NodeHasQueuingFunctionForSemanticFn fn = rootDef ? rootDef->getHasQueuingFunctionForSemanticFn() : nullptr;
    // A root that names this function again would forward forever.
    if (!fn || fn == nodeNetworkHasQueuingFunctionForSemantic)
        return 0xFFFF;
    return fn(true, semantic, rootDef, net);
}

} // namespace KX
