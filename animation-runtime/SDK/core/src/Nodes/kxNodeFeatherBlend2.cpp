// The feather blend: a two-way blend whose weight each bone scales by its
// own weight of the active animation set. Its weight, connections and
// events are the two-way blend's.
#include "kxNetwork.h"
#include "kxNodeDef.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"
#include "kxTaskGraphCache.h"
#include "kxTaskQueue.h"

namespace KX {

using namespace nodeq;

namespace {

// Queues the blend tasks for poses and trajectories, one small generated function per blend mode.
// Each generated function only supplies its task number; queueFeatherTransforms and
// nodeFeatherBlend2QueueTrajectoryDeltaTransform do the building. Both take the inputs of the two
// active children, the node's blend weight through featherWeight and the bone weights of the
// active set. The weight must already be filed for the current frame when they run, because no
// task is queued to produce it.
bool featherWeight(Network* net, uint16_t node, TaskParameter& p)
{
    address(p, node, kNoNode, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, net->getCurrentFrameNo(), kFlagsResolved, kKeep);
    NodeBinEntry* e = net->getAttribDataNodeBinEntry(p.m_attribAddress);
    // A missing weight is a failure and not a case for a default: the network records it and the
    // parameter stays without data.
    if (!e) {
        net->recordFailure("a blend was queued without its blend weight");
        return false;
    }
    p.m_attribDataHandle = e->m_attribDataHandle;
    // Reached only with the handle set, so the binding is noted as an entry that must exist.
    net->noteBinding(p, ParamBinding::kRequiredEntry);
    return true;
}

Task* queueFeatherTransforms(uint32_t taskID, NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                             Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    // Five parameters, p[0] to p[4]. The task reads them by position, so count and order have to
    // change together with it.
    Task* t = queue->createNewTaskOnQueue(taskID, id, 5, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], c->getActiveChild(0), ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    (void)input(net, deps, p[1], c->getActiveChild(1), ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    (void)featherWeight(net, id, p[2]);
    // Looked up by the active set, so the same node can feather differently after a change of set.
    definition(net, p[3], id, ATTRIB_SEMANTIC_BONE_WEIGHTS, net->getActiveAnimSet());
    output(net, p[4], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    // The result of featherWeight is ignored above, so a returned task does not prove that the
    // weight was found; the network's failure record tells.
    return t;
}

} // namespace

Task* nodeFeatherBlend2QueueTrajectoryDeltaTransform(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                     Task* parentTask, TaskParameter* parentParam, uint32_t taskID)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    // One parameter more than the pose task, for the rig, and the output stands first here instead
    // of last.
    Task* t = queue->createNewTaskOnQueue(taskID, id, 6, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    // Read once, so the bone weights and the rig belong to the same set.
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    (void)input(net, deps, p[1], c->getActiveChild(0), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    (void)input(net, deps, p[2], c->getActiveChild(1), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    (void)featherWeight(net, id, p[3]);
    definition(net, p[4], id, ATTRIB_SEMANTIC_BONE_WEIGHTS, set);
    // The rig is filed under node 0 and not under the blend node, hence the different ID from the
    // line above.
    definition(net, p[5], 0, ATTRIB_SEMANTIC_RIG, set);
    return t;
}

// A queuing function's signature has no place for a task number, so each mode needs a function of
// its own with the number built in.
#define KX_FEATHER_TRANSFORMS(NAME, TASK)                                                                              \
    Task* nodeFeatherBlend2QueueFeatherBlend2TransformBuffs##NAME(NodeDef* node, TaskQueue* queue, Network* net,       \
                                                                  Dependencies* deps, Task* parentTask,                \
                                                                  TaskParameter* parentParam)                          \
    {                                                                                                                  \
        return queueFeatherTransforms(TASK, node, queue, net, deps, parentTask, parentParam);                          \
    }
// Poses come in four modes and trajectories in six: the two forms that slerp the position exist
// only for trajectories.
KX_FEATHER_TRANSFORMS(AddAttAddPos, 21)
KX_FEATHER_TRANSFORMS(AddAttInterpPos, 22)
KX_FEATHER_TRANSFORMS(InterpAttAddPos, 23)
KX_FEATHER_TRANSFORMS(InterpAttInterpPos, 24)
#undef KX_FEATHER_TRANSFORMS

#define KX_FEATHER_TRAJECTORY(NAME, TASK)                                                                              \
    Task* nodeFeatherBlend2QueueTrajectoryDeltaTransform##NAME(NodeDef* node, TaskQueue* queue, Network* net,          \
                                                               Dependencies* deps, Task* parentTask,                   \
                                                               TaskParameter* parentParam)                             \
    {                                                                                                                  \
        return nodeFeatherBlend2QueueTrajectoryDeltaTransform(node, queue, net, deps, parentTask, parentParam, TASK);  \
    }
KX_FEATHER_TRAJECTORY(AddAttAddPos, 38)
KX_FEATHER_TRAJECTORY(AddAttInterpPos, 39)
KX_FEATHER_TRAJECTORY(AddAttSlerpPos, 40)
KX_FEATHER_TRAJECTORY(InterpAttAddPos, 41)
KX_FEATHER_TRAJECTORY(InterpAttInterpPos, 42)
KX_FEATHER_TRAJECTORY(InterpAttSlerpPos, 43)
#undef KX_FEATHER_TRAJECTORY

} // namespace KX
