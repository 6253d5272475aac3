// The 64-bit net id: halves, value, order of comparison, increment with
// carry, text forms and the 8 bytes it travels as.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vyn/net/msg/NetInt64.h"

namespace qor {
namespace {

// The invalid id has all 64 bits set, which reads as -1 from each half and from the whole value.
TEST(NetInt64, DefaultIsTheInvalidIdUnderEveryName)
{
    const vynNetInt64 id;
    EXPECT_EQ(id, vynNetUnicIdInvalid);
    EXPECT_EQ(id, vynNetConnectionIdInvalid);
    EXPECT_EQ(id, vynNetTimeOutIdInvalid);
    EXPECT_EQ(id, vynNetServiceIdInvalid);
    EXPECT_EQ(id.Get(), -1);
    EXPECT_EQ(id.mLow, -1);
    EXPECT_EQ(id.mHigh, -1);

    vynNetInt64 other(7);
    other.Reset();
    EXPECT_EQ(other, vynNetUnicIdInvalid);
}

struct THalvesCase {
    long long value;
    std::int32_t low;
    std::int32_t high;
};

TEST(NetInt64, HalvesAndValue)
{
    // For example, (1ll << 33) - 1 is 0x1FFFFFFFF: the low 32 bits are all ones, stored as -1, and
    // the high half is 1.
    const THalvesCase cases[] = {
        {0, 0, 0},
        {5, 5, 0},
        {(1ll << 32), 0, 1},
        {(1ll << 33) - 1, -1, 1},
        {4294967295ll, -1, 0}, // the low half counts as unsigned
        {0x80000000ll, INT32_MIN, 0},
        {-1, -1, -1},
        {INT64_MIN, 0, INT32_MIN},
    };
    for (const THalvesCase& c : cases) {
        vynNetInt64 id;
        id.Set(c.value);
        EXPECT_EQ(id.mLow, c.low) << c.value;
        EXPECT_EQ(id.mHigh, c.high) << c.value;
        // Joining the halves must not extend the sign of the low one: low -1 with high 0 would
        // then give -1 instead of 4294967295.
        EXPECT_EQ(id.Get(), c.value);
        EXPECT_EQ(vynNetInt64(c.value), id);
    }
}

TEST(NetInt64, EqualityLooksAtBothHalves)
{
    vynNetInt64 a(5), b(5);
    // Only the high half differs here; the assignment below makes the two equal again, so that
    // afterwards only the low half differs.
    b.mHigh = 9;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    b = a;
    b.mLow = 6;
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(vynNetInt64(3) < vynNetInt64(4));
    EXPECT_TRUE(vynNetInt64(4) < vynNetUnicIdInvalid); // unsigned order: invalid sorts last
}

TEST(NetInt64, IncrementCarriesIntoTheHighHalf)
{
    // Starts at high 1 with every low bit set, so one step wraps the low half to 0 and carries 1
    // up.
    vynNetInt64 id((1ll << 33) - 1);
    ++id;
    EXPECT_EQ(id.mLow, 0);
    EXPECT_EQ(id.mHigh, 2);

    // The carry out of the high half is dropped: a counter that starts at the invalid id yields 0
    // first.
    vynNetInt64 invalid;
    EXPECT_EQ((++invalid).Get(), 0);
    EXPECT_EQ(invalid.mHigh, 0);

    vynNetInt64 post(1);
    EXPECT_EQ((post++).Get(), 1);
    EXPECT_EQ(post.Get(), 2);
}

struct TTextCase {
    vynNetInt64 id;
    const char* text;
};

TEST(NetInt64, TextForms)
{
    // Halves are set directly to show that the hex part has no leading zeros while each half
    // prints as a signed decimal.
    vynNetInt64 topBit;
    topBit.mLow = INT32_MIN;
    topBit.mHigh = 0;
    // INT32_MIN takes 11 characters, the most a 32-bit decimal can, and the high half's top bit
    // forces all 16 hex digits.
    vynNetInt64 longest;
    longest.mLow = INT32_MIN;
    longest.mHigh = INT32_MIN;
    const TTextCase cases[] = {
        {vynNetInt64(), "0xffffffffffffffff : High:-1 ; Low:-1"},
        {vynNetInt64(5), "0x5 : High:0 ; Low:5"},
        {vynNetInt64(1ll << 32), "0x100000000 : High:1 ; Low:0"},
        {topBit, "0x80000000 : High:0 ; Low:-2147483648"},
        {longest, "0x8000000080000000 : High:-2147483648 ; Low:-2147483648"},
    };
    for (const TTextCase& c : cases) {
        char buffer[64];
        // Compares addresses, not text: the call hands back the caller's own buffer.
        EXPECT_EQ(c.id.ToStr(buffer, sizeof buffer), buffer);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_STREQ(c.id.ToStr(), c.text);
        char hook[64];
        EXPECT_EQ(dtl::TToStr<vynNetInt64>::ToStr(hook, sizeof hook, &c.id), hook);
        EXPECT_STREQ(hook, c.text);
        EXPECT_LE(std::strlen(c.text), static_cast<std::size_t>(vynNetInt64::kMaxText));
    }
    // The loop only shows that the limit is large enough; this pins it to the longest text, 55
    // characters without the terminator.
    EXPECT_EQ(std::strlen(cases[4].text), static_cast<std::size_t>(vynNetInt64::kMaxText));
}

TEST(NetInt64, TextIsCutLikeTheFormatter)
{
    char buffer[16];
    // The filler makes it visible whether a call wrote anything.
    std::memset(buffer, 'x', sizeof buffer);
    const vynNetInt64 invalid;
    // The size includes the terminator, so 10 leaves room for nine characters of text.
    EXPECT_EQ(invalid.ToStr(buffer, 10), buffer);
    EXPECT_STREQ(buffer, "0xfffffff");

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(invalid.ToStr(buffer, 0), buffer);
    EXPECT_EQ(buffer[0], 'x'); // size 0 writes nothing

    EXPECT_EQ(dtl::TToStr<vynNetInt64>::ToStr(buffer, 4, &invalid), buffer);
    EXPECT_STREQ(buffer, "0xf");
}

TEST(NetInt64, TravelsAsItsValueLittleEndian)
{
    const vynNetInt64 id(0x0102030405060708ll);
    EXPECT_EQ(id.mHigh, 0x01020304);
    EXPECT_EQ(id.mLow, 0x05060708);
    unsigned char bytes[8];
    // Copies the object as it lies in memory, so the result depends on the low half being stored
    // before the high one: 0x05060708 gives 8, 7, 6, 5 and 0x01020304 gives 4, 3, 2, 1 on a
    // little-endian machine.
    std::memcpy(bytes, &id, sizeof bytes);
    const unsigned char expected[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
}

} // namespace
} // namespace qor
