// Memory spaces over a fixed block.
#include "sal/mem/MemorySpace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// Owns the memory that a space lives in, so it must outlive every use of that space. The
// allocation is rounded up because `aligned_alloc` wants a multiple of the alignment: 505 becomes
// 512. `size` keeps the number asked for.
struct Block {
    explicit Block(size_t n) : mem(static_cast<unsigned char*>(std::aligned_alloc(16, (n + 15) & ~size_t(15)))), size(n)
    {}
    ~Block() { std::free(mem); }
    unsigned char* mem;
    size_t size;
};

// The chunk a request should take: 4 bytes of overhead, then rounded up to a multiple of 16. 12
// gives 16, 13 gives 32 and 100 gives 112.
size_t ExpectedChunk(size_t n)
{
    const size_t c = (n + 4 + 15) & ~size_t(15);
    return c < 16 ? 16 : c;
}

} // namespace

TEST(MSpace, CreateLimits)
{
    Block b(4096);
    // The smallest accepted size is pinned from both sides, 504 and 505.
    EXPECT_EQ(create_mspace_with_base(b.mem, 504, 0), nullptr);
    EXPECT_NE(create_mspace_with_base(b.mem, 505, 0), nullptr);
    EXPECT_NE(create_mspace_with_base(b.mem + 1, 505, 0), nullptr); // unaligned base
    EXPECT_NE(create_mspace_with_base(b.mem, 4096, 0), nullptr);
    // This is 4600 bytes short of 4 GiB, far more than the block holds. The refusal must come from
    // the size alone, before memory past the block is touched.
    EXPECT_EQ(create_mspace_with_base(b.mem, size_t(0xFFFFFFFFu) + 1 - 4600, 0), nullptr);
    // Without a block from the caller there is no space at all, even for a moderate size.
    EXPECT_EQ(create_mspace(1 << 20, 0), nullptr);
}

TEST(MSpace, TinySpaceServesNothingSafely)
{
    // The smallest space that can be created has no room left for even a one-byte request. It must
    // answer with null and not hand out memory past its end.
    Block b(505);
    mspace m = create_mspace_with_base(b.mem, 505, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mspace_malloc(m, 1), nullptr);
    EXPECT_EQ(mspace_getchunksize(m, b.mem + 400), 0u);
}

TEST(MSpace, ChunkSizesAndAlignment)
{
    Block b(1 << 16);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    ASSERT_NE(m, nullptr);
    // Several sizes sit next to a rounding step: 12 and 13 give chunks of 16 and 32, 28 and 29
    // give 32 and 48. Zero is a valid request and gets a block too. Each block is freed before the
    // next request, so the sizes don't affect each other.
    for (size_t n : {0, 1, 12, 13, 20, 28, 29, 100, 244, 245, 1000, 5000}) {
        void* p = mspace_malloc(m, n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(mspace_getchunksize(m, p), ExpectedChunk(n)) << n;
        EXPECT_GE(mspace_usable_size(m, p), n);
        // Fills all the bytes asked for, so that a chunk that is too short would damage the
        // bookkeeping used by the free that follows.
        std::memset(p, 0xCD, n);
        mspace_free(m, p);
        EXPECT_EQ(mspace_getchunksize(m, p), 0u) << n; // freed
    }
    EXPECT_EQ(mspace_getchunksize(m, nullptr), 0u);
    EXPECT_EQ(mspace_getchunksize(m, b.mem), 0u); // below the lowest chunk
    int outside;
    // An address outside the space gives 0 here, while freeing one ends the process, as a death
    // test below shows.
    EXPECT_EQ(mspace_getchunksize(m, &outside), 0u);
    mspace_free(m, nullptr);
}

TEST(MSpace, ExhaustionAndRecovery)
{
    Block b(8192);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    ASSERT_NE(m, nullptr);
    std::vector<void*> live;
    // Ends when the space is full. At 112 bytes a chunk, 8192 bytes could never hold more than 73,
    // and the bound of 30 below leaves ample room for the space's own data.
    for (;;) {
        void* p = mspace_malloc(m, 100);
        if (!p) break;
        live.push_back(p);
    }
    ASSERT_GT(live.size(), 30u);
    EXPECT_EQ(mspace_malloc(m, 100), nullptr);
    // A size just under the 32-bit limit must be refused even though adding overhead and rounding
    // brings it close to wrapping.
    EXPECT_EQ(mspace_malloc(m, size_t(0xFFFFFFFFu) - 63), nullptr);
    // One freed chunk must be enough for one request of the same size, even when the space is
    // otherwise full.
    mspace_free(m, live.back());
    live.pop_back();
    void* again = mspace_malloc(m, 100);
    EXPECT_NE(again, nullptr);
    live.push_back(again);
    for (void* p : live) mspace_free(m, p);
    // Everything merged back: one big block fits again.
    EXPECT_NE(mspace_malloc(m, 7000), nullptr);
}

TEST(MSpace, ReallocInPlaceGrowShrinkAndMove)
{
    Block b(1 << 16);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    auto* a = static_cast<unsigned char*>(mspace_malloc(m, 100));
    for (int i = 0; i < 100; ++i) a[i] = static_cast<unsigned char>(i);
    // Next to the free rest of the space: grows in place.
    auto* a2 = static_cast<unsigned char*>(mspace_realloc(m, a, 1000));
    // The same address proves that nothing moved. The loop after it checks that growing left the
    // old bytes alone.
    EXPECT_EQ(a2, a);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a2[i], i);
    // Shrinks in place.
    EXPECT_EQ(mspace_realloc(m, a2, 50), a2);
    EXPECT_EQ(mspace_getchunksize(m, a2), ExpectedChunk(50));
    // Blocked by a neighbour: moves and copies.
    void* wall = mspace_malloc(m, 16);
    // 4000 bytes can't fit between the block and `wall`, so the block must move. Just 50 bytes are
    // checked afterwards, because the shrink gave up the rest.
    auto* a3 = static_cast<unsigned char*>(mspace_realloc(m, a2, 4000));
    ASSERT_NE(a3, nullptr);
    EXPECT_NE(a3, a2);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(a3[i], i);
    // The move frees the old place, so the old pointer must not be used or freed again.
    EXPECT_EQ(mspace_getchunksize(m, a2), 0u);
    // Zero size keeps a block.
    void* z = mspace_realloc(m, a3, 0);
    // Size 0 doesn't act as a free: the result is a live block of the smallest chunk, and the
    // caller still has to free it.
    EXPECT_NE(z, nullptr);
    EXPECT_EQ(mspace_getchunksize(m, z), 16u);
    // Impossible size: null, block intact.
    EXPECT_EQ(mspace_realloc(m, z, 1 << 20), nullptr);
    EXPECT_EQ(mspace_realloc(m, z, size_t(0xFFFFFFFFu)), nullptr);
    EXPECT_EQ(mspace_getchunksize(m, z), 16u);
    // With a null block, realloc works as a plain allocation: 30 + 4 rounds up to 48.
    void* n = mspace_realloc(m, nullptr, 30);
    EXPECT_EQ(mspace_getchunksize(m, n), ExpectedChunk(30));
    mspace_free(m, n);
    mspace_free(m, z);
    mspace_free(m, wall);
}

TEST(MSpace, Memalign)
{
    Block b(1 << 16);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    void* filler = mspace_malloc(m, 24); // make the next free address unaligned for 64
    void* p = mspace_memalign(m, 64, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    EXPECT_GE(mspace_usable_size(m, p), 100u);
    // A large alignment for a tiny request skips a lot of memory. The skipped part must go back to
    // the space, which the 60000-byte request at the end depends on.
    void* q = mspace_memalign(m, 4096, 10);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % 4096, 0u);
    void* r = mspace_memalign(m, 48, 10); // raised to 64
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r) % 64, 0u);
    // An alignment below 16 doesn't weaken the usual one of 16.
    void* s = mspace_memalign(m, 8, 10);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % 16, 0u);
    // The alignment alone is larger than the whole space, so the answer is null.
    EXPECT_EQ(mspace_memalign(m, 1 << 20, 10), nullptr);
    for (void* x : {p, q, r, s, filler}) mspace_free(m, x);
    EXPECT_NE(mspace_malloc(m, 60000), nullptr); // all merged again
}

TEST(MSpace, CallocZeroes)
{
    Block b(4096);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    // Dirties a block of the size that calloc will ask for and frees it, so zeroes found later
    // must have been written and weren't just there from the start.
    auto* p = static_cast<unsigned char*>(mspace_malloc(m, 64));
    std::memset(p, 0xFF, 64);
    mspace_free(m, p);
    auto* c = static_cast<unsigned char*>(mspace_calloc(m, 8, 8));
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(c[i], 0);
    // The product doesn't fit in `size_t`, so the multiplication has to be checked before the size
    // is used.
    EXPECT_EQ(mspace_calloc(m, size_t(-1) / 2, 4), nullptr);
    // Destroying and trimming both report 0 bytes released, since the memory belongs to `Block`.
    EXPECT_EQ(destroy_mspace(m), 0u);
    EXPECT_EQ(mspace_trim(m, 0), 0);
}

TEST(MSpace, RandomisedAgainstModel)
{
    Block b(1 << 20);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    // The fixed seed makes every run repeat the same numbers, so a failure can be reproduced.
    std::mt19937 rng(1234);
    // Ordered by address, so the neighbours of a new block can be found for the overlap check.
    std::map<unsigned char*, std::pair<size_t, unsigned char>> live; // block -> (size, fill byte)
    auto check = [&](unsigned char* p) {
        auto& [n, v] = live[p];
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], v);
    };
    for (int step = 0; step < 20000; ++step) {
        // Half of the steps allocate, three in ten free and two in ten resize. With nothing live,
        // the step allocates whatever was drawn.
        const int op = rng() % 10;
        if (op < 5 || live.empty()) {
            size_t n = (rng() % 4 == 0) ? rng() % 5000 : rng() % 200;
            // About one request in eight is aligned, to a power of two from 32 to 512.
            unsigned char* p = static_cast<unsigned char*>(
                (rng() % 8 == 0) ? mspace_memalign(m, size_t(32) << (rng() % 5), n) : mspace_malloc(m, n));
            // Null is a valid answer when no free chunk is large enough, so the model stays
            // unchanged.
            if (!p) continue;
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
            // No overlap with a live block.
            auto it = live.upper_bound(p);
            // `it` is the first live block above `p`, and the new block must end before it starts.
            // The block before `it` must end at or before `p`. Live blocks don't overlap each
            // other, so these two checks cover the whole map.
            if (it != live.end()) {
                ASSERT_LE(p + n, it->first);
            }
            if (it != live.begin()) {
                --it;
                ASSERT_LE(it->first + it->second.first, p);
            }
            const unsigned char v = static_cast<unsigned char>(rng());
            std::memset(p, v, n);
            live[p] = {n, v};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            unsigned char* p = it->first;
            check(p);
            if (op < 8) {
                mspace_free(m, p);
                live.erase(p);
            } else {
                const size_t n = rng() % 3000;
                auto* q = static_cast<unsigned char*>(mspace_realloc(m, p, n));
                // A failed realloc leaves the old block alive, so its entry in the model stays.
                if (!q) continue;
                // Copies the size and fill byte out, because the entry is erased on the next line.
                // The erase comes before the insert since `q` may be the same address as `p`.
                const auto [oldN, v] = live[p];
                live.erase(p);
                // Just the shorter of the two sizes is preserved. The block is then refilled over
                // its new length, so the next check can expect one byte value throughout.
                for (size_t i = 0; i < std::min(oldN, n); ++i) ASSERT_EQ(q[i], v);
                std::memset(q, v, n);
                live[q] = {n, v};
            }
        }
    }
    for (auto& [p, info] : live) mspace_free(m, p);
    EXPECT_NE(mspace_malloc(m, (1 << 20) - 1024), nullptr); // fully coalesced
}

TEST(MSpace, TopChunkIsCutLastAndTakenBackOnFree)
{
    Block b(4096);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    void* a = mspace_malloc(m, 100);
    void* c = mspace_malloc(m, 100);
    EXPECT_EQ(static_cast<unsigned char*>(c) - static_cast<unsigned char*>(a), 112); // cut from the top in order
    mspace_free(m, a);
    EXPECT_EQ(mspace_malloc(m, 100), a); // a freed chunk is reused before the top

    // Take the top to its last byte: the final request gets the whole rest,
    // even when that is a little more than asked for.
    std::vector<void*> live{a, c};
    size_t chunk = 0;
    // Keeps the size of the last chunk served, the one that may have taken the leftover: at least
    // 208 for a request of 200.
    while (void* p = mspace_malloc(m, 200)) {
        live.push_back(p);
        chunk = mspace_getchunksize(m, p);
    }
    EXPECT_GE(chunk, ExpectedChunk(200));
    void* tail = mspace_malloc(m, 0); // whatever is left is smaller than a 200-byte chunk
    if (tail) live.push_back(tail);
    // Freed in an order that leaves holes first: all of it merges back into one top.
    for (size_t i = 1; i < live.size(); i += 2) mspace_free(m, live[i]);
    for (size_t i = 0; i < live.size(); i += 2) mspace_free(m, live[i]);
    void* whole = mspace_malloc(m, 3000);
    // `a` was the first chunk cut, so a fully merged space starts there again.
    EXPECT_EQ(whole, a);
    mspace_free(m, whole);
}

TEST(MSpaceDeathTest, DoubleFreeIntoTopEndsProcess)
{
    // In this style the child process runs the test again from its start, and the fatal call
    // happens there. The parent's space is untouched by it and can be used afterwards.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Block b(4096);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    void* a = mspace_malloc(m, 32);
    void* last = mspace_malloc(m, 32);
    mspace_free(m, last); // merges into the top chunk
    // The empty pattern accepts whatever is printed, so just the end of the process counts.
    EXPECT_DEATH(mspace_free(m, last), "");
    mspace_free(m, a);
    EXPECT_DEATH(mspace_free(m, a), ""); // the top now starts at a
}

TEST(MSpaceDeathTest, DoubleFreeEndsProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Block b(4096);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    void* a = mspace_malloc(m, 32);
    void* mid = mspace_malloc(m, 32);
    // `c` lies between `mid` and the top and `a` is still live, so the freed `mid` stays a free
    // chunk by itself. This differs from the test above, where the chunk is absorbed by the top.
    void* c = mspace_malloc(m, 32);
    mspace_free(m, mid);
    EXPECT_DEATH(mspace_free(m, mid), "");
    mspace_free(m, a);
    mspace_free(m, c);
}

TEST(MSpaceDeathTest, ForeignPointerEndsProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Block b(4096);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    int local = 0;
    EXPECT_DEATH(mspace_free(m, &local), "");
    // Being inside the space is not enough: no block was ever handed out at this address.
    EXPECT_DEATH(mspace_free(m, b.mem + 600), ""); // inside the space, not a block
}

TEST(MSpace, StatsPrinter)
{
    Block b(4096);
    mspace m = create_mspace_with_base(b.mem, b.size, 0);
    void* p = mspace_malloc(m, 100);
    // The figures go to the error stream, so the capture has to start before the call.
    testing::internal::CaptureStderr();
    mspace_malloc_stats(m);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("max system bytes = "), std::string::npos);
    // The count is in chunks and not in requested bytes: 100 asked for shows as 112. The padding
    // is part of the match.
    EXPECT_NE(out.find("in use bytes     =        112"), std::string::npos) << out;
    mspace_free(m, p);
}
