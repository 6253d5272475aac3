// The node functions of state machines and of the transition nodes that
// blend from one state into the next. The ordered registration files them
// like every other node function.
#pragma once

#include "kxNodes.h"

#include <cstddef>

namespace KX {

class NetworkDef;
struct AttribDataStateMachine;

// The pass-through of one active child with an output lifespan of at least
// minLifespan.
Task* queuePassThroughWithLifespan(uint32_t childIndex, uint16_t minLifespan, NodeDef* node, TaskQueue* queue,
                                   Network* net, Dependencies* deps, Task* parentTask, TaskParameter* parentParam);

// State machine node: one active child, the node of its active state.
uint16_t nodeStateMachineUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData);
Task* stateMachineNodeQueuePassThrough(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                       Task* parentTask, TaskParameter* parentParam);
uint16_t nodeStateMachineHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net);
void nodeStateMachineDeleteInstance(const NodeDef* node, Network* net, uint16_t rootId);
void nodeStateMachineInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource& resource);
QVP::Memory::Format nodeStateMachineGetInstanceStaticMemReqs(NodeDef* node, NetworkDef* def);
// The machine's run-time state filed on its node; null when the node is no
// state machine or has none.
AttribDataStateMachine* findStateMachineInstance(const Network* net, uint16_t nodeId);

// The locate-time check of a state machine or transition node (any other
// node passes): false with the reason in why when it does not hold.
[[nodiscard]] bool checkStateMachineAndTransitNode(const NetworkDef& def, const NodeDef& node, char* why,
                                                   size_t capacity);

} // namespace KX
