#include "QVFastHeapAllocator.h"

#include <new>

namespace QVP {

Memory::Format FastHeapAllocator::getMemoryRequirements(uint32_t heapSize)
{
    const uint32_t objectPart = static_cast<uint32_t>(alignUp(sizeof(FastHeapAllocator), kHeapAlignment));
    return Memory::Format(objectPart + heapSize, kHeapAlignment);
}

FastHeapAllocator* FastHeapAllocator::init(void* block, size_t blockSize, uint32_t heapSize)
{
    if (!block)
        return nullptr;
    uint8_t* start = alignPtr(static_cast<uint8_t*>(block), alignof(FastHeapAllocator));
    uint8_t* heap = alignPtr(start + sizeof(FastHeapAllocator), kHeapAlignment);
    const size_t needed = static_cast<size_t>(heap - static_cast<uint8_t*>(block)) + heapSize;
    if (needed > blockSize)
        return nullptr;
    FastHeapAllocator* a = new (start) FastHeapAllocator();
    a->m_heapBase = heap;
    a->m_current = heap;
    a->m_heapSize = heapSize;
    a->m_heapEnd = heap + heapSize;
    return a;
}

void* FastHeapAllocator::memAlloc(size_t size, uint32_t alignment)
{
    // Most blocks are bumped off the heap; the few of the recycled format
    // (a pose) go the longer way, out of line.
    if (size == m_recycledSize && alignment == m_recycledAlignment && size != 0) [[unlikely]]
        return memAllocRecycled(size, alignment);
    uint8_t* start = alignPtr(m_current, alignment);
    if (start > m_heapEnd || size > static_cast<size_t>(m_heapEnd - start))
        return nullptr;
    m_current = start + size;
    return start;
}

void* FastHeapAllocator::memAllocRecycled(size_t size, uint32_t alignment)
{
    // The remembered blocks fill the slots from the first on, in the order
    // the heap handed them out: reset empties every slot and rewind the ones
    // from its mark on, which are the last. The first empty slot ends them.
    uint32_t i = 0;
    for (; i < kNumRecycledSlots && m_recycled[i]; ++i) {
        if (m_recycledFree[i]) {
            m_recycledFree[i] = false;
            return m_recycled[i];
        }
    }
    uint8_t* start = alignPtr(m_current, alignment);
    if (start > m_heapEnd || size > static_cast<size_t>(m_heapEnd - start))
        return nullptr;
    m_current = start + size;
    if (i < kNumRecycledSlots) {
        m_recycled[i] = start;
        m_recycledFree[i] = false;
    }
    return start;
}

void FastHeapAllocator::memFree(void* ptr)
{
    // A null pointer would otherwise match the first empty slot and mark it free.
    if (!ptr)
        return;
    for (uint32_t i = 0; i < kNumRecycledSlots; ++i) {
        if (m_recycled[i] == ptr) {
            m_recycledFree[i] = true;
            return;
        }
    }
}

void FastHeapAllocator::rewind(uint8_t* mark)
{
    if (mark < m_heapBase || mark > m_current)
        return;
    m_current = mark;
    for (uint32_t i = 0; i < kNumRecycledSlots; ++i) {
        if (m_recycled[i] && reinterpret_cast<uintptr_t>(m_recycled[i]) >= reinterpret_cast<uintptr_t>(mark)) {
            m_recycled[i] = nullptr;
            m_recycledFree[i] = false;
        }
    }
}

uint32_t FastHeapAllocator::reset()
{
    const uint32_t used = static_cast<uint32_t>(m_current - m_heapBase);
    m_current = m_heapBase;
    for (uint32_t i = 0; i < kNumRecycledSlots; ++i) {
        m_recycled[i] = nullptr;
        m_recycledFree[i] = false;
    }
    return used;
}

void FastHeapAllocator::setRecycledFormat(const Memory::Format& format)
{
    m_recycledSize = format.size;
    m_recycledAlignment = format.alignment;
    for (uint32_t i = 0; i < kNumRecycledSlots; ++i) {
        m_recycled[i] = nullptr;
        m_recycledFree[i] = false;
    }
}

} // namespace QVP
