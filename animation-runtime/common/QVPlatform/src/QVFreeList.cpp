#include "QVFreeList.h"

#include <algorithm>
#include <new>

namespace QVP {

namespace {
uint32_t entryStride(uint32_t size, uint32_t alignment) { return static_cast<uint32_t>(alignUp(size, alignment)); }

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
} // namespace

Memory::Format FastFreeList::getMemoryRequirements(const Memory::Format&, uint32_t)
{
    return Memory::Format(sizeof(FastFreeList), 128);
}

FastFreeList* FastFreeList::init(Memory::Resource resource, const Memory::Format& entryFormat, uint32_t entriesPerChunk,
                                 MemoryAllocator* allocator)
{
    if (!isPowerOfTwo(entryFormat.alignment) || entryFormat.size == 0)
        return nullptr;
    void* at = resource.alignAndIncrease(Memory::Format(sizeof(FastFreeList), alignof(FastFreeList)));
    if (!at)
        return nullptr;
    FastFreeList* list = new (at) FastFreeList();
    list->m_entrySize = entryFormat.size;
    list->m_entryAlignment = entryFormat.alignment;
    list->m_entriesPerChunk = entriesPerChunk;
    // The chunk header holds pointers, so a chunk is at least pointer aligned.
    list->m_chunkAlignment = std::max<uint32_t>(alignof(FreeListChunk), entryFormat.alignment);
    const uint64_t headAndStack =
        alignUp(sizeof(FreeListChunk) + sizeof(void*) * uint64_t(entriesPerChunk), entryFormat.alignment);
    const uint64_t chunkSize =
        headAndStack + uint64_t(entriesPerChunk) * entryStride(entryFormat.size, entryFormat.alignment);
    if (chunkSize > UINT32_MAX)
        return nullptr;
    list->m_chunkSize = static_cast<uint32_t>(chunkSize);
    list->m_allocator = allocator;
    list->m_numEntries = 0;
    list->m_chunks = nullptr;
    list->m_firstWithFree = nullptr;
    return list;
}

FastFreeList::FreeListChunk* FastFreeList::layOutChunk(uint8_t* memory)
{
    FreeListChunk* chunk = reinterpret_cast<FreeListChunk*>(memory);
    chunk->m_next = nullptr;
    chunk->m_freeStack = reinterpret_cast<void**>(memory + sizeof(FreeListChunk));
    uint8_t* entries = alignPtr(reinterpret_cast<uint8_t*>(chunk->m_freeStack + m_entriesPerChunk), m_entryAlignment);
    const uint32_t stride = entryStride(m_entrySize, m_entryAlignment);
    chunk->m_entriesStart = entries;
    chunk->m_entriesEnd = entries + size_t(stride) * m_entriesPerChunk;
    for (uint32_t i = 0; i < m_entriesPerChunk; ++i)
        chunk->m_freeStack[i] = entries + size_t(stride) * i;
    chunk->m_numFree = m_entriesPerChunk;

    uint32_t index = 0;
    FreeListChunk** tail = &m_chunks;
    while (*tail) {
        tail = &(*tail)->m_next;
        ++index;
    }
    *tail = chunk;
    chunk->m_index = index;
    m_numEntries += m_entriesPerChunk;
    return chunk;
}

FastFreeList::FreeListChunk* FastFreeList::addChunk()
{
    if (m_entriesPerChunk == 0)
        return nullptr;
    void* memory = m_allocator->memAlloc(m_chunkSize, m_chunkAlignment);
    if (!memory)
        return nullptr;
    return layOutChunk(static_cast<uint8_t*>(memory));
}

FastFreeList::FreeListChunk* FastFreeList::addChunk(Memory::Resource resource)
{
    if (m_entriesPerChunk == 0)
        return nullptr;
    void* memory = resource.alignAndIncrease(Memory::Format(m_chunkSize, m_chunkAlignment));
    if (!memory)
        return nullptr;
    return layOutChunk(static_cast<uint8_t*>(memory));
}

void* FastFreeList::allocateEntry()
{
    FreeListChunk* chunk = m_firstWithFree ? m_firstWithFree : m_chunks;
    while (chunk && chunk->m_numFree == 0)
        chunk = chunk->m_next;
    if (!chunk)
        chunk = addChunk();
    if (!chunk)
        return nullptr;
    m_firstWithFree = chunk;
    return chunk->m_freeStack[--chunk->m_numFree];
}

bool FastFreeList::deallocateEntry(void* ptr)
{
    FreeListChunk* chunk = chunkOf(ptr);
    return chunk && deallocateEntryIn(chunk, ptr);
}

FastFreeList::FreeListChunk* FastFreeList::chunkOf(const void* ptr) const
{
    const uint8_t* p = static_cast<const uint8_t*>(ptr);
    for (FreeListChunk* chunk = m_chunks; chunk; chunk = chunk->m_next)
        if (p >= chunk->m_entriesStart && p < chunk->m_entriesEnd)
            return chunk;
    return nullptr;
}

bool FastFreeList::deallocateEntryIn(FreeListChunk* chunk, void* ptr)
{
    // A double release would overfill the stack; refuse it rather than
    // write past the chunk's stack.
    if (chunk->m_numFree >= m_entriesPerChunk)
        return false;
    chunk->m_freeStack[chunk->m_numFree++] = ptr;
    if (m_firstWithFree && chunk->m_index < m_firstWithFree->m_index)
        m_firstWithFree = chunk;
    return true;
}

bool FastFreeList::contains(const void* ptr) const { return chunkOf(ptr) != nullptr; }

void FastFreeList::freeChunk(FreeListChunk* chunk)
{
    if (!chunk)
        return;
    m_firstWithFree = nullptr;
    freeChunk(chunk->m_next);
    m_allocator->memFree(chunk);
}

bool FastFreeList::freeChunks()
{
    m_firstWithFree = nullptr;
    // Last chunk first, iteratively: a long chain must not exhaust the stack.
    while (m_chunks) {
        FreeListChunk** last = &m_chunks;
        while ((*last)->m_next)
            last = &(*last)->m_next;
        FreeListChunk* chunk = *last;
        *last = nullptr;
        m_allocator->memFree(chunk);
    }
    return true;
}

FastFreeList* FreelistMemoryAllocator::findOrAddList(uint32_t size, uint32_t alignment)
{
    // Reached when the format's hot slot holds another (or none): the slot
    // takes this format once it is found or made.
    TFormatSlot& hot = m_hot[hotSlot(size, alignment)];
    for (uint32_t i = 0; i < m_numFormats; ++i) {
        if (m_formats[i].m_size == size && m_formats[i].m_alignment == alignment) {
            FastFreeList* list = m_formats[i].m_list;
            // A slot found moves one place forward: the few formats an
            // update asks for every frame gather at the front.
            if (i > 0)
                std::swap(m_formats[i], m_formats[i - 1]);
            hot = TFormatSlot{size, alignment, list};
            return list;
        }
    }
    ListNode** tail = &m_lists;
    FastFreeList* found = nullptr;
    for (ListNode* node = m_lists; node && !found; node = node->m_next) {
        if (node->m_list->entrySize() == size && node->m_list->entryAlignment() == alignment)
            found = node->m_list;
        tail = &node->m_next;
    }
    if (!found) {
        const uint32_t perChunk = m_chunkSize / entryStride(size, alignment);
        if (perChunk == 0)
            return nullptr;
        const Memory::Format entry(size, alignment);
        const Memory::Format listFormat = FastFreeList::getMemoryRequirements(entry, perChunk);
        void* listMemory = Memory::memAllocAligned(listFormat.size, listFormat.alignment);
        if (!listMemory)
            return nullptr;
        Memory::Resource r{static_cast<uint8_t*>(listMemory), listFormat};
        FastFreeList* list = FastFreeList::init(r, entry, perChunk, &m_heap);
        void* nodeMemory = list ? Memory::memAllocAligned(sizeof(ListNode), alignof(ListNode)) : nullptr;
        if (!nodeMemory) {
            Memory::memFree(listMemory);
            return nullptr;
        }
        *tail = new (nodeMemory) ListNode{list, nullptr};
        found = list;
    }
    if (m_numFormats < kIndexSize)
        m_formats[m_numFormats++] = TFormatSlot{size, alignment, found};
    hot = TFormatSlot{size, alignment, found};
    return found;
}

void* FreelistMemoryAllocator::memAlloc(size_t size, uint32_t alignment)
{
    if (size == 0 || size > UINT32_MAX || !isPowerOfTwo(alignment))
        return nullptr;
    // The format's hot slot first, without the call findOrAddList costs.
    // Size 0 is never asked for, so an empty slot never matches.
    const TFormatSlot& hot = m_hot[hotSlot(static_cast<uint32_t>(size), alignment)];
    FastFreeList* list = hot.m_size == size && hot.m_alignment == alignment
                             ? hot.m_list
                             : findOrAddList(static_cast<uint32_t>(size), alignment);
    return list ? list->allocateEntry() : nullptr;
}

void FreelistMemoryAllocator::memFree(void* ptr)
{
    // The list refuses a second release of the same entry; memFree has no
    // way to report it, and the refusal keeps the list whole.
    const uint8_t* p = static_cast<const uint8_t*>(ptr);
    for (uint32_t i = 0; i < m_numChunks; ++i) {
        const TChunkSlot& slot = m_chunks[i];
        if (p >= slot.m_start && p < slot.m_end) {
            (void)slot.m_list->deallocateEntryIn(slot.m_chunk, ptr);
            return;
        }
    }
    for (ListNode* node = m_lists; node; node = node->m_next) {
        if (FastFreeList::FreeListChunk* chunk = node->m_list->chunkOf(ptr)) {
            if (m_numChunks < kIndexSize)
                m_chunks[m_numChunks++] = TChunkSlot{chunk->m_entriesStart, chunk->m_entriesEnd, node->m_list, chunk};
            (void)node->m_list->deallocateEntryIn(chunk, ptr);
            return;
        }
    }
}

void FreelistMemoryAllocator::releaseAll()
{
    while (m_lists) {
        ListNode* node = m_lists;
        m_lists = node->m_next;
        node->m_list->freeChunks();
        Memory::memFree(node->m_list);
        Memory::memFree(node);
    }
    m_numFormats = 0;
    m_numChunks = 0;
    for (TFormatSlot& hot : m_hot)
        hot = TFormatSlot{};
}

} // namespace QVP
