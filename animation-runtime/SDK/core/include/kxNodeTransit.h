// The node functions of state machines and of the transition nodes that
// blend from one state into the next. The ordered registration files them
// like every other node function.
#pragma once

#include "kxNodes.h"

#include <cstddef>

namespace KX {

class NetworkDef;
struct AttribDataStateMachine;
struct NodeConnections;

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

// Time-based transit node: source child 0, destination child 1.
struct AttribDataTransitDef;
uint16_t nodeTransitGetSourceState(const NodeDef* node);
uint16_t nodeTransitGetDestinationState(const NodeDef* node);
void nodeTransitInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource& resource);
// The node's definition attribute of any type; null when none.
AttribData* getNodeSpecificAttribDefData(const NodeDef* node, const Network* net);
uint16_t nodeTransitUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData);
uint16_t nodeTransitHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net);
// Places the destination's start in the frame the transit becomes active.
void initTransition(Network* net, const AttribDataTransitDef* def, NodeConnections* c);
void updateTransition(const NodeDef* node, Network* net, const AttribDataTransitDef* def, NodeConnections* c,
                      NodeInitDataArray* initData);
// Creates or updates the dead-blend state and drops a physical source.
void updatePhysicalTransition(const NodeDef* node, Network* net, NodeConnections* c, bool sourcePhysical,
                              bool destinationPhysical);
// What both transits share. The children's update of this frame (the
// reversing control evaluated first, the destination given destInit) and
// which sides are physical; with one child, a dead blend runs.
struct TransitSides {
    bool sourcePhysical;
    bool destinationPhysical;
    bool oneChild;
};
TransitSides updateTransitChildren(const NodeDef* node, Network* net, NodeConnections* c, NodeInitDataArray* initData,
                                   NodeInitDataArray* destInit, bool reversible, uint16_t reverseNode);
// The dead-blend state, made (filled from fill when given) or updated; it
// is returned only when the source is to be dropped now.
struct AttribDataDeadBlendStateDefault;
AttribDataDeadBlendStateDefault* deadBlendStateToStart(const NodeDef* node, Network* net, bool sourcePhysical,
                                                       bool destinationPhysical, const AttribDataTransitDef* fill);
// Captures the dead blend, deletes the source and keeps the destination.
void dropPhysicalSource(const NodeDef* node, Network* net, NodeConnections* c);
// Deletes the losing child (the destination when reversed), updates the
// survivor in the transit's place and cleans the transit; the survivor.
uint16_t completeTransitionKeeping(const NodeDef* node, Network* net, NodeConnections* c, NodeInitDataArray* initData,
                                   bool reversed);
// Ends the transition; the id of the child that survives it.
uint16_t completeTransition(const NodeDef* node, Network* net, NodeConnections* c, NodeInitDataArray* initData);
[[nodiscard]] bool transitionFinished(const NodeDef* node, const Network* net, const AttribDataTransitDef* def);
// The transit's entry of the semantic from the previous update (or valid
// in every frame); null when none.
NodeBinEntry* transitPreviousEntry(const Network* net, uint16_t node, uint16_t semantic);
[[nodiscard]] bool transitPreviousFlag(const Network* net, uint16_t node, uint16_t semantic);
// A copy, in the update's temporary memory, of init data stored in the
// definition attribute def, with a cursor of its own; null when none.
NodeInitDataArray* copyTransitInitData(Network* net, const NodeDef* node, const AttribData* def,
                                       const NodeInitDataArray* stored);

#define KX_TRANSIT_QUEUING_FN(name)                                                                                    \
    Task* name(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,                    \
               TaskParameter* parentParam)
KX_TRANSIT_QUEUING_FN(nodeTransitQueueUpdateTimePos);
KX_TRANSIT_QUEUING_FN(nodeTransitQueueTransformBuffs);
KX_TRANSIT_QUEUING_FN(nodePhysicsBlendTransitionQueueUpdateTransforms);
KX_TRANSIT_QUEUING_FN(nodeTransitQueueFeatherBlend2ToPhysicsTransformBuffs);
KX_TRANSIT_QUEUING_FN(nodeQueueDeadBlendUpdateTransforms);
KX_TRANSIT_QUEUING_FN(nodeQueueNonDeadBlendUpdateTransforms);
KX_TRANSIT_QUEUING_FN(nodeQueueDeadBlendUpdateDeltaTrajectoryTransform);
KX_TRANSIT_QUEUING_FN(nodeQueueNonDeadBlendUpdateDeltaTrajectoryTransform);
KX_TRANSIT_QUEUING_FN(transitionQueueTrajectoryDeltaInterpAttInterpPos);
KX_TRANSIT_QUEUING_FN(transitionQueueTrajectoryDeltaInterpAttAddPos);
KX_TRANSIT_QUEUING_FN(transitionQueueTrajectoryDeltaAddAttInterpPos);
KX_TRANSIT_QUEUING_FN(transitionQueueTrajectoryDeltaAddAttAddPos);
KX_TRANSIT_QUEUING_FN(transitionQueueTrajectoryDeltaInterpAttSlerpPos);
KX_TRANSIT_QUEUING_FN(transitionQueueTrajectoryDeltaAddAttSlerpPos);
KX_TRANSIT_QUEUING_FN(nodeTransitBlend2QueueSampledEventsBuffers);
#undef KX_TRANSIT_QUEUING_FN
// Blend-2 pose by an explicit blend mode (nothing outside 0 to 3).
Task* nodeTransitQueueBlend2TransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                           Task* parentTask, TaskParameter* parentParam, uint32_t blendMode);
Task* nodeTransitQueueTrajectoryDeltaTransformTask(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                   Task* parentTask, TaskParameter* parentParam, uint32_t taskID);
Task* transitionQueuePhysicsTrajectoryDeltaUpdate(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                  Task* parentTask, TaskParameter* parentParam, uint32_t taskID);
Task* transitionQueueTrajectoryDeltaUpdate(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                           Task* parentTask, TaskParameter* parentParam, bool slerp,
                                           uint32_t blendMode);

// Transit by sync events: source child 0, destination child 1.
struct AttribDataTransitSyncEventsDef;
struct AttribDataTransitSyncEvents;
uint16_t nodeTransitSyncEventsUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData);
uint16_t nodeTransitSyncEventsHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node,
                                                            Network* net);
// The node's newest state, made (with the destination's start) in the
// update the node becomes active, and made afresh when a running node
// has none.
AttribDataTransitSyncEvents* initSyncEventsTransition(const NodeDef* node, Network* net,
                                                      const AttribDataTransitSyncEventsDef* def, NodeConnections* c);
#define KX_TRANSIT_QUEUING_FN(name)                                                                                    \
    Task* name(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,                    \
               TaskParameter* parentParam)
KX_TRANSIT_QUEUING_FN(nodeTransitSyncEventsQueueUpdateTimePos);
KX_TRANSIT_QUEUING_FN(nodeTransitSyncEventsQueueSyncEventTrack);
KX_TRANSIT_QUEUING_FN(nodeTransitSynchEventsQueueTransformBuffs);
KX_TRANSIT_QUEUING_FN(nodeTransitSynchEventsQueueSampledEventsBuffers);
KX_TRANSIT_QUEUING_FN(nodeTransitSynchEventsQueueBlend2DurationEventTrackSets);
#undef KX_TRANSIT_QUEUING_FN

// The locate-time check of a state machine or transition node (any other
// node passes), given the update-connections function the node names (null
// for none): false with the reason in why when it does not hold.
[[nodiscard]] bool checkStateMachineAndTransitNode(const NetworkDef& def, const NodeDef& node,
                                                   UpdateNodeConnectionsFn connections, char* why, size_t capacity);

} // namespace KX
