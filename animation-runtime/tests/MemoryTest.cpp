#include "QVFastHeapAllocator.h"
#include "QVFreeList.h"
#include "QVMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace memory_test {

namespace {

using QVP::Memory;

struct CallLog {
    static inline std::vector<int> sCalls;
    static void* alloc(size_t s)
    {
        sCalls.push_back(1);
        return QVP::mallocWrapped(s);
    }
    static void* aligned(size_t s, size_t a)
    {
        sCalls.push_back(2);
        return QVP::mallocAlignedWrapped(s, a);
    }
    static void* calloc(size_t s)
    {
        sCalls.push_back(3);
        return QVP::callocWrapped(s);
    }
    static void free(void* p)
    {
        sCalls.push_back(4);
        QVP::freeWrapped(p);
    }
    static void* copy(void* d, const void* s, size_t n)
    {
        sCalls.push_back(5);
        return QVP::memcpyWrapped(d, s, n);
    }
    static void* copy128(void* d, const void* s, size_t n)
    {
        sCalls.push_back(6);
        return QVP::memcpyWrapped(d, s, n);
    }
};

TEST(QVPMemory, HooksAreCalledInConfigOrderAndClearedByShutdown)
{
    const Memory::Config config = {CallLog::alloc, CallLog::aligned, CallLog::calloc,
                                   CallLog::free,  CallLog::copy,    CallLog::copy128};
    CallLog::sCalls.clear();
    Memory::init(config);
    void* a = Memory::memAlloc(8);
    void* b = Memory::memAllocAligned(100, 128);
    void* c = Memory::memCalloc(8);
    Memory::memcpy(a, c, 8);
    Memory::memcpy128(b, b, 0);
    Memory::memFree(a);
    Memory::memFree(b);
    Memory::memFree(c);
    EXPECT_EQ(CallLog::sCalls, (std::vector<int>{1, 2, 3, 5, 6, 4, 4, 4}));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 128, 0u);
    Memory::shutdown();
    EXPECT_FALSE(Memory::isInitialised());
    EXPECT_EQ(Memory::config().alloc, nullptr);
    EXPECT_EQ(Memory::config().memcpy128, nullptr);

    Memory::init();
    EXPECT_EQ(Memory::config().allocAligned, &QVP::mallocAlignedWrapped);
    // Alignments below the pointer size, which posix_memalign refuses, still work.
    void* small = Memory::memAllocAligned(10, 4);
    EXPECT_NE(small, nullptr);
    Memory::memFree(small);
    Memory::shutdown();
}

TEST(QVPMemory, ResourcePlacesAtAlignmentAndRefusesOverrun)
{
    alignas(64) uint8_t block[64];
    Memory::Resource r{block + 1, Memory::Format(63, 1)};
    void* p = r.alignAndIncrease(Memory::Format(8, 16));
    EXPECT_EQ(p, block + 16);
    EXPECT_EQ(r.ptr, block + 24);
    EXPECT_EQ(r.format.size, 40u);
    EXPECT_EQ(r.alignAndIncrease(Memory::Format(41, 1)), nullptr);
    EXPECT_EQ(r.ptr, block + 24);

    Memory::Format f(0, 1);
    f.add(Memory::Format(3, 1));
    f.add(Memory::Format(8, 16));
    EXPECT_EQ(f, Memory::Format(24, 16));
}

TEST(QVPMemory, ForceEndianSwapSwapsWordsSeparately)
{
    struct Case {
        std::vector<uint8_t> in;
        uint32_t size;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, 8, {4, 3, 2, 1, 8, 7, 6, 5}},
        {{1, 2}, 2, {2, 1}},
        {{1, 2, 3}, 3, {1, 2, 3}},
        {{1, 2, 3, 4, 5, 6}, 6, {4, 3, 2, 1, 5, 6}},
        {{9}, 1, {9}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v = c.in;
        QVP::forceEndianSwap(v.data(), c.size);
        EXPECT_EQ(v, c.out) << "size " << c.size;
    }
    uint8_t arr[] = {1, 2, 3, 4};
    QVP::forceEndianSwapArray(arr, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(arr, arr + 4), (std::vector<uint8_t>{2, 1, 4, 3}));
}

class FastHeap : public ::testing::Test {
protected:
    void SetUp() override
    {
        Memory::init();
        mFormat = QVP::FastHeapAllocator::getMemoryRequirements(1024);
        mBlock = Memory::memAllocAligned(mFormat.size, mFormat.alignment);
        mHeap = QVP::FastHeapAllocator::init(mBlock, mFormat.size, 1024);
        ASSERT_NE(mHeap, nullptr);
    }
    void TearDown() override
    {
        Memory::memFree(mBlock);
        Memory::shutdown();
    }
    Memory::Format mFormat;
    void* mBlock = nullptr;
    QVP::FastHeapAllocator* mHeap = nullptr;
};

TEST_F(FastHeap, LaysTheHeapOutBehindTheObjectAndRefusesWhenFull)
{
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mHeap->heapBase()) % 128, 0u);
    EXPECT_GE(mHeap->heapBase(), reinterpret_cast<uint8_t*>(mHeap) + sizeof(QVP::FastHeapAllocator));
    EXPECT_EQ(QVP::FastHeapAllocator::init(mBlock, mFormat.size - 1, 1024), nullptr);
    EXPECT_NE(mHeap->memAlloc(1000, 16), nullptr);
    uint8_t* current = mHeap->current();
    EXPECT_EQ(mHeap->memAlloc(100, 4), nullptr);
    EXPECT_EQ(mHeap->current(), current);
    EXPECT_EQ(mHeap->reset(), 1000u);
    EXPECT_EQ(mHeap->current(), mHeap->heapBase());
}

TEST_F(FastHeap, RewindReleasesEverythingFromTheMarkAndForgetsRecycledBlocksThere)
{
    mHeap->setRecycledFormat(Memory::Format(64, 16));
    void* below = mHeap->memAlloc(64, 16);
    uint8_t* mark = mHeap->current();
    void* above = mHeap->memAlloc(64, 16);
    (void)mHeap->memAlloc(100, 4);
    mHeap->rewind(mark);
    EXPECT_EQ(mHeap->current(), mark);
    // The block above the mark is no longer remembered: once other blocks
    // take its place, freeing it does not hand it out again.
    EXPECT_EQ(mHeap->memAlloc(32, 16), above);
    mHeap->memFree(above);
    EXPECT_NE(mHeap->memAlloc(64, 16), above);
    mHeap->memFree(below);
    EXPECT_EQ(mHeap->memAlloc(64, 16), below);
    // A mark outside the used heap changes nothing.
    uint8_t* current = mHeap->current();
    mHeap->rewind(current + 16);
    mHeap->rewind(mHeap->heapBase() - 1);
    EXPECT_EQ(mHeap->current(), current);
}

TEST_F(FastHeap, RecyclesEightBlocksOfItsFormatUntilReset)
{
    mHeap->setRecycledFormat(Memory::Format(64, 16));
    void* blocks[9];
    for (void*& b : blocks)
        b = mHeap->memAlloc(64, 16);
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(blocks[i]), static_cast<uint8_t*>(blocks[i - 1]) + 64) << "bump " << i;
    mHeap->memFree(blocks[8]); // not recorded: the slots were full
    EXPECT_NE(mHeap->memAlloc(64, 16), blocks[8]);
    mHeap->memFree(blocks[2]);
    EXPECT_EQ(mHeap->memAlloc(32, 16), static_cast<uint8_t*>(blocks[8]) + 128) << "other formats bump";
    EXPECT_EQ(mHeap->memAlloc(64, 16), blocks[2]);
    mHeap->memFree(nullptr); // must not make an empty slot look free
    EXPECT_EQ(mHeap->reset(), 64u * 10 + 32u);
    mHeap->memFree(blocks[3]); // slots were emptied by reset
    EXPECT_EQ(mHeap->memAlloc(64, 16), mHeap->heapBase());
}

// The heap against a plain model of it: a bump pointer and eight slots,
// every slot looked at on each recycled allocation. Random allocations of
// the recycled format and others, frees of live, dead and foreign blocks,
// rewinds and resets give the same blocks in the same order.
TEST_F(FastHeap, HandsOutWhatAScanOfEverySlotWould)
{
    struct Model {
        uintptr_t base, end, current;
        uintptr_t slots[8] = {};
        bool free[8] = {};
        uintptr_t bump(uint32_t size, uint32_t align)
        {
            const uintptr_t start = (current + align - 1) & ~uintptr_t(align - 1);
            if (start > end || size > end - start)
                return 0;
            current = start + size;
            return start;
        }
        uintptr_t alloc(uint32_t size, uint32_t align, bool recycled)
        {
            if (recycled)
                for (int i = 0; i < 8; ++i)
                    if (slots[i] && free[i]) {
                        free[i] = false;
                        return slots[i];
                    }
            const uintptr_t start = bump(size, align);
            if (start && recycled)
                for (int i = 0; i < 8; ++i)
                    if (!slots[i]) {
                        slots[i] = start;
                        free[i] = false;
                        break;
                    }
            return start;
        }
        void release(uintptr_t p)
        {
            for (int i = 0; p && i < 8; ++i)
                if (slots[i] == p) {
                    free[i] = true;
                    return;
                }
        }
        void rewind(uintptr_t mark)
        {
            if (mark < base || mark > current)
                return;
            current = mark;
            for (int i = 0; i < 8; ++i)
                if (slots[i] && slots[i] >= mark)
                    slots[i] = 0, free[i] = false;
        }
        void reset()
        {
            current = base;
            for (int i = 0; i < 8; ++i)
                slots[i] = 0, free[i] = false;
        }
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const uint32_t recycledSize = 16u * (1 + rng() % 6);
        mHeap->reset();
        mHeap->setRecycledFormat(Memory::Format(recycledSize, 16));
        const auto base = reinterpret_cast<uintptr_t>(mHeap->heapBase());
        Model m{base, base + mHeap->heapSize(), base};
        std::vector<uintptr_t> handed;
        for (int step = 0; step < 60; ++step) {
            const uint32_t what = rng() % 16;
            if (what < 7) {
                const bool recycled = what < 4;
                const uint32_t size = recycled ? recycledSize : 1 + rng() % 40;
                const uint32_t align = recycled ? 16 : 1u << (rng() % 5);
                const auto got = reinterpret_cast<uintptr_t>(mHeap->memAlloc(size, align));
                // The format decides, not how the block was drawn: a plain
                // draw can match the recycled format.
                const bool ofFormat = size == recycledSize && align == 16;
                ASSERT_EQ(got, m.alloc(size, align, ofFormat)) << "round " << round << " step " << step;
                if (got)
                    handed.push_back(got);
            } else if (what < 13) {
                // A block handed out (maybe freed already), null or one inside another.
                uintptr_t p = handed.empty() || rng() % 8 == 0 ? 0 : handed[rng() % handed.size()];
                if (p && rng() % 8 == 0)
                    p += 16;
                mHeap->memFree(reinterpret_cast<void*>(p));
                m.release(p);
            } else if (what < 15) {
                const uintptr_t mark = handed.empty() ? base : handed[rng() % handed.size()] + (rng() % 3) * 8;
                mHeap->rewind(reinterpret_cast<uint8_t*>(mark));
                m.rewind(mark);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(mHeap->current()), m.current);
            } else {
                mHeap->reset();
                m.reset();
                handed.clear();
            }
        }
    }
}

TEST_F(FastHeap, FreeOfNullDoesNothing)
{
    // With one recycled block out, the other seven slots are empty: a null
    // free must not mark one of them free and have it handed out as a block.
    mHeap->setRecycledFormat(Memory::Format(64, 16));
    void* first = mHeap->memAlloc(64, 16);
    mHeap->memFree(nullptr);
    void* second = mHeap->memAlloc(64, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(second), static_cast<uint8_t*>(first) + 64);
}

TEST(FreeList, ChunksHandOutFromTheTopAndReuseTheLastReleased)
{
    Memory::init();
    {
        QVP::FreelistMemoryAllocator alloc(16384);
        uint8_t* first = static_cast<uint8_t*>(alloc.memAlloc(24, 8));
        uint8_t* second = static_cast<uint8_t*>(alloc.memAlloc(24, 8));
        ASSERT_NE(alloc.lists(), nullptr);
        const QVP::FastFreeList* list = alloc.lists()->m_list;
        EXPECT_EQ(list->entriesPerChunk(), 682u);
        EXPECT_EQ(first - second, 24);
        EXPECT_EQ(alloc.lists()->m_next, nullptr);
        alloc.memFree(first);
        EXPECT_EQ(alloc.memAlloc(24, 8), first);
        EXPECT_EQ(alloc.memAlloc(20000, 8), nullptr) << "larger than a chunk";
        int outside = 0;
        alloc.memFree(&outside); // ignored
        // A new format gets its own list behind the first.
        EXPECT_NE(alloc.memAlloc(64, 16), nullptr);
        ASSERT_NE(alloc.lists()->m_next, nullptr);
        EXPECT_EQ(alloc.lists()->m_next->m_list->entrySize(), 64u);
    }
    Memory::shutdown();
}

// After releaseAll every format is met anew: the lists it gave back are
// never handed out again, and two formats found through one look-up slot
// keep their own lists.
TEST(FreeList, AllocatorMeetsFormatsAnewAfterReleasingAll)
{
    Memory::init();
    {
        QVP::FreelistMemoryAllocator alloc(16384);
        // 64/16 and 592/16 share a slot of the allocator's quick look-up.
        for (int round = 0; round < 2; ++round) {
            void* a = alloc.memAlloc(64, 16);
            void* b = alloc.memAlloc(592, 16);
            void* c = alloc.memAlloc(64, 16);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            ASSERT_NE(c, nullptr);
            ASSERT_NE(alloc.lists(), nullptr);
            ASSERT_NE(alloc.lists()->m_next, nullptr);
            EXPECT_EQ(alloc.lists()->m_list->entrySize(), 64u) << round;
            EXPECT_EQ(alloc.lists()->m_next->m_list->entrySize(), 592u) << round;
            EXPECT_EQ(alloc.lists()->m_next->m_next, nullptr) << "each format has one list";
            EXPECT_EQ(static_cast<uint8_t*>(a) - static_cast<uint8_t*>(c), 64) << "c follows a in one list";
            alloc.memFree(b);
            EXPECT_EQ(alloc.memAlloc(592, 16), b);
            // The format asked for last is the one the next round starts with.
            alloc.memFree(c);
            EXPECT_EQ(alloc.memAlloc(64, 16), c);
            alloc.releaseAll();
            EXPECT_EQ(alloc.lists(), nullptr);
        }
    }
    Memory::shutdown();
}

// A free list whose chunks come from the heap, its own record held here.
struct TListOnHeap {
    TListOnHeap(const Memory::Format& entry, uint32_t perChunk)
    {
        Memory::Resource r{memory, Memory::Format(sizeof(memory), 128)};
        list = QVP::FastFreeList::init(r, entry, perChunk, &heap);
    }
    QVP::HeapAllocator heap;
    alignas(128) uint8_t memory[256];
    QVP::FastFreeList* list = nullptr;
};

TEST(FreeList, GrowsByChunksAndRefusesForeignOrRepeatedReleases)
{
    Memory::init();
    TListOnHeap on(Memory::Format(12, 4), 3);
    QVP::FastFreeList* list = on.list;
    ASSERT_NE(list, nullptr);
    // Header, stack, one word of free marks, entries.
    EXPECT_EQ(list->chunkSize(), sizeof(QVP::FastFreeList::FreeListChunk) + 3 * sizeof(void*) + 8 + 3 * 12);
    std::vector<void*> got;
    for (int i = 0; i < 4; ++i)
        got.push_back(list->allocateEntry());
    EXPECT_EQ(list->numEntries(), 6u);
    EXPECT_EQ(static_cast<uint8_t*>(got[0]) - static_cast<uint8_t*>(got[2]), 24);
    int foreign = 0;
    EXPECT_FALSE(list->deallocateEntry(&foreign));
    EXPECT_TRUE(list->deallocateEntry(got[3]));
    EXPECT_EQ(list->allocateEntry(), got[3]);
    for (void* p : got)
        EXPECT_TRUE(list->deallocateEntry(p));
    EXPECT_FALSE(list->deallocateEntry(got[0])) << "a chunk's stack never overfills";
    EXPECT_TRUE(list->freeChunks());
    Memory::shutdown();
}

// A block given back twice, or a pointer inside a block, is refused however
// full its chunk's stack is: listed twice, a block would be handed out twice.
TEST(FreeList, RefusesEveryRepeatedOrMisplacedRelease)
{
    Memory::init();
    TListOnHeap on(Memory::Format(12, 4), 3);
    QVP::FastFreeList* list = on.list;
    ASSERT_NE(list, nullptr);
    uint8_t* a = static_cast<uint8_t*>(list->allocateEntry());
    uint8_t* b = static_cast<uint8_t*>(list->allocateEntry());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(list->deallocateEntry(a));
    EXPECT_FALSE(list->deallocateEntry(a)) << "released twice";
    EXPECT_FALSE(list->deallocateEntry(b + 4)) << "inside a live block";
    EXPECT_FALSE(list->deallocateEntry(a + 1)) << "inside a free block";
    std::set<void*> out{b};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(out.insert(list->allocateEntry()).second) << "handed out twice";
    EXPECT_EQ(list->numEntries(), 6u);
    EXPECT_TRUE(list->deallocateEntry(a)) << "live again, so it may go back once more";
    EXPECT_TRUE(list->freeChunks());
    Memory::shutdown();
}

TEST(FreeList, AllocatorRefusesARepeatedRelease)
{
    Memory::init();
    {
        QVP::FreelistMemoryAllocator alloc(16384);
        void* a = alloc.memAlloc(24, 8);
        void* b = alloc.memAlloc(24, 8);
        alloc.memFree(a);
        alloc.memFree(b);
        EXPECT_EQ(alloc.failure(), nullptr);
        alloc.memFree(a);
        EXPECT_NE(alloc.failure(), nullptr) << "a refused release is recorded";
        alloc.clearFailure();
        alloc.memFree(b);
        EXPECT_NE(alloc.failure(), nullptr);
        std::set<void*> out;
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(out.insert(alloc.memAlloc(24, 8)).second) << "handed out twice";
    }
    Memory::shutdown();
}

// Entries always come from the first chunk with a free one: a release into
// an earlier chunk than the last one served must be found again, however
// the releases interleave with allocations.
TEST(FreeList, ServesTheFirstChunkWithAFreeEntryAfterReleasesAnywhere)
{
    Memory::init();
    TListOnHeap on(Memory::Format(16, 8), 2);
    QVP::FastFreeList* list = on.list;
    ASSERT_NE(list, nullptr);
    std::vector<void*> got; // chunk k holds got[2k] and got[2k+1]
    for (int i = 0; i < 8; ++i)
        got.push_back(list->allocateEntry());
    ASSERT_EQ(list->numEntries(), 8u);
    struct Case {
        std::vector<int> release; // indices into got, in order
        std::vector<int> expect;  // entries handed out next, in order
    };
    const Case cases[] = {
        {{6}, {6}},
        {{1}, {1}},
        {{7, 0}, {0, 7}},       // the later chunk's release does not hide the earlier one
        {{5, 2, 3}, {3, 2, 5}}, // a chunk's latest release first, then the next chunk
        {{0, 6, 1}, {1, 0, 6}},
    };
    for (const Case& c : cases) {
        for (int i : c.release)
            ASSERT_TRUE(list->deallocateEntry(got[i]));
        for (int i : c.expect)
            EXPECT_EQ(list->allocateEntry(), got[i]) << "after releasing " << c.release.front();
        EXPECT_EQ(list->numEntries(), 8u) << "no chunk added while one has a free entry";
    }
    // All full again: the next entry comes from a new, fifth chunk.
    void* fresh = list->allocateEntry();
    EXPECT_EQ(list->numEntries(), 10u);
    for (void* p : got)
        EXPECT_NE(p, fresh);
    ASSERT_TRUE(list->deallocateEntry(got[4]));
    EXPECT_EQ(list->allocateEntry(), got[4]) << "a release before the newest chunk is served first";
    EXPECT_TRUE(list->freeChunks());
    Memory::shutdown();
}

// More formats and chunks than the allocator's look-up index holds, with
// foreign releases mixed in: every block handed out is aligned
// and apart from every other live one, and once all are given back the same
// blocks come out again without a new chunk.
TEST(FreeList, AllocatorKeepsBlocksApartAcrossManyFormatsAndChunks)
{
    Memory::init();
    {
        QVP::FreelistMemoryAllocator alloc(256);
        struct Format {
            uint32_t size, alignment;
        };
        std::vector<Format> formats;
        for (uint32_t i = 0; i < 24; ++i)
            formats.push_back({8 + 4 * i, i % 3 == 0 ? 16u : (i % 3 == 1 ? 8u : 4u)});
        std::mt19937 rng(7);
        std::map<uintptr_t, uint32_t> live; // start -> format
        std::vector<std::set<uintptr_t>> seen(formats.size());
        auto give = [&](uint32_t f) {
            void* p = alloc.memAlloc(formats[f].size, formats[f].alignment);
            ASSERT_NE(p, nullptr);
            const uintptr_t a = reinterpret_cast<uintptr_t>(p);
            EXPECT_EQ(a % formats[f].alignment, 0u);
            auto next = live.lower_bound(a);
            EXPECT_TRUE(next == live.end() || next->first >= a + formats[f].size) << "overlaps a later block";
            if (next != live.begin()) {
                auto prev = std::prev(next);
                EXPECT_LE(prev->first + formats[prev->second].size, a) << "overlaps an earlier block";
            }
            live[a] = f;
            seen[f].insert(a);
        };
        int foreign = 0;
        for (int step = 0; step < 4000; ++step) {
            if (live.empty() || rng() % 3 != 0) {
                give(rng() % formats.size());
                continue;
            }
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            void* p = reinterpret_cast<void*>(it->first);
            live.erase(it);
            alloc.memFree(p);
            if (step % 11 == 0)
                alloc.memFree(&foreign);
        }
        std::vector<size_t> entries;
        for (const auto* n = alloc.lists(); n; n = n->m_next)
            entries.push_back(n->m_list->numEntries());
        for (auto& [a, f] : live)
            alloc.memFree(reinterpret_cast<void*>(a));
        live.clear();
        for (uint32_t f = 0; f < formats.size(); ++f) {
            std::set<uintptr_t> again;
            for (size_t k = 0; k < seen[f].size(); ++k)
                again.insert(reinterpret_cast<uintptr_t>(alloc.memAlloc(formats[f].size, formats[f].alignment)));
            EXPECT_EQ(again, seen[f]) << "format " << f;
        }
        size_t i = 0;
        for (const auto* n = alloc.lists(); n; n = n->m_next, ++i)
            EXPECT_EQ(n->m_list->numEntries(), entries[i]) << "no chunk added on reuse";
    }
    Memory::shutdown();
}

} // namespace

} // namespace memory_test
