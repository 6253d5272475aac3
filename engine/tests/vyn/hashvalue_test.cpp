/*
 * Checks a digest held as 32-bit words: its conversion from and to bytes, its ordering and its
 * equality. Each test builds its own values, so they share no state and can run in any order.
 */
#include "vyn/utils/HashValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

using qor::vyn::THashValue;

// Four bytes per word and no padding, which the whole-object memcmp below relies on.
static_assert(sizeof(THashValue<4>) == 16 && sizeof(THashValue<5>) == 20);
static_assert(std::is_trivially_copyable_v<THashValue<4>>);

TEST(HashValue, BytesAreLittleEndianWordsInDigestOrder)
{
    const unsigned char digest[16] = {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13,
                                      0x20, 0x21, 0x22, 0x23, 0xF0, 0xF1, 0xF2, 0xF3};
    const auto v = THashValue<4>::FromBytes(digest);
    EXPECT_EQ(v.mWords[0], 0x03020100u);
    EXPECT_EQ(v.mWords[3], 0xF3F2F1F0u);
    // Holds only on a little-endian host, where word 0x03020100 is stored as 00 01 02 03.
    EXPECT_EQ(std::memcmp(&v, digest, 16), 0); // the in-memory image is the digest
    unsigned char out[16] = {};
    v.ToBytes(out);
    EXPECT_EQ(std::memcmp(out, digest, 16), 0);
}

TEST(HashValue, OrdersByWordsAsNumbersNotByBytes)
{
    // Word 0 becomes 0x000000FF (255) for a and 0x01000000 (16777216) for b, so a sorts first.
    unsigned char a[16] = {}, b[16] = {};
    a[0] = 0xFF; // larger byte 0, smaller byte 3
    b[3] = 0x01;
    const auto va = THashValue<4>::FromBytes(a), vb = THashValue<4>::FromBytes(b);
    EXPECT_LT(va, vb);
    EXPECT_GT(std::memcmp(a, b, 16), 0); // a byte-wise order would disagree

    THashValue<4> first, second;
    first.mWords[0] = 1;
    second.mWords[0] = 0;
    second.mWords[1] = 0xFFFFFFFFu; // later words decide only on a tie
    EXPECT_LT(second, first);
    THashValue<4> high;
    // Read as signed this would be negative and sort below 1.
    high.mWords[0] = 0x80000000u; // unsigned, not signed
    EXPECT_LT(first, high);
}

TEST(HashValue, EqualityNeedsEveryWord)
{
    const THashValue<5> zero;
    EXPECT_TRUE(zero.IsZero());
    // Setting one word at a time exposes a comparison that skips any position.
    for (unsigned int k = 0; k < 5; ++k) {
        THashValue<5> v;
        v.mWords[k] = 1;
        EXPECT_NE(v, zero) << k;
        EXPECT_FALSE(v.IsZero());
        THashValue<5> copy = v;
        EXPECT_EQ(copy, v);
        copy.Clear();
        EXPECT_EQ(copy, zero);
    }
}
