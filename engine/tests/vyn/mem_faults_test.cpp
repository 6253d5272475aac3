// Faults of the original allocator, mended:
//  - ownership was decided by reading the header bytes before any pointer, so
//    freeing or querying a foreign pointer read memory the pool did not own;
//  - the block size lived in a 24-bit field, so larger blocks were counted and
//    copied with truncated lengths.
#include "vyn/mem/MemoryPool.h"
#include "vyn/mem/memory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace qor::vyn::mem;

namespace {

// Two pages, the first one inaccessible: a pointer at the start of the second
// page faults if anything reads even one byte before it.
struct GuardedPage {
    GuardedPage()
    {
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* m = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = m == MAP_FAILED ? nullptr : static_cast<unsigned char*>(m);
        if (base) mprotect(base, page, PROT_NONE);
    }
    ~GuardedPage()
    {
        if (base) munmap(base, 2 * page);
    }
    unsigned char* Ptr() const { return base + page; }
    unsigned char* base;
    std::size_t page;
};

} // namespace

TEST(MemFaults, ForeignPointerAtGuardPageIsNeverReadBefore)
{
    Init();
    GuardedPage g;
    ASSERT_NE(g.base, nullptr);
    void* p = g.Ptr();
    const TMemoryStats before = *GetMemoryStatistics(-1);
    EXPECT_EQ(GetPoolIDFromPtr(p), -1);
    EXPECT_EQ(GetUserData(p), nullptr);
    EXPECT_EQ(SetUserData(p, p), nullptr);
    EXPECT_EQ(Realloc(p, 16, 2), nullptr);
    Free(p);
    AlignedFree(p);
    const TMemoryStats after = *GetMemoryStatistics(-1);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);

    CSystemMemoryPool pool("Probe");
    EXPECT_FALSE(pool.HasOwnership(p));
}

TEST(MemFaults, FakeHeaderDoesNotClaimOwnership)
{
    Init();
    // A buffer that carries a perfect imitation of a pool-1 header in front of p.
    alignas(16) unsigned char buf[256] = {};
    auto* h = reinterpret_cast<TSystemBlockHeader*>(buf);
    h->marker = kSystemBlockMarker;
    h->pool = 1;
    h->size = 64 + CSystemMemoryPool::kHeaderSize;
    // The original 12-byte layout as well.
    const std::uint32_t legacy[3] = {0xFF1234FFu, (1u << 24) | 76u, 0};
    std::memcpy(buf + 128 - 12, legacy, sizeof(legacy));
    for (void* p : {static_cast<void*>(buf + CSystemMemoryPool::kHeaderSize), static_cast<void*>(buf + 128)}) {
        const TMemoryStats before = *GetMemoryStatistics(1);
        EXPECT_EQ(GetPoolIDFromPtr(p), -1);
        Free(p);
        EXPECT_EQ(GetMemoryStatistics(1)->freeCalls, before.freeCalls);
        EXPECT_EQ(GetMemoryStatistics(1)->blocksInUse, before.blocksInUse);
    }
}

TEST(MemFaults, FreedBlockIsNoLongerOwned)
{
    void* p = Alloc(32, 2);
    EXPECT_EQ(GetPoolIDFromPtr(p), 1);
    Free(p);
    EXPECT_EQ(GetPoolIDFromPtr(p), -1); // the registry forgot it (no read of freed memory)
}

TEST(MemFaults, InteriorPointerIsNotOwned)
{
    auto* p = static_cast<unsigned char*>(Alloc(256, 2));
    EXPECT_EQ(GetPoolIDFromPtr(p + 64), -1);
    const TMemoryStats before = *GetMemoryStatistics(1);
    Free(p + 64);
    EXPECT_EQ(GetMemoryStatistics(1)->blocksInUse, before.blocksInUse);
    Free(p);
}

TEST(MemFaults, SizesAbove24BitsAreExact)
{
    Init();
    const unsigned big = (1u << 24) + 4096; // 16 MiB + 4 KiB: does not fit 24 bits
    const TMemoryStats s0 = *GetMemoryStatistics(0), s1 = *GetMemoryStatistics(1);
    auto* p = static_cast<unsigned char*>(Alloc(big, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetMemoryStatistics(0)->bytesInUse, s0.bytesInUse + big + CSystemMemoryPool::kHeaderSize);
    for (unsigned i = 0; i < big; i += 4096) p[i] = static_cast<unsigned char>(i >> 12);
    p[big - 1] = 0xA5;

    // Moving to pool 1 copies the whole block, not a length cut to 24 bits.
    auto* q = static_cast<unsigned char*>(Realloc(p, big + 100, 2));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(GetPoolIDFromPtr(q), 1);
    for (unsigned i = 0; i < big; i += 4096) ASSERT_EQ(q[i], static_cast<unsigned char>(i >> 12)) << i;
    EXPECT_EQ(q[big - 1], 0xA5);
    EXPECT_EQ(GetMemoryStatistics(0)->bytesInUse, s0.bytesInUse);
    EXPECT_EQ(GetMemoryStatistics(1)->bytesInUse, s1.bytesInUse + big + 100 + CSystemMemoryPool::kHeaderSize);

    // Growing in place within pool 1 keeps the exact size too.
    auto* r = static_cast<unsigned char*>(Realloc(q, 2 * big, 2));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[big - 1], 0xA5);
    EXPECT_EQ(GetMemoryStatistics(1)->bytesInUse, s1.bytesInUse + 2 * big + CSystemMemoryPool::kHeaderSize);
    Free(r);
    EXPECT_EQ(GetMemoryStatistics(1)->bytesInUse, s1.bytesInUse);
}

TEST(MemFaults, SizesBeyondTheHeaderFieldAreRejected)
{
    Init();
    const TMemoryStats s1 = *GetMemoryStatistics(1);
    EXPECT_EQ(Alloc(0xFFFFFFF0u, 2), nullptr); // block size would not fit 32 bits
    EXPECT_EQ(AlignedAlloc(0xFFFFFFF0u, 64, 2), nullptr);
    EXPECT_EQ(GetMemoryStatistics(1)->allocCalls, s1.allocCalls + 2);
    EXPECT_EQ(GetMemoryStatistics(1)->blocksInUse, s1.blocksInUse);
    EXPECT_TRUE(GetMemoryStatistics(1)->flags & kStatsFlagFailed);

    void* p = Alloc(10, 2);
    std::memset(p, 7, 10);
    EXPECT_EQ(Realloc(p, 0xFFFFFFF0u, 2), nullptr); // refused: old block intact and owned
    EXPECT_EQ(GetPoolIDFromPtr(p), 1);
    EXPECT_EQ(static_cast<unsigned char*>(p)[9], 7);
    Free(p);
}

TEST(MemFaults, MismatchedFreeOfSystemBlocksIsHandled)
{
    // The header records which system call made the block, so a Free of an
    // aligned block (or the reverse) releases it correctly instead of passing
    // an interior pointer to the C heap.
    void* a = AlignedAlloc(100, 256, 2);
    void* b = Alloc(100, 2);
    const TMemoryStats s1 = *GetMemoryStatistics(1);
    Free(a);
    AlignedFree(b);
    EXPECT_EQ(GetMemoryStatistics(1)->blocksInUse, s1.blocksInUse - 2);
}

TEST(MemFaults, AddressesNoBlockCanHaveAreNotOwned)
{
    // Ownership is looked up in the pools' own maps: none of these addresses
    // is ever read (most of them would fault), and none is claimed.
    void* live = Alloc(64, 2);
    const auto liveAddr = reinterpret_cast<std::uintptr_t>(live);
    const std::uintptr_t cases[] = {
        1,                     // tiny, unaligned
        liveAddr + 8,          // inside a live block, 8-byte aligned
        liveAddr + 16,         // inside a live block, 16-byte aligned
        0x00007FFFFFFFFFF0ull, // top of the 47-bit user space
        0x0001000000000000ull, // beyond a 48-bit address
        0xFFFF800000000000ull, // kernel half
        ~std::uintptr_t(15),   // the last aligned address
    };
    const TMemoryStats before = *GetMemoryStatistics(-1);
    for (std::uintptr_t a : cases) {
        void* p = reinterpret_cast<void*>(a);
        EXPECT_EQ(GetPoolIDFromPtr(p), -1) << std::hex << a;
        EXPECT_EQ(GetUserData(p), nullptr);
        EXPECT_EQ(SetUserData(p, p), nullptr);
        EXPECT_EQ(Realloc(p, 8, 2), nullptr);
        Free(p);
        AlignedFree(p);
    }
    const TMemoryStats after = *GetMemoryStatistics(-1);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    Free(live);
}

TEST(MemFaults, BlocksFarApartAreEachTracked)
{
    // Large blocks come from separate mappings far from the small ones, so
    // the pool's map has to follow blocks across the address space.
    const TMemoryStats s0 = *GetMemoryStatistics(0), s1 = *GetMemoryStatistics(1);
    std::vector<void*> blocks;
    for (unsigned n : {16u, 200u, 4000u, 1u << 20, 8u << 20, 32u, 3u << 20})
        for (int cat : {2, 0}) blocks.push_back(Alloc(n, cat));
    blocks.push_back(AlignedAlloc(1u << 20, 4096, 2));
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_NE(blocks[i], nullptr);
        const int want = i + 1 == blocks.size() ? 1 : (i % 2 ? 0 : 1);
        EXPECT_EQ(GetPoolIDFromPtr(blocks[i]), want) << i;
        EXPECT_EQ(GetPoolIDFromPtr(static_cast<unsigned char*>(blocks[i]) + 16), -1) << i;
    }
    for (void* p : blocks) Free(p);
    for (void* p : blocks) EXPECT_EQ(GetPoolIDFromPtr(p), -1);
    EXPECT_EQ(GetMemoryStatistics(0)->blocksInUse, s0.blocksInUse);
    EXPECT_EQ(GetMemoryStatistics(1)->blocksInUse, s1.blocksInUse);
    EXPECT_EQ(GetMemoryStatistics(1)->bytesInUse, s1.bytesInUse);
}
