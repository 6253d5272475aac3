// A node's per-semantic function-id slots, visited only where an id is set.
#pragma once

#include "kxNodeDef.h"

#include <cstdint>

namespace KX {

// Calls visit(semantic, queuingId, immediateId) for each semantic where
// either id is not 0, in semantic order; stops at the first call that
// returns false and returns false then. Most slots are 0, so blocks of them
// are passed over with one test.
template <typename Visit>
bool forEachNamedFnSlot(const NodeDef& node, Visit&& visit)
{
    constexpr uint32_t kBlock = 8;
    const uint32_t* queuing = node.m_taskQueuingFnIds;
    const uint32_t* immediate = node.m_immediateTaskFnIds;
    for (uint32_t s = 0; s < NodeDef::kNumSemantics; ++s) {
        if (s % kBlock == 0 && s + kBlock <= NodeDef::kNumSemantics) {
            uint32_t any = 0;
            for (uint32_t k = 0; k < kBlock; ++k)
                any |= queuing[s + k] | immediate[s + k];
            if (!any) {
                s += kBlock - 1;
                continue;
            }
        }
        if ((queuing[s] | immediate[s]) != 0 && !visit(s, queuing[s], immediate[s]))
            return false;
    }
    return true;
}

} // namespace KX
