// How the IK nodes fill the parameters of their tasks: inputs from the
// child (an entry, a producer's task, or the definition), optional control
// parameters (an entry or the definition, never a dependency), definition
// data, the node's own state of any frame, and outputs.
#pragma once

#include "kxNetwork.h"
#include "kxTaskQueue.h"
#include "kxTask.h"

#include <cstdint>

namespace KX::ik {

inline constexpr uint16_t kNone = 0xFFFF;
inline constexpr uint32_t kEveryFrame = 0xFFFFFFFF;
inline constexpr uint32_t kAnyFrame = 0xFFFFFFFD;

// The node's first active child; kNone when it has none.
uint16_t firstActiveChild(const Network* net, uint16_t nodeId);

void setAddress(TaskParameter& p, uint16_t owner, uint16_t target, uint16_t semantic, uint16_t animSet, uint32_t frame,
                uint32_t flags, uint16_t lifespan);
// An input resolved as the common queuing pattern does; false when the
// dependency list is full (the network has recorded the failure).
[[nodiscard]] bool fillInput(Network* net, Dependencies* deps, TaskParameter& p, uint16_t owner, uint16_t target,
                             uint16_t semantic);
// An optional control parameter (flags 2, 4 and 16): left empty when not
// connected.
void fillControlParam(Network* net, TaskParameter& p, uint16_t cpNode, uint16_t semantic);
// Definition data of owner for the animation set, valid every frame.
void fillDefData(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t animSet);
// The node's output for the frame, with the lifespan post-update access asks for.
void fillOutput(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic);

// Queues the node's task and fills its first two parameters, the child's
// pose and trajectory delta; null as TaskQueue::createNewTaskOnQueue.
Task* queueIKTask(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* dependentTask,
                  TaskParameter* dependentParam, uint32_t taskId, uint32_t numParams);

// Makes sure each connected control parameter's value exists for the frame.
void refreshControlParams(Network* net, const NodeDef* node, const uint16_t* semantics, uint32_t count);
// Updates the first active child; the node's id.
uint16_t updateChild(NodeDef* node, Network* net, NodeInitDataArray* initData, bool stepCursor);

} // namespace KX::ik
