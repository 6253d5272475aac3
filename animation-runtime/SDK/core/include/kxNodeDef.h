// A node of a stored network definition: 572 bytes, then its child ids and
// its input control-parameter ids (16 bits each). Functions are named by the
// ids of the manager's registries and the arrays by byte offsets from the
// node, in the stored and the located form alike; the accessors resolve them.
#pragma once

#include "QVMemory.h"
#include "QVRelocatable.h"
#include "kxAttribSemantics.h"
#include "kxManager.h"

#include <cstdint>

namespace KX {

class NetworkDef;
class Network;

class NodeDef {
public:
    static constexpr uint32_t kNumSemantics = ATTRIB_SEMANTIC_MAX; // 65 per-semantic slots
    static constexpr uint32_t kSize = 572;
    static constexpr uint16_t kInvalidNodeID = 0xFFFF;

    enum Flags : uint32_t {
        kControlParamNode = 0x4,
        kTransitionNode = 0x8,
        kStateMachineNode = 0x10,
        kPhysicsNode = 0x20,
        kPhysicsGrouperNode = 0x40,
        kDeleteViaActiveParent = 0x80,
        kFilterNode = 0x100,
        kBreakoutTransition = 0x200,
    };

    // 572 + 2 x children + 2 x inputs bytes, alignment 4.
    static QVP::Memory::Format getMemoryRequirements(uint32_t numChildren, uint32_t numInputCPConnections);
    // A blank node at the resource's next 4-aligned address, the resource
    // advanced past it and its two arrays (filled with 0xFFFF); every
    // function id 0, owner offset 0, flags 0, node type left 0. Null when the
    // resource has no room or a count does not fit its field.
    [[nodiscard]] static NodeDef* init(QVP::Memory::Resource& resource, uint32_t numChildren,
                                       uint32_t numInputCPConnections, uint16_t nodeID, uint16_t parentNodeID);

    // Checks the node against the record that holds it (record bytes from
    // base, size in all): its arrays inside the record, every node id below
    // numNodes (0xFFFF where the field allows none), the owner offset naming
    // the record, and every function id that the registries must hold.
    // Writes nothing. Without withFnIds the function ids (of the semantic
    // slots and of the node functions) are left to a caller that resolves
    // them anyway.
    [[nodiscard]] bool validate(const void* base, uint32_t size, uint32_t numNodes, bool withFnIds = true) const;

    // Resolved functions; null for id 0 and for a semantic past the table.
    // The network node (node 0) answers its fixed network functions instead
    // of what its record holds.
    TaskQueuingFn getTaskQueuingFn(uint32_t semantic) const;
    ImmediateTaskFn getImmediateTaskFn(uint32_t semantic) const;
    InitNodeInstanceFn getInitNodeInstanceFn() const { return Manager::getInitNodeInstanceFn(m_initNodeInstanceFnId); }
    GetNodeInstanceStaticMemReqsFn getNodeInstanceStaticMemReqsFn() const
    {
        return Manager::getGetNodeInstanceStaticMemReqsFn(m_staticMemReqsFnId);
    }
    DeleteNodeInstanceFn getDeleteNodeInstanceFn() const
    {
        return Manager::getDeleteNodeInstanceFn(m_deleteNodeInstanceFnId);
    }
    UpdateNodeConnectionsFn getUpdateConnectionsFn() const
    {
        return Manager::getUpdateNodeConnectionsFn(m_updateConnectionsFnId);
    }
    NodeHasQueuingFunctionForSemanticFn getHasQueuingFunctionForSemanticFn() const
    {
        return Manager::getHasQueuingFunctionForSemanticFn(m_hasQueuingFnId);
    }

    // Deletes the node's instance through its delete function with toNodeId.
    // A node flagged kDeleteViaActiveParent is deleted only when the walk
    // from fromNodeId up its active parents reaches the node's own active
    // parent before toNodeId (never when from and to are the same). A
    // deletion that recurses far more often than the network has nodes (a
    // definition whose children loop or fan in without end) is cut short
    // and fails the network's frame.
    void deleteNodeInstance(Network* net, uint16_t fromNodeId, uint16_t toNodeId) const;

    uint16_t getNodeID() const { return m_nodeID; }
    uint16_t getParentNodeID() const { return m_parentNodeID; }
    uint32_t getNodeTypeID() const { return m_nodeTypeID; }
    uint32_t getFlags() const { return m_flags; }
    uint16_t getNumChildNodes() const { return m_numChildNodeIDs; }
    // 0xFFFF for an index past the count. Inline: every update asks each
    // active blend for its children and each operator for its inputs.
    uint16_t getChildNodeID(uint32_t index) const
    {
        return index < m_numChildNodeIDs ? m_childNodeIDs.get(this)[index] : kInvalidNodeID;
    }
    uint32_t getNumInputCPConnections() const { return m_numInputCPConnections; }
    uint16_t getInputCPConnectionNodeID(uint32_t index) const
    {
        return index < m_numInputCPConnections ? m_inputCPNodeIDs.get(this)[index] : kInvalidNodeID;
    }
    const NetworkDef* getOwningNetworkDef() const;

    uint32_t m_taskQueuingFnIds[kNumSemantics];
    uint32_t m_immediateTaskFnIds[kNumSemantics];
    uint32_t m_initNodeInstanceFnId;
    uint32_t m_staticMemReqsFnId;
    uint32_t m_deleteNodeInstanceFnId;
    uint32_t m_updateConnectionsFnId;
    uint32_t m_hasQueuingFnId;
    uint16_t m_nodeID;
    uint16_t m_parentNodeID;
    int32_t m_owningNetworkDefOffset; // from this node; negative for every node but the network's own
    uint32_t m_nodeTypeID;
    uint16_t m_numChildNodeIDs;
    uint16_t m_padding;
    QVP::Offset32<uint16_t> m_childNodeIDs;
    uint32_t m_numInputCPConnections;
    QVP::Offset32<uint16_t> m_inputCPNodeIDs;
    uint32_t m_flags;
};
static_assert(sizeof(NodeDef) == NodeDef::kSize);

} // namespace KX
