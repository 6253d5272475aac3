// The index of values by interned item against std::unordered_map over random
// keys: every look-up (hits in their home slot, hits further along a probe
// run, misses) gives what the map gives, the first value of a repeated key
// stays, and the null item is a key like any other.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "vyn/strings/TItemIndex.h"

namespace {

using qor::vyn::TItemIndex;

TEST(ItemIndexModel, LookUpsMatchAMapOverRandomKeys)
{
    // Keys are addresses only (the index never reads through them): a block
    // of neighbouring addresses, as an allocator hands out items, makes long
    // and short probe runs alike.
    static char block[4096];
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        TItemIndex<std::uint32_t> index;
        std::unordered_map<const void*, std::uint32_t> model;
        const unsigned count = 1 + rng() % 300;
        const unsigned stride = 1u << (rng() % 7);
        for (unsigned n = 0; n < count; ++n) {
            const void* item = rng() % 16 == 0 ? nullptr : block + (rng() % (sizeof block / stride)) * stride;
            const std::uint32_t value = rng();
            ASSERT_TRUE(index.Insert(item, value));
            model.emplace(item, value); // keeps the first value, as the index does
            ASSERT_EQ(index.GetCount(), model.size());
            // Probe everything now and then, misses included.
            if (rng() % 8 != 0) continue;
            for (std::size_t at = 0; at < sizeof block; at += stride) {
                const auto hit = model.find(block + at);
                const std::uint32_t* found = index.Find(block + at);
                ASSERT_EQ(found != nullptr, hit != model.end()) << "round " << round << " offset " << at;
                if (found) ASSERT_EQ(*found, hit->second);
            }
            const auto null = model.find(nullptr);
            const std::uint32_t* found = index.Find(nullptr);
            ASSERT_EQ(found != nullptr, null != model.end());
            if (found) ASSERT_EQ(*found, null->second);
        }
        index.Clear();
        EXPECT_EQ(index.GetCount(), 0u);
        EXPECT_EQ(index.Find(block), nullptr);
        EXPECT_EQ(index.Find(nullptr), nullptr);
    }
}

} // namespace
