// The sync-event blends: two children (or the pair a many-way blend picks)
// kept in step through a sync-event track blended from theirs. The node
// derives its own time through that track and hands update positions down,
// and blends the children's duration events on its own track.
#include "kxAttribDataArrays.h"
#include "kxAttribDataValues.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeInitData.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"
#include "kxTaskQueue.h"

namespace KX {

using namespace nodeq;

namespace {

// Takes the weight from the entry under the node's own id, where updateConnections() stores the
// blend weight it worked out.
void ownWeight(Network* net, TaskParameter& p, uint16_t node) { weightParam(net, p, node); }
// Takes the weight from the node behind the second control input, with this node named as the
// reader. Input 1 must be connected, which syncBlend() demands of every node that names a
// ControlParam1 function.
void secondControlWeight(Network* net, TaskParameter& p, const NodeDef* node)
{
    weightParam(net, p, node->getInputCPConnectionNodeID(1), node->getNodeID());
}

// The node's own entry valid in every frame, else its definition attribute.
void ownOptional(Network* net, TaskParameter& p, uint16_t node, uint16_t semantic)
{
    // The address is filled in first because the definition lookup at the end searches by it, and
    // so that the parameter is described even when neither place has a value.
    address(p, node, kNoNode, semantic, kAnySet, kEvery, kFlagsOptional, kKeep);
    // The bin's entries form a linked list; the first one with the semantic that is valid in every
    // frame wins over the definition.
    for (NodeBinEntry* e = net->getNodeBin(node)->m_attributes; e; e = e->m_next)
        if (e->m_address.m_semantic == semantic && e->m_address.m_validFrame == kEvery) {
            p.m_attribDataHandle = e->m_attribDataHandle;
            return;
        }
    // The handle is replaced when the definition really holds data; otherwise the parameter stays
    // as address() left it, flagged optional.
    const AttribDataHandle h = net->getNetworkDef()->getAttribDataHandle(p.m_attribAddress);
    if (h.m_attribData)
        p.m_attribDataHandle = h;
}

// Queues the task that blends the two active children's sync-event tracks into the node's own. The
// active entries must be up to date, so the node's update connections have to run before this.
// secondControl picks where the blend weight comes from: the second control input or the node's
// own entry.
Task* queueSyncEventTrack(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                          TaskParameter* parentParam, bool secondControl)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    // The 6 is the number of parameters asked for and must match the slots p[0] to p[5] filled
    // below.
    Task* t = queue->createNewTaskOnQueue(46, id, 6, parentTask, parentParam, false, true);
    // Without a task there are no parameters to fill, so the caller gets null and no input or
    // output has been set up.
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, true);
    // The track is given the kKeep lifespan, and nodeBlend2SyncEventsQueueTimePos() asks for it
    // with kKeep as well; the two belong together.
    p[0].m_lifespan = kKeep;
    (void)input(net, deps, p[1], c->getActiveChild(0), ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    (void)input(net, deps, p[2], c->getActiveChild(1), ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    // The start index comes from the definition; syncBlend() refuses a node that names one of the
    // track functions without it.
    definition(net, p[3], id, ATTRIB_SEMANTIC_START_SYNC_EVENT_INDEX, kAnySet);
    if (secondControl)
        secondControlWeight(net, p[4], node);
    else
        ownWeight(net, p[4], id);
    playbackPosInitParam(net, p[5], id);
    return t;
}

// Queues the task that blends the children's duration events. Besides the two children's track
// sets it reads the node's own sync-event track, the one queueSyncEventTrack() puts out, so the
// events are matched on the blended track and not on either child's.
Task* queueDurationEvents(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                          TaskParameter* parentParam, bool secondControl)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    Task* t = queue->createNewTaskOnQueue(31, id, 8, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    (void)input(net, deps, p[1], c->getActiveChild(0), ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    (void)input(net, deps, p[2], c->getActiveChild(1), ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    (void)input(net, deps, p[3], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    if (secondControl)
        secondControlWeight(net, p[4], node);
    else
        ownWeight(net, p[4], id);
    definition(net, p[5], id, ATTRIB_SEMANTIC_DURATION_EVENT_MATCHING_OP, kAnySet);
    // The loop flag and the unsigned value are both optional here: ownOptional() looks in the
    // node's bin first and in the definition after that.
    ownOptional(net, p[6], id, ATTRIB_SEMANTIC_LOOP);
    ownOptional(net, p[7], id, ATTRIB_SEMANTIC_CP_UINT);
    return t;
}

// Queues the blend of the children's sampled events in one of two forms. When the parent supplies
// a sync-event position the short task needs the two buffers and the weight; otherwise the long
// one also reads the node's duration events, sync-event track, fraction position and loop flag.
Task* queueSampledEvents(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                         TaskParameter* parentParam, bool secondControl)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    const bool sync = parentSuppliesSyncEventPos(net, id);
    // Task id and parameter count go together: 29 has four parameters and 30 has eight. The slot
    // choices below rely on the same flag.
    Task* t = queue->createNewTaskOnQueue(sync ? 29 : 30, id, sync ? 4 : 8, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    (void)input(net, deps, p[1], c->getActiveChild(0), ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    (void)input(net, deps, p[2], c->getActiveChild(1), ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    // The weight is the last of four parameters in the short form but sits at index 6 in the long
    // one.
    TaskParameter& w = p[sync ? 3 : 6];
    if (secondControl)
        secondControlWeight(net, w, node);
    else
        ownWeight(net, w, id);
    // The short task was created with four parameters, so the slots 4 to 7 written below do not
    // exist for it.
    if (sync)
        return t;
    (void)input(net, deps, p[3], id, ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    (void)input(net, deps, p[4], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    (void)input(net, deps, p[5], id, ATTRIB_SEMANTIC_FRACTION_POS, kAnySet, 0, kKeep);
    ownOptional(net, p[7], id, ATTRIB_SEMANTIC_LOOP);
    return t;
}

// The shared body of both update-connections functions. It brings the control inputs up to date,
// stores the blend weight in the node's own entry and then descends into the active children.
// Unlike the many-way blend it does not choose a pair: it keeps the children already in the active
// list.
uint16_t updateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData, bool readSecond)
{
    const uint16_t id = node->getNodeID();
    const float x = controlFloat(net, node, 0);
    // The value is not used here; the call is made so that the second input has been evaluated by
    // the time a task reads it through secondControlWeight().
    if (readSecond)
        (void)controlInput(net, node, 1, ATTRIB_SEMANTIC_CP_FLOAT);
    // Taken before the loop over the children, which hands them the same array.
    if (initData)
        (void)initData->takeNext();
    const AttribData* a = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS, id);
    const auto* weights =
        a && a->m_type == ATTRIB_TYPE_FLOAT_ARRAY ? static_cast<const AttribDataFloatArray*>(a) : nullptr;
    AttribDataFloat* weight = ownValue<AttribDataFloat>(
        net, id, ATTRIB_SEMANTIC_CP_FLOAT, [](QVP::MemoryAllocator* m) { return AttribDataFloat::create(m, 0.0f, 0); });
    NodeConnections* c = net->getActiveNodeConnections(id);
    // At most two children are active, and fewer when the list has no room for two, so the loop
    // below stays inside it.
    c->m_numActiveChildNodes = c->m_maxNumActiveChildNodes < 2 ? c->m_maxNumActiveChildNodes : 2;
    float w = 0.0f;
    // When no weight can be worked out the entry keeps the value it had.
    if (weight && findActiveSourceIndexBlendWeights(x, weights, w))
        weight->m_value = w;
    // Each entry is overwritten with the id the child's update returns, and the queuing functions
    // read their children from there.
    for (uint32_t k = 0; k < c->m_numActiveChildNodes; ++k)
        c->m_activeChildNodeIDs[k] = net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[k], initData);
    return id;
}

// Tells whether the sync-event blends queue a semantic themselves, by one bit per semantic number:
// bit 4 is set, so 4 gives true, while bit 3 is clear, so 3 gives false.
bool syncEventsSemantic(uint16_t semantic)
{
    constexpr uint32_t kOwn = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 6) | (1u << 7) | (1u << 11) | (1u << 12);
    // The range test has to come first, since shifting a 32-bit value by 32 or more is undefined.
    return semantic < 32 && ((kOwn >> semantic) & 1u);
}

} // namespace

uint16_t nodeBlend2SyncEventsUpdateConnectionsControlParam0(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    return updateConnections(node, net, initData, false);
}

// For nodes whose tasks also read the second control input; both inputs are brought up to date,
// and the definition check requires both to be connected.
uint16_t nodeBlend2SyncEventsUpdateConnectionsControlParam0and1(NodeDef* node, Network* net,
                                                                NodeInitDataArray* initData)
{
    return updateConnections(node, net, initData, true);
}

uint16_t nodeBlend2SyncEventsHasQueuingFunctionForSemantic(bool, uint16_t semantic, NodeDef* node, Network*)
{
    return syncEventsSemantic(semantic) ? node->getNodeID() : kNoNode;
}

// Answers for the same set of semantics as the two-way form, so a change to the mask in
// syncEventsSemantic() changes both kinds of blend.
uint16_t nodeBlendNSyncEventsHasQueuingFunctionForSemantic(bool, uint16_t semantic, NodeDef* node, Network*)
{
    return syncEventsSemantic(semantic) ? node->getNodeID() : kNoNode;
}

// Queues the task that turns the parent's update position into the node's own time and fraction,
// and puts out the update positions for its children. What the parent supplies decides the form: a
// sync-event position gives task 45 with eight parameters, a time position gives task 44 with
// nine.
Task* nodeBlend2SyncEventsQueueTimePos(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                       Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const bool sync = parentSuppliesSyncEventPos(net, id);
    Task* t = queue->createNewTaskOnQueue(sync ? 45 : 44, id, sync ? 8 : 9, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], activeParent(net, id),
                sync ? ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS : ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, 0, kKeep, id);
    output(net, p[1], id, ATTRIB_SEMANTIC_TIME_POS);
    output(net, p[2], id, ATTRIB_SEMANTIC_FRACTION_POS);
    (void)input(net, deps, p[sync ? 3 : 4], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, kAnySet, 0, kKeep);
    // The loop flag and the sync-event track swap places between the two tasks: the flag is at 4
    // and the track at 3 when synced, and the other way round otherwise.
    definition(net, p[sync ? 4 : 3], id, ATTRIB_SEMANTIC_LOOP, kAnySet);
    // This reads the position the node put out in the previous frame, while p[6] below writes this
    // frame's under the same semantic. It is optional because there is no such entry on the first
    // update.
    optionalEntry(net, p[5], id, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, kAnySet, net->getCurrentFrameNo() - 1);
    output(net, p[6], id, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, true);
    output(net, p[7], id, ATTRIB_SEMANTIC_UPDATE_TIME_POS, true);
    // Both positions get the kKeep lifespan; the sync-event one is asked for again in the next
    // frame through p[5].
    p[6].m_lifespan = p[7].m_lifespan = kKeep;
    // Slot 8 exists in the nine-parameter form alone.
    if (!sync)
        playbackPosInitParam(net, p[8], id);
    return t;
}

Task* nodeBlend2SyncEventsQueueSyncEventTrackControlParam0(NodeDef* node, TaskQueue* queue, Network* net,
                                                           Dependencies* deps, Task* parentTask,
                                                           TaskParameter* parentParam)
{
    return queueSyncEventTrack(node, queue, net, deps, parentTask, parentParam, false);
}

Task* nodeBlend2SyncEventsQueueSyncEventTrackControlParam1(NodeDef* node, TaskQueue* queue, Network* net,
                                                           Dependencies* deps, Task* parentTask,
                                                           TaskParameter* parentParam)
{
    return queueSyncEventTrack(node, queue, net, deps, parentTask, parentParam, true);
}

Task* nodeBlend2SyncEventsQueueBlend2DurationEventTrackSetsControlParam0(NodeDef* node, TaskQueue* queue, Network* net,
                                                                         Dependencies* deps, Task* parentTask,
                                                                         TaskParameter* parentParam)
{
    return queueDurationEvents(node, queue, net, deps, parentTask, parentParam, false);
}

Task* nodeBlend2SyncEventsQueueBlend2DurationEventTrackSetsControlParam1(NodeDef* node, TaskQueue* queue, Network* net,
                                                                         Dependencies* deps, Task* parentTask,
                                                                         TaskParameter* parentParam)
{
    return queueDurationEvents(node, queue, net, deps, parentTask, parentParam, true);
}

Task* nodeBlend2SyncEventsQueueSampledEventsBuffers(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                    Task* parentTask, TaskParameter* parentParam)
{
    // A node with exactly one control input uses its own weight, and any other count means the
    // weight is on the second input. syncBlend() repeats this test to demand that input, so the
    // two must change together.
    return queueSampledEvents(node, queue, net, deps, parentTask, parentParam, node->getNumInputCPConnections() != 1);
}

Task* nodeBlendNSyncEventsQueueSyncEventTrack(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* parentTask, TaskParameter* parentParam)
{
    // The many-way form reads its weight from the node's own entry, so secondControl is false here
    // and in the two functions below.
    return queueSyncEventTrack(node, queue, net, deps, parentTask, parentParam, false);
}

Task* nodeBlendNSyncEventsQueueBlend2DurationEventTrackSets(NodeDef* node, TaskQueue* queue, Network* net,
                                                            Dependencies* deps, Task* parentTask,
                                                            TaskParameter* parentParam)
{
    return queueDurationEvents(node, queue, net, deps, parentTask, parentParam, false);
}

Task* nodeBlendNSyncEventsQueueSampledEventsBuffers(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                    Task* parentTask, TaskParameter* parentParam)
{
    return queueSampledEvents(node, queue, net, deps, parentTask, parentParam, false);
}

Task* nodeBlendNSyncEventsQueueBlend2TransformBuffsInterpAttInterpPos(NodeDef* node, TaskQueue* queue, Network* net,
                                                                      Dependencies* deps, Task* parentTask,
                                                                      TaskParameter* parentParam)
{
    return nodeBlend2QueueBlend2TransformBuffsInterpAttInterpPos(node, queue, net, deps, parentTask, parentParam);
}

// The shared body of the two functions below. It has one parameter more than a queuing function,
// so it cannot be registered as one itself.
Task* nodeBlendNSyncEventsQueueTrajectoryDeltaTransformWithControlParam(NodeDef* node, TaskQueue* queue, Network* net,
                                                                        Dependencies* deps, Task* parentTask,
                                                                        TaskParameter* parentParam, uint32_t taskID)
{
    return nodeBlend2QueueTrajectoryDeltaTransformWithControlParam(node, queue, net, deps, parentTask, parentParam,
                                                                   taskID);
}

Task* nodeBlendNSyncEventsQueueTrajectoryDeltaTransformInterpAttInterpPos(NodeDef* node, TaskQueue* queue, Network* net,
                                                                          Dependencies* deps, Task* parentTask,
                                                                          TaskParameter* parentParam)
{
    return nodeBlendNSyncEventsQueueTrajectoryDeltaTransformWithControlParam(node, queue, net, deps, parentTask,
                                                                             parentParam, 36);
}

Task* nodeBlendNSyncEventsQueueTrajectoryDeltaTransformInterpAttSlerpPos(NodeDef* node, TaskQueue* queue, Network* net,
                                                                         Dependencies* deps, Task* parentTask,
                                                                         TaskParameter* parentParam)
{
    return nodeBlendNSyncEventsQueueTrajectoryDeltaTransformWithControlParam(node, queue, net, deps, parentTask,
                                                                             parentParam, 37);
}

} // namespace KX
