// The closest-animation node. Its decision runs inside its connection
// update: a queue of its own from the temporary allocator stands in for the
// network's, the frame counter is set to 1 (and 2) so the children start
// afresh, and everything the decision allocated is dropped by rewinding the
// temporary allocator to where it was. Queue, frame number and allocator
// are put back on every path before the choice is made.
#include "kxNodeClosestAnim.h"
#include "../kxPoseBuffer.h"

#include "QVFastHeapAllocator.h"
#include "kxAttribDataArrays.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxClosestAnimData.h"
#include "kxCoreTaskIDs.h"
#include "kxDeadBlend.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxNodeDef.h"
#include "kxNodeInitData.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"
#include "kxRig.h"
#include "kxTaskQueue.h"

#include <algorithm>
#include <cmath>

namespace KX {

using namespace nodeq;
using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;

namespace {

// Chooses one child by comparing the children's sampled poses with the network's past output, then
// keeps that child as the single active one. The connection updates call choiceStands first and
// reach decide only when no choice stands; decide samples the children through updateSubNetwork,
// and finaliseDeterminingActiveChild undoes the sampling before it activates the winner. For a
// setup that blends the root, the start state of the blend is filed on the node as attributes. The
// two queuing functions read the filed flag to pick between a blend task and a pass-through, so
// the connection update has to run before them.
constexpr uint32_t kTaskTransforms = 65, kTaskTrajectory = 66;
constexpr uint32_t kAnyValidFrame = AttribAddress::kAnyValidFrame;

// Null stands for both a missing definition and one of another type, so the cast is made only on a
// matching type tag.
const AttribDataClosestAnimSetup* setupOf(Network* net, uint16_t id)
{
    const AttribData* a = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, id);
    return a && a->m_type == ATTRIB_TYPE_CLOSEST_ANIM_SETUP ? static_cast<const AttribDataClosestAnimSetup*>(a)
                                                            : nullptr;
}

// Files a new attribute at the head of the node's list, never expiring
// unless a lifespan is given.
bool fileOwn(Network* net, uint16_t id, uint16_t semantic, uint32_t frame, AttribData* a, const QVP::Memory::Format& f,
             uint16_t lifespan = kKeep)
{
    // A failed create arrives here as null, which lets callers write the create call directly into
    // the argument list.
    if (!a)
        return false;
    // From here on the network holds the attribute. If it declines, the attribute is freed through
    // the allocator recorded in it, so after a false result the caller must not use or free the
    // pointer.
    if (net->addAttribData({id, kNoNode, semantic, kAnySet, frame}, {a, f}, lifespan))
        return true;
    a->m_allocator->memFree(a);
    return false;
}

void clearActiveChildren(NodeConnections* c)
{
    if (!c)
        return;
    // The used slots are overwritten while the count still tells how many there are; with the
    // count reset first, the old IDs would stay behind.
    for (uint32_t i = 0; i < c->m_numActiveChildNodes; ++i)
        c->m_activeChildNodeIDs[i] = kNoNode;
    c->m_numActiveChildNodes = 0;
}

// The input control's float brought up to date for the frame.
void refreshControl(Network* net, NodeDef* node)
{
    if (node->getNumInputCPConnections() > 0 && node->getInputCPConnectionNodeID(0) != kNoNode)
        (void)controlInput(net, node, 0, ATTRIB_SEMANTIC_CP_FLOAT);
}

// The common start of both connection updates; true when the choice stands
// and the one active child has been updated.
bool choiceStands(NodeDef* node, Network* net, NodeInitDataArray* initData, bool advance)
{
    // Taken before any branch, so the node uses up its entry whether the choice stands or is made
    // anew, and the children updated later find the cursor already advanced.
    if (initData && advance)
        (void)initData->takeNext();
    refreshControl(net, node);
    NodeConnections* c = net->getActiveNodeConnections(node->getNodeID());
    // A node back after frames of inactivity decides again.
    if (c->m_justBecameActive)
        clearActiveChildren(c);
    // An active count of zero is the sign that a decision is due. Init, deletion and reactivation
    // all bring it about through clearActiveChildren.
    if (c->m_numActiveChildNodes != 1)
        return false;
    // The update's return value replaces the stored ID, so if the child answers with another node,
    // that node is the active one from now on.
    c->m_activeChildNodeIDs[0] = net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[0], initData);
    return true;
}

void makeOnlyActiveChild(Network* net, NodeConnections* c, uint16_t child, NodeInitDataArray* initData)
{
    clearActiveChildren(c);
    // Without a slot or a child the count stays 0, so choiceStands fails again at the next update
    // and the choice is retried.
    if (c->m_maxNumActiveChildNodes == 0 || child == kNoNode)
        return;
    // The child is entered before its update runs, so the connections already name it during that
    // call. The slot is then written again with the ID the update returns.
    c->m_activeChildNodeIDs[0] = child;
    c->m_numActiveChildNodes = 1;
    c->m_activeChildNodeIDs[0] = net->updateNodeInstanceConnections(child, initData);
}

void finaliseActiveChild0(NodeDef* node, Network* net, NodeInitDataArray* initData,
                          const AttribDataClosestAnimSetup* setup)
{
    NodeConnections* c = net->getActiveNodeConnections(node->getNodeID());
    makeOnlyActiveChild(net, c, node->getNumChildNodes() ? node->getChildNodeID(0) : kNoNode, initData);
    // No pose was recorded on this path, so the flag is filed as true: both queuing functions then
    // pass child 0 through instead of asking for blend state that does not exist.
    if (blendsRoot(setup) && !createBlendCompleteAttrib(net, node, true))
        net->recordFailure("a closest-animation node's blend flag could not be allocated");
}

// What the private evaluation borrows from the network, given back by
// restore() on every path.
struct Borrowed {
    Network* net;
    uint32_t frame;
    TaskQueue* queue;
    // Where the temporary heap stood at construction. The object must be built before the decision
    // allocates anything, since rewind drops only what lies past this point.
    uint8_t* mark;
    // Orphans below this index were there before the decision, and rewind leaves them as they are.
    uint32_t numOrphans;

    explicit Borrowed(Network* n)
        : net(n), frame(n->getCurrentFrameNo()), queue(n->getTaskQueue()), mark(n->getTempMemoryAllocator()->current()),
          numOrphans(n->m_numOrphanedAttribs)
    {}
    // Network and dispatcher each hold a queue pointer, so the two are switched together. A null
    // queue changes the frame number alone.
    void install(TaskQueue* q, uint32_t f)
    {
        if (q) {
            net->m_taskQueue = q;
            net->getDispatcher()->setTaskQueue(q);
        }
        net->m_currentFrameNo = f;
    }
    void restoreQueueAndFrame()
    {
        // A failure noted in the private queue is carried over to the network now, because the
        // queue's memory goes with the rewind. If install never ran, the network's own queue is
        // still in place and nothing is copied.
        if (net->m_taskQueue != queue && net->m_taskQueue->failure())
            net->recordFailure(net->m_taskQueue->failure());
        net->m_taskQueue = queue;
        net->getDispatcher()->setTaskQueue(queue);
        net->m_currentFrameNo = frame;
    }
    // Drops everything allocated from the temporary heap since the mark,
    // and the orphans that lived there (the heap no longer holds them).
    void rewind()
    {
        const auto from = reinterpret_cast<uintptr_t>(mark);
        // Compacts the list in place. With 2 orphans at construction and 5 now, of which only
        // entry 3 lies below the mark, entry 3 moves to slot 2 and the count becomes 3. This has
        // to precede the heap's rewind, after which the dropped pointers would refer to released
        // memory.
        uint32_t kept = numOrphans;
        for (uint32_t i = numOrphans; i < net->m_numOrphanedAttribs; ++i)
            if (AttribData* a = net->m_orphanedAttribs[i]; reinterpret_cast<uintptr_t>(a) < from)
                net->m_orphanedAttribs[kept++] = a;
        net->m_numOrphanedAttribs = kept;
        net->getTempMemoryAllocator()->rewind(mark);
    }
};

void toCharacterSpace(Network* net, const DataBuffer* local, DataBuffer* out)
{
    if (out)
        (void)convertTransformsToCharacterSpace(net->getActiveRig(), local, out);
}

// The child's pose of the private frame (1), or every frame.
const DataBuffer* childPose(Network* net, uint16_t child)
{
    NodeBinEntry* e = net->getAttribDataNodeBinEntry({child, kNoNode, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, kAnySet, 1});
    const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    return a && a->m_type == ATTRIB_TYPE_TRANSFORM_BUFFER
               ? static_cast<const AttribDataTransformBuffer*>(a)->getTransformBuffer()
               : nullptr;
}

AttribDataUpdatePlaybackPos* ownTimePos(Network* net, uint16_t id, uint32_t frame)
{
    NodeBinEntry* e = net->getAttribDataNodeBinEntry({id, kNoNode, ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, frame});
    AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    return a && a->m_type == ATTRIB_TYPE_UPDATE_PLAYBACK_POS ? static_cast<AttribDataUpdatePlaybackPos*>(a) : nullptr;
}

// The network's time step of frame (node 0's update time), 0 without one.
float updateTimeOf(Network* net, uint32_t frame)
{
    const AttribDataUpdatePlaybackPos* t = ownTimePos(net, 0, frame);
    return t ? t->m_value : 0.0f;
}

void finaliseDeterminingActiveChild(NodeDef* node, Network* net, NodeInitDataArray* initData, Borrowed& borrowed,
                                    ClosestAnimData* data)
{
    const uint16_t id = node->getNodeID();
    const AttribDataClosestAnimSetup* setup = setupOf(net, id);
    // Comes first because the deletions and the chosen child's update below must work with the
    // network's own queue and frame number, not the private ones.
    borrowed.restoreQueueAndFrame();
    uint32_t best = 0;
    Quat rootRotation = Quat::identity();
    Vector3 rootPos(0, 0, 0, 0);
    Quat rootQuat = Quat::identity();
    // The record lies in the temporary heap, so the winner's index and the root values are copied
    // into locals before the rewind. Without a record, child 0 is chosen and the root starts at
    // the origin with identity rotations.
    if (data) {
        data->decideBestMatchingSourceNode();
        best = data->m_bestSourceIndex;
        rootRotation = data->m_rootRotation;
        const AnimRigDef* rig = net->getActiveRig();
        const uint32_t R = rig ? rig->getCharacterRootBoneIndex() : 0;
        if (DataBuffer* cur = data->m_currentTransforms; cur && R < cur->getLength()) {
            rootPos = *cur->getChannel<Vector3>(kPos, R);
            rootQuat = *cur->getChannel<Quat>(kQuat, R);
        }
    }
    // Every child was evaluated, the winner included. Deleting all their instances removes what
    // the sampling left in them, so the winner starts from its initial state.
    for (uint32_t k = 0; k < node->getNumChildNodes(); ++k)
        if (const NodeDef* child = net->getNetworkDef()->getNodeDef(node->getChildNodeID(k)))
            child->deleteNodeInstance(net, id, id);
    // Also removes the start messages that were filed on this node for the private evaluation;
    // only the initial playback position is spared.
    net->deleteAllNodeAttribDataExcluding(id, ATTRIB_SEMANTIC_PLAYBACK_POS_INIT);
    NodeBin* bin = net->getNodeBin(id);
    // Whatever was counted during the private evaluation belongs to the private queue, which is
    // about to disappear.
    bin->m_numQueuedTasks = 0;
    NodeConnections* c = net->getActiveNodeConnections(id);
    clearActiveChildren(c);
    // evaluateAt left 1 or 2 here. In a network at frame 240 the node would otherwise count as
    // last updated hundreds of frames ago.
    bin->m_lastUpdateFrame = borrowed.frame;
    // Placed after the deletions, which may still touch attributes in the temporary heap, and
    // before the winner's update, whose own temporary allocations would otherwise be dropped as
    // well.
    borrowed.rewind();
    // The bound also covers a node without children: best is 0, 0 < 0 fails, and no child becomes
    // active.
    makeOnlyActiveChild(net, c, best < node->getNumChildNodes() ? node->getChildNodeID(best) : kNoNode, initData);
    if (!blendsRoot(setup))
        return;
    // These attributes can be filed only now, since the deletion above would have taken them away
    // again. The false flag is what makes the queuing functions ask for the blend tasks.
    if (!createRootQuatAttrib(net, node, rootRotation) || !createBlendCompleteAttrib(net, node, false) ||
        !initialiseDeadBlend(net, node, rootPos, rootQuat))
        net->recordFailure("a closest-animation node's blend could not be allocated");
}

// Allocates the decision's queue and record past the mark; false when the
// temporary heap is out of room.
bool prepareDecision(NodeDef* node, Network* net, TaskQueue*& queue, ClosestAnimData*& data)
{
    const uint16_t id = node->getNodeID();
    QVP::FastHeapAllocator* temp = net->getTempMemoryAllocator();
    const uint16_t set = net->getActiveAnimSet();
    const AttribData* w = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_BONE_WEIGHTS, id, set);
    // The bone weights are optional: with none for the active set, or with data of another type,
    // the record is initialised with null.
    const auto* weights =
        w && w->m_type == ATTRIB_TYPE_FLOAT_ARRAY ? static_cast<const AttribDataFloatArray*>(w) : nullptr;
    const QVP::Memory::Format qf = TaskQueue::getMemoryRequirements();
    uint8_t* qblock = static_cast<uint8_t*>(temp->memAlloc(qf.size, qf.alignment));
    queue = qblock ? TaskQueue::init(QVP::Memory::Resource{qblock, qf}, net) : nullptr;
    const uint32_t n = node->getNumChildNodes();
    const AttribDataClosestAnimSetup* setup = setupOf(net, id);
    const QVP::Memory::Format df = ClosestAnimData::getMemoryRequirements(n, setup);
    uint8_t* dblock = static_cast<uint8_t*>(temp->memAlloc(df.size, df.alignment));
    QVP::Memory::Resource r{dblock, df};
    data = dblock ? ClosestAnimData::init(r, n, setup, net->getActiveRig(), weights) : nullptr;
    // Nothing is freed when one of the steps fails. Both blocks and the buffers lie past the
    // caller's mark, so its rewind takes back whatever was obtained.
    if (queue && data && data->createTransformBuffers(temp))
        return true;
    net->recordFailure("the temporary heap has no room for a closest-animation decision");
    return false;
}

void copyChildPoses(Network* net, NodeDef* node, DataBuffer** into)
{
    // A null array ends the loop at once. Otherwise it needs a slot for each child, which holds
    // because the record was created with the same child count.
    for (uint32_t k = 0; into && k < node->getNumChildNodes(); ++k)
        toCharacterSpace(net, childPose(net, node->getChildNodeID(k)), into[k]);
}

// The private evaluation at frame f of the private counter, with the node
// itself counted as updated in it.
void evaluateAt(NodeDef* node, Network* net, NodeInitDataArray* initData, Borrowed& borrowed, TaskQueue* queue,
                uint32_t f)
{
    borrowed.install(queue, f);
    net->getNodeBin(node->getNodeID())->m_lastUpdateFrame = f;
    updateSubNetwork(net, node, queue, initData);
}

void decide(NodeDef* node, Network* net, NodeInitDataArray* initData, bool velocity)
{
    const uint16_t id = node->getNodeID();
    // Built before prepareDecision so that the mark lies below the queue and the record.
    Borrowed borrowed(net);
    // Keeps the network's own frame number: once evaluateAt has run, the counter reads 1 or 2 and
    // can no longer be used to find past output.
    const uint32_t f = borrowed.frame;
    TaskQueue* queue = nullptr;
    ClosestAnimData* data = nullptr;
    if (!prepareDecision(node, net, queue, data)) {
        finaliseDeterminingActiveChild(node, net, initData, borrowed, nullptr);
        return;
    }
    const float dt = velocity ? updateTimeOf(net, f) : 0.0f;
    toCharacterSpace(net, getNetworkOutput(net, f - 1), data->m_currentTransforms);
    if (velocity) {
        const DataBuffer* earlier = getNetworkOutput(net, f - 2);
        // With only one past output, the last one is used for both samples, so the current pose
        // shows no motion between them.
        toCharacterSpace(net, earlier ? earlier : getNetworkOutput(net, f - 1), data->m_earlierTransforms);
    }
    // The velocity variant evaluates twice, so its start messages are given a lifespan of 2
    // instead of 1.
    if (!createTimePosAndEventPosAttributes(net, node, velocity ? 2 : 1)) {
        net->recordFailure("a closest-animation node's start messages could not be allocated");
        // The record is complete at this point and is passed on, so the root values of the last
        // output still reach the blend although no child was sampled.
        finaliseDeterminingActiveChild(node, net, initData, borrowed, data);
        return;
    }
    evaluateAt(node, net, initData, borrowed, queue, 1);
    copyChildPoses(net, node, data->m_sourceTransforms);
    if (velocity) {
        // The second pass samples every child one network step on.
        if (AttribDataUpdatePlaybackPos* t = ownTimePos(net, id, 1)) {
            t->m_isAbs = 1;
            t->m_isFraction = 0;
            t->m_value = dt;
        }
        evaluateAt(node, net, initData, borrowed, queue, 2);
        copyChildPoses(net, node, data->m_sourceTransformsAtDelta);
    }
    finaliseDeterminingActiveChild(node, net, initData, borrowed, data);
}

// Both queuing functions: a pass-through once the blend is complete.
bool blendComplete(Network* net, uint16_t id)
{
    NodeBinEntry* e = firstEntryOfSemantic(net, id, ATTRIB_SEMANTIC_CP_BOOL);
    const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    // A missing flag counts as complete. A setup that does not blend never files one, and so takes
    // the pass-through every time.
    return !a || a->m_type != ATTRIB_TYPE_BOOL || static_cast<const AttribDataBool*>(a)->getValue();
}

} // namespace

QVP::DataBuffer* getNetworkOutput(Network* net, uint32_t frame)
{
    // The const is dropped to fit the return type; the uses in this code only read the buffer.
    return const_cast<DataBuffer*>(getNetworkOutput(net->getRootNodeID(), net, frame));
}

AttribDataBool* createBlendCompleteAttrib(Network* net, NodeDef* node, bool value)
{
    // Taken from the persistent allocator because the flag has to last over the frames of the
    // blend, beyond any rewind of the temporary heap.
    AttribDataBool* b = AttribDataBool::create(net->getPersistentMemoryAllocator(), value, 0);
    return fileOwn(net, node->getNodeID(), ATTRIB_SEMANTIC_CP_BOOL, kEvery, b, AttribDataBool::getMemoryRequirements())
               ? b
               : nullptr;
}

bool createRootQuatAttrib(Network* net, NodeDef* node, const Quat& rotation)
{
    AttribDataVector4* v = AttribDataVector4::create(net->getPersistentMemoryAllocator(), rotation, 0);
    return fileOwn(net, node->getNodeID(), ATTRIB_SEMANTIC_CP_VECTOR4, kEvery, v,
                   AttribDataVector4::getMemoryRequirements());
}

bool createTimePosAndEventPosAttributes(Network* net, NodeDef* node, uint16_t lifespan)
{
    QVP::MemoryAllocator* a = net->getPersistentMemoryAllocator();
    const uint16_t id = node->getNodeID();
    // If the second message fails, this one stays filed. The caller's failure path deletes the
    // node's attributes, so it needs no cleanup here.
    if (!fileOwn(net, id, ATTRIB_SEMANTIC_UPDATE_TIME_POS, kEvery,
                 AttribDataUpdatePlaybackPos::create(a, false, true, 0.0f, 0),
                 AttribDataUpdatePlaybackPos::getMemoryRequirements(), lifespan))
        return false;
    const AttribDataHandle h = AttribDataUpdateSyncEventPlaybackPos::create(a);
    return fileOwn(net, id, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, kEvery, h.m_attribData, h.m_format, lifespan);
}

bool initialiseDeadBlend(Network* net, NodeDef* node, const Vector3& rootPosition, const Quat& rootOrientation)
{
    const uint16_t id = node->getNodeID();
    const AnimRigDef* rig = net->getActiveRig();
    // Without a rig or its hierarchy the bone count is 0: the buffers are created empty, and both
    // the loop and the root step below do nothing.
    const uint32_t n = rig && rig->getHierarchy() ? rig->getNumBones() : 0;
    QVP::MemoryAllocator* persistent = net->getPersistentMemoryAllocator();
    AttribDataTransformBuffer* stateAttrib = AttribDataTransformBuffer::createPosQuat(persistent, n);
    AttribDataTransformBuffer* ratesAttrib =
        AttribDataTransformBuffer::create(persistent, 2, DataBuffer::m_PosVelAngVelDescriptor, n, 0);
    const bool filed =
        fileOwn(net, id, ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE, kAnyValidFrame, stateAttrib,
                stateAttrib ? stateAttrib->getInstanceMemoryRequirements() : QVP::Memory::Format(0, 0)) &&
        fileOwn(net, id, ATTRIB_SEMANTIC_TRANSFORM_RATES, kAnyValidFrame, ratesAttrib,
                ratesAttrib ? ratesAttrib->getInstanceMemoryRequirements() : QVP::Memory::Format(0, 0));
    if (!filed) {
        if (ratesAttrib && !stateAttrib)
            ratesAttrib->m_allocator->memFree(ratesAttrib);
        return false;
    }
    DataBuffer* state = stateAttrib->getTransformBuffer();
    DataBuffer* rates = ratesAttrib->getTransformBuffer();
    const uint32_t f = net->getCurrentFrameNo();
    const DataBuffer* previous = getNetworkOutput(net, f - 1);
    const DataBuffer* earlier = getNetworkOutput(net, f - 2);
    // Using the last output twice gives each bone two equal rotations. If that is missing too,
    // held is false for every bone and earlier is never dereferenced.
    if (!earlier)
        earlier = previous;
    // The two outputs lie one network update apart, so that update's step
    // turns their difference into a rate; a physics scene's own step
    // measures something else and would scale the rates by the two steps'
    // ratio.
    const float dt = updateTimeOf(net, f);
    for (uint32_t j = 0; j < n; ++j) {
        Vector3& p = *state->getChannel<Vector3>(kPos, j);
        Quat& q = *state->getChannel<Quat>(kQuat, j);
        Vector3 angular(0, 0, 0, 0);
        // The previous output may have fewer bones than the rig. With 60 in the rig and 50 in the
        // output, bones 50 to 59 get an identity transform and are marked unused.
        const bool held = previous && j < previous->getLength();
        if (held) {
            p = *const_cast<DataBuffer*>(previous)->getChannel<Vector3>(kPos, j);
            q = *const_cast<DataBuffer*>(previous)->getChannel<Quat>(kQuat, j);
            // The used mark is copied along with the values, so a bone the last output did not
            // animate stays unused in the blend's start state.
            if (previous->hasChannel(j))
                state->setChannelUsed(j);
            else
                state->setChannelUnused(j);
        } else {
            p = Vector3(0, 0, 0, 0);
            q = Quat::identity();
            state->setChannelUnused(j);
        }
        // Only rotation gets a measured rate. The linear rate is written as zero for every bone,
        // so positions start the blend without speed.
        if (held && j < earlier->getLength())
            angular = deadBlendAngularVelocity(q, *const_cast<DataBuffer*>(earlier)->getChannel<Quat>(kQuat, j), dt);
        *rates->getChannel<Vector3>(0, j) = Vector3(0, 0, 0, 0);
        *rates->getChannel<Vector3>(1, j) = angular;
        // Rates are marked used even where the state is not, as each bone has had both vectors
        // written.
        rates->setChannelUsed(j);
    }
    const uint32_t R = rig ? rig->getCharacterRootBoneIndex() : 0;
    // Has to follow the loop, which also writes the root from the raw output. The caller's root
    // values, read from the character-space pose, replace those, and the root's angular rate is
    // cleared.
    if (R < n) {
        *state->getChannel<Vector3>(kPos, R) = rootPosition;
        *state->getChannel<Quat>(kQuat, R) = rootOrientation;
        state->setChannelUsed(R);
        *rates->getChannel<Vector3>(1, R) = Vector3(0, 0, 0, 0);
    }
    // Worked out last, since the loop and the root step both change the used marks it depends on.
    state->calculateFullFlag();
    rates->calculateFullFlag();
    return true;
}

void updateSubNetwork(Network* net, NodeDef* node, TaskQueue* queue, NodeInitDataArray* initData)
{
    const uint32_t n = node->getNumChildNodes();
    // All children are connected before any task is queued, so the second loop works on a fully
    // connected set.
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t child = node->getChildNodeID(k);
        net->updateAttribDataLifespans(child);
        (void)net->updateNodeInstanceConnections(child, initData);
    }
    // Inside a decision this is the private counter, 1 or 2, so the poses asked for below are told
    // apart from those of the network's own frames.
    const uint32_t frame = net->getCurrentFrameNo();
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t child = node->getChildNodeID(k);
        const AttribAddress a{child, kNoNode, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, kAnySet, frame};
        if (!net->addPostUpdateAccessAttrib(a, 1, true)) {
            net->recordFailure("a closest-animation child's pose could not be kept");
            continue;
        }
        // The root task has the child's pose as its one parameter. That gives queueTasksFor an
        // address to resolve, and it queues the work the pose depends on. If no task can be made,
        // the access entry added above is still taken back by the last loop.
        Task* root = queue->createNewRootTaskOnQueue(CoreTaskIDs::TaskEmptyTask, child, 1, true, true);
        if (!root)
            continue;
        TaskParameter& p = root->params()[0];
        address(p, child, kNoNode, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, kAnySet, frame, kFlagsInput, 0);
        (void)net->queueTasksFor(root, &p);
    }
    if (queue->initReadyTasks()) {
        Dispatcher* d = net->getDispatcher();
        // The budget bounds the loop by the queue's capacity: every round
        // hands back or runs at least one task.
        for (uint32_t rounds = 0; rounds <= TaskQueue::kMaxTasks; ++rounds) {
            Task* handedBack = nullptr;
            const uint32_t r = d->execute(queue, handedBack);
            if (r == Dispatcher::kExternalTask && handedBack) {
                // A task handed back is not run here. It is counted as done and its dependents are
                // released, since tasks waiting for it would otherwise never become ready.
                --queue->m_numTasksNotExecuted;
                (void)queue->updateDependentTasks(handedBack);
                continue;
            }
            // Any other result ends the loop, including an external result that comes without a
            // task.
            if (r != Dispatcher::kMoreToDo)
                break;
        }
    }
    for (uint32_t k = 0; k < n; ++k)
        (void)net->removePostUpdateAccessAttrib(
            {node->getChildNodeID(k), kNoNode, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, kAnySet, frame});
}

void nodeClosestAnimInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource&)
{
    clearActiveChildren(net->getActiveNodeConnections(node->getNodeID()));
}

void nodeClosestAnimDeleteInstance(const NodeDef* node, Network* net, uint16_t rootId)
{
    nodeDeleteInstanceDefaultWithChildren(node, net, rootId);
    // Cleared only after the default deletion, so that call still sees the active child.
    clearActiveChildren(net->getActiveNodeConnections(node->getNodeID()));
}

uint16_t nodeClosestAnimHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net)
{
    // A blending setup claims the pose and the trajectory for itself even once the blend is over;
    // the queuing functions then do the passing through. Other semantics follow the usual
    // pass-through rule.
    if ((semantic == ATTRIB_SEMANTIC_TRANSFORM_BUFFER || semantic == ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM) &&
        blendsRoot(setupOf(net, node->getNodeID())))
        return node->getNodeID();
    return passHasQueuingOn(fromParent, semantic, node, net);
}

uint16_t nodeClosestAnimUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    if (choiceStands(node, net, initData, true))
        return id;
    const AttribDataClosestAnimSetup* setup = setupOf(net, id);
    // At frame 1 there is no earlier output to compare with. Later, a single child leaves nothing
    // to choose, but a blending node still goes through decide, because only that path records the
    // pose the blend starts from.
    if (net->getCurrentFrameNo() <= 1 || (!blendsRoot(setup) && node->getNumChildNodes() < 2)) {
        finaliseActiveChild0(node, net, initData, setup);
        return id;
    }
    decide(node, net, initData, false);
    return id;
}

uint16_t nodeClosestAnimUpdateConnectionsUseVelocity(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    if (choiceStands(node, net, initData, true))
        return id;
    const AttribDataClosestAnimSetup* setup = setupOf(net, id);
    if (!blendsRoot(setup) && node->getNumChildNodes() < 2) {
        finaliseActiveChild0(node, net, initData, setup);
        return id;
    }
    // Too early for two samples: as the plain variant, the cursor already
    // moved on.
    if (net->getCurrentFrameNo() <= 1) {
        finaliseActiveChild0(node, net, initData, setup);
        return id;
    }
    // Frame 2 has one past output, so it decides on poses alone. From frame 3 on there are two,
    // frames 2 and 1 in that case, and velocity is used.
    decide(node, net, initData, net->getCurrentFrameNo() > 2);
    return id;
}

Task* nodeClosestAnimQueueTransforms(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                     Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    if (blendComplete(net, id))
        return queuePassThroughChild0(node, queue, net, deps, dependentTask, dependentParam);
    // The count must match the parameters filled below, p[0] to p[14]. The task finds them by
    // position, so a change of order here needs the same change in the task.
    Task* t = queue->createNewTaskOnQueue(kTaskTransforms, id, 15, dependentTask, dependentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    const uint16_t child = activeChild0(net, id);
    const uint32_t now = net->getCurrentFrameNo();
    (void)input(net, deps, p[0], child, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, kAnySet, 0, 0);
    output(net, p[1], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    definition(net, p[2], 0, ATTRIB_SEMANTIC_RIG, net->getActiveAnimSet());
    (void)input(net, deps, p[3], activeParent(net, id), ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, 0, kKeep, id);
    (void)input(net, deps, p[4], child, ATTRIB_SEMANTIC_CLIP_FRACTION, kAnySet, 0, 0);
    (void)input(net, deps, p[5], child, ATTRIB_SEMANTIC_ANIM_SAMPLE_POS, kAnySet, 0, 0);
    // Set only when the child was chosen, so a held entry is used rather than a task queued to
    // produce it. The same goes for the rates, state and flag below.
    firstHeldOrDefinition(net, p[6], id, ATTRIB_SEMANTIC_CP_VECTOR4, now);
    definition(net, p[7], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet);
    const uint16_t cp = node->getNumInputCPConnections() > 0 ? node->getInputCPConnectionNodeID(0) : kNoNode;
    address(p[8], cp, kNoNode, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, now, kFlagsOptional, kKeep);
    // The control is optional. A held value for this frame is preferred, then the default from the
    // definition; without a connected control no lookup is made.
    if (cp != kNoNode) {
        if (NodeBinEntry* e = net->getAttribDataNodeBinEntry(p[8].m_attribAddress))
            p[8].m_attribDataHandle = e->m_attribDataHandle;
        else
            p[8].m_attribDataHandle = net->getDefinitionAttrib(p[8].m_attribAddress);
    }
    // Looked up for any valid frame, the same frame value initialiseDeadBlend files the rates and
    // the state under.
    firstHeldOrDefinition(net, p[9], id, ATTRIB_SEMANTIC_TRANSFORM_RATES, kAnyValidFrame);
    firstHeldOrDefinition(net, p[10], id, ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE, kAnyValidFrame);
    // The blend state is both read through p[10] and written through p[11], so each frame
    // continues from the one before.
    address(p[11], id, kNoNode, ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE, kAnySet, now, kFlagsKeptOutput, kKeep);
    (void)input(net, deps, p[12], id, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, kAnySet, 0, 0);
    firstHeldOrDefinition(net, p[13], id, ATTRIB_SEMANTIC_CP_BOOL, kAnyValidFrame);
    // The flag's output. Through it the task can end the blend, which blendComplete then sees when
    // the node is next queued.
    address(p[14], id, kNoNode, ATTRIB_SEMANTIC_CP_BOOL, kAnySet, now, kFlagsKeptOutput, kKeep);
    return t;
}

Task* nodeClosestAnimQueueTrajectoryDeltaTransform(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                   Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    if (blendComplete(net, id))
        return queuePassThroughChild0(node, queue, net, deps, dependentTask, dependentParam);
    // Seven parameters, p[0] to p[6], with the output first, whereas the transform task has its
    // pose input there.
    Task* t = queue->createNewTaskOnQueue(kTaskTrajectory, id, 7, dependentTask, dependentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    const uint16_t child = activeChild0(net, id);
    output(net, p[0], id, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    (void)input(net, deps, p[1], child, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, kAnySet, 0, 0);
    (void)input(net, deps, p[2], child, ATTRIB_SEMANTIC_CLIP_FRACTION, kAnySet, 0, 0);
    (void)input(net, deps, p[3], child, ATTRIB_SEMANTIC_ANIM_SAMPLE_POS, kAnySet, 0, 0);
    firstHeldOrDefinition(net, p[4], id, ATTRIB_SEMANTIC_CP_VECTOR4, net->getCurrentFrameNo());
    definition(net, p[5], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet);
    // Only read here: this task has no flag output, so the end of the blend is left to the
    // transform task.
    firstHeldOrDefinition(net, p[6], id, ATTRIB_SEMANTIC_CP_BOOL, kAnyValidFrame);
    return t;
}

} // namespace KX
