/*
 * Lays out a node definition as one block, checks such a block before use, resolves its function
 * ids and runs its instance deletion. init writes the header and two arrays of 16-bit node ids
 * behind it, reached through offsets; validate checks those offsets and ids against the enclosing
 * network block. Function ids are resolved through Manager, except that node 0 takes its queuing
 * functions from NetworkDef. Deletion can recurse through the callback, so its depth and call
 * budget live in the Network.
 */
#include "kxNodeDef.h"

#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeFnSlots.h"

#include <cstring>

namespace KX {

QVP::Memory::Format NodeDef::getMemoryRequirements(uint32_t numChildren, uint32_t numInputCPConnections)
{
    return QVP::Memory::Format(kSize + 2 * numChildren + 2 * numInputCPConnections, 4);
}

NodeDef* NodeDef::init(QVP::Memory::Resource& resource, uint32_t numChildren, uint32_t numInputCPConnections,
                       uint16_t nodeID, uint16_t parentNodeID)
{
    // The child count is stored in 16 bits, and the cap on both counts keeps the size sum from
    // wrapping.
    if (numChildren > 0xFFFF || numInputCPConnections > 0xFFFF)
        return nullptr;
    void* at = resource.alignAndIncrease(getMemoryRequirements(numChildren, numInputCPConnections));
    if (!at)
        return nullptr;
    std::memset(at, 0, kSize);
    NodeDef* n = static_cast<NodeDef*>(at);
    n->m_nodeID = nodeID;
    n->m_parentNodeID = parentNodeID;
    n->m_numChildNodeIDs = static_cast<uint16_t>(numChildren);
    n->m_childNodeIDs.m_offset = kSize;
    n->m_numInputCPConnections = numInputCPConnections;
    // The connection ids follow the child ids directly: with 3 children they start at kSize + 6.
    // That is why the single fill below covers both arrays.
    n->m_inputCPNodeIDs.m_offset = kSize + 2 * numChildren;
    std::memset(n->m_childNodeIDs.get(n), 0xFF, 2 * (numChildren + numInputCPConnections));
    return n;
}

bool NodeDef::validate(const void* base, uint32_t size, uint32_t numNodes, bool withFnIds) const
{
    const uint64_t at =
        static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(this) - static_cast<const uint8_t*>(base));
    if (!QVP::rangeFits(base, size, at, 1, kSize, 4))
        return false;
    // The owner offset must lead back to the base: a node 256 bytes into the block has to hold
    // -256.
    if (int64_t(at) + m_owningNetworkDefOffset != 0)
        return false;
    if (m_parentNodeID != kInvalidNodeID && m_parentNodeID >= numNodes)
        return false;
    if (!QVP::rangeFits(base, size, at + m_childNodeIDs.m_offset, m_numChildNodeIDs, 2, 2) ||
        !QVP::rangeFits(base, size, at + m_inputCPNodeIDs.m_offset, m_numInputCPConnections, 2, 2))
        return false;
    // A child has to be an existing node, whereas a connection may also be kInvalidNodeID, meaning
    // unconnected.
    for (uint32_t i = 0; i < m_numChildNodeIDs; ++i)
        if (m_childNodeIDs.get(this)[i] >= numNodes)
            return false;
    for (uint32_t i = 0; i < m_numInputCPConnections; ++i) {
        const uint16_t id = m_inputCPNodeIDs.get(this)[i];
        if (id != kInvalidNodeID && id >= numNodes)
            return false;
    }
    // An id the registries do not hold would leave a hole the update calls
    // into: refuse it here instead.
    if (withFnIds) {
        // The node at the start of the block gets its queuing functions from NetworkDef, so its
        // queuing ids are not looked up here; its immediate ids still are.
        const bool networkNode = at == 0;
        const Manager::FnTable<TaskQueuingFn> queuing = Manager::getTaskQueuingFnTable();
        const Manager::FnTable<ImmediateTaskFn> immediate = Manager::getImmediateTaskTable();
        if (!forEachNamedFnSlot(*this, [&](uint32_t, uint32_t queuingId, uint32_t immediateId) {
                return (networkNode || queuingId == 0 || queuing.fn(queuingId)) &&
                       (immediateId == 0 || immediate.fn(immediateId));
            }))
            return false;
        if ((m_initNodeInstanceFnId != 0 && !getInitNodeInstanceFn()) ||
            (m_staticMemReqsFnId != 0 && !getNodeInstanceStaticMemReqsFn()) ||
            (m_deleteNodeInstanceFnId != 0 && !getDeleteNodeInstanceFn()) ||
            (m_updateConnectionsFnId != 0 && !getUpdateConnectionsFn()) ||
            (m_hasQueuingFnId != 0 && !getHasQueuingFunctionForSemanticFn()))
            return false;
    }
    return true;
}

TaskQueuingFn NodeDef::getTaskQueuingFn(uint32_t semantic) const
{
    if (semantic >= kNumSemantics)
        return nullptr;
    if (m_nodeID == 0)
        return NetworkDef::getNetworkNodeQueuingFn(semantic);
    return Manager::getTaskQueuingFn(m_taskQueuingFnIds[semantic]);
}

ImmediateTaskFn NodeDef::getImmediateTaskFn(uint32_t semantic) const
{
    return semantic < kNumSemantics ? Manager::getImmediateTask(m_immediateTaskFnIds[semantic]) : nullptr;
}

const NetworkDef* NodeDef::getOwningNetworkDef() const
{
    return reinterpret_cast<const NetworkDef*>(reinterpret_cast<const uint8_t*>(this) + m_owningNetworkDefOffset);
}

void NodeDef::deleteNodeInstance(Network* net, uint16_t fromNodeId, uint16_t toNodeId) const
{
    DeleteNodeInstanceFn fn = getDeleteNodeInstanceFn();
    if (!fn)
        return;
    const uint32_t n = net->getNetworkDef()->getNumNodeDefs();
    // With this flag the deletion goes ahead only if the node's active parent is met on the chain
    // of active parents from fromNodeId up to and including toNodeId. For a chain 5, 3, 1 with
    // toNodeId 1, a node whose parent is 3 or 1 is deleted and one whose parent is 0 is not.
    if (m_flags & kDeleteViaActiveParent) {
        if (fromNodeId == toNodeId)
            return;
        const uint16_t parent = net->getActiveNodeConnections(m_nodeID)->m_activeParentNodeID;
        bool viaParent = false;
        uint16_t at = fromNodeId;
        // The step limit ends a looping chain, and the range test ends it at a parent of 0xFFFF.
        for (uint32_t steps = 0; steps <= n && at < n; ++steps) {
            if (at == parent) {
                viaParent = true;
                break;
            }
            if (at == toNodeId)
                break;
            at = net->getActiveNodeConnections(at)->m_activeParentNodeID;
        }
        if (!viaParent)
            return;
    }
    // A path through a valid definition visits each node once, so nesting
    // deeper than the node count means the children loop; fanning in again
    // and again is bounded by a budget of calls per outermost deletion.
    const bool outermost = net->m_deleteCallsLeft == 0;
    if (outermost) {
        // With 10 nodes the budget is 176, and the nested call that brings it down to 0 is
        // refused.
        net->m_deleteCallsLeft = 16 * n + 16;
        net->m_deleteDepth = 0;
    } else if (--net->m_deleteCallsLeft == 0 || net->m_deleteDepth >= n) {
        net->recordFailure("a node deletion recursed past what the network's nodes allow");
        // Left at 1, the next nested call counts down to 0 and is refused as well, so the
        // recursion unwinds.
        net->m_deleteCallsLeft = 1; // stays above 0 until the outermost call ends
        return;
    }
    ++net->m_deleteDepth;
    fn(this, net, toNodeId);
    --net->m_deleteDepth;
    if (outermost)
        net->m_deleteCallsLeft = 0;
}

} // namespace KX
