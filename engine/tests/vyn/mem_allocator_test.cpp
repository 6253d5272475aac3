// The runtime allocator: routing, fallback, statistics, user data, pool
// stack, descriptor, freed blocks kept for reuse. Tests share the
// process-wide allocator, so they add their pools once and check
// statistics as differences.
#include "vyn/mem/MemoryPool.h"
#include "vyn/mem/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QOR_TEST_ASAN)
#define QOR_TEST_ASAN 1
#endif
#if defined(QOR_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

using namespace qor::vyn::mem;

namespace {

constexpr unsigned kH = CSystemMemoryPool::kHeaderSize;

// Pool 3: memory space of 65536 bytes sending requests below 64 bytes to
// record 4, falling back to pool 1. Pool 4: system pool. Pool 8: memory space
// sending requests above 1000 bytes to record 4. Record 10: system pool
// redirected to 4. Record 11: small requests to record 10 (one step only).
void EnsurePools()
{
    static bool sDone = false;
    if (sDone) return;
    sDone = true;
    ASSERT_TRUE(AddPool(3, "Space3", 0, 65536, 1, -1, 4, 64, -1, 0xFFFFFFFFu));
    ASSERT_TRUE(AddPool(4, "Small4", 0, 0, 1, -1, -1, 0, -1, 0xFFFFFFFFu));
    ASSERT_TRUE(AddPool(8, "Space8", 0, 65536, 1, -1, -1, 0, 4, 1000));
    ASSERT_TRUE(AddPool(10, "Redirect10", 0, 0, 1, 4, -1, 0, -1, 0xFFFFFFFFu));
    ASSERT_TRUE(AddPool(11, "Small11", 0, 0, 1, -1, 10, 100, -1, 0xFFFFFFFFu));
}

TMemoryStats Stats(int pool) { return *GetMemoryStatistics(pool); }

bool AllFF(const void* p, unsigned n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (unsigned i = 0; i < n; ++i)
        if (b[i] != 0xFF) return false;
    return true;
}

} // namespace

TEST(MemAllocator, HeaderIsDerivedAndAligned)
{
    EXPECT_EQ(kH % 16, 0u);
    EXPECT_GE(kH, 4u + 1u + sizeof(std::uint64_t) + sizeof(void*));
}

TEST(MemAllocator, ZeroSizeBlockIsValidAndCounted)
{
    Init();
    const TMemoryStats before = Stats(1);
    void* a = Alloc(0, kDefaultCategory);
    void* b = Alloc(0, kDefaultCategory);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(GetPoolIDFromPtr(a), 1);
    const TMemoryStats mid = Stats(1);
    EXPECT_EQ(mid.blocksInUse, before.blocksInUse + 2);
    EXPECT_EQ(mid.bytesInUse, before.bytesInUse + 2 * kH);
    EXPECT_EQ(mid.allocCalls, before.allocCalls + 2);
    Free(a);
    Free(b);
    const TMemoryStats after = Stats(1);
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
    EXPECT_EQ(after.freeCalls, before.freeCalls + 2);
}

TEST(MemAllocator, StandardRouting)
{
    void* p1 = Alloc(40, 2);
    void* p0 = Alloc(40, 0);
    void* p7 = Alloc(40, 7); // no pool 7: record defaults send it to pool 1
    EXPECT_EQ(GetPoolIDFromPtr(p1), 1);
    EXPECT_EQ(GetPoolIDFromPtr(p0), 0);
    EXPECT_EQ(GetPoolIDFromPtr(p7), 1);
    EXPECT_STREQ(Stats(0).name, "Debug");
    EXPECT_STREQ(Stats(1).name, "System");
    EXPECT_STREQ(Stats(2).name, "Default");
    Free(p1);
    Free(p0);
    Free(p7);
}

TEST(MemAllocator, SizeRoutingAndOneStepRedirect)
{
    EnsurePools();
    void* a = Alloc(63, 3);
    void* b = Alloc(64, 3);
    EXPECT_EQ(GetPoolIDFromPtr(a), 4);
    EXPECT_EQ(GetPoolIDFromPtr(b), 3);
    void* c = Alloc(1000, 8);
    void* d = Alloc(1001, 8);
    EXPECT_EQ(GetPoolIDFromPtr(c), 8);
    EXPECT_EQ(GetPoolIDFromPtr(d), 4);
    void* e = Alloc(5, 10);   // redirected record
    void* f = Alloc(5, 11);   // small pool 10 -> its redirect (4), not further
    void* g = Alloc(500, 11); // stays with record 11
    EXPECT_EQ(GetPoolIDFromPtr(e), 4);
    EXPECT_EQ(GetPoolIDFromPtr(f), 4);
    EXPECT_EQ(GetPoolIDFromPtr(g), 11);
    for (void* p : {a, b, c, d, e, f, g}) Free(p);
}

TEST(MemAllocator, FallbackWhenPoolIsExhausted)
{
    EnsurePools();
    const TMemoryStats s3 = Stats(3), s1 = Stats(1);
    void* p = Alloc(100000, 3); // more than the 65536-byte space
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetPoolIDFromPtr(p), 1);
    const TMemoryStats t3 = Stats(3), t1 = Stats(1);
    EXPECT_EQ(t3.allocCalls, s3.allocCalls + 1);
    EXPECT_EQ(t3.blocksInUse, s3.blocksInUse);
    EXPECT_TRUE(t3.flags & kStatsFlagFailed);
    EXPECT_TRUE(t3.flags & kStatsFlagInUse);
    EXPECT_EQ(t1.allocCalls, s1.allocCalls);
    EXPECT_EQ(t1.blocksInUse, s1.blocksInUse + 1);
    EXPECT_EQ(t1.bytesInUse, s1.bytesInUse + 100000 + kH);
    EXPECT_TRUE(AllFF(p, 100000));
    Free(p);
}

TEST(MemAllocator, NoFallbackGivesNull)
{
    static bool sAdded = AddPool(12, "Tiny12", 0, 4096, -1, -1, -1, 0, -1, 0xFFFFFFFFu);
    ASSERT_TRUE(sAdded);
    const TMemoryStats s = Stats(12);
    EXPECT_EQ(Alloc(10000, 12), nullptr);
    EXPECT_EQ(AlignedAlloc(10000, 64, 12), nullptr);
    const TMemoryStats t = Stats(12);
    EXPECT_EQ(t.allocCalls, s.allocCalls + 2);
    EXPECT_TRUE(t.flags & kStatsFlagFailed);
}

TEST(MemAllocator, NewBlocksAreFilledAndAligned)
{
    EnsurePools();
    for (int cat : {2, 0, 3, 4}) {
        for (unsigned n : {1u, 7u, 16u, 100u, 1000u, 5000u}) {
            void* p = Alloc(n, cat);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kMinAlignment, 0u) << cat << " " << n;
            EXPECT_TRUE(AllFF(p, n));
            std::memset(p, 0, n);
            Free(p);
        }
        for (unsigned a : {1u, 16u, 64u, 256u, 4096u}) {
            void* p = AlignedAlloc(300, a, cat);
            ASSERT_NE(p, nullptr);
            const unsigned want = a < kMinAlignment ? kMinAlignment : a;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % want, 0u) << cat << " " << a;
            EXPECT_TRUE(AllFF(p, 300));
            AlignedFree(p);
        }
    }
}

// Every size a small block's fill is written for in pieces, fresh from the
// heap and kept: exactly the bytes asked for are filled. The room a kept
// block has past them is left alone (a sanitized build sees any write past
// a block itself, as it takes the bytes asked for).
TEST(MemAllocator, TheFillCoversExactlyTheBytesAskedFor)
{
    Init();
    for (unsigned n = 0; n <= 140; ++n) {
        const unsigned room = CSystemMemoryPool::HeapBytes(n) - kH;
        auto* p = static_cast<unsigned char*>(AllocUnfilled(room, kPoolSystem));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x11, room);
        Free(p);
        auto* q = static_cast<unsigned char*>(Alloc(n, kPoolSystem));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(AllFF(q, n)) << n;
        if (q == p && CSystemMemoryPool::kKeepsFreedBlocks)
            for (unsigned i = n; i < room; ++i) ASSERT_EQ(q[i], 0x11) << n << " wrote byte " << i;
        Free(q);
    }
}

// Owner questions that alternate between blocks far apart in the address
// space (a heap block and one with pages of its own), and pointers beside
// them that are no block: each is answered for its own address, whatever
// was asked just before.
TEST(MemAllocator, OwnersOfBlocksFarApartAreAnsweredInAnyOrder)
{
    Init();
    constexpr unsigned kBig = 8u << 20; // past the heap's own-pages threshold
    auto* small = static_cast<unsigned char*>(Alloc(48, kPoolSystem));
    auto* big = static_cast<unsigned char*>(AllocUnfilled(kBig, kPoolSystem));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    int local = 0;
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(GetPoolIDFromPtr(big), kPoolSystem);
        EXPECT_EQ(GetPoolIDFromPtr(small + 16), -1);
        EXPECT_EQ(GetPoolIDFromPtr(small), kPoolSystem);
        EXPECT_EQ(GetPoolIDFromPtr(big + kBig / 2), -1);
        EXPECT_EQ(GetPoolIDFromPtr(&local), -1);
        EXPECT_EQ(GetPoolIDFromPtr(big), kPoolSystem);
    }
    Free(big);
    EXPECT_EQ(GetPoolIDFromPtr(small), kPoolSystem);
    Free(small);
    EXPECT_EQ(GetPoolIDFromPtr(small), -1);
}

// AllocUnfilled and AlignedAllocUnfilled differ from Alloc and AlignedAlloc
// only in leaving the bytes alone: the same routing, alignment, statistics
// and Free or AlignedFree. Alignment 0 stands for the plain calls.
TEST(MemAllocator, UnfilledBlocksAreRoutedAndCountedAsFilledOnes)
{
    EnsurePools();
    auto alloc = [](unsigned n, unsigned a, int cat, bool fill) {
        if (a == 0) return fill ? Alloc(n, cat) : AllocUnfilled(n, cat);
        return fill ? AlignedAlloc(n, a, cat) : AlignedAllocUnfilled(n, a, cat);
    };
    for (int cat : {2, 0, 3, 4, 8, 11}) {
        for (unsigned a : {0u, 1u, 16u, 128u, 4096u}) {
            for (unsigned n : {1u, 40u, 100u, 2000u, 65536u}) {
                const TMemoryStats g0 = Stats(-1);
                void* filled = alloc(n, a, cat, true);
                ASSERT_NE(filled, nullptr);
                const TMemoryStats g1 = Stats(-1);
                void* unfilled = alloc(n, a, cat, false);
                ASSERT_NE(unfilled, nullptr);
                const TMemoryStats g2 = Stats(-1);
                const unsigned want = a < kMinAlignment ? kMinAlignment : a;
                EXPECT_EQ(GetPoolIDFromPtr(unfilled), GetPoolIDFromPtr(filled)) << cat << " " << a << " " << n;
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(unfilled) % want, 0u) << cat << " " << a << " " << n;
                EXPECT_EQ(g2.allocCalls - g1.allocCalls, g1.allocCalls - g0.allocCalls) << cat << " " << a << " " << n;
                EXPECT_EQ(g2.blocksInUse - g1.blocksInUse, g1.blocksInUse - g0.blocksInUse) << cat << " " << a;
                EXPECT_EQ(g2.bytesInUse - g1.bytesInUse, g1.bytesInUse - g0.bytesInUse) << cat << " " << a << " " << n;
                EXPECT_TRUE(AllFF(filled, n));
                std::memset(unfilled, 0x5A, n);
                for (void* p : {unfilled, filled}) a == 0 ? Free(p) : AlignedFree(p);
                EXPECT_EQ(Stats(-1).blocksInUse, g0.blocksInUse) << cat << " " << a << " " << n;
                EXPECT_EQ(Stats(-1).bytesInUse, g0.bytesInUse) << cat << " " << a << " " << n;
            }
        }
    }
}

TEST(MemAllocator, StatisticsRecords)
{
    EnsurePools();
    const TMemoryStats* none = GetMemoryStatistics(5);
    const char zero[sizeof(TMemoryStats)] = {};
    EXPECT_EQ(std::memcmp(none, zero, sizeof(TMemoryStats)), 0);
    EXPECT_EQ(GetMemoryStatistics(40)->flags, 0u);
    const TMemoryStats* g = GetMemoryStatistics(-1);
    EXPECT_STREQ(g->name, "GlobalStats");
    EXPECT_TRUE(g->flags & kStatsFlagInUse);
    EXPECT_EQ(Stats(3).size, 65536u);
    EXPECT_STREQ(Stats(3).name, "Space3");

    const TMemoryStats g0 = Stats(-1), s3 = Stats(3);
    void* p = Alloc(200, 3);
    const unsigned bs = 208; // chunk of 200 bytes: round_up(200 + 4, 16)
    EXPECT_EQ(Stats(3).bytesInUse, s3.bytesInUse + bs);
    EXPECT_EQ(Stats(-1).bytesInUse, g0.bytesInUse + bs);
    EXPECT_EQ(Stats(-1).allocCalls, g0.allocCalls + 1);
    EXPECT_EQ(Stats(-1).blocksInUse, g0.blocksInUse + 1);
    Free(p);
    EXPECT_EQ(Stats(-1).freeCalls, g0.freeCalls + 1);
    EXPECT_EQ(Stats(-1).bytesInUse, g0.bytesInUse);
}

TEST(MemAllocator, ResetPeaks)
{
    EnsurePools();
    void* keep = Alloc(128, 4);
    ResetMemoryStatisticsMax();
    for (int pool : {-1, 0, 1, 3, 4}) {
        EXPECT_EQ(Stats(pool).peakBytes, 0u);
        EXPECT_EQ(Stats(pool).peakBlocks, 0u);
        EXPECT_FALSE(Stats(pool).flags & kStatsFlagFailed);
    }
    EXPECT_TRUE(Stats(4).flags & kStatsFlagInUse);
    void* p = Alloc(64, 4);
    const TMemoryStats s4 = Stats(4);
    EXPECT_EQ(s4.peakBytes, s4.bytesInUse);
    EXPECT_EQ(s4.peakBlocks, s4.blocksInUse);
    EXPECT_GE(Stats(-1).peakBytes, s4.peakBytes);
    EXPECT_GE(Stats(-1).peakBlocks, s4.peakBlocks);
    Free(p);
    Free(keep);
    EXPECT_EQ(Stats(4).peakBytes, s4.peakBytes); // peaks stay after frees
}

TEST(MemAllocator, ReallocNullAllocates)
{
    const TMemoryStats s1 = Stats(1);
    void* p = Realloc(nullptr, 50, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetPoolIDFromPtr(p), 1);
    EXPECT_TRUE(AllFF(p, 50));
    EXPECT_EQ(Stats(1).allocCalls, s1.allocCalls + 1);
    EXPECT_EQ(Stats(1).reallocCalls, s1.reallocCalls);
    Free(p);
}

TEST(MemAllocator, ReallocKeepsUserDataAndContent)
{
    int tag = 0;
    auto* p = static_cast<unsigned char*>(Alloc(40, 2));
    for (int i = 0; i < 40; ++i) p[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(SetUserData(p, &tag), &tag);
    const TMemoryStats s1 = Stats(1);
    auto* q = static_cast<unsigned char*>(Realloc(p, 4000, 2));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(GetUserData(q), &tag);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(q[i], i);
    const TMemoryStats t1 = Stats(1);
    EXPECT_EQ(t1.reallocCalls, s1.reallocCalls + 1);
    EXPECT_EQ(t1.blocksInUse, s1.blocksInUse);
    EXPECT_EQ(t1.bytesInUse, s1.bytesInUse + 3960);
    Free(q);
}

// The heap resizes a system block in place or moves it: either way the pool
// knows the new address only, the content up to the smaller size stays, and
// blocks and bytes in use follow the sizes. Small and large sizes, both ways.
TEST(MemAllocator, ReallocInOnePoolFollowsTheBlockWhereverTheHeapPutsIt)
{
    auto* p = static_cast<unsigned char*>(Alloc(24, 2));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 24; ++i) p[i] = static_cast<unsigned char>(i + 1);
    const TMemoryStats s1 = Stats(1);
    unsigned kept = 24;
    for (unsigned size : {48u, 1u << 20, 3u << 20, 100u, 16u, 200000u}) {
        auto* q = static_cast<unsigned char*>(Realloc(p, size, 2));
        ASSERT_NE(q, nullptr) << size;
        EXPECT_EQ(GetPoolIDFromPtr(q), 1) << size;
        if (q != p) EXPECT_EQ(GetPoolIDFromPtr(p), -1) << "the old address is no block any more";
        kept = kept < size ? kept : size;
        for (unsigned i = 0; i < kept; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i + 1)) << size;
        const TMemoryStats t1 = Stats(1);
        EXPECT_EQ(t1.blocksInUse, s1.blocksInUse) << size;
        EXPECT_EQ(t1.bytesInUse, s1.bytesInUse - 24 + size) << size;
        p = q;
    }
    Free(p);
    EXPECT_EQ(Stats(1).blocksInUse, s1.blocksInUse - 1);
}

TEST(MemAllocator, ReallocMovesBetweenPools)
{
    int tag = 0;
    auto* p = static_cast<unsigned char*>(Alloc(100, 0));
    std::memset(p, 0x3C, 100);
    EXPECT_TRUE(SetUserData(p, &tag));
    const TMemoryStats s0 = Stats(0), s1 = Stats(1);
    auto* q = static_cast<unsigned char*>(Realloc(p, 60, 2));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(GetPoolIDFromPtr(q), 1);
    EXPECT_EQ(GetUserData(q), &tag);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(q[i], 0x3C);
    const TMemoryStats t0 = Stats(0), t1 = Stats(1);
    EXPECT_EQ(t0.reallocCalls, s0.reallocCalls + 1);
    EXPECT_EQ(t0.freeCalls, s0.freeCalls + 1);
    EXPECT_EQ(t0.blocksInUse, s0.blocksInUse - 1);
    EXPECT_EQ(t1.allocCalls, s1.allocCalls + 1);
    EXPECT_EQ(t1.blocksInUse, s1.blocksInUse + 1);
    EXPECT_EQ(t1.reallocCalls, s1.reallocCalls);
    Free(q);
}

TEST(MemAllocator, ReallocInSpaceAndFailedInPlaceMovesToSystem)
{
    EnsurePools();
    auto* p = static_cast<unsigned char*>(Alloc(100, 3));
    ASSERT_EQ(GetPoolIDFromPtr(p), 3);
    for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);
    auto* q = static_cast<unsigned char*>(Realloc(p, 300, 3));
    ASSERT_EQ(GetPoolIDFromPtr(q), 3);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], i);

    ResetMemoryStatisticsMax();
    const TMemoryStats s3 = Stats(3), s1 = Stats(1);
    auto* r = static_cast<unsigned char*>(Realloc(q, 200000, 3)); // the space cannot hold it
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetPoolIDFromPtr(r), 1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r[i], i);
    EXPECT_TRUE(Stats(3).flags & kStatsFlagFailed);
    EXPECT_TRUE(Stats(-1).flags & kStatsFlagFailed);
    EXPECT_EQ(Stats(3).freeCalls, s3.freeCalls + 1);
    EXPECT_EQ(Stats(3).blocksInUse, s3.blocksInUse - 1);
    EXPECT_EQ(Stats(1).blocksInUse, s1.blocksInUse + 1);
    Free(r);
}

TEST(MemAllocator, ReallocOfForeignPointerIsNull)
{
    int local = 5;
    EXPECT_EQ(Realloc(&local, 10, 2), nullptr);
    EXPECT_EQ(local, 5);
}

TEST(MemAllocator, FreeOfNullOrStackChangesNothing)
{
    const TMemoryStats g = Stats(-1);
    int local = 0;
    Free(nullptr);
    Free(&local);
    AlignedFree(nullptr);
    AlignedFree(&local);
    const TMemoryStats h = Stats(-1);
    EXPECT_EQ(std::memcmp(&g, &h, sizeof(g)), 0);
    EXPECT_EQ(GetPoolIDFromPtr(&local), -1);
    EXPECT_EQ(GetPoolIDFromPtr(nullptr), -1);
    EXPECT_EQ(SetUserData(&local, &local), nullptr);
    EXPECT_EQ(GetUserData(&local), nullptr);
    EXPECT_EQ(SetUserData(nullptr, &local), nullptr);
}

TEST(MemAllocator, UserDataCounters)
{
    EnsurePools();
    int tag = 0;
    void* p = Alloc(10, 4);
    EXPECT_EQ(GetUserData(p), nullptr); // new block: null
    const TMemoryStats s = Stats(4);
    EXPECT_EQ(SetUserData(p, &tag), &tag);
    EXPECT_EQ(GetUserData(p), &tag);
    EXPECT_EQ(Stats(4).setUserDataCalls, s.setUserDataCalls + 1);
    EXPECT_EQ(Stats(4).getUserDataCalls, s.getUserDataCalls + 1);
    Free(p);
    void* m = Alloc(100, 3);
    EXPECT_EQ(SetUserData(m, &tag), nullptr); // memory-space pools keep none
    EXPECT_EQ(GetUserData(m), nullptr);
    Free(m);
}

TEST(MemAllocator, PoolStack)
{
    Init(); // the stack is for use after initialisation (which pushes pool 1)
    EXPECT_EQ(GetDefaultPool(), 1);
    PushDefaultPool(0);
    EXPECT_EQ(GetDefaultPool(), 0);
    void* p = Alloc(20, kDefaultCategory);
    EXPECT_EQ(GetPoolIDFromPtr(p), 0);
    EXPECT_EQ(PopDefaultPool(), 0);
    EXPECT_EQ(GetDefaultPool(), 1);
    EXPECT_EQ(PopDefaultPool(), 1); // the last entry stays
    EXPECT_EQ(GetDefaultPool(), 1);
    Free(p);
}

TEST(MemAllocator, AddPoolOncePerNumber)
{
    EnsurePools();
    EXPECT_FALSE(AddPool(1, "Again", 0, 0, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    EXPECT_FALSE(AddPool(3, "Again", 0, 0, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    EXPECT_FALSE(AddPool(32, "Bad", 0, 0, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    EXPECT_FALSE(AddPool(-1, "Bad", 0, 0, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    EXPECT_STREQ(Stats(1).name, "System");
}

namespace {
int sHookAllocs = 0, sHookFrees = 0, sHookGets = 0;
TAllocDescr sPrev;
void* HookAlloc(unsigned size, int pool)
{
    ++sHookAllocs;
    return sPrev.Alloc(size, pool);
}
void* HookAlignedAlloc(unsigned size, unsigned a, int pool)
{
    ++sHookAllocs;
    return sPrev.AlignedAlloc(size, a, pool);
}
void HookFree(void* p)
{
    ++sHookFrees;
    sPrev.Free(p);
}
void HookAlignedFree(void* p)
{
    ++sHookFrees;
    sPrev.AlignedFree(p);
}
void* HookGetUserData(void* p)
{
    ++sHookGets;
    return sPrev.GetUserData(p);
}
} // namespace

TEST(MemAllocator, SetAndGetAllocator)
{
    const TAllocDescr builtin = GetAllocator();
    for (auto fn : {(void*)builtin.Alloc, (void*)builtin.AlignedAlloc, (void*)builtin.Free, (void*)builtin.AlignedFree,
                    (void*)builtin.Realloc, (void*)builtin.GetPoolIDFromPtr, (void*)builtin.SetUserData,
                    (void*)builtin.GetUserData, (void*)builtin.GetMemoryStatistics})
        EXPECT_NE(fn, nullptr);
    EXPECT_EQ(builtin.GetMemoryStatistics(-1), GetMemoryStatistics(-1));

    TAllocDescr hooks = builtin;
    hooks.Alloc = &HookAlloc;
    hooks.AlignedAlloc = &HookAlignedAlloc;
    hooks.Free = &HookFree;
    hooks.AlignedFree = &HookAlignedFree;
    hooks.GetUserData = &HookGetUserData;
    hooks.Realloc = nullptr; // ignored
    sPrev = SetAllocator(hooks);
    EXPECT_EQ(sPrev.Alloc, builtin.Alloc);
    EXPECT_EQ(GetAllocator().Alloc, &HookAlloc);
    EXPECT_NE(GetAllocator().Realloc, nullptr);

    void* p = Alloc(10, 0); // routed pool number reaches the hook
    EXPECT_EQ(GetPoolIDFromPtr(p), 0);
    void* a = AlignedAlloc(10, 64, 2);
    GetUserData(p);
    void* q = Realloc(p, 20, 0); // realloc reads user data through the descriptor
    Free(q);
    AlignedFree(a);
    EXPECT_EQ(sHookAllocs, 2);
    EXPECT_EQ(sHookFrees, 2);
    EXPECT_EQ(sHookGets, 2);

    const TAllocDescr back = SetAllocator(sPrev);
    EXPECT_EQ(back.Alloc, &HookAlloc);
    EXPECT_EQ(GetAllocator().Alloc, builtin.Alloc);
}

TEST(MemAllocator, LogOnAllocCounterIsHarmless)
{
    BeginLogOnAlloc("x");
    EndLogOnAlloc();
    EndLogOnAlloc(); // never below 0
    void* p = Alloc(1, 2);
    EXPECT_NE(p, nullptr);
    Free(p);
}

TEST(MemAllocator, PoolObjectsCountTheirBlocks)
{
    EnsurePools();
    CSystemMemoryPool pool("Local");
    pool.SetPoolID(20);
    EXPECT_EQ(pool.GetAllocatedBlockCount(), 0u);
    void* p = pool.Allocate(10);
    void* q = pool.AlignedAllocate(10, 128);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % 128, 0u);
    EXPECT_EQ(pool.GetAllocatedBlockCount(), 2u);
    EXPECT_TRUE(pool.HasOwnership(p));
    EXPECT_TRUE(pool.HasOwnership(q));
    EXPECT_EQ(pool.GetBlockSize(p), 10 + kH);
    EXPECT_EQ(pool.GetAvailableMemory(), 0u);
    EXPECT_EQ(pool.GetUsedMemory(), 0u);
    const auto* h = reinterpret_cast<const TSystemBlockHeader*>(static_cast<unsigned char*>(p) - kH);
    EXPECT_EQ(h->marker, kSystemBlockMarker);
    EXPECT_EQ(h->pool, 20);
    void* q2 = pool.Reallocate(q, 5000); // aligned block keeps its alignment
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q2) % 128, 0u);
    pool.Free(p);
    pool.AlignedFree(q2);
    EXPECT_EQ(pool.GetAllocatedBlockCount(), 0u);
    EXPECT_FALSE(pool.HasOwnership(p));
}

// A parked block stays in its pool's map but is none of its blocks: not
// owned, not counted, not taken out again, until it is unparked.
TEST(MemAllocator, AParkedBlockIsNoneOfThePoolsBlocksUntilUnparked)
{
    CSystemMemoryPool pool("Parking");
    pool.SetPoolID(21);
    void* p = pool.Allocate(40);
    void* other = pool.Allocate(40);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(other, nullptr);
    pool.Park(p);
    EXPECT_FALSE(pool.HasOwnership(p));
    EXPECT_EQ(pool.Disown(p), nullptr) << "a second free of a parked block is ignored";
    EXPECT_EQ(pool.GetAllocatedBlockCount(), 1u);
    EXPECT_TRUE(pool.HasOwnership(other));
    EXPECT_EQ(pool.Unpark(CSystemMemoryPool::HeaderOf(p), 24), p);
    EXPECT_TRUE(pool.HasOwnership(p));
    EXPECT_EQ(pool.GetBlockSize(p), 24 + kH);
    EXPECT_EQ(pool.GetAllocatedBlockCount(), 2u);
    pool.Free(p);
    pool.Free(other);
    EXPECT_EQ(pool.GetAllocatedBlockCount(), 0u);
    EXPECT_FALSE(pool.HasOwnership(p));
}

// Small plain blocks the allocator keeps after their free and hands out
// again: to every caller such a block behaves as a block fresh from the heap
// (statistics, fill, owner, user data, room), and a freed block reads as
// freed until it is handed out again.

TEST(MemKeptBlocks, HeapBytesCoverEveryRequestOfTheirStep)
{
    for (unsigned n = 0; n <= CSystemMemoryPool::kRecycleLimit + 64; ++n) {
        const unsigned bytes = CSystemMemoryPool::HeapBytes(n);
        EXPECT_GE(bytes, n + kH) << n;
        if (!CSystemMemoryPool::kKeepsFreedBlocks) {
            EXPECT_EQ(bytes, n + kH) << n << ": a sanitized build takes the bytes asked for";
        } else if (n + kH <= CSystemMemoryPool::kRecycleLimit) {
            EXPECT_EQ(bytes % CSystemMemoryPool::kRecycleStep, 0u) << n;
            EXPECT_LT(bytes - (n + kH), CSystemMemoryPool::kRecycleStep) << n;
        } else {
            EXPECT_EQ(bytes, n + kH) << n;
        }
    }
}

// Blocks freed and asked for again, of many sizes and through every kind of
// call: each comes back counted, filled and owned as a new one, and every
// byte it was asked for is usable (a sanitized build checks the room).
TEST(MemKeptBlocks, AFreedBlockAskedForAgainIsANewBlockInEveryWay)
{
    Init();
    struct TCase {
        unsigned size;
        bool fill;
    } cases[] = {{0, true}, {1, true}, {16, false}, {40, true}, {100, false}, {1000, true}, {2000, true}, {5000, true}};
    for (const TCase& c : cases) {
        for (int round = 0; round < 3; ++round) {
            const TMemoryStats before = Stats(kPoolSystem);
            void* p = c.fill ? Alloc(c.size, kPoolSystem) : AllocUnfilled(c.size, kPoolSystem);
            ASSERT_NE(p, nullptr);
            const TMemoryStats held = Stats(kPoolSystem);
            EXPECT_EQ(held.allocCalls - before.allocCalls, 1u) << c.size;
            EXPECT_EQ(held.blocksInUse - before.blocksInUse, 1u) << c.size;
            EXPECT_EQ(held.bytesInUse - before.bytesInUse, c.size + kH) << c.size;
            EXPECT_EQ(GetPoolIDFromPtr(p), kPoolSystem) << c.size;
            EXPECT_EQ(GetUserData(p), nullptr) << c.size;
            if (c.fill) EXPECT_TRUE(AllFF(p, c.size)) << c.size << " round " << round;
            if (c.size) std::memset(p, round, c.size);
            (void)SetUserData(p, p);
            Free(p);
            const TMemoryStats after = Stats(kPoolSystem);
            EXPECT_EQ(after.freeCalls - held.freeCalls, 1u) << c.size;
            EXPECT_EQ(after.blocksInUse, before.blocksInUse) << c.size;
            EXPECT_EQ(after.bytesInUse, before.bytesInUse) << c.size;
        }
    }
}

#if !defined(QOR_TEST_ASAN)
// A kept block is nobody's: freeing it again or asking who owns it changes
// nothing, and a block handed to another system pool belongs to that pool.
// (A sanitized build keeps no block: asking about a freed one is a use
// after free there.)
TEST(MemKeptBlocks, AKeptBlockIsNoPoolsUntilHandedOutAgain)
{
    Init();
    void* p = Alloc(48, kPoolSystem);
    ASSERT_NE(p, nullptr);
    Free(p);
    const TMemoryStats global = Stats(-1);
    EXPECT_EQ(GetPoolIDFromPtr(p), -1);
    EXPECT_EQ(GetUserData(p), nullptr);
    EXPECT_EQ(SetUserData(p, p), nullptr);
    EXPECT_EQ(Realloc(p, 16, kPoolSystem), nullptr);
    Free(p); // a second free of a kept block is ignored, as of any freed one
    const TMemoryStats same = Stats(-1);
    EXPECT_EQ(same.freeCalls, global.freeCalls);
    EXPECT_EQ(same.blocksInUse, global.blocksInUse);

    std::vector<void*> debug;
    for (int i = 0; i < 4; ++i) {
        debug.push_back(Alloc(48, kPoolDebug));
        ASSERT_NE(debug.back(), nullptr);
        EXPECT_EQ(GetPoolIDFromPtr(debug.back()), kPoolDebug);
        EXPECT_TRUE(AllFF(debug.back(), 48));
    }
    for (void* q : debug) Free(q);
}
#endif

// A block that the heap resized (grown or shrunk in place, or moved) and
// that is then freed serves a later request of its new step in full.
TEST(MemKeptBlocks, ResizedBlocksKeepTheRoomOfTheirStep)
{
    Init();
    for (unsigned from : {8u, 200u, 3000u}) {
        for (unsigned to : {1u, 40u, 500u, 2000u - kH}) {
            void* p = Alloc(from, kPoolSystem);
            ASSERT_NE(p, nullptr);
            void* q = Realloc(p, to, kPoolSystem);
            ASSERT_NE(q, nullptr) << from << " -> " << to;
            Free(q);
            // Every request of the same step may be handed that block: it
            // must hold the step's largest request.
            const unsigned largest = CSystemMemoryPool::HeapBytes(to) - kH;
            std::vector<void*> blocks;
            for (int i = 0; i < 4; ++i) {
                void* r = Alloc(largest, kPoolSystem);
                ASSERT_NE(r, nullptr);
                std::memset(r, 0x33, largest);
                blocks.push_back(r);
            }
            for (void* r : blocks) Free(r);
        }
    }
}

// Many blocks freed at once: those past the kept bound go back to the heap,
// and the statistics do not tell the two apart.
TEST(MemKeptBlocks, ABurstOfFreesIsCountedAsEver)
{
    Init();
    const TMemoryStats before = Stats(kPoolSystem);
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i) {
        blocks.push_back(Alloc(64 + (i % 5) * 8, kPoolSystem));
        ASSERT_NE(blocks.back(), nullptr);
    }
    for (void* p : blocks) Free(p);
    const TMemoryStats after = Stats(kPoolSystem);
    EXPECT_EQ(after.allocCalls - before.allocCalls, 200u);
    EXPECT_EQ(after.freeCalls - before.freeCalls, 200u);
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
}

#if defined(QOR_TEST_ASAN)
// A sanitized build keeps no freed block and asks the heap for the bytes
// requested: the heap's red zone starts right after them, and a freed block
// goes to its quarantine, which sees any read of it.
TEST(MemKeptBlocks, ASanitizedBuildHandsEveryFreedBlockToTheHeap)
{
    Init();
    for (unsigned n : {1u, 32u, 500u}) {
        auto* p = static_cast<unsigned char*>(Alloc(n, kPoolSystem));
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(__asan_address_is_poisoned(p));
        EXPECT_FALSE(__asan_address_is_poisoned(p + n - 1)) << n;
        EXPECT_TRUE(__asan_address_is_poisoned(p + n)) << n << ": the byte past the block is the heap's red zone";
        Free(p);
        EXPECT_TRUE(__asan_address_is_poisoned(p)) << n;
        EXPECT_TRUE(__asan_address_is_poisoned(p + n - 1)) << n;
    }
}
#endif
