// The physics node: it asks the network for a root control method, keeps a
// physics state while a physics rig exists, and queues its pose, trajectory,
// events and mask. Every rig path is guarded by the network's physics rig,
// which the null back end never sets, so in practice the node outputs its
// child's pose (or the bind pose), its child's trajectory, empty events and
// its parent's mask.
#include "kxAttribDataPhysics.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxCoreTaskIDs.h"
#include "kxDeadBlend.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxNodeDef.h"
#include "kxNodeInitData.h"
#include "kxNodePhysics.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"
#include "kxPhysicsNull.h"
#include "kxPhysicsTasks.h"
#include "kxRig.h"
#include "kxTaskQueue.h"

#include <cstring>

namespace KX {

using namespace nodeq;

namespace {

constexpr uint32_t kTaskAnimatedTrajectory = 69, kTaskPhysicalTrajectory = 70, kTaskPrePhysics = 71,
                   kTaskPostPhysics = 72, kTaskSampledEvents = 73, kTaskOutputMask = 74;
constexpr uint32_t kTaskUnitSyncTrack = 11, kTaskEmptyDurationSet = 15, kTaskBindPose = 55;
constexpr uint32_t kFlagsOptionalUnresolved = 18;

// The type is checked before the cast, so a missing or differently typed definition gives null,
// and callers must allow for that.
const AttribDataPhysicsSetup* physicsSetupOf(Network* net, uint16_t id)
{
    const AttribData* a = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, id);
    return a && a->m_type == ATTRIB_TYPE_PHYSICS_SETUP ? static_cast<const AttribDataPhysicsSetup*>(a) : nullptr;
}
// A node without a setup counts as not using its input, which leads to the bind pose.
bool usesInputAnimation(const AttribDataPhysicsSetup* s) { return s && s->m_flags[3] != 0; }
bool hasChild(Network* net, uint16_t id) { return activeChild0(net, id) != kNoNode; }

// An output of the node for a requesting parameter's target, its lifespan
// that of the post-update access for that target.
void targetedOutput(Network* net, TaskParameter& p, uint16_t node, uint16_t semantic, uint16_t target)
{
    // The lifespan is looked up with the same target that goes into the address, so outputs for
    // different targets can live for different times.
    const uint16_t lifespan = net->getPostUpdateAccessAttribLifespan({node, target, semantic, kAnySet, 0}, 0);
    address(p, node, target, semantic, kAnySet, net->getCurrentFrameNo(), kFlagsOutput, lifespan);
}

// A task whose one parameter is the node's output of the semantic.
Task* oneOutputTask(NodeDef* node, TaskQueue* queue, Network* net, Task* dependentTask, TaskParameter* dependentParam,
                    uint32_t taskId, bool secondFlag, uint16_t semantic)
{
    Task* t =
        queue->createNewTaskOnQueue(taskId, node->getNodeID(), 1, dependentTask, dependentParam, false, secondFlag);
    // The task may be null when creation failed. It is returned as it is, so callers that touch
    // its parameters must test it again.
    if (t)
        output(net, t->params()[0], node->getNodeID(), semantic);
    return t;
}

// The type test matters because the node-specific state semantic is shared: the physics grouper
// files its configuration under it too.
AttribDataPhysicsState* stateOf(Network* net, uint16_t id)
{
    NodeBinEntry* e = firstEntryOfSemantic(net, id, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE);
    AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    return a && a->m_type == ATTRIB_TYPE_PHYSICS_STATE ? static_cast<AttribDataPhysicsState*>(a) : nullptr;
}

float lastPhysicsTimeStep(const Network* net)
{
    const PhysicsScene* scene = net->getPhysicsScene();
    // Without a scene the step reads as zero.
    return scene ? scene->getLastPhysicsTimeStep() : 0.0f;
}

Task* bindPoseTask(NodeDef* node, TaskQueue* queue, Network* net, Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(kTaskBindPose, id, 2, dependentTask, dependentParam, false, true);
    if (!t)
        return nullptr;
    // The rig is looked up on node 0 for the active animation set, so the pose follows the set in
    // use when the task is queued.
    definition(net, t->params()[0], 0, ATTRIB_SEMANTIC_RIG, net->getActiveAnimSet());
    output(net, t->params()[1], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return t;
}

// Files a per-node record the rig paths keep, sized for the active rig.
template <typename T> bool fileRecord(Network* net, uint16_t id, uint16_t semantic)
{
    const AnimRigDef* rig = net->getActiveRig();
    // No rig, or a rig without a hierarchy, gives a record for 0 bones rather than a failure.
    const uint32_t n = rig && rig->getHierarchy() ? rig->getNumBones() : 0;
    T* a = T::create(net->getPersistentMemoryAllocator(), n, 0);
    // Nothing has been filed at this point, so a failed allocation leaves the node's stored data
    // as it was.
    if (!a)
        return false;
    // Filed for any valid frame with the kKeep lifespan, so later updates can find the record
    // again through the node's entries.
    net->getDispatcher()->overwriteAttribData({id, kNoNode, semantic, kAnySet, AttribAddress::kAnyValidFrame},
                                              {a, T::getMemoryRequirements(n)}, kKeep);
    return true;
}

AttribDataPhysicsInitialisation* initialisationOf(Network* net, uint16_t id)
{
    NodeBinEntry* e = firstEntryOfSemantic(net, id, ATTRIB_SEMANTIC_PHYSICS_INITIALISATION);
    AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    return a && a->m_type == ATTRIB_TYPE_PHYSICS_INITIALISATION ? static_cast<AttribDataPhysicsInitialisation*>(a)
                                                                : nullptr;
}

// What a rig that takes the node on would start its bodies from: the
// controller's root, the scene's last step and the two newest poses output
// above the node (the bind pose for what is missing, and in the first two
// frames).
void fillInitialisation(Network* net, const NodeDef* node, AttribDataPhysicsInitialisation* init)
{
    const float step = lastPhysicsTimeStep(net);
    // The float's bytes are copied as they are into the reserved field. A reader must copy them
    // back into a float, since reading the field as a number would give another value.
    std::memcpy(&init->m_reserved, &step, sizeof(step));
    // Both transforms start from the same controller transform, so the pair describes no movement
    // between them. Without a controller they keep what the record already held.
    if (const CharacterController* c = net->getCharacterController()) {
        // The copies below move raw bytes, so the build must stop if the two layouts ever differ
        // in size.
        static_assert(sizeof(StoredMatrix34) == sizeof(c->m_worldTransform));
        std::memcpy(&init->m_firstTransform, &c->m_worldTransform, sizeof(init->m_firstTransform));
        std::memcpy(&init->m_secondTransform, &c->m_worldTransform, sizeof(init->m_secondTransform));
    }
    const AnimRigDef* rig = net->getActiveRig();
    // This stays null when there is no rig or the rig has no bind pose, and is then passed on as
    // the source for whichever ancestor pose is missing.
    const QVP::DataBuffer* bind = rig && rig->getBindPose() ? rig->getBindPose()->getTransformBuffer() : nullptr;
    const TAncestorPoses above = getAncestorPoses(node, net);
    // Slot 0 takes the newer pose and slot 1 the older. Swapping them would turn the motion
    // between the two poses around.
    copyPoseChannels(init->getTransforms(0)->getTransformBuffer(), above.newer ? above.newer : bind);
    copyPoseChannels(init->getTransforms(1)->getTransformBuffer(), above.older ? above.older : bind);
}

} // namespace

Task* nodePhysicsQueueUpdateTrajectory(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                       Task* dependentTask, TaskParameter* dependentParam)
{
    // The choice follows the method stored on the network, not the one in this node's setup.
    // nodePhysicsUpdateConnections sets it, so connections have to be updated before the
    // trajectory is queued.
    if (net->m_rootControlMethod == 1)
        return nodePhysicsQueueUpdatePhysicalTrajectoryPostPhysics(node, queue, net, deps, dependentTask,
                                                                   dependentParam);
    return nodePhysicsQueueUpdateAnimatedTrajectory(node, queue, net, deps, dependentTask, dependentParam);
}

Task* nodePhysicsQueueInitUnitLengthSyncEventTrack(NodeDef* node, TaskQueue* queue, Network* net, Dependencies*,
                                                   Task* dependentTask, TaskParameter* dependentParam)
{
    Task* t = oneOutputTask(node, queue, net, dependentTask, dependentParam, kTaskUnitSyncTrack, true,
                            ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    // Replaces the address written by oneOutputTask with one for every frame and the kKeep
    // lifespan, because this track is made once at initialisation and not per frame.
    if (t)
        address(t->params()[0], node->getNodeID(), kNoNode, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, kAnySet, kEvery,
                kFlagsOutput, kKeep);
    return t;
}

Task* nodePhysicsQueueInitEmptyEventTrackDurationSet(NodeDef* node, TaskQueue* queue, Network* net, Dependencies*,
                                                     Task* dependentTask, TaskParameter* dependentParam)
{
    return oneOutputTask(node, queue, net, dependentTask, dependentParam, kTaskEmptyDurationSet, false,
                         ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
}

Task* nodePhysicsQueueSampledEventsBuffer(NodeDef* node, TaskQueue* queue, Network* net, Dependencies*,
                                          Task* dependentTask, TaskParameter* dependentParam)
{
    return oneOutputTask(node, queue, net, dependentTask, dependentParam, kTaskSampledEvents, false,
                         ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
}

Task* nodePhysicsQueueGetOutputMask(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                    Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(kTaskOutputMask, id, 2, dependentTask, dependentParam, false, false);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    (void)parentMaskInput(net, deps, p[0], id, net->getActiveAnimSet());
    // The mask is addressed to the node that asked for it. Without a requesting parameter the
    // target is kNoNode.
    targetedOutput(net, p[1], id, ATTRIB_SEMANTIC_OUTPUT_MASK,
                   dependentParam ? dependentParam->m_attribAddress.m_targetNodeID : kNoNode);
    return t;
}

Task* nodePhysicsQueueUpdateAnimatedTrajectory(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                               Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    const bool child = hasChild(net, id);
    // The count must match the slots filled below: 3 with a child, whose trajectory goes in the
    // last slot, and 2 without.
    Task* t = queue->createNewTaskOnQueue(kTaskAnimatedTrajectory, id, child ? 3 : 2, dependentTask, dependentParam,
                                          false, false);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    definition(net, p[0], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet);
    output(net, p[1], id, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    if (child)
        (void)input(net, deps, p[2], activeChild0(net, id), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, kAnySet, 0,
                    kKeep);
    return t;
}

Task* nodePhysicsQueueUpdatePhysicalTrajectoryPostPhysics(NodeDef* node, TaskQueue* queue, Network* net,
                                                          Dependencies* deps, Task* dependentTask,
                                                          TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    // This path never reads the child's trajectory. The result comes from the physics rig, the
    // controller and the physics update addressed on node 0.
    Task* t = queue->createNewTaskOnQueue(kTaskPhysicalTrajectory, id, 5, dependentTask, dependentParam, false, false);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    const uint32_t now = net->getCurrentFrameNo();
    heldOrDefinition(net, p[0], 0, ATTRIB_SEMANTIC_PHYSICS_RIG_AND_RIG_DEF, kAnySet, now);
    heldOrDefinition(net, p[1], 0, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER, kAnySet, now);
    (void)input(net, deps, p[2], 0, ATTRIB_SEMANTIC_PHYSICS_UPDATED, kAnySet, 0, kKeep);
    output(net, p[3], id, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    // The blend towards physics: a transition's weight when the nearest
    // state machine above is in one, else the node's own.
    const NetworkDef* def = net->getNetworkDef();
    uint16_t transition = kNoNode;
    // The step count ends the climb if parent links form a loop. The climb also ends on reaching
    // node 0, which is itself not examined.
    for (uint16_t up = activeParent(net, id), steps = 0; up != kNoNode && up != 0 && steps < def->getNumNodeDefs();
         up = activeParent(net, up), ++steps) {
        const NodeDef* upDef = def->getNodeDef(up);
        if (!upDef || !(upDef->getFlags() & NodeDef::kStateMachineNode))
            continue;
        // A transition counts only when it is the state machine's first active child. Any other
        // child leaves the node's own weight in use.
        const uint16_t first = activeChild0(net, up);
        const NodeDef* firstDef = first != kNoNode ? def->getNodeDef(first) : nullptr;
        if (firstDef && (firstDef->getFlags() & NodeDef::kTransitionNode))
            transition = first;
        // The nearest state machine settles the matter even when it is not in a transition, so
        // those further up are not consulted.
        break;
    }
    if (transition == kNoNode) {
        // Marked optional, unlike the held parameters above, so the blend weight is the one slot
        // here that may go without a value.
        heldOrDefinition(net, p[4], id, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, now, kFlagsOptional);
        return t;
    }
    // The address starts out flagged as unresolved and is then resolved against the dependencies,
    // since the transition's weight belongs to another node.
    address(p[4], transition, kNoNode, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, now, kFlagsOptionalUnresolved, kKeep);
    (void)net->resolveInput(p[4], deps);
    return t;
}

Task* nodePhysicsQueueUpdateTransformsPrePhysics(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                 Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    const bool child = hasChild(net, id);
    const bool controllerStage = net->m_rootControlMethod != 1;
    // Twelve slots are fixed, a child adds two and the controller stage one. A child with root
    // control method 0 gives 12 + 2 + 1 = 15, and no child with method 1 gives 12.
    const uint32_t n = 12 + (child ? 2 : 0) + (controllerStage ? 1 : 0);
    Task* t = queue->createNewTaskOnQueue(kTaskPrePhysics, id, n, dependentTask, dependentParam, false, false);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    const uint16_t set = net->getActiveAnimSet();
    const uint32_t now = net->getCurrentFrameNo();
    definition(net, p[0], 0, ATTRIB_SEMANTIC_RIG, set);
    heldOrDefinition(net, p[1], 0, ATTRIB_SEMANTIC_PHYSICS_RIG_AND_RIG_DEF, kAnySet, now);
    heldOrDefinition(net, p[2], 0, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER, kAnySet, now);
    output(net, p[3], id, ATTRIB_SEMANTIC_PRE_PHYSICS_TRANSFORMS);
    definition(net, p[4], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet);
    // The state is read from whichever valid frame holds it and written for the current frame in
    // the next slot. The input is optional because no state may have been filed yet.
    firstHeldOrDefinition(net, p[5], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, AttribAddress::kAnyValidFrame,
                          kFlagsOptional);
    address(p[6], id, kNoNode, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, kAnySet, now, kFlagsKeptOutput, kKeep);
    // Slots 7 and 8 take the two float controls. A connected control parameter supplies the
    // current frame's value, and an unconnected one falls back to the value kept on this node.
    for (uint32_t k = 0; k < 2; ++k) {
        const uint16_t cp = k < node->getNumInputCPConnections() ? node->getInputCPConnectionNodeID(k) : kNoNode;
        if (cp != kNoNode)
            heldOrDefinition(net, p[7 + k], cp, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, now, kFlagsResolved, id);
        else
            heldOrDefinition(net, p[7 + k], id, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, kEvery);
    }
    firstHeldOrDefinition(net, p[9], id, ATTRIB_SEMANTIC_PHYSICS_INITIALISATION, AttribAddress::kAnyValidFrame);
    (void)parentMaskInput(net, deps, p[10], id, set);
    definition(net, p[11], 0, ATTRIB_SEMANTIC_ANIM_TO_PHYSICS_MAP, set);
    // The optional slots are packed without gaps. The controller input lands in slot 14 after a
    // child's two inputs, but in slot 12 when there is no child.
    uint32_t next = 12;
    if (child) {
        (void)input(net, deps, p[next++], activeChild0(net, id), ATTRIB_SEMANTIC_TRANSFORM_BUFFER, kAnySet, 0, kKeep);
        (void)input(net, deps, p[next++], 0, ATTRIB_SEMANTIC_MERGED_PHYSICS_TRANS_BUFFER, kAnySet, 0, kKeep);
    }
    if (controllerStage)
        (void)input(net, deps, p[next], 0, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_UPDATED, kAnySet, 0, kKeep);
    return t;
}

Task* nodePhysicsQueueBindPoseTransforms(NodeDef* node, TaskQueue* queue, Network* net, Dependencies*,
                                         Task* dependentTask, TaskParameter* dependentParam)
{
    return bindPoseTask(node, queue, net, dependentTask, dependentParam);
}

// Chooses the pose when physics takes no part. The pass-through branch reads the requesting
// parameter, so that must not be null there.
Task* nodePhysicsQueueUpdateTransformsNoPhysics(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                Task* dependentTask, TaskParameter* dependentParam)
{
    // A node set to work from its input has a child: the definition check
    // refuses one without.
    if (usesInputAnimation(physicsSetupOf(net, node->getNodeID())))
        return queuePassThroughChild0(node, queue, net, deps, dependentTask, dependentParam);
    return bindPoseTask(node, queue, net, dependentTask, dependentParam);
}

Task* nodePhysicsQueueUpdateTransformsPostPhysics(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                  Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    if (!net->getPhysicsRig()) {
        // The rig is gone, so the mark that this node holds a reference is dropped. Left set, it
        // would make nodePhysicsDeleteInstance release a reference on a later rig that this node
        // never took, and would stop nodePhysicsUpdateConnections from taking a new one.
        if (AttribDataPhysicsState* s = stateOf(net, id))
            s->m_referencesPhysicsRig = 0;
        return nodePhysicsQueueUpdateTransformsNoPhysics(node, queue, net, deps, dependentTask, dependentParam);
    }
    const bool child = hasChild(net, id);
    // Slot 7 exists only with a child, matching the test before the last input below.
    Task* t =
        queue->createNewTaskOnQueue(kTaskPostPhysics, id, child ? 8 : 7, dependentTask, dependentParam, false, false);
    if (!t)
        return nullptr;
    // Slot 4 reads this node's own pre-physics transforms, which
    // nodePhysicsQueueUpdateTransformsPrePhysics outputs, so the two stages meet through that
    // attribute.
    TaskParameter* p = t->params();
    const uint32_t now = net->getCurrentFrameNo();
    definition(net, p[0], 0, ATTRIB_SEMANTIC_RIG, net->getActiveAnimSet());
    heldOrDefinition(net, p[1], 0, ATTRIB_SEMANTIC_PHYSICS_RIG_AND_RIG_DEF, kAnySet, now);
    heldOrDefinition(net, p[2], 0, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER, kAnySet, now);
    output(net, p[3], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    (void)input(net, deps, p[4], id, ATTRIB_SEMANTIC_PRE_PHYSICS_TRANSFORMS, kAnySet, 0, kKeep);
    (void)input(net, deps, p[5], 0, ATTRIB_SEMANTIC_ROOT_UPDATED, kAnySet, 0, kKeep);
    definition(net, p[6], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet);
    if (child)
        (void)input(net, deps, p[7], activeChild0(net, id), ATTRIB_SEMANTIC_TRANSFORM_BUFFER, kAnySet, 0, kKeep);
    return t;
}

void nodePhysicsDeleteInstance(const NodeDef* node, Network* net, uint16_t nodeId)
{
    // The reference is given back only if this node's state says it took one, which keeps the
    // rig's count balanced. This runs before the default deletion, while the state can still be
    // read.
    if (PhysicsRig* rig = net->getPhysicsRig())
        if (const AttribDataPhysicsState* s = stateOf(net, node->getNodeID()); s && s->m_referencesPhysicsRig)
            rig->removeReference(true);
    nodeDeleteInstanceDefaultWithChildren(node, net, nodeId);
}

// Refreshes the node before its children: control inputs, root control method, controller
// properties, then state and rig reference. The children come last, and the node returns its own
// id because it stays in the network itself.
uint16_t nodePhysicsUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    for (uint32_t k = 0; k < 2 && k < node->getNumInputCPConnections(); ++k)
        (void)controlInput(net, node, k, ATTRIB_SEMANTIC_CP_FLOAT);
    const AttribDataPhysicsSetup* setup = physicsSetupOf(net, id);
    // A missing setup counts as method 0.
    const uint32_t method = setup ? setup->m_rootControlMethod : 0;
    PhysicsRig* rig = net->getPhysicsRig();
    (void)net->setRootControlMethod(rig ? int32_t(method) : 0);
    CharacterController* controller = net->getCharacterController();
    // Skipped for method 1, where the trajectory is taken from physics and not from the
    // controller.
    if (setup && method != 1 && controller)
        controller->applyRequestedCharacterControllerProperties(setup->m_requestedControllerValueA,
                                                                setup->m_requestedControllerValueB);

    AttribDataPhysicsState* state = stateOf(net, id);
    if (state) {
        // The old step moves down before the new one is read. With 0.02 stored and 0.03 from the
        // scene, previous becomes 0.02 and last 0.03; the other order would make both 0.03.
        state->m_previousPhysicsTimeStep = state->m_lastPhysicsTimeStep;
        state->m_lastPhysicsTimeStep = lastPhysicsTimeStep(net);
    } else if (rig) {
        // The second record is not tried when the first fails, and either failure is recorded
        // once.
        if (!fileRecord<AttribDataPhysicsState>(net, id, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE) ||
            !fileRecord<AttribDataPhysicsInitialisation>(net, id, ATTRIB_SEMANTIC_PHYSICS_INITIALISATION))
            net->recordFailure("a physics node's state could not be allocated");
        // Looked up again because filing goes through the dispatcher. It can still be null after a
        // failure, hence the test that follows.
        state = stateOf(net, id);
    }
    // Entered while the node holds no reference, so also after
    // nodePhysicsQueueUpdateTransformsPostPhysics cleared the mark. Once the mark is set, later
    // updates leave the starting data alone.
    if (state && rig && !state->m_referencesPhysicsRig) {
        if (rig->isReferenced()) {
            // Reference and mark change together, and the deletion code relies on that pairing.
            rig->addReference();
            state->m_referencesPhysicsRig = 1;
        }
        state->m_rootControlledByPhysics = method == 1;
        if (AttribDataPhysicsInitialisation* init = initialisationOf(net, id))
            fillInitialisation(net, node, init);
    }
    // The node uses up its own entry before the children see the array, so entries must be ordered
    // parent first.
    if (initData)
        (void)initData->takeNext();
    if (const uint16_t child = activeChild0(net, id); child != kNoNode)
        net->updateNodeInstanceConnections(child, initData);
    return id;
}

uint16_t nodePhysicsHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net)
{
    // When physics controls the root, the node reports no queuing function for the trajectory,
    // whichever side asks. This test must stay ahead of the general rule at the end.
    if (semantic == ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM && net->m_rootControlMethod == 1)
        return kNoNode;
    // Poses are answered by the node itself even if it would only pass its child's pose on,
    // because that choice is made later, when the task is queued.
    if (semantic == ATTRIB_SEMANTIC_TRANSFORM_BUFFER || semantic == ATTRIB_SEMANTIC_PRE_PHYSICS_TRANSFORMS)
        return node->getNodeID();
    return passHasQueuingOn(fromParent, semantic, node, net);
}

} // namespace KX
