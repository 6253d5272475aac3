// Fixed-size entries served from chunks, each chunk holding a stack of its
// free entries and one free mark per entry; and the allocator that keeps one
// such list per entry format.
#pragma once

#include "QVAllocator.h"

namespace QVP {

class FastFreeList {
public:
    struct FreeListChunk {
        FreeListChunk* m_next;
        void** m_freeStack;
        uint32_t m_numFree;
        // Place in the list's chain, so a release can tell whether its chunk
        // comes before the first one allocateEntry would look at.
        uint32_t m_index;
        uint8_t* m_entriesStart;
        uint8_t* m_entriesEnd;
        // One bit per entry, set while the entry is on the stack: a release
        // of an entry already free is told apart at once.
        uint64_t* m_freeMarks;
    };

    static Memory::Format getMemoryRequirements(const Memory::Format& entryFormat, uint32_t entriesPerChunk);
    // Places the list at resource.ptr (the resource is not advanced). Chunks
    // come from allocator, which must outlive the list. Null when the
    // resource is too small or the entry format is unusable.
    [[nodiscard]] static FastFreeList* init(Memory::Resource resource, const Memory::Format& entryFormat,
                                            uint32_t entriesPerChunk, MemoryAllocator* allocator);

    // An entry, from the first chunk with a free one, else from a new chunk
    // (a fresh chunk hands out its highest entry first). Null when the
    // allocator has no memory for a chunk or a chunk holds no entry.
    void* allocateEntry();
    // False, nothing changed, when no chunk of this list holds ptr, when ptr
    // is not the start of an entry, or when the entry is free already (a
    // repeated release).
    [[nodiscard]] bool deallocateEntry(void* ptr);
    // The chunk whose entries hold ptr, or null.
    [[nodiscard]] FreeListChunk* chunkOf(const void* ptr) const;
    // Gives ptr back to chunk (see chunkOf); false, nothing changed, when
    // ptr is not the start of one of the chunk's entries or that entry is
    // free already (a repeated release).
    [[nodiscard]] bool deallocateEntryIn(FreeListChunk* chunk, void* ptr);
    FreeListChunk* addChunk();
    // Lays a chunk out in resource's memory (not advanced); null when it
    // does not hold chunkSize bytes after alignment.
    FreeListChunk* addChunk(Memory::Resource resource);
    bool freeChunks();
    void freeChunk(FreeListChunk* chunk);

    // Whether ptr lies among the entries of one of the chunks.
    [[nodiscard]] bool contains(const void* ptr) const;

    uint32_t entrySize() const { return m_entrySize; }
    uint32_t entryAlignment() const { return m_entryAlignment; }
    uint32_t entriesPerChunk() const { return m_entriesPerChunk; }
    uint32_t chunkSize() const { return m_chunkSize; }
    uint32_t numEntries() const { return m_numEntries; }

private:
    FreeListChunk* layOutChunk(uint8_t* memory);
    // The index of the entry that starts `offset` bytes into a chunk's
    // entries, found by a multiplication rather than a division. Exact for
    // the start of every entry; for an offset between two starts it is some
    // index whose start differs from the offset.
    uint32_t entryIndex(size_t offset) const { return static_cast<uint32_t>((offset * m_strideInverse) >> 32); }

    uint32_t m_entrySize;
    uint32_t m_entryAlignment;
    // The entry size rounded up to the alignment, and 2^32 / stride rounded
    // up (see entryIndex).
    uint32_t m_stride;
    uint64_t m_strideInverse;
    uint32_t m_entriesPerChunk;
    uint32_t m_chunkSize;
    uint32_t m_chunkAlignment;
    MemoryAllocator* m_allocator;
    uint32_t m_numEntries;
    FreeListChunk* m_chunks;
    // Every chunk before this one is full, so allocateEntry starts here;
    // null means start at the first chunk.
    FreeListChunk* m_firstWithFree;
};

class FreelistMemoryAllocator : public MemoryAllocator {
public:
    struct ListNode {
        FastFreeList* m_list;
        ListNode* m_next;
    };

    explicit FreelistMemoryAllocator(uint32_t chunkSize = 16384) : m_chunkSize(chunkSize) {}
    // Gives back every chunk, list and node (the stored design leaves that
    // to the owner; doing it here keeps a stack-held allocator leak-free).
    ~FreelistMemoryAllocator() override { releaseAll(); }

    // Null for a request larger than one chunk or when memory runs out.
    void* memAlloc(size_t size, uint32_t alignment) override;
    // Pointers of no chunk are ignored; a block given back twice, or a
    // pointer inside a block, is refused and recorded (failure()).
    void memFree(void* ptr) override;
    void releaseAll();

    // The lists in the order their formats were first asked for. Their
    // chunks stay until releaseAll: the look-up index below relies on it.
    ListNode* lists() const { return m_lists; }

    // The first release refused since the last clearFailure, or null.
    const char* failure() const { return m_failure; }
    void clearFailure() { m_failure = nullptr; }

private:
    // Where memAlloc and memFree look first: the formats and chunks met so
    // far, packed side by side so a look-up reads a cache line or two rather
    // than chasing a node, a list and a chunk header per format. Formats and
    // chunks beyond the index are found by walking the lists.
    static constexpr uint32_t kIndexSize = 16;
    struct TFormatSlot {
        uint32_t m_size;
        uint32_t m_alignment;
        FastFreeList* m_list;
    };
    struct TChunkSlot {
        const uint8_t* m_start;
        const uint8_t* m_end;
        FastFreeList* m_list;
        FastFreeList::FreeListChunk* m_chunk;
    };

    FastFreeList* findOrAddList(uint32_t size, uint32_t alignment);
    // Before the index: the list of each format last asked for, one slot per
    // hash of the format, so the few formats an update asks for again and
    // again are found with one compare (two formats of one slot take turns).
    static constexpr uint32_t kHotSize = 32;
    static uint32_t hotSlot(uint32_t size, uint32_t alignment)
    {
        return ((size >> 3) ^ (size >> 8) ^ alignment) & (kHotSize - 1);
    }

    HeapAllocator m_heap;
    ListNode* m_lists = nullptr;
    uint32_t m_chunkSize;
    uint32_t m_numFormats = 0;
    uint32_t m_numChunks = 0;
    TFormatSlot m_formats[kIndexSize] = {};
    TChunkSlot m_chunks[kIndexSize] = {};
    TFormatSlot m_hot[kHotSize] = {};
    const char* m_failure = nullptr;
};

} // namespace QVP
