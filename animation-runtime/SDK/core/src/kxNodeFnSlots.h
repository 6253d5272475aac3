// A node's per-semantic function-id slots, visited only where an id is set.
#pragma once

#include "kxNodeDef.h"

#include <cstdint>
#include <cstring>

namespace KX {

namespace detail {

// Four slots at once, loaded whatever their alignment.
typedef uint32_t SlotQuad __attribute__((vector_size(16)));

inline SlotQuad loadSlotQuad(const uint32_t* p)
{
    SlotQuad v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Whether any of the 16 queuing or immediate slots from s is set.
inline bool anySlotOfBlock(const uint32_t* queuing, const uint32_t* immediate, uint32_t s)
{
    const SlotQuad v = loadSlotQuad(queuing + s) | loadSlotQuad(queuing + s + 4) | loadSlotQuad(queuing + s + 8) |
                       loadSlotQuad(queuing + s + 12) | loadSlotQuad(immediate + s) |
                       loadSlotQuad(immediate + s + 4) | loadSlotQuad(immediate + s + 8) |
                       loadSlotQuad(immediate + s + 12);
    uint64_t halves[2];
    std::memcpy(halves, &v, sizeof(halves));
    return (halves[0] | halves[1]) != 0;
}

} // namespace detail

// Calls visit(semantic, queuingId, immediateId) for each semantic where
// either id is not 0, in semantic order; stops at the first call that
// returns false and returns false then. Most slots are 0, so blocks of them
// are passed over with one vector test each (locating a definition walks
// every node's slots twice).
template <typename Visit>
bool forEachNamedFnSlot(const NodeDef& node, Visit&& visit)
{
    constexpr uint32_t kBlock = 16;
    const uint32_t* queuing = node.m_taskQueuingFnIds;
    const uint32_t* immediate = node.m_immediateTaskFnIds;
    uint32_t s = 0;
    for (; s + kBlock <= NodeDef::kNumSemantics; s += kBlock) {
        if (!detail::anySlotOfBlock(queuing, immediate, s))
            continue;
        for (uint32_t k = s; k < s + kBlock; ++k)
            if ((queuing[k] | immediate[k]) != 0 && !visit(k, queuing[k], immediate[k]))
                return false;
    }
    for (; s < NodeDef::kNumSemantics; ++s)
        if ((queuing[s] | immediate[s]) != 0 && !visit(s, queuing[s], immediate[s]))
            return false;
    return true;
}

} // namespace KX
