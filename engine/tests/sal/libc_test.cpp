// Memory functions and platform services of the system layer.
#include "sal/libc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace qor::sal;

TEST(SalMemory, AllocateCopyMoveSetCompare)
{
    auto* p = static_cast<unsigned char*>(MemoryAllocate(64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemorySet(p, 0x1AB, 64), p); // value taken as an unsigned byte
    for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0xAB);
    EXPECT_EQ(MemoryCopy(p, "0123456789", 10), p);
    EXPECT_EQ(MemoryMove(p + 2, p, 8), p + 2);
    EXPECT_EQ(std::memcmp(p, "0101234567", 10), 0);
    EXPECT_EQ(MemoryCmp(p, "0101234567", 10), 0);
    EXPECT_LT(MemoryCmp(p, "02", 2), 0);
    p = static_cast<unsigned char*>(MemoryReallocate(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "0101234567", 10), 0);
    MemoryFree(p);
    MemoryFree(nullptr);
}

TEST(SalMemory, AlignKeepsRawPointerInPointerSlot)
{
    const unsigned aligns[] = {0, 1, 3, 4, 8, 16, 32, 64, 4096};
    const unsigned offsets[] = {0, 8, 12, 32, 100};
    for (unsigned a : aligns) {
        for (unsigned off : offsets) {
            auto* p = static_cast<unsigned char*>(MemoryAlign(200, a, off));
            ASSERT_NE(p, nullptr);
            const std::uintptr_t want = a < sizeof(void*) ? sizeof(void*) : a;
            EXPECT_EQ((reinterpret_cast<std::uintptr_t>(p) + off) % want, 0u) << a << " " << off;
            std::memset(p, 0x5A, 200); // the whole size lies in the block (ASan checks)
            MemoryFreeAlign(p);
        }
    }
    MemoryFreeAlign(nullptr);
}

TEST(SalMemory, AlignRaisesNonPowerOfTwo)
{
    auto* p = static_cast<unsigned char*>(MemoryAlign(10, 48, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    MemoryFreeAlign(p);
}

TEST(SalPlatform, EmptyServices)
{
    Init_libc();
    End_libc();
    ReportFreeMemory();
    sys::Sleep(0);
}

TEST(SalPlatform, FreeMemoryComesFromTheSystem)
{
    int total = -1, available = -1;
    ASSERT_EQ(GetFreeMemory(&total, &available), 1);
    // Any machine that runs the tests has more than 16 MiB, and never more
    // free than in all.
    EXPECT_GT(total, 16 * 1024);
    EXPECT_GT(available, 0);
    EXPECT_LE(available, total);
    // Either value may be left out.
    int only = -1;
    EXPECT_EQ(GetFreeMemory(&only, nullptr), 1);
    EXPECT_EQ(only, total);
    EXPECT_EQ(GetFreeMemory(nullptr, nullptr), 1);
}
