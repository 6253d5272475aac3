// The clip playback node: a leaf that plays one clip. Its tasks keep the
// node's playback state in its own entries from frame to frame; the pose and
// trajectory tasks are chosen by the clip's format.
#include "kxAnimSource.h"
#include "kxCoreTaskIDs.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"
#include "kxTaskQueue.h"

namespace KX {

using namespace nodeq;

namespace {

// Whether the active parent supplies a sync-event position, so the clip is
// driven by sync events rather than by time.
bool drivenBySyncEvents(Network* net, uint16_t node)
{
    // Asks the active parent's own query function whether it can queue a sync-event position. No
    // parent, no definition or no such function means the clip runs on time. The time-position and
    // sampled-events functions both use this test, so within a frame their choice of task agrees
    // as long as the connections stay the same.
    const NodeConnections* c = net->getActiveNodeConnections(node);
    const uint16_t parent = c ? c->m_activeParentNodeID : kNoNode;
    NodeDef* parentDef = parent != kNoNode ? net->getNetworkDef()->getNodeDef(parent) : nullptr;
    const NodeHasQueuingFunctionForSemanticFn fn =
        parentDef ? parentDef->getHasQueuingFunctionForSemanticFn() : nullptr;
    return fn && fn(false, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, parentDef, net) != kNoNode;
}

// The registry entry of the clip's format for the active set; null (the frame
// failed) when the clip or its format entry is missing.
const Manager::AnimationFormatRegistryEntry* formatEntry(Network* net, uint16_t node)
{
    // The clip is looked up for the active animation set, so a change of set can change the format
    // and with it the tasks queued. A missing clip returns null without a record here; both
    // callers record the failure when they see null.
    const AttribData* a =
        net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_SOURCE_ANIM, node, net->getActiveAnimSet());
    if (!a || a->m_type != ATTRIB_TYPE_SOURCE_ANIM)
        return nullptr;
    const Manager::AnimationFormatRegistryEntry* entry =
        Manager::getAnimationFormatRegistryEntry(static_cast<const AttribDataSourceAnim*>(a)->m_formatIndex);
    if (!entry)
        net->recordFailure("a clip names a format the registry does not hold");
    return entry;
}

// Queues the pose-sampling task shared by the formats. The rig is an extra parameter in the
// middle, so the slots after it move: the rig-to-anim map is at 2 and the output at 3 without it,
// and at 3 and 4 with it.
Task* queueSample(uint32_t taskID, bool withRig, NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                  Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(taskID, id, withRig ? 5 : 4, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    // The running index has to end on the last slot of the count given to createNewTaskOnQueue;
    // adding a parameter means changing both counts there.
    uint32_t i = 0;
    (void)input(net, deps, p[i++], id, ATTRIB_SEMANTIC_ANIM_SAMPLE_POS, kAnySet, 0, kKeep);
    // The clip and the map are taken for the same set, read once above, so they belong together.
    definition(net, p[i++], id, ATTRIB_SEMANTIC_SOURCE_ANIM, set);
    if (withRig)
        definition(net, p[i++], 0, ATTRIB_SEMANTIC_RIG, set);
    definition(net, p[i++], id, ATTRIB_SEMANTIC_RIG_TO_ANIM_MAP, set);
    output(net, p[i], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return t;
}

// Queues the trajectory task shared by the formats. Unlike queueSample it puts the output first,
// and its six slots are the same for each format.
Task* queueTrajectory(uint32_t taskID, NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                      Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(taskID, id, 6, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    // The source trajectory channel is the one definition here flagged optional, so the task has
    // to cope with its absence.
    definition(net, p[1], id, ATTRIB_SEMANTIC_SOURCE_TRAJECTORY_CHANNEL, set, kFlagsOptional);
    definition(net, p[2], id, ATTRIB_SEMANTIC_TRAJECTORY_CHANNEL_SAMPLING_INFO, set);
    definition(net, p[3], id, ATTRIB_SEMANTIC_PLAY_BACKWARDS, kAnySet);
    (void)input(net, deps, p[4], id, ATTRIB_SEMANTIC_ANIM_SAMPLE_POS, kAnySet, 0, kKeep);
    (void)input(net, deps, p[5], id, ATTRIB_SEMANTIC_LOOPED_ON_UPDATE, kAnySet, 0, kKeep);
    return t;
}

} // namespace

// Queues the task that advances the clip. Driven by sync events it is task 1 with 11 parameters,
// driven by time task 0 with 12. Slots 1 and 2 swap roles between the two, and the time form adds
// the playback-position initialisation at the end.
Task* nodeAnimSyncEventsQueueTimePos(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                     Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const bool sync = drivenBySyncEvents(net, id);
    Task* t = queue->createNewTaskOnQueue(sync ? 1 : 0, id, sync ? 11 : 12, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    const NodeConnections* c = net->getActiveNodeConnections(id);
    const uint16_t parent = c ? c->m_activeParentNodeID : kNoNode;
    const uint16_t set = net->getActiveAnimSet();
    // The node's own position from the frame before is the starting point for this frame's update.
    const uint32_t previous = net->getCurrentFrameNo() - 1;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], parent, sync ? ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS : ATTRIB_SEMANTIC_UPDATE_TIME_POS,
                kAnySet, 0, kKeep, id);
    // The previous position sits in slot 2 for the sync form and slot 1 for the time form; the new
    // time position takes the other slot.
    const uint32_t prevAt = sync ? 2 : 1;
    // Fetched as optional because a node that has just become active may have no entry for the
    // previous frame.
    optionalEntry(net, p[prevAt], id, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, kAnySet, previous);
    p[prevAt].m_lifespan = kKeep;
    output(net, p[sync ? 1 : 2], id, ATTRIB_SEMANTIC_TIME_POS, true);
    output(net, p[3], id, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, true);
    output(net, p[4], id, ATTRIB_SEMANTIC_ANIM_SAMPLE_POS, true);
    output(net, p[5], id, ATTRIB_SEMANTIC_FRACTION_POS, true);
    output(net, p[6], id, ATTRIB_SEMANTIC_LOOPED_ON_UPDATE);
    // The looped flag gets lifespan 0, while the positions in the slots before it are kept for the
    // next frame's update.
    p[6].m_lifespan = 0;
    // Covers the four position outputs in slots 1 to 5. The skipped slot is the previous position,
    // whose lifespan was set when it was filled.
    for (uint32_t k = 1; k <= 5; ++k)
        if (k != prevAt)
            p[k].m_lifespan = kKeep;
    definition(net, p[7], id, ATTRIB_SEMANTIC_LOOP, kAnySet);
    definition(net, p[8], id, ATTRIB_SEMANTIC_PLAY_BACKWARDS, kAnySet);
    definition(net, p[9], id, ATTRIB_SEMANTIC_CLIP_FRACTION, set);
    (void)input(net, deps, p[10], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, set, kEvery, kKeep);
    // Slot 11 exists only in the 12-parameter time form; writing it in the sync form would run
    // past the task's parameters.
    if (!sync)
        playbackPosInitParam(net, p[11], id);
    return t;
}

// Queues the task that builds the clip's sync-event track. The dependencies argument is unnamed
// because no parameter here is fetched through input: besides the output there are only
// definitions and the playback-position initialisation.
Task* nodeAnimSyncEventsQueueSyncEventTrack(NodeDef* node, TaskQueue* queue, Network* net, Dependencies*,
                                            Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(10, id, 7, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    // Filed under the active set and for every frame. The functions that read the track ask with
    // the same set and kEvery, so these arguments must change together.
    output(net, p[0], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, false, set, 0, kEvery);
    p[0].m_lifespan = kKeep;
    definition(net, p[1], id, ATTRIB_SEMANTIC_SOURCE_DISCRETE_EVENT_TRACKS, set);
    definition(net, p[2], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK_INDEX, set);
    definition(net, p[3], id, ATTRIB_SEMANTIC_START_SYNC_EVENT_INDEX, set);
    definition(net, p[4], id, ATTRIB_SEMANTIC_CLIP_FRACTION, set);
    definition(net, p[5], id, ATTRIB_SEMANTIC_LOOP, kAnySet);
    playbackPosInitParam(net, p[6], id);
    return t;
}

// Queues the task that builds the duration-event tracks. It takes the sync-event track as an
// input, so that track has to be available before this task runs.
Task* nodeAnimSyncEventsQueueDurationEventsTrackSet(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                    Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(14, id, 6, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    // Like the sync-event track, the result is kept per animation set and for every frame, and the
    // sampled-events task asks for it with the same key.
    output(net, p[0], id, ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET, false, set, 0, kEvery);
    p[0].m_lifespan = kKeep;
    definition(net, p[1], id, ATTRIB_SEMANTIC_SOURCE_DURATION_EVENT_TRACKS, set);
    definition(net, p[2], id, ATTRIB_SEMANTIC_LOOP, kAnySet);
    definition(net, p[3], id, ATTRIB_SEMANTIC_PLAY_BACKWARDS, kAnySet);
    definition(net, p[4], id, ATTRIB_SEMANTIC_CLIP_FRACTION, set);
    (void)input(net, deps, p[5], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, set, kEvery, kKeep);
    return t;
}

// Queues event sampling in one of two forms. Both share seven parameters; the time form adds the
// duration-event track set at slot 1 and the sync-event track at slot 8, which makes nine.
Task* nodeAnimSyncEventsQueueSampledEventsBuffer(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                 Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const bool sync = drivenBySyncEvents(net, id);
    Task* t = queue->createNewTaskOnQueue(sync ? 12 : 13, id, sync ? 7 : 9, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    uint32_t i = 0;
    output(net, p[i++], id, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    // This insertion moves the later slots up by one in the time form, which is why the rest are
    // filled through a running index.
    if (!sync)
        (void)input(net, deps, p[i++], id, ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET, set, kEvery, kKeep);
    definition(net, p[i++], id, ATTRIB_SEMANTIC_SOURCE_DISCRETE_EVENT_TRACKS, set);
    definition(net, p[i++], id, ATTRIB_SEMANTIC_SOURCE_CURVE_EVENT_TRACKS, set);
    (void)input(net, deps, p[i++], id, ATTRIB_SEMANTIC_FRACTION_POS, kAnySet, 0, kKeep);
    definition(net, p[i++], id, ATTRIB_SEMANTIC_CLIP_FRACTION, set);
    definition(net, p[i++], id, ATTRIB_SEMANTIC_LOOP, kAnySet);
    definition(net, p[i++], id, ATTRIB_SEMANTIC_PLAY_BACKWARDS, kAnySet);
    if (!sync)
        (void)input(net, deps, p[i++], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, set, kEvery, kKeep);
    return t;
}

// Passes the request on to the function registered for the clip's format, with the arguments
// unchanged. Null means that nothing was queued and a failure was recorded.
Task* nodeAnimSyncEventsQueueSampleTransformsFromAnimSource(NodeDef* node, TaskQueue* queue, Network* net,
                                                            Dependencies* deps, Task* parentTask,
                                                            TaskParameter* parentParam)
{
    const Manager::AnimationFormatRegistryEntry* e = formatEntry(net, node->getNodeID());
    // The entry is tested before its function pointer, so a missing clip or format and a format
    // without this function end in the same way.
    if (!e || !e->m_sampleTransformsQueuingFn) {
        net->recordFailure("a clip's format has no pose-sampling function");
        return nullptr;
    }
    return e->m_sampleTransformsQueuingFn(node, queue, net, deps, parentTask, parentParam);
}

// Follows the same route as pose sampling through the format's other function, so a format may
// supply one and lack the other.
Task* nodeAnimSyncEventsQueueTrajectoryDeltaTransform(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                      Task* parentTask, TaskParameter* parentParam)
{
    const Manager::AnimationFormatRegistryEntry* e = formatEntry(net, node->getNodeID());
    if (!e || !e->m_trajectoryDeltaQueuingFn) {
        net->recordFailure("a clip's format has no trajectory function");
        return nullptr;
    }
    return e->m_trajectoryDeltaQueuingFn(node, queue, net, deps, parentTask, parentParam);
}

// Each use defines two functions with the parameter list that the registry calls above use: one
// binds the sampling task and its rig choice, the other the trajectory task.
#define KX_FORMAT_QUEUING(FMT, SAMPLE_TASK, WITH_RIG, TRAJ_TASK)                                                       \
    Task* nodeAnimSyncEventsQueueSampleTransformsFromAnimSource##FMT(NodeDef* node, TaskQueue* queue, Network* net,    \
                                                                     Dependencies* deps, Task* parentTask,             \
                                                                     TaskParameter* parentParam)                       \
    {                                                                                                                  \
        return queueSample(SAMPLE_TASK, WITH_RIG, node, queue, net, deps, parentTask, parentParam);                    \
    }                                                                                                                  \
    Task* nodeAnimSyncEventsQueueTrajectoryDeltaTransform##FMT(NodeDef* node, TaskQueue* queue, Network* net,          \
                                                               Dependencies* deps, Task* parentTask,                   \
                                                               TaskParameter* parentParam)                             \
    {                                                                                                                  \
        return queueTrajectory(TRAJ_TASK, node, queue, net, deps, parentTask, parentParam);                            \
    }
// The third argument must match what the sampling task expects: false queues four parameters, true
// five with the rig.
KX_FORMAT_QUEUING(ZND, 2, false, 6)
KX_FORMAT_QUEUING(ZNA, 3, false, 7)
KX_FORMAT_QUEUING(ZNB, 4, true, 8)
KX_FORMAT_QUEUING(ZNC, 5, true, 9)
#undef KX_FORMAT_QUEUING

uint16_t nodeAnimSyncEventsHasQueuingFunctionForSemantic(bool, uint16_t semantic, NodeDef* node, Network*)
{
    // Each set bit of the mask marks a semantic this node can queue: 1 to 4, 6, 7 and 11 to 13.
    // For 6 the shifted mask is 227, which is odd, so the node's id is returned; for 5 it is 454
    // and the answer is kNoNode. The range test comes first because shifting by 32 or more is
    // undefined.
    return semantic < 14 && ((0x38DEu >> semantic) & 1u) ? node->getNodeID() : kNoNode;
}

} // namespace KX
