// A node's per-semantic function-id slots, visited only where an id is set.
#pragma once

#include "kxNodeDef.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KX {

namespace detail {

// Bit k is set when the queuing or the immediate slot s + k holds an id, for
// the 16 slots from s.
inline uint32_t namedSlotsOfBlock(const uint32_t* queuing, const uint32_t* immediate, uint32_t s)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto unsetOf = [&](uint32_t k) {
        return _mm_cmpeq_epi32(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(queuing + s + k)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(immediate + s + k))),
                               zero);
    };
    // The four lanes' all-ones or zero narrowed to one byte each, in slot
    // order, and taken as one mask.
    const __m128i unset =
        _mm_packs_epi16(_mm_packs_epi32(unsetOf(0), unsetOf(4)), _mm_packs_epi32(unsetOf(8), unsetOf(12)));
    return ~uint32_t(_mm_movemask_epi8(unset)) & 0xFFFFu;
#else
    uint32_t named = 0;
    for (uint32_t k = 0; k < 16; ++k)
        named |= uint32_t((queuing[s + k] | immediate[s + k]) != 0) << k;
    return named;
#endif
}

} // namespace detail

// Calls visit(semantic, queuingId, immediateId) for each semantic where
// either id is not 0, in semantic order; stops at the first call that
// returns false and returns false then. A node names a handful of its 65
// slots, so each block of 16 is turned into a mask of its named slots and
// only those are visited (locating a definition walks every node's slots).
template <typename Visit> bool forEachNamedFnSlot(const NodeDef& node, Visit&& visit)
{
    constexpr uint32_t kBlock = 16;
    const uint32_t* queuing = node.m_taskQueuingFnIds;
    const uint32_t* immediate = node.m_immediateTaskFnIds;
    uint32_t s = 0;
    for (; s + kBlock <= NodeDef::kNumSemantics; s += kBlock) {
        for (uint32_t named = detail::namedSlotsOfBlock(queuing, immediate, s); named != 0; named &= named - 1) {
            const uint32_t k = s + uint32_t(__builtin_ctz(named));
            if (!visit(k, queuing[k], immediate[k]))
                return false;
        }
    }
    for (; s < NodeDef::kNumSemantics; ++s)
        if ((queuing[s] | immediate[s]) != 0 && !visit(s, queuing[s], immediate[s]))
            return false;
    return true;
}

} // namespace KX
