// The physics node and the physics grouper: node functions the node
// library registers. Without a physics rig (always, with the null back end)
// the physics node hands on its child's pose (or the bind pose), its child's
// trajectory, empty events and its parent's mask; the grouper merges its two
// children's poses channel by channel from its table, splits its parent's
// mask between them and picks one trajectory.
#pragma once

#include <cstdint>

namespace KX {

class NodeDef;
class Network;
class NodeInitDataArray;
class TaskQueue;
struct Dependencies;
struct Task;
struct TaskParameter;

#define KX_QUEUING_FN(name)                                                                                            \
    Task* name(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* dependentTask,                 \
               TaskParameter* dependentParam)

KX_QUEUING_FN(nodePhysicsQueueUpdateTrajectory);
KX_QUEUING_FN(nodePhysicsQueueInitUnitLengthSyncEventTrack);
KX_QUEUING_FN(nodePhysicsQueueUpdateAnimatedTrajectory);
KX_QUEUING_FN(nodePhysicsQueueUpdatePhysicalTrajectoryPostPhysics);
KX_QUEUING_FN(nodePhysicsQueueUpdateTransformsPrePhysics);
KX_QUEUING_FN(nodePhysicsQueueUpdateTransformsPostPhysics);
KX_QUEUING_FN(nodePhysicsQueueSampledEventsBuffer);
KX_QUEUING_FN(nodePhysicsQueueInitEmptyEventTrackDurationSet);
KX_QUEUING_FN(nodePhysicsQueueGetOutputMask);
// Not registered: the bind pose alone, and the no-rig transforms without
// touching the node's state.
KX_QUEUING_FN(nodePhysicsQueueBindPoseTransforms);
KX_QUEUING_FN(nodePhysicsQueueUpdateTransformsNoPhysics);
void nodePhysicsDeleteInstance(const NodeDef* node, Network* net, uint16_t nodeId);
uint16_t nodePhysicsUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData);
uint16_t nodePhysicsHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net);

KX_QUEUING_FN(nodePhysicsGrouperQueuePassThrough);
KX_QUEUING_FN(nodePhysicsGrouperQueuePassThroughFromParent);
KX_QUEUING_FN(nodePhysicsGrouperQueueUpdateTransforms);
KX_QUEUING_FN(nodePhysicsGrouperQueueUpdateTrajectory);
KX_QUEUING_FN(nodePhysicsGrouperQueueGetOutputMask);
KX_QUEUING_FN(nodePhysicsGrouperQueueUpdateTransformsPrePhysics);
uint16_t nodePhysicsGrouperUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData);
uint16_t nodePhysicsGrouperHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node,
                                                         Network* net);

#undef KX_QUEUING_FN

struct AttribDataPhysicsGrouperConfig;

// The root control method a subtree asks for: a physics node's set-up
// value; for a grouper the larger of its two children's (0 counting as 2);
// for any other node the largest among its active children, 2 ending the
// search. Bounded by the node count, so a connection loop ends.
uint32_t recursivelyGetRootControlMethod(const NodeDef* node, const Network* net);
// The grouper's configuration (valid in every frame), made and filed when
// it has none; null when it cannot be allocated.
AttribDataPhysicsGrouperConfig* getPhysicsGrouperConfig(Network* net, NodeDef* node);

} // namespace KX
