// The allocator stays consistent when another thread (the audio thread) frees
// while the main thread allocates.
#include "vyn/mem/MemoryPool.h"
#include "vyn/mem/memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace qor::vyn::mem;

namespace {

struct Handoff {
    std::mutex m;
    std::condition_variable cv;
    std::deque<void*> q;
    bool done = false;

    void Push(void* p)
    {
        {
            std::lock_guard<std::mutex> g(m);
            q.push_back(p);
        }
        cv.notify_one();
    }
    void* Pop() // null when done and empty
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return done || !q.empty(); });
        if (q.empty()) return nullptr;
        void* p = q.front();
        q.pop_front();
        return p;
    }
    void Finish()
    {
        {
            std::lock_guard<std::mutex> g(m);
            done = true;
        }
        cv.notify_all();
    }
};

void EnsureThreadPool()
{
    static bool sAdded = AddPool(13, "Threads13", 0, 1 << 20, 1, -1, -1, 0, -1, 0xFFFFFFFFu);
    ASSERT_TRUE(sAdded);
}

} // namespace

TEST(MemThreads, AudioThreadFreesWhileMainAllocates)
{
    Init();
    EnsureThreadPool();
    const TMemoryStats g0 = *GetMemoryStatistics(-1);
    const TMemoryStats s1 = *GetMemoryStatistics(1), s13 = *GetMemoryStatistics(13);

    Handoff handoff;
    std::atomic<int> corrupted{0};
    std::thread audio([&] {
        // Frees what the main thread hands over, and allocates/frees its own
        // short-lived blocks in between, as the mixer's channel update does.
        while (void* p = handoff.Pop()) {
            const auto* b = static_cast<const unsigned char*>(p);
            const unsigned char v = b[0];
            for (int i = 1; i < 24; ++i)
                if (b[i] != v) corrupted.fetch_add(1);
            void* tmp = Alloc(40 + v % 64, v % 2 ? 13 : 2);
            Free(p);
            Free(tmp);
        }
    });

    constexpr int kBlocks = 40000;
    for (int i = 0; i < kBlocks; ++i) {
        const int cat = (i % 3 == 0) ? 13 : 2;
        auto* p =
            static_cast<unsigned char*>((i % 7 == 0) ? AlignedAlloc(24 + i % 200, 64, cat) : Alloc(24 + i % 200, cat));
        ASSERT_NE(p, nullptr);
        std::memset(p, i & 0xFF, 24);
        if (i % 7 == 0) {
            // Aligned blocks are freed here (AlignedFree), racing with the audio thread's frees.
            AlignedFree(p);
        } else {
            handoff.Push(p);
        }
        if (i % 1000 == 0) {
            int tag;
            void* r = Alloc(16, 2);
            EXPECT_TRUE(SetUserData(r, &tag));
            r = Realloc(r, 3000, 13);
            // The memory-space pool keeps no user data; when the backlog of
            // the audio thread has filled it, the block comes from the fallback
            // pool 1, which keeps it.
            EXPECT_EQ(GetUserData(r), GetPoolIDFromPtr(r) == 13 ? nullptr : &tag);
            Free(r);
        }
    }
    handoff.Finish();
    audio.join();

    EXPECT_EQ(corrupted.load(), 0);
    const TMemoryStats g1 = *GetMemoryStatistics(-1);
    const TMemoryStats t1 = *GetMemoryStatistics(1), t13 = *GetMemoryStatistics(13);
    EXPECT_EQ(g1.blocksInUse, g0.blocksInUse);
    EXPECT_EQ(g1.bytesInUse, g0.bytesInUse);
    EXPECT_EQ(t1.blocksInUse, s1.blocksInUse);
    EXPECT_EQ(t1.bytesInUse, s1.bytesInUse);
    EXPECT_EQ(t13.blocksInUse, s13.blocksInUse);
    EXPECT_EQ(t13.bytesInUse, s13.bytesInUse);
    EXPECT_EQ(g1.allocCalls - g0.allocCalls, g1.freeCalls - g0.freeCalls);
    // Per pool, calls need not match: a request pool 13 could not serve (the
    // audio thread's backlog can fill it) is counted there and served by pool 1.
}

TEST(MemThreads, TwoThreadsAllocateAndFreeTheirOwnBlocks)
{
    Init();
    EnsureThreadPool();
    const TMemoryStats g0 = *GetMemoryStatistics(-1);
    auto worker = [](int seed) {
        std::vector<void*> live;
        for (int i = 0; i < 20000; ++i) {
            if (live.size() < 64 && ((i * 31 + seed) % 5 != 0)) {
                live.push_back(Alloc(8 + (i + seed) % 300, (i % 2) ? 13 : 2));
            } else if (!live.empty()) {
                void* p = live.back();
                live.pop_back();
                if (i % 3 == 0) p = Realloc(p, 500, 2);
                Free(p);
            }
        }
        for (void* p : live) Free(p);
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    const TMemoryStats g1 = *GetMemoryStatistics(-1);
    EXPECT_EQ(g1.blocksInUse, g0.blocksInUse);
    EXPECT_EQ(g1.bytesInUse, g0.bytesInUse);
}
