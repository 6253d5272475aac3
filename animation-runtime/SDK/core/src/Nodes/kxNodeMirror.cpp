// The mirror node plays its one active child mirrored from side to side:
// pose and trajectory through the network's mirror mapping, event ids
// swapped pairwise, and the child's playback shifted by whole sync events.
// Like the clip node it has a form for a time-driven and for a
// sync-event-driven subtree.
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"
#include "kxTaskQueue.h"

namespace KX {

using namespace nodeq;

namespace {

// An entry of owner valid in every frame, else owner's definition attribute,
// else nothing.
void entryOrDefinition(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t set, uint32_t flags)
{
    // The address must be complete before the lookups below, since both use it as their key. With
    // kNoNode as owner the parameter is addressed but nothing is looked up.
    address(p, owner, kNoNode, semantic, set, kEvery, flags, kKeep);
    // An entry, once found, wins even if its handle holds no data; the definition is not asked
    // then.
    if (NodeBinEntry* e = owner != kNoNode ? net->getAttribDataNodeBinEntry(p.m_attribAddress) : nullptr)
        p.m_attribDataHandle = e->m_attribDataHandle;
    else if (owner != kNoNode)
        p.m_attribDataHandle = net->getNetworkDef()->getAttribDataHandle(p.m_attribAddress);
    if (!p.m_attribDataHandle.m_attribData)
        p.m_attribDataHandle = {nullptr, {0, 0}};
}

} // namespace

Task* nodeMirrorQueueApplySyncOffset(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                     Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const bool sync = parentSuppliesSyncEventPos(net, id);
    // Both forms fill the same eight slots. Only p[0], the parent's update, differs in its
    // semantic, and the task id tells the two apart.
    Task* t = queue->createNewTaskOnQueue(sync ? 63 : 64, id, 8, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    if (sync)
        (void)input(net, deps, p[0], activeParent(net, id), ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS);
    else
        (void)input(net, deps, p[0], activeParent(net, id), ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, 0, kKeep, id);
    output(net, p[1], id, ATTRIB_SEMANTIC_TIME_POS);
    output(net, p[2], id, ATTRIB_SEMANTIC_FRACTION_POS);
    (void)input(net, deps, p[3], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, kAnySet, 0, kKeep);
    // The sync position of the frame before is looked up here, as this frame's value is what p[5]
    // is for.
    optionalEntry(net, p[4], id, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, kAnySet, net->getCurrentFrameNo() - 1);
    // Without data from last frame, the definition's value, if there is one, serves as the
    // previous position.
    if (!p[4].m_attribDataHandle.m_attribData) {
        const AttribDataHandle h = net->getNetworkDef()->getAttribDataHandle(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, id);
        if (h.m_attribData)
            p[4].m_attribDataHandle = h;
    }
    output(net, p[5], id, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, true);
    output(net, p[6], id, ATTRIB_SEMANTIC_UPDATE_TIME_POS, true);
    // Assigned after the output calls so that kKeep is the lifespan that stands. The sync position
    // has to outlive its frame because the next frame reads it back through p[4].
    p[5].m_lifespan = p[6].m_lifespan = kKeep;
    entryOrDefinition(net, p[7], id, ATTRIB_SEMANTIC_SYNC_EVENT_OFFSET, kAnySet, kFlagsResolved);
    return t;
}

Task* nodeMirrorQueueTransformBuff(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                                   TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(56, id, 5, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    // Rig and mapping belong to node 0 and are looked up for the active animation set; the bone
    // ids in p[2] belong to this node.
    entryOrDefinition(net, p[0], 0, ATTRIB_SEMANTIC_RIG, set, kFlagsResolved);
    entryOrDefinition(net, p[1], 0, ATTRIB_SEMANTIC_MIRRORED_ANIM_MAPPING, set, kFlagsResolved);
    definition(net, p[2], id, ATTRIB_SEMANTIC_BONE_IDS, set);
    (void)input(net, deps, p[3], activeChild0(net, id), ATTRIB_SEMANTIC_TRANSFORM_BUFFER, kAnySet, 0, kKeep);
    output(net, p[4], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return t;
}

Task* nodeMirrorQueueTrajectoryDeltaTransform(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(57, id, 5, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    // The slot order differs from the transform task: here the output comes first and the child's
    // input last.
    output(net, p[0], id, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    definition(net, p[1], 0, ATTRIB_SEMANTIC_MIRRORED_ANIM_MAPPING, set);
    definition(net, p[2], id, ATTRIB_SEMANTIC_BONE_IDS, set);
    entryOrDefinition(net, p[3], 0, ATTRIB_SEMANTIC_RIG, set, kFlagsResolved);
    (void)input(net, deps, p[4], activeChild0(net, id), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    return t;
}

Task* nodeMirrorQueueSampledEventsBuffer(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                         Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const bool sync = parentSuppliesSyncEventPos(net, id);
    // The count must match the slots filled below. The sync form stops after p[2], which holds the
    // mapping; the time form uses p[2] for the duration event track and has the mapping in p[6].
    Task* t = queue->createNewTaskOnQueue(sync ? 58 : 59, id, sync ? 3 : 7, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    const uint16_t child = activeChild0(net, id);
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    (void)input(net, deps, p[1], child, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    if (sync) {
        definition(net, p[2], 0, ATTRIB_SEMANTIC_MIRRORED_ANIM_MAPPING, set);
        return t;
    }
    (void)input(net, deps, p[2], id, ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    (void)input(net, deps, p[3], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    (void)input(net, deps, p[4], child, ATTRIB_SEMANTIC_FRACTION_POS, kAnySet, 0, kKeep);
    // The attribute is the child's own, from its entry or its definition; if child is kNoNode the
    // slot stays empty.
    entryOrDefinition(net, p[5], child, ATTRIB_SEMANTIC_LOOP, kAnySet, kFlagsOptional);
    definition(net, p[6], 0, ATTRIB_SEMANTIC_MIRRORED_ANIM_MAPPING, set);
    return t;
}

Task* nodeMirrorQueueDurationEventsBuffer(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                          Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    // Without a sync position from the parent, the request is handed to queuePassThroughChild0 and
    // no task 62 is queued.
    if (!parentSuppliesSyncEventPos(net, id))
        return queuePassThroughChild0(node, queue, net, deps, parentTask, parentParam);
    Task* t = queue->createNewTaskOnQueue(62, id, 3, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], activeChild0(net, id), ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    output(net, p[1], id, ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    definition(net, p[2], 0, ATTRIB_SEMANTIC_MIRRORED_ANIM_MAPPING, net->getActiveAnimSet());
    return t;
}

Task* nodeMirrorQueueSyncEventsBuffer(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                      Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const bool sync = parentSuppliesSyncEventPos(net, id);
    Task* t = queue->createNewTaskOnQueue(sync ? 60 : 61, id, sync ? 3 : 4, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    (void)input(net, deps, p[1], activeChild0(net, id), ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    // The index runs on so that the mapping comes last in both forms: p[2] in the sync form, p[3]
    // in the time form, where the offset takes p[2].
    uint32_t i = 2;
    if (!sync)
        entryOrDefinition(net, p[i++], id, ATTRIB_SEMANTIC_SYNC_EVENT_OFFSET, kAnySet, kFlagsResolved);
    definition(net, p[i], 0, ATTRIB_SEMANTIC_MIRRORED_ANIM_MAPPING, net->getActiveAnimSet());
    return t;
}

uint16_t nodeMirrorHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net)
{
    // One bit per semantic number: 1, 2, 4, 6, 7, 11, 12 and 13 are answered by this node itself.
    // For example, semantic 6 finds its bit set and gives this node's id, while 5 goes on to
    // passHasQueuingOn.
    constexpr uint32_t kOwn =
        (1u << 1) | (1u << 2) | (1u << 4) | (1u << 6) | (1u << 7) | (1u << 11) | (1u << 12) | (1u << 13);
    // The bound comes first because shifting a 32-bit value by 32 or more is undefined.
    if (semantic < 32 && ((kOwn >> semantic) & 1u))
        return node->getNodeID();
    return passHasQueuingOn(fromParent, semantic, node, net);
}

} // namespace KX
