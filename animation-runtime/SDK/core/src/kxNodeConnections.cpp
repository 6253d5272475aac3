/*
 * Places a connections record and its child-id array in one block, and copies the links of one
 * record into another of equal capacity.
 */
#include "kxNodeConnections.h"

#include <cstring>

namespace KX {

NodeConnections* NodeConnections::init(QVP::Memory::Resource& resource, uint16_t capacity)
{
    void* at = resource.alignAndIncrease(getMemoryRequirements(capacity));
    if (!at)
        return nullptr;
    NodeConnections* c = static_cast<NodeConnections*>(at);
    c->m_justBecameActive = 0;
    c->m_activeParentNodeID = 0xFFFF;
    c->m_activeChildNodeIDs = reinterpret_cast<uint16_t*>(c + 1);
    c->m_maxNumActiveChildNodes = capacity;
    c->m_numActiveChildNodes = 0;
    return c;
}

bool NodeConnections::setFrom(const NodeConnections& other)
{
    if (other.m_maxNumActiveChildNodes != m_maxNumActiveChildNodes)
        return false;
    m_activeParentNodeID = other.m_activeParentNodeID;
    m_numActiveChildNodes = other.m_numActiveChildNodes;
    // Copies the full capacity rather than the active count, so the equality test above is what
    // keeps both arrays in bounds.
    std::memcpy(m_activeChildNodeIDs, other.m_activeChildNodeIDs, 2u * m_maxNumActiveChildNodes);
    return true;
}

} // namespace KX
