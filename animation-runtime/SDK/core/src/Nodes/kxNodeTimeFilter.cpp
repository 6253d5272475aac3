// Nodes with one active child that change one thing flowing through: the
// bind pose filling unset channels, the network's own time for a subtree,
// a bone filter, a play-speed scale and a single-frame position. For every
// other semantic they are transparent.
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

// The control input's value entry of this frame, which the node's update
// connections brought up to date; without it the frame fails.
void controlParam(Network* net, const NodeDef* node, TaskParameter& p)
{
    // Input 0 is the only control connection used here, and it is the same one
    // updateControlThenChild evaluates earlier in the frame.
    const uint16_t source = node->getInputCPConnectionNodeID(0);
    // The address has to be filled before the lookup below, which searches by p.m_attribAddress.
    // It is marked resolved straight away because the value is fetched here and not produced by
    // another queued task.
    address(p, source, kNoNode, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, net->getCurrentFrameNo(), kFlagsResolved, kKeep);
    NodeBinEntry* e = source != kNoNode ? net->getAttribDataNodeBinEntry(p.m_attribAddress) : nullptr;
    if (!e) {
        // The handle is not set on this path. The caller still returns its task, so the recorded
        // failure is what tells the network that the frame is unusable.
        net->recordFailure("a time node was queued without its control value");
        return;
    }
    p.m_attribDataHandle = e->m_attribDataHandle;
}

// Own semantics answer this node; blocked ones no node; the rest is passed
// on, down to the child or up to the parent.
uint16_t filterAnswer(bool fromParent, uint16_t semantic, NodeDef* node, Network* net, uint32_t ownMask,
                      uint32_t blockedMask)
{
    // The range test comes first because shifting a 32-bit mask by 32 or more is undefined in C++.
    // Semantics from 32 up therefore skip both masks and are passed on.
    if (semantic < 32 && ((ownMask >> semantic) & 1u))
        return node->getNodeID();
    // Tested after the own mask, so a semantic set in both masks would be answered by this node.
    if (semantic < 32 && ((blockedMask >> semantic) & 1u))
        return kNoNode;
    return passHasQueuingOn(fromParent, semantic, node, net);
}

// Brings the control input up to date before the child, so that its value entry exists when
// controlParam looks for it at queuing time. The node returns its own id and so keeps its place in
// the tree.
uint16_t updateControlThenChild(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    (void)controlInput(net, node, 0, ATTRIB_SEMANTIC_CP_FLOAT);
    // The array is read through a cursor in the order nodes are updated. This node's record has to
    // be taken before the child runs, or the child would start on the wrong one.
    if (initData)
        (void)initData->takeNext();
    NodeConnections* c = net->getActiveNodeConnections(node->getNodeID());
    // The returned id is stored because a child may answer with another node: a finished transit
    // returns its surviving child. Later lookups through activeChild0 depend on the slot being
    // current.
    if (c && c->m_numActiveChildNodes > 0)
        c->m_activeChildNodeIDs[0] = net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[0], initData);
    return node->getNodeID();
}

} // namespace

// The child's pose goes in with the rig of the active animation set, and a pose owned by this node
// comes out. The rig is looked up on node 0 because it belongs to the network, not to this node.
Task* nodeApplyBindPoseQueueApplyBindPoseTransforms(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                    Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    // The 3 is the number of parameter slots and must match the slots filled below, p[0] to p[2].
    Task* t = queue->createNewTaskOnQueue(53, id, 3, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], activeChild0(net, id), ATTRIB_SEMANTIC_TRANSFORM_BUFFER, kAnySet, 0, kKeep);
    definition(net, p[1], 0, ATTRIB_SEMANTIC_RIG, net->getActiveAnimSet());
    output(net, p[2], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return t;
}

// The time input is asked of node 0 and not of the active parent. Whatever a parent did to its own
// time therefore does not reach the subtree below this node.
Task* nodeApplyGlobalTimeQueueUpdateTimePos(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                            Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(54, id, 2, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], 0, ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, 0, kKeep);
    output(net, p[1], id, ATTRIB_SEMANTIC_UPDATE_TIME_POS);
    return t;
}

// Here the definition belongs to this node's own id, unlike the rig in the bind pose task, so each
// filter node has its own bone list for the active animation set.
Task* nodeFilterTransformsQueueFilterTransforms(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(51, id, 3, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], activeChild0(net, id), ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    definition(net, p[1], id, ATTRIB_SEMANTIC_BONE_IDS, net->getActiveAnimSet());
    output(net, p[2], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return t;
}

// This task takes its output in slot 0, ahead of the inputs, while the pose filter above has it
// last. It also needs the rig next to the bone list, which makes four slots.
Task* nodeFilterTransformsQueueFilterTrajectoryDeltaTransform(NodeDef* node, TaskQueue* queue, Network* net,
                                                              Dependencies* deps, Task* parentTask,
                                                              TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(52, id, 4, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    (void)input(net, deps, p[1], activeChild0(net, id), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    definition(net, p[2], id, ATTRIB_SEMANTIC_BONE_IDS, set);
    definition(net, p[3], 0, ATTRIB_SEMANTIC_RIG, set);
    return t;
}

uint16_t filterNodeHasQueuingFunctionForSemanticTransformsOnly(bool fromParent, uint16_t semantic, NodeDef* node,
                                                               Network* net)
{
    // Only semantic 6 is answered here. Semantic 7 goes on to the next node, so a node using this
    // function leaves the trajectory delta to its child.
    return filterAnswer(fromParent, semantic, node, net, 1u << 6, 0);
}

uint16_t filterNodeHasQueuingFunctionForTransformsAndDeltaTrajectoryOnly(bool fromParent, uint16_t semantic,
                                                                         NodeDef* node, Network* net)
{
    // The mask is 64 + 128 = 192. Semantic 7 gives 192 >> 7 = 1 and is answered by this node,
    // while semantic 8 gives 0 and is passed on.
    return filterAnswer(fromParent, semantic, node, net, (1u << 6) | (1u << 7), 0);
}

uint16_t filterNodeHasQueuingFunctionForSemanticUpdateTimeOnly(bool fromParent, uint16_t semantic, NodeDef* node,
                                                               Network* net)
{
    // Semantic 0 is answered by this node and semantic 1 by no node at all. Blocking differs from
    // passing on: the search ends here and the asker gets kNoNode.
    return filterAnswer(fromParent, semantic, node, net, 1u << 0, 1u << 1);
}

uint16_t nodeApplyGlobalTimeHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node,
                                                          Network* net)
{
    return filterAnswer(fromParent, semantic, node, net, 1u << 0, 1u << 1);
}

uint16_t nodePlaySpeedModifierHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node,
                                                            Network* net)
{
    // Bits 0 and 11 are owned, one for each of the two queuing functions below, and nothing is
    // blocked.
    return filterAnswer(fromParent, semantic, node, net, (1u << 0) | (1u << 11), 0);
}

// Time flows downwards, so the input comes from the active parent. A parent such as the transit
// writes a separate time entry for each child, which is why the request carries this node's own
// id.
Task* nodePlaySpeedModifierQueueUpdateTime(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                           Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(47, id, 3, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], activeParent(net, id), ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, 0, kKeep, id);
    controlParam(net, node, p[1]);
    output(net, p[2], id, ATTRIB_SEMANTIC_UPDATE_TIME_POS);
    return t;
}

// The event track flows upwards, so it is read from the child, the opposite direction to the time
// task. Both tasks take the same control value.
Task* nodePlaySpeedModifierQueueEventTrack(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                           Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(49, id, 3, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    (void)input(net, deps, p[1], activeChild0(net, id), ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    controlParam(net, node, p[2]);
    return t;
}

uint16_t nodePlaySpeedModifierUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    return updateControlThenChild(node, net, initData);
}

// The parent's time is not read at all: the position comes from the control value alone. That
// value is already resolved, so no dependency is registered and the dependencies parameter stays
// unnamed.
Task* nodeSingleFrameQueueUpdateTimePos(NodeDef* node, TaskQueue* queue, Network* net, Dependencies*, Task* parentTask,
                                        TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(50, id, 2, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    controlParam(net, node, p[0]);
    output(net, p[1], id, ATTRIB_SEMANTIC_UPDATE_TIME_POS);
    return t;
}

uint16_t nodeSingleFrameUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    return updateControlThenChild(node, net, initData);
}

} // namespace KX
