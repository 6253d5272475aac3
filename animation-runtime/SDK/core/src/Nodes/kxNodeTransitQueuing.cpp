// The transit's queuing: its clock (with the weight, completion and
// reversal it produces), its pose, trajectory and events, each as a
// two-way blend of source and destination, or through the dead blend when
// physics is involved on either side.
#include "kxAttribDataDefs.h"
#include "kxAttribDataIK.h"
#include "kxDeadBlend.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeQueuing.h"
#include "kxNodeTransit.h"
#include "kxTaskQueue.h"

namespace KX {

using namespace nodeq;

namespace {

constexpr uint32_t kTaskTransitTime = 86, kTaskTransitDeadBlendTime = 87;
constexpr uint32_t kTaskDeadBlendPose = 92, kTaskDeadBlendTrajectory = 93, kTaskFeatherToPhysics = 94;
// Indexed by blend mode, so mode 0 queues task 19 and mode 3 queues task 16. Callers must keep the
// mode within 0 to 3.
constexpr uint32_t kTaskBlend2ByMode[4] = {19, 18, 17, 16};
// The same indexing for the trajectory without slerp: mode 2 gives task 33. Tasks 34 and 37 are
// missing because they are the slerp variants, chosen in transitionQueueTrajectoryDeltaUpdate.
constexpr uint32_t kTrajectoryByMode[4] = {36, 35, 33, 32};

// Null covers both a missing attribute and one of another type, so callers need a single test.
const AttribDataTransitDef* transitDefOf(const NodeDef* node, const Network* net)
{
    const AttribData* a = getNodeSpecificAttribDefData(node, net);
    return a && a->m_type == ATTRIB_TYPE_TRANSIT_DEF ? static_cast<const AttribDataTransitDef*>(a) : nullptr;
}

uint16_t postUpdate(Network* net, uint16_t owner, uint16_t target, uint16_t semantic)
{
    return net->getPostUpdateAccessAttribLifespan({owner, target, semantic, kAnySet, 0}, 0);
}

// An output of the transit aimed at one of its children.
void childTargetedOutput(Network* net, TaskParameter& p, uint16_t id, uint16_t target, uint16_t semantic)
{
    // The target is part of the address. The transit writes one time entry per child with the same
    // owner and semantic, and only the target tells the two apart.
    address(p, id, target, semantic, kAnySet, net->getCurrentFrameNo(), kFlagsOutput,
            postUpdate(net, id, target, semantic));
}

// Resolved like an input but optional: when nothing will produce it, it
// stays empty instead of holding its task back.
void optionalInput(Network* net, Dependencies* deps, TaskParameter& p, uint16_t owner, uint16_t semantic)
{
    address(p, owner, kNoNode, semantic, kAnySet, net->getCurrentFrameNo(), 18, kKeep);
    // The count is taken before resolving so that the test below can see whether resolveInput
    // registered something to wait for.
    const uint32_t waiting = deps->m_count;
    (void)net->resolveInput(p, deps);
    // Unmet with an unchanged count means that nothing was queued to produce the value. For
    // example, a count of 2 that is still 2 makes the slot optional, while 3 means the task waits
    // for a producer.
    if (!(p.m_taskParamFlags & TaskParameter::kDependencyMet) && deps->m_count == waiting)
        p.m_taskParamFlags = kFlagsOptional;
}

// The transit's own entry of the semantic as a state parameter: the one
// valid in every frame when every is asked for, else the first.
void state(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint32_t frame)
{
    // Marked resolved at once: the state was captured earlier and is fetched here, so no task is
    // queued to produce it.
    address(p, owner, kNoNode, semantic, kAnySet, frame, kFlagsResolved, kKeep);
    const NodeBin* bin = net->getNodeBin(owner);
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next)
        if (e->m_address.m_semantic == semantic && (frame != kEvery || e->m_address.m_validFrame == kEvery)) {
            p.m_attribDataHandle = e->m_attribDataHandle;
            return;
        }
    // Reached when no entry matches. The slot then has an address but no data, and the recorded
    // failure reports it.
    net->recordFailure("a dead blend was queued without its captured state");
}

// The weight is the transit's own float entry, which its time task writes. Asking for it as an
// input makes each blend depend on that task, so the clock advances before anything is blended
// with it.
void weightInput(Network* net, Dependencies* deps, TaskParameter& p, uint16_t id)
{
    (void)input(net, deps, p, id, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, 0, kKeep);
}

// The pose blend passes false where queueTransitOutputFirst passes true. The flag sets where the
// output slot goes, and the blend tasks differ in the layout they expect.
Task* queueBlend2Pose(uint32_t taskID, NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                      Task* parentTask, TaskParameter* parentParam)
{
    return queueTwoChildBlend(taskID, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, false, weightInput, node, queue, net, deps,
                              parentTask, parentParam);
}

Task* queueTransitOutputFirst(uint32_t taskID, uint16_t semantic, NodeDef* node, TaskQueue* queue, Network* net,
                              Dependencies* deps, Task* parentTask, TaskParameter* parentParam)
{
    return queueTwoChildBlend(taskID, semantic, true, weightInput, node, queue, net, deps, parentTask, parentParam);
}

// Without a dead-blend definition the answer is false, which sends a transit towards physics to
// the feathered blend.
bool blendAllBonesToPhysics(const NodeDef* node, const Network* net)
{
    const AttribDataDeadBlendDefDefault* d = getDeadBlendDefDefault(node, net);
    return d && d->m_blendAllBonesToPhysics;
}

void animToPhysicsMap(Network* net, TaskParameter& p)
{
    definition(net, p, 0, ATTRIB_SEMANTIC_ANIM_TO_PHYSICS_MAP, net->getActiveAnimSet());
}

} // namespace

// Queues the clock task in one of two layouts. With two active children it drives both and can
// reverse. With one, a dead blend is running and only the destination is driven. Without
// connections, a definition or a child it queues nothing.
Task* nodeTransitQueueUpdateTimePos(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                                    TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    const AttribDataTransitDef* def = transitDefOf(node, net);
    if (!c || !def || c->m_numActiveChildNodes == 0)
        return nullptr;
    const bool two = c->m_numActiveChildNodes >= 2;
    const uint16_t child0 = c->m_activeChildNodeIDs[0];
    // Once the source has been dropped, the destination is in slot 0, so both names refer to the
    // same child.
    const uint16_t dest = two ? c->m_activeChildNodeIDs[1] : child0;
    NodeDef* destDef = net->getNetworkDef()->getNodeDef(dest);
    const NodeHasQueuingFunctionForSemanticFn has = destDef ? destDef->getHasQueuingFunctionForSemanticFn() : nullptr;
    // Asks whether the destination, or a node it passes the question to, can answer for a sync
    // event position. Only then is a slot reserved for its event track.
    const bool track = has && has(true, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, destDef, net) != kNoNode;
    const uint32_t frame = net->getCurrentFrameNo();
    const uint16_t parent = c->m_activeParentNodeID;

    if (two) {
        // The track is the last slot, p[11], so the count is 12 with it and 11 without. The other
        // slots keep their indices in both cases.
        Task* t =
            queue->createNewTaskOnQueue(kTaskTransitTime, id, track ? 12 : 11, parentTask, parentParam, false, true);
        if (!t)
            return nullptr;
        TaskParameter* p = t->params();
        (void)input(net, deps, p[0], parent, ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, 0, kKeep, id);
        // Each child gets its own time, because source and destination may advance differently
        // while they are blended.
        childTargetedOutput(net, p[1], id, child0, ATTRIB_SEMANTIC_UPDATE_TIME_POS);
        childTargetedOutput(net, p[2], id, dest, ATTRIB_SEMANTIC_UPDATE_TIME_POS);
        definition(net, p[3], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet);
        // This is the blend weight that weightInput later requests for the pose, trajectory and
        // event tasks.
        output(net, p[4], id, ATTRIB_SEMANTIC_CP_FLOAT);
        // The clock is read from the previous frame's entry and written as a new one for this
        // frame. In the first frame there is no earlier entry and the slot stays empty.
        optionalEntry(net, p[5], id, ATTRIB_SEMANTIC_TIME_POS, kAnySet, frame - 1);
        // The lifespan of 2 carries the entry past this frame, because the next frame's task reads
        // it as its previous clock.
        address(p[6], id, kNoNode, ATTRIB_SEMANTIC_TIME_POS, kAnySet, frame, kFlagsOutput, 2);
        // A transit that is not reversible uses kNoNode, which leaves slot 7 empty without
        // changing the layout.
        const uint16_t reverse = def->m_reversible ? def->m_reverseInputCPConnection : kNoNode;
        optionalEntry(net, p[7], reverse, ATTRIB_SEMANTIC_CP_BOOL, kAnySet, frame);
        // When the reverse input has no entry for this frame, its value is taken from the
        // definition instead. The lookup reuses the address that optionalEntry has just filled in.
        if (!p[7].m_attribDataHandle.m_attribData && reverse != kNoNode)
            p[7].m_attribDataHandle = net->getDefinitionAttrib(p[7].m_attribAddress);
        // The source's position comes from the previous frame, because this frame's position
        // depends on the time this very task produces.
        optionalEntry(net, p[8], child0, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, kAnySet, frame - 1);
        // Completion and reversal are kept beyond the frame because the next update reads them
        // through transitPreviousFlag to decide whether to finish and which child survives.
        output(net, p[9], id, ATTRIB_SEMANTIC_TRANSIT_COMPLETE, true, kAnySet, kKeep);
        p[9].m_lifespan = kKeep;
        output(net, p[10], id, ATTRIB_SEMANTIC_TRANSIT_REVERSED, true, kAnySet, kKeep);
        p[10].m_lifespan = kKeep;
        if (track)
            optionalInput(net, deps, p[11], dest, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
        return t;
    }
    // The dead-blend layout has no second time output, no reverse input and no reversal output,
    // since the source child is gone and there is nothing to go back to. The optional track makes
    // 9 slots instead of 8.
    Task* t =
        queue->createNewTaskOnQueue(kTaskTransitDeadBlendTime, id, track ? 9 : 8, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], parent, ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, 0, kKeep, id);
    childTargetedOutput(net, p[1], id, child0, ATTRIB_SEMANTIC_UPDATE_TIME_POS);
    definition(net, p[2], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet);
    output(net, p[3], id, ATTRIB_SEMANTIC_CP_FLOAT);
    optionalEntry(net, p[4], id, ATTRIB_SEMANTIC_TIME_POS, kAnySet, frame - 1);
    address(p[5], id, kNoNode, ATTRIB_SEMANTIC_TIME_POS, kAnySet, frame, kFlagsOutput, 2);
    // Child 0 is now the destination, so this slot holds the destination's last position and not
    // the source's.
    optionalEntry(net, p[6], child0, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, kAnySet, frame - 1);
    output(net, p[7], id, ATTRIB_SEMANTIC_TRANSIT_COMPLETE, true, kAnySet, kKeep);
    p[7].m_lifespan = kKeep;
    if (track)
        optionalInput(net, deps, p[8], child0, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    return t;
}

Task* nodeTransitQueueBlend2TransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                           Task* parentTask, TaskParameter* parentParam, uint32_t blendMode)
{
    // Callers pass 0xFFFFFFFF when they have no definition or state to take a mode from. This test
    // turns that into no task and keeps the table index in range.
    if (blendMode > 3)
        return nullptr;
    return queueBlend2Pose(kTaskBlend2ByMode[blendMode], node, queue, net, deps, parentTask, parentParam);
}

// Blends both children by the transit's weight. Unlike the plain two-way blend, it also gets the
// dead-blend state and the map between animation and physics bones.
Task* nodeTransitQueueFeatherBlend2ToPhysicsTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net,
                                                           Dependencies* deps, Task* parentTask,
                                                           TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    Task* t = queue->createNewTaskOnQueue(kTaskFeatherToPhysics, id, 6, parentTask, parentParam, false, false);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    // Asked for with kEvery because deadBlendStateToStart stores the state as valid in every
    // frame.
    state(net, p[0], id, ATTRIB_SEMANTIC_DEAD_BLEND_STATE, kEvery);
    (void)input(net, deps, p[1], c->getActiveChild(0), ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    (void)input(net, deps, p[2], c->getActiveChild(1), ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    weightInput(net, deps, p[3], id);
    animToPhysicsMap(net, p[4]);
    output(net, p[5], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return t;
}

// Produces the pose while a dead blend runs. The destination in slot 0 is the only live pose, and
// the source is represented by the state captured when it was dropped.
Task* nodeQueueDeadBlendUpdateTransforms(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                         Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    Task* t = queue->createNewTaskOnQueue(kTaskDeadBlendPose, id, 11, parentTask, parentParam, false, false);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    const uint32_t frame = net->getCurrentFrameNo();
    (void)input(net, deps, p[0], c->getActiveChild(0), ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    state(net, p[1], id, ATTRIB_SEMANTIC_DEAD_BLEND_STATE, kEvery);
    definition(net, p[2], id, ATTRIB_SEMANTIC_DEAD_BLEND_DEF, kAnySet);
    // The physics rig belongs to node 0 and may be absent, which leaves the slot empty. The flags
    // are then set to resolved so that the task is not held back by it.
    optionalEntry(net, p[3], 0, ATTRIB_SEMANTIC_PHYSICS_RIG_AND_RIG_DEF, kAnySet, AttribAddress::kAnyValidFrame);
    p[3].m_taskParamFlags = kFlagsResolved;
    (void)input(net, deps, p[4], c->m_activeParentNodeID, ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, 0, kKeep, id);
    weightInput(net, deps, p[5], id);
    // The rates are accepted from any frame, since they need not have been written in the current
    // one. A missing entry records a failure.
    state(net, p[6], id, ATTRIB_SEMANTIC_TRANSFORM_RATES, AttribAddress::kAnyValidFrame);
    // This semantic appears twice: p[7] is the entry to be written for this frame and p[8] the one
    // already in the node's bin. The lookup for p[8] happens now, before the task runs and adds
    // its output.
    address(p[7], id, kNoNode, ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE, kAnySet, frame, kFlagsKeptOutput, kKeep);
    state(net, p[8], id, ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE, AttribAddress::kAnyValidFrame);
    output(net, p[9], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    animToPhysicsMap(net, p[10]);
    return t;
}

Task* nodeQueueNonDeadBlendUpdateTransforms(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                            Task* parentTask, TaskParameter* parentParam)
{
    return nodeQueueDeadBlendUpdateTransforms(node, queue, net, deps, parentTask, parentParam);
}

// Chooses the pose task when physics is involved. Coming from physics is tested first and wins
// even if the destination is physical too, because the source child is gone by then and a two-way
// blend would lack an input.
Task* nodePhysicsBlendTransitionQueueUpdateTransforms(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                      Task* parentTask, TaskParameter* parentParam)
{
    if (isBlendingFromPhysics(node, net))
        return nodeQueueDeadBlendUpdateTransforms(node, queue, net, deps, parentTask, parentParam);
    if (!isBlendingToPhysics(node, net))
        return nullptr;
    if (!blendAllBonesToPhysics(node, net))
        return nodeTransitQueueFeatherBlend2ToPhysicsTransformBuffs(node, queue, net, deps, parentTask, parentParam);
    const AttribDataDeadBlendStateDefault* s = getDeadBlendStateDefault(node, net);
    // The mode comes from the dead-blend state, which took it from the transit definition when it
    // was made. Without a state the value is out of range and no task is queued.
    return nodeTransitQueueBlend2TransformBuffs(node, queue, net, deps, parentTask, parentParam,
                                                s ? s->m_blendMode : 0xFFFFFFFF);
}

Task* nodeTransitQueueTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                     Task* parentTask, TaskParameter* parentParam)
{
    // The physics test comes first because a running dead blend has one active child, while the
    // ordinary blend below needs two.
    if (isBlendingToOrFromPhysics(node, net))
        return nodePhysicsBlendTransitionQueueUpdateTransforms(node, queue, net, deps, parentTask, parentParam);
    const AttribDataTransitDef* def = transitDefOf(node, net);
    return nodeTransitQueueBlend2TransformBuffs(node, queue, net, deps, parentTask, parentParam,
                                                def ? def->m_deadBlendValue : 0xFFFFFFFF);
}

Task* nodeTransitQueueTrajectoryDeltaTransformTask(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                   Task* parentTask, TaskParameter* parentParam, uint32_t taskID)
{
    return queueTransitOutputFirst(taskID, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, node, queue, net, deps,
                                   parentTask, parentParam);
}

// The trajectory counterpart of the dead-blend pose task. It combines the destination's delta with
// the velocity captured from the source, using the transit's weight.
Task* nodeQueueDeadBlendUpdateDeltaTrajectoryTransform(NodeDef* node, TaskQueue* queue, Network* net,
                                                       Dependencies* deps, Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    Task* t = queue->createNewTaskOnQueue(kTaskDeadBlendTrajectory, id, 7, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    state(net, p[0], id, ATTRIB_SEMANTIC_DEAD_BLEND_STATE, kEvery);
    // The velocity is an entry of the transit itself, so it remains available after the source
    // child has been deleted.
    state(net, p[1], id, ATTRIB_SEMANTIC_VELOCITY, AttribAddress::kAnyValidFrame);
    (void)input(net, deps, p[2], c->m_activeParentNodeID, ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, 0, kKeep, id);
    (void)input(net, deps, p[3], c->getActiveChild(0), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    weightInput(net, deps, p[4], id);
    state(net, p[5], id, ATTRIB_SEMANTIC_CP_BOOL, AttribAddress::kAnyValidFrame);
    output(net, p[6], id, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    return t;
}

Task* nodeQueueNonDeadBlendUpdateDeltaTrajectoryTransform(NodeDef* node, TaskQueue* queue, Network* net,
                                                          Dependencies* deps, Task* parentTask,
                                                          TaskParameter* parentParam)
{
    return nodeQueueDeadBlendUpdateDeltaTrajectoryTransform(node, queue, net, deps, parentTask, parentParam);
}

// Chooses the trajectory by which sides are physical and by the root control method. The taskID is
// used only for the ordinary two-way blend, so it has no effect once the blend comes from physics.
Task* transitionQueuePhysicsTrajectoryDeltaUpdate(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                  Task* parentTask, TaskParameter* parentParam, uint32_t taskID)
{
    const bool from = isBlendingFromPhysics(node, net);
    const bool to = isBlendingToPhysics(node, net);
    if (from && to) {
        // Both sides are physical and the source is already dropped, so child 0 is the
        // destination. With method 1 its trajectory is used unchanged, and otherwise it goes
        // through the dead blend.
        if (getNodeRootControlMethod(node, net) == 1)
            return queuePassThroughChild0(node, queue, net, deps, parentTask, parentParam);
        return nodeQueueDeadBlendUpdateDeltaTrajectoryTransform(node, queue, net, deps, parentTask, parentParam);
    }
    if (to) {
        // Only the destination is physical, so both children are still active. The two
        // trajectories are blended unless method 1 applies and the bones are feathered, in which
        // case child 1, the destination, supplies it alone.
        if (getNodeRootControlMethod(node, net) != 1 || blendAllBonesToPhysics(node, net))
            return nodeTransitQueueTrajectoryDeltaTransformTask(node, queue, net, deps, parentTask, parentParam,
                                                                taskID);
        return queuePassThroughChild1(node, queue, net, deps, parentTask, parentParam);
    }
    if (from)
        return nodeQueueDeadBlendUpdateDeltaTrajectoryTransform(node, queue, net, deps, parentTask, parentParam);
    // Reached only when neither side is physical. trajectoryVariant tests for that first and
    // queues the ordinary blend itself.
    return nullptr;
}

namespace {
// The shared end of every trajectory function below. They differ only in the task id they pass, so
// the physics decision is made in this one place.
Task* trajectoryVariant(uint32_t taskID, NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                        Task* parentTask, TaskParameter* parentParam)
{
    if (isBlendingToOrFromPhysics(node, net))
        return transitionQueuePhysicsTrajectoryDeltaUpdate(node, queue, net, deps, parentTask, parentParam, taskID);
    return nodeTransitQueueTrajectoryDeltaTransformTask(node, queue, net, deps, parentTask, parentParam, taskID);
}
} // namespace

// Turns the slerp flag and the blend mode into a task id. With slerp, modes 2 and 3 give 34 and
// the rest 37. Without it, mode 1 gives 35. A mode above 3 falls back to 36 or 37, whereas the
// pose path queues nothing for such a mode.
Task* transitionQueueTrajectoryDeltaUpdate(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                           Task* parentTask, TaskParameter* parentParam, bool slerp, uint32_t blendMode)
{
    uint32_t task = 36;
    if (slerp)
        task = blendMode == 2 || blendMode == 3 ? 34 : 37;
    else if (blendMode <= 3)
        task = kTrajectoryByMode[blendMode];
    return trajectoryVariant(task, node, queue, net, deps, parentTask, parentParam);
}

// Generates functions with the common queuing signature, which has no room for a task id, so each
// one has its id built in.
#define KX_TRAJECTORY_VARIANT(name, id)                                                                                \
    Task* name(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,                    \
               TaskParameter* parentParam)                                                                             \
    {                                                                                                                  \
        return trajectoryVariant(id, node, queue, net, deps, parentTask, parentParam);                                 \
    }
// The first four ids are kTrajectoryByMode in order, modes 0 to 3, and the last two are the slerp
// pair. A change to an id there or in transitionQueueTrajectoryDeltaUpdate has to be repeated
// here.
KX_TRAJECTORY_VARIANT(transitionQueueTrajectoryDeltaInterpAttInterpPos, 36)
KX_TRAJECTORY_VARIANT(transitionQueueTrajectoryDeltaInterpAttAddPos, 35)
KX_TRAJECTORY_VARIANT(transitionQueueTrajectoryDeltaAddAttInterpPos, 33)
KX_TRAJECTORY_VARIANT(transitionQueueTrajectoryDeltaAddAttAddPos, 32)
KX_TRAJECTORY_VARIANT(transitionQueueTrajectoryDeltaInterpAttSlerpPos, 37)
KX_TRAJECTORY_VARIANT(transitionQueueTrajectoryDeltaAddAttSlerpPos, 34)
#undef KX_TRAJECTORY_VARIANT

Task* nodeTransitBlend2QueueSampledEventsBuffers(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                 Task* parentTask, TaskParameter* parentParam)
{
    // With physics involved the events are not combined and child 0 supplies them alone. That is
    // the destination once a dead blend runs, but still the source while the transit only blends
    // towards physics.
    if (isBlendingToOrFromPhysics(node, net))
        return queuePassThroughChild0(node, queue, net, deps, parentTask, parentParam);
    // The ordinary case takes events from both children, with the output in the first slot and the
    // transit's weight as an input.
    return queueTransitOutputFirst(kTaskCombineEvents, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER, node, queue, net, deps,
                                   parentTask, parentParam);
}

} // namespace KX
