// Node functions the network supplies: the default update-connections
// functions and the network node's has-queuing function. The host registers
// them like any node function; stored nodes name them by registry id.
#pragma once

#include "QVMemory.h"

#include <cstdint>

namespace KX {

class NodeDef;
class Network;
class NodeInitDataArray;

// Activates nothing; the node's id.
uint16_t nodeUpdateConnectionsNULL(NodeDef* node, Network* net, NodeInitDataArray* initData);
// Activates every active child not yet active this frame; the node's id.
uint16_t nodeUpdateConnectionsDefaultChildren(NodeDef* node, Network* net, NodeInitDataArray* initData);
// Semantic 0: the network node (0). Asked from the parent side: what the
// root node's has-queuing function answers; from a child: 0xFFFF.
uint16_t nodeNetworkHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net);

// The init function of the control-parameter nodes (types 20 to 24): files
// a copy of the node's default value, valid every frame and never expiring,
// from the persistent allocator. Does nothing for another node type, a node
// without a default, or when the copy cannot be made.
void nodeControlParamInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource& resource);

} // namespace KX
