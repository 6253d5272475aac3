#include "QVFreeList.h"

#include <algorithm>
#include <new>

namespace QVP {

namespace {
uint32_t entryStride(uint32_t size, uint32_t alignment) { return static_cast<uint32_t>(alignUp(size, alignment)); }

// Words of free marks for a chunk of `entries` entries.
uint64_t markWords(uint32_t entries) { return (uint64_t(entries) + 63) / 64; }

// What a release that is refused records.
const char* const kRefusedRelease = "a free-list block was released twice, or a pointer inside a block was released";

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
    // Header, stack and free marks, then the entries.
    const uint64_t headAndStack = alignUp(sizeof(FreeListChunk) + sizeof(void*) * uint64_t(entriesPerChunk) +
                                              sizeof(uint64_t) * markWords(entriesPerChunk),
                                          entryFormat.alignment);
    const uint32_t stride = entryStride(entryFormat.size, entryFormat.alignment);
    const uint64_t chunkSize = headAndStack + uint64_t(entriesPerChunk) * stride;
    if (chunkSize > UINT32_MAX || stride == 0)
        return nullptr;
    list->m_stride = stride;
    // ceil(2^32 / stride): entry k's offset times it is k * 2^32 plus k
    // times the rounding error, which stays below the offset and so below
    // 2^32 (a chunk is smaller): shifted down, the product is k exactly.
    list->m_strideInverse = ((uint64_t(1) << 32) - 1) / stride + 1;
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
    chunk->m_freeMarks = reinterpret_cast<uint64_t*>(chunk->m_freeStack + m_entriesPerChunk);
    const uint64_t words = markWords(m_entriesPerChunk);
    uint8_t* entries = alignPtr(reinterpret_cast<uint8_t*>(chunk->m_freeMarks + words), m_entryAlignment);
    const uint32_t stride = m_stride;
    chunk->m_entriesStart = entries;
    chunk->m_entriesEnd = entries + size_t(stride) * m_entriesPerChunk;
    for (uint32_t i = 0; i < m_entriesPerChunk; ++i)
        chunk->m_freeStack[i] = entries + size_t(stride) * i;
    chunk->m_numFree = m_entriesPerChunk;
    // Every entry starts free.
    for (uint64_t w = 0; w < words; ++w) {
        const uint32_t bits = m_entriesPerChunk - uint32_t(w * 64);
        chunk->m_freeMarks[w] = bits >= 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1;
    }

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
    uint8_t* entry = static_cast<uint8_t*>(chunk->m_freeStack[--chunk->m_numFree]);
    const uint32_t index = entryIndex(size_t(entry - chunk->m_entriesStart));
    chunk->m_freeMarks[index >> 6] &= ~(uint64_t(1) << (index & 63));
    return entry;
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
    // Only the start of an entry that is out goes back: an entry on the
    // stack twice would be handed out twice, and a pointer inside an entry
    // would hand out memory overlapping its neighbours.
    const uint8_t* p = static_cast<const uint8_t*>(ptr);
    if (p < chunk->m_entriesStart || p >= chunk->m_entriesEnd)
        return false;
    const size_t offset = size_t(p - chunk->m_entriesStart);
    const uint32_t index = entryIndex(offset);
    if (size_t(index) * m_stride != offset)
        return false;
    uint64_t& marks = chunk->m_freeMarks[index >> 6];
    const uint64_t bit = uint64_t(1) << (index & 63);
    if (marks & bit)
        return false;
    marks |= bit;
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
    // The list refuses a second release of the same entry, which keeps it
    // whole; memFree returns nothing, so the refusal is recorded instead.
    const uint8_t* p = static_cast<const uint8_t*>(ptr);
    for (uint32_t i = 0; i < m_numChunks; ++i) {
        const TChunkSlot& slot = m_chunks[i];
        if (p >= slot.m_start && p < slot.m_end) {
            if (!slot.m_list->deallocateEntryIn(slot.m_chunk, ptr) && !m_failure)
                m_failure = kRefusedRelease;
            return;
        }
    }
    for (ListNode* node = m_lists; node; node = node->m_next) {
        if (FastFreeList::FreeListChunk* chunk = node->m_list->chunkOf(ptr)) {
            if (m_numChunks < kIndexSize)
                m_chunks[m_numChunks++] = TChunkSlot{chunk->m_entriesStart, chunk->m_entriesEnd, node->m_list, chunk};
            if (!node->m_list->deallocateEntryIn(chunk, ptr) && !m_failure)
                m_failure = kRefusedRelease;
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
