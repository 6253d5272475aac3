// Abstract allocator through which attributes and temporary data are made,
// and the plain heap kind that goes straight to the memory hooks.
#pragma once

#include "QVMemory.h"

namespace QVP {

class MemoryAllocator {
public:
    virtual ~MemoryAllocator() = default;
    // A block of size bytes at the power-of-two alignment, or null.
    virtual void* memAlloc(size_t size, uint32_t alignment) = 0;
    // Gives back a block of this allocator; other pointers are ignored.
    virtual void memFree(void* ptr) = 0;
};

class HeapAllocator : public MemoryAllocator {
public:
    void* memAlloc(size_t size, uint32_t alignment) override { return Memory::memAllocAligned(size, alignment); }
    void memFree(void* ptr) override { Memory::memFree(ptr); }
};

} // namespace QVP
