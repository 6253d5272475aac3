#pragma once
// Slot bookkeeping shared by both page flavours of the paged pools.

#include <cstdint>
#include <cstring>

namespace qor::dtl::poolslots {

inline void* NextOf(const void* slot)
{
    void* next;
    std::memcpy(&next, slot, sizeof(next));
    return next;
}

inline void SetNext(void* slot, void* next) { std::memcpy(slot, &next, sizeof(next)); }

// Chains every slot of a page in address order; returns the first.
inline void* ChainSlots(unsigned char* start, std::uint32_t perPage, std::uint32_t objectSize)
{
    for (std::uint32_t i = 0; i + 1 < perPage; ++i)
        SetNext(start + std::size_t(i) * objectSize, start + std::size_t(i + 1) * objectSize);
    SetNext(start + std::size_t(perPage - 1) * objectSize, nullptr);
    return start;
}

// Index of `p` among the page's slots, or -1 when p is not a slot start.
inline std::int64_t SlotIndex(const unsigned char* start, std::uint32_t perPage, std::uint32_t objectSize,
                              const void* p)
{
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto lo = reinterpret_cast<std::uintptr_t>(start);
    if (a < lo) return -1;
    const std::uintptr_t off = a - lo;
    if (off >= std::uintptr_t(perPage) * objectSize) return -1;
    // Inside the page the offset fits 32 bits, and a 32-bit division is
    // markedly cheaper than a 64-bit one on every free.
    const auto off32 = static_cast<std::uint32_t>(off);
    const std::uint32_t index = off32 / objectSize;
    if (off32 - index * objectSize != 0) return -1;
    return index;
}

// Calls fn(slot) on every slot below `used` (the slots from `used` on were
// never handed out) that is not on the free list, in ascending order. The
// walk of the free list is bounded by the slot count.
template <class Fn>
void ForLiveSlots(unsigned char* start, std::uint32_t perPage, std::uint32_t objectSize, void* freeHead, Fn&& fn,
                  std::uint32_t used)
{
    if (used > perPage) used = perPage;
    constexpr std::uint32_t kBitmapSlots = 4096;
    if (perPage <= kBitmapSlots) {
        unsigned char freeBits[kBitmapSlots / 8] = {};
        std::uint32_t steps = 0;
        for (void* f = freeHead; f && steps < perPage; f = NextOf(f), ++steps) {
            const std::int64_t i = SlotIndex(start, perPage, objectSize, f);
            if (i < 0) break;
            freeBits[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
        }
        for (std::uint32_t i = 0; i < used; ++i)
            if (!(freeBits[i / 8] & (1u << (i % 8)))) fn(start + std::size_t(i) * objectSize);
        return;
    }
    // Very large pages: test each slot against the free list.
    for (std::uint32_t i = 0; i < used; ++i) {
        unsigned char* slot = start + std::size_t(i) * objectSize;
        bool isFree = false;
        std::uint32_t steps = 0;
        for (void* f = freeHead; f && steps < perPage; f = NextOf(f), ++steps)
            if (f == slot) {
                isFree = true;
                break;
            }
        if (!isFree) fn(slot);
    }
}

template <class Fn>
void ForLiveSlots(unsigned char* start, std::uint32_t perPage, std::uint32_t objectSize, void* freeHead, Fn&& fn)
{
    ForLiveSlots(start, perPage, objectSize, freeHead, static_cast<Fn&&>(fn), perPage);
}

} // namespace qor::dtl::poolslots
