// The range check every stored record's locate leans on answers as the plain
// quotient test does, at the edges of 32 and 64 bits and over random values.
#include "QVRelocatable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace relocatable_range_test {

namespace {

// Serves as the reference answer. Dividing the room left after the offset cannot overflow, where
// count * elemSize can wrap. With size 29, offset 1 and 4-byte elements, 28 / 4 = 7 entries fit
// and 8 do not.
bool quotientFits(uint32_t size, uint64_t offset, uint64_t count, uint64_t elemSize)
{
    // Has to come first: the subtraction below is unsigned and would turn an offset past the size
    // into a huge room.
    if (offset > size)
        return false;
    return elemSize == 0 || count <= (uint64_t(size) - offset) / elemSize;
}

TEST(RelocatableRange, AnswersAsTheQuotientTestAtEdgesAndAtRandom)
{
    alignas(16) static const uint8_t base[16] = {};
    // Products of these wrap in 64 bits: 1 << 63 times 2 is 0, which a multiplying check would
    // accept.
    const uint64_t edges[] = {0,           1,           2,          3,          7,          27,         28,
                              29,          0xFFFF,      0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF,
                              0x100000000, 0x100000001, 1ull << 40, 1ull << 63, ~0ull - 1,  ~0ull};
    const uint32_t sizes[] = {0, 1, 28, 29, 4096, 0x7FFFFFFF, 0xFFFFFFFF};
    for (uint32_t size : sizes)
        for (uint64_t offset : {uint64_t(0), uint64_t(1), uint64_t(28), uint64_t(size), uint64_t(size) + 1})
            for (uint64_t count : edges)
                for (uint64_t elem : edges)
                    ASSERT_EQ(QVP::rangeFits(base, size, offset, count, elem), quotientFits(size, offset, count, elem))
                        << "size " << size << " offset " << offset << " count " << count << " entry " << elem;

    std::mt19937_64 rng(47);
    for (int i = 0; i < 200000; ++i) {
        // Shifting by 32 to 63 leaves 1 to 32 random bits, so small sizes come up as well as huge
        // ones.
        const uint32_t size = uint32_t(rng() >> (32 + rng() % 32));
        // Reaches size + 1, one past the last valid offset, and keeps the modulus non-zero for
        // size 0.
        const uint64_t offset = rng() % (uint64_t(size) + 2);
        // Mostly small values, where products land near the room; now and
        // then one past 32 bits.
        auto pick = [&] { return rng() % 8 == 0 ? rng() >> (rng() % 64) : rng() % 70000; };
        const uint64_t count = pick(), elem = pick();
        ASSERT_EQ(QVP::rangeFits(base, size, offset, count, elem), quotientFits(size, offset, count, elem))
            << "size " << size << " offset " << offset << " count " << count << " entry " << elem;
    }
}

TEST(RelocatableRange, RefusesAMisalignedStartWhateverItsLength)
{
    alignas(16) static const uint8_t base[64] = {};
    EXPECT_TRUE(QVP::rangeFits(base, 64, 8, 2, 4, 4));
    EXPECT_FALSE(QVP::rangeFits(base, 64, 6, 2, 4, 4));
    EXPECT_FALSE(QVP::rangeFits(base, 64, 6, 0, 4, 4));
    // Offset 60 is aligned, but 2 * 4 bytes do not fit in the 4 that remain.
    EXPECT_FALSE(QVP::rangeFits(base, 64, 60, 2, 4, 4));
    EXPECT_TRUE(QVP::rangeFits(base, 64, 64, 0, 4, 4));
}

} // namespace

} // namespace relocatable_range_test
