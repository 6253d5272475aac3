// The stream receive buffer: exact growth, compaction before growth, reads
// in pieces, and writes that would leave the block refused.
#include "sal/net/socket/CNetRecvBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using qor::sal::CNetRecvBuffer;

namespace {

// Bytes carry a running count kept in next across calls, wrapping at 256, so a reader with its own
// counter notices loss, repetition or reordering. A failed ASSERT here leaves only this helper,
// not the calling test.
void Arrive(CNetRecvBuffer& buffer, std::int32_t n, std::uint8_t& next)
{
    ASSERT_TRUE(buffer.SpaceNeeded(n));
    std::uint8_t* at = buffer.WriteBufferPtr();
    ASSERT_NE(at, nullptr);
    for (std::int32_t i = 0; i < n; ++i) at[i] = next++;
    buffer.SetWrittenData(n);
}

TEST(StreamBuffer, GrowsExactlyCompactsBeforeGrowingAndKeepsTheOrder)
{
    CNetRecvBuffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 0);
    EXPECT_EQ(buffer.WriteBufferPtr(), nullptr);
    std::uint8_t next = 0, expect = 0;
    std::uint8_t piece[30];
    auto Take = [&](std::int32_t n) {
        const std::int32_t got = buffer.ReadData(piece, n);
        for (std::int32_t i = 0; i < got; ++i) EXPECT_EQ(piece[i], expect++);
        return got;
    };

    // 60 bytes, then the reader takes 30, then 40 more arrive.
    Arrive(buffer, 60, next);
    EXPECT_EQ(buffer.GetCapacity(), 60) << "grown beyond what was needed";
    EXPECT_EQ(buffer.GetWrittenData(), 60);
    EXPECT_EQ(Take(30), 30);
    EXPECT_EQ(buffer.GetWrittenData(), 30);
    // 30 bytes are still unread, so 30 + 40 = 70 is the exact size needed. Growing by the whole 40
    // on top of the old block would give 100.
    Arrive(buffer, 40, next);
    EXPECT_EQ(buffer.GetWrittenData(), 70);
    EXPECT_EQ(buffer.GetCapacity(), 70) << "grown to the unread bytes plus the new ones";
    EXPECT_EQ(buffer.GetReadOffset(), 0);

    // Room behind the read offset is used before the block grows.
    EXPECT_EQ(Take(30), 30);
    // 40 unread bytes sit at offsets 30 to 69, with no room behind them. Moving them to the front
    // frees exactly the 30 needed.
    Arrive(buffer, 30, next);
    EXPECT_EQ(buffer.GetCapacity(), 70) << "grew although compacting made room";
    EXPECT_EQ(buffer.GetReadOffset(), 0);
    EXPECT_EQ(buffer.GetWrittenData(), 70);
    EXPECT_EQ(buffer.WriteBufferPtr(), nullptr) << "a full block offers a write position";
    // The 70 bytes leave as 30, 30 and 10, and the fourth call returns 0 and ends the loop.
    while (Take(30) > 0) {}
    EXPECT_EQ(expect, next);
    EXPECT_EQ(buffer.GetReadOffset(), 70) << "offsets reset before the next growth";
}

TEST(StreamBuffer, RefusesWritesAndReadsOutsideItsBlock)
{
    CNetRecvBuffer buffer;
    ASSERT_TRUE(buffer.Init(16));
    struct TCase {
        std::int32_t written;
        std::int32_t after;
    } cases[] = {{-1, 0}, {17, 0}, {10, 10}, {7, 10}, {6, 16}, {1, 16}, {0, 16}};
    // The cases run in order on one buffer, so each starts from the count the last one left: after
    // 10 bytes, 7 more would make 17 of 16 and are refused whole, while 6 fill the block exactly.
    for (const TCase& c : cases) {
        buffer.SetWrittenData(c.written);
        EXPECT_EQ(buffer.GetWrittenData(), c.after) << c.written;
    }
    std::uint8_t out[32];
    EXPECT_EQ(buffer.ReadData(nullptr, 8), 0);
    EXPECT_EQ(buffer.ReadData(out, -4), 0);
    EXPECT_EQ(buffer.ReadData(out, 32), 16);
    EXPECT_EQ(buffer.ReadData(out, 32), 0);
    EXPECT_FALSE(buffer.SpaceNeeded(-1));
    EXPECT_FALSE(buffer.SpaceNeeded(CNetRecvBuffer::kMaxCapacity + 1)) << "grew without a bound";
    EXPECT_FALSE(buffer.SpaceNeeded(INT32_MAX));
    EXPECT_EQ(buffer.GetCapacity(), 16) << "a refused growth changed the buffer";
    EXPECT_FALSE(buffer.Init(CNetRecvBuffer::kMaxCapacity + 1));
    EXPECT_FALSE(buffer.Init(-1));
    // Unlike a refused growth, which kept the 16 bytes, a refused Init leaves no block behind.
    EXPECT_EQ(buffer.GetCapacity(), 0);
}

} // namespace
