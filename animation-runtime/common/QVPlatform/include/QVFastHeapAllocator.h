// Per-update bump heap. Blocks come back only by reset, except blocks of one
// chosen "recycled" format (the rig's transform buffer), up to eight of which
// are remembered and handed out again once freed within the same update.
#pragma once

#include "QVAllocator.h"

namespace QVP {

class FastHeapAllocator : public MemoryAllocator {
public:
    static constexpr uint32_t kNumRecycledSlots = 8;
    static constexpr uint32_t kHeapAlignment = 128;

    // Block needed to hold the allocator and a heap of heapSize bytes behind
    // it (the heap starts at the first 128-byte boundary after the object).
    static Memory::Format getMemoryRequirements(uint32_t heapSize);
    // Lays the allocator and its heap out in block, which must hold
    // getMemoryRequirements(heapSize) at its alignment; null when block is
    // null or blockSize is too small. The caller owns the block.
    [[nodiscard]] static FastHeapAllocator* init(void* block, size_t blockSize, uint32_t heapSize);

    void* memAlloc(size_t size, uint32_t alignment) override;
    // Marks a remembered recycled block free again; anything else, null
    // included, is ignored.
    void memFree(void* ptr) override;
    void printAllocations() {}

    // Back to an empty heap with empty recycle slots; returns the bytes that
    // were in use.
    uint32_t reset();
    void setRecycledFormat(const Memory::Format& format);
    // Back to an earlier current() position: every block from mark on is
    // released and recycled blocks there are forgotten. A mark outside the
    // used part of the heap changes nothing.
    void rewind(uint8_t* mark);

    uint8_t* heapBase() const { return m_heapBase; }
    uint32_t heapSize() const { return m_heapSize; }
    uint8_t* current() const { return m_current; }

private:
    FastHeapAllocator() = default;
    // memAlloc of a block of the recycled format.
    void* memAllocRecycled(size_t size, uint32_t alignment);

    uint8_t* m_heapBase = nullptr;
    uint32_t m_heapSize = 0;
    uint8_t* m_heapEnd = nullptr;
    uint8_t* m_current = nullptr;
    void* m_recycled[kNumRecycledSlots] = {};
    bool m_recycledFree[kNumRecycledSlots] = {};
    uint32_t m_recycledSize = 0;
    uint32_t m_recycledAlignment = 0;
};

} // namespace QVP
