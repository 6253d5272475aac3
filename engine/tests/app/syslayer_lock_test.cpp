// The process-wide critical section keeps two threads out of each other's
// way and lets its holder enter again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sal/sys/CriticalSection.h"

namespace {

using qor::sal::sys::CCriticalSectionLock;
using qor::sal::sys::EnterCriticalSection;
using qor::sal::sys::LeaveCriticalSection;

TEST(CriticalSection, ExcludesASecondThreadUntilTheHolderLeaves)
{
    std::atomic<bool> entered{false};
    EnterCriticalSection();
    EnterCriticalSection(); // re-entered by its holder: no deadlock
    std::thread other([&] {
        CCriticalSectionLock lock;
        entered = true;
    });
    // The other thread must still be waiting, however long it was given.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    LeaveCriticalSection();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load()) << "held once more: still excluded";
    LeaveCriticalSection();
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(CriticalSection, UnsynchronisedCountersAddUpUnderIt)
{
    // A plain (non-atomic) counter stays exact only if the increments never
    // overlap.
    long counter = 0;
    constexpr int kPerThread = 20000;
    auto work = [&] {
        for (int i = 0; i < kPerThread; ++i) {
            CCriticalSectionLock lock;
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 2L * kPerThread);
}

} // namespace
