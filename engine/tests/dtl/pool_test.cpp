#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dtl/pool.h"
#include "vyn/mem/memory.h"

#ifdef QOR_DTL_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace qor::dtl;

namespace {

struct Obj48 {
    unsigned char mBytes[48];
};

// Collects the addresses that ForAll visits.
struct Collector {
    std::vector<void*> mSeen;
    bool mAnswer = true;
    bool Visit(void* p)
    {
        mSeen.push_back(p);
        return mAnswer;
    }
};

template <class Pool> class PoolTest : public ::testing::Test {
protected:
    Pool mPool;
};
using Flavours = ::testing::Types<rawPool<dlList>, rawPool<vector>>;
TYPED_TEST_SUITE(PoolTest, Flavours);

TYPED_TEST(PoolTest, PerPageFollowsTheTrailerSize)
{
    ASSERT_TRUE(this->mPool.Init(48, 8192, "Pool for tests", 7));
    const auto trailer = static_cast<std::uint32_t>(sizeof(typename TypeParam::TPage));
    EXPECT_EQ(this->mPool.GetObjectsPerPage(), (8192 - trailer) / 48);
    EXPECT_EQ(this->mPool.GetObjectsPerPage(), 170u);
    EXPECT_STREQ(this->mPool.GetName(), "Pool for tests");
    EXPECT_EQ(this->mPool.GetUserWord(), 7u);
    EXPECT_EQ(this->mPool.GetPageCount(), 0u) << "Init allocates nothing";

    TypeParam tooSmall;
    EXPECT_FALSE(tooSmall.Init(48, 40, "tiny", 0));
    EXPECT_EQ(tooSmall.Alloc(), nullptr);
    TypeParam zero;
    EXPECT_FALSE(zero.Init(0, 4096, "zero", 0));
    EXPECT_EQ(zero.Alloc(), nullptr);
}

TYPED_TEST(PoolTest, PagesComeAndGo)
{
    TypeParam& pool = this->mPool;
    ASSERT_TRUE(pool.Init(48, 1024, "pages", 0));
    const std::uint32_t perPage = pool.GetObjectsPerPage();
    std::vector<unsigned char*> first;
    for (std::uint32_t i = 0; i < perPage; ++i) first.push_back(static_cast<unsigned char*>(pool.Alloc()));
    for (std::uint32_t i = 1; i < perPage; ++i) EXPECT_EQ(first[i], first[i - 1] + 48) << "ascending slots";
    EXPECT_EQ(pool.GetPageCount(), 1u);

    void* extra = pool.Alloc();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(pool.GetPageCount(), 2u);
    EXPECT_EQ(pool.GetLiveCount(), perPage + 1);

    pool.Free(first[0] + 1); // not a slot start
    int outside = 0;
    pool.Free(&outside); // not in any page
    EXPECT_EQ(pool.GetLiveCount(), perPage + 1);

    // Where the next object comes from after a free in the older page: the
    // list flavour moves that page to the front, the vector flavour keeps
    // taking from its newest page.
    pool.Free(first[5]);
    void* next = pool.Alloc();
    if constexpr (std::is_same_v<TypeParam, rawPool<dlList>>)
        EXPECT_EQ(next, first[5]);
    else
        EXPECT_EQ(next, static_cast<unsigned char*>(extra) + 48);
    if (next != first[5]) {
        pool.Free(next);
        first[5] = nullptr; // already back in the pool; Free(null) is ignored
    }

    for (unsigned char* p : first) pool.Free(p);
    EXPECT_EQ(pool.GetPageCount(), 1u) << "a page that empties is given back";
    pool.Free(extra);
    EXPECT_EQ(pool.GetPageCount(), 1u) << "the last page stays";
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    EXPECT_EQ(pool.Alloc(), extra) << "the kept page is reused";
    pool.Free(extra);
}

TYPED_TEST(PoolTest, ForAllVisitsLiveObjectsInSlotOrder)
{
    TypeParam& pool = this->mPool;
    ASSERT_TRUE(pool.Init(16, 512, "visit", 0));
    Collector c;
    delegate<bool(void*)> visit(&c, &Collector::Visit);
    EXPECT_TRUE(pool.ForAll(visit));
    EXPECT_TRUE(c.mSeen.empty()) << "an empty pool calls nothing";

    std::vector<void*> live;
    for (int i = 0; i < 6; ++i) live.push_back(pool.Alloc());
    pool.Free(live[2]);
    pool.Free(live[4]);
    EXPECT_TRUE(pool.ForAll(visit));
    EXPECT_EQ(c.mSeen, (std::vector<void*>{live[0], live[1], live[3], live[5]}));
    EXPECT_TRUE(pool.ForAll(delegate<bool(void*)>())) << "an empty delegate calls nothing";

    c.mSeen.clear();
    c.mAnswer = false;
    const bool result = pool.ForAll(visit);
    EXPECT_EQ(c.mSeen.size(), 4u) << "every object is visited even after a false";
    // Only the list flavour passes the false on.
    EXPECT_EQ(result, (std::is_same_v<TypeParam, rawPool<vector>>));
    pool.ClearAll(nullptr);
}

// Pages taken without the allocator's fill must serve exactly as filled ones:
// the same slots in the same order, the same page counts, the same objects
// visited. Both pools run one sequence of allocations and frees side by side.
TYPED_TEST(PoolTest, UnfilledPagesServeAsFilledOnes)
{
    TypeParam& filled = this->mPool;
    TypeParam unfilled;
    EXPECT_FALSE(filled.GetUnfilledPages()) << "pages are filled unless asked";
    ASSERT_TRUE(filled.Init(40, 512, "filled", 0));
    ASSERT_TRUE(unfilled.Init(40, 512, "unfilled", 0));
    unfilled.SetUnfilledPages(true);
    EXPECT_TRUE(unfilled.GetUnfilledPages());

    std::vector<unsigned char*> a, b;
    const auto step = [&](int i) {
        if (i % 5 == 3 && !a.empty()) {
            const std::size_t k = (std::size_t(i) * 7) % a.size();
            filled.Free(a[k]);
            unfilled.Free(b[k]);
            a.erase(a.begin() + static_cast<std::ptrdiff_t>(k));
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
        a.push_back(static_cast<unsigned char*>(filled.Alloc()));
        b.push_back(static_cast<unsigned char*>(unfilled.Alloc()));
        ASSERT_NE(a.back(), nullptr);
        ASSERT_NE(b.back(), nullptr);
        // Each object is written in full before use, as the pool's owner must.
        std::memset(a.back(), i, 40);
        std::memset(b.back(), i, 40);
    };
    for (int i = 0; i < 200; ++i) step(i);
    EXPECT_EQ(unfilled.GetPageCount(), filled.GetPageCount());
    EXPECT_EQ(unfilled.GetLiveCount(), filled.GetLiveCount());

    // Same visit order, and every live object still holds what was written.
    Collector ca, cb;
    (void)filled.ForAll(delegate<bool(void*)>(&ca, &Collector::Visit));
    (void)unfilled.ForAll(delegate<bool(void*)>(&cb, &Collector::Visit));
    ASSERT_EQ(ca.mSeen.size(), a.size());
    ASSERT_EQ(cb.mSeen.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ia = std::find(a.begin(), a.end(), ca.mSeen[i]) - a.begin();
        const auto ib = std::find(b.begin(), b.end(), cb.mSeen[i]) - b.begin();
        EXPECT_EQ(ia, ib) << "visit " << i;
        EXPECT_EQ(std::memcmp(a[std::size_t(ia)], b[std::size_t(ib)], 40), 0);
    }
    filled.ClearAll(nullptr);
    unfilled.ClearAll(nullptr);
}

int gDestroyed = 0;
void CountDestroy(void*) { ++gDestroyed; }

TYPED_TEST(PoolTest, ClearAllCallsEveryLiveObject)
{
    TypeParam& pool = this->mPool;
    ASSERT_TRUE(pool.Init(24, 256, "clear", 0));
    std::vector<void*> live;
    for (int i = 0; i < 25; ++i) live.push_back(pool.Alloc());
    ASSERT_GT(pool.GetPageCount(), 1u);
    pool.Free(live[0]);
    gDestroyed = 0;
    pool.ClearAll(&CountDestroy);
    EXPECT_EQ(gDestroyed, 24);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    if constexpr (std::is_same_v<TypeParam, rawPool<dlList>>) {
        EXPECT_GT(pool.GetPageCount(), 1u) << "the list flavour keeps its pages";
        void* again = pool.Alloc();
        ASSERT_NE(again, nullptr);
        pool.Free(again);
    } else {
        EXPECT_EQ(pool.GetPageCount(), 0u) << "the vector flavour frees every page";
    }
}

TYPED_TEST(PoolTest, EndKeepsPagesThatStillHoldObjects)
{
    TypeParam& pool = this->mPool;
    ASSERT_TRUE(pool.Init(32, 256, "end", 0));
    const std::uint32_t perPage = pool.GetObjectsPerPage();
    std::vector<void*> objs;
    for (std::uint32_t i = 0; i < 3 * perPage; ++i) objs.push_back(pool.Alloc());
    // Keep the first object of the oldest page alive; empty the other pages.
    for (std::uint32_t i = 1; i < objs.size(); ++i) pool.Free(objs[i]);
    pool.End();
    EXPECT_EQ(pool.GetPageCount(), 0u);
    // The page is still ours to read; the first slot is the page's start.
    static_cast<unsigned char*>(objs[0])[0] = 1;
    qor::vyn::mem::Free(objs[0]);
}

TEST(ListPool, EndGivesBackEmptyPagesAfterClearAll)
{
    // ClearAll leaves every page allocated and empty; End must free all of
    // them but the one that holds the object taken afterwards (the leak
    // checker reports any other).
    rawPool<dlList> pool;
    ASSERT_TRUE(pool.Init(32, 256, "end", 0));
    for (int i = 0; i < 40; ++i) ASSERT_NE(pool.Alloc(), nullptr);
    const std::uint32_t pages = pool.GetPageCount();
    pool.ClearAll(nullptr);
    EXPECT_EQ(pool.GetPageCount(), pages);
    void* kept = pool.Alloc();
    pool.End();
    EXPECT_EQ(pool.GetObjectSize(), 0u);
    EXPECT_EQ(pool.Alloc(), nullptr) << "an ended pool hands out nothing";
    // The slot came from the front page, whose start is a whole block.
    qor::vyn::mem::Free(kept);
}

// Long random runs of allocations and frees (and, for the vector flavour,
// pages emptied as a whole): a slot is never handed out while live, every
// live object keeps what was written into it, and ForAll and ClearAll reach
// exactly the live objects, each once.
TYPED_TEST(PoolTest, RandomRunsKeepLiveSlotsApartAndReachEachOnce)
{
    constexpr std::uint32_t kSize = 24;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        TypeParam pool;
        ASSERT_TRUE(pool.Init(kSize, 256, "random", 0));
        std::mt19937 rng(seed);
        std::vector<unsigned char*> live;
        std::vector<unsigned char> marks;
        const auto check = [&] {
            ASSERT_EQ(pool.GetLiveCount(), live.size());
            for (std::size_t i = 0; i < live.size(); ++i)
                for (std::uint32_t b = 0; b < kSize; ++b) ASSERT_EQ(live[i][b], marks[i]) << "object " << i;
            Collector c;
            (void)pool.ForAll(delegate<bool(void*)>(&c, &Collector::Visit));
            std::vector<void*> seen = c.mSeen, expected(live.begin(), live.end());
            std::sort(seen.begin(), seen.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(seen, expected);
        };
        for (int step = 0; step < 3000; ++step) {
            const std::uint32_t roll = rng() % 100;
            if (roll < 55 || live.empty()) {
                auto* p = static_cast<unsigned char*>(pool.Alloc());
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(std::find(live.begin(), live.end(), p), live.end()) << "a live slot handed out again";
                const auto mark = static_cast<unsigned char>(rng());
                std::memset(p, mark, kSize);
                live.push_back(p);
                marks.push_back(mark);
            } else if (roll < 98) {
                const std::size_t k = rng() % live.size();
                pool.Free(live[k]);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
                marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(k));
            } else if constexpr (std::is_same_v<TypeParam, rawPool<vector>>) {
                if (roll == 99) {
                    pool.FreeAllKeepPages();
                    live.clear();
                    marks.clear();
                }
            }
            if (step % 97 == 0) check();
        }
        check();
        gDestroyed = 0;
        pool.ClearAll(&CountDestroy);
        EXPECT_EQ(gDestroyed, static_cast<int>(live.size()));
    }
}

struct PooledTracked {
    static inline int sLive = 0;
    explicit PooledTracked(int v) : mValue(v) { ++sLive; }
    ~PooledTracked() { --sLive; }
    int mValue;
};

TEST(VectorPool, FreeAllKeepPagesRefillsTheSamePages)
{
    rawPool<vector> pool;
    ASSERT_TRUE(pool.Init(48, 1024, "kept", 0));
    const std::uint32_t count = pool.GetObjectsPerPage() * 4;
    std::vector<void*> first;
    for (std::uint32_t i = 0; i < count; ++i) first.push_back(pool.Alloc());
    ASSERT_EQ(pool.GetPageCount(), 4u);

    for (int round = 0; round < 2; ++round) {
        pool.FreeAllKeepPages();
        EXPECT_EQ(pool.GetLiveCount(), 0u);
        EXPECT_EQ(pool.GetPageCount(), 4u);
        std::vector<void*> again;
        for (std::uint32_t i = 0; i < count; ++i) again.push_back(pool.Alloc());
        EXPECT_EQ(pool.GetPageCount(), 4u) << "no page taken while kept ones have room";
        std::vector<void*> a = first, b = again;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(std::adjacent_find(b.begin(), b.end()), b.end()) << "a slot handed out twice";
        EXPECT_EQ(a, b);
    }
    // Every page is full: a slot freed in any page is found again before a
    // new page is taken.
    // The newest page is the first one filled, so it lies before the page
    // the last slot came from.
    pool.Free(first.back());
    EXPECT_EQ(pool.Alloc(), first.back());
    EXPECT_EQ(pool.GetPageCount(), 4u);
    EXPECT_NE(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.GetPageCount(), 5u);
    pool.ClearAll(nullptr);
}

// A run is the slots that as many AllocFresh calls would hand out, in one
// step; it is refused, changing nothing, wherever one of those calls would
// not be served from the fresh slots of the page that served last.
TEST(VectorPool, AFreshRunIsTheSlotsThatAsManyFreshAllocsWouldGive)
{
    rawPool<vector> pool;
    ASSERT_TRUE(pool.Init(48, 1024, "runs", 0));
    const std::uint32_t perPage = pool.GetObjectsPerPage();
    ASSERT_GE(perPage, 8u);
    EXPECT_EQ(pool.AllocFreshRun(2), nullptr) << "no page yet";
    void* first = pool.Alloc();
    ASSERT_NE(first, nullptr);
    auto* run = static_cast<unsigned char*>(pool.AllocFreshRun(3));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run, static_cast<unsigned char*>(first) + pool.GetObjectSize()) << "the next slots in order";
    EXPECT_EQ(pool.GetLiveCount(), 4u);
    EXPECT_EQ(pool.AllocFresh(), run + 3 * pool.GetObjectSize()) << "a single slot goes on after the run";

    const struct {
        const char* what;
        std::uint32_t count;
        bool served;
    } cases[] = {{"nothing", 0, false},
                 {"more than the page has left", perPage, false},
                 {"the rest of the page", perPage - 5, true}};
    for (const auto& c : cases) {
        const std::uint32_t live = pool.GetLiveCount();
        EXPECT_EQ(pool.AllocFreshRun(c.count) != nullptr, c.served) << c.what;
        EXPECT_EQ(pool.GetLiveCount(), live + (c.served ? c.count : 0u)) << c.what;
    }
    EXPECT_EQ(pool.AllocFreshRun(1), nullptr) << "a full page";
    EXPECT_EQ(pool.GetPageCount(), 1u);
    // A freed slot is reused first: a run would skip it.
    pool.Free(first);
    EXPECT_EQ(pool.AllocFreshRun(1), nullptr);
    EXPECT_EQ(pool.Alloc(), first);
    pool.ClearAll(nullptr);
}

// A pool set to quarantine keeps its counts, walks and page returns whether
// or not the build holds freed slots back; in a sanitizer build a freed slot
// stays poisoned and is never handed out again while its page lives.
TEST(VectorPool, QuarantinedSlotsAreSkippedAndNotReused)
{
    PooledTracked::sLive = 0;
    objectPool<PooledTracked, vector> pool;
    ASSERT_TRUE(pool.Init(1024, "quarantine"));
    ASSERT_TRUE(pool.SetQuarantineFreed(true));
    EXPECT_EQ(pool.Quarantines(), kPoolSanitized);
    const std::uint32_t perPage = pool.GetObjectsPerPage();
    ASSERT_GE(perPage, 4u);

    std::vector<PooledTracked*> made;
    for (std::uint32_t i = 0; i < perPage + 2; ++i) made.push_back(pool.New(int(i)));
    ASSERT_EQ(pool.GetPageCount(), 2u);
    EXPECT_FALSE(pool.SetQuarantineFreed(false)) << "the setting is fixed once the pool holds a page";
    // A slot of the page the pool serves from, which stays until ClearAll.
    PooledTracked* freed = made[perPage];
    pool.Delete(freed);
    EXPECT_EQ(pool.GetLiveCount(), perPage + 1);
#ifdef QOR_DTL_POOL_ASAN
    EXPECT_TRUE(__asan_address_is_poisoned(freed));
#endif

    Collector seen;
    (void)pool.ForAll(delegate<bool(void*)>(&seen, &Collector::Visit));
    EXPECT_EQ(seen.mSeen.size(), perPage + 1);
    EXPECT_EQ(std::find(seen.mSeen.begin(), seen.mSeen.end(), static_cast<void*>(freed)), seen.mSeen.end());

    PooledTracked* next = pool.New(99);
    if (pool.Quarantines())
        EXPECT_NE(next, freed) << "a freed slot came back while its page lives";
    else
        EXPECT_EQ(next, freed) << "freed slots are taken first";

    // A page that empties goes back; the one holding the freed slot stays.
    const std::uint32_t pagesBefore = pool.GetPageCount();
    for (PooledTracked* t : made)
        if (t != freed && t != next && pool.GetPageCount() == pagesBefore) pool.Delete(t);
    EXPECT_LT(pool.GetPageCount(), pagesBefore);

    pool.ClearAll(&objectPool<PooledTracked, vector>::_destroy);
    EXPECT_EQ(PooledTracked::sLive, 0) << "every live object destroyed once, no freed one again";
    EXPECT_EQ(pool.GetPageCount(), 0u);
}

TEST(ObjectPool, BuildsAndDestroysTypedObjects)
{
    PooledTracked::sLive = 0;
    {
        objectPool<PooledTracked> pool;
        ASSERT_TRUE(pool.Init(4096, "Pool for Tracked"));
        EXPECT_EQ(pool.GetObjectSize(), sizeof(void*)) << "a slot holds at least a pointer";
        PooledTracked* a = pool.New(1);
        PooledTracked* b = pool.New(2);
        EXPECT_EQ(b->mValue, 2);
        pool.Delete(a);
        EXPECT_EQ(PooledTracked::sLive, 1);
        pool.ClearAll(&objectPool<PooledTracked>::_destroy);
        EXPECT_EQ(PooledTracked::sLive, 0);
    }
    objectPool<Obj48, vector> pages;
    ASSERT_TRUE(pages.Init(8192, "vector pages"));
    EXPECT_EQ(pages.GetObjectsPerPage(), 170u);
    EXPECT_NE(pages.New(), nullptr);
    pages.ClearAll(&objectPool<Obj48, vector>::_destroy);
}

} // namespace
