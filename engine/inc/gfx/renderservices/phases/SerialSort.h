#pragma once
// Orders pointers by a 32-bit serial of what they point at into the order
// a heap sort by serial gives (dtl::__heapsort with serialOf(a) <
// serialOf(b)), by counting passes over keys of serial and place instead
// of comparisons that each read two objects. The passes run only over the
// serial bytes that differ somewhere in the list. Distinct objects sharing
// a serial fall back to the heap sort itself, so their order is the heap
// sort's too; one object listed twice is no such case.

#include <cstdint>
#include <cstring>

#include "dtl/heapsort.h"
#include "dtl/vector.h"

namespace qor::gfx {

// keys needs room for 2n, scratch for n; without it (or for n of 2^31 and
// more) the heap sort does the work.
template <class T, class SerialOf>
void SortBySerial(const T** objects, std::uint32_t n, dtl::svector<std::uint64_t>& keys,
                  dtl::svector<const T*>& scratch, SerialOf serialOf)
{
    auto less = [&serialOf](const T* a, const T* b) { return serialOf(a) < serialOf(b); };
    if (n < 2) return;
    if (n >= 0x80000000u || !keys.resize(2 * n) || !scratch.resize(n)) {
        dtl::__heapsort(objects, n, less);
        return;
    }
    // Keys of serial and place, ordered by counting passes over the serial
    // bytes that differ somewhere (stable, so equal serials stay in place
    // order; those are settled below).
    std::uint32_t differ = 0;
    const std::uint32_t first = serialOf(objects[0]);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t serial = serialOf(objects[i]);
        differ |= serial ^ first;
        keys[i] = (std::uint64_t(serial) << 32) | i;
    }
    std::uint64_t* from = keys.data();
    std::uint64_t* to = keys.data() + n;
    for (unsigned byte = 0; byte < 4; ++byte) {
        if (!((differ >> (8 * byte)) & 0xFFu)) continue;
        const unsigned shift = 32 + 8 * byte;
        std::uint32_t at[256] = {};
        for (std::uint32_t i = 0; i < n; ++i) ++at[(from[i] >> shift) & 0xFFu];
        std::uint32_t sum = 0;
        for (std::uint32_t& a : at) {
            const std::uint32_t c = a;
            a = sum;
            sum += c;
        }
        for (std::uint32_t i = 0; i < n; ++i) to[at[(from[i] >> shift) & 0xFFu]++] = from[i];
        std::uint64_t* const done = to;
        to = from;
        from = done;
    }
    for (std::uint32_t i = 0; i < n; ++i) scratch[i] = objects[static_cast<std::uint32_t>(from[i])];
    // Two objects of one serial take the order sorting the objects
    // themselves gives them.
    for (std::uint32_t i = 1; i < n; ++i)
        if ((from[i] >> 32) == (from[i - 1] >> 32) && scratch[i] != scratch[i - 1]) {
            dtl::__heapsort(objects, n, less);
            return;
        }
    std::memcpy(static_cast<void*>(objects), scratch.data(), n * sizeof(const T*));
}

} // namespace qor::gfx
