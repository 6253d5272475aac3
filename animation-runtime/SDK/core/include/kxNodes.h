// The node functions of the runtime's node library: plain functions that the
// ordered registration (kxNodeRegistration.h) files in the manager's
// registries, and that stored node definitions name by registry id. Nodes
// never call each other: they meet through attribute addresses, task
// parameters and the network's per-node entries.
#pragma once

#include "QVMemory.h"
#include "kxManager.h"

#include <cstdint>

namespace KX {

struct AttribDataFloatArray;
struct NodeBinEntry;

#define KX_QUEUING_FN(name)                                                                                            \
    Task* name(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,                    \
               TaskParameter* parentParam)
#define KX_IMMEDIATE_FN(name) AttribData* name(NodeDef* node, Network* net, uint16_t lifespan)
#define KX_CONNECTIONS_FN(name) uint16_t name(NodeDef* node, Network* net, NodeInitDataArray* initData)
#define KX_HAS_QUEUING_FN(name) uint16_t name(bool fromParent, uint16_t semantic, NodeDef* node, Network* net)

// Pass-through: hands on one active child's attribute to the parent, or the
// parent's to the children, through the semantic's reference task. A
// semantic without a reference task, or a node with fewer active children
// than the index, fails the frame instead of queuing.
Task* queuePassThroughOnChildIndex(uint32_t childIndex, NodeDef* node, TaskQueue* queue, Network* net,
                                   Dependencies* deps, Task* parentTask, TaskParameter* parentParam);
KX_QUEUING_FN(queuePassThroughChild0);
KX_QUEUING_FN(queuePassThroughChild1);
KX_HAS_QUEUING_FN(PassThroughNodeHasQueuingFunctionForSemantic);
// Whether searchID lies in the active hierarchy below nodeID.
[[nodiscard]] bool nodeInChildHierarchy(const Network* net, uint16_t nodeID, uint16_t searchID);
// Whether the semantic has a registered reference task.
[[nodiscard]] bool semanticHasReferenceTask(uint16_t semantic);

// Control-parameter nodes: their value entry always answers, so these never
// compute anything.
KX_IMMEDIATE_FN(nodeControlParamFloatImmediateUpdateFloat);
KX_IMMEDIATE_FN(nodeControlParamVector3ImmediateUpdateVector3);
KX_IMMEDIATE_FN(nodeControlParamVector4ImmediateUpdateVector4);
KX_IMMEDIATE_FN(nodeControlParamBoolImmediateUpdateBool);
KX_IMMEDIATE_FN(nodeControlParamIntImmediateUpdateInt);

// Clip playback node.
KX_QUEUING_FN(nodeAnimSyncEventsQueueTimePos);
KX_QUEUING_FN(nodeAnimSyncEventsQueueSyncEventTrack);
KX_QUEUING_FN(nodeAnimSyncEventsQueueDurationEventsTrackSet);
KX_QUEUING_FN(nodeAnimSyncEventsQueueSampledEventsBuffer);
KX_QUEUING_FN(nodeAnimSyncEventsQueueSampleTransformsFromAnimSource);
KX_QUEUING_FN(nodeAnimSyncEventsQueueTrajectoryDeltaTransform);
KX_QUEUING_FN(nodeAnimSyncEventsQueueSampleTransformsFromAnimSourceZNA);
KX_QUEUING_FN(nodeAnimSyncEventsQueueSampleTransformsFromAnimSourceZNB);
KX_QUEUING_FN(nodeAnimSyncEventsQueueSampleTransformsFromAnimSourceZNC);
KX_QUEUING_FN(nodeAnimSyncEventsQueueSampleTransformsFromAnimSourceZND);
KX_QUEUING_FN(nodeAnimSyncEventsQueueTrajectoryDeltaTransformZNA);
KX_QUEUING_FN(nodeAnimSyncEventsQueueTrajectoryDeltaTransformZNB);
KX_QUEUING_FN(nodeAnimSyncEventsQueueTrajectoryDeltaTransformZNC);
KX_QUEUING_FN(nodeAnimSyncEventsQueueTrajectoryDeltaTransformZND);
KX_HAS_QUEUING_FN(nodeAnimSyncEventsHasQueuingFunctionForSemantic);

// Two-way blend and its optimised form.
// The blend weight of control value x between the first two child weights:
// 0 below w0, 1 above w1, 0 for a range narrower than 0.0001, linear
// between. A NaN or infinite x counts as 0.
float blend2WeightFromControl(float x, float w0, float w1);
[[nodiscard]] bool findActiveSourceIndexBlendWeights(float x, const AttribDataFloatArray* weights, float& weight);
KX_CONNECTIONS_FN(nodeBlend2UpdateConnections);
KX_HAS_QUEUING_FN(nodeBlend2HasQueuingFunctionForSemantic);
KX_QUEUING_FN(nodeBlend2QueueBlend2TransformBuffsAddAttAddPos);
KX_QUEUING_FN(nodeBlend2QueueBlend2TransformBuffsAddAttInterpPos);
KX_QUEUING_FN(nodeBlend2QueueBlend2TransformBuffsInterpAttAddPos);
KX_QUEUING_FN(nodeBlend2QueueBlend2TransformBuffsInterpAttInterpPos);
Task* nodeBlend2QueueTrajectoryDeltaTransformWithControlParam(NodeDef* node, TaskQueue* queue, Network* net,
                                                              Dependencies* deps, Task* parentTask,
                                                              TaskParameter* parentParam, uint32_t taskID);
KX_QUEUING_FN(nodeBlend2QueueTrajectoryDeltaTransformAddAttAddPos);
KX_QUEUING_FN(nodeBlend2QueueTrajectoryDeltaTransformAddAttInterpPos);
KX_QUEUING_FN(nodeBlend2QueueTrajectoryDeltaTransformAddAttSlerpPos);
KX_QUEUING_FN(nodeBlend2QueueTrajectoryDeltaTransformInterpAttAddPos);
KX_QUEUING_FN(nodeBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos);
KX_QUEUING_FN(nodeBlend2QueueTrajectoryDeltaTransformInterpAttSlerpPos);
KX_QUEUING_FN(nodeBlend2QueueSampledEventsBuffers);
KX_QUEUING_FN(nodeBlend2OptQueueBlend2TransformBuffsAddAttAddPos);
KX_QUEUING_FN(nodeBlend2OptQueueBlend2TransformBuffsAddAttInterpPos);
KX_QUEUING_FN(nodeBlend2OptQueueBlend2TransformBuffsInterpAttAddPos);
KX_QUEUING_FN(nodeBlend2OptQueueBlend2TransformBuffsInterpAttInterpPos);
// The child the control value alone selects (within 0.0001 of an end of
// the range), or 0xFFFF when both contribute.
uint16_t nodeBlend2OptGetNodeIDIfOnlyOneActive(NodeDef* node, Network* net);

// Feather blend: the two-way blend with a weight per bone of the active set.
KX_QUEUING_FN(nodeFeatherBlend2QueueFeatherBlend2TransformBuffsAddAttAddPos);
KX_QUEUING_FN(nodeFeatherBlend2QueueFeatherBlend2TransformBuffsAddAttInterpPos);
KX_QUEUING_FN(nodeFeatherBlend2QueueFeatherBlend2TransformBuffsInterpAttAddPos);
KX_QUEUING_FN(nodeFeatherBlend2QueueFeatherBlend2TransformBuffsInterpAttInterpPos);
Task* nodeFeatherBlend2QueueTrajectoryDeltaTransform(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                     Task* parentTask, TaskParameter* parentParam, uint32_t taskID);
KX_QUEUING_FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttAddPos);
KX_QUEUING_FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttInterpPos);
KX_QUEUING_FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttSlerpPos);
KX_QUEUING_FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttAddPos);
KX_QUEUING_FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos);
KX_QUEUING_FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttSlerpPos);

// Many-way blend: the pair of children whose weights bracket the control
// value. False when the weights hold fewer than two values.
[[nodiscard]] bool findActiveSourceIndexesAndBlendWeight(float x, const AttribDataFloatArray* weights, float& weight,
                                                         uint16_t& lower, uint16_t& upper);
KX_CONNECTIONS_FN(nodeBlendNUpdateConnections);
KX_HAS_QUEUING_FN(nodeBlendNHasQueuingFunctionForSemantic);
KX_QUEUING_FN(nodeBlendNQueueBlend2TransformBuffsInterpAttInterpPos);
KX_QUEUING_FN(nodeBlendNQueueTrajectoryDeltaTransformInterpAttInterpPos);
KX_QUEUING_FN(nodeBlendNQueueTrajectoryDeltaTransformInterpAttSlerpPos);
KX_QUEUING_FN(nodeBlendNQueueSampledEventsBuffers);

// Time and filter nodes: one active child, one aspect changed.
KX_QUEUING_FN(nodeApplyBindPoseQueueApplyBindPoseTransforms);
KX_QUEUING_FN(nodeApplyGlobalTimeQueueUpdateTimePos);
KX_HAS_QUEUING_FN(nodeApplyGlobalTimeHasQueuingFunctionForSemantic);
KX_QUEUING_FN(nodeFilterTransformsQueueFilterTransforms);
KX_QUEUING_FN(nodeFilterTransformsQueueFilterTrajectoryDeltaTransform);
KX_HAS_QUEUING_FN(filterNodeHasQueuingFunctionForSemanticTransformsOnly);
KX_HAS_QUEUING_FN(filterNodeHasQueuingFunctionForTransformsAndDeltaTrajectoryOnly);
KX_HAS_QUEUING_FN(filterNodeHasQueuingFunctionForSemanticUpdateTimeOnly);
KX_QUEUING_FN(nodePlaySpeedModifierQueueUpdateTime);
KX_QUEUING_FN(nodePlaySpeedModifierQueueEventTrack);
KX_HAS_QUEUING_FN(nodePlaySpeedModifierHasQueuingFunctionForSemantic);
KX_CONNECTIONS_FN(nodePlaySpeedModifierUpdateConnections);
KX_QUEUING_FN(nodeSingleFrameQueueUpdateTimePos);
KX_CONNECTIONS_FN(nodeSingleFrameUpdateConnections);

// Sequence and switch: one definition child active at a time.
// The switch's choice: min((u16)(clamp(weight, 0, 1) x n), n - 1), a NaN or
// infinite weight counting as 0. False for no sources.
[[nodiscard]] bool findActiveSourceIndex(float weight, uint32_t numSources, uint16_t& index);
void nodeSequenceInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource& resource);
void nodeSwitchInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource& resource);
void nodeSequenceDeleteInstance(const NodeDef* node, Network* net, uint16_t rootId);
void nodeSwitchDeleteInstance(const NodeDef* node, Network* net, uint16_t rootId);
KX_CONNECTIONS_FN(nodeSequenceUpdateConnections);
KX_CONNECTIONS_FN(nodeSwitchUpdateConnections);
KX_HAS_QUEUING_FN(nodeSequenceHasQueuingFunctionForSemantic);
KX_HAS_QUEUING_FN(nodeSwitchHasQueuingFunctionForSemantic);

// Mirror: the child's pose, trajectory and events mirrored side to side.
KX_QUEUING_FN(nodeMirrorQueueApplySyncOffset);
KX_QUEUING_FN(nodeMirrorQueueTransformBuff);
KX_QUEUING_FN(nodeMirrorQueueTrajectoryDeltaTransform);
KX_QUEUING_FN(nodeMirrorQueueSampledEventsBuffer);
KX_QUEUING_FN(nodeMirrorQueueDurationEventsBuffer);
KX_QUEUING_FN(nodeMirrorQueueSyncEventsBuffer);
KX_HAS_QUEUING_FN(nodeMirrorHasQueuingFunctionForSemantic);

// Sync-event blends: children kept in step through a blended sync track.
KX_CONNECTIONS_FN(nodeBlend2SyncEventsUpdateConnectionsControlParam0);
KX_CONNECTIONS_FN(nodeBlend2SyncEventsUpdateConnectionsControlParam0and1);
KX_HAS_QUEUING_FN(nodeBlend2SyncEventsHasQueuingFunctionForSemantic);
KX_QUEUING_FN(nodeBlend2SyncEventsQueueTimePos);
KX_QUEUING_FN(nodeBlend2SyncEventsQueueSyncEventTrackControlParam0);
KX_QUEUING_FN(nodeBlend2SyncEventsQueueSyncEventTrackControlParam1);
KX_QUEUING_FN(nodeBlend2SyncEventsQueueBlend2DurationEventTrackSetsControlParam0);
KX_QUEUING_FN(nodeBlend2SyncEventsQueueBlend2DurationEventTrackSetsControlParam1);
KX_QUEUING_FN(nodeBlend2SyncEventsQueueSampledEventsBuffers);
KX_HAS_QUEUING_FN(nodeBlendNSyncEventsHasQueuingFunctionForSemantic);
KX_QUEUING_FN(nodeBlendNSyncEventsQueueSyncEventTrack);
KX_QUEUING_FN(nodeBlendNSyncEventsQueueBlend2DurationEventTrackSets);
KX_QUEUING_FN(nodeBlendNSyncEventsQueueSampledEventsBuffers);
KX_QUEUING_FN(nodeBlendNSyncEventsQueueBlend2TransformBuffsInterpAttInterpPos);
Task* nodeBlendNSyncEventsQueueTrajectoryDeltaTransformWithControlParam(NodeDef* node, TaskQueue* queue, Network* net,
                                                                        Dependencies* deps, Task* parentTask,
                                                                        TaskParameter* parentParam, uint32_t taskID);
KX_QUEUING_FN(nodeBlendNSyncEventsQueueTrajectoryDeltaTransformInterpAttInterpPos);
KX_QUEUING_FN(nodeBlendNSyncEventsQueueTrajectoryDeltaTransformInterpAttSlerpPos);

// Operator nodes: compute their output on demand from their inputs.
KX_IMMEDIATE_FN(nodeOperatorFloatImmediateUpdateFloat);
KX_IMMEDIATE_FN(nodeOperator2FloatImmediateUpdateFloat);
KX_IMMEDIATE_FN(nodeOperatorConstImmediateUpdateFloat);
KX_IMMEDIATE_FN(nodeOperatorNoiseGenImmediateUpdateFloat);
KX_IMMEDIATE_FN(nodeOperatorRayCastImmediateUpdateFloat);
KX_IMMEDIATE_FN(nodeOperatorRayCastImmediateUpdateVector);
KX_IMMEDIATE_FN(nodeOperatorSmoothFloatImmediateUpdateFloat);
KX_IMMEDIATE_FN(nodeOperatorFloatsToVector3ImmediateUpdateVector3);
KX_IMMEDIATE_FN(nodeOperatorVector3ToFloatImmediateUpdateFloat);
// The noise operator's float-to-index conversion: truncation, 0 for a
// negative or NaN value, the largest index for a value past it.
uint32_t noiseIndexFromFloat(float d);

#undef KX_QUEUING_FN
#undef KX_IMMEDIATE_FN
#undef KX_CONNECTIONS_FN
#undef KX_HAS_QUEUING_FN

} // namespace KX
