// The node functions of the IK nodes (two-bone, head look, gun aim, foot
// lock): each queues its transform task for the pose and, when it updates
// its connections, makes sure its control parameters exist for the frame
// before activating its one child. A control parameter that is not
// connected leaves its task input empty and the task uses the set-up's
// default; set-up, chain and rig come from the network definition, and the
// tasks pass the child's pose through when one of them is missing or the
// chain does not fit the active rig.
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

// Queue the node's transform task for (dependentTask, dependentParam); null
// when the task was already queued this frame (the dependent is then
// attached to it) or the queue refused it.
Task* nodeTwoBoneIKQueueTwoBoneIKTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                Task* dependentTask, TaskParameter* dependentParam);
Task* nodeHeadLookQueueHeadLookTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* dependentTask, TaskParameter* dependentParam);
Task* nodeGunAimIKQueueGunAimIKTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* dependentTask, TaskParameter* dependentParam);
Task* nodeLockFootQueueLockFootTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* dependentTask, TaskParameter* dependentParam);

// Refresh the connected control parameters, step the init-data cursor (not
// the foot lock, which hands it to its child as it is) and update the
// child; the node's id.
uint16_t nodeTwoBoneIKUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData);
uint16_t nodeHeadLookUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData);
uint16_t nodeGunAimIKUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData);
uint16_t nodeLockFootUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData);

} // namespace KX
