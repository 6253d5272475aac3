// Small plain blocks the allocator keeps after their free and hands out
// again: to every caller such a block behaves as a block fresh from the heap
// (statistics, fill, owner, user data, room), and a freed block reads as
// freed until it is handed out again.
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

constexpr unsigned kHead = CSystemMemoryPool::kHeaderSize;

TMemoryStats PoolStats(int pool) { return *GetMemoryStatistics(pool); }

bool AllBytesFF(const void* p, unsigned n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (unsigned i = 0; i < n; ++i)
        if (b[i] != 0xFF) return false;
    return true;
}

} // namespace

TEST(MemKeptBlocks, HeapBytesCoverEveryRequestOfTheirStep)
{
    for (unsigned n = 0; n <= CSystemMemoryPool::kRecycleLimit + 64; ++n) {
        const unsigned bytes = CSystemMemoryPool::HeapBytes(n);
        EXPECT_GE(bytes, n + kHead) << n;
        if (n + kHead <= CSystemMemoryPool::kRecycleLimit) {
            EXPECT_EQ(bytes % CSystemMemoryPool::kRecycleStep, 0u) << n;
            EXPECT_LT(bytes - (n + kHead), CSystemMemoryPool::kRecycleStep) << n;
        } else {
            EXPECT_EQ(bytes, n + kHead) << n;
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
            const TMemoryStats before = PoolStats(kPoolSystem);
            void* p = c.fill ? Alloc(c.size, kPoolSystem) : AllocUnfilled(c.size, kPoolSystem);
            ASSERT_NE(p, nullptr);
            const TMemoryStats held = PoolStats(kPoolSystem);
            EXPECT_EQ(held.allocCalls - before.allocCalls, 1u) << c.size;
            EXPECT_EQ(held.blocksInUse - before.blocksInUse, 1u) << c.size;
            EXPECT_EQ(held.bytesInUse - before.bytesInUse, c.size + kHead) << c.size;
            EXPECT_EQ(GetPoolIDFromPtr(p), kPoolSystem) << c.size;
            EXPECT_EQ(GetUserData(p), nullptr) << c.size;
            if (c.fill) EXPECT_TRUE(AllBytesFF(p, c.size)) << c.size << " round " << round;
            if (c.size) std::memset(p, round, c.size);
            (void)SetUserData(p, p);
            Free(p);
            const TMemoryStats after = PoolStats(kPoolSystem);
            EXPECT_EQ(after.freeCalls - held.freeCalls, 1u) << c.size;
            EXPECT_EQ(after.blocksInUse, before.blocksInUse) << c.size;
            EXPECT_EQ(after.bytesInUse, before.bytesInUse) << c.size;
        }
    }
}

// A kept block is nobody's: freeing it again or asking who owns it changes
// nothing, and a block handed to another system pool belongs to that pool.
TEST(MemKeptBlocks, AKeptBlockIsNoPoolsUntilHandedOutAgain)
{
    Init();
    void* p = Alloc(48, kPoolSystem);
    ASSERT_NE(p, nullptr);
    Free(p);
    const TMemoryStats global = PoolStats(-1);
    EXPECT_EQ(GetPoolIDFromPtr(p), -1);
    EXPECT_EQ(GetUserData(p), nullptr);
    EXPECT_EQ(SetUserData(p, p), nullptr);
    EXPECT_EQ(Realloc(p, 16, kPoolSystem), nullptr);
    Free(p); // a second free of a kept block is ignored, as of any freed one
    const TMemoryStats same = PoolStats(-1);
    EXPECT_EQ(same.freeCalls, global.freeCalls);
    EXPECT_EQ(same.blocksInUse, global.blocksInUse);

    std::vector<void*> debug;
    for (int i = 0; i < 4; ++i) {
        debug.push_back(Alloc(48, kPoolDebug));
        ASSERT_NE(debug.back(), nullptr);
        EXPECT_EQ(GetPoolIDFromPtr(debug.back()), kPoolDebug);
        EXPECT_TRUE(AllBytesFF(debug.back(), 48));
    }
    for (void* q : debug) Free(q);
}

// A block that the heap resized (grown or shrunk in place, or moved) and
// that is then freed serves a later request of its new step in full.
TEST(MemKeptBlocks, ResizedBlocksKeepTheRoomOfTheirStep)
{
    Init();
    for (unsigned from : {8u, 200u, 3000u}) {
        for (unsigned to : {1u, 40u, 500u, 2000u - kHead}) {
            void* p = Alloc(from, kPoolSystem);
            ASSERT_NE(p, nullptr);
            void* q = Realloc(p, to, kPoolSystem);
            ASSERT_NE(q, nullptr) << from << " -> " << to;
            Free(q);
            // Every request of the same step may be handed that block: it
            // must hold the step's largest request.
            const unsigned largest = CSystemMemoryPool::HeapBytes(to) - kHead;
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
    const TMemoryStats before = PoolStats(kPoolSystem);
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i) {
        blocks.push_back(Alloc(64 + (i % 5) * 8, kPoolSystem));
        ASSERT_NE(blocks.back(), nullptr);
    }
    for (void* p : blocks) Free(p);
    const TMemoryStats after = PoolStats(kPoolSystem);
    EXPECT_EQ(after.allocCalls - before.allocCalls, 200u);
    EXPECT_EQ(after.freeCalls - before.freeCalls, 200u);
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
}

#if defined(QOR_TEST_ASAN)
// A sanitized build still sees a read of a freed block, kept or not.
TEST(MemKeptBlocks, AKeptBlockIsPoisonedInSanitizedBuilds)
{
    Init();
    for (unsigned n : {1u, 32u, 500u}) {
        auto* p = static_cast<unsigned char*>(Alloc(n, kPoolSystem));
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(__asan_address_is_poisoned(p));
        Free(p);
        EXPECT_TRUE(__asan_address_is_poisoned(p)) << n;
        EXPECT_TRUE(__asan_address_is_poisoned(p + n - 1)) << n;
    }
}
#endif
