// Node functions the network supplies: the default update-connections and
// delete-instance functions and the network node's has-queuing function,
// with the helpers that fill the network node's stage inputs. The host
// registers them like any node function; stored nodes name them by registry id.
#pragma once

#include "QVMemory.h"

#include <cstdint>

namespace KX {

class NodeDef;
class Network;
class NodeInitDataArray;
struct Dependencies;
struct Task;

// Activates nothing; the node's id.
uint16_t nodeUpdateConnectionsNULL(NodeDef* node, Network* net, NodeInitDataArray* initData);
// Activates every active child not yet active this frame; the node's id.
uint16_t nodeUpdateConnectionsDefaultChildren(NodeDef* node, Network* net, NodeInitDataArray* initData);
// Semantic 0: the network node (0). Asked from the parent side: what the
// root node's has-queuing function answers; from a child: 0xFFFF.
uint16_t nodeNetworkHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net);

// Delete-instance defaults for node definitions. NULL does nothing;
// NoChildren cleans the node's data; WithChildren first deletes every
// child's instance through NodeDef::deleteNodeInstance; the network node's
// deletes the root node's instance, cleans node 0 and marks it never updated.
void nodeDeleteInstanceNULL(const NodeDef* node, Network* net, uint16_t nodeId);
void nodeDeleteInstanceDefaultNoChildren(const NodeDef* node, Network* net, uint16_t nodeId);
void nodeDeleteInstanceDefaultWithChildren(const NodeDef* node, Network* net, uint16_t nodeId);
void nodeNetworkDeleteInstance(const NodeDef* node, Network* net, uint16_t nodeId);

// Inputs of the network node's stage tasks: the pre-physics pose of every
// active physics node, then of every grouper, filled from firstIndex on.
void addDependancyOnPrePhysicsTransforms(Dependencies* deps, Network* net, Task* task, uint32_t firstIndex);
// The (pose, output mask) input pairs of the merged physics pose, from
// index on; with countOnly nothing is written (task may be null). Returns
// the number of parameters, two per pair.
uint32_t addPhysicsDependancyOnChildTransforms(Dependencies* deps, Network* net, Task* task, uint32_t index,
                                               uint16_t animSet, bool countOnly);

// The init function of the control-parameter nodes (types 20 to 24): files
// a copy of the node's default value, valid every frame and never expiring,
// from the persistent allocator. Does nothing for another node type, a node
// without a default, or when the copy cannot be made.
void nodeControlParamInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource& resource);

} // namespace KX
