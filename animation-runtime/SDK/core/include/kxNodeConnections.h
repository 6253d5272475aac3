// A node's connections in the current frame: its active parent and active
// children, the id array placed directly after the record.
#pragma once

#include "QVMemory.h"

#include <cstdint>

namespace KX {

struct NodeConnections {
    uint8_t m_justBecameActive;
    uint16_t m_activeParentNodeID;
    uint16_t* m_activeChildNodeIDs;
    uint16_t m_maxNumActiveChildNodes;
    uint16_t m_numActiveChildNodes;

    static QVP::Memory::Format getMemoryRequirements(uint32_t capacity)
    {
        return QVP::Memory::Format(uint32_t(sizeof(NodeConnections) + 2 * capacity), alignof(NodeConnections));
    }
    // Null when the resource has no room.
    [[nodiscard]] static NodeConnections* init(QVP::Memory::Resource& resource, uint16_t capacity);
    // Copies parent, count and ids from a record of the same capacity; false
    // when the capacities differ.
    [[nodiscard]] bool setFrom(const NodeConnections& other);
    // 0xFFFF past the count.
    uint16_t getActiveChild(uint32_t index) const
    {
        return index < m_numActiveChildNodes ? m_activeChildNodeIDs[index] : 0xFFFF;
    }
};

// A request that outputs of one address stay readable after an update.
struct PostUpdateAccessAttribEntry {
    PostUpdateAccessAttribEntry* m_prev;
    PostUpdateAccessAttribEntry* m_next;
    uint16_t m_owningNodeID;
    uint16_t m_targetNodeID;
    uint16_t m_semantic;
    uint16_t m_animSetIndex;
    uint32_t m_validFrame;
    uint16_t m_lifespan;
    uint32_t m_requestCount;
};

} // namespace KX
