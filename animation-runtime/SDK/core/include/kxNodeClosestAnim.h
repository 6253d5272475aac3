// The closest-animation node: when it becomes active it evaluates all its
// children privately from their start, compares their poses with the
// network's recent output (ClosestAnimData) and keeps only the nearest as
// its one active child. With root-rotation blending it also turns the
// winner to face the way the character faces and blends into it from a
// frozen, extrapolated copy of the previous output through its own two
// tasks; once the blend completes it passes its child through.
#pragma once

#include "QVMemory.h"
#include "QVVector3.h"

#include <cstdint>

namespace QVP {
class DataBuffer;
}

namespace KX {

class NodeDef;
class Network;
class NodeInitDataArray;
class TaskQueue;
struct AttribDataBool;
struct AttribDataClosestAnimSetup;
struct ClosestAnimData;
struct Dependencies;
struct NodeConnections;
struct Task;
struct TaskParameter;

void nodeClosestAnimInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource& resource);
void nodeClosestAnimDeleteInstance(const NodeDef* node, Network* net, uint16_t rootId);
uint16_t nodeClosestAnimHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net);
uint16_t nodeClosestAnimUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData);
uint16_t nodeClosestAnimUpdateConnectionsUseVelocity(NodeDef* node, Network* net, NodeInitDataArray* initData);
Task* nodeClosestAnimQueueTransforms(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                     Task* dependentTask, TaskParameter* dependentParam);
Task* nodeClosestAnimQueueTrajectoryDeltaTransform(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                   Task* dependentTask, TaskParameter* dependentParam);

// Evaluates every child of the node on queue (the network's queue while it
// runs) in the frame the network is set to; each child's pose is then held
// in its bin for that frame.
void updateSubNetwork(Network* net, NodeDef* node, TaskQueue* queue, NodeInitDataArray* initData);
// The network's root pose of the frame (any frame for VALID_FRAME_ANY);
// null when it holds none.
QVP::DataBuffer* getNetworkOutput(Network* net, uint32_t frame);
// The node's blend-complete flag, root rotation and start-at-zero messages,
// each filed at the head of its list from the persistent allocator; null or
// false when that allocator is out of memory.
AttribDataBool* createBlendCompleteAttrib(Network* net, NodeDef* node, bool value);
bool createRootQuatAttrib(Network* net, NodeDef* node, const QVP::Quat& rotation);
bool createTimePosAndEventPosAttributes(Network* net, NodeDef* node, uint16_t lifespan);
// The frozen pose (the previous output, its root replaced by the given
// transform) and its rates from the two latest outputs, per second of the
// network's update step (zero rates without one); a physics scene's step
// plays no part.
bool initialiseDeadBlend(Network* net, NodeDef* node, const QVP::Vector3& rootPosition,
                         const QVP::Quat& rootOrientation);

} // namespace KX
